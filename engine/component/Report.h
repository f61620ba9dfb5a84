// The report component: what an application places on a form to produce
// reports. It owns the template pages, the prepared pages, the named values,
// the designer's list of value names and the data sources made from a loaded
// template; it carries the report's settings and raises the events through
// which the application takes part in a build. The settings, events and the
// working state of a job are those of TkdReportHost (engine/core), the report
// as the engine's stages see it; each operation here hands the work to the
// stage that does it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/EngineState.h"
#include "engine/core/ReportHost.h"
#include "engine/language/Expr.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Currency.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"
#include "platform/system/Variant.h"

class TkdPages;
class TkdEMFPages;

// Designer options: a set of one member, kept as one byte (bit 1 << member).
enum TkdDsgOption : uint8_t { doSaveConfirm = 0 };
using TkdDsgOptions = uint8_t;
constexpr TkdDsgOptions DsgOptionBit(TkdDsgOption o) { return TkdDsgOptions(1u << o); }

class TkdReport : public TkdReportHost, public TkdIdentifierCallback {
 public:
  explicit TkdReport(TComponent* owner = nullptr);
  ~TkdReport() override;
  const char* ClassName() const override { return "TkdReport"; }

  // Empties the prepared pages; leaves one empty A4 portrait template page;
  // empties Data and Values; clears the template flags and file name; frees
  // the template's data sources.
  void Clear();

  // Setting a different text loads that template (or clears the report when
  // the text is empty); setting the same text does nothing.
  const AnsiString& AutoLoad() const { return autoLoad_; }
  void SetAutoLoad(const AnsiString& value);
  // Loads the template again when AutoLoad is set and the file's last-write
  // time has changed since it was loaded.
  void CheckAutoLoad() override;

  // The form property "Data": a 32-bit line count, then each line as a length
  // byte and its bytes. A line longer than 255 characters is written as its
  // first 255. Reading replaces Data; a short stream raises the read error.
  void WriteDataProperty(TStream& stream) const;
  void ReadDataProperty(TStream& stream);
  // "Data" is stored only when Data holds at least one line.
  bool DataPropertyStored() const;

  // Loads a template file. A name without any point gets ".kdf". With
  // ReportDir set only that folder is accepted (letters a-z compared without
  // case; a bare name is taken from ReportDir). A file missing as named is
  // looked for in the program's folder, or in PathFromExe when set. Raises
  // for a folder outside ReportDir and for a missing file. With AutoLoad set,
  // records AutoLoadPath (the file found) and AutoLoadTime. Does not clear
  // the report first.
  void LoadFromFile(const AnsiString& fileName);
  // Reads a template from the stream's position: the template pages and
  // their objects are replaced; data sources are added to DataSources;
  // values and Data are replaced by a values record; the header flags as far
  // as the header is read. A body that cannot be read is reported through
  // the diagnostics (the "Errore" box unless the program takes them) and
  // leaves the data sources freed and one empty page. An invalid data-source
  // name raises to the caller, leaving one empty page.
  void LoadFromStream(TStream& stream);
  // Writes the template at the stream's position in the current version and
  // sets LoadedVersion to it.
  void SaveToStream(TStream& stream) const;

  // The prepared pages as a prepared-report file; a name without any point
  // gets ".kdp". Loading replaces the prepared pages (bad input raises and
  // keeps them); saving replaces the file whole.
  void LoadPreparedReport(const AnsiString& fileName);
  void SavePreparedReport(const AnsiString& fileName);

  // Progress with the 1-based page number n: OnProgress when assigned,
  // otherwise (with ShowProgress) the progress dialog's label.
  void DoProgress(int n);
  // Start of a build pass: OnBeginDoc, then the values are bound.
  void DoBeginDoc();
  // Binds the values of kind vkDataField to their data set and field.
  void BindValues();
  // Empties DataSources: sources made from a template are freed, those that
  // belong to a form only leave the list.
  void FreeDatasets();

  // Building: the prepared pages from the template, in one pass or a
  // counting pass and a drawing pass, under the progress dialog unless
  // OnProgress is assigned or ShowProgress is off. False when the build
  // recorded an error, when a single-pass build under the dialog ended with
  // Cancel, when a handler's exception under the dialog stopped the counting
  // pass (which leaves no pages), and when another build, print or export
  // job is running.
  bool PrepareReport();
  // One pass and what follows it (the dialog's work routine).
  void BuildStep(TObject* sender);
  // One pass over every template page.
  void DoBuildReport() override;

  // Build, then the preview (or the error box); the prepared pages are
  // freed afterwards.
  void ShowReport();
  // Opens a window of the registered preview class on the prepared pages.
  void ShowPreparedReport();
  // Prints pages firstPage..lastPage (1-based, inclusive); reverse prints
  // them last first. A range with no page in it prints no sheet.
  void PrintPreparedReport(int firstPage, int lastPage, int copies, bool collate, bool reverse = false);
  // The dialog's work routine while printing.
  void PrintJobStep(TObject* sender);
  void DoPrintReport(int firstPage, int lastPage, int copies, bool collate, bool reverse = false);

  // Hands the text of the prepared pages (built first when there are none)
  // to a new filter of filterClass writing the file fileName, under the
  // export dialog. Errors before the dialog is up (a failed build among
  // them) reach the caller; the file is closed on every way out. Refused
  // while another build, print or export job runs.
  void ExportTo(TkdExportFilterClass filterClass, const AnsiString& fileName);
  // The export dialog's work: the page loop (sender: the dialog, unused).
  void ExportPages(TObject* sender);

  // The parser's identifier callback.
  void ResolveIdentifier(std::string_view name, const TStringList* params, Variant& value) override;

  // What the stages below ask of the component (TkdReportHost): the pages
  // it owns, a new report for a preview's private copy, the parser's names.
  TkdPages* TemplatePages() const override { return Pages.get(); }
  TkdEMFPages* PreparedPages() const override { return EMFPages.get(); }
  std::unique_ptr<TkdReportHost> NewReport(TComponent* owner) const override;
  void UseAsValueCallback() override { SetValueCallback(this); }

  // Published settings (the others are the host's).
  TkdDsgOptions DesignerOptions = DsgOptionBit(doSaveConfirm);
  AnsiString AutoLoadPath;
  TDateTime AutoLoadTime = 0;
  std::unique_ptr<TkdPages> Pages;
  std::unique_ptr<TkdEMFPages> EMFPages;
  AnsiString TemplateDir;
  AnsiString TemplateFileName;

 private:
  AnsiString autoLoad_;
};

// A file's last-write time as a local date-time value, to the millisecond;
// 0 when the file cannot be found.
TDateTime FileModifiedTime(const AnsiString& fileName);
