#include "engine/model/ObjectFactory.h"

#include <utility>

#include "engine/model/BandView.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/model/PictureView.h"
#include "engine/model/SubReportView.h"
#include "platform/system/Exceptions.h"

TkdView* CreateObjectByKind(uint8_t kind, std::string_view className) {
  EngineState& engine = Engine();
  TkdReportHost* report = engine.CurrentReport;
  switch (kind) {
    case okMemo:
      return new TkdMemoView(report);
    case okPicture:
      return new TkdPictureView(report);
    case okBand:
      return new TkdBandView(report);
    case okSubReport:
      return new TkdSubReportView(report);
    case okAddIn:
      for (const TkdAddInObjectInfo& entry : engine.AddInRegistry) {
        if (entry.ClassName != className || !entry.Create) continue;
        TkdView* view = entry.Create(report);
        if (view) view->ObjectKind = okAddIn;
        return view;
      }
      ReportDiagnostic(TkdDiagnosticLevel::Error,
                       FactoryMessages::ObjectNotFound + AnsiString(className) + FactoryMessages::ObjectNotFoundTail,
                       FactoryMessages::ErrorCaption);
      throw EAbort();
    default:
      return nullptr;
  }
}

bool RegisterAddInObject(const AnsiString& className, std::function<TkdView*(TkdReportHost* report)> create) {
  std::vector<TkdAddInObjectInfo>& registry = Engine().AddInRegistry;
  if (registry.size() >= size_t(MaxRegistryEntries)) return false;
  registry.push_back(TkdAddInObjectInfo{className, std::move(create)});
  return true;
}

AnsiString AddInClassName(const TkdView& view) { return view.ClassName(); }
