// Coordinates a file gives can be any 32-bit value: sizes, bounds and turns
// worked out from them stay defined (no signed overflow, no out-of-range
// conversion) and playing such a metafile draws something or nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <climits>
#include <string>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/graphics/emf/EmfPlayer.h"
#include "platform/graphics/emf/EmfWriter.h"
#include "platform/graphics/emf/MetafileCanvas.h"

namespace {

// A small valid metafile (one rectangle) whose header then claims the given
// bounds and frame.
std::string WithHeader(const TRect& bounds, const TRect& frame) {
  TEmfWriter w;
  w.WriteRectRecord(EMR_RECTANGLE, TRect(2, 2, 20, 20));
  std::string bytes = w.Finish(PixelsToFrame(30, 30));
  emf::PutRect(reinterpret_cast<uint8_t*>(bytes.data()) + 8, bounds);
  emf::PutRect(reinterpret_cast<uint8_t*>(bytes.data()) + 24, frame);
  return bytes;
}

QImage Played(const TMetafile& mf) {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  mf.Play(p, QRectF(0, 0, 40, 40));
  return img;
}

bool HasInk(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != 0xFFFFFFFF) return true;
  return false;
}

}  // namespace

TEST(CoordinateBounds, FramesAndBoundsAsFarApartAsThirtyTwoBitsAllowGiveASize) {
  const TRect nothing(0, 0, -1, -1);
  const TRect widest(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  const struct {
    const char* name;
    TRect bounds, frame;
    int width, height;
  } cases[] = {
      // 2^32 - 1 hundredths of a millimetre at 96 pixels per inch.
      {"widest frame", nothing, widest, 162329473, 162329473},
      // No frame: the bounds, one past 32 bits, keep the largest size.
      {"widest bounds", widest, TRect(5, 5, 5, 5), INT_MAX, INT_MAX},
      {"frame at the far corner", nothing, TRect(INT_MAX - 2540, INT_MAX - 5080, INT_MAX, INT_MAX), 96, 192},
      {"plain frame", nothing, TRect(0, 0, 2540, 1270), 96, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafile mf;
    mf.LoadFromBytes(WithHeader(c.bounds, c.frame));
    EXPECT_EQ(mf.Width(), c.width);
    EXPECT_EQ(mf.Height(), c.height);
    const QRectF frame = EmfFrameInDevice(mf.Header());
    EXPECT_GT(frame.width(), 0);
    EXPECT_GT(frame.height(), 0);
    Played(mf);  // plays something or nothing, in either case defined

    // A new size keeps the frame's corner; past the edge of 32 bits the
    // frame stops there.
    mf.SetWidth(50);
    mf.SetHeight(25);
    EXPECT_EQ(mf.Header().frame.Left, c.frame.Left);
    EXPECT_GE(mf.Header().frame.Right, mf.Header().frame.Left);
    EXPECT_EQ(mf.Width(), 50);
    TMetafile back;
    back.LoadFromBytes(mf.Bytes());
    if (c.frame.Left <= INT_MAX - 2540 * 2) {
      EXPECT_EQ(back.Width(), 50);
      EXPECT_EQ(back.Height(), 25);
    }
  }
}

TEST(CoordinateBounds, TextAndShapesAtTheEdgesOfThirtyTwoBitsRecordAndPlay) {
  // Text placed where its cell runs past 32 bits, on a recorder and through
  // a box record whose mapped box does too.
  TMetafile mf;
  mf.SetWidth(40);
  mf.SetHeight(40);
  {
    TMetafileCanvas c(&mf);
    TDeviceContext* dc = c.Handle();
    LOGFONTW lf;
    lf.lfHeight = -20;
    lf.SetFaceName("Arial");
    dc->SelectFont(lf);
    dc->ExtTextOut(INT_MAX - 5, INT_MIN + 5, 0, nullptr, u"MMMM");
    dc->ExtTextOut(INT_MIN + 1, INT_MAX - 1, 0, nullptr, u"MMMM");
    dc->ExtTextOut(10, 10, 0, nullptr, u"M");
  }
  bool sawText = false;
  EnumerateMetafile(mf, [&](TEmfEnumContext&, const TEmfRecord& rec) {
    if (rec.text) sawText = true;
    return true;
  });
  EXPECT_TRUE(sawText);
  EXPECT_TRUE(HasInk(Played(mf)));

  TEmfWriter w;
  w.WriteU32Record(EMR_SETMAPMODE, 8);  // MM_ANISOTROPIC
  w.WritePointRecord(EMR_SETWINDOWEXTEX, 1, 1);
  w.WritePointRecord(EMR_SETVIEWPORTEXTEX, 1000000, 1000000);
  w.WriteRectRecord(EMR_ELLIPSE, TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  TMetafile boxes;
  boxes.LoadFromBytes(w.Finish(PixelsToFrame(40, 40)));
  int boxRecords = 0;
  EnumerateMetafile(boxes, [&](TEmfEnumContext&, const TEmfRecord& rec) {
    if (rec.type == EMR_ELLIPSE && rec.hasBounds) ++boxRecords;
    return true;
  });
  EXPECT_EQ(boxRecords, 1);
  Played(boxes);
}

TEST(CoordinateBounds, TextTurnedByAnyEscapementIsDrawn) {
  // Any 32-bit escapement turns the text by its remainder of a full turn;
  // INT_MIN is the one that cannot be negated in 32 bits.
  for (int32_t escapement : {INT_MIN, INT_MIN + 1, INT_MAX, -900, 0}) {
    SCOPED_TRACE(escapement);
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.SetFaceName("Arial");

    // Straight onto a painter, with and without a background cell.
    QImage img(80, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      TPainterDevice dc(&p, TSize(80, 80));
      dc.SelectFont(lf);
      dc.SetBkMode(OPAQUE);
      dc.ExtTextOut(40, 40, 0, nullptr, u"MMM");
      dc.SetBkMode(TRANSPARENT);
      dc.ExtTextOut(40, 40, 0, nullptr, u"MMM");
    }
    EXPECT_TRUE(HasInk(img));

    // And recorded, then played from the metafile.
    TMetafile mf;
    mf.SetWidth(40);
    mf.SetHeight(40);
    {
      TMetafileCanvas c(&mf);
      c.Handle()->SelectFont(lf);
      c.Handle()->ExtTextOut(20, 20, 0, nullptr, u"MMM");
    }
    EXPECT_TRUE(HasInk(Played(mf)));
  }
}
