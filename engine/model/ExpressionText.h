// The text a bracketed part of a text object's line stands for: the value
// of the part for the object being drawn, formatted by its display format.
// Also the shortcut by which an object whose first line names a blob field is
// filled straight from that field.
#pragma once

#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"

class TkdReportHost;
class TkdView;

// The value of a bracketed part as the current object shows it. The whole
// text is first resolved as one name (a field, a report value or a special
// value, blanks and all), and parsed as an expression only when that gives
// nothing. While aggregates are registered the plain text of the value is
// given; otherwise the value becomes the current value and is formatted by
// the current object's display format, and a text object whose value holds a
// line break is marked for line splitting. Any failure is recorded as the
// build error "Errore. " + its message and leaves result as it was; after a
// recorded build error nothing happens at all.
void GetExpressionText(TkdReportHost& report, std::string_view text, AnsiString& result);

// When the report's values bind a blob field and the first line of lines is
// "[" + a name + "]" naming a blob-type field (through a report value of the
// data-field kind, or as a field name or path), the view fills itself from
// that field (LoadFromField). Otherwise nothing happens.
void LoadViewFromBlob(TkdReportHost& report, const TStringList& lines, TkdView& view);
