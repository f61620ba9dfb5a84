/*
 * Records the first build error of a run as one message naming the object, the band and the
 * template page, then marks the master report as terminated so the build stops.
 */
#include "engine/model/BuildErrors.h"

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/model/Band.h"
#include "engine/model/View.h"
#include "platform/system/Exceptions.h"

void ReportBuildError(const AnsiString& text) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  engine.BuildErrorFlag = 1;
  AnsiString message = "Si \xE8" " verificato un errore durante la fase di preparazione";
  if (!text.empty()) message += "\r" + text;
  // The object is named only while its parent band is the current band, so a view left over from
  // another band stays out of the message.
  if (engine.CurrentView && engine.CurrentView->ParentBand == engine.CurrentBand)
    message += "\rOggetto: " + engine.CurrentView->Name;
  if (const TkdBand* band = engine.CurrentBand) {
    message += "\rBanda: ";
    if (band->Kind < engine.BandNames.size()) message += engine.BandNames[band->Kind];
  }
  message += "\rPagina: " + IntToStr(engine.TemplatePageNo);
  engine.BuildErrorText = std::move(message);
  if (engine.MasterReport) engine.MasterReport->Terminated = true;
}

void ReportBuildException(const std::exception& e) {
  ReportBuildError("Errore. " + ExceptionMessage(e));
}
