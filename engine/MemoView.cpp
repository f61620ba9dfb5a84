#include "engine/MemoView.h"

#include "engine/EngineState.h"
#include "engine/FormatValue.h"
#include "engine/Report.h"
#include "engine/TemplateIO.h"
#include "platform/system/Exceptions.h"

uint16_t FontStylesToTemplateWord(TFontStyles styles) {
  uint16_t word = 0;
  if (styles & fsItalic) word |= 1;
  if (styles & fsBold) word |= 2;
  if (styles & fsUnderline) word |= 4;
  return word;
}

TFontStyles TemplateWordToFontStyles(uint16_t word) {
  TFontStyles styles = 0;
  if (word & 1) styles |= fsItalic;
  if (word & 2) styles |= fsBold;
  if (word & 4) styles |= fsUnderline;
  return styles;
}

TkdMemoView::TkdMemoView(TkdReport* report) : TkdCustomMemoView(report, "Memo") {
  ObjectKind = okMemo;
  Font.SetColor(clBlack);
  Font.SetName("Arial");
  Font.SetSize(10);
  Font.SetStyle(0);
  // The character height plus 2 (the height of a font given in points is
  // negative): 15 for Arial 10 at 96 pixels per inch.
  LineHeight = 2 - Font.Height();
}

void TkdMemoView::Assign(const TkdView& source) {
  TkdView::Assign(source);
  const auto* memo = dynamic_cast<const TkdMemoView*>(&source);
  if (!memo) throw EInvalidCast(SysMessages::InvalidCast);
  if (memo == this) return;
  Font.SetName(memo->Font.Name());
  Font.SetSize(memo->Font.Size());
  Font.SetStyle(memo->Font.Style());
  Font.SetColor(memo->Font.Color());
  Alignment = memo->Alignment;
  HighlightStyle = memo->HighlightStyle;
  HighlightFontColor = memo->HighlightFontColor;
  HighlightFillColor = memo->HighlightFillColor;
  HighlightCondition = memo->HighlightCondition;
  HighlightEnabled = memo->HighlightEnabled;
}

void TkdMemoView::ExpandText() {
  WorkText.Clear();
  const bool printing = Engine().RenderMode == 1;
  for (int i = 0; i < Lines.Count(); ++i) {
    if (!printing) {
      WorkText.Add(Lines.Strings(i));
      continue;
    }
    AnsiString line = Lines.Strings(i);
    ExpandVariables(line);
    WorkText.Add(line);
  }
}

void TkdMemoView::ExpandVariables(AnsiString& line) {
  TkdReport* report = Engine().CurrentReport;
  if (!report) return;
  int i = 1;  // 1-based, as the bracket scan counts
  for (;;) {
    while (i < int(line.size()) && line[size_t(i - 1)] != '[') ++i;
    int stop = i;
    const AnsiString text = FindBracketPart(line, i, stop);
    if (stop == i) return;
    AnsiString value;
    GetExpressionText(*report, text, value);
    line.replace(size_t(i - 1), size_t(stop - i + 1), value);
    i += int(value.size());
  }
}

void TkdMemoView::Draw(TCanvas* canvas) {
  // Text objects are laid out and painted by the text drawing; the template
  // record and the object's data do not depend on it.
}

void TkdMemoView::LoadFromStream(TStream& stream) {
  TkdView::LoadFromStream(stream);
  {
    TStringList fontName;
    ReadStringList(stream, fontName);
    // A list without lines leaves the record unreadable (list-index error).
    Font.SetName(fontName.Strings(0));
  }
  // Plain reads: a field the stream no longer holds keeps its value.
  int32_t size = Font.Size();
  stream.ReadPlain(size);
  Font.SetSize(size);
  uint16_t style = FontStylesToTemplateWord(Font.Style());
  stream.ReadPlain(style);
  Font.SetStyle(TemplateWordToFontStyles(style));
  TColor color = Font.Color();
  stream.ReadPlain(color);
  Font.SetColor(color);
  stream.ReadPlain(Alignment);
  uint16_t highlightStyle = FontStylesToTemplateWord(HighlightStyle);
  stream.ReadPlain(highlightStyle);
  HighlightStyle = TemplateWordToFontStyles(highlightStyle);
  stream.ReadPlain(HighlightFontColor);
  stream.ReadPlain(HighlightFillColor);
  stream.ReadPlain(HighlightEnabled);
  HighlightCondition = ReadFirstLine(stream);
  // The oldest templates wrapped every text.
  if (Engine().LoadedVersion == OldestTemplateVersion) Options |= moWordWrap;
}

void TkdMemoView::SaveToStream(TStream& stream) const {
  TkdView::SaveToStream(stream);
  WriteOneLine(stream, Font.Name());
  stream.WriteValue(int32_t(Font.Size()));
  stream.WriteValue(FontStylesToTemplateWord(Font.Style()));
  stream.WriteValue(Font.Color());
  stream.WriteValue(Alignment);
  stream.WriteValue(FontStylesToTemplateWord(HighlightStyle));
  stream.WriteValue(HighlightFontColor);
  stream.WriteValue(HighlightFillColor);
  stream.WriteValue(HighlightEnabled);
  WriteOneLine(stream, HighlightCondition);
}
