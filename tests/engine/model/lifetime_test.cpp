// Freed report objects are never reached again: not through the engine-wide
// build state once their report is gone, not while pages whose sub-report
// objects lead back to them are cleared, and a sub-report object that never
// stood on a page takes no page with it. These faults show as crashes or as
// reads of freed memory (run under AddressSanitizer to see the latter).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "build_fixture.h"
#include "engine/model/BuildErrors.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/model/SubReportView.h"

namespace {

using ::testing::ElementsAre;

// A report built for real whose pages are then freed (the report cleared,
// or destroyed), while the engine-wide state still names what the build
// worked on last.
TEST_F(BuildDriverFixture, TextExpandedAfterTheBuiltPagesWereFreedReachesNothingOfThem) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "report destroyed" : "report cleared");
    PagePerRecord(0, "A", 2, "MemoA");
    ASSERT_TRUE(report_->PrepareReport());
    if (destroyed)
      report_.reset();
    else
      report_->Clear();

    TkdReport next;
    TkdMemoView memo(&next);
    memo.Lines.Add("[1+1] righe");
    Engine().RenderMode = 1;  // as while printing
    memo.ExpandText();
    EXPECT_EQ(memo.WorkText.Strings(0), "2 righe");
    ASSERT_EQ(Engine().BuildErrorFlag, 0);
    // An error recorded now names no object or band that is gone.
    ReportBuildError("prova");
    EXPECT_EQ(Engine().BuildErrorText.find("Oggetto"), AnsiString::npos);
    EXPECT_EQ(Engine().BuildErrorText.find("Banda"), AnsiString::npos);
    Engine().BuildErrorFlag = 0;
    Engine().RenderMode = 0;
  }
}

// Counts how often a page's objects are freed: once per page freed.
class PageMarker : public TkdView {
 public:
  explicit PageMarker(int* freed) : TkdView(nullptr, "Marker"), freed_(freed) {}
  ~PageMarker() override { ++*freed_; }
  void Draw(TCanvas*) override {}

 private:
  int* freed_;
};

struct ClearCase {
  const char* what;
  int pages;
  std::vector<std::pair<int, int>> refs;  // (page, target)
  int cleared;                            // the page whose objects are cleared
  std::vector<int> remaining;             // original numbers of the pages left
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.what; }

class ClearingPages : public BuildStateTest, public ::testing::WithParamInterface<ClearCase> {
 protected:
  std::vector<int> freed_;  // outlives the pages the report frees at tear-down
};

TEST_P(ClearingPages, EveryPageIsFreedOnceAndNothingFreedIsTouched) {
  const ClearCase& c = GetParam();
  Pages().Clear();
  freed_.assign(size_t(c.pages), 0);
  std::vector<TkdPage*> original;
  for (int p = 0; p < c.pages; ++p) {
    original.push_back(Pages().Add());
    original.back()->Objects.Add(std::make_unique<PageMarker>(&freed_[size_t(p)]));
  }
  for (auto [page, target] : c.refs) AddSubReport(*original[size_t(page)], target);
  // Objects after the sub-report objects: the clearing goes on from the last.
  original[size_t(c.cleared)]->Objects.Insert(0, std::make_unique<PageMarker>(&freed_[size_t(c.cleared)]));

  original[size_t(c.cleared)]->ClearObjects();

  ASSERT_EQ(Pages().Count(), int(c.remaining.size())) << c.what;
  for (size_t k = 0; k < c.remaining.size(); ++k) EXPECT_EQ(Pages()[int(k)], original[size_t(c.remaining[k])]) << c.what;
  for (int p = 0; p < c.pages; ++p) {
    const bool kept = std::count(c.remaining.begin(), c.remaining.end(), p) > 0;
    // The cleared page's own two markers go with it, kept or freed.
    const int expected = p == c.cleared ? 2 : kept ? 0 : 1;
    EXPECT_EQ(freed_[size_t(p)], expected) << c.what << ": page " << p;
  }
  // A cleared page that is kept holds nothing.
  if (std::count(c.remaining.begin(), c.remaining.end(), c.cleared) > 0) {
    EXPECT_EQ(original[size_t(c.cleared)]->ObjectCount(), 0) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearingPages,
    ::testing::Values(ClearCase{"a page printing itself", 2, {{0, 0}}, 0, {1}},
                      ClearCase{"a circle of two pages, the first cleared", 3, {{0, 1}, {1, 0}}, 0, {2}},
                      ClearCase{"a circle of two pages, the second cleared", 3, {{0, 1}, {1, 0}}, 1, {2}},
                      ClearCase{"a circle of three pages", 4, {{1, 2}, {2, 3}, {3, 1}}, 2, {0}},
                      ClearCase{"a page printing another that prints nothing", 2, {{0, 1}}, 0, {0}}));

TEST_F(BuildStateTest, ASubReportObjectNeverPlacedDeletesNoPage) {
  Pages().Add();
  TkdPage* first = &Page(0);
  TkdPage* second = &Page(1);
  {
    TkdSubReportView loose(report_.get());  // names page 0
    auto* copy = new TkdSubReportView(report_.get());
    copy->SubPage = 1;
    delete copy;
  }
  ASSERT_EQ(Pages().Count(), 2);
  EXPECT_EQ(&Page(0), first);
  EXPECT_EQ(&Page(1), second);

  // Once placed and freed by its page, it takes its page along.
  AddSubReport(*first, 1);
  first->ClearObjects();
  ASSERT_EQ(Pages().Count(), 1);
  EXPECT_EQ(&Page(0), first);
}

}  // namespace
