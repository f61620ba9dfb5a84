// Data sets: a cursor over records, with the class library's cursor rules,
// an edit buffer for the record being changed or added, and notifications to
// the data sources (and through them the data-aware controls) attached.
//
// Cursor rules, which reports and their handlers depend on:
// - Open and First stand on the first record with Bof set; Eof is set only
//   when there is no record at all.
// - Next on the last record sets Eof and stays there; Prior on the first sets
//   Bof. A move in a direction clears both flags before it is tried, and a
//   move toward a flag that is already set does nothing.
// - Last stands on the last record with Eof set.
// - Writing RecNo (1-based) moves to that record and clears Bof and Eof;
//   writing the number of the record already current changes nothing.
// - Every move, Refresh and Close of an editing data set first settles the
//   pending edit: posted when something changed, cancelled otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/data/Field.h"
#include "platform/system/Component.h"
#include "platform/system/Streams.h"
#include "platform/system/Variant.h"

enum TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TDataEvent : uint8_t {
  deFieldChange,      // a field of the edited record changed (info: the field)
  deRecordChange,     // the edited record changed as a whole
  deDataSetChange,    // records or their order changed: views re-read everything
  deDataSetScroll,    // the cursor moved (info: distance)
  deLayoutChange,     // fields were added, removed or rebound
  deUpdateRecord,     // controls write their pending text into the fields
  deUpdateState,      // the state changed (opened, closed, editing began or ended)
  deCheckBrowseMode,  // the pending edit is about to be settled
};

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// The platform's data messages (Italian, cp1252); "%s" stands for a name.
namespace DataMessages {
inline constexpr const char* DataSetClosed = "Impossibile eseguire questa operazione su un dataset chiuso";
inline constexpr const char* DataSetOpen = "Impossibile eseguire questa operazione su un dataset aperto";
inline constexpr const char* DataSetEmpty = "Impossibile eseguire questa operazione su un dataset vuoto";
inline constexpr const char* NotEditing = "Il dataset non \xE8 in modalit\xE0 di modifica o inserimento";
inline constexpr const char* DataSetReadOnly = "Impossibile modificare un dataset di sola lettura";
inline constexpr const char* FieldNotFound = "Campo '%s' non trovato";
inline constexpr const char* FieldReadOnly = "Il campo '%s' non pu\xF2 essere modificato";
inline constexpr const char* FieldTypeMismatch = "Tipo non corrispondente per il campo '%s'";
inline constexpr const char* DuplicateFieldName = "Nome di campo duplicato '%s'";
inline constexpr const char* NoFieldDefs = "Nessuna definizione dei campi disponibile";
inline constexpr const char* RecordNotFound = "Record non trovato";
inline constexpr const char* NotBlobField = "Il campo '%s' non \xE8 un campo blob";
inline constexpr const char* InvalidBoolean = "'%s' non \xE8 un valore logico valido";
inline constexpr const char* BadDataPacket = "Il file dei dati non \xE8 valido: %s";
inline constexpr const char* DeleteRecordQuestion = "Eliminare il record?";
inline constexpr const char* ConfirmCaption = "Conferma";
}  // namespace DataMessages

// Raises EDatabaseError with the message, "%s" replaced by arg.
[[noreturn]] void DatabaseError(const char* pattern, std::string_view arg = {});

struct TFieldDef {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;       // characters of a string; digits of a fixed decimal
  int Precision = 0;  // decimals of a fixed decimal
};

class TFieldDefs {
 public:
  int Count() const { return int(items_.size()); }
  const TFieldDef& operator[](int i) const { return items_.at(size_t(i)); }
  // Raises EDatabaseError when the name is already taken (letter case ignored).
  void Add(const AnsiString& name, TFieldType type, int size = 0);
  void Add(const TFieldDef& def);
  // Case-insensitive (every cp1252 letter); -1 when absent. Constant time: a
  // file may define thousands of fields and name them in every row.
  int IndexOf(std::string_view name) const;
  // The type and width of a column, as the program's field settles them.
  void SetColumnType(int i, TFieldType type, int size);
  void Clear() {
    items_.clear();
    index_.clear();
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  // Hashes a name folded to capitals, with the process's random seed, so that
  // no file can choose names that all fall together.
  struct FoldedNameHash {
    size_t operator()(const AnsiString& folded) const;
  };
  std::vector<TFieldDef> items_;
  // Each name folded to capitals (AnsiUpperCase), and its position.
  std::unordered_map<AnsiString, int, FoldedNameHash> index_;
};

class TDataSource;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;
  const char* ClassName() const override { return "TDataSet"; }

  // Opening and closing. Open stands on the first record.
  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool v) { v ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  // The cursor.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);  // records actually moved
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  // 1-based; -1 with no record or while a new record is being added.
  int RecNo() const;
  void SetRecNo(int recNo);
  int RecordCount() const { return Active() ? InternalRecordCount() : 0; }
  // Re-reads the records and tells the controls; the cursor keeps its place.
  void Refresh();

  // Fields.
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  int FieldCount() const { return int(fields_.size()); }
  TField* Fields(int i) const { return fields_.at(size_t(i)); }
  TField* FindField(std::string_view fieldName) const;    // case-insensitive; nullptr
  TField* FieldByName(std::string_view fieldName) const;  // raises when absent

  // Editing.
  void Append();
  void Insert();
  void Edit();  // on an empty data set, Insert
  void Post();
  void Cancel();
  void Delete();
  // Settles a pending edit: posted when a field changed, cancelled otherwise.
  void CheckBrowseMode();
  // Asks the attached controls to write what they hold into the fields.
  void UpdateRecord();
  bool Modified() const { return modified_; }
  bool CanModify() const { return Active() && !ReadOnly; }
  bool ReadOnly = false;

  // Raised after a record was posted and after one was deleted.
  std::function<void(TDataSet*)> AfterPost;
  std::function<void(TDataSet*)> AfterDelete;

  // Attached controls: while disabled (calls nest) they hear nothing; the
  // last EnableControls tells them everything changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // A stream over a blob field of the current record. Reading streams hold a
  // copy of the bytes; a writing stream stores its bytes into the field when
  // it is freed (the data set must then be editing).
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

  // Rows as a grid shows them, read without moving the cursor: the records,
  // with the record being added standing at its place among them.
  int ViewRowCount() const;
  int ViewActiveRow() const;  // -1 with no row
  bool ViewRowIsEdited(int row) const { return row >= 0 && row == ViewActiveRow() && (state_ == dsEdit || state_ == dsInsert); }
  const Variant& ViewValue(int row, const TField& field) const;

 protected:
  // The record engine beneath the cursor. Indexes are 0-based; fieldNo is a
  // column of FieldDefs.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual int InternalRecordCount() const = 0;
  virtual const Variant& InternalValue(int index, int fieldNo) const = 0;
  // Stores a record: in place of record index, or inserted before it.
  virtual void InternalPost(int index, bool insert, std::vector<Variant>&& values) = 0;
  virtual void InternalDelete(int index) = 0;
  virtual void InternalRefresh() {}

  void DataEvent(TDataEvent event, intptr_t info = 0);
  void CheckActive() const;
  // Binds every field to its column; raises (changing nothing) when a field
  // placed on the form has no column of a fitting type in defs.
  void CheckFieldsFit(const TFieldDefs& defs) const;
  // Called by the record engine when the records changed under the cursor
  // (a load): the cursor goes to the first record.
  void Resync();

 private:
  friend class TField;
  friend class TDataSource;
  friend class TBlobWriteStream;

  void AddField(TField* f);
  void RemoveField(TField* f);
  void BindFields();
  void CreateDefaultFields();
  void DestroyDefaultFields();
  void SetState(TDataSetState s);
  void SetFieldValue(TField& f, const Variant& stored);
  const Variant& CurrentValue(const TField& f) const;
  void ApplyDefaults();
  void BeginInsert(bool append);
  void CheckCanModify() const;

  TFieldDefs fieldDefs_;
  std::vector<TField*> fields_;
  std::vector<TField*> defaultFields_;  // made here, freed at Close
  std::vector<TDataSource*> dataSources_;
  TDataSetState state_ = dsInactive;
  int cur_ = -1;  // current record, -1 with none
  bool bof_ = true;
  bool eof_ = true;
  std::vector<Variant> editBuf_;
  int insertAt_ = -1;
  bool modified_ = false;
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  bool layoutPending_ = false;
};

// Data-aware controls follow a data set through a link attached to a data
// source. The link keeps track of whether the data set is open and editing.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  // Write pending control text into the fields.
  virtual void UpdateData() {}
  // The pending edit is about to be settled: by a move or post (which then
  // asks for the controls' text through UpdateData), or by a delete that
  // drops it. By default controls write their text here too.
  virtual void CheckBrowseMode() { UpdateData(); }

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TDataSource() override;
  const char* ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds);
  TDataSetState State() const { return state_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);

  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  TDataSet* dataSet_ = nullptr;
  TDataSetState state_ = dsInactive;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};
