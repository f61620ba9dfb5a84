// Controls placed on a form: each has one owner that frees it. The parent
// widget frees a control; the component owner finds it by name and never
// frees it, so a control freed once (by whichever goes first) is gone once.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/forms/Form.h"

namespace {

// A component the owner frees, noting when it goes.
struct Data : TComponent {
  Data(TComponent* owner, std::vector<AnsiString>* log) : TComponent(owner), log(log) {}
  ~Data() override { log->push_back(Name()); }
  std::vector<AnsiString>* log;
};

TEST(FormControls, TheParentWidgetFreesAControlItsOwnerOnlyFinds) {
  std::vector<AnsiString> freed;
  auto owner = std::make_unique<TComponent>();
  auto window = std::make_unique<QWidget>();
  auto* panel = new TPanel(owner.get(), window.get());
  panel->SetName("Panel1");
  auto* button = new TButton(owner.get(), panel);
  button->SetName("Button1");
  // Without a parent widget the owner is the one that frees it.
  auto* loose = new TButton(owner.get(), nullptr);
  loose->SetName("Button2");
  auto* data = new Data(owner.get(), &freed);
  data->SetName("Dati");
  EXPECT_EQ(owner->FindComponent("button1"), button);
  EXPECT_EQ(owner->FindComponent("Panel1"), panel);
  EXPECT_EQ(owner->ComponentCount(), 4);

  const QPointer<TPanel> panelAlive(panel);
  const QPointer<TButton> buttonAlive(button);
  const QPointer<TButton> looseAlive(loose);
  owner.reset();
  EXPECT_EQ(freed, (std::vector<AnsiString>{"Dati"}));
  EXPECT_TRUE(looseAlive.isNull());
  ASSERT_FALSE(panelAlive.isNull());
  ASSERT_FALSE(buttonAlive.isNull());
  EXPECT_EQ(button->Owner(), nullptr);

  window.reset();
  EXPECT_TRUE(panelAlive.isNull());
  EXPECT_TRUE(buttonAlive.isNull());
}

TEST(FormControls, AControlFreedByItsParentLeavesItsOwnersList) {
  TForm form;
  auto* panel = new TPanel(&form, &form);
  panel->SetName("Panel1");
  auto* button = new TButton(&form, panel);
  button->SetName("Button1");
  const QPointer<TButton> buttonAlive(button);
  delete panel;
  EXPECT_TRUE(buttonAlive.isNull());
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(form.FindComponent("Button1"), nullptr);
}

}  // namespace
