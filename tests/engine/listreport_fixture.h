// Shared set-up of the tests that build small list reports in code and read
// back what their prepared pages show: a report over a client data set
// "Dati" (Gruppo, Prezzo), bands and "key=[expression]" texts placed on its
// page, and the texts, values and ink of each prepared page.
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bands_fixture.h"
#include "engine/pages/PreparedPages.h"
#include "platform/data/ClientDataSet.h"
#include "shown_texts.h"

class ListReportTest : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    data_ = std::make_unique<TClientDataSet>();
    data_->SetName("Dati");
    data_->FieldDefs().Add("Gruppo", ftString, 10);
    data_->FieldDefs().Add("Prezzo", ftInteger);
    data_->CreateDataSet();
    auto held = std::make_unique<TkdDBDataSet>();
    auto* source = held.get();
    source->SetName("Dati");
    source->SetDataSet(data_.get());
    report_->DataSources->AddObject("Dati", std::move(held));
    report_->ShowProgress = false;
  }
  void TearDown() override {
    BuildStateTest::TearDown();
    data_.reset();
  }

  void Rows(const std::vector<int>& prices, const std::vector<const char*>& groups = {}) {
    for (size_t i = 0; i < prices.size(); ++i) {
      data_->Append();
      data_->FieldByName("Gruppo")->SetAsString(groups.empty() ? "" : groups[i]);
      data_->FieldByName("Prezzo")->SetAsInteger(prices[i]);
      data_->Post();
    }
    data_->First();
  }
  TkdBandView* Band(int kind, int top, int height, const AnsiString& source = "") {
    return AddBand(Page(), kind, top, height, source);
  }
  // A text "key=[expression]" in the band whose top is top, at column x.
  TkdMemoView* Text(int top, int x, const std::string& key, const std::string& expression) {
    TkdMemoView* memo = AddMemo(Page(), x, top, 110, 20);
    memo->Lines.Add(key + "=[" + expression + "]");
    return memo;
  }
  int BottomLimit() {
    Pages().CreateBands();
    const int limit = Page().BottomEdge();
    Pages().FreeBands();
    return limit;
  }
  void Build() {
    ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    ASSERT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
  }
  int PageCount() const { return report_->EMFPages->Count(); }

  // The "key=value" texts of a prepared page in the order they were drawn.
  std::vector<std::pair<std::string, long long>> Values(int page) const {
    std::vector<std::pair<std::string, long long>> values;
    for (const ShownText& t : ShownTexts(*report_->EMFPages->Pages(page))) {
      const size_t eq = t.text.find('=');
      if (eq == std::string::npos || eq + 1 == t.text.size()) continue;
      char* end = nullptr;
      const long long value = std::strtoll(t.text.c_str() + eq + 1, &end, 10);
      if (*end == '\0') values.emplace_back(t.text.substr(0, eq), value);
    }
    return values;
  }
  std::vector<std::string> Keys(int page) const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : Values(page)) keys.push_back(key);
    return keys;
  }

  // The lowest pixel row that the page shows anything on.
  int LowestInk(int page) const {
    const TMetafile& mf = *report_->EMFPages->Pages(page)->Metafile;
    QImage image(mf.Width(), mf.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      mf.Play(painter, QRectF(0, 0, mf.Width(), mf.Height()));
    }
    for (int y = image.height() - 1; y >= 0; --y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return y;
    return -1;
  }

  std::unique_ptr<TClientDataSet> data_;
};
