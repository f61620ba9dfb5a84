// Canvas and painter device: GDI's pixel rules checked on a QImage, and the
// canvas's object selection checked through a device that logs its calls.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"

namespace {

// A white image with a canvas drawing on it through a painter device.
class PaintedImage : public ::testing::Test {
 protected:
  // Each test begins on a 120 x 80 white image; Start can be called again inside a test to begin
  // afresh, as the alignment loop does.
  void SetUp() override { Start(120, 80); }
  // Done comes first so a painter still open on the old image is ended before the image is
  // replaced; the canvas then draws through the device, which draws through the painter onto the
  // image.
  void Start(int w, int h) {
    Done();
    image = QImage(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    painter = std::make_unique<QPainter>(&image);
    device = std::make_unique<TPainterDevice>(painter.get(), TSize(w, h));
    canvas = std::make_unique<TCanvas>(device.get());
  }
  // Ends painting so the pixels can be read.
  const QImage& Done() {
    // Teardown runs canvas, device, then painter, each drawing through the next. After Done the
    // canvas is null, so every drawing call of a test must come before its first At, Dark or
    // DarkBox, which all call Done. A second Done does nothing further because painter is checked
    // before end.
    canvas.reset();
    device.reset();
    if (painter) painter->end();
    painter.reset();
    return image;
  }
  // The mask drops the alpha byte so pixels compare against the plain 0xRRGGBB constants below.
  QRgb At(int x, int y) { return Done().pixel(x, y) & 0xFFFFFF; }
  bool Dark(int x, int y) { return qGray(Done().pixel(x, y)) < 128; }
  // Bounding box of the dark pixels (empty rect when none).
  TRect DarkBox() {
    const QImage& img = Done();
    // Starts inverted, with left and top at the far edges and right and bottom at -1, so the first
    // dark pixel sets all four sides; Right and Bottom stay exclusive, one past the last dark
    // pixel.
    TRect b(img.width(), img.height(), -1, -1);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) {
          b.Left = std::min(b.Left, x);
          b.Top = std::min(b.Top, y);
          b.Right = std::max(b.Right, x + 1);
          b.Bottom = std::max(b.Bottom, y + 1);
        }
    // A Right still negative means no dark pixel was found, as on an image left all white.
    return b.Right < 0 ? TRect() : b;
  }
  void UseArial10() {
    canvas->Font().SetName("Arial");
    canvas->Font().SetSize(10);
    canvas->Font().SetColor(clBlack);
    // A clear brush keeps text from painting its cell background;
    // OpaqueBrushPaintsTheTextCellBackground turns it back to solid.
    canvas->Brush().SetStyle(bsClear);
  }

  QImage image;
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<TPainterDevice> device;
  std::unique_ptr<TCanvas> canvas;
};

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kRed = 0xFF0000;   // as QRgb (0xRRGGBB)
constexpr QRgb kBlue = 0x0000FF;

TEST_F(PaintedImage, RectangleCoversLeftToRightMinusOneWithPenInsideAndBrushInterior) {
  canvas->Pen().SetColor(clBlack);
  canvas->Brush().SetColor(clRed);
  // The outline runs over x 10..19 and y 10..14, one short of right and bottom, leaving red only
  // in x 11..18, y 11..13.
  canvas->Rectangle(10, 10, 20, 15);
  Done();
  EXPECT_EQ(At(10, 10), kBlack);
  EXPECT_EQ(At(19, 14), kBlack);  // right and bottom edges are at r-1, b-1
  EXPECT_EQ(At(19, 10), kBlack);
  // One past the right edge (x 20), one past the bottom (y 15) and one before the left edge all
  // stay white.
  EXPECT_EQ(At(20, 12), kWhite);
  EXPECT_EQ(At(15, 15), kWhite);
  EXPECT_EQ(At(9, 12), kWhite);
  EXPECT_EQ(At(15, 12), kRed);
  EXPECT_EQ(At(11, 11), kRed);
}

TEST_F(PaintedImage, WidePenIsCentredOnTheOutline) {
  canvas->Pen().SetWidth(3);
  canvas->Brush().SetStyle(bsClear);
  // With bsClear only the pen shows, so every black pixel checked belongs to the 3-unit outline.
  canvas->Rectangle(20, 20, 40, 40);
  Done();
  // Left edge at x = 20 covers 19..21; right edge at x = 39 covers 38..40.
  EXPECT_EQ(At(18, 30), kWhite);
  EXPECT_EQ(At(19, 30), kBlack);
  EXPECT_EQ(At(21, 30), kBlack);
  EXPECT_EQ(At(22, 30), kWhite);
  EXPECT_EQ(At(40, 30), kBlack);
  EXPECT_EQ(At(41, 30), kWhite);
}

TEST_F(PaintedImage, LinesLeaveOutTheirEndPoint) {
  struct Case {
    TPoint from, to, lastDrawn;
  };
  // Each case gives the pixel one step back from the end point along the line's direction.
  const Case cases[] = {
      {{10, 5}, {20, 5}, {19, 5}},    // rightwards
      {{60, 8}, {50, 8}, {51, 8}},    // leftwards
      {{5, 20}, {5, 30}, {5, 29}},    // downwards
      {{8, 60}, {8, 50}, {8, 51}},    // upwards
      {{30, 30}, {40, 40}, {39, 39}}, // diagonal
  };
  // All lines are drawn before any pixel is read, because At ends painting and the canvas is gone
  // afterwards; PenPos must still land on the end point even though that pixel is not drawn.
  for (const Case& c : cases) {
    canvas->MoveTo(c.from.x, c.from.y);
    canvas->LineTo(c.to.x, c.to.y);
    EXPECT_EQ(canvas->PenPos(), c.to);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
    EXPECT_EQ(At(c.from.x, c.from.y), kBlack);
    EXPECT_EQ(At(c.lastDrawn.x, c.lastDrawn.y), kBlack);
    EXPECT_EQ(At(c.to.x, c.to.y), kWhite);
  }
}

TEST_F(PaintedImage, FillRectUsesTheBrushOnlyAndFrameRectDrawsOneUnitBorder) {
  canvas->Pen().SetColor(clRed);  // must not show
  canvas->Brush().SetColor(clBlue);
  // Covers x and y 5..9, as the checks at (9, 9), (10, 9) and (9, 10) show.
  canvas->FillRect(TRect(5, 5, 10, 10));
  // FrameRect paints with the brush colour, blue here, not the pen: the border runs along x 30 and
  // 39 and y 30 and 35.
  canvas->FrameRect(TRect(30, 30, 40, 36));
  Done();
  EXPECT_EQ(At(5, 5), kBlue);
  EXPECT_EQ(At(9, 9), kBlue);
  EXPECT_EQ(At(10, 9), kWhite);
  EXPECT_EQ(At(9, 10), kWhite);
  EXPECT_EQ(At(30, 30), kBlue);
  EXPECT_EQ(At(39, 35), kBlue);
  EXPECT_EQ(At(35, 30), kBlue);
  EXPECT_EQ(At(35, 33), kWhite);  // the inside stays as it was
  EXPECT_EQ(At(40, 33), kWhite);
}

TEST_F(PaintedImage, ClearBrushFillsNothing) {
  canvas->Brush().SetStyle(bsClear);
  canvas->FillRect(TRect(0, 0, 50, 50));
  EXPECT_EQ(At(10, 10), kWhite);
}

TEST_F(PaintedImage, ClipRectanglesNarrowAndSavedStatesRestoreThem) {
  canvas->Brush().SetColor(clBlack);
  // SaveDC records the state before any clip change, so RestoreDC(saved) drops both the
  // intersection and the exclusion at once.
  int saved = canvas->SaveDC();
  canvas->IntersectClipRect(0, 0, 50, 80);
  canvas->ExcludeClipRect(10, 10, 20, 20);
  // The fill lands only in x 0..49, y 0..39, minus the excluded square 10..19.
  canvas->FillRect(TRect(0, 0, 120, 40));
  canvas->RestoreDC(saved);
  canvas->Brush().SetColor(clRed);
  canvas->FillRect(TRect(0, 60, 120, 70));
  TRect only(100, 0, 110, 10);  // a device rectangle replaces the clip
  // Unlike the two calls above, SelectClipRect sets the clip to this rectangle alone instead of
  // narrowing the current one; nullptr removes the clip, after which ClipRect reports the whole
  // 120 x 80 device.
  canvas->SelectClipRect(&only);
  canvas->Brush().SetColor(clBlue);
  // A whole-image fill that only the clip limits, so blue appears in 100..109, 0..9 alone.
  canvas->FillRect(TRect(0, 0, 120, 80));
  EXPECT_EQ(canvas->ClipRect(), only);
  canvas->SelectClipRect(nullptr);
  EXPECT_EQ(canvas->ClipRect(), TRect(0, 0, 120, 80));
  Done();
  EXPECT_EQ(At(105, 5), kBlue);
  EXPECT_EQ(At(111, 5), kWhite);
  EXPECT_EQ(At(49, 5), kBlack);
  EXPECT_EQ(At(50, 5), kWhite);
  EXPECT_EQ(At(15, 15), kWhite);  // excluded
  EXPECT_EQ(At(20, 15), kBlack);
  EXPECT_EQ(At(100, 65), kRed);   // no clip after RestoreDC
}

TEST_F(PaintedImage, TextTopPutsTheCellTopAtYAndTheBaselineAtYPlusAscent) {
  UseArial10();
  TEXTMETRICW tm;
  canvas->GetTextMetrics(tm);
  canvas->TextOut(10, 20, "H");
  TRect box = DarkBox();
  ASSERT_FALSE(box.IsEmpty());
  // Default alignment puts the top of the character cell at y = 20, so the baseline is at 20 +
  // tmAscent; an H has no descender, so DarkBox's exclusive Bottom equals the baseline.
  EXPECT_EQ(box.Bottom, 20 + tm.tmAscent);  // H stands on the baseline
  EXPECT_GE(box.Top, 20);
  EXPECT_GE(box.Left, 10);
  // Left may exceed 10 by up to two pixels of side bearing before the first stroke.
  EXPECT_LE(box.Left, 12);
}

TEST_F(PaintedImage, TextAlignmentPlacesTheTextAroundThePoint) {
  UseArial10();
  TEXTMETRICW tm;
  canvas->GetTextMetrics(tm);
  // Measured once on the fixture's canvas; each case then makes a fresh canvas whose Arial 10
  // gives the same width.
  int w = canvas->TextWidth("HH");
  struct Case {
    uint32_t align;
    int expectBottom;           // bottom of the dark box (baseline)
    int minLeft, maxRight;      // horizontal window holding the text
  };
  const int x = 60, y = 40;
  // TA_BOTTOM puts the cell bottom at y, raising the baseline by tmDescent; TA_TOP puts the
  // baseline tmAscent below y; TA_CENTER gives an odd width's extra pixel to the right, e.g. w 19
  // at x 60 gives the window 51..70.
  const Case cases[] = {
      {TA_BASELINE | TA_LEFT, y, x, x + w},
      {TA_BOTTOM | TA_LEFT, y - tm.tmDescent, x, x + w},
      {TA_TOP | TA_RIGHT, y + tm.tmAscent, x - w, x},
      {TA_BASELINE | TA_CENTER, y, x - w / 2, x + (w + 1) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    // Start replaces the canvas, so its font and brush are set again before each draw.
    Start(120, 80);
    UseArial10();
    canvas->SetTextAlign(c.align);
    canvas->TextOut(x, y, "HH");
    TRect box = DarkBox();
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.Bottom, c.expectBottom);
    EXPECT_GE(box.Left, c.minLeft);
    EXPECT_LE(box.Right, c.maxRight);
    // Allows up to four pixels of side bearings at the two ends while still requiring the text's
    // width to be covered.
    EXPECT_GE(box.Right - box.Left, w - 4);  // the whole text is there
  }
}

TEST_F(PaintedImage, ClippedTextStaysInsideItsRectangle) {
  UseArial10();
  TRect clip(10, 10, 30, 40);
  // Text starts at x 5, left of the clip, and eight W's run well past its right side at 30, so
  // both edges must cut the glyphs.
  canvas->ExtTextOut(5, 15, ETO_CLIPPED, &clip, "WWWWWWWW");
  TRect box = DarkBox();
  ASSERT_FALSE(box.IsEmpty());
  EXPECT_GE(box.Left, 10);
  EXPECT_LE(box.Right, 30);
}

TEST_F(PaintedImage, OpaqueBrushPaintsTheTextCellBackground) {
  UseArial10();
  canvas->Brush().SetStyle(bsSolid);
  canvas->Brush().SetColor(clYellow);
  // (10, 10) is the top-left corner of the cell, above the dot, so it turns yellow only if the
  // background was painted.
  canvas->TextOut(10, 10, ".");  // a dot leaves most of its cell empty
  EXPECT_EQ(At(10, 10), 0xFFFF00u);
  // A fresh canvas with UseArial10 has a clear brush, so the same point stays white.
  Start(120, 80);
  UseArial10();
  canvas->TextOut(10, 10, ".");
  EXPECT_EQ(At(10, 10), kWhite);
}

TEST_F(PaintedImage, EscapementNineHundredRunsTextUpwards) {
  UseArial10();
  const AnsiString text = "Hello World";
  int w = canvas->TextWidth(text);
  TEXTMETRICW tm;
  canvas->GetTextMetrics(tm);
  LOGFONTW turned = canvas->Font().GetLogFont();
  // Escapement and orientation are in tenths of a degree, so 900 turns the baseline a quarter turn
  // to run upwards.
  turned.lfEscapement = turned.lfOrientation = 900;
  // The canvas font is made current first; the turned font is then selected straight into the
  // device, bypassing the canvas, and the font it returns is put back afterwards.
  canvas->RequireFont();
  LOGFONTW old = canvas->Handle()->SelectFont(turned);
  canvas->Handle()->SetTextAlign(TA_BASELINE);
  // With TA_BASELINE the baseline is the vertical line x = 40, starting at y = 75.
  canvas->Handle()->ExtTextOut(40, 75, 0, nullptr, u"Hello World");
  canvas->Handle()->SelectFont(old);
  TRect box = DarkBox();
  ASSERT_FALSE(box.IsEmpty());
  EXPECT_LE(box.Bottom, 75);             // starts at the point and goes up
  EXPECT_NEAR(box.Height(), w, 3);       // as long as the text is wide
  EXPECT_LE(box.Width(), tm.tmHeight);   // as thick as a line
  EXPECT_LE(box.Right, 40 + tm.tmDescent);
  EXPECT_GE(box.Left, 40 - tm.tmAscent);  // glyph tops face left
}

TEST_F(PaintedImage, UpdateCpContinuesTextWhereTheLastEnded) {
  UseArial10();
  // With TA_UPDATECP the x and y given to TextOut are ignored; each draw starts at the current
  // position and moves it past the text, so the two calls join into "Abcd" from (5, 5).
  canvas->SetTextAlign(TA_UPDATECP);
  canvas->MoveTo(5, 5);
  canvas->TextOut(0, 0, "Ab");
  canvas->TextOut(0, 0, "cd");
  // Measuring "Abcd" as one string matches the two parts because widths are sums of whole-pixel
  // advances with no kerning.
  EXPECT_EQ(canvas->PenPos(), TPoint(5 + canvas->TextWidth("Abcd"), 5));
}

TEST_F(PaintedImage, WindowOriginAndExtentsMapLogicalUnits) {
  canvas->Brush().SetColor(clBlack);
  // Origin (10, 10) maps logical (10, 10) to device (0, 0), so the fill below lands at device
  // 0..9.
  canvas->SetWindowOrgEx(10, 10);
  canvas->FillRect(TRect(10, 10, 20, 20));
  EXPECT_EQ(canvas->LPtoDP(TPoint(10, 10)), TPoint(0, 0));
  canvas->SetWindowOrgEx(0, 0);
  canvas->SetMapMode(MM_ANISOTROPIC);
  canvas->SetWindowExtEx(200, 200);
  canvas->SetViewportExtEx(100, 100);
  canvas->SetViewportOrgEx(50, 0);
  // x is 50 + 40 * 100 / 200 = 70 and y is 0 + 20 * 100 / 200 = 10; MM_ANISOTROPIC is what lets
  // the two extents take effect.
  EXPECT_EQ(canvas->LPtoDP(TPoint(40, 20)), TPoint(70, 10));
  canvas->FillRect(TRect(0, 100, 40, 120));  // device 50..69, 50..59
  Done();
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(9, 9), kBlack);
  EXPECT_EQ(At(10, 10), kWhite);
  EXPECT_EQ(At(50, 50), kBlack);
  EXPECT_EQ(At(69, 59), kBlack);
  EXPECT_EQ(At(70, 55), kWhite);
}

TEST_F(PaintedImage, BitmapsStretchIntoTheTargetRectangle) {
  TBitmap bmp(2, 2);
  QImage px(2, 2, QImage::Format_RGB32);
  px.setPixel(0, 0, 0xFFFF0000);
  px.setPixel(1, 0, 0xFF0000FF);
  px.setPixel(0, 1, 0xFF000000);
  px.setPixel(1, 1, 0xFFFFFFFF);
  bmp.SetImage(px);
  // COLORONCOLOR drops or repeats pixels without blending, so each source pixel becomes a flat 10
  // x 10 block of its own colour.
  canvas->SetStretchBltMode(COLORONCOLOR);
  canvas->StretchDraw(TRect(10, 10, 30, 30), bmp);
  // Draw copies at natural size, so the 2 x 2 bitmap covers only x 50..51.
  canvas->Draw(50, 50, bmp);
  Done();
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(19, 19), kRed);
  EXPECT_EQ(At(20, 10), kBlue);
  EXPECT_EQ(At(10, 29), kBlack);
  EXPECT_EQ(At(30, 30), kWhite);
  EXPECT_EQ(At(51, 50), kBlue);
  EXPECT_EQ(At(52, 50), kWhite);
}

// ---------------------------------------------------------------------------
// The canvas's object selection, seen from the device.

class LoggingDevice : public TDeviceContext {
 public:
  // Each selection and each logged drawing call appends one entry; tests compare the whole list or
  // filter it by prefix.
  std::vector<std::string> log;
  LOGFONTW SelectFont(const LOGFONTW& lf) override {
    log.push_back("font " + std::to_string(lf.lfHeight) + " " + std::to_string(lf.lfEscapement));
    // Each selection is passed on to the base, whose return value is handed back, so the device
    // state stays as it would be without logging.
    return TDeviceContext::SelectFont(lf);
  }
  LOGPEN SelectPen(const LOGPEN& lp) override {
    log.push_back("pen " + std::to_string(lp.lopnWidth.x));
    return TDeviceContext::SelectPen(lp);
  }
  LOGBRUSH SelectBrush(const LOGBRUSH& lb, std::shared_ptr<const TDib> p) override {
    log.push_back("brush " + std::to_string(lb.lbStyle));
    return TDeviceContext::SelectBrush(lb, std::move(p));
  }
  // Draws nothing but stores the end point as the position, so the canvas still sees the pen move.
  void LineTo(int x, int y) override { st_.pos = TPoint(x, y); log.push_back("line"); }
  void Rectangle(int, int, int, int) override { log.push_back("rect"); }
  // The remaining primitives draw and log nothing, so the log holds only what the tests look at.
  void Ellipse(int, int, int, int) override {}
  void Polyline(std::span<const TPoint>) override {}
  void Polygon(std::span<const TPoint>) override {}
  void FillRect(const TRect& r, const LOGBRUSH&, std::shared_ptr<const TDib>) override { log.push_back("fill"); }
  void ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                  const int32_t* dx) override {
    // Text placement is left to PlaceText; the entry records the options, whether a rectangle
    // came, and the escapement of the font the device holds at that moment.
    PlaceText(x, y, text, dx);
    log.push_back("text " + std::to_string(options) + (rect ? " rect" : "") + " esc " +
                  std::to_string(st_.font.lfEscapement));
  }
  void StretchDIBits(const TRect&, const TRect&, const TDibView&, uint32_t, uint32_t) override {}
};

TEST(CanvasSelection, ToolsAreSelectedOnlyWhenTheyChanged) {
  LoggingDevice dc;
  TCanvas c(&dc);
  c.Font().SetSize(10);
  c.TextOut(0, 0, "a");
  c.TextOut(0, 20, "b");
  c.Font().SetSize(12);
  c.TextOut(0, 40, "c");
  c.Rectangle(0, 0, 5, 5);
  c.Rectangle(0, 0, 6, 6);
  // Text selects the font, then the brush, but no pen; the second text selects nothing; size 12
  // gives -16 (12 * 96 / 72); the first Rectangle adds only the pen, the brush being in place, and
  // the second selects nothing.
  std::vector<std::string> expected = {"font -13 0", "brush 0", "text 0 esc 0", "text 0 esc 0",
                                       "font -16 0", "text 0 esc 0", "pen 1", "rect", "rect"};
  EXPECT_EQ(dc.log, expected);
}

TEST(CanvasSelection, AssigningAnEqualFontSelectsNothingNew) {
  LoggingDevice dc;
  TCanvas c(&dc);
  TFont f;
  f.SetName("Arial");
  f.SetSize(10);
  c.SetFont(f);
  c.TextOut(0, 0, "a");
  c.SetFont(f);  // as text objects do before every draw
  c.TextOut(0, 0, "b");
  // Only the first TextOut may select a font: SetFont with an equal font must not mark the font as
  // changed.
  EXPECT_EQ(std::count_if(dc.log.begin(), dc.log.end(), [](const std::string& s) { return s.rfind("font", 0) == 0; }),
            1);
}

TEST(CanvasSelection, AFontSelectedIntoTheDeviceStaysUntilTheCanvasFontChanges) {
  LoggingDevice dc;
  TCanvas c(&dc);
  // RequireFont selects the canvas font first, so the turned font selected straight into the
  // device afterwards is the one in effect.
  c.RequireFont();
  LOGFONTW turned = c.Font().GetLogFont();
  turned.lfEscapement = 900;
  dc.SelectFont(turned);
  // Clearing the log leaves only what the two text calls cause.
  dc.log.clear();
  c.TextOut(0, 0, "x");  // still turned: the canvas font did not change
  // A colour change counts as a font change, so the next text selects the canvas font again,
  // replacing the turned one.
  c.Font().SetColor(clRed);
  c.TextOut(0, 0, "y");
  // Entries 1 and 3 are the two texts, each preceded by one selection.
  ASSERT_EQ(dc.log.size(), 4u);
  EXPECT_EQ(dc.log[1], "text 0 esc 900");
  EXPECT_EQ(dc.log[3], "text 0 esc 0");
}

TEST(CanvasSelection, TextRectClipsAndPaintsTheBackgroundOnlyWithASolidBrush) {
  LoggingDevice dc;
  TCanvas c(&dc);
  // The default brush is solid, so the first TextRect asks for an opaque background; both calls
  // pass the rectangle for clipping.
  c.TextRect(TRect(0, 0, 10, 10), 0, 0, "x");
  c.Brush().SetStyle(bsClear);
  c.TextRect(TRect(0, 0, 10, 10), 0, 0, "x");
  std::vector<std::string> texts;
  for (auto& s : dc.log)
    if (s.rfind("text", 0) == 0) texts.push_back(s);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "text " + std::to_string(ETO_CLIPPED | ETO_OPAQUE) + " rect esc 0");
  EXPECT_EQ(texts[1], "text " + std::to_string(ETO_CLIPPED) + " rect esc 0");
}

TEST(CanvasSelection, TextOutMovesThePenPastTheText) {
  LoggingDevice dc;
  TCanvas c(&dc);
  c.Font().SetName("Arial");
  c.Font().SetSize(10);
  c.TextOut(7, 3, "Hello");
  // Without TA_UPDATECP the pen still ends just past the text, on the same y.
  EXPECT_EQ(c.PenPos(), TPoint(7 + c.TextWidth("Hello"), 3));
}

TEST(CanvasSelection, DrawingWithoutADeviceRaises) {
  // Made without a device: drawing raises, while measuring needs only the font metrics.
  TCanvas c;
  EXPECT_THROW(c.LineTo(1, 1), Exception);
  EXPECT_GT(c.TextWidth("abc"), 0);  // measuring needs no device
}

TEST(DeviceState, RestoreDcTakesRelativeAndAbsoluteLevels) {
  LoggingDevice dc;
  dc.SetTextColor(1);
  // Trace: after the two saves the levels hold colours 1 and 2; RestoreDC(-1) pops back to 2. The
  // next save holds 2 again, and restoring to first unwinds every level to colour 1 and depth 0,
  // leaving neither a relative nor a deeper absolute level to restore.
  int first = dc.SaveDC();
  dc.SetTextColor(2);
  dc.SaveDC();
  dc.SetTextColor(3);
  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetTextColor(), 2u);
  dc.SaveDC();
  dc.SetTextColor(4);
  EXPECT_TRUE(dc.RestoreDC(first));
  EXPECT_EQ(dc.GetTextColor(), 1u);
  EXPECT_EQ(dc.SaveDepth(), 0);
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_FALSE(dc.RestoreDC(5));
}

}  // namespace
