#include "demos/common/MainForm.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/forms/Application.h"
#include "platform/system/Streams.h"
#include "platform/system/SystemErrors.h"

namespace {

constexpr const char* kDataFile = "Demo.xml";
constexpr const char* kWarningCaption = "Attenzione";

// A reason shown inside a question ends as a sentence: a full stop after a
// last letter or digit, none after one that already closes it ("?", ":", a
// quote, a bracket).
bool EndsInLetterOrDigit(std::string_view text) {
  if (text.empty()) return false;
  const auto c = static_cast<unsigned char>(text.back());
  return (c >= '0' && c <= '9') || AnsiUpperChar(c) != c || AnsiLowerChar(c) != c || c == 0xDF;  // 0xDF: sharp s
}

}  // namespace

TDemoMainForm::TDemoMainForm(const char* templateFileName) : templateFileName_(templateFileName) {
  SetName("Form1");
  SetCaption("Prova pi\xE8 di pagina e pi\xE8 di report");
  SetClientBounds(195, 160, 632, 255);
  // The form's font, with the metric-compatible families that stand in for
  // it where it is not installed, so the columns fit as designed.
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  f.setPixelSize(11);
  setFont(f);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  DBNavigator1 = new TDBNavigator(this, this);
  DBNavigator1->SetName("DBNavigator1");
  DBNavigator1->setFixedHeight(25);
  layout->addWidget(DBNavigator1);

  DBGrid1 = new TDBGrid(this, this);
  DBGrid1->SetName("DBGrid1");
  layout->addWidget(DBGrid1, 1);

  Panel1 = new TPanel(this, this);
  Panel1->SetName("Panel1");
  Panel1->setFixedHeight(41);
  layout->addWidget(Panel1);

  // The button keeps 8 pixels left, top and bottom and 12 right of the
  // panel's edges (its bevel included) as the panel grows.
  Button1 = new TButton(this, Panel1);
  Button1->SetName("Button1");
  Button1->SetCaption("Report");
  Button1->setFixedHeight(25);
  auto* panelLayout = new QHBoxLayout(Panel1);
  const int bevel = Panel1->frameWidth();
  panelLayout->setContentsMargins(8 - bevel, 8 - bevel, 12 - bevel, 8 - bevel);
  panelLayout->addWidget(Button1);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };

  ClientDataSet1 = new TClientDataSet(this);
  ClientDataSet1->SetName("ClientDataSet1");
  ClientDataSet1->FieldDefs().Add("Nome", ftString, 255);
  ClientDataSet1->FieldDefs().Add("Cognome", ftString, 255);
  ClientDataSet1->FieldDefs().Add("Prezzo", ftCurrency);

  ClientDataSet1Nome = new TStringField(this);
  ClientDataSet1Nome->SetName("ClientDataSet1Nome");
  ClientDataSet1Nome->SetFieldName("Nome");
  ClientDataSet1Nome->SetSize(255);
  ClientDataSet1Nome->SetDisplayWidth(35);
  ClientDataSet1Nome->SetDataSet(ClientDataSet1);

  ClientDataSet1Cognome = new TStringField(this);
  ClientDataSet1Cognome->SetName("ClientDataSet1Cognome");
  ClientDataSet1Cognome->SetFieldName("Cognome");
  ClientDataSet1Cognome->SetSize(255);
  ClientDataSet1Cognome->SetDisplayWidth(35);
  ClientDataSet1Cognome->SetDataSet(ClientDataSet1);

  ClientDataSet1Prezzo = new TCurrencyField(this);
  ClientDataSet1Prezzo->SetName("ClientDataSet1Prezzo");
  ClientDataSet1Prezzo->SetFieldName("Prezzo");
  ClientDataSet1Prezzo->SetDisplayWidth(25);
  ClientDataSet1Prezzo->DisplayFormat = "#,###.00";
  ClientDataSet1Prezzo->DefaultExpression = "0";
  ClientDataSet1Prezzo->SetDataSet(ClientDataSet1);

  DataSource1 = new TDataSource(this);
  DataSource1->SetName("DataSource1");
  DataSource1->SetDataSet(ClientDataSet1);

  DBNavigator1->SetDataSource(DataSource1);
  DBGrid1->SetDataSource(DataSource1);

  ClientDataSet1->AfterPost = [this](TDataSet* ds) { ClientDataSet1AfterPost(ds); };
  ClientDataSet1->AfterDelete = [this](TDataSet* ds) { ClientDataSet1AfterDelete(ds); };
  // Active from the start, holding the empty packet of the three fields.
  ClientDataSet1->CreateDataSet();

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
}

AnsiString TDemoMainForm::DataFileName() const { return Application().ExeFolder() + kDataFile; }

AnsiString TDemoMainForm::TemplateFileName() const { return Application().ExeFolder() + templateFileName_; }

void TDemoMainForm::FormCreate(TObject*) {
  // The template first, then the data, each under its own guard.
  if (Report.LoadFromFile) Application().HandleExceptions([this] { Report.LoadFromFile(TemplateFileName()); });
  LoadData();
}

TDemoMainForm::FileSeen TDemoMainForm::FileSeen::Of(std::string_view bytes) {
  return FileSeen{Read, bytes.size(), std::hash<std::string_view>{}(bytes)};
}

TDemoMainForm::FileSeen TDemoMainForm::FileSeen::Look(const AnsiString& fileName) {
  if (!FileExists(fileName)) return FileSeen{};
  try {
    return Of(ReadFileBytes(fileName));
  } catch (const Exception&) {
    return FileSeen{Unreadable};
  }
}

void TDemoMainForm::LoadData() {
  const AnsiString path = DataFileName();
  try {
    std::string bytes;
    try {
      bytes = ReadFileBytes(path);
    } catch (const Exception&) {
      seen_ = FileSeen{FileExists(path) ? FileSeen::Unreadable : FileSeen::Absent};
      throw;
    }
    // What is compared before a save is what was read, even when another
    // program writes the file while it is being loaded.
    seen_ = FileSeen::Of(bytes);
    ClientDataSet1->LoadFromBytes(bytes);
    dataFileLoaded_ = true;
    loadError_.clear();
  } catch (const Exception& e) {
    // Missing: the first save creates it. Present but unread: kept, and
    // moved aside before anything is saved in its place.
    dataFileLoaded_ = false;
    loadError_ = e.Message();
    Application().ShowException(e);
  }
}

void TDemoMainForm::SaveData() {
  try {
    unsaved_ = true;  // until the file holds what is in memory
    WriteData();
  } catch (const Exception&) {
    DBGrid1->ReturnToCell();
    throw;
  }
}

void TDemoMainForm::WriteData() {
  const AnsiString path = DataFileName();
  const FileSeen now = FileSeen::Look(path);
  if (now.kind != FileSeen::Absent && now != seen_) {
    // Another program (the other demo started from this folder) saved the
    // file since it was read or written here: the last save must not
    // silently undo the other one.
    const AnsiString name = ExtractFileName(path);
    const int answer = Ui().MessageBox(
        "Il file \"" + name + "\" \xE8 stato modificato da un altro programma dopo l'ultima lettura o scrittura.\n\n"
        "Ricaricarlo?\n"
        "S\xEC: si ricarica il file e la modifica appena fatta va persa.\n"
        "No: si sovrascrive il file con i dati mostrati e le modifiche dell'altro programma vanno perse.",
        kWarningCaption, MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
      LoadData();
      unsaved_ = !dataFileLoaded_;
      return;
    }
  }
  if (!dataFileLoaded_ && now.kind != FileSeen::Absent) {
    AnsiString backup = MoveFileAside(path);
    Ui().MessageBox("Il file \"" + ExtractFileName(path) +
                        "\" non era stato caricato: per non perderne il contenuto \xE8 stato rinominato in \"" +
                        ExtractFileName(backup) + "\".",
                    Application().Title, MB_OK | MB_ICONWARNING);
  }
  // The bytes written are the bytes the next save compares the file with.
  const std::string bytes = ClientDataSet1->SaveToBytes();
  WriteFileAtomic(path, bytes);
  dataFileLoaded_ = true;
  unsaved_ = false;
  seen_ = FileSeen::Of(bytes);
}

void TDemoMainForm::FormCloseQuery(TObject*, bool& CanClose) {
  AnsiString why;
  try {
    // A record being typed goes as leaving its row would take it: posted
    // (and so saved) when typed into, dropped when not.
    ClientDataSet1->CheckBrowseMode();
    if (unsaved_) SaveData();
    // A save can also fail without raising: the file changed on disk, the
    // user chose to reload it, and it could not be read (that error has
    // been shown). The records in memory are still not in the file.
    if (!unsaved_) return;
    why = loadError_;
  } catch (const Exception& e) {
    why = e.Message();
  }
  if (EndsInLetterOrDigit(why)) why += '.';
  const bool pending = ClientDataSet1->State() == dsEdit || ClientDataSet1->State() == dsInsert;
  AnsiString question;
  if (pending && unsaved_)
    question = "Il record non pu\xF2 essere salvato:\n" + why +
               "\nAnche le modifiche precedenti non sono state salvate.\n\n"
               "Chiudere la finestra senza salvarli?\n"
               "S\xEC: la finestra si chiude e vanno persi il record e le modifiche non salvate.\n"
               "No: la finestra resta aperta per correggere il record e le modifiche restano in memoria.";
  else if (pending)
    question = "Il record non pu\xF2 essere salvato:\n" + why +
               "\n\nChiudere la finestra senza salvarlo?\n"
               "S\xEC: la finestra si chiude e il record va perso.\n"
               "No: la finestra resta aperta per correggerlo.";
  else
    question = "Le modifiche non possono essere salvate:\n" + why +
               "\n\nChiudere la finestra senza salvarle?\n"
               "S\xEC: la finestra si chiude e le modifiche non salvate vanno perse.\n"
               "No: la finestra resta aperta e le modifiche restano in memoria.";
  CanClose = Ui().MessageBox(question, kWarningCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
  if (!CanClose) DBGrid1->ReturnToCell();
}

void TDemoMainForm::ClientDataSet1AfterPost(TDataSet*) { SaveData(); }

void TDemoMainForm::ClientDataSet1AfterDelete(TDataSet*) { SaveData(); }

void TDemoMainForm::Button1Click(TObject*) {
  if (Report.ShowReport) Report.ShowReport();
}

AnsiString MoveFileAside(const AnsiString& fileName) {
  const std::string from = AnsiToFileSystem(fileName);
  for (int i = 1; i < 1000; ++i) {
    AnsiString backup = fileName + ".bak" + (i == 1 ? AnsiString() : IntToStr(i));
    const std::string to = AnsiToFileSystem(backup);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return backup;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system that cannot refuse to replace: look first.
      struct stat st;
      if (::stat(to.c_str(), &st) == 0) continue;
      if (::rename(from.c_str(), to.c_str()) == 0) return backup;
    }
    break;
  }
  throw EWriteError("Impossibile rinominare il file \"" + fileName + "\". " + SystemErrorText(errno));
}
