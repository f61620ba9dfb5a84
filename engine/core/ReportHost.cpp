#include "engine/core/ReportHost.h"

#include "engine/core/Values.h"
#include "platform/forms/Application.h"

TkdReportHost::TkdReportHost(TComponent* owner) : TComponent(owner) {
  pixelsPerInch_ = Screen().PixelsPerInch();
  DataSources = std::make_unique<TkdDataSourceList>();
  // The list is sorted, ignores case and drops duplicates, so each source name appears once
  // whatever its case.
  DataSources->SetSorted(true);
  DataSources->SetCaseSensitive(false);
  DataSources->SetDuplicates(dupIgnore);
  Data = std::make_unique<TStringList>();
  Values = std::make_unique<TkdValues>();
}

TkdReportHost::~TkdReportHost() = default;

TkdFunctionLibrary::TkdFunctionLibrary() { List.SetSorted(true); }

bool CallFunctionLibrary(TkdFunctionLibrary& library, std::string_view name, const Variant& p1, const Variant& p2,
                         const Variant& p3, Variant& val) {
  // The list is sorted by the library's constructor, and the index found here is the fno that
  // DoFunction receives.
  const int index = library.List.IndexOf(name);
  if (index < 0) return false;
  library.DoFunction(index, p1, p2, p3, val);
  return true;
}
