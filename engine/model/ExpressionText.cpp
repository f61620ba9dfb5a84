/*
 * Turns a bracketed part of a text line into display text, and lets a text object load straight
 * from a blob field named on its first line. GetExpressionText resolves the text as a name and
 * falls back to expression evaluation, then formats the result. LoadViewFromBlob binds a bracketed
 * first line to a field through a report value or a field path.
 */
#include "engine/model/ExpressionText.h"

#include <exception>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/core/Values.h"
#include "engine/language/Expr.h"
#include "engine/language/FormatValue.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/DataPaths.h"
#include "engine/model/MemoView.h"
#include "engine/model/ModelState.h"
#include "engine/model/Resolve.h"
#include "engine/model/View.h"
#include "platform/data/Field.h"

void GetExpressionText(TkdReportHost& report, std::string_view text, AnsiString& result) {
  EngineState& engine = Engine();
  // A build that has already failed produces no further text or errors.
  if (engine.BuildErrorFlag) return;
  try {
    Variant value;
    ResolveReportIdentifier(report, text, nullptr, value);
    // Parsing is used only when the name lookup leaves the value empty, so text that resolves as a
    // name is never parsed as an expression.
    if (value.IsEmpty()) EvaluateExpression(text, value);
    // While aggregates are being registered, the plain text is returned and CurrentValue is left
    // untouched.
    if (ModelState().AggregateSourceBand) {
      result = VarToStr(value);
      return;
    }
    engine.CurrentValue = value;
    TkdView* view = engine.CurrentView;
    AnsiString formatted = view ? FormatValue(value, view->DisplayFormat, view->FormatText) : FormatValue(value, 0, {});
    if (TkdCustomMemoView* memo = view ? view->AsCustomMemo() : nullptr; memo && formatted.find("\r\n") != AnsiString::npos)
      memo->HasLineBreaks = 1;
    result = std::move(formatted);
  } catch (const std::exception& e) {
    ReportBuildException(e);
  }
}

void LoadViewFromBlob(TkdReportHost& report, const TStringList& lines, TkdView& view) {
  if (!report.ValueBoundToBlob || lines.Count() == 0) return;
  const AnsiString& first = lines[0];
  // The first line must have at least three characters and start with '['.
  if (first.size() <= 2 || first[0] != '[') return;
  const size_t close = first.rfind(']');
  const std::string_view name =
      close == AnsiString::npos ? std::string_view() : std::string_view(first).substr(1, close - 1);
  TDataSet* dataSet = nullptr;
  TField* field = nullptr;
  // A report value of that name takes precedence; one of another kind binds no field and skips the
  // path lookup.
  if (const TkdValue* value = report.Values->FindValue(name))
    field = value->Kind == vkDataField ? value->BoundField : nullptr;
  else
    ResolveFieldName(name, dataSet, field);
  if (field && IsBlobFieldType(field->DataType())) view.LoadFromField(field);
}
