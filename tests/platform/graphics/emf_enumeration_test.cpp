// Record-by-record enumeration: order and numbering, stopping, culling by
// bounds, text views mapped to the destination (find), a highlighted play
// (changed colours for one record), state without a target, bitmap records
// drawn by the caller.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/MetafileCanvas.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

LOGFONTW Arial13() {
  LOGFONTW lf;
  lf.lfHeight = -13;
  lf.SetFaceName("Arial");
  return lf;
}

// Three text lines, a frame and a picture.
TMetafile Page() {
  TMetafile mf;
  mf.SetWidth(200);
  mf.SetHeight(150);
  TMetafileCanvas c(&mf);
  TDeviceContext* dc = c.Handle();
  dc->SelectFont(Arial13());
  dc->SetBkMode(TRANSPARENT);
  dc->ExtTextOut(10, 10, 0, nullptr, u"Prima riga");
  dc->ExtTextOut(10, 50, 0, nullptr, u"Citt\u00e0 di Bologna");
  dc->ExtTextOut(10, 90, 0, nullptr, u"Terza riga");
  c.Brush().SetStyle(bsClear);
  c.Rectangle(5, 5, 150, 110);
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  const TDib dib = EncodeDib(img, 24);
  c.StretchDIBits(TRect(160, 120, 180, 130), TRect(0, 0, 20, 10), dib.View());
  return mf;
}

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

bool HasInk(const QImage& img, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) != kWhite) return true;
  return false;
}

}  // namespace

TEST(EmfEnumeration, SeesEveryRecordInOrderAndStops) {
  const TMetafile mf = Page();
  std::vector<uint32_t> types, indexes;
  EnumerateMetafile(mf, [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
    types.push_back(r.type);
    indexes.push_back(r.index);
    ctx.Play();
    return true;
  });
  ASSERT_EQ(types.size(), mf.Header().nRecords);
  EXPECT_EQ(types.front(), EMR_HEADER);
  EXPECT_EQ(types.back(), EMR_EOF);
  for (size_t i = 0; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], i);

  int seen = 0;
  EnumerateMetafile(mf, [&](TEmfEnumContext&, const TEmfRecord& r) {
    ++seen;
    return r.type != EMR_EXTTEXTOUTW;  // stop at the first text
  });
  EXPECT_EQ(types[size_t(seen - 1)], EMR_EXTTEXTOUTW);
  EXPECT_LT(seen, int(types.size()));
}

// A repaint of a strip plays only the drawing records that reach it.
TEST(EmfEnumeration, CullingByBounds) {
  const TMetafile mf = Page();
  QImage img = Blank(400, 300);
  const QRectF strip(0, 80, 400, 60);  // destination pixels, page drawn at 2:1
  int skipped = 0;
  {
    QPainter p(&img);
    EnumerateMetafile(mf, &p, QRectF(0, 0, 400, 300), [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
      if (r.hasBounds && !ctx.BoundsToDest(r.bounds).intersects(strip)) {
        ++skipped;
        return true;
      }
      ctx.Play();
      return true;
    });
  }
  EXPECT_EQ(skipped, 3);  // the first and third lines and the picture
  EXPECT_FALSE(HasInk(img, QRect(30, 22, 200, 30)));    // first line at y 20..46
  EXPECT_TRUE(HasInk(img, QRect(20, 100, 250, 30)));    // second line at y 100..
  EXPECT_FALSE(HasInk(img, QRect(30, 182, 200, 30)));   // third line
  EXPECT_EQ(img.pixel(10, 100), kBlack);                // the frame's left edge is played
}

// What find and highlight need: the string, the reference point, the bounds
// and the characters' places on the destination.
TEST(EmfEnumeration, TextViewsMappedToTheDestination) {
  const TMetafile mf = Page();
  const TFontInfo& fi = FontMetrics().Get(Arial13());
  std::vector<AnsiString> found;
  TEmfDestText second;
  TRect secondBounds;
  EnumerateMetafile(mf, nullptr, QRectF(100, 0, 400, 300), [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
    ctx.Play();
    if (!r.text) return true;
    found.push_back(r.text->AnsiText());
    if (found.size() == 2) {
      EXPECT_EQ(r.text->reference, TPoint(10, 50));
      secondBounds = r.text->bounds;
      EXPECT_TRUE(ctx.TextInDest(*r.text, second));
    }
    return true;
  });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1], "Citt\xE0 di Bologna");

  const std::u16string s = u"Citt\u00e0 di Bologna";
  // Scale 2, destination moved right by 100.
  EXPECT_DOUBLE_EQ(second.origin.x(), 100 + 2 * 10);
  EXPECT_DOUBLE_EQ(second.origin.y(), 2 * (50 + fi.Ascent()));
  ASSERT_EQ(second.starts.size(), s.size() + 1);
  double x = second.origin.x();
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_DOUBLE_EQ(second.starts[i].x(), x) << i;
    x += 2 * fi.CharAdvance(s[i]);
  }
  EXPECT_DOUBLE_EQ(second.box.left(), 120);
  EXPECT_DOUBLE_EQ(second.box.top(), 100);
  EXPECT_DOUBLE_EQ(second.box.width(), 2 * fi.TextWidth(s));
  EXPECT_DOUBLE_EQ(second.box.height(), 2 * fi.Height());
  EXPECT_EQ(secondBounds, TRect(10, 50, 10 + fi.TextWidth(s) - 1, 50 + fi.Height() - 1));
}

// A match drawn highlighted: white on black cells for that record only, and
// the state back as it was for the rest.
TEST(EmfEnumeration, HighlightedPlayOfOneRecord) {
  const TMetafile mf = Page();
  QImage img = Blank(200, 150);
  {
    QPainter p(&img);
    int text = 0;
    EnumerateMetafile(mf, &p, QRectF(0, 0, 200, 150), [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
      if (r.text && ++text == 2) {
        TEmfPlayState& st = ctx.State();
        const COLORREF tc = st.textColor, bc = st.bkColor;
        const int mode = st.bkMode;
        st.textColor = 0xFFFFFF;
        st.bkColor = 0;
        st.bkMode = OPAQUE;
        ctx.Play();
        st.textColor = tc;
        st.bkColor = bc;
        st.bkMode = mode;
        return true;
      }
      ctx.Play();
      return true;
    });
  }
  const TFontInfo& fi = FontMetrics().Get(Arial13());
  EXPECT_EQ(img.pixel(10, 50), kBlack);                     // the match's cell
  EXPECT_EQ(img.pixel(10, 50 + fi.Height() - 1), kBlack);
  EXPECT_EQ(img.pixel(10, 90), kWhite);                     // the next line is not highlighted
  EXPECT_TRUE(HasInk(img, QRect(10, 90, 80, fi.Height())));
}

// Without a target the records only move the state.
TEST(EmfEnumeration, StateWithoutATarget) {
  const TMetafile mf = Page();
  bool checked = false;
  EnumerateMetafile(mf, [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
    if (r.text && !checked) {
      checked = true;
      EXPECT_EQ(ctx.State().font.lfHeight, -13);
      EXPECT_EQ(ctx.State().font.FaceName(), "Arial");
      EXPECT_EQ(ctx.State().bkMode, TRANSPARENT);
      bool fontInTable = false;
      for (const TEmfObject& o : ctx.HandleTable()) fontInTable |= o.kind == TEmfObject::Font;
      EXPECT_TRUE(fontInTable);
    }
    ctx.Play();
    return true;
  });
  EXPECT_TRUE(checked);
}

// Bitmap records come with their parsed picture; the caller may draw it
// itself instead of playing the record.
TEST(EmfEnumeration, BitmapRecordsDrawnByTheCaller) {
  const TMetafile mf = Page();
  QImage img = Blank(200, 150);
  int bitmaps = 0;
  {
    QPainter p(&img);
    EnumerateMetafile(mf, &p, QRectF(0, 0, 200, 150), [&](TEmfEnumContext& ctx, const TEmfRecord& r) {
      if (r.bitmap) {
        ++bitmaps;
        EXPECT_TRUE(r.bitmap->hasSource);
        EXPECT_EQ(r.bitmap->cxDest, 20);
        ctx.DrawBitmap(*r.bitmap);
        return true;
      }
      ctx.Play();
      return true;
    });
  }
  EXPECT_EQ(bitmaps, 1);
  EXPECT_EQ(img.pixel(160, 120), 0xFFFF0000);
  EXPECT_EQ(img.pixel(179, 129), 0xFFFF0000);
  EXPECT_EQ(img.pixel(180, 130), kWhite);
}
