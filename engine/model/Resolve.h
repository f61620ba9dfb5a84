// How the report gives every name of an expression its value: report values
// (with the application's OnGetValue first), PI, data fields, data-set names,
// the special values, the built-in functions, COUNT and the aggregates,
// registered function libraries and, last, the application's OnUserFunction.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/model/View.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

class TkdReportHost;
class TkdBand;
class TkdPage;

// The special values by the SpecialIndex of a report value (index 1, an
// expression, has no keyword). The same words are names in expressions.
inline constexpr std::string_view SpecialValueKeywords[9] = {
    "PAGE#", "", "DATE", "TIME", "LINE#", "LINETHROUGH#", "COLUMN#", "CURRENT#", "TOTALPAGES"};

// The identifier callback of the report: Value is set to what Name resolves
// to, and left empty when nothing resolves it. params: the raw argument texts
// of a call, nullptr for a plain name. Misused functions are recorded as
// build errors; once a build error is recorded every name resolves to
// nothing. A truth value becomes the integer 1 or 0.
void ResolveReportIdentifier(TkdReportHost& report, std::string_view name, const TStringList* params, Variant& value);

// While one lives (a build pass), each plain name is looked up once per
// place it is asked from (report, template page and the kind of band that
// holds the object being drawn): later asks read its value the same way,
// from the same field, report value or special value, without looking again.
// The application's OnGetValue (for a report value) and the last resorts
// (function libraries, OnUserFunction) are still asked every time they would
// be. What was found is dropped when the report's values or the fields of a
// data set change, and when the outermost scope ends.
class TkdResolvedNamesScope {
 public:
  TkdResolvedNamesScope();
  ~TkdResolvedNamesScope();
  TkdResolvedNamesScope(const TkdResolvedNamesScope&) = delete;
  TkdResolvedNamesScope& operator=(const TkdResolvedNamesScope&) = delete;
};

// Whether the current object's design position lies within the x-span of the
// current page's band of that kind (table bands).
bool ViewWithinBandX(uint8_t bandKind);
// Whether it lies within the y-span of the report footer, page footer, master
// footer or column footer of the current page.
bool ViewWithinFooter();
// The 1-based place of a prepared page in the interleaved order; pages the
// order does not hold keep their own number.
int32_t InterleavedPageNumber(int32_t pageIndex);

// While it lives, expressions are evaluated as an object of the band would
// evaluate them: the band's page and the band are current, and a stand-in
// object of the band's kind is the current object. Nothing without a band.
// The previous state comes back when it ends.
class TkdBandScope {
 public:
  explicit TkdBandScope(TkdBand* band);
  ~TkdBandScope();
  TkdBandScope(const TkdBandScope&) = delete;
  TkdBandScope& operator=(const TkdBandScope&) = delete;

 private:
  class StandIn : public TkdView {
   public:
    StandIn() : TkdView(nullptr, {}) {}
    void Draw(TCanvas*) override {}
  };
  bool active_ = false;
  TkdPage* savedPage_ = nullptr;
  TkdBand* savedBand_ = nullptr;
  TkdView* savedView_ = nullptr;
  std::optional<StandIn> standIn_;
};
