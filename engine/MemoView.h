// Text objects: lines of text whose bracketed parts are replaced by the
// values of the expressions they hold, in a font, with an alignment, and
// optionally highlighted while a condition holds. This file holds the
// classes' data, their template record and the expansion of bracketed parts;
// the layout and painting of the text come with the drawing code.
#pragma once

#include <cstdint>

#include "engine/View.h"
#include "platform/graphics/GraphicsObjects.h"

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
  // Height of one text line as the last layout found it.
  virtual int32_t GetLineHeight() const { return LineHeight; }
  // Fills WorkText from Lines, expanding bracketed parts while printing.
  virtual void ExpandText() = 0;
  bool IsStretched() const { return (Options & moStretch) != 0; }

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

class TkdMemoView : public TkdCustomMemoView {
 public:
  // Named Memo followed by the first free number; Arial 10 points, black, no
  // style; highlight bold, black on white.
  explicit TkdMemoView(TkdReport* report);

  // The base fields, then the font (name, size, style, colour), Alignment,
  // the highlight, HighlightCondition and HighlightEnabled. The source must
  // be a text object: another kind raises EInvalidCast after the base copy.
  void Assign(const TkdView& source) override;
  void Draw(TCanvas* canvas) override;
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
};

// Font styles in the template's style word: 1 italic, 2 bold, 4 underline
// (strike-out is not stored).
uint16_t FontStylesToTemplateWord(TFontStyles styles);
TFontStyles TemplateWordToFontStyles(uint16_t word);
