// Writes the templates of the two demo programs, "DemoFooter.kdf" and
// "DemoFooter2.kdf", into the folder given as the only argument. Both are
// built with the engine and saved with the report's own template writer, so
// they always match the format the programs read.
//
// Both list the records of Form1.ClientDataSet1 (Nome, Cognome, Prezzo)
// under a title and a page header with the column captions, and end with a
// report footer holding the total. They differ in the page footer:
//  - DemoFooter.kdf: the page-footer band object is "BandaFinePagina" and
//    shows "Pagina [Pagina]". Single pass: a counting pass would raise
//    OnDrawObject for the band object at the data end, and the first demo,
//    which never shows a hidden band again, would then lose the footer on
//    every page.
//  - DemoFooter2.kdf: the page footer holds "MemoSegue" (the running total,
//    for pages the data go on from) and "MemoTotale" (the final total), with
//    "Pagina [Pagina] di [Pagine]"; two passes, so that the page total is
//    known.
#include <QApplication>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <tuple>
#include <string>

#include "engine/component/EngineGlobals.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/language/FormatValue.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/component/Report.h"
#include "engine/core/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/system/Component.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Streams.h"

namespace {

// Layout pixels on an A4 portrait page with 38-pixel side margins.
constexpr int kLeft = 38;
constexpr int kRight = 755;
constexpr int kNomeWidth = 260;
constexpr int kCognomeLeft = kLeft + kNomeWidth;
constexpr int kCognomeWidth = 260;
constexpr int kPrezzoLeft = kCognomeLeft + kCognomeWidth;
constexpr int kPrezzoWidth = kRight - kPrezzoLeft;

const char* const kSourceName = "DatiDemo";
const char* const kAmountFormat = "#,##0.00";

class TemplateBuilder {
 public:
  explicit TemplateBuilder(TkdReport& report) : report_(report), page_(*report.Pages->Pages(0)) {}

  TkdBandView& Band(int kind, int top, int height, const AnsiString& name = {}) {
    auto* band = page_.Objects.Add(std::make_unique<TkdBandView>(&report_));
    band->BorderLines = uint16_t(kind);
    band->Left = 0;
    band->Top = top;
    band->Width = kRight + kLeft;
    band->Height = height;
    if (!name.empty()) band->Name = name;
    return *band;
  }

  TkdMemoView& Memo(int left, int top, int width, int height, const AnsiString& text, const AnsiString& name = {}) {
    auto* memo = page_.Objects.Add(std::make_unique<TkdMemoView>(&report_));
    memo->Left = left;
    memo->Top = top;
    memo->Width = width;
    memo->Height = height;
    memo->Lines.Add(text);
    if (!name.empty()) memo->Name = name;
    return *memo;
  }

  // An amount right-aligned in the price column, formatted with two decimals.
  TkdMemoView& Amount(int top, int height, const AnsiString& text, const AnsiString& name = {}) {
    TkdMemoView& memo = Memo(kPrezzoLeft, top, kPrezzoWidth, height, text, name);
    memo.Alignment = maRight;
    TkdDisplayFormat format;
    format.Category = fcNumber;
    format.SubFormat = CustomSubFormat;
    format.Decimals = 2;
    memo.DisplayFormat = MakeDisplayFormat(format);
    memo.FormatText = kAmountFormat;
    return memo;
  }

  void Value(const AnsiString& name, int32_t special) {
    const int i = report_.Values->AddValue();
    report_.Values->SetName(i, name);
    TkdValue& value = *report_.Values->Items(i);
    value.Kind = vkSpecial;
    value.SpecialIndex = special;
  }

 private:
  TkdReport& report_;
  TkdPage& page_;
};

void BuildTemplate(TkdReport& report, TDataSet& dataSet, bool continuedTotal) {
  report.Clear();
  report.Title = "Vorta Report Footer Demo";

  auto held = std::make_unique<TkdDBDataSet>();
  auto* source = held.get();
  source->SetName(kSourceName);
  source->SetDataSet(&dataSet);
  report.DataSources->AddObject(kSourceName, std::move(held));

  TemplateBuilder t(report);
  // Title.
  t.Band(bkReportTitle, 40, 44);
  TkdMemoView& title = t.Memo(kLeft, 46, kRight - kLeft, 30, "Elenco prezzi");
  title.Font.SetSize(16);
  title.Font.SetStyle(fsBold);
  title.Alignment = maCenter | maMiddle;

  // Page header with the column captions over a rule.
  t.Band(bkPageHeader, 96, 26);
  for (auto [left, width, caption] : {std::tuple{kLeft, kNomeWidth, "Nome"},
                                      std::tuple{kCognomeLeft, kCognomeWidth, "Cognome"},
                                      std::tuple{kPrezzoLeft, kPrezzoWidth, "Prezzo"}}) {
    TkdMemoView& memo = t.Memo(left, 98, width, 20, caption);
    memo.Font.SetStyle(fsBold);
    memo.BorderLines = frBottom;
    if (std::string_view(caption) == "Prezzo") memo.Alignment = maRight;
  }

  // One line per record.
  TkdBandView& data = t.Band(bkMasterData, 132, 22);
  data.FormatText = kSourceName;
  t.Memo(kLeft, 133, kNomeWidth, 20, "[Nome]");
  t.Memo(kCognomeLeft, 133, kCognomeWidth, 20, "[Cognome]");
  t.Amount(133, 20, "[Prezzo]");

  // Page footer.
  if (continuedTotal) {
    t.Band(bkPageFooter, 170, 44);
    TkdMemoView& segue = t.Amount(172, 20, "Segue... totale parziale: [SUM([Prezzo])]", "MemoSegue");
    segue.Font.SetStyle(fsItalic);
    TkdMemoView& totale = t.Amount(172, 20, "Totale: [SUM([Prezzo])]", "MemoTotale");
    totale.Font.SetStyle(fsBold);
    // The captions are longer than the price column: both lines start at the
    // surname column so that right-aligned text is not cut on the left.
    for (TkdMemoView* m : {&segue, &totale}) {
      m->Left = kCognomeLeft;
      m->Width = kRight - kCognomeLeft;
    }
    TkdMemoView& page = t.Memo(kLeft, 194, kRight - kLeft, 18, "Pagina [Pagina] di [Pagine]");
    page.Alignment = maCenter;
    report.DoublePass = -1;
  } else {
    t.Band(bkPageFooter, 170, 24, "BandaFinePagina");
    TkdMemoView& page = t.Memo(kLeft, 172, kRight - kLeft, 18, "Pagina [Pagina]");
    page.Alignment = maRight;
    report.DoublePass = 0;
  }

  // Report footer with the total.
  t.Band(bkReportFooter, 230, 30);
  TkdMemoView& caption = t.Memo(kCognomeLeft, 234, kCognomeWidth, 20, "Totale");
  caption.Font.SetStyle(fsBold);
  TkdMemoView& total = t.Amount(234, 20, "[SUM([Prezzo])]");
  total.Font.SetStyle(fsBold);
  total.BorderLines = frTop;

  t.Value("Pagina", svPageNo);
  t.Value("Pagine", svTotalPages);
  report.Data->Clear();
  report.Data->Add("Categoria1");
  report.Data->Add(" Pagina");
  report.Data->Add(" Pagine");
}

// Written beside the target and renamed into place, so that a failed run
// never leaves half a template behind.
void WriteTemplate(const TkdReport& report, const std::string& fileName) {
  const std::string part = fileName + ".part";
  {
    TFileStream stream(part, fmCreate);
    report.SaveToStream(stream);
  }
  if (std::rename(part.c_str(), fileName.c_str()) != 0) throw EWriteError("Impossibile scrivere " + fileName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s CARTELLA\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  TkdEngineScope engine;
  int rc = 0;
  try {
    // The data set the templates' data source names: "Form1.ClientDataSet1".
    TComponent form;
    form.SetName("Form1");
    auto* data = new TClientDataSet(&form);
    data->SetName("ClientDataSet1");
    TkdReport report;
    const std::string folder = argv[1];
    BuildTemplate(report, *data, false);
    WriteTemplate(report, folder + "/DemoFooter.kdf");
    BuildTemplate(report, *data, true);
    WriteTemplate(report, folder + "/DemoFooter2.kdf");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_templates: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
