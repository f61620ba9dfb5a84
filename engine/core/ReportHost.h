// The report as every stage of the engine sees it. The report component
// (TkdReport, engine/component) is the one implementation: it owns the
// template pages and the prepared pages, which stages above this one define,
// and hands them out through this interface. Its settings, its events and
// the working state of a build, print or export job live here, so that the
// model, the page builder, the print job and export read and raise them
// without knowing the component; whatever they need of the component itself
// (a build pass an application may override, the template's automatic
// reload, answering the parser's names, a new report for a preview's private
// copy) goes through the operations declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/EngineState.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Component.h"
#include "platform/system/Lists.h"
#include "platform/system/Variant.h"

class TkdPages;
class TkdEMFPages;
class TkdPage;
class TkdView;
class TkdValues;
class TkdExportFilter;
class TDataSet;

// The report's data sources by name: sorted, letter case ignored, a name
// listed once. A source made from a template belongs to the list (added as
// a std::unique_ptr) and is freed when it leaves it; one that belongs to a
// form is only listed.
using TkdDataSourceList = TObjectStringList<TComponent>;

// What a band did with its data source, as OnDataSetWork reports it.
enum TkdDataSetOperation : uint8_t {
  dwoStart = 0,
  dwoFinish = 1,
  dwoFirst = 2,
  dwoNext = 3,
  dwoPrior = 4,
};

// Events; each is raised only when assigned.
using TBeginDocEvent = std::function<void()>;
using TEndDocEvent = std::function<void()>;
using TBeginPageEvent = std::function<void(int pg)>;
using TEndPageEvent = std::function<void(int pg)>;
using TOnDrawObject = std::function<void(TkdView* view)>;
using TDetailEvent = std::function<void(const AnsiString& parName, Variant& parValue)>;
using TFunctionEvent = std::function<void(const AnsiString& name, const Variant& p1, const Variant& p2,
                                          const Variant& p3, Variant& val)>;
using TProgressEvent = std::function<void(int n)>;
using TOnBeforePrint = std::function<void(bool& continuePrinting)>;
using TOnAfterPrint = std::function<void()>;
using TDataSetWorkEvent = std::function<void(const AnsiString& bandName, TDataSet* dataSet, int& recordCount,
                                             TkdDataSetOperation operation)>;

class TkdReportHost : public TComponent {
 public:
  ~TkdReportHost() override;
  TkdReportHost(const TkdReportHost&) = delete;
  TkdReportHost& operator=(const TkdReportHost&) = delete;

  // The report's template pages and prepared pages (none only while the
  // report is being destroyed).
  virtual TkdPages* TemplatePages() const = 0;
  virtual TkdEMFPages* PreparedPages() const = 0;
  // One pass over every template page; an application's report may
  // override it.
  virtual void DoBuildReport() = 0;
  // Loads the template again when it is loaded automatically and its file
  // has changed since.
  virtual void CheckAutoLoad() = 0;
  // Makes the report the expression parser's identifier callback (the
  // report answers the names of expressions; every build takes it back).
  virtual void UseAsValueCallback() = 0;
  // A new report of the same kind with default settings and no handlers,
  // owned by owner.
  virtual std::unique_ptr<TkdReportHost> NewReport(TComponent* owner) const = 0;

  // The draw events around each object a build prints.
  void DoDrawObject(TkdView* view) {
    if (OnDrawObject) OnDrawObject(view);
  }
  void DoDrawedObject(TkdView* view) {
    if (OnDrawedObject) OnDrawedObject(view);
  }

  int32_t PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int32_t value) { pixelsPerInch_ = value; }

  // Published settings.
  AnsiString PathFromExe;
  bool Scaled = true;
  bool DisableDataSetControls = true;
  bool ModalPreview = true;
  // Value categories and names for the designer ("Categoria1", " Pagina").
  std::unique_ptr<TStringList> Data;
  std::unique_ptr<TkdValues> Values;
  AnsiString Title;
  bool ShowProgress = true;
  AnsiString ReportDir;

  TDataSetWorkEvent OnDataSetWork;
  TBeginDocEvent OnBeginDoc;
  TOnBeforePrint OnBeforePrint;
  TOnAfterPrint OnAfterPrint;
  TOnDrawObject OnDrawObject;
  TOnDrawObject OnDrawedObject;
  TEndDocEvent OnEndDoc;
  TBeginPageEvent OnBeginPage;
  TEndPageEvent OnEndPage;
  TDetailEvent OnGetValue;
  TProgressEvent OnProgress;
  TFunctionEvent OnUserFunction;

  // Working state.
  TkdExportFilter* ExportFilter = nullptr;
  int32_t PrintFirstPage = 0, PrintLastPage = 0, PrintCopies = 0;
  bool PrintCollate = false;
  bool PrintReverse = false;
  TkdPage* BuildPage = nullptr;
  // Data-source name -> TkdDataset (none only while the report is being
  // destroyed).
  std::unique_ptr<TkdDataSourceList> DataSources;
  bool ValueBoundToBlob = false;
  bool Terminated = false;
  // 16-bit truth values from the template (nonzero is true).
  int16_t DoublePass = 0;
  int16_t InterleavePages = 0;
  int16_t InterleavedPageNumbers = 0;
  bool FinalPass = false;

 protected:
  // Creates the data-source list, Data and the values; the pixels per inch
  // are the screen's.
  explicit TkdReportHost(TComponent* owner);

 private:
  int32_t pixelsPerInch_ = 96;
};

// The report whose build or print job runs, and whose prepared pages a build
// fills: the master report, else the current one; none outside a job.
inline TkdReportHost* RunningReport() {
  const EngineState& engine = Engine();
  return engine.MasterReport ? engine.MasterReport : engine.CurrentReport;
}

// The running report has been asked to stop: Cancel, or a recorded build
// error. Inline: the record loops ask it for every record.
inline bool BuildTerminated() {
  const TkdReportHost* report = RunningReport();
  return report && report->Terminated;
}

// A function library an application can register: a sorted list of function
// names and the routine that computes them.
class TkdFunctionLibrary : public TObject {
 public:
  TkdFunctionLibrary();
  // fno: the name's index in List.
  virtual void DoFunction(int fno, const Variant& p1, const Variant& p2, const Variant& p3, Variant& val) = 0;
  TStringList List;
};

// Asks a library for a function: true (and Val set) when the library knows
// the name, false with Val left alone otherwise.
bool CallFunctionLibrary(TkdFunctionLibrary& library, std::string_view name, const Variant& p1, const Variant& p2,
                         const Variant& p3, Variant& val);
