/*
 * Tests for template pages and the objects on them: page defaults, paper changes, index checks,
 * the freeing of pages and objects, unique object naming, the release of data sources when data
 * bands are freed, and the renumbering of sub-report references when pages are deleted.
 * CountedView and PageMarker count their own destruction through an int owned by the test, so a
 * test can check that each object or page is freed exactly once. The DeletePages cases build pages
 * and place sub-report objects that print other pages. Each case then either destroys one such
 * object or deletes a page directly, and checks which pages remain, in what order, and where each
 * surviving reference points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "bands_fixture.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/component/Report.h"
#include "engine/model/View.h"

namespace {

// A minimal view whose destructor increments the counter it was given; a null counter counts
// nothing, and base sets the name prefix.
class CountedView : public TkdView {
 public:
  CountedView(TkdReport* report, int* freed, std::string_view base = "Memo") : TkdView(report, base), freed_(freed) {}
  ~CountedView() override {
    if (freed_) ++*freed_;
  }
  void Draw(TCanvas*) override {}

 private:
  int* freed_;
};

// A page made with no report; its print area is the paper size at 96 pixels per inch, truncated:
// 2100 * 96 / 254 = 793 and 2970 * 96 / 254 = 1122.
TEST(TemplatePages, NewPageHasA4PortraitAndThePageDefaults) {
  TkdPages pages(nullptr);
  TkdPage& page = *pages.Add();
  EXPECT_EQ(page.PaperSize, 9);
  EXPECT_EQ(page.PaperWidth, 2100);
  EXPECT_EQ(page.PaperHeight, 2970);
  EXPECT_EQ(page.Orientation, 0);
  EXPECT_EQ(page.Margins.Left, 38);
  EXPECT_EQ(page.Margins.Top, 38);
  EXPECT_EQ(page.Margins.Right, 38);
  EXPECT_EQ(page.Margins.Bottom, 57);
  EXPECT_EQ(page.ScaleX, 100);
  EXPECT_EQ(page.ScaleY, 100);
  EXPECT_EQ(page.PageHeaderOnFirst, -1);
  EXPECT_EQ(page.PageFooterOnLast, -1);
  EXPECT_EQ(page.RepeatTableHeader, 0);
  EXPECT_EQ(page.ContinuePrevPage, 0);
  EXPECT_EQ(page.ColumnCount, 0);
  EXPECT_EQ(page.PrintArea, (TkdPrintArea{0, 0, 793, 1122, 0, 0, 18, 18, 757, 1086}));
  EXPECT_EQ(page.ObjectCount(), 0);
  for (TkdBand* band : page.Bands) EXPECT_EQ(band, nullptr);
}

TEST(TemplatePages, ChangePaperTakesWhatTheSettingsMakeOfIt) {
  TkdPage page(9, 0, 0, 0);
  // Orientation 1 swaps width and height, so the print area's width becomes the former height in
  // pixels, 1122.
  page.ChangePaper(9, 1, 1, 1);
  EXPECT_EQ(page.PaperWidth, 2970);
  EXPECT_EQ(page.PaperHeight, 2100);
  EXPECT_EQ(page.Orientation, 1);
  EXPECT_EQ(page.PrintArea.PageWidth, 1122);
  // Paper size 256 takes the given width and height as they are; a height of 1500 becomes 1500 *
  // 96 / 254 = 566 pixels.
  page.ChangePaper(256, 1000, 1500, 0);
  EXPECT_EQ(page.PaperSize, 256);
  EXPECT_EQ(page.PaperWidth, 1000);
  EXPECT_EQ(page.PrintArea.PageHeight, 1500 * 96 / 254);
}

// With no printer attached while printing to a printer, ChangePaper lets EPrinter escape to the
// caller.
TEST(TemplatePages, PaperRefusedTwiceReachesTheCaller) {
  TPrinterSettings& settings = PrinterSettings();
  TPrinter* saved = settings.Printer;
  TkdPage page(9, 0, 0, 0);
  settings.AttachPrinter(nullptr);
  Engine().PrintingToPrinter = 1;
  EXPECT_THROW(page.ChangePaper(8, 0, 0, 1), EPrinter);
  // The flag and printer are restored so later tests see them unchanged, and the last ChangePaper
  // shows the page works again.
  Engine().PrintingToPrinter = 0;
  settings.AttachPrinter(saved);
  page.ChangePaper(9, 0, 0, 0);
  EXPECT_EQ(page.PaperWidth, 2100);
}

// Pages(i) rejects both 2, one past the end, and -1; Clear then destroys both pages together with
// all three objects.
TEST(TemplatePages, ListIndexIsCheckedAndClearFreesEveryPageWithItsObjects) {
  int freed = 0;
  TkdPages pages(nullptr);
  pages.Add();
  pages.Add();
  pages[0]->Objects.Add(std::make_unique<CountedView>(nullptr, &freed));
  pages[1]->Objects.Add(std::make_unique<CountedView>(nullptr, &freed));
  pages[1]->Objects.Add(std::make_unique<CountedView>(nullptr, &freed));
  EXPECT_EQ(pages.Count(), 2);
  EXPECT_THROW(pages.Pages(2), EListError);
  EXPECT_THROW(pages.Pages(-1), EListError);
  pages.Clear();
  EXPECT_EQ(pages.Count(), 0);
  EXPECT_EQ(freed, 3);
}

TEST(TemplatePages, DeleteObjectFreesAndRemovesOneObject) {
  int freed = 0;
  TkdPage page(9, 0, 0, 0);
  page.Objects.Add(std::make_unique<CountedView>(nullptr, &freed));
  auto* second = page.Objects.Add(std::make_unique<CountedView>(nullptr, &freed));
  // Removing index 0 shifts the second object down to index 0.
  page.DeleteObject(0);
  EXPECT_EQ(freed, 1);
  ASSERT_EQ(page.ObjectCount(), 1);
  EXPECT_EQ(page.Object(0), second);
  page.DeleteObject(5);  // swallowed
  EXPECT_EQ(page.ObjectCount(), 1);
}

class ObjectNames : public ::testing::Test {
 protected:
  // Each test gets a fresh report, and Page() returns its first page.
  void SetUp() override { report_ = std::make_unique<TkdReport>(); }
  TkdPage& Page() { return *report_->Pages->Pages(0); }
  std::unique_ptr<TkdReport> report_;
};

// Names count upward from 1, skipping names already used by objects on the report's pages; objects
// that are merely constructed are not counted, and with a null report the name is the base
// followed by 1.
TEST_F(ObjectNames, NamesAreUniqueAmongTheObjectsOnPages) {
  CountedView a(report_.get(), nullptr);
  CountedView b(report_.get(), nullptr);
  EXPECT_EQ(a.Name, "Memo1");
  EXPECT_EQ(b.Name, "Memo1");  // neither is on a page yet
  Page().Objects.Add(std::make_unique<CountedView>(report_.get(), nullptr));
  CountedView c(report_.get(), nullptr);
  EXPECT_EQ(c.Name, "Memo2");
  // A different base is numbered on its own, so Band1 is given although Memo1 is taken.
  CountedView band(report_.get(), nullptr, "Band");
  EXPECT_EQ(band.Name, "Band1");
  CountedView scratch(nullptr, nullptr);
  EXPECT_EQ(scratch.Name, "Memo1");
}

TEST_F(ObjectNames, OnlyTheLettersAToZIgnoreCase) {
  auto* lower = Page().Objects.Add(std::make_unique<CountedView>(report_.get(), nullptr));
  // A lowercase "memo1" on a page still blocks Memo1, so the next name is Memo2.
  lower->Name = "memo1";
  CountedView next(report_.get(), nullptr);
  EXPECT_EQ(next.Name, "Memo2");

  auto* accented = Page().Objects.Add(std::make_unique<CountedView>(report_.get(), nullptr));
  accented->Name = "Citt\xE0";
  // The last byte lies outside A to Z and is compared as-is, so a different byte there finds
  // nothing, while the ASCII letters match in any case.
  EXPECT_EQ(FindObjectByName(report_.get(), "CITT\xE0", nullptr), accented);
  EXPECT_EQ(FindObjectByName(report_.get(), "CITT\xC0", nullptr), nullptr);
  // Passing the matching object as the third argument leaves it out of the search, so nothing is
  // found; with a null report nothing is found either.
  EXPECT_EQ(FindObjectByName(report_.get(), "citt\xE0", accented), nullptr);
  EXPECT_EQ(FindObjectByName(nullptr, "memo1", nullptr), nullptr);
}

TEST_F(ObjectNames, NewObjectDefaults) {
  CountedView v(report_.get(), nullptr);
  EXPECT_EQ(v.OwnerReport, report_.get());
  EXPECT_EQ(v.Visible, 1);
  EXPECT_EQ(v.BorderWidth, 1);
  EXPECT_EQ(v.BackColor, clNoColor);
  EXPECT_EQ(v.SavedHeight, -1);
  // Text category, 2 decimals, the regional decimal separator (a comma).
  EXPECT_EQ(v.DisplayFormat, 0x22Cu);
}

// Both master data bands name their sources by FormatText in a letter case that differs from the
// registered one; clearing the page removes both entries, while Altro, named only by a header
// band, stays.
TEST_F(ObjectNames, FreeingADataBandReleasesItsDataSource) {
  TComponent form;
  auto* formSource = new TkdDataset(&form);
  report_->DataSources->AddObject("DelForm", formSource);
  // Modello is handed over as an owned object, while DelForm belongs to the form, which still
  // holds it after its entry goes.
  report_->DataSources->AddObject("Modello", std::make_unique<TkdDataset>(nullptr));
  for (const char* source : {"DELFORM", "modello"}) {
    auto* band = Page().Objects.Add(std::make_unique<CountedView>(report_.get(), nullptr, "Band"));
    band->ObjectKind = okBand;
    band->BorderLines = 5;  // master data
    band->FormatText = source;
  }
  auto* header = Page().Objects.Add(std::make_unique<CountedView>(report_.get(), nullptr, "Band"));
  header->ObjectKind = okBand;
  header->BorderLines = 4;  // not a data band: names nothing
  header->FormatText = "Altro";
  report_->DataSources->AddObject("Altro", std::make_unique<TkdDataset>(nullptr));

  Engine().CurrentReport = report_.get();
  Page().ClearObjects();
  ASSERT_EQ(report_->DataSources->Count(), 1);
  EXPECT_EQ(report_->DataSources->Strings(0), "Altro");
  EXPECT_EQ(form.ComponentCount(), 1);  // the form's source lives on
}

// ---------------------------------------------------------------------------
// Deleting pages that sub-report objects print

struct Ref {
  int page, target;
};

// One deletion scenario: refs holds {page, target} pairs, each a sub-report object placed on page
// and printing page target.
struct DeleteCase {
  const char* what;
  int pages;
  std::vector<Ref> refs;
  // The sub-report object (index into refs) whose destruction deletes its
  // page, or -1 for a direct TkdPages::Delete(deleteIndex).
  int trigger;
  int deleteIndex;
  // Original numbers of the pages left, in order.
  std::vector<int> remaining;
  // References (indexes into refs) still on their pages afterwards.
  std::vector<int> surviving;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.what; }

// Marks a page: counts how often the page's objects are freed.
class PageMarker : public TkdView {
 public:
  PageMarker(int* freed) : TkdView(nullptr, "Marker"), freed_(freed) {}
  ~PageMarker() override { ++*freed_; }
  void Draw(TCanvas*) override {}

 private:
  int* freed_;
};

class DeletePages : public BuildStateTest, public ::testing::WithParamInterface<DeleteCase> {
 protected:
  // Outlives the pages the report frees at tear-down.
  std::vector<int> freed_;
};

// First case traced: destroying the object on page 0 deletes page 1; the object on page 2 that
// printed page 3 survives, and its SubPage drops from 3 to 2, still naming the same page.
TEST_P(DeletePages, FreeEachPageOnceAndKeepEveryOtherReferenceOnItsPage) {
  const DeleteCase& c = GetParam();
  Pages().Clear();
  std::vector<TkdPage*> original;
  std::vector<int>& freed = freed_;
  // One counter per page; each marker writes to its own slot, so a page freed twice would show 2.
  freed.assign(size_t(c.pages), 0);
  for (int p = 0; p < c.pages; ++p) {
    original.push_back(Pages().Add());
    original.back()->Objects.Add(std::make_unique<PageMarker>(&freed[size_t(p)]));
  }
  std::vector<TkdSubReportView*> refs;
  for (const Ref& r : c.refs) refs.push_back(AddSubReport(*original[size_t(r.page)], r.target));

  // A trigger destroys that sub-report object through DeleteObject, which deletes the page it
  // printed; otherwise the page is deleted directly.
  if (c.trigger >= 0) {
    TkdPage& page = *original[size_t(c.refs[size_t(c.trigger)].page)];
    page.DeleteObject(page.Objects.IndexOf(refs[size_t(c.trigger)]));
  } else {
    Pages().Delete(c.deleteIndex);
  }

  ASSERT_EQ(Pages().Count(), int(c.remaining.size())) << c.what;
  // Remaining pages are compared by pointer, so both their identity and their order are checked.
  for (size_t k = 0; k < c.remaining.size(); ++k) EXPECT_EQ(Pages()[int(k)], original[size_t(c.remaining[k])]) << c.what;
  for (int p = 0; p < c.pages; ++p) {
    const bool kept = std::count(c.remaining.begin(), c.remaining.end(), p) > 0;
    EXPECT_EQ(freed[size_t(p)], kept ? 0 : 1) << c.what << ": page " << p;
  }
  // What is left on the pages: exactly the surviving references, each still
  // naming the page it named before.
  std::vector<TkdView*> listed;
  // Only sub-report objects are gathered; the page markers are skipped.
  for (int p = 0; p < Pages().Count(); ++p)
    for (TkdView* item : Pages()[p]->Objects)
      if (dynamic_cast<TkdSubReportView*>(item)) listed.push_back(item);
  ASSERT_EQ(listed.size(), c.surviving.size()) << c.what;
  for (int r : c.surviving) {
    TkdSubReportView* ref = refs[size_t(r)];
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), ref) != listed.end()) << c.what << ": reference " << r;
    EXPECT_EQ(ref->PageDeleted, 0);
    ASSERT_TRUE(ref->SubPage >= 0 && ref->SubPage < Pages().Count()) << c.what;
    EXPECT_EQ(Pages()[ref->SubPage], original[size_t(c.refs[size_t(r)].target)]) << c.what << ": reference " << r;
  }
}

// Nested case: destroying the object on page 0 deletes page 1, whose own reference deletes page 2;
// page 3's reference to page 2 is removed without deleting page 3, and page 4's reference now
// points at index 1, where old page 3 sits. In the last case, deleting page 1 also deletes page 3,
// which it printed, and page 0's reference to page 1 disappears, so no reference is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeletePages,
    ::testing::Values(
        DeleteCase{"page 1 of four, page 2 printing page 3", 4, {{0, 1}, {2, 3}}, 0, 0, {0, 2, 3}, {1}},
        DeleteCase{"nested: the deleted page prints another",
                   5,
                   {{0, 1}, {1, 2}, {3, 2}, {4, 3}},
                   0,
                   0,
                   {0, 3, 4},
                   {3}},
        DeleteCase{"a reference to an earlier page", 4, {{2, 0}, {1, 3}, {3, 1}}, 0, 0, {1, 2, 3}, {1, 2}},
        DeleteCase{"a page printing itself", 3, {{0, 1}, {1, 1}, {2, 0}}, 0, 0, {0, 2}, {2}},
        DeleteCase{"the object printing its own page is destroyed", 3, {{1, 1}, {2, 0}}, 0, 0, {0, 2}, {1}},
        DeleteCase{"a circle of two pages", 4, {{0, 1}, {1, 2}, {2, 1}, {3, 0}}, 0, 0, {0, 3}, {3}},
        DeleteCase{"a circle back to the page of the object destroyed", 4, {{0, 1}, {1, 0}, {2, 3}}, 0, 0, {2, 3}, {2}},
        DeleteCase{"direct delete: references to the page go with it",
                   3,
                   {{0, 2}, {1, 0}, {0, 1}},
                   -1,
                   2,
                   {0, 1},
                   {1, 2}},
        DeleteCase{"direct delete of a page that prints others", 4, {{1, 3}, {0, 1}}, -1, 1, {0, 2}, {}}));

// One reference points past the end, at page 9, and one before the start, at -1; deleting page 1
// moves the first down to 8, as with references above a deleted page, and leaves -1 alone.
TEST_F(BuildStateTest, ReferencesToNoPageStayWhereNoPageIs) {
  Pages().Add();
  Pages().Add();  // three pages
  TkdSubReportView* beyond = AddSubReport(Page(0), 9);
  TkdSubReportView* negative = AddSubReport(Page(0), -1);
  Pages().Delete(1);
  ASSERT_EQ(Pages().Count(), 2);
  EXPECT_EQ(beyond->SubPage, 8);
  EXPECT_EQ(negative->SubPage, -1);
  EXPECT_THROW(Pages().Delete(2), EListError);
  // Destroying them deletes nothing.
  Page(0).ClearObjects();
  EXPECT_EQ(Pages().Count(), 2);
}

// Each page is referenced from another page or from itself; Clear on the report still frees each
// marker exactly once and leaves the report with one page.
TEST_F(BuildStateTest, ClearingThePagesDeletesNoPageTwice) {
  std::vector<int> freed(3, 0);
  Pages().Clear();
  for (int p = 0; p < 3; ++p) Pages().Add()->Objects.Add(std::make_unique<PageMarker>(&freed[size_t(p)]));
  AddSubReport(Page(0), 2);
  AddSubReport(Page(2), 1);
  AddSubReport(Page(1), 1);
  report_->Clear();
  EXPECT_EQ(freed, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Pages().Count(), 1);
}

}  // namespace
