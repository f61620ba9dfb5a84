/*
 * Makes template objects by kind tag for the engine's current report, and keeps the add-in class
 * list in the engine-wide state. Add-in records are matched against that list by exact class name,
 * so when a name is registered twice the earlier entry wins.
 */
#include "engine/model/ObjectFactory.h"

#include <utility>

#include "engine/model/BandView.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineState.h"
#include "engine/model/MemoView.h"
#include "engine/model/PictureView.h"
#include "engine/model/SubReportView.h"
#include "platform/system/Exceptions.h"

std::unique_ptr<TkdView> CreateObjectByKind(uint8_t kind, std::string_view className) {
  EngineState& engine = Engine();
  TkdReportHost* report = engine.CurrentReport;
  switch (kind) {
    case okMemo:
      return std::make_unique<TkdMemoView>(report);
    case okPicture:
      return std::make_unique<TkdPictureView>(report);
    case okBand:
      return std::make_unique<TkdBandView>(report);
    case okSubReport:
      return std::make_unique<TkdSubReportView>(report);
    case okAddIn:
      // Entries without a create function are skipped, so a later entry of the same name can
      // serve. A create that returns null is passed on as null, with no message.
      for (const TkdAddInObjectInfo& entry : engine.AddInRegistry) {
        if (entry.ClassName != className || !entry.Create) continue;
        std::unique_ptr<TkdView> view = entry.Create(report);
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

bool RegisterAddInObject(const AnsiString& className,
                         std::function<std::unique_ptr<TkdView>(TkdReportHost* report)> create) {
  std::vector<TkdAddInObjectInfo>& registry = Engine().AddInRegistry;
  // The cap is the only check here: duplicate names are appended as well.
  if (registry.size() >= size_t(MaxRegistryEntries)) return false;
  registry.push_back(TkdAddInObjectInfo{className, std::move(create)});
  return true;
}

AnsiString AddInClassName(const TkdView& view) { return view.ClassName(); }
