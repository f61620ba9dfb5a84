#include "platform/forms/DBGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "platform/forms/Application.h"

// The records as a table model. The column list is rebuilt whenever the data
// set's layout or state changes, so it never holds a field that has gone.
class TDBGrid::Model : public QAbstractTableModel {
 public:
  explicit Model(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

  void Rebuild() {
    beginResetModel();
    fields_.clear();
    TDataSet* ds = grid_->DataSet();
    if (ds && ds->Active())
      for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible) fields_.push_back(ds->Fields(i));
    rows_ = ds && ds->Active() ? ds->ViewRowCount() : 0;
    endResetModel();
  }

  // Everything may have changed, but the rows are still the same rows.
  void RefreshAll() {
    TDataSet* ds = grid_->DataSet();
    int rows = ds && ds->Active() ? ds->ViewRowCount() : 0;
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
    // being added, 'I' on one being edited.
    TDataSet* ds = grid_->DataSet();
    if (!ds || section != ds->ViewActiveRow()) return QString();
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
// writes back only text the user changed.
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
    editor_ = e;
    index_ = QPersistentModelIndex(idx);
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& idx) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    QString text = idx.data(Qt::EditRole).toString();
    e->setText(text);
    e->setProperty("startText", text);
    e->selectAll();
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& idx) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    if (e->text() == e->property("startText").toString()) return;
    if (model->setData(idx, e->text(), Qt::EditRole)) e->setProperty("startText", e->text());
  }

  void destroyEditor(QWidget* editor, const QModelIndex& idx) const override {
    if (editor == editor_) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, idx);
  }

  QWidget* OpenEditor() const { return editor_; }
  QModelIndex EditedIndex() const { return index_; }

 private:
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
  void DataSetScrolled(int) override { grid_->SyncCurrent(); }
  void RecordChanged(TField*) override {
    if (TDataSet* ds = DataSet()) grid_->model_->RefreshRow(ds->ViewActiveRow());
  }
  void EditingChanged() override { grid_->model_->RefreshIndicator(); }
  void UpdateData() override { grid_->CommitEditor(); }

 private:
  TDBGrid* grid_;
};

TDBGrid::TDBGrid(TComponent* owner, QWidget* parent)
    : QTableView(parent), TComponent(owner), link_(std::make_unique<Link>(this)), model_(new Model(this)), delegate_(new Delegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(false);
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

void TDBGrid::SyncCurrent() {
  TDataSet* ds = DataSet();
  int row = ds ? ds->ViewActiveRow() : -1;
  syncing_ = true;
  QModelIndex cur = currentIndex();
  if (row >= 0 && row < model_->rowCount({}) && model_->columnCount({}) > 0) {
    int col = cur.isValid() ? cur.column() : 0;
    if (cur.row() != row || !cur.isValid()) setCurrentIndex(model_->index(row, col));
    scrollTo(model_->index(row, col));
  }
  syncing_ = false;
  model_->RefreshIndicator();
}

int TDBGrid::MoveToRow(int row) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return -1;
  int active = ds->ViewActiveRow();
  if (row == active || row < 0) return active;
  Application().HandleExceptions([&] {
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
  return ds->ViewActiveRow();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (syncing_ || !current.isValid()) return;
  TDataSet* ds = DataSet();
  if (ds && current.row() != ds->ViewActiveRow()) MoveToRow(current.row());
}

void TDBGrid::mousePressEvent(QMouseEvent* e) {
  QModelIndex idx = indexAt(e->position().toPoint());
  TDataSet* ds = DataSet();
  if (idx.isValid() && ds && idx.row() != ds->ViewActiveRow()) {
    // The clicked record may change rows when a pending new record is
    // dropped, so the cell is found again after the move.
    int rowsBefore = model_->rowCount({});
    bool inserting = ds->State() == dsInsert;
    int active = ds->ViewActiveRow();
    int row = MoveToRow(idx.row());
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
  const int active = ds->ViewActiveRow();
  const int rows = ds->ViewRowCount();
  const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
  switch (e->key()) {
    case Qt::Key_Escape:
      Application().HandleExceptions([&] { ds->Cancel(); });
      return;
    case Qt::Key_Insert:
      if (e->modifiers() == Qt::NoModifier) {
        Application().HandleExceptions([&] { ds->Insert(); });
        return;
      }
      break;
    case Qt::Key_Delete:
      if (ctrl) {
        ConfirmDelete();
        return;
      }
      break;
    case Qt::Key_Up: MoveToRow(std::max(0, active - 1)); return;
    case Qt::Key_Down:
      if (active >= rows - 1) {
        // Down from the last row adds a record, unless the last row is a new
        // record nobody has typed into yet.
        if (ds->State() == dsInsert && !ds->Modified()) return;
        Application().HandleExceptions([&] { ds->Append(); });
      } else {
        MoveToRow(active + 1);
      }
      return;
    case Qt::Key_PageUp: MoveToRow(std::max(0, active - page)); return;
    case Qt::Key_PageDown: MoveToRow(std::min(rows - 1, active + page)); return;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (ctrl) {
        Application().HandleExceptions([&] { e->key() == Qt::Key_Home ? ds->First() : ds->Last(); });
        return;
      }
      break;
    default: break;
  }
  QTableView::keyPressEvent(e);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  if (hint == QAbstractItemDelegate::RevertModelCache) {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) Application().HandleExceptions([&] { ds->Cancel(); });
  }
}

void TDBGrid::CommitEditor() {
  QWidget* e = delegate_->OpenEditor();
  if (!e) return;
  QModelIndex idx = delegate_->EditedIndex();
  if (idx.isValid()) delegate_->setModelData(e, model_, idx);
  QTableView::closeEditor(e, QAbstractItemDelegate::NoHint);
}

void TDBGrid::ConfirmDelete() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  if (ds->State() == dsInsert) {
    Application().HandleExceptions([&] { ds->Cancel(); });
    return;
  }
  if (ds->IsEmpty()) return;
  if (Ui().MessageBox(DataMessages::DeleteRecordQuestion, DataMessages::ConfirmCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  Application().HandleExceptions([&] { ds->Delete(); });
}
