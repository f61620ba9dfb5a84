// The report component of the demo programs' main form: kdReport1, owned by
// the form, with the form's settings, loading the program's template on the
// form's OnCreate, passing every object about to be drawn to the form's
// draw handler, and building and showing the report (kdReport1->ShowReport)
// on the form's Report button.
#pragma once

class TkdReport;
class TDemoMainForm;

// The engine-wide state, started before the main form exists and freed when
// the application is about to quit (before the form and its report go).
void StartReportEngine();

// Creates kdReport1 on the form and fills the form's report hooks; call it
// before the form's construction is finished (AfterConstruction).
TkdReport* AttachDemoReport(TDemoMainForm& form);
