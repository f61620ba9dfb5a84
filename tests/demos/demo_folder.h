// A demo program's main form started in a folder of its own, with message
// boxes and error boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "demos/common/MainForm.h"
#include "demos/footer/Unit1.h"
#include "platform/forms/Application.h"
#include "platform/system/Streams.h"

class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = FromQString(dir.path()) + "/";
    Application().SetExeFolderOverride(folder);
    auto rec = std::make_unique<RecordingUiServices>();
    ui = rec.get();
    oldUi = SetUiServices(std::move(rec));
  }
  void TearDown() override {
    Application().SetExeFolderOverride("");
    SetUiServices(std::move(oldUi));
  }

  template <class T = Unit1::TForm1>
  std::unique_ptr<T> Start(const ReportHooks& hooks = {}) {
    // The hooks are in place before the form's OnCreate, as the report
    // component is.
    auto form = std::make_unique<T>();
    form->Report = hooks;
    form->AfterConstruction();
    return form;
  }
  AnsiString DataPath() const { return folder + "Demo.xml"; }
  std::string DataBytes() const { return ReadFileBytes(DataPath()); }
  void Post(TDemoMainForm& f, const AnsiString& nome, const AnsiString& cognome, double prezzo) {
    f.ClientDataSet1->Append();
    f.ClientDataSet1Nome->SetAsString(nome);
    f.ClientDataSet1Cognome->SetAsString(cognome);
    f.ClientDataSet1Prezzo->SetAsFloat(prezzo);
    f.ClientDataSet1->Post();
  }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir;
  AnsiString folder;
  RecordingUiServices* ui = nullptr;
  std::unique_ptr<UiServices> oldUi;
};
