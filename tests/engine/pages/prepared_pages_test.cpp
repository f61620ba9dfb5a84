#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/pages/PreparedPages.h"
#include "engine/core/PrinterSettings.h"
#include "engine/component/Report.h"

namespace {

// Prepared pages made from template pages: paper, print area and metafile
// size follow the page's print scale, and the new page is the one the engine
// draws on.
class PreparedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineGlobals();
    Engine().CurrentCanvas = nullptr;
  }
  void TearDown() override { Engine().CurrentCanvas = nullptr; }
};

struct ScaleCase {
  const char* name;
  int32_t paperSize, paperWidth, paperHeight;
  uint8_t orientation;
  int32_t scaleX, scaleY;
  uint16_t wantPaperSize;
  int32_t wantPaperWidth, wantPaperHeight;
  int32_t wantPageWidth, wantPageHeight, wantAreaWidth, wantAreaHeight;
  int wantMetafileWidth, wantMetafileHeight;
};

TEST_F(PreparedPagesTest, AddScalesPaperAndPrintAreaButKeepsTheLayoutSize) {
  // A4 portrait: print area 793 x 1122 pixels, 757 x 1086 inside the margins.
  const ScaleCase cases[] = {
      {"A4 at 100 %", 9, 0, 0, 0, 100, 100, 9, 2100, 2970, 793, 1122, 757, 1086, 793, 1122},
      // Halves go to the even neighbour: 396.5 -> 396 and 378.5 -> 378; the
      // metafile is then 396 x 2 = 792 wide.
      {"A4 at 50 %", 9, 0, 0, 0, 50, 50, 256, 1050, 1485, 396, 561, 378, 543, 792, 1122},
      {"A4 landscape at 50 %", 9, 0, 0, 1, 50, 50, 256, 1485, 1050, 561, 396, 543, 378, 1122, 792},
      // Only one direction scaled is still another scale: custom paper.
      {"A4 twice as wide", 9, 0, 0, 0, 200, 100, 256, 4200, 2970, 1586, 1122, 1514, 1086, 793, 1122},
      {"custom at 100 %", 256, 1000, 1500, 0, 100, 100, 256, 1000, 1500, 377, 566, 341, 530, 377, 566},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkdReport report;
    TkdPage page(c.paperSize, c.paperWidth, c.paperHeight, c.orientation);
    page.ScaleX = c.scaleX;
    page.ScaleY = c.scaleY;
    // Device fields, offsets and margins are not the scale's business.
    page.PrintArea.DevPageWidth = 4960;
    page.PrintArea.DevPageHeight = 7015;
    page.PrintArea.DevOffsetX = 71;
    page.PrintArea.DevOffsetY = 72;

    TkdPreparedPage* p = report.EMFPages->Add(&page);
    ASSERT_EQ(report.EMFPages->Count(), 1);
    EXPECT_EQ(report.EMFPages->Pages(0), p);
    EXPECT_EQ(p->PaperSize, c.wantPaperSize);
    EXPECT_EQ(p->PaperWidth, c.wantPaperWidth);
    EXPECT_EQ(p->PaperHeight, c.wantPaperHeight);
    EXPECT_EQ(p->Orientation, c.orientation);
    EXPECT_EQ(p->PageFlag, 1);
    TkdPrintArea want = page.PrintArea;
    want.PageWidth = c.wantPageWidth;
    want.PageHeight = c.wantPageHeight;
    want.AreaWidth = c.wantAreaWidth;
    want.AreaHeight = c.wantAreaHeight;
    EXPECT_EQ(p->PrintArea, want);
    EXPECT_EQ(p->Metafile->Width(), c.wantMetafileWidth);
    EXPECT_EQ(p->Metafile->Height(), c.wantMetafileHeight);
    ASSERT_NE(p->RecordingCanvas, nullptr);
    EXPECT_EQ(Engine().CurrentCanvas, p->RecordingCanvas.get());
  }
}

TEST_F(PreparedPagesTest, ClosingARecordingCompletesTheMetafileAtItsLayoutSize) {
  TkdReport report;
  TkdPage page(9, 0, 0, 0);
  page.ScaleX = page.ScaleY = 50;
  TkdPreparedPage* p = report.EMFPages->Add(&page);
  Engine().CurrentCanvas->Rectangle(10, 10, 200, 100);
  p->CloseRecording();
  EXPECT_EQ(p->RecordingCanvas, nullptr);
  EXPECT_EQ(Engine().CurrentCanvas, nullptr);
  EXPECT_FALSE(p->Metafile->Empty());
  EXPECT_EQ(p->Metafile->Width(), 792);
  EXPECT_EQ(p->Metafile->Height(), 1122);
  p->CloseRecording();  // a closed page stays as it is
  EXPECT_FALSE(p->Metafile->Empty());
}

TEST_F(PreparedPagesTest, AddRefusesPagesItCannotScale) {
  TkdReport report;
  TkdPage open(9, 0, 0, 0);
  TkdPreparedPage* first = report.EMFPages->Add(&open);
  TMetafileCanvas* canvas = Engine().CurrentCanvas;

  struct Case {
    const char* name;
    int32_t scaleX, scaleY, paperWidth;
  } const cases[] = {
      {"no scale", 0, 100, 2100},
      {"negative scale", 100, -50, 2100},
      // 30000 tenths at 100000000 % do not fit 32 bits.
      {"scale beyond 32 bits", 100000000, 100, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkdPage page(256, c.paperWidth, 2970, 0);
    page.ScaleX = c.scaleX;
    page.ScaleY = c.scaleY;
    EXPECT_THROW(report.EMFPages->Add(&page), Exception);
    // Nothing half made is appended, and drawing goes on where it was.
    EXPECT_EQ(report.EMFPages->Count(), 1);
    EXPECT_EQ(Engine().CurrentCanvas, canvas);
  }
  EXPECT_THROW(report.EMFPages->Add(nullptr), Exception);
  EXPECT_EQ(report.EMFPages->Pages(0), first);
}

}  // namespace
