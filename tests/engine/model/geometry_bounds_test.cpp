// A template may hold any 32-bit geometry and any font size: what a build
// works out from them (object boxes, frames, line positions, block heights)
// stays defined, and such a template loads, builds and plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <vector>

#include "engine/model/ModelState.h"
#include "build_fixture.h"
#include "engine/model/PictureView.h"
#include "memo_fixture.h"
#include "shown_texts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/emf/Metafile.h"

namespace {

void ExpectBounded(const TkdView& v) {
  for (int32_t x : {v.Left, v.Top, v.Width, v.Height, v.BorderWidth}) {
    EXPECT_GE(x, -kMaxLayoutCoord) << v.Name;
    EXPECT_LE(x, kMaxLayoutCoord) << v.Name;
  }
}

class GeometryBounds : public BuildDriverFixture {};

TEST_F(GeometryBounds, ARecordsGeometryIsBoundedWhenRead) {
  const int32_t cap = kMaxLayoutCoord;
  const struct {
    int version;
    int32_t left, top, width, height, borderWidth;
    int32_t wantLeft, wantTop, wantWidth, wantHeight, wantBorderWidth;
  } cases[] = {
      {29, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MIN, cap, -cap, cap, -cap, -cap},
      {29, cap, -cap, cap + 1, -cap - 1, INT_MAX, cap, -cap, cap, -cap, cap},
      {29, 10, 20, 300, 40, 3, 10, 20, 300, 40, 3},  // ordinary values as stored
      {23, INT_MAX, INT_MIN, 16500000, 1088, 1, cap, -cap, cap, 1123, 1},  // scaled first, then bounded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    TkdMemoView written(report_.get());
    written.Left = c.left;
    written.Top = c.top;
    written.Width = c.width;
    written.Height = c.height;
    written.BorderWidth = c.borderWidth;
    written.BorderLines = frAll;
    TMemoryStream stream;
    written.TkdView::SaveToStream(stream);
    stream.SetPosition(0);
    Engine().LoadedVersion = uint8_t(c.version);
    TkdBandView read(report_.get());
    read.TkdView::LoadFromStream(stream);
    Engine().LoadedVersion = 29;
    EXPECT_EQ(read.Left, c.wantLeft);
    EXPECT_EQ(read.Top, c.wantTop);
    EXPECT_EQ(read.Width, c.wantWidth);
    EXPECT_EQ(read.Height, c.wantHeight);
    EXPECT_EQ(read.BorderWidth, c.wantBorderWidth);

    // Whatever the fields hold (an application may set any value), the
    // inner rectangle and the box are worked out without overflow.
    for (const TkdView* v : {static_cast<const TkdView*>(&read), static_cast<const TkdView*>(&written)}) {
      TkdMemoView probe(report_.get());
      probe.Left = v->Left;
      probe.Top = v->Top;
      probe.Width = v->Width;
      probe.Height = v->Height;
      probe.BorderWidth = v->BorderWidth;
      probe.BorderLines = frAll;
      probe.ComputeInnerRect();
      const TRect box = probe.BoxRect();
      EXPECT_LE(std::abs(int64_t(probe.InnerRect.Right)), int64_t(cap));
      EXPECT_LE(std::abs(int64_t(box.Bottom)), int64_t(cap));
    }
  }
}

// Objects at the far ends of 32 bits, frames of any width, a stretching
// band: saved, loaded again (as a fuzzed file is), built and played.
TEST_F(GeometryBounds, ATemplateOfExtremeObjectsLoadsBuildsAndPlays) {
  TkdPage& page = Page();
  Counted("Dati", 3);
  TkdBandView* band = AddBand(page, bkMasterData, 100, 40, "Dati");
  band->Options = boStretch;
  const struct {
    int32_t left, top, width, height, borderWidth;
    int32_t alignment;
  } memos[] = {
      {INT_MAX - 10, 100, INT_MAX, 20, 1, maLeft},
      {10, INT_MIN, 50, INT_MAX, INT_MIN, maJustify | maMiddle},
      {INT_MIN, 110, INT_MAX, INT_MIN, INT_MAX, maRight | maBottom},
      {20, 105, 200, 30, 2, maRotated | maCenter},
  };
  for (const auto& m : memos) {
    TkdMemoView* memo = AddMemo(page, m.left, m.top, m.width, m.height);
    memo->BorderWidth = m.borderWidth;
    memo->BorderLines = frAll;
    memo->Alignment = m.alignment;
    memo->Options = moStretch | moWordWrap;
    memo->Lines.Add("Testo con alcune parole, per andare a capo");
  }
  auto* picture = page.Objects.Add(std::make_unique<TkdPictureView>(report_.get()));
  picture->Left = INT_MAX - 3;
  picture->Top = INT_MIN;
  picture->Width = INT_MAX;
  picture->Height = INT_MAX;
  picture->Options = poCenter;
  picture->Picture.SetGraphic(std::make_unique<TBitmap>(8, 8));

  for (int round = 0; round < 2; ++round) {
    TMemoryStream stream;
    report_->SaveToStream(stream);
    stream.SetPosition(0);
    report_->LoadFromStream(stream);
  }
  ASSERT_EQ(Pages().Count(), 1);
  ASSERT_EQ(Page().Objects.Count(), 6);
  for (TkdView* item : Page().Objects) ExpectBounded(*item);

  report_->PrepareReport();
  ASSERT_GT(report_->EMFPages->Count(), 0);
  for (int i = 0; i < report_->EMFPages->Count(); ++i) {
    QImage img(200, 280, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    report_->EMFPages->Pages(i)->Metafile->Play(p, QRectF(0, 0, 200, 280));
  }
}

// A page record may hold any 32-bit paper size, margin and column gap: they
// are bounded when read, and a build over as many columns as a page can
// break into works its column positions out without overflow.
TEST_F(GeometryBounds, APagesPaperMarginsAndColumnGapAreBoundedWhenRead) {
  const int32_t cap = kMaxLayoutCoord;
  const struct {
    int32_t paper, margin, gap;
    int32_t wantPaper, wantMargin, wantGap;
  } cases[] = {
      {INT_MAX, INT_MIN, INT_MAX, cap, -cap, cap},
      {INT_MIN, INT_MAX, INT_MIN, -cap, cap, -cap},
      {2100, 38, 10, 2100, 38, 10},  // ordinary values as stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.margin);
    TkdPage& page = Page();
    page.PaperSize = 256;
    page.PaperWidth = page.PaperHeight = c.paper;
    page.Margins.Left = page.Margins.Top = page.Margins.Right = page.Margins.Bottom = c.margin;
    page.ColumnCount = INT_MAX;
    page.ColumnGap = c.gap;
    TMemoryStream stream;
    report_->SaveToStream(stream);
    stream.SetPosition(0);
    report_->LoadFromStream(stream);
    const TkdPage& read = Page();
    EXPECT_EQ(read.PaperWidth, c.wantPaper);
    EXPECT_EQ(read.PaperHeight, c.wantPaper);
    for (int32_t m : {read.Margins.Left, read.Margins.Top, read.Margins.Right, read.Margins.Bottom})
      EXPECT_EQ(m, c.wantMargin);
    EXPECT_EQ(read.ColumnGap, c.wantGap);
    EXPECT_EQ(read.ColumnCount, INT_MAX);
    for (int32_t edge : {read.LeftEdge(), read.TopEdge(), read.RightEdge(), read.BottomEdge()})
      EXPECT_LE(std::abs(int64_t(edge)), int64_t(3) * cap);
  }

  // One record a column, each column a gap further on: past 2^31 unless the
  // column position stays bounded.
  TkdPage& page = Page();
  page.PaperSize = 9;
  page.Margins.Left = page.Margins.Right = 38;
  page.ColumnGap = cap;
  Counted("Dati", 200);
  AddBand(page, bkMasterData, 100, 1500, "Dati");
  AddMemo(page, 10, 110)->Name = "Riga";
  std::vector<int32_t> lefts;
  report_->OnDrawObject = [&lefts](TkdView* view) {
    if (view->Name == "Riga") lefts.push_back(view->Left);
  };
  report_->PrepareReport();
  EXPECT_EQ(report_->EMFPages->Count(), 1);
  ASSERT_EQ(lefts.size(), 200u);
  EXPECT_EQ(lefts[0], 10);
  EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
  EXPECT_LE(lefts.back(), 2 * cap);
}

// A split band as tall as layout allows, over pages (or columns) that leave
// it three pixels each, with a text at its foot: millions of pages or
// columns before the text. The build stops at the limit with a build error
// instead of taking the machine's memory, or hours.
TEST_F(GeometryBounds, ABuildAskingForEndlessPagesOrColumnsStopsAtTheLimit) {
  const struct {
    int32_t columns;
    const char* error;
  } cases[] = {
      {1, "Errore. Il report supera il limite di 100000 pagine"},
      {INT_MAX, "Errore. Il report supera il limite di 100000 colonne per pagina"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    SetUp();
    events_.clear();
    TkdPage& page = Page();
    page.PaperSize = 9;
    page.Margins.Bottom = 1081;
    page.ColumnCount = c.columns;
    Counted("Dati", 1);
    TkdBandView* band = AddBand(page, bkMasterData, 40, kMaxLayoutCoord, "Dati");
    band->Options = boSplit;
    AddMemo(page, 10, kMaxLayoutCoord - 100, 100, 20)->Lines.Add("Testo");
    report_->PrepareReport();
    ASSERT_TRUE(Engine().BuildErrorFlag);
    EXPECT_NE(Engine().BuildErrorText.find(c.error), std::string::npos) << Engine().BuildErrorText;
    EXPECT_THAT(events_, ::testing::ElementsAre("begindoc", "beginpage 0"));
  }
}

// A split band on pages whose top margin lies below the foot of the paper:
// no page or column leaves it any room, so the build stops with an error
// that names it, instead of opening page after page (or column after
// column) with the band's objects pushed further down each time.
TEST_F(GeometryBounds, ASplitBandThatNoPageHasRoomForEndsTheBuild) {
  for (const int32_t columns : {1, INT_MAX}) {
    SCOPED_TRACE(columns);
    SetUp();
    TkdPage& page = Page();
    page.PaperSize = 9;
    page.Margins.Top = 2000;
    page.ColumnCount = columns;
    Counted("Dati", 2);
    TkdBandView* band = AddBand(page, bkMasterData, 40, 200, "Dati");
    band->Options = boSplit;
    band->Name = "Righe";
    AddMemo(page, 10, 50)->Lines.Add("Riga");
    EXPECT_FALSE(report_->PrepareReport());
    EXPECT_EQ(Engine().BuildErrorText,
              "Si \xE8 verificato un errore durante la fase di preparazione\r"
              "Nessuna pagina ha spazio per la banda: Righe\rBanda: Dati principali\rPagina: 1");
    ASSERT_EQ(report_->EMFPages->Count(), 1);
    EXPECT_TRUE(ShownTexts(*report_->EMFPages->Pages(0)).empty());
  }
}

// Text laid out and painted in fonts of any size and with any number of
// lines: the line positions and block heights stay defined and bounded.
TEST_F(MemoTest, LinePositionsStayDefinedForAnyFontAndLineCount) {
  const struct {
    const char* name;
    int32_t fontHeight;
    int32_t alignment;
    int lines;
    int ppi;
  } cases[] = {
      {"huge font", -(1 << 30), maLeft, 5, 96},
      {"most negative height", INT_MIN + 1, maJustify | maBottom, 3, 96},
      {"huge turned font", -(1 << 30), maRotated | maRight, 200, 96},
      {"many turned lines", -(1 << 23), maRotated, 400, 96},
      {"huge font scaled up", -(1 << 30), maCenter | maMiddle, 4, 960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memo_->Lines.Clear();
    for (int i = 0; i < c.lines; ++i) memo_->Lines.Add("uno due tre");
    memo_->Font.SetHeight(c.fontHeight);
    memo_->Alignment = c.alignment;
    memo_->Options = moStretch | moWordWrap;
    memo_->Width = 100;
    memo_->Height = 60;
    memo_->ResumeLine = 0;
    report_->SetPixelsPerInch(c.ppi);
    device_.Texts.clear();
    Draw(1);
    EXPECT_LE(ModelState().LastTextHeight, kMaxLayoutCoord);
    EXPECT_LE(memo_->Width, 2 * kMaxLayoutCoord);
    Draw(2);
    memo_->ResumeLine = INT_MAX / 2;
    Draw(3);
    memo_->ResumeLine = 0;
    Draw(0);
    EXPECT_LE(ModelState().LastTextHeight, kMaxLayoutCoord);
  }
}

}  // namespace
