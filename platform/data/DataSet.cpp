/*
 * Implements data sets as a cursor over records that a derived record engine supplies through the
 * Internal* methods, with the field definitions and the chain that carries notifications to
 * controls. TDataSet keeps the cursor (cur_, bof_, eof_), the state and an edit buffer holding one
 * value per column. Edit, Insert and Append fill that buffer, SetFieldValue writes into it, and
 * Post hands it to InternalPost. Each event goes from TDataSet::DataEvent to every attached
 * TDataSource and from there to every TDataLink and its virtual handlers. Open must come first: it
 * needs field definitions, makes default fields when the program placed none, and binds fields to
 * columns by name.
 */
#include "platform/data/DataSet.h"

#include <QHash>
#include <algorithm>
#include <charconv>

#include "platform/system/Exceptions.h"

void DatabaseError(const char* pattern, std::string_view arg) { throw EDatabaseError(FormatMessage(pattern, arg)); }

namespace {

// A single static null, so that the methods returning const Variant& have something to refer to
// when there is no record or column.
const Variant& NullValue() {
  static const Variant v = Variant::Null();
  return v;
}

bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

// Two column types hold the same kind of value (a float column may serve a
// money field and the other way round: both are floats).
bool FieldFitsColumn(TFieldType field, TFieldType column) {
  // A blob type fits only another blob type. Any other pair fits when StorageOf gives both the
  // same kind of stored value.
  if (IsBlobFieldType(field) || IsBlobFieldType(column)) return IsBlobFieldType(field) && IsBlobFieldType(column);
  return StorageOf(field) == StorageOf(column);
}

// A default expression is a constant: a number written with '.', a quoted
// text, or a bare text the field reads with its own rules.
Variant DefaultValue(const TField& f) {
  // The cases are tried in order. A quoted text such as 'abc' is stored as abc. Then a numeric
  // field tries the whole text as a number, so "3.5" becomes 3.5. "3,5" stops the parse at the
  // comma and goes to ParseText.
  AnsiString e = Trim(f.DefaultExpression);
  // The size check keeps a lone quote from counting as an empty quoted text.
  if (e.size() >= 2 && e.front() == '\'' && e.back() == '\'') return f.ToStored(Variant(e.substr(1, e.size() - 2)));
  TVarType st = StorageOf(f.DataType());
  if (st == varInteger || st == varDouble || st == varCurrency) {
    double d;
    auto [p, ec] = std::from_chars(e.data(), e.data() + e.size(), d);
    if (ec == std::errc() && p == e.data() + e.size()) return f.ToStored(Variant(d));
  }
  return f.ParseText(e);
}

}  // namespace

// TFieldDefs -------------------------------------------------------------

void TFieldDefs::Add(const AnsiString& name, TFieldType type, int size) { Add(TFieldDef{name, type, size, 0}); }

void TFieldDefs::Add(const TFieldDef& def) {
  // The new position is the current count. A name that folds to one already present, such as
  // "Nome" after "NOME", raises before push_back, so items_ and index_ stay in step.
  if (!index_.try_emplace(AnsiUpperCase(def.Name), int(items_.size())).second)
    DatabaseError(DataMessages::DuplicateFieldName, def.Name);
  items_.push_back(def);
}

int TFieldDefs::IndexOf(std::string_view name) const {
  // Two names are the same field when they match letter for letter once
  // folded to capitals (AnsiSameText).
  const auto it = index_.find(AnsiUpperCase(name));
  return it == index_.end() ? -1 : it->second;
}

void TFieldDefs::SetColumnType(int i, TFieldType type, int size) {
  TFieldDef& d = items_.at(size_t(i));
  d.DataType = type;
  d.Size = size;
}

size_t TFieldDefs::FoldedNameHash::operator()(const AnsiString& folded) const {
  // Only the folded bytes are hashed, matching the capitalised keys stored in index_.
  return qHash(QByteArrayView(folded.data(), qsizetype(folded.size())), QHashSeed::globalSeed());
}

// TDataSet ---------------------------------------------------------------

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // Derived record engines close themselves; here only the links go.
  state_ = dsInactive;
  // A copy is iterated because each SetDataSet(nullptr) erases that source from dataSources_.
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) ds->SetDataSet(nullptr);
  for (TField* f : fields_) {
    f->dataSet_ = nullptr;
    f->fieldNo_ = -1;
  }
  fields_.clear();
  defaultFields_.clear();  // owned components: freed by the base destructor
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(DataMessages::DataSetClosed);
}

void TDataSet::CheckCanModify() const {
  if (ReadOnly) DatabaseError(DataMessages::DataSetReadOnly);
}

// Fields can only be added while the data set is closed. Adding the same pointer twice does
// nothing. A field with no name skips the duplicate-name check.
void TDataSet::AddField(TField* f) {
  if (Active()) DatabaseError(DataMessages::DataSetOpen);
  if (std::find(fields_.begin(), fields_.end(), f) != fields_.end()) return;
  if (!f->FieldName().empty() && FindField(f->FieldName()))
    DatabaseError(DataMessages::DuplicateFieldName, f->FieldName());
  fields_.push_back(f);
}

void TDataSet::RemoveField(TField* f) {
  auto it = std::find(fields_.begin(), fields_.end(), f);
  if (it == fields_.end()) return;
  fields_.erase(it);
  // A removed default field is dropped from both lists, so DestroyDefaultFields will not free it.
  defaultFields_.erase(std::remove(defaultFields_.begin(), defaultFields_.end(), f), defaultFields_.end());
  f->dataSet_ = nullptr;
  f->fieldNo_ = -1;
  if (Active()) DataEvent(deLayoutChange);
}

TField* TDataSet::FindField(std::string_view fieldName) const {
  // This is a linear search over the placed fields, unlike the hashed IndexOf over definitions.
  for (TField* f : fields_)
    if (AnsiSameText(f->FieldName(), fieldName)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view fieldName) const {
  TField* f = FindField(fieldName);
  if (!f) DatabaseError(DataMessages::FieldNotFound, fieldName);
  return f;
}

void TDataSet::CheckFieldsFit(const TFieldDefs& defs) const {
  // Default fields are made only for a data set without fields of its own, so
  // either every field is one (and is made again for the new layout) or none.
  if (!defaultFields_.empty()) return;
  // Only checks and raises, writing nothing, so a failure leaves definitions and fields as they
  // were.
  for (TField* f : fields_) {
    int i = defs.IndexOf(f->FieldName());
    if (i < 0) DatabaseError(DataMessages::FieldNotFound, f->FieldName());
    if (!FieldFitsColumn(f->DataType(), defs[i].DataType)) DatabaseError(DataMessages::FieldTypeMismatch, f->FieldName());
  }
}

void TDataSet::BindFields() {
  // Every field is checked before any column changes, so a misfit changes no column.
  CheckFieldsFit(fieldDefs_);
  for (TField* f : fields_) {
    int i = fieldDefs_.IndexOf(f->FieldName());
    f->fieldNo_ = i;
    // The program's field decides the column's type (a float column read
    // into a money field is saved as money), and a string column is as wide
    // as the field that writes it.
    const TFieldDef& d = fieldDefs_[i];
    // For example, a string column 20 wide read by a field of size 40 becomes 40 wide; a 50-wide
    // column stays 50.
    fieldDefs_.SetColumnType(i, f->DataType(), f->DataType() == ftString ? std::max(d.Size, f->Size()) : d.Size);
  }
}

void TDataSet::CreateDefaultFields() {
  // One field per definition, in definition order.
  for (const TFieldDef& d : fieldDefs_) {
    TField* f = CreateFieldOfType(this, d.DataType);
    f->SetFieldName(d.Name);
    if (d.DataType == ftString) f->SetSize(d.Size);
    // A BCD field takes the definition's Precision as its size.
    if (d.DataType == ftBCD) f->SetSize(d.Precision);
    f->dataSet_ = this;
    fields_.push_back(f);
    defaultFields_.push_back(f);
  }
}

void TDataSet::DestroyDefaultFields() {
  if (defaultFields_.empty()) return;
  // Every field is a default one (see CheckFieldsFit). They are unlinked all
  // at once and freed from the last made, which their owner finds first: one
  // by one, each would search and shift the lists (thousands of fields).
  std::vector<TField*> made;
  made.swap(defaultFields_);
  fields_.clear();
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    TField* f = *it;
    f->dataSet_ = nullptr;
    f->fieldNo_ = -1;
    delete f;
  }
}

void TDataSet::Open() {
  // On failure, everything done here is undone: fields made here are freed and the engine is
  // closed, so the data set stays inactive.
  if (Active()) return;
  if (fieldDefs_.Count() == 0) DatabaseError(DataMessages::NoFieldDefs);
  InternalOpen();
  bool made = false;
  try {
    if (fields_.empty()) {
      CreateDefaultFields();
      made = true;
    }
    BindFields();
  } catch (...) {
    if (made) DestroyDefaultFields();
    InternalClose();
    throw;
  }
  // With 5 records the cursor stands on index 0 with Bof set and Eof clear. With none, cur_ is -1
  // and both flags are set.
  int n = InternalRecordCount();
  cur_ = n > 0 ? 0 : -1;
  bof_ = true;
  eof_ = n == 0;
  modified_ = false;
  // The state changes last, so listeners hear of dsBrowse only once the cursor is placed.
  SetState(dsBrowse);
}

void TDataSet::Close() {
  if (!Active()) return;
  // A pending edit is dropped here, not posted.
  editBuf_.clear();
  insertAt_ = -1;
  modified_ = false;
  // The state goes inactive before InternalClose, so CurrentValue and ViewValue already return
  // null to anything the notification triggers.
  SetState(dsInactive);
  InternalClose();
  DestroyDefaultFields();
  // Fields placed by the program stay but lose their column until the next Open binds them again.
  for (TField* f : fields_) f->fieldNo_ = -1;
  cur_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::Resync() {
  // Unlike First, this settles no pending edit and sends deDataSetChange rather than a scroll.
  int n = InternalRecordCount();
  cur_ = n > 0 ? 0 : -1;
  bof_ = true;
  eof_ = n == 0;
  DataEvent(deDataSetChange);
}

void TDataSet::SetState(TDataSetState s) {
  if (state_ == s) return;
  state_ = s;
  DataEvent(deUpdateState);
}

void TDataSet::First() {
  CheckBrowseMode();
  int n = InternalRecordCount();
  int old = cur_;
  cur_ = n > 0 ? 0 : -1;
  bof_ = true;
  eof_ = n == 0;
  // The distance is new minus old: from index 4 it is -4; on an empty set (-1 to -1) it is 0.
  DataEvent(deDataSetScroll, cur_ - old);
}

void TDataSet::Last() {
  CheckBrowseMode();
  int n = InternalRecordCount();
  int old = cur_;
  // On an empty set this gives -1 with both flags set.
  cur_ = n - 1;
  bof_ = n == 0;
  eof_ = true;
  DataEvent(deDataSetScroll, cur_ - old);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // A distance of 0, a forward move with Eof set, or a backward move with Bof set returns 0 with
  // no event.
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  bof_ = eof_ = false;
  int n = InternalRecordCount();
  int moved;
  if (distance > 0) {
    // For example, with 5 records on index 3, MoveBy(3) finds room 1, moves 1 and sets Eof.
    int room = n - 1 - cur_;
    moved = distance > room ? room : distance;
    if (distance > room) eof_ = true;
  } else {
    // From index 2, MoveBy(-10) moves -2 and sets Bof. A cursor at -1 has no room.
    int room = cur_ < 0 ? 0 : cur_;
    moved = -distance > room ? -room : distance;
    if (-distance > room) bof_ = true;
  }
  cur_ += moved;
  DataEvent(deDataSetScroll, moved);
  return moved;
}

int TDataSet::RecNo() const {
  if (!Active() || state_ == dsInsert || cur_ < 0) return -1;
  return cur_ + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // CheckBrowseMode has already ended any insert, so RecNo here is the browsing record number.
  if (recNo == RecNo()) return;
  if (recNo < 1 || recNo > InternalRecordCount()) DatabaseError(DataMessages::RecordNotFound);
  int old = cur_;
  cur_ = recNo - 1;
  bof_ = eof_ = false;
  DataEvent(deDataSetScroll, cur_ - old);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  InternalRefresh();
  int n = InternalRecordCount();
  // If the records shrink from 8 to 5, index 7 becomes 4. If they empty, the cursor becomes -1. If
  // records appear where there were none, the cursor becomes 0.
  cur_ = std::min(cur_, n - 1);
  if (cur_ < 0 && n > 0) cur_ = 0;
  bof_ = eof_ = n == 0;
  DataEvent(deDataSetChange);
}

const Variant& TDataSet::CurrentValue(const TField& f) const {
  if (!Active() || f.fieldNo_ < 0) return NullValue();
  // While editing or inserting, every read comes from the buffer, whatever cur_ is.
  if (IsEditState(state_)) return editBuf_[size_t(f.fieldNo_)];
  if (cur_ < 0) return NullValue();
  return InternalValue(cur_, f.fieldNo_);
}

void TDataSet::SetFieldValue(TField& f, const Variant& v) {
  CheckActive();
  if (!IsEditState(state_)) DatabaseError(DataMessages::NotEditing);
  if (f.ReadOnly) DatabaseError(DataMessages::FieldReadOnly, f.DisplayName());
  if (f.fieldNo_ < 0) DatabaseError(DataMessages::FieldNotFound, f.FieldName());
  // Each check raises before the buffer changes. The field's address travels as the event's info
  // and TDataLink::DataEvent casts it back.
  editBuf_[size_t(f.fieldNo_)] = f.ToStored(v);
  modified_ = true;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&f));
}

void TDataSet::ApplyDefaults() {
  for (TField* f : fields_)
    if (!f->DefaultExpression.empty() && f->fieldNo_ >= 0) editBuf_[size_t(f->fieldNo_)] = DefaultValue(*f);
}

void TDataSet::Edit() {
  CheckActive();
  if (IsEditState(state_)) return;
  if (InternalRecordCount() == 0) {
    // Insert checks ReadOnly itself through BeginInsert.
    Insert();
    return;
  }
  CheckCanModify();
  std::vector<Variant> buf(size_t(fieldDefs_.Count()));
  // Every column is copied, not only bound ones, so Post writes the whole record back.
  for (int i = 0; i < fieldDefs_.Count(); ++i) buf[size_t(i)] = InternalValue(cur_, i);
  editBuf_ = std::move(buf);
  modified_ = false;
  SetState(dsEdit);
}

void TDataSet::Insert() { BeginInsert(false); }
void TDataSet::Append() { BeginInsert(true); }

void TDataSet::BeginInsert(bool append) {
  // Settles any pending edit first: a changed record is posted before the new one begins.
  CheckBrowseMode();
  CheckCanModify();
  editBuf_.assign(size_t(fieldDefs_.Count()), Variant::Null());
  try {
    ApplyDefaults();
  } catch (...) {
    editBuf_.clear();
    throw;
  }
  // With 3 records on index 1, Insert gives 1 (before the current record) and Append gives 3
  // (after the last).
  insertAt_ = append ? InternalRecordCount() : cur_ < 0 ? 0 : cur_;
  modified_ = false;
  bof_ = eof_ = false;
  SetState(dsInsert);
  DataEvent(deDataSetChange);
}

void TDataSet::UpdateRecord() {
  if (IsEditState(state_)) DataEvent(deUpdateRecord);
}

void TDataSet::Post() {
  CheckActive();
  // Controls write their text first; this may set modified_ or raise before anything is stored.
  UpdateRecord();
  if (!IsEditState(state_)) return;
  bool inserting = state_ == dsInsert;
  int at = inserting ? insertAt_ : cur_;
  InternalPost(at, inserting, std::move(editBuf_));
  // After the move the buffer's contents are unspecified, so it is emptied.
  editBuf_.clear();
  // The cursor goes to the posted record: an append to 3 records leaves it on index 3.
  cur_ = at;
  insertAt_ = -1;
  modified_ = false;
  bof_ = eof_ = false;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  bool inserting = state_ == dsInsert;
  editBuf_.clear();
  modified_ = false;
  int n = InternalRecordCount();
  // An abandoned append to 3 records leaves the cursor on index 2; on an empty set it is -1.
  // Cancelling an edit keeps cur_.
  if (inserting) cur_ = std::min(insertAt_, n - 1);
  insertAt_ = -1;
  bof_ = eof_ = n == 0;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (InternalRecordCount() == 0) DatabaseError(DataMessages::DataSetEmpty);
  CheckCanModify();
  // Controls hear that the edit is about to end, then any pending changes are dropped without
  // being posted.
  DataEvent(deCheckBrowseMode);
  editBuf_.clear();
  modified_ = false;
  InternalDelete(cur_);
  int n = InternalRecordCount();
  // Deleting index 4 of 5 leaves 4 records and the cursor on index 3.
  if (cur_ >= n) cur_ = n - 1;
  bof_ = eof_ = n == 0;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  if (AfterDelete) AfterDelete(this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Sent even when not editing, so controls can react before every move.
  DataEvent(deCheckBrowseMode);
  if (!IsEditState(state_)) return;
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::DisableControls() {
  // Calls nest. The state is recorded only at the outermost call.
  if (disableCount_++ == 0) {
    disableState_ = state_;
    layoutPending_ = false;
  }
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  // Only the call that brings the count back to zero tells the controls anything. A surplus call
  // does nothing.
  if (--disableCount_ > 0) return;
  if (disableState_ != state_) DataEvent(deUpdateState);
  // A layout change heard while disabled is reported as such; otherwise a full data-set change is
  // sent. Nothing is sent if the data set was inactive at either end.
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(layoutPending_ ? deLayoutChange : deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (disableCount_ > 0) {
    // While disabled, every event is dropped. A layout change is remembered so EnableControls can
    // report it.
    if (event == deLayoutChange) layoutPending_ = true;
    return;
  }
  // By index: a listener may detach while it is told, and a copy of the
  // list on every cursor move would cost an allocation per record.
  for (size_t i = 0; i < dataSources_.size(); ++i) dataSources_[i]->DataEvent(event, info);
}

int TDataSet::ViewRowCount() const {
  if (!Active()) return 0;
  // The record being added counts as one extra row.
  return InternalRecordCount() + (state_ == dsInsert ? 1 : 0);
}

int TDataSet::ViewActiveRow() const {
  if (!Active()) return -1;
  return state_ == dsInsert ? insertAt_ : cur_;
}

const Variant& TDataSet::ViewValue(int row, const TField& field) const {
  if (!Active() || field.fieldNo_ < 0 || row < 0) return NullValue();
  if (ViewRowIsEdited(row)) return editBuf_[size_t(field.fieldNo_)];
  // With 3 records and insertAt_ 1, row 1 is the buffer, row 2 is record 1 and row 3 is record 2.
  int index = state_ == dsInsert && row > insertAt_ ? row - 1 : row;
  if (index >= InternalRecordCount()) return NullValue();
  return InternalValue(index, field.fieldNo_);
}

// Blob streams -----------------------------------------------------------

// Collects the bytes written and stores them into the field when freed.
class TBlobWriteStream : public TMemoryStream {
 public:
  TBlobWriteStream(TField* field, std::string initial) : TMemoryStream(std::move(initial)), field_(field) {}
  ~TBlobWriteStream() override {
    TDataSet* ds = field_->DataSet();
    // The bytes are stored only if the data set is still editing when the stream is freed.
    if (!ds || !IsEditState(ds->State())) return;
    try {
      field_->SetValue(Variant(AnsiString(Bytes())));
    } catch (const Exception&) {
      // A destructor cannot raise; the field keeps its value.
    }
  }

 private:
  TField* field_;
};

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  CheckActive();
  if (!field || !field->IsBlob() || field->DataSet() != this)
    DatabaseError(DataMessages::NotBlobField, field ? field->FieldName() : AnsiString());
  // Reading works in any active state and takes a copy of the current bytes.
  if (mode == bmRead) return std::make_unique<TMemoryStream>(field->AsString());
  if (!IsEditState(state_)) DatabaseError(DataMessages::NotEditing);
  auto s = std::make_unique<TBlobWriteStream>(field, mode == bmReadWrite ? field->AsString() : std::string());
  // bmReadWrite starts with the current bytes and rewinds to the first; bmWrite starts empty.
  if (mode == bmReadWrite) s->Seek(0, soBeginning);
  return s;
}

// TDataLink --------------------------------------------------------------

TDataLink::~TDataLink() {
  if (dataSource_) {
    auto& l = dataSource_->links_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  if (dataSource_) {
    auto& l = dataSource_->links_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  dataSource_ = ds;
  // UpdateState runs after attaching, so the link learns the source's state at once.
  if (ds) ds->links_.push_back(this);
  UpdateState();
}

void TDataLink::UpdateState() {
  TDataSetState s = dataSource_ ? dataSource_->State() : dsInactive;
  bool active = s != dsInactive;
  bool editing = IsEditState(s);
  if (active != active_) {
    active_ = active;
    // A link going inactive clears editing first, so only ActiveChanged fires; EditingChanged does
    // not follow. ActiveChanged always comes before EditingChanged.
    if (!active && editing_) editing_ = false;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    // info carries a field's address for field changes and a distance for scrolls.
    case deFieldChange: RecordChanged(reinterpret_cast<TField*>(info)); break;
    case deRecordChange: RecordChanged(nullptr); break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(int(info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateData(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deUpdateState: UpdateState(); break;
  }
}

// TDataSource ------------------------------------------------------------

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  // A copy is iterated, so a handler called from UpdateState may change links_ without disturbing
  // the loop.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) {
    l->dataSource_ = nullptr;
    l->UpdateState();
  }
  links_.clear();
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  // Detaching announces dsInactive to the links before any new data set is attached.
  if (dataSet_) {
    auto& l = dataSet_->dataSources_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    RemoveFreeNotification(dataSet_);
    dataSet_ = nullptr;
    UpdateState();
  }
  if (ds) {
    dataSet_ = ds;
    ds->dataSources_.push_back(this);
    // The data set's removal then reaches Notification, which detaches this source.
    FreeNotification(ds);
    UpdateState();
  }
}

void TDataSource::SetEnabled(bool v) {
  enabled_ = v;
  UpdateState();
}

void TDataSource::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == dataSet_) SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
  // A disabled source reports inactive, so its links act as if the data set were closed.
  TDataSetState s = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
  if (s == state_) return;
  state_ = s;
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->UpdateState();
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive source passes on nothing but state changes. It iterates by index, like
  // TDataSet::DataEvent.
  if (state_ == dsInactive) return;
  for (size_t i = 0; i < links_.size(); ++i) links_[i]->DataEvent(event, info);
}
