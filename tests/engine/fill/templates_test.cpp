// The demo templates as the build wrote them: loaded here, in a process that
// did not make them, as the demo programs load them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/DataSources.h"
#include "engine/core/EngineState.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/MemoView.h"
#include "engine/model/Pages.h"
#include "engine/component/Report.h"
#include "engine/core/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"
#include "shown_texts.h"
#include "template_fixture.h"

#if !defined(VORTA_DEMO_TEMPLATE_DIR) || !defined(VORTA_DEMO_SAMPLE_DIR)
#error "the folders of the demo templates and of the sample data are given by the build"
#endif

namespace {

using testing::HasSubstr;

std::string FileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo form's data: "Form1.ClientDataSet1" with Nome, Cognome, Prezzo.
class DemoTemplateTest : public TemplateTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    form_.SetName("Form1");
    Screen().AddForm(&form_);
    data_ = new TClientDataSet(&form_);
    data_->SetName("ClientDataSet1");
    data_->FieldDefs().Add("Nome", ftString, 255);
    data_->FieldDefs().Add("Cognome", ftString, 255);
    data_->FieldDefs().Add("Prezzo", ftCurrency);
    data_->CreateDataSet();
    report_ = std::make_unique<TkdReport>();
  }
  void TearDown() override {
    report_.reset();
    Screen().RemoveForm(&form_);
    TemplateTest::TearDown();
  }
  static std::string PathOf(const char* name) { return std::string(VORTA_DEMO_TEMPLATE_DIR) + "/" + name; }

  // Objects by their exact name, as the draw handlers compare them.
  std::vector<TkdView*> Named(const char* name) const {
    std::vector<TkdView*> found;
    for (int p = 0; p < report_->Pages->Count(); ++p)
      for (TkdView* item : report_->Pages->Pages(p)->Objects)
        if (item->Name == name) found.push_back(item);
    return found;
  }
  // The band object of a kind (the first), or nullptr.
  const TkdBandView* BandOf(int kind) const {
    for (TkdView* item : report_->Pages->Pages(0)->Objects) {
      auto* band = dynamic_cast<TkdBandView*>(item);
      if (band && band->BandKind() == kind) return band;
    }
    return nullptr;
  }
  // The text of the objects lying in a band's extent, one line each.
  std::string TextIn(const TkdBandView& band) const {
    std::string text;
    for (TkdView* item : report_->Pages->Pages(0)->Objects) {
      auto* memo = dynamic_cast<TkdMemoView*>(item);
      if (memo && memo->Top >= band.Top && memo->Top + memo->Height <= band.Top + band.Height)
        text += memo->Name + ": " + memo->Lines.Text();
    }
    return text;
  }

  TComponent form_;
  TClientDataSet* data_ = nullptr;
  std::unique_ptr<TkdReport> report_;
};

TEST_P(DemoTemplateTest, LoadsWithItsDataSourceBandsAndValuesAndRoundTrips) {
  const std::string file = PathOf(GetParam());
  const std::string bytes = FileBytes(file);
  ASSERT_FALSE(bytes.empty()) << file;
  report_->LoadFromFile(file);
  EXPECT_TRUE(Boxes().empty()) << "the data source was found and the body read";

  ASSERT_EQ(report_->Pages->Count(), 1);
  ASSERT_EQ(report_->DataSources->Count(), 1);
  auto* source = dynamic_cast<TkdDBDataSet*>(report_->DataSources->Objects(0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->DataSet(), data_);

  for (int kind : {bkReportTitle, bkPageHeader, bkMasterData, bkPageFooter, bkReportFooter})
    ASSERT_NE(BandOf(kind), nullptr) << "band kind " << kind;
  EXPECT_EQ(BandOf(bkMasterData)->FormatText, source->Name());
  const std::string header = TextIn(*BandOf(bkPageHeader));
  const std::string rows = TextIn(*BandOf(bkMasterData));
  for (const char* column : {"Nome", "Cognome", "Prezzo"}) {
    EXPECT_THAT(header, HasSubstr(std::string(column) + "\r\n"));
    EXPECT_THAT(rows, HasSubstr("[" + std::string(column) + "]"));
  }
  EXPECT_THAT(TextIn(*BandOf(bkReportFooter)), HasSubstr("[SUM([Prezzo])]"));
  EXPECT_THAT(TextIn(*BandOf(bkPageFooter)), HasSubstr("[Pagina]"));

  const TkdValue* pagina = report_->Values->FindValue("Pagina");
  const TkdValue* pagine = report_->Values->FindValue("Pagine");
  ASSERT_TRUE(pagina && pagine);
  EXPECT_EQ(pagina->Kind, vkSpecial);
  EXPECT_EQ(pagina->SpecialIndex, svPageNo);
  EXPECT_EQ(pagine->SpecialIndex, svTotalPages);

  TMemoryStream again;
  report_->SaveToStream(again);
  EXPECT_EQ(again.Bytes(), bytes) << "saving the loaded template gives the file back";
}

INSTANTIATE_TEST_SUITE_P(Files, DemoTemplateTest, ::testing::Values("DemoFooter.kdf", "DemoFooter2.kdf"));

class FooterDemoTemplate : public DemoTemplateTest {};

TEST_F(FooterDemoTemplate, ThePageFooterBandIsNamedForTheFirstDemoAndBuiltInOnePass) {
  report_->LoadFromFile(PathOf("DemoFooter.kdf"));
  const std::vector<TkdView*> footer = Named("BandaFinePagina");
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_EQ(footer[0], BandOf(bkPageFooter));
  EXPECT_EQ(footer[0]->Visible, 1);
  // A counting pass would hide the footer for good in the first demo.
  EXPECT_EQ(report_->DoublePass, 0);
  EXPECT_TRUE(Named("MemoSegue").empty());
}

TEST_F(FooterDemoTemplate, TheSecondTemplateHoldsBothFooterTextsInThePageFooter) {
  report_->LoadFromFile(PathOf("DemoFooter2.kdf"));
  const TkdBandView* footer = BandOf(bkPageFooter);
  for (const char* name : {"MemoSegue", "MemoTotale"}) {
    const std::vector<TkdView*> found = Named(name);
    ASSERT_EQ(found.size(), 1u) << name;
    auto* memo = dynamic_cast<TkdMemoView*>(found[0]);
    ASSERT_NE(memo, nullptr) << name;
    EXPECT_GE(memo->Top, footer->Top) << name;
    EXPECT_LE(memo->Top + memo->Height, footer->Top + footer->Height) << name;
    EXPECT_THAT(memo->Lines.Text(), HasSubstr("[SUM([Prezzo])]")) << name;
  }
  EXPECT_THAT(TextIn(*footer), HasSubstr("[Pagine]"));
  EXPECT_NE(report_->DoublePass, 0);
  EXPECT_TRUE(Named("BandaFinePagina").empty());
}

// The second demo's report as the program builds it: its template over the
// form's data, "MemoSegue" shown while records remain and "MemoTotale" once
// they have ended, as the program's draw handler switches them.
class ContinuedTotalDemo : public DemoTemplateTest {
 protected:
  // What one prepared page shows: the sum of its rows and the totals of its
  // page footer and report footer.
  struct Figures {
    int64_t rows = 0;
    int rowCount = 0;
    std::optional<int64_t> segue, totale, reportTotal;
  };

  // With cancelAtRow, the progress dialog's Cancel is pressed once that
  // many rows have been drawn.
  void Build(int cancelAtRow = 0) {
    report_->LoadFromFile(PathOf("DemoFooter2.kdf"));
    report_->ShowProgress = cancelAtRow > 0;
    int rows = 0;
    report_->OnDrawObject = [this, cancelAtRow, &rows](TkdView* view) {
      if (view->Name == "MemoSegue")
        view->Visible = data_->Eof() ? 0 : 1;
      else if (view->Name == "MemoTotale")
        view->Visible = data_->Eof() ? 1 : 0;
      const auto* memo = dynamic_cast<const TkdMemoView*>(view);
      if (cancelAtRow > 0 && memo && report_->FinalPass && memo->Lines.Count() > 0 &&
          memo->Lines.Strings(0) == "[Prezzo]" && ++rows == cancelAtRow)
        Engine().ProgressForm->Button1()->click();
    };
    // A double pass answers True, also when it was cancelled.
    ASSERT_TRUE(report_->PrepareReport());
  }

  // Prices 1, 2, ... count.
  void Prices(int count) {
    data_->EmptyDataSet();
    for (int price = 1; price <= count; ++price) {
      data_->Append();
      data_->FieldByName("Nome")->SetAsString("Nome");
      data_->FieldByName("Cognome")->SetAsString("Cognome");
      data_->FieldByName("Prezzo")->SetAsCurrency(Currency::FromRaw(int64_t(price) * 10000));
      data_->Post();
    }
    data_->First();
  }

  Figures FiguresOf(int pageIndex) const {
    const std::vector<ShownText> texts = ShownTexts(*report_->EMFPages->Pages(pageIndex));
    std::optional<int> totalLine;
    for (const ShownText& t : texts)
      if (t.text == "Totale") totalLine = t.bounds.Top;
    Figures f;
    for (const ShownText& t : texts) {
      if (auto v = AmountAfter(t.text, "Segue... totale parziale: ")) {
        f.segue = v;
      } else if (auto v = AmountAfter(t.text, "Totale: ")) {
        f.totale = v;
      } else if (auto v = AmountCents(t.text)) {
        if (totalLine && std::abs(t.bounds.Top - *totalLine) <= 2) {
          f.reportTotal = v;
        } else {
          f.rows += *v;
          ++f.rowCount;
        }
      }
    }
    return f;
  }

  int64_t DataTotal() const {
    int64_t cents = 0;
    for (data_->First(); !data_->Eof(); data_->Next()) cents += data_->FieldByName("Prezzo")->AsCurrency().Value / 100;
    data_->First();
    return cents;
  }
};

// Every "Segue..." shows the sum of the rows printed up to its page: the row
// that moves on to the next page is not in it; the last page's total and the
// report footer's are the sum of all rows.
TEST_F(ContinuedTotalDemo, EveryContinuedTotalIsTheSumOfTheRowsPrintedUpToItsPage) {
  struct Case {
    const char* data;
    int64_t firstPageTotal;  // cents
  };
  for (const Case c : {Case{"sample", 3656168}, Case{"1..100", 86100}}) {
    SCOPED_TRACE(c.data);
    if (std::string(c.data) == "sample") {
      data_->LoadFromFile(std::string(VORTA_DEMO_SAMPLE_DIR) + "/Demo.xml");
    } else {
      Prices(100);
    }
    const int64_t total = DataTotal();
    Build();
    const int pages = report_->EMFPages->Count();
    ASSERT_GE(pages, 2);
    int64_t printed = 0;
    int rows = 0;
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const Figures f = FiguresOf(p);
      printed += f.rows;
      rows += f.rowCount;
      if (p == 0) { EXPECT_EQ(f.segue, c.firstPageTotal); }
      if (p + 1 < pages) {
        EXPECT_EQ(f.segue, printed);
        EXPECT_FALSE(f.totale);
      } else {
        EXPECT_FALSE(f.segue);
        EXPECT_EQ(f.totale, total);
        EXPECT_EQ(f.reportTotal, total);
      }
    }
    EXPECT_EQ(rows, data_->RecordCount());
    EXPECT_EQ(printed, total);
  }
}

// Cancel while records remain: the last page shows the running total of
// the rows printed, not of the record the data stood on at Cancel, and so
// does the report footer after it; the footers print whole, page number
// included. The first page holds 41 rows: Cancel at its last row, at the
// first row of the next page, and within pages.
TEST_F(ContinuedTotalDemo, AfterCancelTheLastContinuedTotalIsTheSumOfThePrintedRows) {
  for (const int cancelAtRow : {1, 41, 42, 70}) {
    SCOPED_TRACE(cancelAtRow);
    Prices(100);
    Build(cancelAtRow);
    const int pages = report_->EMFPages->Count();
    ASSERT_GE(pages, 1);
    int64_t printed = 0;
    int rows = 0;
    std::optional<int64_t> reportTotal;
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const Figures f = FiguresOf(p);
      printed += f.rows;
      rows += f.rowCount;
      EXPECT_EQ(f.segue, printed);
      EXPECT_FALSE(f.totale);
      if (f.reportTotal) reportTotal = f.reportTotal;
      const std::vector<ShownText> texts = ShownTexts(*report_->EMFPages->Pages(p));
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [p](const ShownText& t) {
        return t.text.rfind("Pagina " + std::to_string(p + 1) + " di ", 0) == 0;
      }));
    }
    EXPECT_EQ(reportTotal, printed);
    EXPECT_EQ(rows, cancelAtRow);
    // The rows 1 + 2 + ... + cancelAtRow, in cents.
    EXPECT_EQ(printed, int64_t(cancelAtRow) * (cancelAtRow + 1) / 2 * 100);
  }
}

}  // namespace
