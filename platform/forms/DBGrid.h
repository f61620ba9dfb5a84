// A data-aware grid: one row per record, one column per visible field, the
// current row following the data set's cursor. Cells are read straight from
// the records by row number, never by moving the cursor, so the grid can
// repaint while someone else (a report build) walks the data set. A move
// made elsewhere (the navigator, a report build walking every record) only
// marks that the grid must follow; the current cell, the scroll and the
// repaint follow once the data set has stood still for a display frame
// (while it is walked through, as a report build does, now and then), not
// per record. Before the grid handles input it catches up.
//
// Editing as users of such grids expect: typing, F2 or Enter opens an editor
// on a cell and puts the data set in edit state; Enter in the editor writes
// the cell; leaving the row posts the record (or drops a new record nobody
// typed into). Tab and Shift+Tab move from cell to cell inside the grid, and
// Tab past the last cell of the last row appends a record. Up from the first
// row settles its record as leaving the row would. The first Esc takes back
// the cell being typed, a second one the record's changes. Text the field
// refuses is shown as an error and stays in the open editor to be corrected.
// Ins inserts a record, Down on the last row appends one, Ctrl+Del deletes
// the current record after asking. An empty data set shows one empty row;
// typing there starts the first record.
//
// After an error (a refused text, a record that could not be posted or
// saved) the user is where the error was met: the move or the new record
// asked for did not happen, the focus is back in that cell and its text is
// selected, so nothing typed next lands in another record or nowhere.
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QTableView>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/data/DataSet.h"
#include "platform/system/Component.h"

class TDBGrid : public QTableView, public TComponent {
  Q_OBJECT

 public:
  // The parent widget frees the control (the owner only lists it); without
  // a parent the owner frees it.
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

  // The focus back to the current cell, where the user meets an error: into
  // its open editor with all of its text selected, or onto the grid.
  void ReturnToCell();

  void Notification(TComponent* c, TOperation op) override;

  // A move made elsewhere is followed once the data set has stood still for
  // kFollowDelay milliseconds (one frame of a 60 Hz display, which looks no
  // later to the eye); while it keeps moving, every kWalkFollowInterval.
  static constexpr int kFollowDelay = 16;
  static constexpr std::chrono::milliseconds kWalkFollowInterval{250};

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void commitData(QWidget* editor) override;
  bool event(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void verticalScrollbarValueChanged(int value) override;
  void horizontalScrollbarValueChanged(int value) override;

 private:
  class Link;
  class Model;
  class Delegate;
  friend class Link;
  friend class Delegate;

  // Runs what the user asked of the data set. An error is shown, the focus
  // goes back to the cell, and false is returned.
  bool Act(const std::function<void()>& action);
  // Moves the data set to a grid row, settling the pending edit first.
  // False when the edit could not be settled (the cursor stays).
  bool MoveToRow(int row);
  // The open editor is kept though the focus left it (its text was refused,
  // or a message box is up).
  bool EditorKept() const;
  // The grid row of the current record: the empty row of an empty data set
  // counts as current. -1 while closed.
  int ActiveRow() const;
  // Tab and Shift+Tab: the next or previous cell, wrapping into the next or
  // previous row; past the last cell of the last row, a new record.
  void TabTo(bool forward);
  void SetCurrentColumn(int column);
  // Makes the data set's current record the grid's current row, scrolled
  // into view, and tells the header that every row's indicator may have
  // changed (the data set's state shows there too).
  void SyncCurrent();
  // Makes the current record the current row, scrolled into view, and
  // paints the indicator again where it left and where it arrived.
  void FollowCursor();
  // Marks that the grid must follow the data set's cursor: FollowCursor
  // runs once the data set has stood still for kFollowDelay (at least every
  // kWalkFollowInterval while it keeps moving), or before input if that
  // comes first.
  void FollowLater();
  // Paints the row indicator of a row again (nothing for a row not shown).
  void RepaintIndicator(int row);
  void Rebuild();
  void ApplyColumnWidths();
  // Writes the open editor's text into its field when the user changed it
  // and closes the editor. A refused text raises and the editor stays.
  void CommitEditor();
  // Closes the open editor without writing its text.
  void DropEditor();
  // The open editor's text differs from what it started with.
  bool EditorModified() const;
  // Another window (a message box) is modal: the editor must not be
  // committed or closed for the focus it loses to it.
  bool ModalElsewhere() const;
  void ConfirmDelete();

  std::unique_ptr<Link> link_;
  Model* model_;
  Delegate* delegate_;
  bool syncing_ = false;
  bool followPending_ = false;
  // Moves since the mark or the last look at the timer.
  int movesUnseen_ = 0;
  std::chrono::steady_clock::time_point pendingSince_;
  QBasicTimer followTimer_;
  // The row the grid has caught up with, whose header shows the indicator.
  int indicatorRow_ = -1;
  int lastColumn_ = 0;
  bool committing_ = false;  // the editor's text is being written
  bool keepEditor_ = false;  // the last commit was refused: the editor stays
  int layoutFields_ = -1;
};
