// The demo templates as the build wrote them: loaded here, in a process that
// did not make them, as the demo programs load them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Band.h"
#include "engine/BandView.h"
#include "engine/DataSources.h"
#include "engine/MemoView.h"
#include "engine/Pages.h"
#include "engine/Report.h"
#include "engine/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"
#include "template_fixture.h"

#ifndef VORTA_DEMO_TEMPLATE_DIR
#error "the folder of the demo templates is given by the build"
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
      for (void* item : report_->Pages->Pages(p)->Objects)
        if (static_cast<TkdView*>(item)->Name == name) found.push_back(static_cast<TkdView*>(item));
    return found;
  }
  // The band object of a kind (the first), or nullptr.
  const TkdBandView* BandOf(int kind) const {
    for (void* item : report_->Pages->Pages(0)->Objects) {
      auto* band = dynamic_cast<TkdBandView*>(static_cast<TkdView*>(item));
      if (band && (band->BorderLines & 0xFF) == kind) return band;
    }
    return nullptr;
  }
  // The text of the objects lying in a band's extent, one line each.
  std::string TextIn(const TkdBandView& band) const {
    std::string text;
    for (void* item : report_->Pages->Pages(0)->Objects) {
      auto* memo = dynamic_cast<TkdMemoView*>(static_cast<TkdView*>(item));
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

}  // namespace
