/*
 * Tests the ownership rules of TComponent. A component created with an owner joins that owner's
 * list, and its name must be an identifier unique among siblings regardless of case. When the
 * owner is destroyed, it deletes its remaining components, last created first. FreeNotification
 * makes a destroyed component report opRemove to the watcher.
 */
#include <gtest/gtest.h>

#include "platform/system/Component.h"

namespace {
struct Probe : TComponent {
  using TComponent::TComponent;
  // Records its name while being destroyed, so the order of destruction can be checked after the
  // owner is gone.
  ~Probe() override { if (log) log->push_back(Name()); }
  std::vector<AnsiString>* log = nullptr;
};
}  // namespace

TEST(Component, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
  TComponent form;
  auto* a = new TComponent(&form);
  a->SetName("ClientDataSet1");
  auto* b = new TComponent(&form);
  // Names differing only in case count as duplicates; a leading digit or a blank makes the name no
  // identifier.
  EXPECT_THROW(b->SetName("clientdataset1"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("_ok2");
  EXPECT_EQ(form.FindComponent("CLIENTDATASET1"), a);
  EXPECT_EQ(form.FindComponent("missing"), nullptr);
  EXPECT_EQ(form.FindComponent(""), nullptr);
}

TEST(Component, OwnerFreesItsComponentsLastCreatedFirst) {
  std::vector<AnsiString> log;
  {
    TComponent owner;
    for (const char* n : {"A", "B", "C"}) {
      auto* p = new Probe(&owner);
      p->SetName(n);
      p->log = &log;
    }
    auto* b = owner.FindComponent("B");
    delete b;  // a component freed early leaves its owner's list
    EXPECT_EQ(owner.ComponentCount(), 2);
  }
  // B was logged first by its own delete; the owner then frees C before A.
  EXPECT_EQ(log, (std::vector<AnsiString>{"B", "C", "A"}));
}

TEST(Component, FreeNotificationTellsTheWatcher) {
  struct Watcher : TComponent {
    TComponent* gone = nullptr;
    void Notification(TComponent* c, TOperation op) override {
      if (op == opRemove) gone = c;
    }
  } w;
  auto* t = new TComponent;
  w.FreeNotification(t);
  delete t;
  // Only the pointer value is compared, since t has already been deleted.
  EXPECT_EQ(w.gone, t);
}
