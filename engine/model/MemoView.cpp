#include "engine/model/MemoView.h"

#include <QScopeGuard>
#include <algorithm>

#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/language/FormatValue.h"
#include "engine/model/ExpressionText.h"
#include "engine/core/ReportHost.h"
#include "engine/model/ModelState.h"
#include "engine/model/TemplateIO.h"
#include "platform/data/Field.h"
#include "platform/graphics/Canvas.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Variant.h"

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

TkdMemoView::TkdMemoView(TkdReportHost* report) : TkdCustomMemoView(report, "Memo") {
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

int64_t TkdCustomMemoView::HeightForLines(int64_t lines, int32_t lineH) {
  ComputeInnerRect();
  // Painting stops at the bottom of the text clip, one pixel above the inner
  // rectangle's bottom.
  const int64_t belowClip = int64_t(Top) + Height - (int64_t(InnerRect.Bottom) - 1);
  return lines * lineH + InsetY + std::max<int64_t>(InsetY, belowClip);
}

int64_t TkdCustomMemoView::LinesForHeight(int32_t lineH) {
  ComputeInnerRect();
  // As painting counts them: a line fits while its foot stays within the
  // text clip, one pixel above the inner rectangle's bottom.
  const int64_t room = int64_t(InnerRect.Bottom) - 1 - Top - InsetY;
  return lineH > 0 && room > 0 ? room / lineH : 0;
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
  TkdReportHost* report = Engine().CurrentReport;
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

namespace {

// Puts back what a draw may change on the object, whatever way the draw
// ends: Options, the highlighted font style, font colour and background, and
// the normalised HighlightEnabled of a printed draw.
class DrawRestorer {
 public:
  DrawRestorer(TkdMemoView& memo, bool printedDraw)
      : memo_(memo), options_(memo.Options), printedDraw_(printedDraw) {}
  DrawRestorer(const DrawRestorer&) = delete;
  DrawRestorer& operator=(const DrawRestorer&) = delete;
  ~DrawRestorer() {
    if (highlighted_) {
      memo_.Font.SetStyle(style_);
      memo_.Font.SetColor(color_);
      memo_.BackColor = back_;
    }
    if (printedDraw_) memo_.HighlightEnabled = memo_.HighlightWasEnabled ? -1 : 0;
    memo_.Options = options_;
  }
  void ApplyHighlight() {
    style_ = memo_.Font.Style();
    color_ = memo_.Font.Color();
    back_ = memo_.BackColor;
    highlighted_ = true;
    memo_.Font.SetStyle(memo_.HighlightStyle);
    memo_.Font.SetColor(memo_.HighlightFontColor);
    memo_.BackColor = memo_.HighlightFillColor;
  }

 private:
  TkdMemoView& memo_;
  const uint16_t options_;
  const bool printedDraw_;
  bool highlighted_ = false;
  TFontStyles style_ = 0;
  TColor color_ = clBlack;
  TColor back_ = clNoColor;
};

void DrawRedCross(TCanvas& canvas, const TkdView& view) {
  canvas.Pen().SetColor(TColor(0x0000FF));
  canvas.Pen().SetWidth(2);
  canvas.Pen().SetStyle(psSolid);
  canvas.MoveTo(view.Left, view.Top);
  canvas.LineTo(view.Left + view.Width, view.Top + view.Height);
  canvas.MoveTo(view.Left + view.Width, view.Top);
  canvas.LineTo(view.Left, view.Top + view.Height);
}

}  // namespace

bool TkdMemoView::HighlightConditionHolds() {
  try {
    Variant value;
    EvaluateExpression(HighlightCondition, value);
    return VarEquals(value, Variant(1));
  } catch (...) {
    // Whatever went wrong, the object prints plainly and the build learns why.
    ReportBuildError(HighlightErrorText);
    return false;
  }
}

void TkdMemoView::Draw(TCanvas* canvas) {
  EngineState& engine = Engine();
  ModelState().LastTextHeight = 0;
  const bool printing = engine.RenderMode == 1;
  if (printing && !Visible) return;
  AttachCanvas(canvas);
  const bool measuring = RenderPass == 1;
  const bool laysOut = RenderPass <= 1;
  DrawRestorer restorer(*this, printing && !measuring);

  if (!(printing && RenderPass == 3)) ResumeLine = 0;
  if (laysOut) HighlightWasEnabled = HighlightEnabled != 0 ? 1 : 0;

  bool expand = !printing || laysOut;
  if (printing && laysOut) {
    TkdReportHost* report = engine.CurrentReport;
    if (report && report->ValueBoundToBlob) {
      WorkText.Assign(Lines);
      const AnsiString first = Lines.Count() > 0 ? Lines.Strings(0) : AnsiString();
      LoadViewFromBlob(*report, Lines, *this);
      // A first line other than the template's: the field's text is in
      // WorkText and is printed as it stands.
      if (WorkText.Count() > 0 && WorkText.Strings(0) != first) expand = false;
    }
  }
  if (expand) ExpandText();

  if (printing && !measuring && HighlightEnabled != 0 && HighlightConditionHolds()) restorer.ApplyHighlight();

  ComputeInnerRect();
  if (WorkText.Count() > 0) {
    if (laysOut) LayoutText();
    if (!measuring) {
      PaintBackground();
      PaintBorder();
      if (!engine.SuppressOutput) PaintText();
    }
  } else if (!measuring) {
    const TkdBand* band = ParentBand;
    // An empty stretching object's frame grows with its band (a band of no
    // height gives no ratio, and the object keeps its own).
    if (Lines.Count() == 0 && IsStretched() && SavedHeight == Height && band && band->Stretch && band->Height != 0) {
      const int32_t own = Height;
      Height = int32_t(RoundHalfEven(double(Height) * band->ActualHeight / band->Height));
      const auto heightBack = qScopeGuard([this, own] { Height = own; });
      PaintBackground();
      PaintBorder();
    } else {
      PaintBackground();
      PaintBorder();
    }
  }
  if (measuring && IsStretched()) engine.MeasuredBottom = std::max(engine.MeasuredBottom, Top + ModelState().LastTextHeight + 2);
  if (!Visible && Canvas && !engine.SuppressOutput) DrawRedCross(*Canvas, *this);
  if (measuring) MeasuredHeight = ModelState().LastTextHeight;
}

void TkdMemoView::LoadFromField(TField* field) {
  WorkText.Clear();
  if (field && !field->IsNull()) WorkText.SetText(field->AsString());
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
