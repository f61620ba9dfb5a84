// The navigator bar: ten buttons that move through a data set and edit it,
// each enabled only when its action makes sense (no moving back from the
// first record, no posting without an edit, nothing at all while closed).
#pragma once

#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/data/DataSet.h"
#include "platform/system/Component.h"

enum TNavigateBtn : uint8_t { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public QWidget, public TComponent {
 public:
  // The parent widget frees the control (the owner only lists it); without
  // a parent the owner frees it.
  TDBNavigator(TComponent* owner, QWidget* parent);
  ~TDBNavigator() override;
  const char* ClassName() const override { return "TDBNavigator"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* ds);
  // Delete asks first ("Eliminare il record?") unless this is off.
  bool ConfirmDelete = true;

  QToolButton* Button(TNavigateBtn b) const { return buttons_[b]; }
  // Does what pressing the button does (also when it is disabled).
  void BtnClick(TNavigateBtn b);

  void Notification(TComponent* c, TOperation op) override;

 private:
  class Link;
  friend class Link;
  void UpdateButtons();

  std::unique_ptr<Link> link_;
  std::array<QToolButton*, 10> buttons_{};
};
