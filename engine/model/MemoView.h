// Text objects: lines of text whose bracketed parts are replaced by the
// values of the expressions they hold, in a font, with an alignment, and
// optionally highlighted while a condition holds. This file holds the
// classes' data, their template record, the drawing steps around the text
// (render passes, expansion, text from blob fields, the highlight) and the
// expansion of bracketed parts. Laying the text out into lines and painting
// them lives in TextLayout.cpp.
#pragma once

#include <cstdint>

#include "engine/model/View.h"
#include "platform/graphics/GraphicsObjects.h"

class TFontInfo;

// Option bits of a text object's Options.
enum : uint16_t {
  moStretch = 1,    // while printing, the height follows the text
  moWordWrap = 2,   // lines wider than the object are wrapped
  moAutoWidth = 4,  // while printing, the width follows the widest line
};

// Alignment bits: horizontal in bits 0-1, turned text in bit 2, vertical in
// bits 3-4.
enum : int32_t {
  maLeft = 0,
  maRight = 1,
  maCenter = 2,
  maJustify = 3,
  maHorizontalMask = 3,
  maRotated = 4,
  maTop = 0,
  maMiddle = 8,
  maBottom = 16,
  maVerticalMask = 24,
};

// The base of text objects: the band code and the page preparation tell text
// objects by this class.
class TkdCustomMemoView : public TkdView {
 public:
  TkdCustomMemoView* AsCustomMemo() final { return this; }
  // Height of one text line as the last layout found it.
  virtual int32_t GetLineHeight() const { return LineHeight; }
  // Fills WorkText from Lines, expanding bracketed parts while printing.
  virtual void ExpandText() = 0;
  bool IsStretched() const { return (Options & moStretch) != 0; }
  // The height the frame needs to paint lines horizontal lines of lineH
  // pixels at the object's present geometry: the lines, InsetY above them
  // and below them InsetY or, when more, what the bottom frame line takes off
  // the inner rectangle. Refreshes the inner rectangle and the insets.
  int64_t HeightForLines(int64_t lines, int32_t lineH);
  // How many horizontal lines of lineH pixels the frame paints from its top
  // at the object's present geometry, as painting counts them (what a part
  // of a cut text holds, also where nothing is painted). Refreshes the inner
  // rectangle and the insets.
  int64_t LinesForHeight(int32_t lineH);

  // Render pass set by the band code before each draw: 0 draw in one go,
  // 1 measure only, 2 draw what the measure laid out, 3 draw the rest of a
  // text cut by a page end.
  uint8_t RenderPass = 0;
  // First line of WorkText still to be painted.
  int32_t ResumeLine = 0;
  int32_t LineHeight = 0;
  // The object's aggregates combine a table row's columns.
  uint8_t CrossTotal = 0;
  // A value put into the text held a CR LF pair: lines split there.
  uint8_t HasLineBreaks = 0;

 protected:
  using TkdView::TkdView;
};

// The build error recorded when a highlight condition cannot be evaluated.
inline constexpr const char* HighlightErrorText = "Espressione per il calcolo dell'evidenziatura errata";
// The build error recorded when a font gives no room for a line of text.
inline constexpr const char* LineHeightErrorText = "Altezza della riga di testo non valida";

class TkdMemoView : public TkdCustomMemoView {
 public:
  // Named Memo followed by the first free number; Arial 10 points, black, no
  // style; highlight bold, black on white.
  explicit TkdMemoView(TkdReportHost* report);

  // The base fields, then the font (name, size, style, colour), Alignment,
  // the highlight, HighlightCondition and HighlightEnabled. The source must
  // be a text object: another kind raises EInvalidCast after the base copy.
  void Assign(const TkdView& source) override;
  // Draws by RenderPass: 0 expands, lays out and paints; 1 expands and lays
  // out only (MeasuredHeight, MeasuredBottom); 2 paints what the measure
  // laid out; 3 paints the rest of a cut text from ResumeLine. While
  // printing a hidden object draws nothing; while designing it gets a red
  // cross. Font, colours, Options and the highlight are put back on every
  // exit, also when the layout or the painting raises.
  void Draw(TCanvas* canvas) override;
  // WorkText takes the field's text, split into lines at CR, LF or CR LF.
  void LoadFromField(TField* field) override;
  // The text record: the base record, then the font name (a one-line list),
  // size, style word (1 italic, 2 bold, 4 underline) and colour, Alignment,
  // the highlight style word and colours, HighlightEnabled and the highlight
  // condition (a one-line list). A font-name list without lines raises the
  // list-index error. Version-21 templates get word wrap.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // WorkText := Lines, each line through ExpandVariables while printing
  // (RenderMode 1), unchanged while designing.
  void ExpandText() override;
  // Replaces every bracketed part of line, left to right, by the formatted
  // value of the expression it holds (nested brackets are passed whole; a
  // "[" never closed takes the rest of the line, its last character counting
  // as the closing bracket; a "[" that is the last character stays). Text a
  // value brings in is not expanded again.
  void ExpandVariables(AnsiString& line);

  // Brush and font of the canvas for the text: a clear brush, a copy of Font
  // scaled by the report's PixelsPerInch over the screen's when Scaled.
  void PrepareCanvasFont();
  // Turns WorkText into the lines to paint: splits lines at CR LF pairs
  // that values brought in, widens the object to its widest line
  // (moAutoWidth, printing), wraps (moWordWrap) and finds the height of the
  // block (LastTextHeight), which a stretching object in a stretching band
  // takes as its height (turned text: as its width, in any band).
  void LayoutText();
  // Paints WorkText inside the frame with its alignment; a horizontal line
  // that does not fit sets ResumeLine and ends the painting. A part of a cut
  // text (render pass 3) is aligned within its own room, and never moved
  // above it.
  void PaintText();
  void SplitLineBreaks();
  void AutoFitWidth();

  // Height of the text block found by the last measure.
  int32_t MeasuredHeight = 0;
  // HighlightEnabled as the last full draw or measure found it.
  uint8_t HighlightWasEnabled = 0;
  int32_t Alignment = maLeft | maTop;
  // How the object looks while its condition holds.
  TFontStyles HighlightStyle = fsBold;
  TColor HighlightFontColor = clBlack;
  TColor HighlightFillColor = clWhite;
  // Expression whose value 1 switches the highlight on.
  AnsiString HighlightCondition;
  // 16-bit truth value: nonzero evaluates the condition.
  int16_t HighlightEnabled = 0;
  TFont Font;
  // Height of the block WorkText holds, as the last layout found it: what
  // the vertical alignment centres or lowers, whichever pass paints it.
  int32_t LaidOutHeight = 0;

 private:
  bool HighlightConditionHolds();
  // Lays out one source line (wrapped or whole) into out.
  void LayoutLine(const AnsiString& line, const TFontInfo& fi, int avail, bool wrap, TStringList& out) const;
  // Horizontal and turned painting from the shifted origin; h: the
  // horizontal alignment (-1 draws like left, never justified).
  void PaintLines(int left, int top, int h, int lineH);
  void PaintRotatedLines(int left, int top, int h, int lineH);
  void PaintJustified(const AnsiString& s, const TFontInfo& fi, const TRect& clip, int x, int y, bool rotated);
};

// Font styles in the template's style word: 1 italic, 2 bold, 4 underline
// (strike-out is not stored).
uint16_t FontStylesToTemplateWord(TFontStyles styles);
TFontStyles TemplateWordToFontStyles(uint16_t word);
