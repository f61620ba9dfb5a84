/*
 * Checks how a report finds and loads its template file from disk: when the default extension is
 * added, how ReportDir limits the folder a template may come from, how a name missing as given is
 * searched under the program's folder and PathFromExe, and what auto-loading records. Each test
 * writes marker templates into a temporary tree and points the program's folder at its prog
 * subfolder. It then loads through one report owned by a form named Form1, so the marker or the
 * exception text shows which file, if any, was read.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "engine/component/Report.h"
#include "engine/model/TemplateIO.h"
#include "platform/system/Format.h"
#include "template_fixture.h"

namespace {

// A temporary folder with a program folder inside it; each template file
// written carries its own marker line in Data, so a test sees which file
// was loaded.
class TemplateFileTest : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    root_ = FileSystemToAnsi(dir_.path().toStdString()) + "/";
    // The extension rule looks for a point anywhere in the name, folders included (Rep.dir/Manca
    // gets no .kdf), so a point in the temporary path would keep every name here from getting its
    // extension.
    ASSERT_EQ(root_.find('.'), AnsiString::npos) << "the folder name must hold no point";
    QDir().mkpath(QString::fromStdString(AnsiToFileSystem(root_ + "prog/modelli")));
    QDir().mkpath(QString::fromStdString(AnsiToFileSystem(root_ + "reports")));
    QDir().mkpath(QString::fromStdString(AnsiToFileSystem(root_ + "Rep.dir")));
    // Program-folder searches resolve under root_/prog; TearDown clears the override so it does
    // not reach other tests.
    Application().SetExeFolderOverride(root_ + "prog");
    owner_.SetName("Form1");
    report_ = new TkdReport(&owner_);
    report_->SetName("kdReport1");
    // Recorded so TearDown can check that no load, including one that enters PathFromExe, leaves
    // the working folder changed.
    cwd_ = QDir::currentPath();
  }
  void TearDown() override {
    EXPECT_EQ(QDir::currentPath(), cwd_);
    Application().SetExeFolderOverride("");
    TemplateTest::TearDown();
  }
  void WriteTemplate(const AnsiString& relative, const AnsiString& marker) {
    TkdReport source;
    // The template holds only the marker in Data, so after a load Data's single line names the
    // file it came from.
    source.Data->Add(marker);
    TMemoryStream out;
    source.SaveToStream(out);
    WriteFileAtomic(root_ + relative, out.Bytes());
  }
  // The marker of the template loaded, or the exception's text.
  AnsiString Load(const AnsiString& name) {
    // Cleared first so a load that reads nothing cannot show the marker of an earlier load; Data
    // holding other than one line gives "?".
    report_->Data->Clear();
    try {
      report_->LoadFromFile(name);
    } catch (const Exception& e) {
      // The "!" prefix keeps an error text apart from any marker.
      return "!" + e.Message();
    }
    return report_->Data->Count() == 1 ? report_->Data->Strings(0) : AnsiString("?");
  }

  QTemporaryDir dir_{QDir::tempPath() + "/kdftemplateXXXXXX"};
  AnsiString root_;
  QString cwd_;
  TComponent owner_;
  TkdReport* report_ = nullptr;
};

// Builds the text Load returns for a file not found, quoting the full path tried, e.g. root_ +
// "Manca.kdf" once the extension was added.
AnsiString Missing(const AnsiString& file) {
  return "!Si \xE8 tentato di caricare da disco il report 'Form1.kdReport1'. \r\nMa il file '" + file +
         "' \xE8 inesistente";
}

TEST_F(TemplateFileTest, ExtensionIsAddedOnlyToNamesWithoutAPoint) {
  WriteTemplate("Demo.kdf", "kdf");
  WriteTemplate("Demo", "bare");
  WriteTemplate("Rep.dir/Demo", "dir");
  WriteTemplate("Demo.old", "old");
  struct Case {
    AnsiString name, want, fileName;
  };
  const Case cases[] = {
      {root_ + "Demo", "kdf", "Demo.kdf"},
      {root_ + "Rep.dir/Demo", "dir", "Demo"},
      {root_ + "Demo.old", "old", "Demo.old"},
      {root_ + "Manca", Missing(root_ + "Manca.kdf"), ""},
      {root_ + "Rep.dir/Manca", Missing(root_ + "Rep.dir/Manca"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before each case so a failed load is seen to set no file name; a successful one
    // records the file name without its folder.
    report_->TemplateFileName = "";
    EXPECT_EQ(Load(c.name), c.want);
    EXPECT_EQ(report_->TemplateFileName, c.fileName);
  }
}

TEST_F(TemplateFileTest, ReportDirIsTheOnlyFolderAccepted) {
  WriteTemplate("reports/Demo.kdf", "reports");
  WriteTemplate("Demo.kdf", "root");
  const AnsiString reportDir = root_ + "reports";
  const AnsiString refused = "!Si \xE8 tentato di caricare il report \"Form1.kdReport1\" da una cartella non valida.\r\n"
                             "E' possibile caricare il report solo dalla cartella:  \"" + reportDir + "\"";
  struct Case {
    AnsiString name, want;
  };
  const Case cases[] = {
      // The folder matches without regard to the case of a-z; the file is
      // opened under the folder as ReportDir spells it.
      {UpperCase(reportDir) + "/Demo.kdf", "reports"},
      {reportDir + "/Demo", "reports"},
      {"Demo", "reports"},
      {root_ + "Demo.kdf", refused},
      {reportDir + "/sub/Demo.kdf", refused},
      {reportDir + "/../reports/Demo.kdf", refused},
      {"altro/Demo", refused},
      {"Manca", Missing(reportDir + "/Manca.kdf")},
  };
  // Every case runs with ReportDir both with and without a trailing slash; both spellings must
  // accept and refuse the same names.
  for (const AnsiString& dir : {reportDir, reportDir + "/"}) {
    report_->ReportDir = dir;
    for (const Case& c : cases) {
      SCOPED_TRACE(dir + " " + c.name);
      AnsiString want = c.want;
      // The refusal quotes ReportDir exactly as it is set.
      if (want == refused) want = StringReplace(want, "\"" + reportDir + "\"", "\"" + dir + "\"");
      EXPECT_EQ(Load(c.name), want);
    }
  }
}

TEST_F(TemplateFileTest, TemplateMissingAsNamedIsLookedForInTheProgramsFolder) {
  WriteTemplate("prog/Solo.kdf", "program");
  WriteTemplate("prog/modelli/Solo.kdf", "modelli");
  WriteTemplate("prog/modelli/Altro.kdf", "altro");
  WriteTemplate("Assoluto.kdf", "assoluto");
  struct Case {
    const char* what;
    AnsiString pathFromExe, name, want;
  };
  const Case cases[] = {
      {"the program's folder", "", "Solo", "program"},
      {"PathFromExe, relative to the program's folder", "modelli", "Solo", "modelli"},
      {"PathFromExe given whole", root_ + "prog/modelli/", "Altro", "altro"},
      {"PathFromExe that cannot be entered: the program's folder", "mancante", "Solo", "program"},
      // With PathFromExe entered, the program's folder itself is not searched.
      {"only PathFromExe once it is entered", "modelli", "Nessuno", Missing("Nessuno.kdf")},
      {"an absolute name is not moved", "", root_ + "prog/X/Solo", Missing(root_ + "prog/X/Solo.kdf")},
      {"an absolute name that exists", "modelli", root_ + "Assoluto", "assoluto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report_->PathFromExe = c.pathFromExe;
    EXPECT_EQ(Load(c.name), c.want);
  }
}

TEST_F(TemplateFileTest, AutoLoadRecordsTheFileFoundAndItsTime) {
  WriteTemplate("prog/modelli/Auto.kdf", "auto");
  const AnsiString path = root_ + "prog/modelli/Auto.kdf";
  QFile file(QString::fromStdString(AnsiToFileSystem(path)));
  // The file is opened only to set its modification time, down to the millisecond, so AutoLoadTime
  // can be compared with an exact date-time value.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  file.close();

  report_->PathFromExe = "modelli";
  // With PathFromExe set to modelli, the bare name is found as prog/modelli/Auto.kdf once the
  // extension is added.
  report_->SetAutoLoad("Auto");
  EXPECT_EQ(report_->AutoLoadPath, path);
  EXPECT_EQ(report_->AutoLoadTime, EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 15, 250));
  EXPECT_EQ(report_->TemplateFileName, "Auto.kdf");
  // A file that does not exist reads as time 0.
  EXPECT_EQ(FileModifiedTime(root_ + "nessuno.kdf"), 0);
}

}  // namespace
