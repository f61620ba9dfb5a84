// Drawing prepared pages record by record: culling against the painted strip
// of the page panel, pictures as direct bitmap transfers, the blinking find
// highlight, and printing, which plays everything.
//
// Culling is made visible with records whose recorded bounds lie elsewhere
// than what they draw: a skipped record leaves its drawing out of the strip.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/PreparedPages.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Exceptions.h"
#include "preview/PageRendering.h"

namespace {

// 397 metafile pixels on 1050 tenths of a millimetre: one screen pixel per
// metafile pixel at 100 %.
constexpr int kPagePx = 397;
constexpr int kPaper = 1050;
constexpr int kImage = 800;

bool IsBlack(QRgb c) { return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64; }
bool IsWhite(QRgb c) { return qRed(c) > 224 && qGreen(c) > 224 && qBlue(c) > 224; }

// The prepared pages of a report and a white image to draw them on, with the
// page panel's canvas over the image's device.
class PageRenderingTest : public ::testing::Test {
 protected:
  PageRenderingTest() : image_(kImage, kImage, QImage::Format_RGB32) {
    image_.fill(Qt::white);
    painter_ = std::make_unique<QPainter>(&image_);
    device_ = std::make_unique<TPainterDevice>(painter_.get(), TSize(kImage, kImage));
    panel_ = std::make_unique<TCanvas>(device_.get());
    window_.Pages = &pages_;
    window_.Zoom = 100;
    window_.PanelCanvas = panel_.get();
  }
  ~PageRenderingTest() override { Finish(); }

  void AddPage(std::string emf) {
    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperWidth = kPaper;
    page->PaperHeight = kPaper;
    page->Metafile->LoadFromBytes(std::move(emf));
    pages_.Append(std::move(page));
  }

  // Only rows top..bottom-1 of the panel are being painted.
  void PaintStrip(int top, int bottom) {
    const TRect strip(0, top, kImage, bottom);
    device_->SelectClipRect(&strip);
  }

  void Draw(int pageIndex, bool onPanel, int scalePercent = 100) {
    const int side = kPagePx * scalePercent / 100;
    if (onPanel) {
      DrawPreviewPage(window_, device_.get(), pageIndex, TRect(0, 0, side, side));
    } else {
      // The printer: another device over the same picture.
      TPainterDevice printer(painter_.get(), TSize(kImage, kImage));
      DrawPreviewPage(window_, &printer, pageIndex, TRect(0, 0, side, side));
    }
  }

  QRgb Pixel(int x, int y) {
    Finish();
    return image_.pixel(x, y);
  }
  const QImage& Image() {
    Finish();
    return image_;
  }

  TkdEMFPages pages_{nullptr};
  TPageRenderWindow window_;

 private:
  void Finish() {
    panel_.reset();
    device_.reset();
    if (painter_) painter_->end();
    painter_.reset();
  }

  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<TPainterDevice> device_;
  std::unique_ptr<TCanvas> panel_;
};

std::string FinishPage(TEmfWriter& w) { return w.Finish(PixelsToFrame(kPagePx, kPagePx)); }

// A black bar over metafile x 50..59, the whole page high, recorded with the
// given bounds, drawn with a pen of the given width.
std::string BarPage(const TRect& recordedBounds, int penWidth = 0) {
  TEmfWriter w;
  const uint32_t pen = w.NewHandle();
  w.WriteCreatePen(pen, LOGPEN{PS_SOLID, TPoint(penWidth, 0), 0});
  w.WriteSelectObject(pen);
  w.WriteSelectObject(emf::kStockObject | emf::BLACK_BRUSH);
  const TPoint bar[] = {{50, 0}, {60, 0}, {60, kPagePx}, {50, kPagePx}};
  w.WritePoly(EMR_POLYGON, recordedBounds, bar);
  return FinishPage(w);
}

// --- The visibility test itself ---------------------------------------------

struct VisibilityCase {
  const char* name;
  double scaleX, scaleY;
  TPoint destCorner;
  TRect bounds;
  int penWidth;
  bool visible;
};

class RecordVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(RecordVisibility, WidensScalesAndMovesTheBoundsBeforeMeetingTheClip) {
  const VisibilityCase& c = GetParam();
  TPageRenderState st;
  st.ViewScaleX = c.scaleX;
  st.ViewScaleY = c.scaleY;
  st.DestRect = TRect(c.destCorner.x, c.destCorner.y, c.destCorner.x + 500, c.destCorner.y + 500);
  EXPECT_EQ(RecordIsVisible(st, c.bounds, c.penWidth, TRect(100, 100, 200, 200)), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordVisibility,
    ::testing::Values(
        VisibilityCase{"inside", 1, 1, {0, 0}, {120, 120, 130, 130}, 0, true},
        VisibilityCase{"right_within_4px", 1, 1, {0, 0}, {204, 150, 210, 160}, 0, true},
        VisibilityCase{"right_beyond_4px", 1, 1, {0, 0}, {205, 150, 210, 160}, 0, false},
        VisibilityCase{"above_within_4px", 1, 1, {0, 0}, {150, 80, 160, 96}, 0, true},
        VisibilityCase{"above_beyond_4px", 1, 1, {0, 0}, {150, 80, 160, 95}, 0, false},
        VisibilityCase{"thick_pen_widens_by_half", 1, 1, {0, 0}, {209, 150, 210, 160}, 10, true},
        VisibilityCase{"odd_pen_half_truncates", 1, 1, {0, 0}, {210, 150, 220, 160}, 11, false},
        VisibilityCase{"zoom_scales_x", 2, 1, {0, 0}, {104, 150, 110, 160}, 0, true},
        VisibilityCase{"zoom_scales_x_beyond", 2, 1, {0, 0}, {105, 150, 110, 160}, 0, false},
        VisibilityCase{"zoom_scales_y", 1, 2, {0, 0}, {150, 104, 160, 110}, 0, true},
        VisibilityCase{"zoom_scales_y_beyond", 1, 2, {0, 0}, {150, 105, 160, 110}, 0, false},
        VisibilityCase{"moved_to_the_page_corner", 1, 1, {50, 0}, {154, 150, 160, 160}, 0, true},
        VisibilityCase{"moved_to_the_page_corner_beyond", 1, 1, {50, 0}, {155, 150, 160, 160}, 0, false},
        // (405 - 4) * 0.5 = 200.5 rounds to the even 200, which still meets
        // the clip's right edge.
        VisibilityCase{"half_rounds_to_even", 0.5, 1, {0, 0}, {405, 150, 410, 160}, 0, true},
        VisibilityCase{"half_rounds_to_even_beyond", 0.5, 1, {0, 0}, {407, 150, 410, 160}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Culling on the page panel ----------------------------------------------

struct CullCase {
  const char* name;
  TRect recordedBounds;
  bool onPanel;
  double zoom;
  bool drawn;
  int penWidth = 0;
};

class CullingTest : public PageRenderingTest, public ::testing::WithParamInterface<CullCase> {};

// The panel repaints the strip of rows 100..119 uncovered by a scroll.
TEST_P(CullingTest, PlaysOnlyRecordsThatReachThePaintedStrip) {
  const CullCase& c = GetParam();
  AddPage(BarPage(c.recordedBounds, c.penWidth));
  window_.Zoom = c.zoom;
  PaintStrip(100, 120);
  const int scale = c.zoom > 0 ? int(c.zoom) : 100;
  Draw(0, c.onPanel, scale);
  const QRgb inStrip = Pixel(55 * scale / 100, 110);
  EXPECT_EQ(IsBlack(inStrip), c.drawn);
  // The panel never draws outside the strip.
  if (c.onPanel) {
    EXPECT_TRUE(IsWhite(Pixel(55 * scale / 100, 300)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CullingTest,
    ::testing::Values(
        CullCase{"true_bounds_in_strip", {50, 0, 59, kPagePx - 1}, true, 100, true},
        CullCase{"recorded_far_below", {50, 300, 59, 390}, true, 100, false},
        CullCase{"recorded_far_above", {50, 0, 59, 40}, true, 100, false},
        // Widened by 4 and the strip by one pixel: a top at 125 still meets
        // the strip's bottom edge at 120, a top at 126 does not.
        CullCase{"within_widening_below", {50, 125, 59, 200}, true, 100, true},
        CullCase{"beyond_widening_below", {50, 126, 59, 200}, true, 100, false},
        CullCase{"within_widening_above", {50, 0, 59, 95}, true, 100, true},
        CullCase{"beyond_widening_above", {50, 0, 59, 93}, true, 100, false},
        // At 200 % metafile rows 55..65 land on screen rows 110..130.
        CullCase{"zoom_moves_bounds_into_strip", {50, 55, 59, 65}, true, 200, true},
        CullCase{"same_bounds_at_100_percent", {50, 55, 59, 65}, true, 100, false},
        // A 20-pixel pen widens by 14 instead of 4.
        CullCase{"thick_pen_within_widening", {50, 134, 59, 200}, true, 100, true, 20},
        CullCase{"thick_pen_beyond_widening", {50, 136, 59, 200}, true, 100, false, 20},
        CullCase{"printing_plays_everything", {50, 300, 59, 390}, false, 100, true},
        // A panel at no zoom cannot place records: it draws them all.
        CullCase{"panel_without_zoom", {50, 300, 59, 390}, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRenderingTest, SkippedLineKeepsTheCurrentPositionForTheNextOne) {
  // A rule along the top, outside the strip, then a line down from its end.
  TEmfWriter w;
  w.WritePointRecord(EMR_MOVETOEX, 0, 0);
  const TPoint top[] = {{200, 0}};
  w.WritePoly(EMR_POLYLINETO, TRect(0, 0, 200, 0), top);
  w.WritePointRecord(EMR_LINETO, 200, 300);
  AddPage(FinishPage(w));
  PaintStrip(100, 120);
  Draw(0, true);
  // The second line runs straight down x 200; from a stale start at (0, 0)
  // it would cross the strip near x 70 instead.
  EXPECT_TRUE(IsBlack(Pixel(200, 110)));
  for (int x = 60; x < 80; ++x) EXPECT_TRUE(IsWhite(Pixel(x, 110))) << x;
}

// --- Pictures ---------------------------------------------------------------

// 40 x 20: the left half red, the right half green.
const TDib& TwoColourDib() {
  static const TDib dib = [] {
    QImage img(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    return EncodeDib(img, 24);
  }();
  return dib;
}

// A BITBLT or STRETCHBLT record. dest is x, y, width, height; src gives the
// source corner and, for STRETCHBLT, its size. dib may be null: no source.
void WriteBlt(TEmfWriter& w, uint32_t type, const TRect& bounds, const TRect& dest, const TRect& src, uint32_t rop,
              const TDib* dib) {
  const uint32_t fixed = type == EMR_BITBLT ? emf::kBitBltFixed : emf::kStretchBltFixed;
  const uint32_t info = dib ? uint32_t(dib->info.size()) : 0, bits = dib ? uint32_t(dib->bits.size()) : 0;
  const uint32_t infoPad = (info + 3) & ~3u;
  uint8_t* p = w.Append(type, fixed + infoPad + bits);
  emf::PutRect(p + 8, bounds);
  emf::PutI32(p + 24, dest.Left);
  emf::PutI32(p + 28, dest.Top);
  emf::PutI32(p + 32, dest.Right);
  emf::PutI32(p + 36, dest.Bottom);
  emf::PutU32(p + 40, rop);
  emf::PutI32(p + 44, src.Left);
  emf::PutI32(p + 48, src.Top);
  emf::PutXForm(p + 52, emf::XForm{});
  emf::PutU32(p + 80, DIB_RGB_COLORS);
  if (dib) {
    emf::PutU32(p + 84, fixed);
    emf::PutU32(p + 88, info);
    emf::PutU32(p + 92, fixed + infoPad);
    emf::PutU32(p + 96, bits);
    std::memcpy(p + fixed, dib->info.data(), info);
    std::memcpy(p + fixed + infoPad, dib->bits.data(), bits);
  }
  if (type == EMR_STRETCHBLT) {
    emf::PutI32(p + 100, src.Right);
    emf::PutI32(p + 104, src.Bottom);
  }
  w.AddBounds(bounds);
}

enum class Expect { Red, Green, Black };

struct BitmapCase {
  const char* name;
  uint32_t type;
  TRect recordedBounds;
  TRect src;
  uint32_t rop;
  bool withSource;
  bool onPanel;
  Expect left, right;  // colour at x 205 and x 235
};

class BitmapRecordTest : public PageRenderingTest, public ::testing::WithParamInterface<BitmapCase> {};

// The destination is x 200..239, rows 100..119.
TEST_P(BitmapRecordTest, DrawsPicturesAndPlaysSourcelessTransfers) {
  const BitmapCase& c = GetParam();
  TEmfWriter w;
  w.WriteSelectObject(emf::kStockObject | emf::BLACK_BRUSH);
  WriteBlt(w, c.type, c.recordedBounds, TRect(200, 100, 40, 20), c.src, c.rop,
           c.withSource ? &TwoColourDib() : nullptr);
  AddPage(FinishPage(w));
  PaintStrip(100, 120);
  Draw(0, c.onPanel);
  auto check = [&](Expect e, QRgb px) {
    switch (e) {
      case Expect::Red: return qRed(px) > 200 && qGreen(px) < 60 && qBlue(px) < 60;
      case Expect::Green: return qGreen(px) > 200 && qRed(px) < 60 && qBlue(px) < 60;
      case Expect::Black: return IsBlack(px);
    }
    return false;
  };
  EXPECT_TRUE(check(c.left, Pixel(205, 110)));
  EXPECT_TRUE(check(c.right, Pixel(235, 110)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapRecordTest,
    ::testing::Values(
        // BITBLT copies a source as large as its destination.
        BitmapCase{"bitblt_printed", EMR_BITBLT, {200, 100, 239, 119}, {0, 0, 0, 0}, SRCCOPY, true, false,
                   Expect::Red, Expect::Green},
        BitmapCase{"stretchblt_takes_its_source_size", EMR_STRETCHBLT, {200, 100, 239, 119}, {20, 0, 20, 20},
                   SRCCOPY, true, false, Expect::Green, Expect::Green},
        BitmapCase{"stretchblt_whole_picture", EMR_STRETCHBLT, {200, 100, 239, 119}, {0, 0, 40, 20}, SRCCOPY,
                   true, true, Expect::Red, Expect::Green},
        BitmapCase{"bitblt_without_source_plays", EMR_BITBLT, {200, 100, 239, 119}, {0, 0, 0, 0}, BLACKNESS,
                   false, true, Expect::Black, Expect::Black},
        BitmapCase{"patcopy_fills_with_the_brush", EMR_BITBLT, {200, 100, 239, 119}, {0, 0, 0, 0}, PATCOPY,
                   false, false, Expect::Black, Expect::Black},
        // Bitmap transfers are never culled.
        BitmapCase{"bitblt_recorded_elsewhere_on_panel", EMR_BITBLT, {200, 300, 239, 319}, {0, 0, 0, 0},
                   SRCCOPY, true, true, Expect::Red, Expect::Green}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRenderingTest, PrintingPlaysStretchedDibPicturesWhereverTheirBoundsSay) {
  TEmfWriter w;
  w.WriteStretchDIBits(TRect(200, 300, 239, 319), TRect(200, 100, 240, 120), TRect(0, 0, 40, 20),
                       TwoColourDib().View(), DIB_RGB_COLORS, SRCCOPY);
  AddPage(FinishPage(w));
  PaintStrip(100, 120);
  Draw(0, false);
  EXPECT_EQ(Pixel(205, 105), qRgb(255, 0, 0));
  EXPECT_EQ(Pixel(235, 105), qRgb(0, 255, 0));
}

// --- The find highlight -----------------------------------------------------

// Three lines of capitals; the second in the given colour.
std::string TextPage(TColor secondLine) {
  TMetafile mf;
  mf.SetWidth(kPagePx);
  mf.SetHeight(kPagePx);
  {
    TMetafileCanvas c(&mf);
    c.Brush().SetStyle(bsClear);
    c.Font().SetName("Arial");
    c.Font().SetSize(20);
    c.TextOut(20, 20, "MMMMMM");
    c.Font().SetColor(secondLine);
    c.TextOut(20, 80, "MMMMMM");
    c.Font().SetColor(clBlack);
    c.TextOut(20, 140, "MMMMMM");
  }
  return mf.Bytes();
}

struct TextRecord {
  uint32_t index;
  TRect bounds;
};

std::vector<TextRecord> TextRecords(const TMetafile& mf) {
  std::vector<TextRecord> out;
  EnumerateMetafile(mf, [&](TEmfEnumContext&, const TEmfRecord& r) {
    if (r.type == EMR_EXTTEXTOUTW) out.push_back({r.index, r.bounds});
    return true;
  });
  return out;
}

enum class Look { Plain, WhiteOnBlack, BlueOnBlack, Invisible };

// How a text cell looks: plain dark glyphs on white, or mostly black cells.
Look LookOf(const QImage& img, const TRect& b) {
  int black = 0, blue = 0, dark = 0, all = 0;
  for (int y = b.Top; y <= b.Bottom; ++y)
    for (int x = b.Left; x <= b.Right; ++x) {
      const QRgb p = img.pixel(x, y);
      ++all;
      if (IsBlack(p)) ++black;
      if (qBlue(p) > 192 && qRed(p) < 64 && qGreen(p) < 64) ++blue;
      if (!IsWhite(p)) ++dark;
    }
  if (dark == 0) return Look::Invisible;
  if (black * 2 < all) return Look::Plain;
  return blue > 0 ? Look::BlueOnBlack : Look::WhiteOnBlack;
}

struct HighlightCase {
  const char* name;
  TColor secondLine;
  bool found;
  int foundPage;
  int matchedLine;  // 0-based line whose record number the window holds
  int blinkCount;
  bool onPanel;
  Look second;
};

class HighlightTest : public PageRenderingTest, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(HighlightTest, BlinksTheMatchedTextRecordOnly) {
  const HighlightCase& c = GetParam();
  const std::string emf = TextPage(c.secondLine);
  AddPage(emf);
  AddPage(emf);  // drawn: page index 1, so record numbers start at 10000
  const std::vector<TextRecord> lines = TextRecords(*pages_.Pages(1)->Metafile);
  ASSERT_EQ(lines.size(), 3u);
  window_.Found = c.found;
  window_.FoundPage = c.foundPage;
  window_.SearchRecordId = 10000 + int(lines[c.matchedLine].index);
  window_.BlinkCount = c.blinkCount;
  Draw(1, c.onPanel);
  const QImage& img = Image();
  EXPECT_EQ(LookOf(img, lines[1].bounds), c.second);
  // The colours come back for what follows the match.
  EXPECT_EQ(LookOf(img, lines[2].bounds), Look::Plain);
  if (c.matchedLine != 0) {
    EXPECT_EQ(LookOf(img, lines[0].bounds), Look::Plain);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightTest,
    ::testing::Values(
        HighlightCase{"odd_tick_white_on_black", clBlack, true, 1, 1, 1, true, Look::WhiteOnBlack},
        HighlightCase{"even_tick_as_recorded", clBlack, true, 1, 1, 2, true, Look::Plain},
        HighlightCase{"white_text_turns_blue", clWhite, true, 1, 1, 3, true, Look::BlueOnBlack},
        HighlightCase{"white_text_even_tick", clWhite, true, 1, 1, 4, true, Look::Invisible},
        HighlightCase{"match_on_another_page", clBlack, true, 0, 1, 1, true, Look::Plain},
        HighlightCase{"another_record_matched", clBlack, true, 1, 0, 1, true, Look::Plain},
        HighlightCase{"no_match_held", clBlack, false, 1, 1, 1, true, Look::Plain},
        HighlightCase{"printing_never_highlights", clBlack, true, 1, 1, 1, false, Look::Plain}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Search mode, other devices, bad pages ----------------------------------

TEST_F(PageRenderingTest, SearchModeExaminesRecordsAndDrawsNothing) {
  AddPage(TextPage(clBlack));
  std::vector<uint32_t> seen;
  bool notPanel = true;
  const TPageSearchProc search = [&](TPageRenderState& st, TEmfEnumContext&, const TEmfRecord& rec) {
    notPanel = st.NotPanel;
    seen.push_back(rec.type);
    return rec.type != EMR_EXTTEXTOUTW;  // stop at the first text
  };
  window_.Search = &search;
  Draw(0, true);
  EXPECT_FALSE(notPanel);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), uint32_t(EMR_HEADER));
  EXPECT_EQ(seen.back(), uint32_t(EMR_EXTTEXTOUTW));
  const QImage& img = Image();
  for (int y = 0; y < kPagePx; y += 3)
    for (int x = 0; x < kPagePx; x += 3) ASSERT_TRUE(IsWhite(img.pixel(x, y))) << x << "," << y;
}

TEST_F(PageRenderingTest, RecordingDeviceTakesThePageAsAPicture) {
  AddPage(BarPage(TRect(50, 0, 59, kPagePx - 1)));
  TMetafile copy;
  copy.SetWidth(kPagePx);
  copy.SetHeight(kPagePx);
  {
    TMetafileCanvas c(&copy);
    DrawPreviewPage(window_, c.Handle(), 0, TRect(0, 0, kPagePx, kPagePx));
  }
  QImage out(kPagePx, kPagePx, QImage::Format_RGB32);
  out.fill(Qt::white);
  {
    QPainter p(&out);
    copy.Play(p, QRectF(0, 0, kPagePx, kPagePx));
  }
  EXPECT_TRUE(IsBlack(out.pixel(55, 200)));
  EXPECT_TRUE(IsWhite(out.pixel(100, 200)));
}

TEST_F(PageRenderingTest, BadPageIndexRaisesTheListError) {
  AddPage(BarPage(TRect(50, 0, 59, kPagePx - 1)));
  EXPECT_THROW(Draw(1, true), EListError);
}

}  // namespace
