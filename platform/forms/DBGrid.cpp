#include "platform/forms/DBGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/forms/Application.h"

// The records as a table model. The column list is rebuilt whenever the data
// set's layout or state changes, so it never holds a field that has gone. An
// open data set without records shows one empty row to type into.
class TDBGrid::Model : public QAbstractTableModel {
 public:
  explicit Model(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

  static int ShownRows(const TDataSet* ds) { return ds && ds->Active() ? std::max(ds->ViewRowCount(), 1) : 0; }

  void Rebuild() {
    beginResetModel();
    fields_.clear();
    TDataSet* ds = grid_->DataSet();
    if (ds && ds->Active())
      for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible) fields_.push_back(ds->Fields(i));
    rows_ = ShownRows(ds);
    endResetModel();
  }

  // Everything may have changed, but the rows are still the same rows.
  void RefreshAll() {
    int rows = ShownRows(grid_->DataSet());
    if (rows != rows_) {
      Rebuild();
      return;
    }
    if (rows_ > 0 && !fields_.empty()) emit dataChanged(index(0, 0), index(rows_ - 1, int(fields_.size()) - 1));
    RefreshIndicator();
  }

  void RefreshRow(int row) {
    if (row < 0 || row >= rows_ || fields_.empty()) return;
    emit dataChanged(index(row, 0), index(row, int(fields_.size()) - 1));
  }

  void RefreshIndicator() {
    if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
  }

  TField* Field(int column) const {
    return column >= 0 && column < int(fields_.size()) ? fields_[size_t(column)] : nullptr;
  }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(fields_.size()); }

  QVariant data(const QModelIndex& idx, int role) const override {
    TField* f = Field(idx.column());
    TDataSet* ds = grid_->DataSet();
    if (!f || !ds) return {};
    switch (role) {
      case Qt::DisplayRole: return ToQString(f->GetText(ds->ViewValue(idx.row(), *f), true));
      case Qt::EditRole: return ToQString(f->GetText(ds->ViewValue(idx.row(), *f), false));
      case Qt::TextAlignmentRole: {
        Qt::Alignment h = f->Alignment == taRightJustify ? Qt::AlignRight : f->Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        return int(h | Qt::AlignVCenter);
      }
      default: return {};
    }
  }

  bool setData(const QModelIndex& idx, const QVariant& value, int role) override {
    TField* f = Field(idx.column());
    TDataSet* ds = grid_->DataSet();
    if (role != Qt::EditRole || !f || !ds) return false;
    bool ok = false;
    Application().HandleExceptions([&] {
      if (ds->State() == dsBrowse) ds->Edit();
      f->SetText(FromQString(value.toString()));
      ok = true;
    });
    return ok;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal) {
      TField* f = Field(section);
      return f ? ToQString(f->DisplayName()) : QVariant();
    }
    // The row indicator: an arrow on the current row, '*' on a record
    // being added, 'I' on one being edited. It stands on the row the grid
    // has caught up with, not where a walk has taken the data set meanwhile:
    // FollowCursor paints again only the row it leaves and the one it
    // reaches, so a mark drawn anywhere else would stay behind.
    TDataSet* ds = grid_->DataSet();
    if (!ds || section != grid_->indicatorRow_) return QString();
    switch (ds->State()) {
      case dsInsert: return QStringLiteral("*");
      case dsEdit: return QStringLiteral("I");
      default: return QStringLiteral("\u25BA");
    }
  }

  Qt::ItemFlags flags(const QModelIndex& idx) const override {
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* f = Field(idx.column());
    TDataSet* ds = grid_->DataSet();
    if (f && ds && ds->CanModify() && !f->ReadOnly && !f->IsBlob()) fl |= Qt::ItemIsEditable;
    return fl;
  }

 private:
  TDBGrid* grid_;
  std::vector<TField*> fields_;
  int rows_ = 0;
};

// The in-place editor. It starts the data set's edit when it opens, and
// writes back only text the user changed. Text the field refused is marked
// on the editor until the user changes it: losing the focus (to the error
// box, to a click elsewhere) does not refuse it a second time, while a key
// or a button that commits it tries it again.
class TDBGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& idx) const override {
    TDataSet* ds = grid_->DataSet();
    if (!ds) return nullptr;
    bool ok = false;
    Application().HandleExceptions([&] {
      if (ds->State() == dsBrowse) ds->Edit();
      ok = true;
    });
    if (!ok) return nullptr;
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    if (TField* f = grid_->ColumnField(idx.column()); f && f->DataType() == ftString && f->Size() > 0)
      e->setMaxLength(f->Size());
    QObject::connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kRefused, QVariant()); });
    editor_ = e;
    index_ = QPersistentModelIndex(idx);
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& idx) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    QString text = idx.data(Qt::EditRole).toString();
    e->setText(text);
    e->setProperty(kStartText, text);
    e->selectAll();
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& idx) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    if (e->text() == e->property(kStartText).toString()) return;
    if (model->setData(idx, e->text(), Qt::EditRole)) e->setProperty(kStartText, e->text());
  }

  // Writes the editor's text into the cell's field when the user changed it.
  // Raises what the field raises, and then marks the text as refused.
  void Write(QWidget* editor, const QModelIndex& idx) const {
    auto* e = static_cast<QLineEdit*>(editor);
    TField* f = grid_->ColumnField(idx.column());
    TDataSet* ds = grid_->DataSet();
    if (!f || !ds || e->text() == e->property(kStartText).toString()) return;
    try {
      if (ds->State() == dsBrowse) ds->Edit();
      f->SetText(FromQString(e->text()));
    } catch (...) {
      e->setProperty(kRefused, e->text());
      throw;
    }
    e->setProperty(kStartText, e->text());
  }

  // The editor still holds the text the field refused last.
  static bool HoldsRefusedText(const QWidget* editor) {
    auto* e = qobject_cast<const QLineEdit*>(editor);
    if (!e) return false;
    QVariant refused = e->property(kRefused);
    return refused.isValid() && refused.toString() == e->text();
  }

  static bool Modified(const QWidget* editor) {
    auto* e = qobject_cast<const QLineEdit*>(editor);
    return e && e->text() != e->property(kStartText).toString();
  }

  void destroyEditor(QWidget* editor, const QModelIndex& idx) const override {
    if (editor == editor_) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, idx);
  }

  QWidget* OpenEditor() const { return editor_; }
  QModelIndex EditedIndex() const { return index_; }

 private:
  static constexpr const char* kStartText = "startText";
  static constexpr const char* kRefused = "refusedText";
  TDBGrid* grid_;
  mutable QPointer<QWidget> editor_;
  mutable QPersistentModelIndex index_;
};

class TDBGrid::Link : public TDataLink {
 public:
  explicit Link(TDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->Rebuild(); }
  void LayoutChanged() override { grid_->Rebuild(); }
  void DataSetChanged() override {
    grid_->model_->RefreshAll();
    grid_->SyncCurrent();
  }
  void DataSetScrolled(int) override { grid_->FollowLater(); }
  void RecordChanged(TField*) override {
    if (TDataSet* ds = DataSet()) grid_->model_->RefreshRow(ds->ViewActiveRow());
  }
  void EditingChanged() override {
    // The editor lives only while the record is edited: once the edit is
    // posted, cancelled or its record deleted, what it still holds goes.
    if (!Editing()) grid_->DropEditor();
    grid_->model_->RefreshIndicator();
  }
  void UpdateData() override { grid_->CommitEditor(); }
  // A move or a post asks for the editor's text through UpdateData when it
  // settles the edit; a delete must not refuse to go for a text it drops.
  void CheckBrowseMode() override {}

 private:
  TDBGrid* grid_;
};

TDBGrid::TDBGrid(TComponent* owner, QWidget* parent)
    : QTableView(parent), TComponent(owner, parent == nullptr), link_(std::make_unique<Link>(this)), model_(new Model(this)), delegate_(new Delegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // Tab and Shift+Tab move between cells (TabTo), never out of the grid.
  setTabKeyNavigation(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setMinimumWidth(fontMetrics().height());
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setHighlightSections(false);
}

TDBGrid::~TDBGrid() { link_->SetDataSource(nullptr); }

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* ds) {
  if (TDataSource* old = link_->DataSource()) RemoveFreeNotification(old);
  link_->SetDataSource(ds);
  if (ds) FreeNotification(ds);
  Rebuild();
}

TDataSet* TDBGrid::DataSet() const { return link_->DataSet(); }

void TDBGrid::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == link_->DataSource()) SetDataSource(nullptr);
}

TField* TDBGrid::ColumnField(int column) const { return model_->Field(column); }

QString TDBGrid::CellText(int row, int column) const { return model_->data(model_->index(row, column), Qt::DisplayRole).toString(); }

void TDBGrid::Rebuild() {
  model_->Rebuild();
  ApplyColumnWidths();
  SyncCurrent();
}

void TDBGrid::ApplyColumnWidths() {
  // A column is as wide as its field's display width in digits, and never
  // narrower than its title.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  for (int c = 0; c < model_->columnCount({}); ++c) {
    TField* f = model_->Field(c);
    int w = std::max(f->DisplayWidth() * digit, fontMetrics().horizontalAdvance(ToQString(f->DisplayName()))) + 4;
    setColumnWidth(c, w);
  }
}

int TDBGrid::ActiveRow() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return -1;
  return ds->ViewRowCount() == 0 ? 0 : ds->ViewActiveRow();
}

void TDBGrid::SyncCurrent() {
  FollowCursor();
  model_->RefreshIndicator();
}

void TDBGrid::FollowCursor() {
  followPending_ = false;
  int row = ActiveRow();
  syncing_ = true;
  QModelIndex cur = currentIndex();
  const int cols = model_->columnCount({});
  if (row >= 0 && row < model_->rowCount({}) && cols > 0) {
    // When the rows were rebuilt (a new record dropped, a file reloaded)
    // the column the user was in stays.
    int col = cur.isValid() ? cur.column() : std::min(lastColumn_, cols - 1);
    if (cur.row() != row || !cur.isValid()) setCurrentIndex(model_->index(row, col));
    scrollTo(model_->index(row, col));
  }
  syncing_ = false;
  // The rows the indicator leaves and reaches are painted again. Announcing
  // a header change instead would lay the whole view out again, measuring a
  // few hundred row titles.
  if (indicatorRow_ != row) RepaintIndicator(indicatorRow_);
  RepaintIndicator(row);
  indicatorRow_ = row;
}

void TDBGrid::RepaintIndicator(int row) {
  QHeaderView* header = verticalHeader();
  if (row < 0 || row >= model_->rowCount({}) || header->isHidden()) return;
  const int y = header->sectionViewportPosition(row);
  header->viewport()->update(0, y, header->viewport()->width(), header->sectionSize(row));
}

namespace {

// Input acts on the current cell, which must be the data set's record.
bool IsInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::FocusIn: return true;
    default: return false;
  }
}

}  // namespace

void TDBGrid::FollowLater() {
  // A report build moves the data set once per record, thousands of times
  // a second: each move only marks (and counts), and the grid catches up
  // once the moves have stopped for a display frame.
  ++movesUnseen_;
  if (followPending_) return;
  followPending_ = true;
  movesUnseen_ = 0;
  pendingSince_ = std::chrono::steady_clock::now();
  followTimer_.start(kFollowDelay, Qt::PreciseTimer, this);
}

void TDBGrid::timerEvent(QTimerEvent* e) {
  if (e->timerId() != followTimer_.timerId()) {
    QTableView::timerEvent(e);
    return;
  }
  if (!followPending_) {
    followTimer_.stop();
    return;
  }
  // Still being walked through: the grid shows where the walk has got to
  // only now and then, and where it ends once it ends.
  if (movesUnseen_ > 0 && std::chrono::steady_clock::now() - pendingSince_ < kWalkFollowInterval) {
    movesUnseen_ = 0;
    return;
  }
  followTimer_.stop();
  FollowCursor();
}

// The event's kind is asked first: the grid receives events (a child
// added) while its own members are still being made.
bool TDBGrid::event(QEvent* e) {
  if (IsInput(e) && followPending_) FollowCursor();
  return QTableView::event(e);
}

// The base class looks up the mouse on every scroll, to update what lies
// under it; on X11 that is a round trip to the server. A scroll made to
// follow the data set leaves the mouse alone: the next move of the mouse
// updates it.
void TDBGrid::verticalScrollbarValueChanged(int value) {
  if (!syncing_) QTableView::verticalScrollbarValueChanged(value);
}

void TDBGrid::horizontalScrollbarValueChanged(int value) {
  if (!syncing_) QTableView::horizontalScrollbarValueChanged(value);
}

void TDBGrid::SetCurrentColumn(int column) {
  int row = ActiveRow();
  if (row < 0 || row >= model_->rowCount({}) || column < 0 || column >= model_->columnCount({})) return;
  syncing_ = true;
  setCurrentIndex(model_->index(row, column));
  syncing_ = false;
  scrollTo(model_->index(row, column));
}

bool TDBGrid::Act(const std::function<void()>& action) {
  bool ok = false;
  Application().HandleExceptions([&] {
    action();
    ok = true;
  });
  if (!ok) ReturnToCell();
  return ok;
}

bool TDBGrid::EditorKept() const {
  QWidget* e = delegate_->OpenEditor();
  return e && state() == EditingState && !e->hasFocus();
}

void TDBGrid::ReturnToCell() {
  if (auto* e = qobject_cast<QLineEdit*>(delegate_->OpenEditor()); e && state() == EditingState) {
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

void TDBGrid::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  // The focus comes back (from a message box, the window that was away)
  // while an editor is kept open: it belongs in the editor.
  if (EditorKept()) ReturnToCell();
}

bool TDBGrid::viewportEvent(QEvent* e) {
  if (IsInput(e) && followPending_) FollowCursor();
  // The item view hands the focus to its viewport when a message box takes
  // it from an open editor; keys typed there would go nowhere.
  if (e->type() == QEvent::FocusIn && EditorKept()) ReturnToCell();
  return QTableView::viewportEvent(e);
}

bool TDBGrid::MoveToRow(int row) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  int active = ds->ViewActiveRow();
  if (row == active || row < 0 || ds->ViewRowCount() == 0) return true;
  const bool ok = Act([&] {
    bool inserting = ds->State() == dsInsert;
    int before = ds->RecordCount();
    // The record the row shows now; the new record's row vanishes or turns
    // into a record when the edit is settled.
    int rec = inserting && row > active ? row - 1 : row;
    ds->CheckBrowseMode();
    if (inserting && ds->RecordCount() > before && rec >= active) ++rec;
    rec = std::min(rec, ds->RecordCount() - 1);
    if (rec >= 0 && ds->RecNo() > 0) ds->MoveBy(rec - (ds->RecNo() - 1));
  });
  SyncCurrent();
  return ok;
}

void TDBGrid::TabTo(bool forward) {
  TDataSet* ds = DataSet();
  const int cols = model_->columnCount({});
  if (!ds || !ds->Active() || cols == 0) return;
  const QModelIndex cur = currentIndex();
  const int col = cur.isValid() ? cur.column() : 0;
  if (forward && col + 1 < cols) return SetCurrentColumn(col + 1);
  if (!forward && col > 0) return SetCurrentColumn(col - 1);

  const int active = ActiveRow();
  bool ok = true;
  if (forward) {
    if (active < ds->ViewRowCount() - 1) {
      ok = MoveToRow(active + 1);
    } else if (!(ds->State() == dsInsert && !ds->Modified()) && ds->CanModify()) {
      // Past the last cell of the last row: a new record after it (the
      // record left is posted first). A new record nobody has typed into
      // gets no second one.
      ok = Act([&] { ds->Append(); });
    }
  } else if (active > 0) {
    ok = MoveToRow(active - 1);
  }
  // A record that could not be posted, or was posted but not saved, keeps
  // the cell: the next Tab tries again, and nothing typed meanwhile lands
  // in the first cell of a record the user has left.
  if (!ok) return;
  SetCurrentColumn(forward ? 0 : cols - 1);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.isValid()) lastColumn_ = current.column();
  if (syncing_ || !current.isValid()) return;
  TDataSet* ds = DataSet();
  if (ds && current.row() != ds->ViewActiveRow()) MoveToRow(current.row());
}

void TDBGrid::mousePressEvent(QMouseEvent* e) {
  QModelIndex idx = indexAt(e->position().toPoint());
  TDataSet* ds = DataSet();
  if (QWidget* editor = delegate_->OpenEditor(); editor && Delegate::HoldsRefusedText(editor)) {
    // The user has just been told the cell's text is wrong: back to it
    // rather than away from it.
    ReturnToCell();
    return;
  }
  if (idx.isValid() && ds && idx.row() != ActiveRow()) {
    // The clicked record may change rows when a pending new record is
    // dropped, so the cell is found again after the move.
    int rowsBefore = model_->rowCount({});
    bool inserting = ds->State() == dsInsert;
    int active = ActiveRow();
    MoveToRow(idx.row());
    int row = ActiveRow();
    bool shifted = inserting && model_->rowCount({}) < rowsBefore && idx.row() > active;
    int wanted = shifted ? idx.row() - 1 : idx.row();
    if (row == wanted) {
      syncing_ = true;
      setCurrentIndex(model_->index(row, idx.column()));
      syncing_ = false;
    }
    setFocus();
    return;
  }
  QTableView::mousePressEvent(e);
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) {
    QTableView::keyPressEvent(e);
    return;
  }
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const int active = ActiveRow();
  const int rows = ds->ViewRowCount();
  const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
  switch (e->key()) {
    case Qt::Key_Escape:
      // With no editor open (the editor's own Esc takes back its cell):
      // the record's changes go.
      Act([&] { ds->Cancel(); });
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TabTo(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter opens the cell's editor; in the editor it writes the cell.
      if (state() != EditingState && !delegate_->OpenEditor() && currentIndex().isValid()) {
        edit(currentIndex());
        return;
      }
      break;
    case Qt::Key_Insert:
      if (e->modifiers() == Qt::NoModifier) {
        Act([&] { ds->Insert(); });
        return;
      }
      break;
    case Qt::Key_Delete:
      if (ctrl) {
        ConfirmDelete();
        return;
      }
      break;
    case Qt::Key_Up:
      if (active > 0)
        MoveToRow(active - 1);
      else
        // Up from the first row leaves a record being typed as any move off
        // it would: posted when typed into, dropped when not.
        Act([&] { ds->Prior(); });
      return;
    case Qt::Key_Down:
      if (active >= rows - 1) {
        // Down from the last row adds a record, unless the last row is a new
        // record nobody has typed into yet.
        if (ds->State() == dsInsert && !ds->Modified() && !EditorModified()) return;
        Act([&] { ds->Append(); });
      } else {
        MoveToRow(active + 1);
      }
      return;
    case Qt::Key_PageUp: MoveToRow(std::max(0, active - page)); return;
    case Qt::Key_PageDown: MoveToRow(std::min(rows - 1, active + page)); return;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (ctrl) {
        Act([&] { e->key() == Qt::Key_Home ? ds->First() : ds->Last(); });
        return;
      }
      break;
    default: break;
  }
  QTableView::keyPressEvent(e);
}

void TDBGrid::commitData(QWidget* editor) {
  if (editor != delegate_->OpenEditor()) {
    QTableView::commitData(editor);
    return;
  }
  // Not again while the text is being written or its error is shown, nor
  // for the focus a message box takes, nor for a text already refused that
  // is leaving with the focus (a key that commits it tries it again).
  if (committing_ || ModalElsewhere() || (Delegate::HoldsRefusedText(editor) && !editor->hasFocus())) {
    keepEditor_ = true;
    return;
  }
  committing_ = true;
  bool ok = false;
  Application().HandleExceptions([&] {
    delegate_->Write(editor, delegate_->EditedIndex());
    ok = true;
  });
  committing_ = false;
  keepEditor_ = !ok;
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (editor != delegate_->OpenEditor()) {
    QTableView::closeEditor(editor, hint);
    return;
  }
  if (hint == QAbstractItemDelegate::RevertModelCache) {
    // The first Esc takes back only the cell being typed: the record keeps
    // what other cells wrote into it, and a second Esc (no editor open)
    // cancels it. A record only opened for the editor goes back to browsing.
    keepEditor_ = false;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    TDataSet* ds = DataSet();
    if (ds && ds->State() == dsEdit && !ds->Modified()) Application().HandleExceptions([&] { ds->Cancel(); });
    return;
  }
  if (committing_ || ModalElsewhere() || keepEditor_) {
    // The text was refused: it stays in the editor to be corrected, and the
    // focus with it. When the editor lost the focus to another control of
    // the window, it comes back once that change is through.
    if (!committing_ && !ModalElsewhere()) {
      keepEditor_ = false;
      if (hint != QAbstractItemDelegate::NoHint)
        ReturnToCell();
      else
        QTimer::singleShot(0, this, [this] {
          if (EditorKept()) ReturnToCell();
        });
    }
    return;
  }
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
    TabTo(hint == QAbstractItemDelegate::EditNextItem);
}

void TDBGrid::CommitEditor() {
  QWidget* e = delegate_->OpenEditor();
  if (!e || committing_) return;
  keepEditor_ = false;
  if (QModelIndex idx = delegate_->EditedIndex(); idx.isValid()) {
    committing_ = true;
    try {
      delegate_->Write(e, idx);
    } catch (...) {
      committing_ = false;
      // Whoever asked (a move, the navigator, closing the window) shows the
      // error; the user meets it in the cell whose text it is.
      ReturnToCell();
      throw;
    }
    committing_ = false;
  }
  QTableView::closeEditor(e, QAbstractItemDelegate::NoHint);
}

void TDBGrid::DropEditor() {
  keepEditor_ = false;
  if (QWidget* e = delegate_->OpenEditor()) QTableView::closeEditor(e, QAbstractItemDelegate::NoHint);
}

bool TDBGrid::EditorModified() const {
  QWidget* e = delegate_->OpenEditor();
  return e && Delegate::Modified(e);
}

bool TDBGrid::ModalElsewhere() const {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != window();
}

void TDBGrid::ConfirmDelete() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  if (ds->State() == dsInsert) {
    Act([&] { ds->Cancel(); });
    return;
  }
  if (ds->IsEmpty()) return;
  if (Ui().MessageBox(DataMessages::DeleteRecordQuestion, DataMessages::ConfirmCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  Act([&] { ds->Delete(); });
}
