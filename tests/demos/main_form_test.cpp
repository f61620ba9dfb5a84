// The demo programs' main form, driven headless in a folder of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

#include "demos/continued_total/Unit2.h"
#include "demos/footer/Unit1.h"
#include "demos/demo_folder.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"
#include "support/ordinary_user.h"

namespace {

// Each test runs in a fresh temporary folder that stands in as the program's own folder. A
// RecordingUiServices collects the error boxes and message boxes, and TearDown puts back the
// services that were there before.
class MainFormTest : public DemoFolder {};

TEST_F(MainFormTest, IsBuiltAsTheProgramsFormDescribesIt) {
  auto f = Start();
  EXPECT_EQ(f->Name(), "Form1");
  EXPECT_EQ(f->Caption(), "Prova pi\xE8 di pagina e pi\xE8 di report");
  EXPECT_EQ(f->size(), QSize(632, 255));
  EXPECT_EQ(f->font().family(), "MS Sans Serif");
  const char* names[] = {"DBNavigator1",          "DBGrid1", "Panel1", "Button1", "ClientDataSet1", "ClientDataSet1Nome",
                         "ClientDataSet1Cognome", "ClientDataSet1Prezzo", "DataSource1"};
  // Exactly nine components, checked in the order Components(i) returns them; adding or reordering
  // a component on the form breaks this list.
  ASSERT_EQ(f->ComponentCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f->Components(i)->Name(), names[i]);
  EXPECT_EQ(f->Button1->text(), "Report");
  EXPECT_EQ(f->DBNavigator1->DataSource(), f->DataSource1);
  EXPECT_EQ(f->DBGrid1->DataSource(), f->DataSource1);
  EXPECT_EQ(f->DataSource1->DataSet(), f->ClientDataSet1);
  EXPECT_EQ(f->ClientDataSet1Nome->Size(), 255);
  EXPECT_EQ(f->ClientDataSet1Nome->DisplayWidth(), 35);
  EXPECT_EQ(f->ClientDataSet1Cognome->DisplayWidth(), 35);
  EXPECT_EQ(f->ClientDataSet1Prezzo->DisplayWidth(), 25);
  EXPECT_EQ(f->ClientDataSet1Prezzo->DisplayFormat, "#,###.00");
  EXPECT_EQ(f->ClientDataSet1Prezzo->DefaultExpression, "0");
  // Both file names follow the folder override set in SetUp, so they always point inside the
  // test's temporary folder.
  EXPECT_EQ(f->DataFileName(), folder + "Demo.xml");
  EXPECT_EQ(f->TemplateFileName(), folder + "DemoFooter.kdf");
  // A temporary second-program form is built only to read its template name; it differs from the
  // first program's only by the trailing 2.
  EXPECT_EQ(Unit2::TForm1().TemplateFileName(), folder + "DemoFooter2.kdf");
  // The button keeps its margins inside the panel.
  f->show();
  // The geometry is read after show so that layout has run. The button starts at 8,8 and ends at x
  // 620, inside the 632-wide panel.
  EXPECT_EQ(f->Button1->geometry(), QRect(8, 8, 612, 25));
  // The panel's top plus its height is 214+41=255, the form's height, so it sits on the bottom
  // edge. The grid's 25+189=214 ends where the panel starts.
  EXPECT_EQ(f->Panel1->geometry(), QRect(0, 214, 632, 41));
  EXPECT_EQ(f->DBGrid1->geometry(), QRect(0, 25, 632, 189));
}

TEST_F(MainFormTest, StartedInAnEmptyFolderItShowsOneErrorAndAnEmptyGridThenSavesTheFirstRecord) {
  auto f = Start();
  // The missing Demo.xml gives exactly one error, which names the file, but the data set is still
  // opened empty.
  ASSERT_EQ(ui->exceptions.size(), 1u);
  EXPECT_NE(ui->exceptions[0].find("Demo.xml"), std::string::npos) << ui->exceptions[0];
  EXPECT_TRUE(ui->boxes.empty());
  EXPECT_TRUE(f->ClientDataSet1->Active());
  // One empty row to type into, and no record behind it.
  EXPECT_EQ(f->ClientDataSet1->RecordCount(), 0);
  // The grid shows one blank row to type into even though RecordCount is 0.
  ASSERT_EQ(f->DBGrid1->model()->rowCount(), 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(f->DBGrid1->CellText(0, c), "");
  ASSERT_EQ(f->DBGrid1->model()->columnCount(), 3);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(f->DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), QStringList({"Nome", "Cognome", "Prezzo"})[c]);
  // A failed load writes nothing, not even an empty data file.
  EXPECT_TRUE(Files().isEmpty());

  Post(*f, "Mario", "Rossi", 1234.5);
  // The first Post writes the whole data packet at once. The price is stored with a dot as decimal
  // separator, whatever the display format.
  EXPECT_EQ(DataBytes(),
            "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
            "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
            "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA>"
            "<ROW Nome=\"Mario\" Cognome=\"Rossi\" Prezzo=\"1234.5\"/>"
            "</ROWDATA></DATAPACKET>");
  // With no earlier file there is nothing to move aside, so no .bak appears and no box is shown.
  EXPECT_EQ(Files(), QStringList{"Demo.xml"});
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(MainFormTest, ARestartShowsTheRecordsAndADeleteRewritesTheFileAtOnce) {
  {
    // The block ends the first form before the second one starts, as a restart of the program
    // would.
    auto f = Start();
    Post(*f, "Mario", "Rossi", 1234.5);
    Post(*f, "Nicol\xF2", "D'Amico", 7);
  }
  ui->exceptions.clear();
  auto f = Start();
  EXPECT_TRUE(ui->exceptions.empty());
  ASSERT_EQ(f->DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(f->DBGrid1->CellText(0, 0), "Mario");
  // The DisplayFormat "#,###.00" is shown with a dot for thousands and a comma for decimals, so
  // 1234.5 displays as 1.234,50.
  EXPECT_EQ(f->DBGrid1->CellText(0, 2), "1.234,50");
  EXPECT_EQ(f->DBGrid1->CellText(1, 0), QString::fromUtf8("Nicolò"));
  // After loading, the cursor is on the first record, so the Delete below removes Mario.
  EXPECT_EQ(f->ClientDataSet1->RecNo(), 1);

  // Each Delete rewrites the file immediately; no Post or close is needed.
  f->ClientDataSet1->Delete();
  std::string bytes = DataBytes();
  EXPECT_EQ(bytes.find("Mario"), std::string::npos);
  // The non-ASCII letter is written as a numeric character reference, not as a raw byte.
  EXPECT_NE(bytes.find("Nicol&#242;"), std::string::npos);
  f->ClientDataSet1->Delete();
  // Deleting the last record still leaves a valid packet with an empty ROWDATA.
  EXPECT_NE(DataBytes().find("<ROWDATA></ROWDATA>"), std::string::npos);
}

TEST_F(MainFormTest, ANewRecordStartsAtPriceZero) {
  auto f = Start();
  f->ClientDataSet1->Append();
  // DefaultExpression "0" fills the price on Append, so the field is not null before any typing.
  EXPECT_FALSE(f->ClientDataSet1Prezzo->IsNull());
  EXPECT_EQ(f->ClientDataSet1Prezzo->AsFloat(), 0.0);
  // The format has no mandatory digit before the decimal separator, so a price of 0 shows as
  // ",00".
  EXPECT_EQ(f->DBGrid1->CellText(0, 2), ",00");
}

TEST_F(MainFormTest, AFileWrittenWithAChangeLogLoads) {
  // The two ROW entries are tied together by the CHANGE_LOG parameter, and the load must merge
  // them into a single record.
  WriteFileAtomic(DataPath(),
                  "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                  "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
                  "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
                  "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
                  "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8\"/></METADATA><ROWDATA>"
                  "<ROW RowState=\"4\" Nome=\"Mario\" Cognome=\"Rossi\" Prezzo=\"10\"/>"
                  "<ROW RowState=\"8\" Prezzo=\"1234.5\"/>"
                  "</ROWDATA></DATAPACKET>");
  auto f = Start();
  EXPECT_TRUE(ui->exceptions.empty());
  // One record comes out, carrying the later price of 1234.5.
  ASSERT_EQ(f->ClientDataSet1->RecordCount(), 1);
  EXPECT_EQ(f->DBGrid1->CellText(0, 2), "1.234,50");
  // FieldByName matches names regardless of case: "cognome" finds the Cognome field.
  EXPECT_EQ(f->ClientDataSet1->FieldByName("cognome"), f->ClientDataSet1Cognome);
}

TEST_F(MainFormTest, ADamagedFileIsReportedKeptAndMovedAsideBeforeTheFirstSave) {
  const std::string damaged = "<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Nome\" fieldty";
  WriteFileAtomic(DataPath(), damaged);
  auto f = Start();
  ASSERT_EQ(ui->exceptions.size(), 1u);
  // Loading leaves the damaged file byte for byte as it was.
  EXPECT_EQ(DataBytes(), damaged);
  EXPECT_EQ(f->ClientDataSet1->RecordCount(), 0);
  EXPECT_EQ(f->DBGrid1->CellText(0, 0), "");

  Post(*f, "Mario", "Rossi", 1);
  // The first save moves the unreadable file to Demo.xml.bak before writing. Exactly one message
  // box names the backup.
  EXPECT_EQ(ReadFileBytes(DataPath() + ".bak"), damaged);
  ASSERT_EQ(ui->boxes.size(), 1u);
  EXPECT_NE(ui->boxes[0].text.find("Demo.xml.bak"), std::string::npos) << ui->boxes[0].text;
  EXPECT_NE(DataBytes().find("Mario"), std::string::npos);

  // Later saves replace the file they wrote themselves, and nothing else.
  Post(*f, "Anna", "Verdi", 2);
  // The second save adds no box and leaves the backup alone, because the file it replaces is one
  // the form wrote itself.
  EXPECT_EQ(ui->boxes.size(), 1u);
  EXPECT_EQ(ReadFileBytes(DataPath() + ".bak"), damaged);
  EXPECT_EQ(Files(), QStringList({"Demo.xml", "Demo.xml.bak"}));
}

// A file that was not loaded and cannot be moved aside (a folder the user
// may not write) is not saved over: the error box says why, in Italian.
TEST_F(MainFormTest, ADamagedFileThatCannotBeMovedAsideIsReportedInItalian) {
  const std::string damaged = "<?xml version=\"1.0\"?><DATAPACKET><METADATA>";
  WriteFileAtomic(DataPath(), damaged);
  const std::string shared = AnsiToFileSystem(folder), data = AnsiToFileSystem(DataPath());
  for (const std::string& path : {shared, data}) {
    // Folder and file are handed to the ordinary user, so that only the folder's 0555 mode stops
    // the rename.
    ASSERT_EQ(::chown(path.c_str(), AsOrdinaryUser::Uid(), AsOrdinaryUser::Gid()), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), 0555), 0);
  // Restores write access so QTemporaryDir can remove the folder afterwards.
  const auto back = qScopeGuard([&] { ::chmod(shared.c_str(), 0700); });
  AsOrdinaryUser user;
  // Root ignores folder permissions, so the test cannot show a refusal there.
  if (!user.Failure().empty()) GTEST_SKIP() << "running as root, which a read-only folder does not stop, and " << user.Failure();
  // Skipped where new files can still be created in the read-only folder.
  if (std::string why = AsOrdinaryUser::RefusesNewFiles(shared); !why.empty()) GTEST_SKIP() << why;
  auto f = Start();
  // Drops the load error for the damaged file, so only the save's error is checked.
  ui->exceptions.clear();
  // HandleExceptions sends the exception to the error box, as the program's own event handling
  // does.
  Application().HandleExceptions([&] { Post(*f, "Mario", "Rossi", 1); });
  EXPECT_EQ(ui->exceptions,
            std::vector<AnsiString>{"Impossibile rinominare il file \"" + DataPath() + "\". Accesso negato"});
  EXPECT_EQ(DataBytes(), damaged);
  // Neither the data file nor a backup was written.
  EXPECT_EQ(Files(), QStringList{"Demo.xml"});
}

TEST_F(MainFormTest, ASecondDamagedFileNeverReplacesAnEarlierBackup) {
  WriteFileAtomic(DataPath() + ".bak", "first");
  WriteFileAtomic(DataPath(), "second");
  auto f = Start();
  Post(*f, "Mario", "Rossi", 1);
  EXPECT_EQ(ReadFileBytes(DataPath() + ".bak"), "first");
  // An existing .bak is never replaced; the next free name, .bak2, takes the new backup.
  EXPECT_EQ(ReadFileBytes(DataPath() + ".bak2"), "second");
}

TEST_F(MainFormTest, AFileAnotherProgramCreatedAfterStartIsNotOverwritten) {
  // Nothing was loaded, so any file found at save time is moved aside first rather than written
  // over.
  auto f = Start();  // no file at start
  WriteFileAtomic(DataPath(), "records of the other program");
  f->ClientDataSet1->Append();
  f->ClientDataSet1Nome->SetAsString("Mario");
  f->ClientDataSet1->Post();
  EXPECT_EQ(ReadFileBytes(DataPath() + ".bak"), "records of the other program");
}

TEST_F(MainFormTest, TheTemplateLoadsFirstAndItsFailureStillLeavesTheDataLoaded) {
  {
    auto f = Start();
    Post(*f, "Mario", "Rossi", 1);
  }
  ui->exceptions.clear();
  std::vector<std::string> calls;
  ReportHooks hooks;
  TComponent* seenDataSet = nullptr;
  // The hook stands in for the report component's template load. It records the path it was given
  // and then fails with an open error.
  hooks.LoadFromFile = [&](const AnsiString& name) {
    calls.push_back(name);
    // While the template loads, the form and its data set can be found by path.
    for (int i = 0; i < Screen().FormCount(); ++i)
      if (Screen().Forms(i)->Name() == "Form1") seenDataSet = Screen().Forms(i)->FindComponent("ClientDataSet1");
    throw EFOpenError("Impossibile aprire il file " + name);
  };
  auto f = Start(hooks);
  // The template is tried exactly once, and before the data.
  ASSERT_EQ(calls, std::vector<std::string>{folder + "DemoFooter.kdf"});
  EXPECT_EQ(seenDataSet, f->ClientDataSet1);
  ASSERT_EQ(ui->exceptions.size(), 1u);
  EXPECT_NE(ui->exceptions[0].find("DemoFooter.kdf"), std::string::npos);
  // The template failure adds one error box but does not stop the records from loading.
  EXPECT_EQ(f->ClientDataSet1->RecordCount(), 1);  // the records were loaded all the same
}

TEST_F(MainFormTest, TheReportButtonShowsTheReport) {
  int shown = 0;
  ReportHooks hooks;
  // Each click of the button calls ShowReport once, so two clicks give 2.
  hooks.ShowReport = [&] { ++shown; };
  auto f = Start(hooks);
  f->Button1->click();
  f->Button1->click();
  EXPECT_EQ(shown, 2);
  auto plain = Start();
  // With default hooks the click must neither throw nor show an error.
  plain->Button1->click();  // without a report component nothing happens
}

TEST_F(MainFormTest, AFailedSaveIsShownAndTheRecordStaysInTheGrid) {
  auto f = Start();
  ui->exceptions.clear();
  // A folder under the data file's name makes every save of Demo.xml fail.
  ASSERT_TRUE(QDir(dir.path()).mkdir("Demo.xml"));  // a folder where the file should go
  // The edit goes through the navigator with the grid focused, as the user would do it.
  f->DBGrid1->setFocus();
  f->DBNavigator1->BtnClick(nbInsert);
  f->ClientDataSet1Nome->SetAsString("Mario");
  f->DBNavigator1->BtnClick(nbPost);
  EXPECT_EQ(ui->exceptions.size(), 1u);
  // The failed save is shown, but the record stays in memory and the data set goes back to browse.
  EXPECT_EQ(f->ClientDataSet1->RecordCount(), 1);
  EXPECT_EQ(f->ClientDataSet1->State(), dsBrowse);
}

TEST_F(MainFormTest, AReadOnlyDataFileIsNeverReplacedAndALinkedOneIsUpdatedInPlace) {
  // The data file, kept elsewhere and reached from beside the program by a
  // link, or beside the program itself.
  QTemporaryDir elsewhere;
  const AnsiString kept = FromQString(elsewhere.path()) + "/Demo.xml";
  // Returns the permission bits, or 0 if stat fails, so a missing file never compares equal to a
  // mode.
  auto mode = [](const AnsiString& name) {
    struct stat st;
    return ::stat(AnsiToFileSystem(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "beside the program");
    // In the linked pass the real file lies in the other folder and Demo.xml is only a link to it.
    const AnsiString real = linked ? kept : DataPath();
    {
      auto f = Start();
      Post(*f, "Mario", "Rossi", 1);
    }
    if (linked) {
      // The file is moved away and a symbolic link is left in its place beside the program.
      ASSERT_TRUE(QFile::rename(ToQString(DataPath()), ToQString(kept)));
      ASSERT_TRUE(QFile::link(ToQString(kept), ToQString(DataPath())));
    }
    const std::string before = ReadFileBytes(real);
    ASSERT_EQ(::chmod(AnsiToFileSystem(real).c_str(), 0444), 0);
    ui->exceptions.clear();
    auto f = Start();
    // A read-only file still loads without any error.
    ASSERT_TRUE(ui->exceptions.empty());
    ASSERT_EQ(f->ClientDataSet1->RecordCount(), 1);

    // An edit in the grid saves: refused, shown in the error box, the file
    // untouched, the edit still on screen.
    f->DBGrid1->setFocus();
    f->DBNavigator1->BtnClick(nbInsert);
    f->ClientDataSet1Nome->SetAsString("Luigi");
    f->DBNavigator1->BtnClick(nbPost);
    ASSERT_EQ(ui->exceptions.size(), 1u);
    EXPECT_NE(ui->exceptions[0].find("Demo.xml"), std::string::npos) << ui->exceptions[0];
    EXPECT_NE(ui->exceptions[0].find("Accesso negato"), std::string::npos) << ui->exceptions[0];
    // The refused save leaves both the bytes and the 0444 mode of the real file unchanged.
    EXPECT_EQ(ReadFileBytes(real), before);
    EXPECT_EQ(mode(real), 0444u);
    // The refused record is kept in memory, so the count is 2.
    EXPECT_EQ(f->ClientDataSet1->RecordCount(), 2);

    // Writable again: the next save reaches the same file, through the link.
    ASSERT_EQ(::chmod(AnsiToFileSystem(real).c_str(), 0640), 0);
    Post(*f, "Anna", "Bianchi", 2);
    // The save writes through the link to the same file rather than creating a new one beside the
    // program.
    EXPECT_NE(ReadFileBytes(real).find("Anna"), std::string::npos);
    // Demo.xml stays a link in the linked pass and a plain file in the other; the save never swaps
    // one for the other.
    EXPECT_EQ(QFileInfo(ToQString(DataPath())).isSymLink(), linked);
    // The rewritten file keeps its 0640 mode.
    EXPECT_EQ(mode(real), 0640u);
    EXPECT_EQ(Files(), QStringList{"Demo.xml"});
    f.reset();
    // Removes the file, or only the link, so the next pass starts from an empty folder.
    QFile::remove(ToQString(DataPath()));
  }
}

TEST_F(MainFormTest, TheFormIsListedWhileItLives) {
  int before = Screen().FormCount();
  {
    auto f = Start();
    // The form is counted on Screen from construction until it is destroyed.
    EXPECT_EQ(Screen().FormCount(), before + 1);
  }
  EXPECT_EQ(Screen().FormCount(), before);
}

// A report object as the draw handlers see it.
class FakeView : public TDrawnObject {
 public:
  // Stands in for a report object; only its name and its visibility are used by the draw handlers.
  explicit FakeView(AnsiString name) : name_(std::move(name)) {}
  const AnsiString& Name() const override { return name_; }
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }

 private:
  AnsiString name_;
  // Each view starts visible unless a test hides it.
  bool visible_ = true;
};

class DrawHandlers : public MainFormTest {
 protected:
  // Starts a form of type T and posts n records (N0, N1, …, price 0, 1, …). It then moves to the
  // first record, so callers can walk the records up to Eof.
  template <class T>
  std::unique_ptr<T> WithRecords(int n) {
    auto f = Start<T>();
    for (int i = 0; i < n; ++i) Post(*f, "N" + std::to_string(i), "C", i);
    f->ClientDataSet1->First();
    return f;
  }
};

TEST_F(DrawHandlers, TheFirstProgramHidesThePageFooterAtTheEndForGood) {
  auto f = WithRecords<Unit1::TForm1>(3);
  FakeView footer("BandaFinePagina"), otherCase("bandaFinePagina"), other("MemoSegue");
  auto draw = [&] {
    // Every view goes through the form's handler on each draw, as it would for each object of a
    // page.
    for (FakeView* v : {&footer, &otherCase, &other}) f->kdReport1DrawObject(*v);
  };
  for (; !f->ClientDataSet1->Eof(); f->ClientDataSet1->Next()) {
    draw();
    // As long as records remain, the footer stays visible.
    EXPECT_TRUE(footer.Visible());
  }
  draw();
  // At Eof the handler hides the footer.
  EXPECT_FALSE(footer.Visible());
  // Only the exact name "BandaFinePagina" is affected.
  EXPECT_TRUE(otherCase.Visible());  // the name is compared exactly
  EXPECT_TRUE(other.Visible());
  // A second report: the footer stays hidden, also away from the end.
  f->ClientDataSet1->First();
  draw();
  // Nothing shows the footer again, even after First moves away from the end.
  EXPECT_FALSE(footer.Visible());
}

TEST_F(DrawHandlers, TheSecondProgramSwitchesTheTwoTextsByTheEnd) {
  auto f = WithRecords<Unit2::TForm1>(3);
  FakeView segue("MemoSegue"), totale("MemoTotale"), upper("MEMOSEGUE"), band("BandaFinePagina");
  // A view whose name differs only in case starts hidden, to show that the handler leaves it
  // alone.
  upper.SetVisible(false);
  auto draw = [&] {
    for (FakeView* v : {&segue, &totale, &upper, &band}) f->kdReport1DrawObject(*v);
  };
  // The handler sets both texts on every draw, so a second pass gives the same result.
  for (int pass = 0; pass < 2; ++pass) {  // a second report gives the same output
    for (f->ClientDataSet1->First(); !f->ClientDataSet1->Eof(); f->ClientDataSet1->Next()) {
      draw();
      // Before the end the continuation text shows and the total is hidden; at Eof the two switch.
      EXPECT_TRUE(segue.Visible());
      EXPECT_FALSE(totale.Visible());
    }
    draw();
    EXPECT_FALSE(segue.Visible());
    EXPECT_TRUE(totale.Visible());
  }
  EXPECT_FALSE(upper.Visible());
  // The second program's handler leaves the page footer band untouched.
  EXPECT_TRUE(band.Visible());
}

}  // namespace
