// Drawing one prepared page into a rectangle of a device, the way the preview
// window does it: the page's metafile is walked record by record rather than
// played in one go, so that on the page panel the drawing records that lie
// outside the area being painted are skipped, pictures go straight to the
// device as bitmaps, and the text record of a find match is drawn
// highlighted while the match blinks. On any other device (the printer) every
// record is played.
//
// The preview window's DrawPage describes itself with a TPageRenderWindow and
// calls DrawPreviewPage; the page panel uses PageViewScale for its layout, and
// the find command hands a TPageSearchProc to examine text records instead
// of drawing them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphics/Geometry.h"

class TCanvas;
class TDeviceContext;
class TEmfEnumContext;
class TkdEMFPages;
struct TEmfRecord;
struct TkdPreparedPage;
struct TPageRenderWindow;

// Screen pixels per tenth of a millimetre at 100 % (397 / 1050).
inline constexpr double kScreenPixelsPerTenthMm = 0.3780952380952381;

// Screen pixels per metafile pixel of a page at a zoom in percent, across and
// down. A page whose metafile has no width or height gets 0.
struct TPageViewScale {
  double x = 0;
  double y = 0;
};
TPageViewScale PageViewScale(const TkdPreparedPage& page, double zoom);

// Made for one DrawPreviewPage call and handed to every record of it.
struct TPageRenderState {
  // 0-based page index.
  int32_t DrawnPage = 0;
  // The record being handled: DrawnPage * 10000 for the header, then one more
  // for each following record. The find command numbers records alike, so
  // that a match is known again when the page is drawn.
  int32_t RecordNo = 0;
  // The rectangle given to DrawPreviewPage, in the device's logical units.
  TRect DestRect;
  // Screen pixels per metafile pixel (PageViewScale at the window's zoom).
  double ViewScaleX = 0;
  double ViewScaleY = 0;
  // The device is not the page panel's (printing): no culling, no search,
  // no highlight.
  bool NotPanel = true;
  TDeviceContext* Device = nullptr;
  const TPageRenderWindow* Owner = nullptr;
};

// Search mode: called for every record of the page instead of drawing it
// (nothing is drawn in that mode); false stops the enumeration.
using TPageSearchProc = std::function<bool(TPageRenderState& state, TEmfEnumContext& ctx, const TEmfRecord& rec)>;

// What page rendering reads of the preview window that draws.
struct TPageRenderWindow {
  const TkdEMFPages* Pages = nullptr;
  // Zoom in percent (0 in a print-job window, which never culls).
  double Zoom = 0;
  // The page panel's canvas. Drawing on its device culls against the area
  // being painted, which is the canvas's clip rectangle: the panel selects
  // the region of each paint as its device's clip region before drawing.
  TCanvas* PanelCanvas = nullptr;
  // The find match and its blink: while Found and BlinkCount is odd, record
  // SearchRecordId of page FoundPage is drawn white on black (blue on black
  // when its own text colour is white).
  bool Found = false;
  int32_t FoundPage = 0;
  int32_t SearchRecordId = 0;
  int32_t BlinkCount = 0;
  // Set while the find command examines the pages.
  const TPageSearchProc* Search = nullptr;
};

// Draws prepared page pageIndex (0-based) of window.Pages into rect of dc,
// the metafile's frame stretched onto rect. A bad index raises the list
// index error; a page without a metafile draws nothing.
void DrawPreviewPage(const TPageRenderWindow& window, TDeviceContext* dc, int pageIndex, const TRect& rect);

// Whether a drawing record reaches the area being painted. bounds: the
// record's inclusive bounds in metafile pixels; penWidth: the width of the
// pen selected while the record plays; clip: the painted area already widened
// by one metafile pixel, in the device's units. The bounds are widened by
// half the pen width plus 4, scaled by the state's view scales (rounded half
// to even) and moved to DestRect's corner, so that frames and thick lines at
// the edge of a repainted strip are not cut.
bool RecordIsVisible(const TPageRenderState& state, const TRect& bounds, int penWidth, const TRect& clip);
