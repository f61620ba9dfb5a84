// The main form both demo programs share: a navigator and a grid over the
// records of "Demo.xml" beside the executable, and a "Report" button. Each
// program derives its TForm1 from it and adds its own draw handler and
// template name.
//
// The data file is never lost: it is loaded under its own guard (also when
// the template failed), and a save that would replace a file whose records
// were not loaded (damaged, unreadable, or made by someone else after start)
// first moves that file aside to a backup name and tells the user. Both
// programs started from one folder share the file: a save that finds it
// changed on disk since this program last read or wrote it asks first
// whether to reload it (dropping the change just made) or to overwrite it.
//
// What the user typed is not lost on closing either: a record being typed
// is posted and saved as leaving its row would, and records a failed save
// left only in memory are saved again. When that cannot be done, the user
// is told why and asked whether to close without them; the window stays
// open unless the answer is yes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/data/ClientDataSet.h"
#include "platform/forms/DBGrid.h"
#include "platform/forms/DBNavigator.h"
#include "platform/forms/Form.h"

// What a draw handler reads and changes on a report object about to be
// drawn: its whole name and its visibility.
class TDrawnObject {
 public:
  virtual ~TDrawnObject() = default;
  virtual const AnsiString& Name() const = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
};

// The report component's part in the form: loading the template when the
// form is created, and building and previewing the report on "Report". The
// component itself (title, values, draw event bound to kdReport1DrawObject)
// fills these when it is placed on the form; left empty, the form works
// without reports.
struct ReportHooks {
  std::function<void(const AnsiString& fileName)> LoadFromFile;
  std::function<void()> ShowReport;
};

class TDemoMainForm : public TForm {
 public:
  // templateFileName: the program's template, looked up beside the executable.
  explicit TDemoMainForm(const char* templateFileName);
  const char* ClassName() const override { return "TForm1"; }

  // Settings of the report component placed on the form.
  static constexpr const char* ReportTitle = "Vorta Report Footer Demo";
  static constexpr bool ReportDisableDataSetControls = false;

  // Components, in creation order, named as on the form.
  TDBNavigator* DBNavigator1;
  TDBGrid* DBGrid1;
  TPanel* Panel1;
  TButton* Button1;
  TClientDataSet* ClientDataSet1;
  TStringField* ClientDataSet1Nome;
  TStringField* ClientDataSet1Cognome;
  TCurrencyField* ClientDataSet1Prezzo;
  TDataSource* DataSource1;
  ReportHooks Report;

  // Handlers.
  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ClientDataSet1AfterPost(TDataSet* DataSet);
  void ClientDataSet1AfterDelete(TDataSet* DataSet);
  void Button1Click(TObject* Sender);
  virtual void kdReport1DrawObject(TDrawnObject& View) = 0;

  AnsiString DataFileName() const;
  AnsiString TemplateFileName() const;

 private:
  // The data file as this program last read or wrote it.
  struct FileSeen {
    enum Kind : uint8_t { Absent, Unreadable, Read } kind = Absent;
    size_t size = 0;
    size_t hash = 0;
    bool operator==(const FileSeen&) const = default;
    static FileSeen Of(std::string_view bytes);
    static FileSeen Look(const AnsiString& fileName);
  };

  void LoadData();
  // Saves the records; a failure raises, after putting the focus back in
  // the grid's cell, where the user meets the error. A file changed on disk
  // that the user chose to reload but that could not be read is a failure
  // too, already shown: it raises nothing and leaves unsaved_ set.
  void SaveData();
  void WriteData();

  const char* templateFileName_;
  // Whether the records of the file on disk are the ones in the data set.
  bool dataFileLoaded_ = false;
  // The last save failed: records in memory are not in the file yet.
  bool unsaved_ = false;
  // Why the data file could not be read the last time it was loaded.
  AnsiString loadError_;
  FileSeen seen_;
};

// Renames fileName to the first free name among fileName + ".bak",
// ".bak2", ".bak3" ... without ever replacing a file; returns the name
// taken. Raises EWriteError when the file cannot be moved.
AnsiString MoveFileAside(const AnsiString& fileName);
