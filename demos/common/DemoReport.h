// The report component of the demo programs' main form: kdReport1, owned by
// the form, with the form's settings, loading the program's template on the
// form's OnCreate and passing every object about to be drawn to the form's
// draw handler. Building and showing a report stay behind the form's
// ReportHooks::ShowReport until the engine offers them.
#pragma once

class TkdReport;
class TDemoMainForm;

// The engine-wide state, started before the main form exists and freed when
// the application is about to quit (before the form and its report go).
void StartReportEngine();

// Creates kdReport1 on the form and fills the form's report hooks; call it
// before the form's construction is finished (AfterConstruction).
TkdReport* AttachDemoReport(TDemoMainForm& form);
