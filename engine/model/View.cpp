#include "engine/model/View.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/model/Band.h"
#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"
#include "engine/model/TemplateIO.h"
#include "engine/core/Values.h"
#include "platform/graphics/Canvas.h"
#include "platform/system/Format.h"

TkdView::TkdView(TkdReportHost* report, std::string_view baseName) : OwnerReport(report) {
  // Text category, 2 decimals, the regional decimal separator.
  DisplayFormat = 0x200u | uint8_t(FormatSettings().DecimalSeparator);
  Name = UniqueObjectName(report, baseName, this);
}

TkdView::~TkdView() {
  // The engine-wide state no longer names an object that is gone.
  if (EngineState& engine = Engine(); engine.CurrentView == this) engine.CurrentView = nullptr;
  // Only the object's own report: freeing an object of one report while
  // another is current must not take a source of the same name from it.
  TkdReportHost* report = OwnerReport;
  if (!report || !report->DataSources || ObjectKind != okBand || !IsDataBandKind(BandKind()) ||
      FormatText.empty())
    return;
  TkdDataSourceList& sources = *report->DataSources;
  const int i = sources.IndexOf(FormatText);
  if (i >= 0) sources.Delete(i);
}

void TkdView::ComputeInnerRect() {
  // In 64 bits, then bounded: the fields may hold whatever an application
  // or a handler put there.
  const int64_t w = BorderWidth;
  const int64_t a = w / 2;
  const int64_t c = (w - 1) / 2;
  InsetX = ClampLayoutCoord(a + 2);
  InsetY = ClampLayoutCoord(a / 2 + 1);
  int64_t l = Left, t = Top, r = int64_t(Left) + Width, b = int64_t(Top) + Height;
  if (BorderLines & frRight) r -= a;
  if (BorderLines & frBottom) b -= a;
  if (BorderLines & frLeft) l += c;
  if (BorderLines & frTop) t += c;
  InnerRect = TRect(ClampLayoutCoord(l), ClampLayoutCoord(t), ClampLayoutCoord(r + 1), ClampLayoutCoord(b + 1));
}

TRect TkdView::BoxRect() const {
  return TRect(ClampLayoutCoord(Left), ClampLayoutCoord(Top), ClampLayoutCoord(int64_t(Left) + Width),
               ClampLayoutCoord(int64_t(Top) + Height));
}

void TkdView::PaintBackground() {
  const EngineState& engine = Engine();
  if (engine.SuppressOutput || !Canvas) return;
  const bool printing = engine.RenderMode != 0;
  if (printing && BackColor == clNoColor) return;
  Canvas->Brush().SetColor(BackColor == clNoColor ? clWhite : BackColor);
  Canvas->Brush().SetStyle(bsSolid);
  if (printing)
    Canvas->FillRect(BoxRect());
  else
    Canvas->FillRect(InnerRect);
}

void TkdView::PaintBorder() {
  const EngineState& engine = Engine();
  if (engine.SuppressOutput || !Canvas) return;
  const bool printing = engine.RenderMode != 0;
  const uint16_t lines = BorderLines & frAll;
  if (printing && lines == 0) return;
  TCanvas& c = *Canvas;
  c.Pen().SetWidth(BorderWidth);
  c.Pen().SetColor(BorderColor);
  c.Pen().SetStyle(psSolid);
  c.Brush().SetStyle(bsClear);
  const TRect box = BoxRect();
  const int32_t l = box.Left, t = box.Top, r = box.Right, b = box.Bottom;
  auto stroke = [&c](int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  if (lines == 0) {
    // Designing: only the corners show where a frameless object lies.
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(1);
    stroke(l, t + 3, l, t);
    stroke(l, t, l + 4, t);
    stroke(l, b - 4, l, b - 1);
    stroke(l, b - 1, l + 4, b - 1);
    stroke(r - 4, t, r - 1, t);
    stroke(r - 1, t, r - 1, t + 4);
    stroke(r - 4, b - 1, r - 1, b - 1);
    stroke(r - 1, b - 1, r - 1, b - 5);
    return;
  }
  if (lines == frAll) {
    c.Rectangle(l, t, r + 1, b + 1);
    return;
  }
  if (lines & frRight) stroke(r, t, r, b);
  if (lines & frLeft) stroke(l, t, l, b);
  if (lines & frBottom) stroke(l, b, r, b);
  if (lines & frTop) stroke(l, t, r, t);
}

void TkdView::Assign(const TkdView& source) {
  if (&source == this) return;
  ObjectKind = source.ObjectKind;
  Selected = source.Selected;
  Left = source.Left;
  Top = source.Top;
  Width = source.Width;
  Height = source.Height;
  Options = source.Options;
  BorderLines = source.BorderLines;
  BorderWidth = source.BorderWidth;
  BorderColor = source.BorderColor;
  BorderStyle = source.BorderStyle;
  BackColor = source.BackColor;
  DisplayFormat = source.DisplayFormat;
  FormatText = source.FormatText;
  Lines.Assign(source.Lines);
  Visible = source.Visible;
  if (!FindObjectByName(OwnerReport, source.Name, this)) Name = source.Name;
}

void TkdView::LoadFromStream(TStream& stream) {
  stream.ReadPlain(Left);
  stream.ReadPlain(Top);
  stream.ReadPlain(Width);
  stream.ReadPlain(Height);
  stream.ReadPlain(Options);
  stream.ReadPlain(BorderLines);
  stream.ReadPlain(BorderWidth);
  stream.ReadPlain(BorderColor);
  stream.ReadPlain(BorderStyle);
  uint8_t reserved = 0;
  stream.ReadPlain(reserved);
  stream.ReadPlain(BackColor);
  stream.ReadPlain(DisplayFormat);
  FormatText = ReadFirstLine(stream);
  ReadStringList(stream, Lines);
  const uint8_t version = Engine().LoadedVersion;
  if (version > 22) {
    // Taken as stored: a template may hold two objects of one name.
    stream.ReadPlain(Visible);
    Name = ReadShortStringPlain(stream);
  }
  if (version < 24) {
    Left = ScaleOldTemplateCoordinate(Left);
    Top = ScaleOldTemplateCoordinate(Top);
    Width = ScaleOldTemplateCoordinate(Width);
    Height = ScaleOldTemplateCoordinate(Height);
  }
  // A damaged template may hold any value here; the build adds them up.
  Left = ClampLayoutCoord(Left);
  Top = ClampLayoutCoord(Top);
  Width = ClampLayoutCoord(Width);
  Height = ClampLayoutCoord(Height);
  BorderWidth = ClampLayoutCoord(BorderWidth);
}

void TkdView::SaveToStream(TStream& stream) const {
  stream.WriteValue(Left);
  stream.WriteValue(Top);
  stream.WriteValue(Width);
  stream.WriteValue(Height);
  stream.WriteValue(Options);
  stream.WriteValue(BorderLines);
  stream.WriteValue(BorderWidth);
  stream.WriteValue(BorderColor);
  stream.WriteValue(BorderStyle);
  stream.WriteValue(uint8_t(0));
  stream.WriteValue(BackColor);
  stream.WriteValue(DisplayFormat);
  WriteOneLine(stream, FormatText);
  WriteStringList(stream, Lines);
  stream.WriteValue(Visible);
  WriteShortString(stream, Name);
}

void TkdView::AttachCanvas(TCanvas* canvas) {
  Canvas = canvas;
  Engine().CurrentView = this;
}

TkdView* FindObjectByName(const TkdReportHost* report, std::string_view name, const TkdView* except) {
  if (!report || !report->TemplatePages()) return nullptr;
  const TkdPages& pages = *report->TemplatePages();
  for (int p = 0; p < pages.Count(); ++p) {
    for (TkdView* view : pages.Pages(p)->Objects)
      if (view != except && view->Name.size() == name.size() && SameText(view->Name, name)) return view;
  }
  return nullptr;
}

namespace {

// The generated name for number n: the base, shortened when the whole would
// pass 255 characters, followed by n.
AnsiString CandidateName(std::string_view base, int64_t n) {
  const AnsiString digits = IntToStr(n);
  const size_t room = MaxObjectNameLength - std::min(digits.size(), MaxObjectNameLength);
  AnsiString name(base.substr(0, std::min(base.size(), room)));
  name += digits;
  return name;
}

// Adds to taken the number that name carries when it is a name generated
// from this base: the base (shortened only where the number needs the room)
// followed by a decimal number without leading zero.
void CollectTakenNumbers(std::string_view base, std::string_view name, std::vector<int64_t>& taken) {
  const size_t length = name.size();
  if (length == 0 || length > MaxObjectNameLength) return;
  size_t digitsStart = length;
  while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9') --digitsStart;
  // Every split of the digit run could be where the base ends; only the
  // split a generated name would have counts.
  constexpr size_t maxDigits = 18;  // larger numbers are never reached
  for (size_t d = 1; d <= length - digitsStart && d <= maxDigits; ++d) {
    const size_t j = length - d;
    if (name[j] == '0') continue;
    const size_t prefix = std::min(base.size(), MaxObjectNameLength - d);
    if (j != prefix) continue;
    if (!SameText(name.substr(0, j), base.substr(0, j))) continue;
    int64_t n = 0;
    for (size_t k = j; k < length; ++k) n = n * 10 + (name[k] - '0');
    taken.push_back(n);
  }
}

}  // namespace

AnsiString UniqueObjectName(const TkdReportHost* report, std::string_view baseName, const TkdView* except) {
  std::vector<int64_t> taken;
  if (report && report->TemplatePages()) {
    const TkdPages& pages = *report->TemplatePages();
    for (int p = 0; p < pages.Count(); ++p)
      for (const TkdView* view : pages.Pages(p)->Objects)
        if (view != except) CollectTakenNumbers(baseName, view->Name, taken);
  }
  std::sort(taken.begin(), taken.end());
  int64_t n = 1;
  for (int64_t t : taken) {
    if (t > n) break;
    if (t == n) ++n;
  }
  return CandidateName(baseName, n);
}

LOGFONTW CreateRotatedFont(const TFont& font) {
  LOGFONTW lf = font.GetLogFont();
  lf.lfEscapement = 900;
  lf.lfOrientation = 900;
  return lf;
}

int32_t ScaleOldTemplateCoordinate(int32_t value) {
  // Exact arithmetic: only a true tie (an odd multiple of 544 over 1088)
  // goes to the even neighbour.
  const int64_t product = int64_t(value) * 1123;
  const int64_t magnitude = product < 0 ? -product : product;
  int64_t q = magnitude / 1088;
  const int64_t twiceRest = 2 * (magnitude % 1088);
  if (twiceRest > 1088 || (twiceRest == 1088 && (q & 1))) ++q;
  const int64_t result = product < 0 ? -q : q;
  return int32_t(std::clamp<int64_t>(result, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
