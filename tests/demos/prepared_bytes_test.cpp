// The prepared report of each demo program, byte for byte: its template over
// a fixed list of 1,000 records, built by the program's own main form (grid
// attached, progress dialog, the program's draw handler) and saved as a
// ".kdp" file. The fingerprints below were taken from a build known to be
// right; any change to what a page holds, however small (a coordinate, a
// character advance, a record's order), changes them. A change that is meant
// to alter the output must say so by updating them; work on speed must not.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <string>

#include "demos/common/DemoReport.h"
#include "demos/continued_total/Unit2.h"
#include "demos/demo_folder.h"
#include "demos/footer/Unit1.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/core/PrinterSettings.h"
#include "engine/component/Report.h"
#include "engine/pages/PreparedPages.h"
#include "support/demo_records.h"

#ifndef VORTA_DEMO_TEMPLATE_DIR
#error "the folder of the demo templates is given by the build"
#endif

namespace {

struct Golden {
  int pages;
  size_t bytes;
  const char* sha256;
};

class PreparedBytes : public DemoFolder {
 protected:
  void SetUp() override {
    DemoFolder::SetUp();
    InitPrinterSettings();
    InitEngineGlobals();
  }
  void TearDown() override {
    FreeEngineGlobals();
    FreePrinterSettings();
    DemoFolder::TearDown();
  }

  // The program started in a folder holding its template and the records;
  // "Report" pressed, the preview left out: the prepared pages saved.
  template <class Form>
  std::string ReportOf(const char* templateName, int records) {
    EXPECT_TRUE(QFile::copy(QString(VORTA_DEMO_TEMPLATE_DIR "/") + templateName, ToQString(folder + templateName)));
    WriteFileAtomic(DataPath(), DemoDataFile(records));
    auto form = std::make_unique<Form>();
    TkdReport* report = AttachDemoReport(*form);
    form->AfterConstruction();
    form->show();
    EXPECT_TRUE(ui->exceptions.empty());
    EXPECT_EQ(form->ClientDataSet1->RecordCount(), records);
    EXPECT_TRUE(report->PrepareReport());
    pages_ = report->EMFPages->Count();
    const AnsiString file = folder + "Report.kdp";
    report->SavePreparedReport(file);
    return ReadFileBytes(file);
  }

  // A report that differs is left in the working folder, to be compared
  // with one made by the code before the change.
  void ExpectGolden(const char* templateName, const std::string& bytes, const Golden& golden) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(pages_, golden.pages);
    EXPECT_EQ(bytes.size(), golden.bytes);
    EXPECT_EQ(hash.toStdString(), golden.sha256);
    if (hash.toStdString() != golden.sha256) {
      const std::string kept = std::string(templateName) + ".different.kdp";
      WriteFileAtomic(kept, bytes);
      ADD_FAILURE() << "the report made is kept as " << kept;
    }
  }

  int pages_ = 0;
};

TEST_F(PreparedBytes, FooterDemoOverAThousandRecords) {
  // The page footer shows on every page but the last, which the program's
  // draw handler hides once the records have run out.
  ExpectGolden("DemoFooter.kdf", ReportOf<Unit1::TForm1>("DemoFooter.kdf", 1000),
               Golden{23, 368634, "ae2423a782ba2fd572ea9f71b1e5df2f58afe47e8a98c1a58daa71b432cf7de8"});
}

TEST_F(PreparedBytes, ContinuedTotalDemoOverAThousandRecords) {
  // Two passes; "Segue..." on every page but the last, "Totale" on it.
  ExpectGolden("DemoFooter2.kdf", ReportOf<Unit2::TForm1>("DemoFooter2.kdf", 1000),
               Golden{24, 380822, "71fbd00e7259fcc8075f40d70068aaab86dffc802fc5704d269aab97a0ef1054"});
}

}  // namespace
