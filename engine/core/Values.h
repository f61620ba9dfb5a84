// The report's named values: each name stands for a field of a platform data
// set, one of the engine's special values, or an expression of its own. The
// list keeps the order in which values were read or added; names compare
// without regard to case. One byte form (the values block) serves the form
// property "Values.Data" and the template.
#pragma once

#include <cstdint>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"

class TDataSet;
class TField;

enum TkdValueKind : uint8_t {
  vkNone = 0,       // no value (null)
  vkDataField = 1,  // a field of a platform data set
  vkSpecial = 2,    // a special value chosen by SpecialIndex
};

// SpecialIndex of a vkSpecial value; index 1 means FieldName holds an expression.
enum TkdSpecialValue : int32_t {
  svPageNo = 0,
  svExpression = 1,
  svDate = 2,
  svTime = 3,
  svLineNo = 4,
  svLineThrough = 5,
  svColumnNo = 6,
  svCurrentNo = 7,
  svTotalPages = 8,
};

class TkdValue : public TObject {
 public:
  uint8_t Kind = vkNone;
  int32_t SpecialIndex = 0;
  // The data set's path: "Form.DataSet", or the component name alone for a
  // data set owned by the report's owner.
  AnsiString DataSetName;
  // The field's name; for the expression special value, the expression.
  AnsiString FieldName;
  // Found when values are bound at the start of a build pass; not stored.
  TDataSet* BoundDataSet = nullptr;
  TField* BoundField = nullptr;
};

class TkdValues : public TObject {
 public:
  TkdValues();
  TkdValues(const TkdValues&) = delete;
  TkdValues& operator=(const TkdValues&) = delete;

  int Count() const { return list_.Count(); }
  // The value at a list position; a bad index raises the list index error.
  TkdValue* Items(int index) const { return list_.Objects(index); }
  const AnsiString& Names(int index) const { return list_.Strings(index); }
  void SetName(int index, const AnsiString& name) {
    list_.SetString(index, name);
    ++generation_;
  }

  // A new value with every field zero or empty, under an empty name; returns
  // its index.
  int AddValue();
  void Clear();
  // The value of that name (letter case ignored), or nullptr; the first in
  // list order when several carry it.
  TkdValue* FindValue(std::string_view name) const;

  // The values block: a 32-bit count, then per value its kind (1 byte), its
  // special index (4 bytes) and three length-byte strings: data-set path,
  // field name, name. Strings longer than 255 characters are written as their
  // first 255. Writes and reads are checked: a short stream raises.
  void WriteValues(TStream& stream) const;
  // Replaces the whole list; the values read whole before a short block stay
  // (a value cut short is dropped). The stored count reserves nothing: values
  // are taken one by one as the bytes allow.
  void ReadValues(TStream& stream);
  // The form property "Values.Data" is stored only when this is true.
  bool DataStored() const { return Count() > 0; }

  // The build keeps the list sorted by name while a pass runs.
  TObjectStringList<TkdValue>& List() {
    ++generation_;
    return list_;
  }
  const TObjectStringList<TkdValue>& List() const { return list_; }

  // Changes whenever values may have been added, removed or renamed: what a
  // name was found to be before is to be looked up again.
  uint64_t Generation() const { return generation_; }

 private:
  // Name -> value; the list holds the values.
  TObjectStringList<TkdValue> list_;
  uint64_t generation_ = 0;
};

// Length-byte strings: one byte n, then n bytes; longer texts are cut to 255.
void WriteShortString(TStream& stream, std::string_view s);
// Checked read: raises the read error when the stream ends early.
AnsiString ReadShortString(TStream& stream);
