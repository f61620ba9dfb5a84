// Laying a text object's lines out and painting them: the font set-up, line
// splitting at line breaks values brought in, automatic width, word wrap,
// the block height a stretching object takes, and painting with the four
// horizontal alignments (justified included), three vertical ones and text
// turned by 90 degrees, with the note of where a cut text goes on.
//
// Widths are sums of whole-pixel character advances (no kerning), so a
// running sum over a line measures every piece of it without measuring the
// piece again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/model/Band.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/core/ReportHost.h"
#include "engine/model/ModelState.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Variant.h"

namespace {

bool IsBreakChar(char c) { return c == ' ' || c == ',' || c == '-' || c == '.'; }

// Bounded like the geometry, so that a long text in a huge font cannot make
// the positions worked out from its width overflow.
int AnsiWidth(const TFontInfo& fi, std::string_view s) { return std::min(fi.TextWidthAnsi(s), kMaxLayoutCoord); }

// The line height of the prepared canvas font, or a build error when the
// font leaves no room for a line (a positive font height gives none).
int CheckedLineHeight(const TCanvas& canvas) {
  const int64_t lineH = 2 - int64_t(canvas.Font().Height());
  if (lineH <= 0) throw Exception(LineHeightErrorText);
  return int(std::min<int64_t>(lineH, kMaxLayoutCoord));
}

// Selects a turned copy of the canvas font into the device for the life of
// the object and puts the font it replaced back.
class RotatedFontSelection {
 public:
  explicit RotatedFontSelection(TCanvas& canvas) : canvas_(canvas) {
    canvas_.RequireFont();
    previous_ = canvas_.Handle()->SelectFont(CreateRotatedFont(canvas_.Font()));
  }
  ~RotatedFontSelection() { canvas_.Handle()->SelectFont(previous_); }
  RotatedFontSelection(const RotatedFontSelection&) = delete;
  RotatedFontSelection& operator=(const RotatedFontSelection&) = delete;

 private:
  TCanvas& canvas_;
  LOGFONTW previous_;
};

}  // namespace

void TkdMemoView::PrepareCanvasFont() {
  TCanvas& canvas = *Canvas;
  canvas.Brush().SetStyle(bsClear);
  canvas.SetFont(Font);
  const EngineState& engine = Engine();
  const TkdReportHost* report = OwnerReport;
  if (report && report->Scaled && engine.ScreenPixelsPerInch > 0 &&
      report->PixelsPerInch() != engine.ScreenPixelsPerInch) {
    const double ratio = double(report->PixelsPerInch()) / double(engine.ScreenPixelsPerInch);
    const int64_t height = RoundHalfEven(canvas.Font().Height() * ratio);
    canvas.Font().SetHeight(int(std::clamp<int64_t>(height, -kMaxLayoutCoord, kMaxLayoutCoord)));
  }
}

void TkdMemoView::SplitLineBreaks() {
  for (int i = 0; i < WorkText.Count(); ++i) {
    const AnsiString& line = WorkText.Strings(i);
    const size_t at = line.find("\r\n");
    if (at == AnsiString::npos) continue;
    AnsiString rest = line.substr(at + 2);
    WorkText.SetString(i, line.substr(0, at));
    WorkText.Insert(i + 1, rest);
  }
}

void TkdMemoView::AutoFitWidth() {
  const TFontInfo& fi = Canvas->FontInfo();
  int widest = 0;
  for (int i = 0; i < WorkText.Count(); ++i) widest = std::max(widest, AnsiWidth(fi, WorkText.Strings(i)));
  Width = 2 * InsetX + widest;
  ComputeInnerRect();
}

void TkdMemoView::LayoutLine(const AnsiString& s, const TFontInfo& fi, int avail, bool wrap, TStringList& out) const {
  if (!wrap || s.size() <= 1) {
    out.Add(s);
    return;
  }
  if (AnsiWidth(fi, s) <= avail) {
    out.Add(s);
    return;
  }
  // 0-based: the piece runs from start to p; brk is the last break character
  // seen since the piece began (start itself when none).
  const size_t n = s.size();
  size_t start = 0, brk = 0;
  int pieceWidth = 0;  // width of s[start .. p]
  for (size_t p = 0; p < n; ++p) {
    pieceWidth += fi.AnsiCharAdvance(static_cast<unsigned char>(s[p]));
    if (pieceWidth >= avail) {
      // No place to break: the word is cut after the character at which it
      // reaches the width, and the rest of the line goes on below, so no
      // text is lost. Otherwise the cut comes after the break character,
      // which stays at the line's end.
      size_t last = brk == start ? p : brk;
      // Blanks right after the cut stay at the end of the line too: they
      // take no room there, and on their own they would make a line.
      while (last + 1 < n && s[last + 1] == ' ') ++last;
      out.Add(s.substr(start, last + 1 - start));
      if (last >= p) {
        p = last;
        pieceWidth = 0;
      } else {
        for (size_t q = start; q <= last; ++q) pieceWidth -= fi.AnsiCharAdvance(static_cast<unsigned char>(s[q]));
      }
      start = last + 1;
      brk = start;
    }
    if (p >= start && IsBreakChar(s[p])) brk = p;
  }
  if (start < n) out.Add(s.substr(start));
}

void TkdMemoView::LayoutText() {
  EngineState& engine = Engine();
  PrepareCanvasFont();
  if (HasLineBreaks) SplitLineBreaks();
  const bool printing = engine.RenderMode == 1;
  if ((Options & moAutoWidth) && printing) AutoFitWidth();
  const int lineH = CheckedLineHeight(*Canvas);
  const bool wrap = (Options & moWordWrap) != 0;
  TStringList ownLines;  // only before the engine's start-up
  TStringList& out = engine.ScratchLines ? *engine.ScratchLines : ownLines;
  out.Clear();
  const bool rotated = (Alignment & maRotated) != 0;
  const int avail = rotated ? Height - 2 * InsetY : Width - 2 * InsetX;
  // Turned text measures with the same advances as upright text, so the
  // layout needs no device.
  const TFontInfo& fi = Canvas->FontInfo();
  for (int i = 0; i < WorkText.Count(); ++i) LayoutLine(WorkText.Strings(i), fi, avail, wrap, out);
  // A wide bottom frame line may take more than InsetY off the foot of the
  // frame: the block of horizontal lines reaches below it.
  const int64_t block =
      rotated ? int64_t(out.Count()) * lineH + 2 * int64_t(InsetX) : HeightForLines(out.Count(), lineH);
  ModelState().LastTextHeight = int32_t(std::min<int64_t>(block, kMaxLayoutCoord));
  LaidOutHeight = ModelState().LastTextHeight;
  if (rotated) {
    if (printing && IsStretched()) Width = ModelState().LastTextHeight;
  } else {
    if (printing && IsStretched() && ParentBand && ParentBand->Stretch) Height = ModelState().LastTextHeight;
    LineHeight = lineH;
  }
  WorkText.Assign(out);
}

void TkdMemoView::PaintText() {
  PrepareCanvasFont();
  const int lineH = CheckedLineHeight(*Canvas);
  const bool rotated = (Alignment & maRotated) != 0;
  // The block painted: what the last layout laid out, less the lines a cut
  // text has printed already.
  int block = LaidOutHeight;
  if (!rotated && ResumeLine > 0) block = int(std::max<int64_t>(0, block - int64_t(ResumeLine) * lineH));
  ModelState().LastTextHeight = block;

  int32_t a = Alignment;
  int left = Left, top = Top;
  const int32_t vertical = a & maVerticalMask;
  if (vertical) {
    a &= 7;
    if (rotated) {
      if (vertical == maMiddle) left += (Width - block) / 2;
      else if (vertical == maBottom) left += Width - block;
    } else {
      int shift = 0;
      if (vertical == maMiddle) shift = (Height - block) / 2;
      else if (vertical == maBottom) shift = Height - block;
      // A part of a text cut by a page end is aligned within its own room:
      // a part that the rest of the text overfills is filled from its top,
      // and the lines below its room go on in the next part; the part that
      // takes the last lines centres or lowers them in its room. Moved up,
      // the part's first lines would fall above the frame and print nowhere.
      if (shift < 0 && RenderPass == 3 && Engine().RenderMode == 1) shift = 0;
      top += shift;
    }
  }
  int h = rotated ? a - maRotated : a;
  if (h < maLeft || h > maJustify) h = -1;  // drawn like left, never justified
  if (rotated)
    PaintRotatedLines(left, top, h, lineH);
  else
    PaintLines(left, top, h, lineH);
}

namespace {

// The text area inside the frame, which justified text spreads over.
TRect TextClip(const TRect& inner) { return TRect(inner.Left + 1, inner.Top, inner.Right - 2, inner.Bottom - 1); }

// What painting clips to: the text area, reaching up to the top of the
// first line. A top frame line takes half its width off the area, while
// the text starts only about a quarter of it below the top: with a wide
// line the area alone would cut the top of the first line (the accents of
// capitals).
TRect PaintClip(const TRect& inner, int32_t top, int32_t insetY) {
  TRect clip = TextClip(inner);
  clip.Top = std::min(clip.Top, ClampLayoutCoord(int64_t(top) + insetY));
  return clip;
}

// The part of s before its first blank (all of s when it holds none).
std::string_view FirstWord(std::string_view s) { return s.substr(0, std::min(s.find(' '), s.size())); }

}  // namespace

void TkdMemoView::PaintJustified(const AnsiString& s, const TFontInfo& fi, const TRect& clip, int x, int y,
                                 bool rotated) {
  TCanvas& canvas = *Canvas;
  std::string_view rest(s);
  while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 32) rest.remove_suffix(1);
  const auto blanks = std::count(rest.begin(), rest.end(), ' ');
  double gap = 0;
  if (blanks > 0) {
    const TRect area = TextClip(InnerRect);
    const int span = rotated ? std::abs(area.Top - area.Bottom + 1 + InsetY) : std::abs(area.Left - area.Right + 1 + InsetX);
    const int spare = span - AnsiWidth(fi, rest);
    gap = (double(fi.AnsiCharAdvance(' ')) * double(blanks) + spare) / double(blanks);
  }
  double f = rotated ? y : x;
  std::string_view word = FirstWord(s);
  AnsiString piece;
  for (;;) {
    piece.assign(word);
    const int at = int(std::clamp<int64_t>(RoundHalfEven(f), INT32_MIN, INT32_MAX));
    if (rotated)
      canvas.ExtTextOut(x, at, ETO_CLIPPED, &clip, piece);
    else
      canvas.ExtTextOut(at, y, ETO_CLIPPED, &clip, piece);
    const double step = AnsiWidth(fi, word) + gap;
    f = rotated ? f - step : f + step;
    rest.remove_prefix(std::min(rest.size(), word.size() + 1));
    if (rest.empty()) break;
    word = FirstWord(rest);
  }
}

void TkdMemoView::PaintLines(int left, int top, int h, int lineH) {
  TCanvas& canvas = *Canvas;
  const TFontInfo& fi = canvas.FontInfo();
  const TRect clip = PaintClip(InnerRect, Top, InsetY);
  const bool wrapped = (Options & moWordWrap) != 0;
  int y = top + InsetY;
  for (int i = std::max(0, ResumeLine); i < WorkText.Count(); ++i) {
    const AnsiString& s = WorkText.Strings(i);
    if (y + lineH > clip.Bottom) {
      // The line does not fit: the band code prints the rest elsewhere.
      ResumeLine = i;
      return;
    }
    const int w = AnsiWidth(fi, s);
    int x = left + InsetX;
    if (h == maRight) x = left + Width - 1 - InsetX - w;
    else if (h == maCenter) x = left + InsetX + (Width - 2 * InsetX - w) / 2;
    if (h == maJustify && !FirstWord(s).empty() && s.find(' ') != AnsiString::npos) {
      PaintJustified(s, fi, clip, x, y, false);
    } else if (!wrapped && x >= clip.Left && x + w <= clip.Right && y >= clip.Top && y + lineH <= clip.Bottom) {
      canvas.TextOut(x, y, s);
    } else {
      canvas.ExtTextOut(x, y, ETO_CLIPPED, &clip, s);
    }
    y += lineH;
  }
}

void TkdMemoView::PaintRotatedLines(int left, int top, int h, int lineH) {
  TCanvas& canvas = *Canvas;
  const TFontInfo& fi = canvas.FontInfo();
  const TRect clip = PaintClip(InnerRect, Top, InsetY);
  const bool wrapped = (Options & moWordWrap) != 0;
  RotatedFontSelection turned(canvas);
  int x = left + InsetX;
  // Every line is drawn and the clip cuts what lies past it, as far as a
  // position goes: a column beyond it cannot be placed.
  const int lastX = INT32_MAX - lineH;
  for (int i = 0; i < WorkText.Count() && x <= lastX; ++i) {
    const AnsiString& s = WorkText.Strings(i);
    const int w = AnsiWidth(fi, s);
    int y = top + Height - InsetY;  // runs upwards from the bottom
    if (h == maRight) y = top + InsetY + w;
    else if (h == maCenter) y = top + Height - 1 - InsetY - (Height - 2 * InsetY - w) / 2;
    if (h == maJustify && !FirstWord(s).empty() && s.find(' ') != AnsiString::npos) {
      PaintJustified(s, fi, clip, x, y, true);
    } else if (!wrapped && y <= clip.Bottom && y - w >= clip.Top && x >= clip.Left && x + lineH <= clip.Right) {
      canvas.TextOut(x, y, s);
    } else {
      canvas.ExtTextOut(x, y, ETO_CLIPPED, &clip, s);
    }
    x += lineH;
  }
}
