// The base of every object a template page holds (text, picture, band and
// sub-report objects): name, geometry, frame and background, display format,
// template lines, the visibility flag and the working fields a build fills.
// Each kind brings its own drawing.
//
// Design-time operations (hit regions, context menus, the design looks of
// band and sub-report objects) serve only a designer, which this system does
// not have; only the design branch of the background and frame painting is
// kept, since it belongs to the shared painting code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"

class TkdReportHost;
class TkdBand;
class TCanvas;
class TField;
class TkdCustomMemoView;

// One byte tags every object kind, in memory and in templates.
enum TkdObjectKind : uint8_t {
  okMemo = 0,
  okPicture = 1,
  okBand = 2,
  okSubReport = 3,
  okAddIn = 10,
};

// Frame line bits of BorderLines.
enum : uint16_t { frRight = 1, frBottom = 2, frLeft = 4, frTop = 8 };
inline constexpr uint16_t frAll = frRight | frBottom | frLeft | frTop;

// The background colour that stands for none (transparent).
inline constexpr TColor clNoColor = 0x1FFFFFFF;

// Names are at most this long (one length byte in templates).
inline constexpr size_t MaxObjectNameLength = 255;

// Layout coordinates and sizes are kept within this many pixels either way
// (16,777,216: over four kilometres at 96 per inch). A template may hold any
// 32-bit value; bounded so, the sums a build makes of a position, a size, a
// frame and a band offset stay far inside 32 bits.
inline constexpr int32_t kMaxLayoutCoord = 1 << 24;
constexpr int32_t ClampLayoutCoord(int64_t v) {
  return int32_t(v < -kMaxLayoutCoord ? -kMaxLayoutCoord : v > kMaxLayoutCoord ? kMaxLayoutCoord : v);
}

class TkdView : public TObject {
 public:
  // A data band releases the data source its FormatText names from its own
  // report's list: a source that belongs to a form only leaves the list, one
  // made from a template is freed.
  ~TkdView() override;
  TkdView(const TkdView&) = delete;
  TkdView& operator=(const TkdView&) = delete;

  virtual bool IsDataBand() const { return false; }
  // The object as a text object, or nullptr: the build asks this of every
  // object it draws, where a dynamic_cast would cost more than the answer.
  virtual TkdCustomMemoView* AsCustomMemo() { return nullptr; }
  // InsetX, InsetY and InnerRect from the geometry and the frame pen width.
  virtual void ComputeInnerRect();
  // The object's box (Left, Top, Left + Width, Top + Height), each side
  // within the layout bounds.
  TRect BoxRect() const;
  // Draw on Canvas: nothing at all while output is suppressed. Printing, an
  // object without background colour paints nothing and one with a colour
  // fills its whole box; designing fills the inner area (white when the
  // object has no colour).
  virtual void PaintBackground();
  // The frame lines that are set, with the frame pen. Designing, an object
  // without lines gets its four corners marked instead.
  virtual void PaintBorder();
  // Copies the stored fields of source. The name comes along only when no
  // other object of this object's report carries it.
  virtual void Assign(const TkdView& source);
  virtual void Draw(TCanvas* canvas) = 0;
  // The base object record, at the stream's position, with plain reads:
  // a stream that ends inside the record leaves the remaining fields as they
  // were. Templates before version 23 carry no Visible and no name; before
  // version 24 their geometry is scaled by 1123/1088.
  virtual void LoadFromStream(TStream& stream);
  // Always the current record layout.
  virtual void SaveToStream(TStream& stream) const;
  // Text and picture objects fill themselves from a blob field.
  virtual void LoadFromField(TField* field) {}

  // The class name a template stores for an add-in object; add-in classes
  // answer their registered name. The built-in kinds are told by their
  // ObjectKind and need none.
  virtual AnsiString ClassName() const { return {}; }

  // A band object's band kind: the low byte of BorderLines (the one way the
  // engine reads it). Meaningless for other objects, whose BorderLines holds
  // frame lines.
  uint8_t BandKind() const { return uint8_t(BorderLines & 0xFF); }

  // Sets Canvas and makes this object the current one of the build, so that
  // expressions resolve in its context and an error names it.
  void AttachCanvas(TCanvas* canvas);

  // At most 255 characters; unique within the report when generated.
  AnsiString Name;
  TkdReportHost* OwnerReport = nullptr;
  TkdBand* ParentBand = nullptr;
  TCanvas* Canvas = nullptr;
  TRect InnerRect;
  int32_t InsetX = 0, InsetY = 0;
  TStringList WorkText;
  int32_t SavedLeft = 0, SavedTop = 0, SavedHeight = -1, SavedWidth = 0;
  int32_t PushedFromTop = 0;
  uint8_t HostBandKind = 0;
  // Frame lines (frRight ...); a band object keeps its band kind in the low
  // byte, which BandKind() reads.
  uint16_t BorderLines = 0;
  uint8_t ObjectKind = okMemo;
  uint8_t Selected = 0;
  // left, top, width, height
  int32_t SplitSaveRect[4] = {0, 0, 0, 0};
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint16_t Options = 0;
  int32_t BorderWidth = 1;
  TColor BorderColor = clBlack;
  uint8_t BorderStyle = 0;
  TColor BackColor = clNoColor;
  // Category in bits 24-27, sub-format 16-23, decimals 8-15, separator 0-7.
  uint32_t DisplayFormat = 0;
  AnsiString FormatText;
  TStringList Lines;
  uint8_t Visible = 1;

 protected:
  // baseName: the kind's part of generated names ("Memo" gives Memo1, Memo2
  // ...). The object is on no page yet.
  TkdView(TkdReportHost* report, std::string_view baseName);
};

// The first object of the report's template pages, other than except, whose
// name equals name when only the letters a-z are folded; nullptr when none
// (and always with no report).
TkdView* FindObjectByName(const TkdReportHost* report, std::string_view name, const TkdView* except);

// The first free name baseName + n (n = 1, 2, ...) among the objects on the
// report's pages, other than except, found in one pass over their names. A
// base name too long for the number is shortened so that the whole name keeps
// to 255 characters.
AnsiString UniqueObjectName(const TkdReportHost* report, std::string_view baseName, const TkdView* except);

// A logical font for text turned by 90 degrees (running upwards from its
// start point): the font's record with escapement and orientation 900. The
// font itself is not changed; the caller selects the record into a device
// and puts the previous font back after use.
LOGFONTW CreateRotatedFont(const TFont& font);

// Geometry of templates before version 24: value x 1123 / 1088, rounded to
// the nearest integer with ties to even.
int32_t ScaleOldTemplateCoordinate(int32_t value);
