// What the recording canvas writes: the records and their geometry, compared
// exactly (bounds of rectangles, lines, clipped text and pictures; objects
// created once and deleted at the end; state that a player restores).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/emf/EmfFormat.h"
#include "platform/graphics/emf/EmfReader.h"
#include "platform/graphics/emf/MetafileCanvas.h"

namespace {

using emf::I32;
using emf::U32;

struct Rec {
  uint32_t type;
  const uint8_t* p;
  uint32_t size;
  TRect Rect(size_t at) const { return TRect(I32(p + at), I32(p + at + 4), I32(p + at + 8), I32(p + at + 12)); }
};

// Records a metafile of the given size with f drawing on the canvas.
TMetafile Record(int w, int h, const std::function<void(TMetafileCanvas&)>& f) {
  TMetafile mf;
  mf.SetWidth(w);
  mf.SetHeight(h);
  TMetafileCanvas c(&mf);
  f(c);
  c.Close();
  return mf;
}

std::vector<Rec> Records(const TMetafile& mf) {
  std::vector<Rec> out;
  const auto* d = reinterpret_cast<const uint8_t*>(mf.Bytes().data());
  for (size_t pos = 0; pos < mf.Bytes().size();) {
    const uint32_t size = U32(d + pos + 4);
    out.push_back({U32(d + pos), d + pos, size});
    pos += size;
  }
  return out;
}

std::vector<Rec> OfType(const TMetafile& mf, uint32_t type) {
  std::vector<Rec> out;
  for (const Rec& r : Records(mf))
    if (r.type == type) out.push_back(r);
  return out;
}

TRect HeaderBounds(const TMetafile& mf) { return mf.Header().bounds; }

LOGFONTW Arial(int height) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.SetFaceName("Arial");
  return lf;
}

}  // namespace

// Rectangle bounds follow GDI's pixel rules: right and bottom edges left out,
// a wide pen centred on the frame unless it is an inside-frame pen, and
// without a pen the fill is one pixel smaller.
TEST(EmfRecording, RectangleBoundsByPen) {
  struct Case {
    const char* name;
    TPenStyle style;
    int width;
    TRect expected;
  } cases[] = {
      {"thin pen", psSolid, 1, TRect(10, 20, 49, 59)},
      {"no pen", psClear, 1, TRect(10, 20, 48, 58)},
      {"wide centred pen", psSolid, 3, TRect(9, 19, 50, 60)},
      {"wide pen inside the frame", psInsideFrame, 3, TRect(10, 20, 49, 59)},
      {"even wide pen", psSolid, 4, TRect(8, 18, 50, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafile mf = Record(100, 100, [&](TMetafileCanvas& cv) {
      cv.Pen().SetStyle(c.style);
      cv.Pen().SetWidth(c.width);
      cv.Rectangle(10, 20, 50, 60);
    });
    auto rects = OfType(mf, EMR_RECTANGLE);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Rect(8), TRect(10, 20, 50, 60));  // the box as drawn
    EXPECT_EQ(HeaderBounds(mf), c.expected);
  }
}

TEST(EmfRecording, LineBoundsHoldBothEnds) {
  TMetafile mf = Record(200, 100, [](TMetafileCanvas& c) {
    c.MoveTo(100, 30);
    c.LineTo(5, 10);
  });
  auto moves = OfType(mf, EMR_MOVETOEX);
  auto lines = OfType(mf, EMR_LINETO);
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(I32(moves[0].p + 8), 100);
  EXPECT_EQ(I32(lines[0].p + 8), 5);
  EXPECT_EQ(I32(lines[0].p + 12), 10);
  EXPECT_EQ(HeaderBounds(mf), TRect(5, 10, 100, 30));

  TMetafile wide = Record(200, 100, [](TMetafileCanvas& c) {
    c.Pen().SetWidth(5);
    c.MoveTo(10, 50);
    c.LineTo(60, 50);
  });
  EXPECT_EQ(HeaderBounds(wide), TRect(8, 48, 62, 52));
}

// A text record carries the reference point, the advances the metrics
// service gives, and bounds: the text cell, cut to the clip rectangle when
// the text is clipped.
TEST(EmfRecording, TextRecordGeometry) {
  const LOGFONTW lf = Arial(-13);
  const TFontInfo& fi = FontMetrics().Get(lf);
  const std::u16string text = u"Totale pagina";
  std::vector<int32_t> adv(text.size());
  fi.CharAdvances(text, adv.data());
  int width = 0;
  for (int a : adv) width += a;

  const TRect clip(40, 8, 70, 20);
  TMetafile mf = Record(300, 100, [&](TMetafileCanvas& c) {
    TDeviceContext* dc = c.Handle();
    dc->SelectFont(lf);
    dc->ExtTextOut(30, 10, 0, nullptr, text);
    dc->ExtTextOut(30, 50, ETO_CLIPPED, &clip, text);
  });
  auto texts = OfType(mf, EMR_EXTTEXTOUTW);
  ASSERT_EQ(texts.size(), 2u);

  TEmfTextView plain, clipped;
  ASSERT_TRUE(ParseTextRecord(texts[0].p, texts[0].size, plain));
  ASSERT_TRUE(ParseTextRecord(texts[1].p, texts[1].size, clipped));
  EXPECT_EQ(plain.Text(), text);
  EXPECT_EQ(plain.reference, TPoint(30, 10));
  ASSERT_NE(plain.dx, nullptr);
  for (uint32_t i = 0; i < plain.count; ++i) EXPECT_EQ(plain.Dx(i), adv[i]) << i;
  EXPECT_EQ(plain.bounds, TRect(30, 10, 30 + width - 1, 10 + fi.Height() - 1));

  EXPECT_EQ(clipped.options & ETO_CLIPPED, ETO_CLIPPED);
  EXPECT_EQ(clipped.rect, clip);
  // The cell (30..30+width-1, 50..50+height-1) cut to the clip (40..69, 8..19):
  // nothing of it shows, so the record has empty bounds.
  EXPECT_TRUE(emf::IsEmptyBounds(clipped.bounds));

  TMetafile cut = Record(300, 100, [&](TMetafileCanvas& c) {
    c.Handle()->SelectFont(lf);
    c.Handle()->ExtTextOut(30, 10, ETO_CLIPPED, &clip, text);
  });
  TEmfTextView t;
  auto rec = OfType(cut, EMR_EXTTEXTOUTW);
  ASSERT_EQ(rec.size(), 1u);
  ASSERT_TRUE(ParseTextRecord(rec[0].p, rec[0].size, t));
  EXPECT_EQ(t.bounds, TRect(40, 10, 69, std::min(19, 10 + fi.Height() - 1)));
  EXPECT_EQ(HeaderBounds(cut), t.bounds);
}

TEST(EmfRecording, TextAlignmentMovesTheCell) {
  const LOGFONTW lf = Arial(-16);
  const TFontInfo& fi = FontMetrics().Get(lf);
  const int w = fi.TextWidth(u"Ab");
  struct Case {
    uint32_t align;
    TRect cell;
  } cases[] = {
      {TA_LEFT | TA_TOP, TRect(100, 50, 100 + w - 1, 50 + fi.Height() - 1)},
      {TA_RIGHT | TA_TOP, TRect(100 - w, 50, 99, 50 + fi.Height() - 1)},
      {TA_LEFT | TA_BASELINE, TRect(100, 50 - fi.Ascent(), 100 + w - 1, 50 + fi.Descent() - 1)},
      {TA_CENTER | TA_BOTTOM, TRect(100 - w / 2, 50 - fi.Height(), 100 - w / 2 + w - 1, 49)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    TMetafile mf = Record(300, 100, [&](TMetafileCanvas& cv) {
      cv.Handle()->SelectFont(lf);
      cv.Handle()->SetTextAlign(c.align);
      cv.Handle()->ExtTextOut(100, 50, 0, nullptr, u"Ab");
    });
    EXPECT_EQ(HeaderBounds(mf), c.cell);
  }
}

// Each distinct font, pen and brush is created once; selecting it again
// costs one selection record; everything created is deleted at the end and
// the header counts the handle table.
TEST(EmfRecording, ObjectsCreatedOncePerDistinctRecord) {
  TMetafile mf = Record(300, 300, [](TMetafileCanvas& c) {
    c.Font().SetName("Arial");
    c.Font().SetSize(10);
    c.TextOut(10, 10, "uno");
    c.TextOut(10, 30, "due");
    c.Font().SetStyle(fsBold);
    c.TextOut(10, 50, "tre");
    c.Font().SetStyle(0);
    c.TextOut(10, 70, "quattro");
    c.Pen().SetColor(clRed);
    c.Rectangle(5, 5, 100, 100);
    c.Pen().SetColor(clBlack);
    c.Rectangle(5, 5, 100, 100);
    c.Pen().SetColor(clRed);
    c.Rectangle(5, 5, 100, 100);
  });
  EXPECT_EQ(OfType(mf, EMR_EXTCREATEFONTINDIRECTW).size(), 2u);
  EXPECT_EQ(OfType(mf, EMR_CREATEPEN).size(), 2u);

  std::map<uint32_t, int> created, deleted;
  uint32_t maxHandle = 0;
  for (const Rec& r : Records(mf)) {
    if (r.type == EMR_EXTCREATEFONTINDIRECTW || r.type == EMR_CREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT) {
      ++created[U32(r.p + 8)];
      maxHandle = std::max(maxHandle, U32(r.p + 8));
    }
    if (r.type == EMR_DELETEOBJECT) ++deleted[U32(r.p + 8)];
  }
  for (const auto& [h, n] : created) {
    EXPECT_EQ(n, 1) << "handle " << h << " created twice";
    EXPECT_EQ(deleted[h], 1) << "handle " << h << " not deleted once";
  }
  EXPECT_EQ(mf.Header().nHandles, maxHandle + 1);
}

// After RestoreDC a player has the saved objects selected again; the
// recorder must know it, or a later drawing would use the wrong font.
TEST(EmfRecording, RestoreDCBringsBackTheSavedSelection) {
  const LOGFONTW a = Arial(-13), b = Arial(-20);
  TMetafile mf = Record(300, 100, [&](TMetafileCanvas& c) {
    TDeviceContext* dc = c.Handle();
    dc->SelectFont(a);
    dc->SaveDC();
    dc->SelectFont(b);
    dc->ExtTextOut(0, 0, 0, nullptr, u"b");
    dc->RestoreDC(-1);
    dc->ExtTextOut(0, 20, 0, nullptr, u"a");  // font a, selected by the restore
    dc->SelectFont(b);                        // must be selected again
    dc->ExtTextOut(0, 40, 0, nullptr, u"b");
  });
  // Replay the selections the way a player does and note the font height in
  // force at each text.
  std::map<uint32_t, int> heights;
  std::vector<int> stack;
  int current = 0;
  std::vector<int> atText;
  for (const Rec& r : Records(mf)) {
    switch (r.type) {
      case EMR_EXTCREATEFONTINDIRECTW: heights[U32(r.p + 8)] = I32(r.p + 12); break;
      case EMR_SELECTOBJECT: if (heights.count(U32(r.p + 8))) current = heights[U32(r.p + 8)]; break;
      case EMR_SAVEDC: stack.push_back(current); break;
      case EMR_RESTOREDC: current = stack[stack.size() + I32(r.p + 8)]; stack.resize(stack.size() + I32(r.p + 8)); break;
      case EMR_EXTTEXTOUTW: atText.push_back(current); break;
    }
  }
  EXPECT_EQ(atText, (std::vector<int>{-20, -13, -20}));
}

TEST(EmfRecording, ClipRegionCutsBounds) {
  TMetafile mf = Record(200, 200, [](TMetafileCanvas& c) {
    c.SaveDC();
    c.IntersectClipRect(0, 0, 20, 30);
    c.Rectangle(10, 10, 50, 50);
    c.RestoreDC(-1);
    c.Rectangle(100, 100, 110, 120);
  });
  auto rects = OfType(mf, EMR_RECTANGLE);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(OfType(mf, EMR_INTERSECTCLIPRECT).size(), 1u);
  EXPECT_EQ(HeaderBounds(mf), TRect(10, 10, 109, 119));
}

// Bounds are device units: a mapping that doubles logical units doubles them,
// and the one-unit pen with them (two pixels, centred on the frame).
TEST(EmfRecording, BoundsFollowTheMapping) {
  TMetafile mf = Record(400, 400, [](TMetafileCanvas& c) {
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(100, 100);
    c.SetViewportExtEx(200, 200);
    c.SetViewportOrgEx(10, 0);
    c.Rectangle(10, 10, 50, 30);
  });
  EXPECT_EQ(HeaderBounds(mf), TRect(29, 19, 109, 59));
  EXPECT_EQ(OfType(mf, EMR_SETMAPMODE).size(), 1u);
}

// Pictures: the source rectangle as the device takes it (from the top row)
// becomes GDI's bottom-up source origin in the record.
TEST(EmfRecording, StretchDIBitsRecordsPictureAndBounds) {
  QImage img(200, 100, QImage::Format_RGB32);
  img.fill(Qt::red);
  TDib dib = EncodeDib(img, 24);
  TMetafile mf = Record(400, 300, [&](TMetafileCanvas& c) {
    c.StretchDIBits(TRect(50, 60, 250, 160), TRect(0, 10, 200, 60), dib.View());
  });
  auto recs = OfType(mf, EMR_STRETCHDIBITS);
  ASSERT_EQ(recs.size(), 1u);
  TEmfBitmapView b;
  ASSERT_TRUE(ParseBitmapRecord(recs[0].p, recs[0].size, b));
  EXPECT_EQ(b.bounds, TRect(50, 60, 249, 159));
  EXPECT_EQ(b.xDest, 50);
  EXPECT_EQ(b.cxDest, 200);
  EXPECT_EQ(b.cyDest, 100);
  EXPECT_EQ(b.ySrc, 100 - 60);  // rows 10..59 from the top are rows 40..89 from the bottom
  EXPECT_EQ(b.cySrc, 50);
  EXPECT_EQ(b.dib.bitsSize, dib.bits.size());

  TDib broken = dib;
  broken.bits.resize(10);
  TMetafile other;
  TMetafileCanvas c(&other);
  EXPECT_THROW(c.StretchDIBits(TRect(0, 0, 10, 10), TRect(0, 0, 200, 100), broken.View()), EInvalidGraphic);
}

// Recording canvases are independent: interleaved drawing lands in each
// canvas's own metafile.
TEST(EmfRecording, SeveralCanvasesAtOnce) {
  TMetafile a, b;
  a.SetWidth(100);
  a.SetHeight(100);
  b.SetWidth(50);
  b.SetHeight(80);
  {
    TMetafileCanvas ca(&a), cb(&b);
    ca.Rectangle(1, 1, 10, 10);
    cb.TextOut(5, 5, "b");
    ca.Rectangle(2, 2, 20, 20);
    cb.Rectangle(3, 3, 30, 30);
  }
  EXPECT_EQ(OfType(a, EMR_RECTANGLE).size(), 2u);
  EXPECT_EQ(OfType(a, EMR_EXTTEXTOUTW).size(), 0u);
  EXPECT_EQ(OfType(b, EMR_RECTANGLE).size(), 1u);
  EXPECT_EQ(OfType(b, EMR_EXTTEXTOUTW).size(), 1u);
  EXPECT_EQ(a.Width(), 100);
  EXPECT_EQ(b.Height(), 80);
  EXPECT_NO_THROW(ValidateEmf(reinterpret_cast<const uint8_t*>(a.Bytes().data()), a.Bytes().size()));
  EXPECT_NO_THROW(ValidateEmf(reinterpret_cast<const uint8_t*>(b.Bytes().data()), b.Bytes().size()));
}

TEST(EmfRecording, ClosedCanvasRefusesDrawing) {
  TMetafile mf;
  TMetafileCanvas c(&mf);
  c.Rectangle(0, 0, 30, 40);
  c.Close();
  EXPECT_THROW(c.Rectangle(0, 0, 5, 5), Exception);
  // Without a size of its own the metafile takes the drawing's extent.
  EXPECT_EQ(mf.Width(), 30);
  EXPECT_EQ(mf.Height(), 40);
}

// Drawing taken back leaves no record that paints and no bounds behind, and
// what is drawn afterwards plays in the state the device is in: the font it
// has selected, the saved states it restored, and the position a line left.
TEST(EmfRecording, DrawingTakenBackLeavesTheStateLaterDrawingPlaysIn) {
  const LOGFONTW a = Arial(-13), b = Arial(-20);
  struct Case {
    const char* name;
    std::function<void(TDeviceContext&)> draw;
    int fontAfter;
  };
  const Case cases[] = {
      {"text in another font",
       [&](TDeviceContext& dc) {
         dc.SelectFont(b);
         dc.ExtTextOut(0, 20, 0, nullptr, u"via");
       },
       -20},
      {"clipped text in a saved state",
       [&](TDeviceContext& dc) {
         dc.SaveDC();
         dc.SelectFont(b);
         dc.IntersectClipRect(0, 0, 40, 40);
         dc.ExtTextOut(0, 20, 0, nullptr, u"via");
         dc.RestoreDC(-1);
       },
       -13},
      {"a line and a rectangle",
       [&](TDeviceContext& dc) {
         dc.LineTo(50, 50);
         dc.Rectangle(60, 60, 80, 80);
       },
       -13},
      {"text at the current position",
       [&](TDeviceContext& dc) {
         dc.SetTextAlign(TA_UPDATECP);
         dc.ExtTextOut(0, 0, 0, nullptr, u"via");
         dc.SetTextAlign(TA_TOP | TA_LEFT);
       },
       -13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPoint lineFrom;
    TRect kept = emf::kEmptyBounds;
    TMetafile mf = Record(300, 100, [&](TMetafileCanvas& canvas) {
      TEmfRecorder& dc = *canvas.Recorder();
      dc.SelectFont(a);
      dc.MoveTo(5, 5);
      dc.ExtTextOut(0, 0, 0, nullptr, u"prima");
      kept = dc.Bounds();
      const TEmfWriter::Mark mark = dc.Here();
      c.draw(dc);
      dc.TakeBackDrawingSince(mark);
      EXPECT_EQ(dc.Bounds(), kept);
      dc.ExtTextOut(0, 60, 0, nullptr, u"dopo");
      lineFrom = dc.GetCurrentPosition();
      dc.LineTo(90, 90);
    });
    // The file is sound: its record count and every record check out.
    EXPECT_NO_THROW(ValidateEmf(reinterpret_cast<const uint8_t*>(mf.Bytes().data()), mf.Bytes().size()));

    // Replay the state as a player does.
    std::map<uint32_t, int> heights;
    std::vector<int> stack;
    int font = 0;
    TPoint pos;
    std::vector<std::pair<std::u16string, int>> texts;
    int rectangles = 0;
    for (const Rec& r : Records(mf)) {
      switch (r.type) {
        case EMR_EXTCREATEFONTINDIRECTW: heights[U32(r.p + 8)] = I32(r.p + 12); break;
        case EMR_SELECTOBJECT: if (heights.count(U32(r.p + 8))) font = heights[U32(r.p + 8)]; break;
        case EMR_SAVEDC: stack.push_back(font); break;
        case EMR_RESTOREDC: font = stack[stack.size() + I32(r.p + 8)]; stack.resize(stack.size() + I32(r.p + 8)); break;
        case EMR_MOVETOEX: pos = TPoint(I32(r.p + 8), I32(r.p + 12)); break;
        case EMR_LINETO:
          EXPECT_EQ(pos, lineFrom) << "the line starts where the device stands";
          pos = TPoint(I32(r.p + 8), I32(r.p + 12));
          break;
        case EMR_RECTANGLE: ++rectangles; break;
        case EMR_EXTTEXTOUTW: {
          TEmfTextView t;
          ASSERT_TRUE(ParseTextRecord(r.p, r.size, t));
          texts.emplace_back(t.Text(), font);
          break;
        }
      }
    }
    EXPECT_EQ(texts, (std::vector<std::pair<std::u16string, int>>{{u"prima", -13}, {u"dopo", c.fontAfter}}));
    EXPECT_EQ(rectangles, 0);
    EXPECT_EQ(stack.size(), 0u);
  }
}
