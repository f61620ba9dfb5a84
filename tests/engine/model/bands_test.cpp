/*
 * Checks how band objects answer for their kind and options, and how building a page's bands
 * places objects. Pages().CreateBands() sorts a page's objects into per-kind band chains with
 * band-relative coordinates, binds data sources and expands text objects. Pages().FreeBands()
 * releases all of that and restores every object's template geometry. Nearly every build test
 * therefore pairs CreateBands with a later FreeBands on the same fixture. The fixture records
 * source starts and finishes in log_ and in each LoggingSource's counters, and the tests read them
 * to check binding order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/ModelState.h"
#include "bands_fixture.h"
#include "engine/language/Expr.h"
#include "platform/system/Exceptions.h"

namespace {

using testing::ElementsAre;

// ---------------------------------------------------------------------------
// Band options

struct OptionCase {
  // Stored into BorderLines, the field a band object reads its kind from.
  int kind;
  uint16_t options;
  // Expected answers of the five option queries for this kind and mask.
  bool stretch, newPage, printIfEmpty, split, fillList;
};

// Lets gtest name a failing parameter by its kind and mask instead of dumping raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << "kind " << c.kind << ", options " << c.options; }

class BandOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(BandOptions, AnOptionCountsOnlyForTheKindsItIsValidFor) {
  const OptionCase& c = GetParam();
  // A bare band view with no report is enough, since the option queries read only BorderLines and
  // Options.
  TkdBandView band(nullptr);
  band.BorderLines = uint16_t(c.kind);
  band.Options = c.options;
  EXPECT_EQ(band.IsStretch(), c.stretch);
  EXPECT_EQ(band.IsNewPage(), c.newPage);
  EXPECT_EQ(band.IsPrintIfEmpty(), c.printIfEmpty);
  EXPECT_EQ(band.IsSplit(), c.split);
  EXPECT_EQ(band.IsFillList(), c.fillList);
}

// From these cases, bit 1 alone makes a table header stretch, bit 2 alone gives a group header a
// new page, and bit 8 alone does nothing for a table header. A mask of 0 answers false for every
// kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BandOptions,
    ::testing::Values(
        // A page footer with every bit set has no valid option at all.
        OptionCase{bkPageFooter, 31, false, false, false, false, false},
        OptionCase{bkMasterData, 4 | 16, false, false, true, false, true},
        OptionCase{bkDetailFooter, 4 | 16, false, false, false, false, false},
        OptionCase{bkGroupHeader, 2, false, true, false, false, false},
        OptionCase{bkTableHeader, 1, true, false, false, false, false},
        OptionCase{bkTableHeader, 8, false, false, false, false, false},
        OptionCase{bkReportTitle, 31, true, true, false, true, false},
        OptionCase{bkSubDetailData, 31, true, true, false, true, true},
        OptionCase{bkGroupFooter, 31, true, false, false, true, false},
        OptionCase{bkNone, 31, false, false, false, false, false},
        // Kinds above 31 answer false even where the mask has bit kind % 32.
        OptionCase{32 + bkMasterData, 31, false, false, false, false, false},
        OptionCase{bkMasterData, 0, false, false, false, false, false}));

// Sweeps kinds 0 to 39, past 31, and expects exactly the four kind numbers 5, 8, 11 and 19 to
// answer true.
TEST(BandObject, DataBandsAreTheKindsThatNameASource) {
  TkdBandView band(nullptr);
  for (int kind = 0; kind < 40; ++kind) {
    band.BorderLines = uint16_t(kind);
    EXPECT_EQ(band.IsDataBand(), kind == 5 || kind == 8 || kind == 11 || kind == 19) << kind;
  }
  // Whatever its kind, the object still reports itself as a band with display format 0.
  EXPECT_EQ(band.ObjectKind, okBand);
  EXPECT_EQ(band.DisplayFormat, 0u);
}

// ---------------------------------------------------------------------------
// Building the bands of a page

class BuildBandsTest : public BuildStateTest {};

// With no band objects, each kind still gets a chain head with zero top and height and no view.
// Every object goes to the bkNone head and keeps its absolute position.
TEST_F(BuildBandsTest, PageWithoutBandObjectsPutsEverythingOutsideTheBands) {
  TkdMemoView* memo = AddMemo(Page(), 120, 300, 80, 25);
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const TkdPage& page = Page();
  // A built page is marked ready and its current number, column and chain line counters start at
  // 1.
  EXPECT_EQ(page.BandsReady, 1);
  EXPECT_EQ(page.CurrentNo, 1);
  EXPECT_EQ(page.ColumnNo, 1);
  for (int k = 0; k < BandKindCount; ++k) {
    TkdBand* head = page.Bands[size_t(k)];
    ASSERT_NE(head, nullptr) << k;
    EXPECT_EQ(head->Kind, k);
    EXPECT_EQ(head->Page, &page);
    EXPECT_EQ(head->Top, 0);
    EXPECT_EQ(head->Height, 0);
    EXPECT_EQ(head->View, nullptr);
    EXPECT_EQ(head->LineNo, 1);
    EXPECT_EQ(head->LineThroughNo, 1);
  }
  EXPECT_THAT(ObjectsOf(*page.Bands[bkNone]), ElementsAre(memo));
  EXPECT_EQ(memo->ParentBand, page.Bands[bkNone]);
  EXPECT_EQ(memo->HostBandKind, bkNone);
  EXPECT_EQ(memo->Left, 120);
  EXPECT_EQ(memo->Top, 300);
  // Objects sorted into bands are marked selected while the bands exist. FreeBands clears the mark
  // again.
  EXPECT_EQ(memo->Selected, 1);
  // The chain heads of the group kinds pair at level 0 on their own.
  EXPECT_EQ(page.Bands[bkGroupHeader]->LastInChain, page.Bands[bkGroupHeader]);
  // Even without group band objects, the header head is its own chain end and pairs with the
  // footer head.
  EXPECT_EQ(page.Bands[bkGroupHeader]->GroupFooter, page.Bands[bkGroupFooter]);
  EXPECT_EQ(page.ColumnCount, 1);
  // The right edge 755 less the left edge 38 from EdgesOfAnA4Page gives 717 for the single column.
  EXPECT_EQ(page.ColumnWidth, 755 - 38);
  Pages().FreeBands();
  // Every head is released, not just the kinds that had objects.
  for (TkdBand* band : page.Bands) EXPECT_EQ(band, nullptr);
  EXPECT_EQ(page.BandsReady, 0);
  EXPECT_EQ(memo->Selected, 0);
}

// Top of a tall memo against a master data band at top 100 with height 50, and whether it should
// join.
struct MembershipCase {
  int top;
  bool joins;
};

void PrintTo(const MembershipCase& c, std::ostream* os) { *os << "top " << c.top; }

class BandMembership : public BuildBandsTest, public ::testing::WithParamInterface<MembershipCase> {};

// Only the top decides membership, because the memo is 500 high and reaches past the band anyway.
// Tops 100 and 148 join and shift by -100. Top 149, the band's last row, and top 150 stay outside
// with their absolute top.
TEST_P(BandMembership, OnlyTheObjectsTopCountsAndTheLastRowIsOutside) {
  AddBand(Page(), bkMasterData, 100, 50);
  TkdMemoView* memo = AddMemo(Page(), 10, GetParam().top, 40, 500);
  Pages().CreateBands();
  const TkdBand* data = Page().Bands[bkMasterData];
  if (GetParam().joins) {
    EXPECT_EQ(memo->ParentBand, data);
    EXPECT_EQ(memo->Top, GetParam().top - 100);
  } else {
    EXPECT_EQ(memo->ParentBand, Page().Bands[bkNone]);
    EXPECT_EQ(memo->Top, GetParam().top);
  }
  Pages().FreeBands();
  // Either way, FreeBands gives the memo back its template top.
  EXPECT_EQ(memo->Top, GetParam().top);
}

INSTANTIATE_TEST_SUITE_P(Rows, BandMembership,
                         ::testing::Values(MembershipCase{99, false}, MembershipCase{100, true},
                                           MembershipCase{148, true}, MembershipCase{149, false},
                                           MembershipCase{150, false}));

// Data spans 100 to 200 and the header spans 120 to 220. A memo at 150 lies in both and goes to
// the master header, ending at 150 - 120 = 30. In the two titles at 300 and 310, a memo at 320
// goes to the first one added, giving top 20.
TEST_F(BuildBandsTest, OverlappingBandsGiveTheObjectToTheLowerKindThenTheFirstBandObject) {
  AddBand(Page(), bkMasterData, 100, 100);
  AddBand(Page(), bkMasterHeader, 120, 100);
  TkdBandView* firstTitle = AddBand(Page(), bkReportTitle, 300, 100);
  AddBand(Page(), bkReportTitle, 310, 100);
  TkdMemoView* inHeaderAndData = AddMemo(Page(), 0, 150);
  TkdMemoView* inBothTitles = AddMemo(Page(), 0, 320);
  Pages().CreateBands();
  EXPECT_EQ(inHeaderAndData->ParentBand, Page().Bands[bkMasterHeader]);
  EXPECT_EQ(inHeaderAndData->Top, 30);
  ASSERT_NE(inBothTitles->ParentBand, nullptr);
  EXPECT_EQ(inBothTitles->ParentBand->View, firstTitle);
  EXPECT_EQ(inBothTitles->Top, 20);
  Pages().FreeBands();
}

TEST_F(BuildBandsTest, ChainsRunByTopInTheOrderOfSelectionSwaps) {
  // Object order A (200), C (200), B (100): the swap that brings B up moves A
  // behind C, so equal tops end as C, A, unlike a stable sort.
  TkdBandView* a = AddBand(Page(), bkMasterData, 200, 10, "A");
  // A and C share top 200, which sets up the ordering case the comment above describes.
  TkdBandView* c = AddBand(Page(), bkMasterData, 200, 10, "C");
  TkdBandView* b = AddBand(Page(), bkMasterData, 100, 10, "B");
  // Sources are added in a different order from the bands so that the log shows binding order, not
  // registration order.
  AddSource("A");
  AddSource("B");
  AddSource("C");
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  // Chain order runs from the head, and each band points back to its predecessor. The head also
  // keeps the chain's last band.
  const std::vector<TkdBand*> chain = Chain(Page(), bkMasterData);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->View, b);
  EXPECT_EQ(chain[1]->View, c);
  EXPECT_EQ(chain[2]->View, a);
  EXPECT_EQ(chain[0]->PrevBand, nullptr);
  EXPECT_EQ(chain[1]->PrevBand, chain[0]);
  EXPECT_EQ(chain[2]->PrevBand, chain[1]);
  EXPECT_EQ(chain[0]->LastInChain, chain[2]);
  // Bands of one kind are bound in the reverse of their object order.
  EXPECT_THAT(log_, ElementsAre("start B", "start C", "start A"));
  // Cleared so the next check sees only the finishes that FreeBands logs.
  log_.clear();
  Pages().FreeBands();
  // Each band finishes its own source, the chain from its end back.
  EXPECT_THAT(log_, ElementsAre("finish A", "finish C", "finish B"));
}

// Forty bands of one kind, added with tops falling from 1000 to 610 in steps of 10. The built
// chain runs by top, so chain[i] is views[39 - i].
TEST_F(BuildBandsTest, ChainsHaveNoFixedLength) {
  std::vector<TkdBandView*> views;
  for (int i = 0; i < 40; ++i) views.push_back(AddBand(Page(), bkMasterData, 1000 - 10 * i, 10));
  Pages().CreateBands();
  const std::vector<TkdBand*> chain = Chain(Page(), bkMasterData);
  ASSERT_EQ(chain.size(), 40u);
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i]->View, views[39 - i]);
  Pages().FreeBands();
}

// Bands are added table, detail, master, yet their sources start master, detail, table, so binding
// follows kind rather than object or top order.
TEST_F(BuildBandsTest, SourcesAreBoundByAscendingKind) {
  AddTableBand(Page(), bkTableData, 0, 100, "Tabella");
  AddBand(Page(), bkDetailData, 300, 20, "Dettaglio");
  AddBand(Page(), bkMasterData, 200, 20, "Principale");
  AddSource("Tabella");
  AddSource("Dettaglio");
  AddSource("Principale");
  Pages().CreateBands();
  EXPECT_THAT(log_, ElementsAre("start Principale", "start Dettaglio", "start Tabella"));
  Pages().FreeBands();
}

// Headers at 10, 50 and 90 meet footers at 300 and 400. The innermost header at 90 pairs with the
// nearest footer at 300 at level 0. The header at 50 pairs with 400 at level 1, and the outermost
// header at 10 is left without a footer.
TEST_F(BuildBandsTest, GroupHeadersPairWithFootersFromTheInside) {
  TkdBandView* top = AddBand(Page(), bkGroupHeader, 10, 20, "[Citta]");
  TkdBandView* middle = AddBand(Page(), bkGroupHeader, 50, 20, "[Provincia]");
  TkdBandView* lowest = AddBand(Page(), bkGroupHeader, 90, 20, "[Regione]");
  TkdBandView* highFooter = AddBand(Page(), bkGroupFooter, 300, 20);
  TkdBandView* lowFooter = AddBand(Page(), bkGroupFooter, 400, 20);
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const std::vector<TkdBand*> headers = Chain(Page(), bkGroupHeader);
  const std::vector<TkdBand*> footers = Chain(Page(), bkGroupFooter);
  ASSERT_EQ(headers.size(), 3u);
  ASSERT_EQ(footers.size(), 2u);
  EXPECT_EQ(headers[2]->View, lowest);
  EXPECT_EQ(headers[2]->GroupFooter->View, highFooter);
  EXPECT_EQ(headers[2]->GroupLevel, 0);
  EXPECT_EQ(headers[1]->View, middle);
  EXPECT_EQ(headers[1]->GroupFooter->View, lowFooter);
  EXPECT_EQ(headers[1]->GroupLevel, 1);
  EXPECT_EQ(footers[0]->GroupLevel, 0);
  EXPECT_EQ(footers[1]->GroupLevel, 1);
  EXPECT_EQ(headers[0]->View, top);
  EXPECT_EQ(headers[0]->GroupFooter, nullptr);
  // A group header's text is its condition: no source is looked up for it.
  EXPECT_EQ(headers[0]->GroupCondition, "[Citta]");
  EXPECT_EQ(headers[0]->DataSource, nullptr);
  Pages().FreeBands();
}

// The table band spans x 300 to 500 and the master band spans y 100 to 150. A memo at (320, 110)
// lies in both, so it sits in the table band at (20, 10) and is also listed by the master band. A
// memo at x 300 with width 200 fits the span, but one with width 201 does not.
TEST_F(BuildBandsTest, ObjectsOfATableBandJoinAHorizontalBandToo) {
  AddTableBand(Page(), bkTableData, 300, 200);
  AddBand(Page(), bkMasterData, 100, 50);
  TkdSubReportView* subReport = AddSubReport(Page(), 0, 10, 105);
  TkdMemoView* shared = AddMemo(Page(), 320, 110, 50, 20);
  TkdMemoView* plain = AddMemo(Page(), 10, 120, 50, 20);
  TkdMemoView* tableOnly = AddMemo(Page(), 320, 500, 50, 20);
  TkdMemoView* edge = AddMemo(Page(), 300, 600, 200, 20);   // both ends on the span
  TkdMemoView* overhang = AddMemo(Page(), 300, 700, 201, 20);
  // The added page becomes page 1, the page the sub-report points at.
  Pages().Add();  // the sub-report's page
  // Page 0 would otherwise count as the sub-report's own page.
  subReport->SubPage = 1;
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  const TkdBand* table = Page().Bands[bkTableData];
  const TkdBand* data = Page().Bands[bkMasterData];
  EXPECT_EQ(table->Left, 300);
  EXPECT_EQ(table->Width, 200);
  EXPECT_THAT(ObjectsOf(*table), ElementsAre(shared, tableOnly, edge));
  // Plain objects first, then those shared with the table band, then the
  // sub-report objects.
  EXPECT_THAT(ObjectsOf(*data), ElementsAre(plain, shared, subReport));
  // The master band records one entry for its single sub-report.
  EXPECT_EQ(data->SubReportDone.size(), 1u);
  EXPECT_EQ(shared->ParentBand, table);
  EXPECT_EQ(shared->Left, 20);
  EXPECT_EQ(shared->Top, 10);
  EXPECT_EQ(shared->HostBandKind, bkTableData);
  // Outside every horizontal band: back to absolute coordinates, still
  // listed by the table band.
  EXPECT_EQ(tableOnly->ParentBand, Page().Bands[bkNone]);
  EXPECT_EQ(tableOnly->Left, 320);
  EXPECT_EQ(tableOnly->Top, 500);
  EXPECT_EQ(overhang->ParentBand, Page().Bands[bkNone]);
  Pages().FreeBands();
  EXPECT_EQ(shared->Left, 320);
  EXPECT_EQ(shared->Top, 110);
}

// Two table band objects of the same kind make one band, taken from the later object with its
// left, width and source. The earlier source is never started.
TEST_F(BuildBandsTest, SeveralTableBandObjectsOfOneKindMakeOneBandBoundOnce) {
  AddTableBand(Page(), bkTableData, 10, 50, "Prima");
  TkdBandView* later = AddTableBand(Page(), bkTableData, 300, 80, "Seconda");
  LoggingSource* first = AddSource("Prima");
  LoggingSource* second = AddSource("Seconda");
  Pages().CreateBands();
  const TkdBand* table = Page().Bands[bkTableData];
  EXPECT_EQ(table->View, later);
  EXPECT_EQ(table->Left, 300);
  EXPECT_EQ(table->Width, 80);
  EXPECT_EQ(table->DataSource, second);
  Pages().FreeBands();
  // One start, one finish: a second start without its finish would leave
  // the source's data set half restored.
  EXPECT_EQ(second->Started, 1);
  EXPECT_EQ(second->Finished, 1);
  EXPECT_EQ(first->Started, 0);
}

// Neither bkNone nor kind 40 makes a band, so a memo inside both spans stays outside the bands.
// Neither object is selected, unlike objects that are sorted into bands.
TEST_F(BuildBandsTest, BandKindsWithoutABandMakeNone) {
  TkdBandView* none = AddBand(Page(), bkNone, 100, 50);
  TkdBandView* beyond = AddBand(Page(), 40, 100, 50);
  TkdMemoView* memo = AddMemo(Page(), 0, 110);
  Pages().CreateBands();
  EXPECT_EQ(memo->ParentBand, Page().Bands[bkNone]);
  EXPECT_THAT(ObjectsOf(*Page().Bands[bkNone]), ElementsAre(memo));
  EXPECT_EQ(Page().Bands[bkMasterData]->View, nullptr);
  for (TkdBandView* view : {none, beyond}) EXPECT_EQ(view->Selected, 0);
  Pages().FreeBands();
}

TEST_F(BuildBandsTest, ABandObjectsKindIsTheLowByteOfItsBorderLinesHereAsEverywhere) {
  // Templates keep the high byte 0. One that does not is read by its low
  // byte when the bands are built, as when the object releases its source,
  // raises OnDataSetWork and answers for its options.
  LoggingSource* source = AddSource("Dati");
  // The high byte 0x0100 is set on purpose, so the kind must come from the low byte.
  TkdBandView* highByte = AddBand(Page(), 0x0100 | bkMasterData, 100, 50, "Dati");
  TkdMemoView* memo = AddMemo(Page(), 0, 110);
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(highByte->BandKind(), bkMasterData);
  EXPECT_TRUE(highByte->IsDataBand());
  EXPECT_EQ(Page().Bands[bkMasterData]->View, highByte);
  EXPECT_EQ(memo->ParentBand, Page().Bands[bkMasterData]);
  EXPECT_EQ(source->Started, 1);
  Pages().FreeBands();
  EXPECT_EQ(source->Finished, 1);
}

// Page 1 holds a sub-report that prints page 0. Page 0 is flagged as used by a sub-report, and its
// master band keeps stretch, print-if-empty and fill-list but loses new-page and split. Page 1's
// band, copied from the same mask, keeps new-page and split.
TEST_F(BuildBandsTest, BandOptionsAreCopiedAndASubReportPageNeverBreaks) {
  // The sub-report object comes on a later page than the page it prints:
  // that page is still built as a sub-report page.
  TkdBandView* printed = AddBand(Page(0), bkMasterData, 100, 50);
  printed->Options = boStretch | boNewPage | boSplit | boPrintIfEmpty | boFillList;
  TkdPage& second = *Pages().Add();
  AddSubReport(second, 0, 10, 110);
  TkdBandView* own = AddBand(second, bkMasterData, 100, 50);
  own->Options = printed->Options;
  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(Page(0).UsedAsSubReport, 1);
  EXPECT_EQ(second.UsedAsSubReport, 0);
  const TkdBand& sub = *Page(0).Bands[bkMasterData];
  EXPECT_EQ(sub.NewPageAfter, 0);
  EXPECT_EQ(sub.Split, 0);
  EXPECT_EQ(sub.Stretch, 1);
  EXPECT_EQ(sub.PrintIfEmpty, 1);
  EXPECT_EQ(sub.FillList, 1);
  const TkdBand& main = *second.Bands[bkMasterData];
  EXPECT_EQ(main.NewPageAfter, 1);
  EXPECT_EQ(main.Split, 1);
  Pages().FreeBands();
}

// The first pass flags page 1 as used by the sub-report. After the sub-report is deleted, a third
// page hand-flagged as used is cleared by the next pass, so the flag is never carried over.
TEST_F(BuildBandsTest, UsedAsSubReportIsWorkedOutAfreshForEveryPass) {
  TkdPage& second = *Pages().Add();
  TkdSubReportView* subReport = AddSubReport(Page(0), 1, 0, 0);
  Pages().CreateBands();
  Pages().FreeBands();
  EXPECT_EQ(second.UsedAsSubReport, 1);
  Page(0).DeleteObject(Page(0).Objects.IndexOf(subReport));  // deletes page 1 too
  TkdPage& third = *Pages().Add();
  third.UsedAsSubReport = 1;
  Pages().CreateBands();
  EXPECT_EQ(third.UsedAsSubReport, 0);
  Pages().FreeBands();
}

// Requested column count, and the count and width the page should end up with.
struct ColumnCase {
  int count;
  int expectedCount;
  int expectedWidth;
};

class Columns : public BuildBandsTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(Columns, ColumnWidthSharesTheAreaBetweenTheEdges) {
  Page().ColumnCount = GetParam().count;
  Pages().CreateBands();
  EXPECT_EQ(Page().ColumnCount, GetParam().expectedCount);
  EXPECT_EQ(Page().ColumnWidth, GetParam().expectedWidth);
  Pages().FreeBands();
}

// Counts of 0 and -2 fall back to 1 column of the full 717. A count of 3 gives 717 / 3 = 239.
INSTANTIATE_TEST_SUITE_P(Counts, Columns,
                         ::testing::Values(ColumnCase{0, 1, 717}, ColumnCase{1, 1, 717}, ColumnCase{3, 3, 239},
                                           ColumnCase{-2, 1, 717}));

// Edges of the fixture's default page with its default margins.
TEST_F(BuildBandsTest, EdgesOfAnA4Page) {
  TkdPage& page = Page();
  EXPECT_EQ(page.LeftEdge(), 38);
  EXPECT_EQ(page.TopEdge(), 38);
  EXPECT_EQ(page.RightEdge(), 755);
  EXPECT_EQ(page.BottomEdge(), 1065);
  // Margins of 0 follow the printable area.
  page.Margins = {0, 0, 0, 0};
  // With all margins zero, each edge comes from the printable area's offset and size instead.
  EXPECT_EQ(page.LeftEdge(), page.PrintArea.MarginX);
  EXPECT_EQ(page.TopEdge(), page.PrintArea.MarginY);
  EXPECT_EQ(page.RightEdge(), page.PrintArea.MarginX + page.PrintArea.AreaWidth);
  EXPECT_EQ(page.BottomEdge(), page.PrintArea.MarginY + page.PrintArea.AreaHeight);
}

// A page footer at 900 with height 40 that holds a memo lowers the bottom edge from 1065 to 1025.
// With no bands, or with the memo moved out of the footer, the edge stays 1065.
TEST_F(BuildBandsTest, APageFooterWithObjectsTakesRoomFromTheBottomEdge) {
  TkdPage& page = Page();
  AddBand(page, bkPageFooter, 900, 40);
  TkdMemoView* memo = AddMemo(page, 0, 910);
  Pages().CreateBands();
  EXPECT_EQ(page.BottomEdge(), 1065 - 40);
  Pages().FreeBands();
  EXPECT_EQ(page.BottomEdge(), 1065);  // no bands, no footer
  memo->Top = 100;                     // now outside the footer band
  Pages().CreateBands();
  EXPECT_EQ(page.BottomEdge(), 1065);
  Pages().FreeBands();
}

// ---------------------------------------------------------------------------
// Data sources of the bands

TEST_F(BuildBandsTest, AnOwnersDataSourceComesBeforeTheTemplatesOne) {
  UseReportOnForm();
  auto* formSource = new LoggingSource("Clienti", &log_, form_.get());
  LoggingSource* templateSource = AddSource("Clienti");
  AddBand(Page(), bkMasterData, 10, 20, "clienti");
  Pages().CreateBands();
  EXPECT_EQ(Page().Bands[bkMasterData]->DataSource, formSource);
  Pages().FreeBands();
  EXPECT_EQ(formSource->Started, 1);
  EXPECT_EQ(formSource->Finished, 1);
  EXPECT_EQ(templateSource->Started, 0);
}

// A band with no source name is not an error, but a named source that cannot be found is. The
// error text carries the missing name, and the page is left not ready. FreeBands is still called
// afterwards.
TEST_F(BuildBandsTest, AMissingSourceIsABuildErrorAndEmptyNamesAreNone) {
  AddBand(Page(), bkReportTitle, 10, 20);  // no source named: no error
  AddBand(Page(), bkMasterData, 100, 20, "Manca");
  Pages().CreateBands();
  ASSERT_TRUE(Engine().BuildErrorFlag);
  EXPECT_NE(Engine().BuildErrorText.find("Non \xE8 stato trovato il kdDataset: Manca"), std::string::npos);
  EXPECT_EQ(Page().BandsReady, 0);
  Pages().FreeBands();
}

// ---------------------------------------------------------------------------
// Failures while bands are built

struct Geometry {
  int left, top, width, height;
};

Geometry GeometryOf(const TkdView& v) { return {v.Left, v.Top, v.Width, v.Height}; }

// Defined so the checks can compare snapshots with EXPECT_TRUE and ==.
bool operator==(const Geometry& a, const Geometry& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Ways page 1 can fail: its source name is registered by no source, its source throws on start, a
// sub-report points at page 7, or the name belongs to a component that is not a source.
enum class Failure { MissingSource, SourceThrows, BadSubPage, NotASource };

class BuildFailure : public BuildBandsTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(BuildFailure, IsRecordedAndEveryStartedPageGetsItsTemplateBack) {
  // Page 0 builds fine and starts its source; page 1 fails; page 2 is never
  // built.
  UseReportOnForm();
  AddBand(Page(0), bkMasterData, 100, 50, "Buona");
  TkdMemoView* first = AddMemo(Page(0), 320, 120, 50, 20);
  LoggingSource* good = AddSource("Buona");
  TkdPage& failing = *Pages().Add();
  AddBand(failing, bkMasterData, 200, 50, "Cattiva");
  TkdMemoView* second = AddMemo(failing, 30, 210, 60, 20);
  AddTableBand(failing, bkTableData, 20, 100);
  TkdPage& never = *Pages().Add();
  AddBand(never, bkMasterData, 200, 50);
  TkdMemoView* third = AddMemo(never, 30, 210);
  LoggingSource* bad = nullptr;
  switch (GetParam()) {
    case Failure::MissingSource:
      break;
    case Failure::SourceThrows:
      bad = AddSource("Cattiva");
      bad->FailOnStart = true;
      break;
    case Failure::BadSubPage:
      AddSubReport(failing, 7, 10, 220);
      break;
    case Failure::NotASource: {
      // Created with the form as owner and given the source's name, so the lookup meets a
      // component of the wrong type.
      auto* other = new TComponent(form_.get());
      other->SetName("Cattiva");
      break;
    }
  }
  // Template geometry of one object on each of the three pages, kept before any build.
  const Geometry before1 = GeometryOf(*first), before2 = GeometryOf(*second), before3 = GeometryOf(*third);

  Pages().CreateBands();
  ASSERT_TRUE(Engine().BuildErrorFlag);
  // The failing page, index 1, is named as "Pagina: 2" in the error text.
  EXPECT_NE(Engine().BuildErrorText.find("Pagina: 2"), std::string::npos) << Engine().BuildErrorText;
  EXPECT_EQ(Page(0).BandsReady, 1);
  EXPECT_EQ(failing.BandsReady, 0);
  // Page 2 is never reached, so it has no master band at all.
  EXPECT_EQ(never.Bands[bkMasterData], nullptr);
  // The scratch object the sources were bound with is gone, and nothing
  // points at it.
  EXPECT_TRUE(Engine().CurrentView == nullptr || Engine().CurrentView == first);
  // Page 0 is band-relative while the bands exist.
  EXPECT_EQ(first->Top, 20);

  // FreeBands must undo the successful page 0, the half-built page 1 and the untouched page 2
  // alike.
  Pages().FreeBands();
  EXPECT_TRUE(GeometryOf(*first) == before1);
  EXPECT_TRUE(GeometryOf(*second) == before2);
  EXPECT_TRUE(GeometryOf(*third) == before3);
  for (TkdPage* page : {&Page(0), &failing, &never})
    for (TkdBand* band : page->Bands) EXPECT_EQ(band, nullptr);
  EXPECT_EQ(good->Started, 1);
  EXPECT_EQ(good->Finished, 1);
  // Only the throwing-source case registers a source for page 1. Each start it received must be
  // matched by a finish.
  if (bad) {
    EXPECT_EQ(bad->Finished, bad->Started);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BuildFailure,
                         ::testing::Values(Failure::MissingSource, Failure::SourceThrows, Failure::BadSubPage,
                                           Failure::NotASource));

// Changes made while printing, such as growth, auto width or being pushed down, are all discarded
// by FreeBands. The object returns to its template values, and a later build relocates it from
// them again, giving 110 - 100 = 10.
TEST_F(BuildBandsTest, GrowthWhilePrintingIsUndoneByFreeBands) {
  AddBand(Page(), bkMasterData, 100, 50);
  TkdMemoView* memo = AddMemo(Page(), 40, 110, 60, 20);
  Pages().CreateBands();
  memo->Height = 300;  // a stretched text grew
  memo->Width = 500;   // and took an automatic width
  memo->Top = 75;      // and was pushed down
  Pages().FreeBands();
  EXPECT_TRUE(GeometryOf(*memo) == (Geometry{40, 110, 60, 20}));
  // A second pass starts again from the template.
  Pages().CreateBands();
  EXPECT_EQ(memo->Top, 10);
  Pages().FreeBands();
  EXPECT_EQ(memo->Top, 110);
}

// Freeing a page that was never built, either on its own or through the page list, leaves the
// object as it was.
TEST_F(BuildBandsTest, FreeBandsOnAPageNeverBuiltChangesNothing) {
  TkdMemoView* memo = AddMemo(Page(), 40, 110, 60, 20);
  Page().FreeBands();
  Pages().FreeBands();
  EXPECT_TRUE(GeometryOf(*memo) == (Geometry{40, 110, 60, 20}));
}

// ---------------------------------------------------------------------------
// Preparing the text objects

// A text object that notes the state its expansion runs in.
class ProbeMemo : public TkdMemoView {
 public:
  explicit ProbeMemo(TkdReport* report) : TkdMemoView(report) {}
  void ExpandText() override {
    ++Expansions;
    EngineState& e = Engine();
    // -1 means no source band was set during expansion. The starting value -2 means expansion
    // never ran.
    SourceKind = ModelState().AggregateSourceBand ? int(ModelState().AggregateSourceBand->Kind) : -1;
    BandWasCurrent = e.CurrentBand == ParentBand;
    ViewWasCurrent = e.CurrentView == this;
    OutputOn = e.SuppressOutput == 0;
    Silent = TkdExpr::Instance().SilentErrors;
    // The test sets both flags to 1 before building, so this checks that they are cleared before
    // expansion.
    CleanFlags = CrossTotal == 0 && HasLineBreaks == 0;
    // Lets a test make the expansion fail.
    if (Throw) throw Exception("espansione fallita");
  }
  int Expansions = 0;
  int SourceKind = -2;
  bool BandWasCurrent = false, ViewWasCurrent = false, OutputOn = false, Silent = false, CleanFlags = false;
  bool Throw = false;
};

struct PrepareCase {
  int hostKind;
  int sourceKind;
};

class PrepareObjects : public BuildBandsTest, public ::testing::WithParamInterface<PrepareCase> {};

// Each text object must be expanded exactly once. During expansion its own band and the object
// itself are current, output is on, errors are silent and its flags are cleared. Afterwards the
// aggregate source band is cleared, silent mode is off and the saved output setting is back.
TEST_P(PrepareObjects, EachTextObjectIsExpandedOnceWithTheBandThatFeedsItsAggregates) {
  const int kind = GetParam().hostKind;
  // The kinds from table header through table footer are built as table bands.
  const bool table = kind >= bkTableHeader && kind <= bkTableFooter;
  if (table)
    AddTableBand(Page(), kind, 0, 400);
  else if (kind != bkNone)
    AddBand(Page(), kind, 100, 50);
  auto* memo = Page().Objects.Add(std::make_unique<ProbeMemo>(report_.get()));
  memo->Left = 10;
  // At 900, the table-band memo lies below every horizontal band, so it is hosted outside the
  // bands.
  memo->Top = table ? 900 : 110;  // a table-band object outside the horizontal bands
  memo->Width = 30;
  memo->Height = 10;
  memo->CrossTotal = 1;
  memo->HasLineBreaks = 1;
  // Output starts suppressed, yet expansion must see it on, and afterwards the suppression must be
  // back at 1.
  Engine().SuppressOutput = 1;  // a counting pass

  Pages().CreateBands();
  ASSERT_FALSE(Engine().BuildErrorFlag) << Engine().BuildErrorText;
  EXPECT_EQ(memo->Expansions, 1);
  EXPECT_EQ(memo->HostBandKind, table ? bkNone : kind);
  EXPECT_EQ(memo->SourceKind, GetParam().sourceKind);
  EXPECT_TRUE(memo->BandWasCurrent);
  EXPECT_TRUE(memo->ViewWasCurrent);
  EXPECT_TRUE(memo->OutputOn);
  EXPECT_TRUE(memo->Silent);
  EXPECT_TRUE(memo->CleanFlags);
  // Afterwards: no source band, silent mode off, output as it was.
  EXPECT_EQ(ModelState().AggregateSourceBand, nullptr);
  EXPECT_FALSE(TkdExpr::Instance().SilentErrors);
  EXPECT_EQ(Engine().SuppressOutput, 1);
  Pages().FreeBands();
}

// Headers, titles, page header, background and column header get no aggregate source. Data bands
// feed themselves. Detail and sub-detail footers take their data band, and the other footers take
// master data.
INSTANTIATE_TEST_SUITE_P(
    HostKinds, PrepareObjects,
    ::testing::Values(PrepareCase{bkReportTitle, bkNone}, PrepareCase{bkReportFooter, bkMasterData},
                      PrepareCase{bkPageHeader, bkNone}, PrepareCase{bkPageFooter, bkMasterData},
                      PrepareCase{bkMasterHeader, bkNone}, PrepareCase{bkMasterData, bkMasterData},
                      PrepareCase{bkMasterFooter, bkMasterData}, PrepareCase{bkDetailHeader, bkNone},
                      PrepareCase{bkDetailData, bkDetailData}, PrepareCase{bkDetailFooter, bkDetailData},
                      PrepareCase{bkSubDetailHeader, bkNone}, PrepareCase{bkSubDetailData, bkSubDetailData},
                      PrepareCase{bkSubDetailFooter, bkSubDetailData}, PrepareCase{bkBackground, bkNone},
                      PrepareCase{bkColumnHeader, bkNone}, PrepareCase{bkColumnFooter, bkMasterData},
                      PrepareCase{bkGroupHeader, bkNone}, PrepareCase{bkGroupFooter, bkMasterData},
                      // Objects of table bands outside every horizontal band print
                      // outside the bands.
                      PrepareCase{bkTableData, bkNone}, PrepareCase{bkNone, bkNone}));

// An expansion that throws becomes a build error whose text carries the exception message. Later
// objects are not expanded, the aggregate source and silent mode are reset, and FreeBands still
// restores the failed object's top.
TEST_F(BuildBandsTest, AnExpansionThatRaisesIsABuildErrorAndLeavesNoStateSwitched) {
  AddBand(Page(), bkMasterData, 100, 50);
  auto* memo = Page().Objects.Add(std::make_unique<ProbeMemo>(report_.get()));
  memo->Top = 110;
  memo->Throw = true;
  auto* later = Page().Objects.Add(std::make_unique<ProbeMemo>(report_.get()));
  later->Top = 120;
  Pages().CreateBands();
  ASSERT_TRUE(Engine().BuildErrorFlag);
  EXPECT_NE(Engine().BuildErrorText.find("Errore. espansione fallita"), std::string::npos);
  EXPECT_EQ(later->Expansions, 0);
  EXPECT_EQ(ModelState().AggregateSourceBand, nullptr);
  EXPECT_FALSE(TkdExpr::Instance().SilentErrors);
  Pages().FreeBands();
  EXPECT_EQ(memo->Top, 110);
}

}  // namespace
