// A data-aware grid: one row per record, one column per visible field, the
// current row following the data set's cursor. Cells are read straight from
// the records by row number, never by moving the cursor, so the grid can
// repaint while someone else (a report build) walks the data set.
//
// Editing as users of such grids expect: typing or F2 opens an editor on a
// cell and puts the data set in edit state; leaving the row posts the record
// (or drops a new record nobody typed into); Esc cancels the record's
// changes; Ins inserts a record, Down on the last row appends one, Ctrl+Del
// deletes the current record after asking.
#pragma once

#include <QPointer>
#include <QTableView>
#include <memory>

#include "platform/data/DataSet.h"
#include "platform/system/Component.h"

class TDBGrid : public QTableView, public TComponent {
  Q_OBJECT

 public:
  TDBGrid(TComponent* owner, QWidget* parent);
  ~TDBGrid() override;
  const char* ClassName() const override { return "TDBGrid"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;

  // The field shown in a column, nullptr when there is none.
  TField* ColumnField(int column) const;
  // A cell's shown text and its editor's starting text.
  QString CellText(int row, int column) const;

  void Notification(TComponent* c, TOperation op) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  class Link;
  class Model;
  class Delegate;
  friend class Link;
  friend class Delegate;

  // Moves the data set to a grid row, settling the pending edit first.
  // Returns the grid row that is current afterwards.
  int MoveToRow(int row);
  void SyncCurrent();
  void Rebuild();
  void ApplyColumnWidths();
  void CommitEditor();
  void ConfirmDelete();

  std::unique_ptr<Link> link_;
  Model* model_;
  Delegate* delegate_;
  bool syncing_ = false;
  int layoutFields_ = -1;
};
