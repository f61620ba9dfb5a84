// Playing metafiles onto a QPainter: GDI's pixel rules at 1:1 and scaled,
// clipping inside the painter's own clip, saved states, mappings and world
// transforms, bitmaps of every common depth, text placement, background and
// clipping, turned text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfPlayer.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/graphics/emf/MetafileCanvas.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF,
               kYellow = 0xFFFFFF00;

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

QImage PlayInto(const TMetafile& mf, int w, int h, const QRectF& dest) {
  QImage img = Blank(w, h);
  QPainter p(&img);
  mf.Play(p, dest);
  return img;
}

// Bounding box of the pixels that differ from white.
QRect Ink(const QImage& img, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) != kWhite) box |= QRect(x, y, 1, 1);
  return box;
}

// A metafile written record by record.
TMetafile Build(int w, int h, const std::function<void(TEmfWriter&)>& f) {
  TEmfWriter wr;
  f(wr);
  TMetafile mf;
  mf.LoadFromBytes(wr.Finish(PixelsToFrame(w, h)));
  return mf;
}

uint32_t SolidBrush(TEmfWriter& w, COLORREF c) {
  const uint32_t h = w.NewHandle();
  w.WriteCreateBrush(h, LOGBRUSH{BS_SOLID, c, 0});
  w.WriteSelectObject(h);
  return h;
}

void Fill(TEmfWriter& w, const TRect& r) { w.WritePatBlt(TRect(0, 0, -1, -1), r, PATCOPY); }

TMetafile ShapesPage() {
  TMetafile mf;
  mf.SetWidth(200);
  mf.SetHeight(100);
  TMetafileCanvas c(&mf);
  c.Brush().SetColor(clYellow);
  c.Rectangle(10, 10, 60, 40);
  c.MoveTo(100, 5);
  c.LineTo(150, 5);
  c.MoveTo(170, 10);
  c.LineTo(170, 60);
  return mf;
}

}  // namespace

// Rectangles leave out their right and bottom edges; the pen lies inside;
// lines leave out their end point; scaled playback scales the pixel grid.
TEST(EmfPlayback, ShapesFollowGdiPixelRules) {
  const TMetafile mf = ShapesPage();
  const QImage a = PlayInto(mf, 200, 100, QRectF(0, 0, 200, 100));
  struct Probe { int x, y; QRgb c; } at1[] = {
      {10, 10, kBlack}, {59, 10, kBlack}, {60, 10, kWhite}, {10, 39, kBlack}, {10, 40, kWhite},
      {59, 39, kBlack}, {11, 11, kYellow}, {58, 38, kYellow}, {9, 10, kWhite},
      {100, 5, kBlack}, {149, 5, kBlack}, {150, 5, kWhite}, {99, 5, kWhite},
      {170, 10, kBlack}, {170, 59, kBlack}, {170, 60, kWhite},
  };
  for (const Probe& p : at1) EXPECT_EQ(a.pixel(p.x, p.y), p.c) << "1:1 at " << p.x << "," << p.y;

  // At 2:1 the one-unit pen is two pixels wide, centred on the frame; the
  // line keeps its pixel rows and gains half a pen at each end.
  const QImage b = PlayInto(mf, 400, 200, QRectF(0, 0, 400, 200));
  Probe at2[] = {
      {19, 20, kBlack}, {20, 20, kBlack}, {119, 20, kBlack}, {120, 20, kWhite}, {20, 79, kBlack},
      {20, 80, kWhite}, {21, 21, kYellow}, {117, 77, kYellow}, {117, 78, kBlack}, {118, 50, kBlack}, {18, 20, kWhite},
      {199, 10, kBlack}, {299, 9, kBlack}, {300, 10, kBlack}, {301, 10, kWhite}, {250, 8, kWhite},
      {250, 11, kWhite},
  };
  for (const Probe& p : at2) EXPECT_EQ(b.pixel(p.x, p.y), p.c) << "2:1 at " << p.x << "," << p.y;

  // Into an offset destination.
  const QImage c = PlayInto(mf, 300, 200, QRectF(50, 30, 200, 100));
  EXPECT_EQ(c.pixel(60, 40), kBlack);
  EXPECT_EQ(c.pixel(109, 40), kBlack);
  EXPECT_EQ(c.pixel(110, 40), kWhite);
}

// The painter's own clip (a panel strip, a page) is never left.
TEST(EmfPlayback, StaysInsideThePaintersClip) {
  const TMetafile mf = Build(100, 100, [](TEmfWriter& w) {
    SolidBrush(w, 0x0000FF);
    Fill(w, TRect(0, 0, 100, 100));
    w.WriteExtSelectClipRgn(std::vector<TRect>{TRect(30, 0, 100, 100)}, RGN_COPY);
    SolidBrush(w, 0xFF0000);
    Fill(w, TRect(0, 0, 100, 100));
  });
  QImage img = Blank(100, 100);
  {
    QPainter p(&img);
    p.setClipRect(0, 0, 60, 100);
    mf.Play(p, QRectF(0, 0, 100, 100));
  }
  EXPECT_EQ(img.pixel(10, 50), kRed);    // first fill, inside the painter's clip
  EXPECT_EQ(img.pixel(45, 50), kBlue);   // second fill: both clips
  EXPECT_EQ(img.pixel(70, 50), kWhite);  // outside the painter's clip
}

TEST(EmfPlayback, ClipRecords) {
  const TMetafile mf = Build(100, 100, [](TEmfWriter& w) {
    SolidBrush(w, 0x0000FF);
    w.WriteRectRecord(EMR_INTERSECTCLIPRECT, TRect(10, 10, 50, 50));
    w.WriteRectRecord(EMR_EXCLUDECLIPRECT, TRect(20, 20, 30, 30));
    Fill(w, TRect(0, 0, 100, 100));
    w.WriteExtSelectClipRgn({}, RGN_COPY);  // back to no clip
    SolidBrush(w, 0xFF0000);
    Fill(w, TRect(60, 60, 70, 70));
  });
  const QImage img = PlayInto(mf, 100, 100, QRectF(0, 0, 100, 100));
  EXPECT_EQ(img.pixel(10, 10), kRed);
  EXPECT_EQ(img.pixel(49, 49), kRed);
  EXPECT_EQ(img.pixel(50, 49), kWhite);
  EXPECT_EQ(img.pixel(9, 20), kWhite);
  EXPECT_EQ(img.pixel(25, 25), kWhite);  // the excluded hole
  EXPECT_EQ(img.pixel(65, 65), kBlue);
}

// Saved states nest; RestoreDC brings back transform, clip and objects.
TEST(EmfPlayback, SavedStatesMappingAndWorldTransform) {
  const TMetafile mf = Build(200, 200, [](TEmfWriter& w) {
    SolidBrush(w, 0x0000FF);
    w.WriteSaveDC();
    w.WriteSetWorldTransform(emf::XForm{1, 0, 0, 1, 50, 0});
    w.WriteSaveDC();
    w.WriteModifyWorldTransform(emf::XForm{2, 0, 0, 2, 0, 0}, emf::MWT_LEFTMULTIPLY);
    SolidBrush(w, 0x00FF00);
    Fill(w, TRect(50, 10, 60, 20));  // scaled by 2, then moved by 50: x 150..169, y 20..39
    w.WriteRestoreDC(-2);
    Fill(w, TRect(0, 0, 10, 10));   // red brush and no transform again
    w.WriteU32Record(EMR_SETMAPMODE, MM_ANISOTROPIC);
    w.WritePointRecord(EMR_SETWINDOWEXTEX, 10, 10);
    w.WritePointRecord(EMR_SETVIEWPORTEXTEX, 100, 100);
    w.WritePointRecord(EMR_SETVIEWPORTORGEX, 100, 0);
    Fill(w, TRect(1, 1, 2, 2));     // x 110..119, y 10..19
    w.WriteU32Record(EMR_SETMAPMODE, MM_LOMETRIC);
    w.WritePointRecord(EMR_SETVIEWPORTORGEX, 0, 200);
    Fill(w, TRect(0, 0, 254, 254));  // 25.4 mm upwards from the bottom-left corner: 96 pixels
  });
  const QImage img = PlayInto(mf, 200, 200, QRectF(0, 0, 200, 200));
  EXPECT_EQ(img.pixel(150, 20), 0xFF00FF00);
  EXPECT_EQ(img.pixel(169, 39), 0xFF00FF00);
  EXPECT_EQ(img.pixel(170, 39), kWhite);
  EXPECT_EQ(img.pixel(149, 20), kWhite);
  EXPECT_EQ(img.pixel(0, 0), kRed);
  EXPECT_EQ(img.pixel(9, 9), kRed);
  EXPECT_EQ(img.pixel(10, 9), kWhite);
  EXPECT_EQ(img.pixel(110, 10), kRed);
  EXPECT_EQ(img.pixel(119, 19), kRed);
  EXPECT_EQ(img.pixel(120, 19), kWhite);
  EXPECT_EQ(img.pixel(0, 199), kRed);
  EXPECT_EQ(img.pixel(95, 104), kRed);
  EXPECT_EQ(img.pixel(96, 150), kWhite);
  EXPECT_EQ(img.pixel(50, 103), kWhite);
}

// Each drawing record kind lands where its geometry says.
TEST(EmfPlayback, DrawingRecordKinds) {
  struct Probe { int x, y; QRgb c; };
  struct Case {
    const char* name;
    std::function<void(TEmfWriter&)> write;
    std::vector<Probe> probes;
  };
  auto pen = [](TEmfWriter& w, COLORREF c, int width = 1) {
    const uint32_t h = w.NewHandle();
    w.WriteCreatePen(h, LOGPEN{PS_SOLID, TPoint(width, 0), c});
    w.WriteSelectObject(h);
  };
  const std::vector<TPoint> triangle = {TPoint(10, 10), TPoint(90, 10), TPoint(10, 90)};
  const std::vector<TPoint> squares = {TPoint(0, 0), TPoint(40, 0), TPoint(40, 40), TPoint(0, 40),
                                       TPoint(60, 60), TPoint(100, 60), TPoint(100, 100), TPoint(60, 100)};
  const std::vector<uint32_t> counts = {4, 4};
  const Case cases[] = {
      {"polygon, 16-bit points",
       [&](TEmfWriter& w) { SolidBrush(w, 0x0000FF); pen(w, 0x0000FF); w.WritePoly(EMR_POLYGON, TRect(10, 10, 90, 90), triangle); },
       {{20, 20, kRed}, {80, 80, kWhite}, {11, 50, kRed}}},
      {"polyline, 32-bit points",
       [&](TEmfWriter& w) {
         pen(w, 0x0000FF);
         const std::vector<TPoint> far = {TPoint(10, 10), TPoint(90, 10), TPoint(90, 40000)};
         w.WritePoly(EMR_POLYLINE, TRect(10, 10, 90, 99), far);
       },
       {{50, 10, kRed}, {90, 50, kRed}, {20, 20, kWhite}}},
      {"polyline",
       [&](TEmfWriter& w) { pen(w, 0); w.WritePoly(EMR_POLYLINE, TRect(10, 10, 90, 90), triangle); },
       {{50, 10, kBlack}, {89, 10, kBlack}, {10, 89, kWhite}, {20, 20, kWhite}}},
      {"polypolygon",
       [&](TEmfWriter& w) { SolidBrush(w, 0xFF0000); w.WritePolyPoly(EMR_POLYPOLYGON, TRect(0, 0, 100, 100), counts, squares); },
       {{20, 20, kBlue}, {80, 80, kBlue}, {50, 50, kWhite}}},
      {"ellipse",
       [&](TEmfWriter& w) { SolidBrush(w, 0x0000FF); w.WriteRectRecord(EMR_ELLIPSE, TRect(20, 20, 80, 60)); },
       {{50, 40, kRed}, {21, 21, kWhite}, {50, 20, kBlack}}},
      {"round rectangle",
       [&](TEmfWriter& w) { SolidBrush(w, 0x0000FF); w.WriteRoundRect(TRect(20, 20, 80, 60), 20, 20); },
       {{50, 40, kRed}, {20, 20, kWhite}, {50, 20, kBlack}}},
      {"region fill with a brush object",
       [&](TEmfWriter& w) {
         const uint32_t b = w.NewHandle();
         w.WriteCreateBrush(b, LOGBRUSH{BS_SOLID, 0x00FF00, 0});
         w.WriteFillRgn(TRect(5, 5, 14, 14), b, std::vector<TRect>{TRect(5, 5, 15, 15), TRect(30, 30, 40, 40)});
       },
       {{5, 5, 0xFF00FF00}, {14, 14, 0xFF00FF00}, {15, 15, kWhite}, {35, 35, 0xFF00FF00}}},
      {"pattern copy, blackness",
       [&](TEmfWriter& w) {
         SolidBrush(w, 0x0000FF);
         w.WritePatBlt(TRect(0, 0, 9, 9), TRect(0, 0, 10, 10), PATCOPY);
         w.WritePatBlt(TRect(20, 0, 29, 9), TRect(20, 0, 30, 10), BLACKNESS);
       },
       {{9, 9, kRed}, {10, 10, kWhite}, {25, 5, kBlack}}},
      {"comments are ignored",
       [&](TEmfWriter& w) { w.WriteComment("any data at all"); },
       {{50, 50, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMetafile mf = Build(100, 100, c.write);
    const QImage img = PlayInto(mf, 100, 100, QRectF(0, 0, 100, 100));
    for (const Probe& p : c.probes) EXPECT_EQ(img.pixel(p.x, p.y), p.c) << "at " << p.x << "," << p.y;
  }
}

namespace {

// A 2 x 2 DIB: top-left red, top-right green, bottom-left blue, bottom-right
// white, in the given depth and row order.
struct DibCase {
  const char* name;
  int bpp;
  uint32_t compression;
  bool topDown;
};

TDib MakeDib(const DibCase& c) {
  const QRgb px[2][2] = {{kRed, 0xFF00FF00}, {kBlue, kWhite}};  // [row from top][x]
  TDib d;
  BITMAPINFOHEADER h;
  h.biWidth = 2;
  h.biHeight = c.topDown ? -2 : 2;
  h.biBitCount = uint16_t(c.bpp);
  h.biCompression = c.compression;
  std::vector<uint8_t> table;
  auto quad = [&](QRgb q) {
    table.push_back(uint8_t(qBlue(q)));
    table.push_back(uint8_t(qGreen(q)));
    table.push_back(uint8_t(qRed(q)));
    table.push_back(0);
  };
  const QRgb palette[4] = {kRed, 0xFF00FF00, kBlue, kWhite};
  if (c.bpp <= 8) {
    h.biClrUsed = 4;
    for (QRgb q : palette) quad(q);
  }
  if (c.compression == BI_BITFIELDS) {
    const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F};
    const uint32_t masks32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    const uint32_t* m = c.bpp == 16 ? masks16 : masks32;
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) table.push_back(uint8_t(m[i] >> (8 * b)));
  }
  d.info.resize(sizeof h);
  std::memcpy(d.info.data(), &h, sizeof h);
  d.info.insert(d.info.end(), table.begin(), table.end());
  const int stride = ((2 * c.bpp + 31) / 32) * 4;
  d.bits.assign(size_t(stride) * 2, 0);
  for (int row = 0; row < 2; ++row) {
    const int top = c.topDown ? row : 1 - row;  // picture row stored at this position
    uint8_t* p = d.bits.data() + row * stride;
    for (int x = 0; x < 2; ++x) {
      const QRgb q = px[top][x];
      const int index = top * 2 + x;
      switch (c.bpp) {
        case 1: break;  // two-colour case handled below
        case 4: p[0] |= uint8_t(index << (x == 0 ? 4 : 0)); break;
        case 8: p[x] = uint8_t(index); break;
        case 16: {
          uint16_t v = c.compression == BI_BITFIELDS
                           ? uint16_t((qRed(q) >> 3) << 11 | (qGreen(q) >> 2) << 5 | (qBlue(q) >> 3))
                           : uint16_t((qRed(q) >> 3) << 10 | (qGreen(q) >> 3) << 5 | (qBlue(q) >> 3));
          std::memcpy(p + 2 * x, &v, 2);
          break;
        }
        case 24: p[3 * x] = uint8_t(qBlue(q)); p[3 * x + 1] = uint8_t(qGreen(q)); p[3 * x + 2] = uint8_t(qRed(q)); break;
        case 32: p[4 * x] = uint8_t(qBlue(q)); p[4 * x + 1] = uint8_t(qGreen(q)); p[4 * x + 2] = uint8_t(qRed(q)); break;
      }
    }
  }
  return d;
}

}  // namespace

TEST(EmfPlayback, DibsOfEveryCommonDepth) {
  const DibCase cases[] = {
      {"4-bit", 4, BI_RGB, false},          {"8-bit", 8, BI_RGB, false},
      {"8-bit top-down", 8, BI_RGB, true},  {"16-bit 555", 16, BI_RGB, false},
      {"16-bit 565 fields", 16, BI_BITFIELDS, false}, {"24-bit", 24, BI_RGB, false},
      {"24-bit top-down", 24, BI_RGB, true}, {"32-bit", 32, BI_RGB, false},
      {"32-bit fields", 32, BI_BITFIELDS, true},
  };
  for (const DibCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDib dib = MakeDib(c);
    const TMetafile mf = Build(20, 20, [&](TEmfWriter& w) {
      // Source rectangle (0, 0, 2, 2): the whole picture whatever the row order.
      w.WriteStretchDIBits(TRect(0, 0, 19, 19), TRect(4, 4, 8, 8), TRect(0, 0, 2, 2), dib.View(), DIB_RGB_COLORS,
                           SRCCOPY);
    });
    const QImage img = PlayInto(mf, 20, 20, QRectF(0, 0, 20, 20));
    EXPECT_EQ(img.pixel(4, 4), kRed);
    EXPECT_EQ(img.pixel(7, 5), 0xFF00FF00);
    EXPECT_EQ(img.pixel(5, 7), kBlue);
    EXPECT_EQ(img.pixel(7, 7), kWhite);
    EXPECT_EQ(img.pixel(8, 8), kWhite);
    EXPECT_EQ(img.pixel(3, 3), kWhite);
  }

  // A 1-bit picture: palette black and white, left column black.
  TDib mono;
  BITMAPINFOHEADER h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 1;
  mono.info.resize(sizeof h + 8);
  std::memcpy(mono.info.data(), &h, sizeof h);
  const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(mono.info.data() + sizeof h, table, 8);
  mono.bits = {0x40, 0, 0, 0, 0x40, 0, 0, 0};
  const TMetafile mf = Build(4, 4, [&](TEmfWriter& w) {
    w.WriteStretchDIBits(TRect(0, 0, 3, 3), TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), mono.View(), DIB_RGB_COLORS, SRCCOPY);
  });
  QImage img = Blank(4, 4);
  img.fill(Qt::red);
  {
    QPainter p(&img);
    mf.Play(p, QRectF(0, 0, 4, 4));
  }
  EXPECT_EQ(img.pixel(0, 0), kBlack);
  EXPECT_EQ(img.pixel(1, 1), kWhite);
}

// Text lands where its alignment puts it, its opaque background fills the
// cell, a clip rectangle cuts it and a turned font runs it upwards.
TEST(EmfPlayback, TextPlacementBackgroundClipAndTurn) {
  LOGFONTW lf;
  lf.lfHeight = -20;
  lf.SetFaceName("Arial");
  const TFontInfo& fi = FontMetrics().Get(lf);
  const std::u16string text = u"MMMM";
  const int w = fi.TextWidth(text);
  const TRect clip(50, 0, 70, 100);
  LOGFONTW turned = lf;
  turned.lfEscapement = 900;

  TMetafile mf;
  mf.SetWidth(300);
  mf.SetHeight(300);
  {
    TMetafileCanvas c(&mf);
    TDeviceContext* dc = c.Handle();
    dc->SelectFont(lf);
    dc->SetBkMode(TRANSPARENT);
    dc->ExtTextOut(20, 20, 0, nullptr, text);             // plain
    dc->ExtTextOut(20, 60, ETO_CLIPPED, &clip, text);     // cut at x = 70
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(0xFF0000);                              // blue
    dc->ExtTextOut(20, 100, 0, nullptr, text);            // on a blue cell
    dc->SetBkMode(TRANSPARENT);
    dc->SelectFont(turned);
    dc->ExtTextOut(200, 250, 0, nullptr, text);           // upwards from (200, 250)
  }
  const QImage img = PlayInto(mf, 300, 300, QRectF(0, 0, 300, 300));

  const QRect plain = Ink(img, QRect(0, 0, 300, 50));
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_GE(plain.left(), 20);
  EXPECT_LE(plain.right(), 20 + w);
  EXPECT_GE(plain.top(), 20);
  EXPECT_LE(plain.bottom(), 20 + fi.Height());
  EXPECT_GT(plain.width(), w / 2);

  const QRect cut = Ink(img, QRect(0, 50, 300, 40));
  ASSERT_FALSE(cut.isEmpty());
  EXPECT_GE(cut.left(), 50);
  EXPECT_LE(cut.right(), 69);

  EXPECT_EQ(img.pixel(20, 100), kBlue);                           // cell's top-left pixel
  EXPECT_EQ(img.pixel(20 + w - 1, 100 + fi.Height() - 1), kBlue);  // and bottom-right
  EXPECT_EQ(img.pixel(20 + w, 100), kWhite);

  const QRect up = Ink(img, QRect(150, 120, 150, 180));
  ASSERT_FALSE(up.isEmpty());
  EXPECT_GE(up.left(), 200);
  EXPECT_LE(up.right(), 200 + fi.Height());
  EXPECT_LE(up.bottom(), 250);
  EXPECT_GE(up.top(), 250 - w);
  EXPECT_GT(up.height(), w / 2);
}

// A metafile picture whose frame makes it far larger than the canvas it is
// drawn on (a few hundred bytes claiming 20000 x 20000 pixels) is rendered
// only where the canvas shows it: the right pixels, at once, instead of a
// gigabyte image or a refusal.
TEST(EmfPlayback, HugePictureIsRenderedOnlyWhereTheCanvasShowsIt) {
  const TMetafile mf = Build(20000, 20000, [](TEmfWriter& w) {
    SolidBrush(w, 0x0000FF);
    Fill(w, TRect(0, 0, 10, 10));
    Fill(w, TRect(19990, 19990, 20000, 20000));
  });
  ASSERT_EQ(mf.Width(), 20000);
  TBitmap bmp(40, 40);
  bmp.Canvas().Brush().SetColor(clWhite);
  bmp.Canvas().FillRect(TRect(0, 0, 40, 40));
  bmp.Canvas().Draw(0, 0, mf);
  const QImage& img = bmp.Image();
  EXPECT_EQ(img.pixel(0, 0) | 0xFF000000, kRed);
  EXPECT_EQ(img.pixel(9, 9) | 0xFF000000, kRed);
  EXPECT_EQ(img.pixel(10, 10) | 0xFF000000, kWhite);
  EXPECT_EQ(img.pixel(39, 39) | 0xFF000000, kWhite);
  // Drawn so that its far corner lands on the canvas.
  bmp.Canvas().Draw(-19970, -19970, mf);
  EXPECT_EQ(bmp.Image().pixel(20, 20) | 0xFF000000, kRed);
  EXPECT_EQ(bmp.Image().pixel(29, 29) | 0xFF000000, kRed);
  EXPECT_EQ(bmp.Image().pixel(30, 30) | 0xFF000000, kWhite);
}

// Coordinates and pen widths from a damaged file or template reach the
// painter device as they are: whatever they are, it draws without
// overflowing, and a shape larger than the device still covers it.
TEST(EmfPlayback, PainterDeviceTakesAnyCoordinates) {
  constexpr int lo = INT32_MIN, hi = INT32_MAX;
  QImage img = Blank(50, 40);
  {
    QPainter p(&img);
    TPainterDevice dc(&p, TSize(50, 40));
    dc.SelectBrush(LOGBRUSH{BS_SOLID, 0x0000FF, 0});
    dc.SelectPen(LOGPEN{PS_SOLID, TPoint(hi, 0), 0xFF0000});
    dc.Rectangle(lo, lo, hi, hi);
    dc.Ellipse(lo, 3, hi, 7);
    dc.MoveTo(lo, lo);
    dc.LineTo(hi, hi);
    const TPoint pts[] = {{lo, 0}, {hi, 5}, {0, hi}};
    dc.Polyline(pts);
    dc.Polygon(pts);
    dc.SelectPen(LOGPEN{PS_SOLID, TPoint(1, 0), 0xFF0000});
    dc.MoveTo(hi, 20);
    dc.LineTo(lo, 20);
    const TRect far(lo, lo, hi, hi);
    dc.ExtTextOut(hi - 5, lo, ETO_OPAQUE | ETO_CLIPPED, &far, u"Totale");
    dc.StretchImage(far, TRect(lo, 0, hi, 1), QImage(2, 2, QImage::Format_RGB32), SRCCOPY);
    dc.FillRect(TRect(lo, 30, hi, hi), LOGBRUSH{BS_SOLID, 0x00FF00, 0});
  }
  EXPECT_EQ(img.pixel(0, 35), 0xFF00FF00);   // the fill across the device
  EXPECT_EQ(img.pixel(49, 39), 0xFF00FF00);
}

// A picture drawn with a negative width or height is mirrored, small ones
// and those too large to copy alike.
TEST(EmfPlayback, MirroredPicturesOfAnySize) {
  for (int size : {10, 2100}) {
    SCOPED_TRACE(size);
    QImage pic(size, size, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    for (int y = 0; y < size / 2; ++y)  // red top-left quarter
      for (int x = 0; x < size / 2; ++x) pic.setPixel(x, y, kRed);
    QImage img = Blank(20, 20);
    {
      QPainter p(&img);
      TPainterDevice dc(&p, TSize(20, 20));
      dc.StretchImage(TRect(20, 20, 0, 0), TRect(0, 0, size, size), pic, SRCCOPY);  // both ways
    }
    EXPECT_EQ(img.pixel(15, 15), kRed);
    EXPECT_EQ(img.pixel(4, 4), kBlue);
    EXPECT_EQ(img.pixel(15, 4), kBlue);
    EXPECT_EQ(img.pixel(4, 15), kBlue);
  }
}

// A header whose frame or bounds span the whole 32-bit range still maps
// onto the destination (without overflowing), whichever of them the player
// goes by.
TEST(EmfPlayback, HeadersOfAnyExtentPlay) {
  struct Case {
    TRect frame, bounds;
    bool exact96;  // reference device of 96 pixels per inch as written
  };
  const Case cases[] = {
      {TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), TRect(0, 0, 9, 9), true},
      {TRect(-1852394752, 0, 1397301362, 10), TRect(0, 0, 9, 9), false},
      {TRect(0, 0, 0, 0), TRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), true},
  };
  for (const Case& c : cases) {
    TEmfWriter w;
    SolidBrush(w, 0x0000FF);
    Fill(w, TRect(0, 0, 10, 10));
    std::string bytes = w.Finish(c.frame);
    auto put = [&](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(8, c.bounds.Left), put(12, c.bounds.Top), put(16, c.bounds.Right), put(20, c.bounds.Bottom);
    if (!c.exact96) put(72, 3), put(80, 7);  // szlDevice.cx, szlMillimeters.cx
    QImage img = Blank(20, 20);
    QPainter p(&img);
    PlayEnhMetafile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p, QRectF(0, 0, 20, 20));
  }
}

// Text under a squeezed, stretched or sheared scale, as a damaged metafile's
// frame or reference device makes it, and fonts of absurd size: Qt used to
// be handed glyph bitmaps tens of thousands of pixels long and read a null
// buffer. Every case plays (something or nothing); text stretched to a size
// Qt would not render as bitmaps is still drawn, as outlines, in its place.
TEST(EmfPlayback, TextUnderAbsurdScalesPlaysOrIsLeftOut) {
  struct Case {
    int32_t height;      // lfHeight
    int32_t escapement;  // tenths of a degree
    double sx, sy;       // destination pixels per metafile pixel
  };
  const Case cases[] = {
      {-13, 0, 100, 0.01},     {-13, 450, 100, 0.01},  {-13, 900, 100, 0.01}, {-1, 900, 1e5, 0.01},
      {-13, 0, 0.01, 100},     {-300000, 0, 1e-6, 1},  {-300000, 450, 1, 1},  {-300000, 0, 1e-3, 1e-3},
      {-13, 0, 1e7, 1e7},      {-13, 0, 0, 1},         {-20, 0, 4, 1},        {-20, 300, 3, 0.5},
      {INT32_MIN, INT32_MIN, 1, 1},  // neither may be negated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.escapement << " " << c.sx << " x " << c.sy);
    LOGFONTW lf;
    lf.lfHeight = c.height;
    lf.lfEscapement = lf.lfOrientation = c.escapement;
    lf.SetFaceName("Arial");
    const TMetafile mf = Build(100, 100, [&](TEmfWriter& w) {
      const uint32_t h = w.NewHandle();
      w.WriteCreateFont(h, lf);
      w.WriteSelectObject(h);
      w.WriteExtTextOutW(TRect(10, 10, 90, 40), TPoint(10, 10), 0, TRect(0, 0, 0, 0), u"MMMM", {});
    });
    const QImage img = PlayInto(mf, 400, 200, QRectF(0, 0, 100 * c.sx, 100 * c.sy));
    if (c.height == -20 && c.escapement == 0) {
      // Four times as wide as it is tall: outlines, stretched across.
      const int w = FontMetrics().Get(lf).TextWidth(u"MMMM");
      const QRect ink = Ink(img, img.rect());
      ASSERT_FALSE(ink.isEmpty());
      EXPECT_GE(ink.left(), 40);
      EXPECT_LE(ink.right(), 40 + 4 * w);
      EXPECT_GT(ink.width(), 2 * w);
      EXPECT_GE(ink.top(), 10);
      EXPECT_LE(ink.bottom(), 10 + FontMetrics().Get(lf).Height());
    }
    if (c.escapement == 300) {
      EXPECT_FALSE(Ink(img, img.rect()).isEmpty());
    }
  }

  // The same through a painter device whose mapping squeezes the text.
  QImage img = Blank(200, 200);
  QPainter p(&img);
  TPainterDevice dc(&p, TSize(200, 200));
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExtEx(1, 10000);
  dc.SetViewportExtEx(100, 1);
  LOGFONTW lf;
  lf.lfHeight = -13;
  lf.SetFaceName("Arial");
  dc.SelectFont(lf);
  dc.ExtTextOut(0, 0, 0, nullptr, u"MMMM");
}

// A metafile picture drawn on a bitmap's canvas (as picture objects do) is
// stretched into the rectangle and leaves the rest of the bitmap alone.
TEST(EmfPlayback, DrawOnABitmapCanvas) {
  const TMetafile mf = Build(10, 10, [](TEmfWriter& w) {
    SolidBrush(w, 0x0000FF);
    Fill(w, TRect(0, 0, 5, 10));
  });
  EXPECT_EQ(mf.Width(), 10);
  TBitmap bmp(40, 40);
  bmp.Canvas().Brush().SetColor(clWhite);
  bmp.Canvas().FillRect(TRect(0, 0, 40, 40));
  bmp.Canvas().StretchDraw(TRect(10, 10, 30, 30), mf);
  const QImage& img = bmp.Image();
  EXPECT_EQ(img.pixel(10, 10) | 0xFF000000, kRed);
  EXPECT_EQ(img.pixel(19, 29) | 0xFF000000, kRed);
  EXPECT_EQ(img.pixel(20, 20) | 0xFF000000, kWhite);
  EXPECT_EQ(img.pixel(9, 9) | 0xFF000000, kWhite);
}
