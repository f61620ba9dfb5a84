// Fields: typed views of one column of a data set's current record. A field
// reads the record the data set stands on (or the record being edited) and
// writes only while the data set is in edit or insert state. Fields placed on
// a form are owned by the form and survive the data set's Close; fields the
// data set makes for itself from its definitions live while it is open.
#pragma once

#include <cstdint>

#include "platform/system/AnsiString.h"
#include "platform/system/Component.h"
#include "platform/system/Currency.h"
#include "platform/system/Variant.h"

class TDataSet;

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
};

// Binary large objects: their values are byte strings read through blob streams.
bool IsBlobFieldType(TFieldType t);
// The storage a value of the type takes in a record: varString, varInteger,
// varDouble, varCurrency, varDate or varBoolean.
TVarType StorageOf(TFieldType t);

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Changes whenever a field is made, freed, renamed or moved to another data
// set, or a name may lead to another data set's fields: a field found by
// name before the change is to be looked up again (and may no longer exist).
uint64_t FieldLayoutGeneration();
// For a change of the second kind, made outside the fields themselves.
void FieldLayoutChanged();

class TField : public TComponent {
 public:
  TField(TComponent* owner, TFieldType type);
  ~TField() override;
  const char* ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Attaches the field to a data set (detaching it from the one it had).
  void SetDataSet(TDataSet* ds);

  TFieldType DataType() const { return dataType_; }
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& n);
  // The column title: DisplayLabel when set, else the field name.
  const AnsiString& DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const AnsiString& s) { displayLabel_ = s; }
  int Size() const { return size_; }
  void SetSize(int s) { size_ = s; }
  // Characters a grid column gives the field; 0 means the type's own default.
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int w) { displayWidth_ = w; }
  // Position among the data set's fields (0-based), -1 when unattached.
  int Index() const;
  // Column of the record the field is bound to (0-based), -1 while closed.
  int FieldNo() const { return fieldNo_; }
  bool IsBlob() const { return IsBlobFieldType(dataType_); }

  bool Visible = true;
  bool ReadOnly = false;
  TAlignment Alignment = taLeftJustify;
  // Constant given to the field of every new record: a number written with a
  // '.', a quoted text, or a bare text.
  AnsiString DefaultExpression;

  // Value of the current record (or of the record being edited).
  bool IsNull() const;
  Variant Value() const;
  void SetValue(const Variant& v);
  void Clear() { SetValue(Variant::Null()); }

  AnsiString AsString() const;
  void SetAsString(const AnsiString& s);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v) { SetValue(Variant(int(v))); }
  double AsFloat() const;
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  Currency AsCurrency() const;
  void SetAsCurrency(Currency c) { SetValue(Variant(c)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime d) { SetValue(Variant::FromDate(d)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool b) { SetValue(Variant(b)); }

  // Text shown in a grid cell, and the text an editor starts with.
  AnsiString DisplayText() const { return GetText(StoredValue(), true); }
  AnsiString Text() const { return GetText(StoredValue(), false); }
  // Sets the value from text typed by the user (regional settings).
  void SetText(const AnsiString& s) { SetValue(ParseText(s)); }

  // The same texts for a value that is not the current record's: views that
  // show every row at once use these and never move the data set.
  virtual AnsiString GetText(const Variant& stored, bool displayText) const;
  // A value of any kind converted to the field's storage; raises
  // EConvertError or EDatabaseError when it does not fit.
  virtual Variant ToStored(const Variant& v) const;
  // Typed text to a stored value (empty text is null).
  virtual Variant ParseText(const AnsiString& s) const;

 protected:
  virtual int DefaultDisplayWidth() const { return 10; }
  const Variant& StoredValue() const;

 private:
  friend class TDataSet;
  TDataSet* dataSet_ = nullptr;
  TFieldType dataType_;
  AnsiString fieldName_;
  AnsiString displayLabel_;
  int size_ = 0;
  int displayWidth_ = 0;
  int fieldNo_ = -1;
};

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner, TFieldType type = ftString) : TField(owner, type) { SetSize(20); }
  const char* ClassName() const override { return "TStringField"; }
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;

 protected:
  int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};

class TNumericField : public TField {
 public:
  TNumericField(TComponent* owner, TFieldType type) : TField(owner, type) { Alignment = taRightJustify; }
  const char* ClassName() const override { return "TNumericField"; }
  // FormatFloat patterns for the grid and for the editor; an empty EditFormat
  // edits with the display format.
  AnsiString DisplayFormat;
  AnsiString EditFormat;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner, TFieldType type = ftInteger) : TNumericField(owner, type) {}
  const char* ClassName() const override { return "TIntegerField"; }
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;

 protected:
  int DefaultDisplayWidth() const override { return 11; }
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner, TFieldType type = ftFloat) : TNumericField(owner, type) {}
  const char* ClassName() const override { return "TFloatField"; }
  // Money is shown with the regional currency format when no format is set.
  bool IsCurrency = false;
  int Precision = 15;
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;

 protected:
  int DefaultDisplayWidth() const override { return 10; }
};

// A float that holds money: its value is a float as for TFloatField.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { IsCurrency = true; }
  const char* ClassName() const override { return "TCurrencyField"; }
};

// Exact decimals (up to four), held as Currency.
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner) : TNumericField(owner, ftBCD) {}
  const char* ClassName() const override { return "TBCDField"; }
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;
};

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner, TFieldType type = ftDateTime) : TField(owner, type) {}
  const char* ClassName() const override { return "TDateTimeField"; }
  AnsiString DisplayFormat;  // FormatDateTime pattern for the grid
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;

 protected:
  int DefaultDisplayWidth() const override { return 18; }
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
  const char* ClassName() const override { return "TDateField"; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
  const char* ClassName() const override { return "TTimeField"; }
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}
  const char* ClassName() const override { return "TBooleanField"; }
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;

 protected:
  int DefaultDisplayWidth() const override { return 5; }
};

// Byte strings of any length. The grid shows the type's name in brackets.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner, TFieldType type = ftBlob) : TField(owner, type) {}
  const char* ClassName() const override { return "TBlobField"; }
  int BlobSize() const;
  AnsiString GetText(const Variant& stored, bool displayText) const override;
  Variant ToStored(const Variant& v) const override;
  Variant ParseText(const AnsiString& s) const override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner, TFieldType type = ftMemo) : TBlobField(owner, type) {}
  const char* ClassName() const override { return "TMemoField"; }
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
  const char* ClassName() const override { return "TGraphicField"; }
};

// A field object of the class that serves the type, owned by owner.
TField* CreateFieldOfType(TComponent* owner, TFieldType type);
