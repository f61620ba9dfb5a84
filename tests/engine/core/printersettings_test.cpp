#include <gtest/gtest.h>

#include <QDir>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include "engine/core/Constants.h"
#include "engine/core/EngineState.h"
#include "engine/core/PrinterSettings.h"

namespace {

TEST(PrinterSettings, PaperTableHasItsCodesSizesAndCaptions) {
  TPrinterSettings settings;
  const auto& table = settings.PaperTable();
  ASSERT_EQ(table.size(), 67u);
  for (int i = 0; i < 66; ++i) {
    EXPECT_EQ(table[size_t(i)].Code, i + 1);
    EXPECT_EQ(table[size_t(i)].Caption, PaperNames[size_t(i + 1)]);
  }
  EXPECT_EQ(table[66].Code, 256);
  EXPECT_EQ(table[66].Caption, "Personalizzato");
  EXPECT_EQ(table[66].Width, 0);
  // Byte for byte: inch marks, double blanks and backslashes are part of them.
  EXPECT_EQ(table[19].Caption, "#10 Busta, 4 1/8  x 9 1/2\"");
  EXPECT_EQ(table[28].Caption, "C3 Busta,  324 x 458 mm");
  EXPECT_EQ(table[47].Caption, "Lettera Extra 9 \\ 275 x 12\"");
  EXPECT_EQ(table[48].Caption, "Legale Extra 9 \\275 x 15\"");
  EXPECT_EQ(table[48].Caption.size(), 25u);
  struct Row {
    int code, width, height;
  };
  for (const Row& r : {Row{1, 2159, 2794}, Row{4, 4318, 2794}, Row{9, 2100, 2970}, Row{26, 8636, 11176},
                       Row{35, 1760, 1250}, Row{47, 2200, 2200}, Row{50, 2969, 4572}, Row{66, 3220, 4450}}) {
    EXPECT_EQ(table[size_t(r.code - 1)].Width, r.width) << r.code;
    EXPECT_EQ(table[size_t(r.code - 1)].Height, r.height) << r.code;
  }
}

TEST(PrinterSettings, PrinterCodesSkipTheTwoCodesTheTableLacks) {
  struct Case {
    int table, printer;
  };
  for (const Case& c : {Case{1, 1}, Case{47, 47}, Case{48, 50}, Case{50, 52}, Case{66, 68}, Case{256, 256},
                        Case{0, 256}, Case{67, 256}, Case{-9, 256}, Case{300, 256}})
    EXPECT_EQ(PrinterPaperCode(c.table), c.printer) << c.table;
}

TEST(PrinterSettings, SetPaperOutsideAJobTakesTheTableSize) {
  struct Case {
    int code, width, height;
    uint8_t orientation;
    int wantWidth, wantHeight;
  };
  const Case cases[] = {
      {9, 0, 0, 0, 2100, 2970},        {9, 0, 0, 1, 2970, 2100},       {1, 5, 5, 0, 2159, 2794},
      {256, 1000, 1500, 1, 1000, 1500},  // custom sizes are taken as given for either orientation
      {300, 1234, 567, 0, 1234, 567},    // a code outside the table keeps its size
  };
  for (const Case& c : cases) {
    TPrinterSettings settings;
    settings.SetPaper(c.code, c.width, c.height, c.orientation);
    EXPECT_EQ(settings.PaperSize, c.code);
    EXPECT_EQ(settings.PaperWidth, c.wantWidth) << c.code;
    EXPECT_EQ(settings.PaperHeight, c.wantHeight) << c.code;
    EXPECT_EQ(settings.Orientation, c.orientation);
    EXPECT_EQ(settings.PaperCodeCount, 67);
    ASSERT_EQ(settings.PaperNameList.Count(), 67);
    EXPECT_EQ(settings.PaperNameList[8], "A4 210 x 297 mm");
    EXPECT_EQ(settings.PaperCodes[8], 9);
    EXPECT_EQ(settings.PaperCodes[66], 256);
  }
}

TEST(PrinterSettings, SamePaperComparesSizesOnlyForCustomPaper) {
  TPrinterSettings settings;
  settings.SetPaper(9, 0, 0, 0);
  EXPECT_TRUE(settings.SamePaper(9, 5, 5, 0));
  EXPECT_FALSE(settings.SamePaper(9, 5, 5, 1));
  EXPECT_FALSE(settings.SamePaper(10, 2100, 2970, 0));
  settings.SetPaper(256, 1000, 1500, 0);
  EXPECT_TRUE(settings.SamePaper(256, 1000, 1500, 0));
  EXPECT_FALSE(settings.SamePaper(256, 1000, 1501, 0));
}

TEST(PrinterSettings, EqualPaperIsNotAppliedAgain) {
  TPrinterSettings settings;
  settings.SetPaper(9, 0, 0, 0);
  settings.PaperWidth = 1;  // what an earlier call left stays
  settings.SetPaper(9, 0, 0, 0);
  EXPECT_EQ(settings.PaperWidth, 1);
}

TEST(PrinterSettings, PrintAreaInLayoutPixels) {
  struct Case {
    int code;
    uint8_t orientation;
    TkdPrintArea want;
  };
  // Device fields stay as they were (7 here).
  const Case cases[] = {
      {9, 0, {7, 7, 793, 1122, 7, 7, 18, 18, 757, 1086}},
      {9, 1, {7, 7, 1122, 793, 7, 7, 18, 18, 1086, 757}},
      {1, 0, {7, 7, 816, 1056, 7, 7, 18, 18, 780, 1020}},
  };
  for (const Case& c : cases) {
    TPrinterSettings settings;
    settings.SetPaper(c.code, 0, 0, c.orientation);
    TkdPrintArea area{7, 7, 0, 0, 7, 7, 0, 0, 0, 0};
    settings.FillPrintArea(area);
    EXPECT_EQ(area, c.want) << c.code << "/" << int(c.orientation);
  }
}

TEST(PrinterSettings, PrinterListIsAlwaysTheOneDefaultEntry) {
  TPrinterSettings settings;
  TPrinter printer;
  settings.PrinterIndex = 3;
  settings.PrinterList.Add("altro");
  settings.AttachPrinter(&printer);
  EXPECT_EQ(settings.Printer, &printer);
  EXPECT_EQ(settings.PrinterIndex, 0);
  ASSERT_EQ(settings.PrinterList.Count(), 1);
  EXPECT_EQ(settings.PrinterList[0], "Stampante predefinita");

  // Outside a job, choosing a printer only refreshes the paper list.
  settings.SetPrinterIndex(2);
  EXPECT_EQ(settings.PrinterIndex, 2);
  EXPECT_EQ(settings.PaperCodeCount, 67);
}

TEST(PrinterSettings, StartUpMakesOneSettingsObjectOnThePlatformPrinter) {
  InitPrinterSettings();
  TPrinterSettings& settings = PrinterSettings();
  EXPECT_EQ(&settings, &PrinterSettings());
  EXPECT_EQ(settings.Printer, &Printer());
  ASSERT_EQ(settings.PrinterList.Count(), 1);
  EXPECT_EQ(settings.PrinterList[0], "Stampante predefinita");
}

// During a print job the paper goes into the printer's device mode. The
// printer prints into a file, so no system printer is needed.
class PrintJobPaper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    printer_.SetOutputFileName(FromQString(dir_.filePath("job.pdf")));
    settings_.AttachPrinter(&printer_);
    Engine().PrintingToPrinter = 1;
  }
  void TearDown() override { Engine().PrintingToPrinter = 0; }
  QTemporaryDir dir_;
  TPrinter printer_;
  TPrinterSettings settings_;
};

TEST_F(PrintJobPaper, TableCodesBecomeThePrintersCodes) {
  struct Case {
    int code;
    int16_t printerCode;
  };
  for (const Case& c : {Case{50, 52}, Case{66, 68}, Case{47, 47}, Case{9, 9}}) {
    settings_.SetPaper(c.code, 100, 200, 0);
    EXPECT_EQ(settings_.DevMode.dmPaperSize, c.printerCode) << c.code;
    EXPECT_EQ(settings_.DevMode.dmOrientation, DMORIENT_PORTRAIT);
    // The table is not consulted during a job.
    EXPECT_EQ(settings_.PaperWidth, 100);
    EXPECT_EQ(settings_.PaperHeight, 200);
  }
  settings_.SetPaper(9, 0, 0, 1);
  EXPECT_EQ(settings_.DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(printer_.DeviceMode().dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(PrintJobPaper, CustomPaperAndUnknownCodesSendTheirSize) {
  settings_.SetPaper(256, 1000, 1500, 0);
  EXPECT_EQ(settings_.DevMode.dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(settings_.DevMode.dmPaperWidth, 1000);
  EXPECT_EQ(settings_.DevMode.dmPaperLength, 1500);
  EXPECT_TRUE(settings_.DevMode.dmFields & DM_PAPERWIDTH);
  EXPECT_TRUE(settings_.DevMode.dmFields & DM_PAPERLENGTH);

  // The device mode's sizes are the paper's upright: a landscape page's
  // width is the paper's length.
  settings_.SetPaper(256, 1485, 1050, 1);
  EXPECT_EQ(settings_.DevMode.dmPaperWidth, 1050);
  EXPECT_EQ(settings_.DevMode.dmPaperLength, 1485);
  EXPECT_EQ(settings_.DevMode.dmOrientation, DMORIENT_LANDSCAPE);

  // A code from a damaged file: custom paper, sizes clamped to the fields.
  settings_.SetPaper(999, 40000, 1200, 1);
  EXPECT_EQ(settings_.DevMode.dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(settings_.DevMode.dmPaperWidth, 1200);
  EXPECT_EQ(settings_.DevMode.dmPaperLength, 32767);
  settings_.SetPaper(-3, -50, 70000, 0);
  EXPECT_EQ(settings_.DevMode.dmPaperWidth, 0);
  EXPECT_EQ(settings_.DevMode.dmPaperLength, 32767);
}

// The printer is set up for a sheet of the page's own width and height, as
// the preview lays the page out: every paper of the table in either
// orientation, and custom paper of either shape in either orientation (a
// page printed at another scale is custom paper too).
TEST_F(PrintJobPaper, TheSheetHasThePagesWidthAndHeight) {
  struct Paper {
    int code, width, height;
    uint8_t orientation;
  };
  std::vector<Paper> papers;
  Engine().PrintingToPrinter = 0;
  for (const TPaperInfo& row : settings_.PaperTable()) {
    if (row.Code == CustomPaperCode) continue;
    for (uint8_t orientation : {0, 1}) {
      // The paper as a template page gets it.
      TPrinterSettings page;
      page.SetPaper(row.Code, 0, 0, orientation);
      papers.push_back({row.Code, page.PaperWidth, page.PaperHeight, orientation});
    }
  }
  Engine().PrintingToPrinter = 1;
  for (const Paper& custom : {Paper{256, 1500, 2000, 0}, Paper{256, 2000, 1500, 0}, Paper{256, 2000, 1500, 1},
                              Paper{256, 1000, 1500, 1}, Paper{256, 1485, 1050, 1}, Paper{256, 1050, 1485, 0}})
    papers.push_back(custom);
  for (const Paper& p : papers) {
    settings_.SetPaper(p.code, p.width, p.height, p.orientation);
    const QSizeF sheet = printer_.QtPrinter().pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Within the tenth of a millimetre for custom paper, within the
    // millimetre of a named paper's rounding otherwise.
    const double tolerance = p.code == CustomPaperCode ? 1 : 10;
    EXPECT_NEAR(sheet.width() * 10, p.width, tolerance) << p.code << "/" << int(p.orientation);
    EXPECT_NEAR(sheet.height() * 10, p.height, tolerance) << p.code << "/" << int(p.orientation);
  }
}

TEST_F(PrintJobPaper, NoPrinterRaisesInsteadOfCrashing) {
  settings_.AttachPrinter(nullptr);
  EXPECT_THROW(settings_.SetPaper(9, 0, 0, 0), EPrinter);
  // The printer's own check: no system printer and no output file.
  TPrinter bare;
  if (!bare.HasPrinter()) {
    settings_.AttachPrinter(&bare);
    EXPECT_THROW(settings_.SetPaper(8, 0, 0, 0), EPrinter);
    EXPECT_NO_THROW(settings_.SetPrinterIndex(0));  // nothing to choose from
  }
}

}  // namespace
