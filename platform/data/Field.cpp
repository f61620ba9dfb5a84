#include "platform/data/Field.h"

#include <algorithm>
#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

bool IsBlobFieldType(TFieldType t) {
  switch (t) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return true;
    default: return false;
  }
}

TVarType StorageOf(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return varInteger;
    case ftBoolean: return varBoolean;
    case ftFloat:
    case ftCurrency: return varDouble;
    case ftBCD: return varCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime: return varDate;
    default: return varString;
  }
}

namespace {

const Variant& NullValue() {
  static const Variant v = Variant::Null();
  return v;
}

bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

double CheckedFinite(double d) {
  // A value that has no decimal text (NaN, infinity) could not be stored in
  // the data file and read back; refuse it where it is set.
  if (!std::isfinite(d)) throw EInvalidOp(SysMessages::InvalidOp);
  return d;
}

// Typed numbers may carry the regional thousand separators the display
// format puts in ("1.234,50"): they are taken out when the plain reading fails.
AnsiString WithoutThousands(std::string_view s) {
  const TFormatSettings& fs = FormatSettings();
  AnsiString out;
  if (fs.ThousandSeparator == fs.DecimalSeparator) return AnsiString(s);
  out.reserve(s.size());
  for (char c : s)
    if (c != fs.ThousandSeparator) out += c;
  return out;
}

}  // namespace

// TField ---------------------------------------------------------------

TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {}

TField::~TField() {
  if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  if (ds) ds->AddField(this);  // raises before anything changes
  if (dataSet_) dataSet_->RemoveField(this);
  dataSet_ = ds;
}

int TField::Index() const {
  if (!dataSet_) return -1;
  for (int i = 0; i < dataSet_->FieldCount(); ++i)
    if (dataSet_->Fields(i) == this) return i;
  return -1;
}

const Variant& TField::StoredValue() const { return dataSet_ ? dataSet_->CurrentValue(*this) : NullValue(); }

bool TField::IsNull() const { return IsNullish(StoredValue()); }

Variant TField::Value() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? Variant::Null() : v;
}

void TField::SetValue(const Variant& v) {
  if (!dataSet_) DatabaseError(DataMessages::NotEditing);
  dataSet_->SetFieldValue(*this, v);
}

AnsiString TField::AsString() const {
  const Variant& v = StoredValue();
  switch (v.VarType()) {
    case varEmpty:
    case varNull: return {};
    case varString: return v.RawString();
    case varDate:
      if (dataType_ == ftDate) return DateToStr(v.RawDouble());
      if (dataType_ == ftTime) return TimeToStr(v.RawDouble());
      return DateTimeToStr(v.RawDouble());
    default: return v.AsString();
  }
}

void TField::SetAsString(const AnsiString& s) { SetValue(ParseText(s)); }

int32_t TField::AsInteger() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? 0 : v.AsInteger();
}

double TField::AsFloat() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? 0.0 : v.AsDouble();
}

Currency TField::AsCurrency() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? Currency{} : v.AsCurrency();
}

TDateTime TField::AsDateTime() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? 0.0 : v.AsDate();
}

bool TField::AsBoolean() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? false : v.AsBoolean();
}

AnsiString TField::GetText(const Variant& stored, bool) const { return IsNullish(stored) ? AnsiString() : stored.AsString(); }

Variant TField::ToStored(const Variant& v) const { return IsNullish(v) ? Variant::Null() : v; }

Variant TField::ParseText(const AnsiString& s) const { return s.empty() ? Variant::Null() : ToStored(Variant(s)); }

// TStringField -----------------------------------------------------------

Variant TStringField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  AnsiString s = v.AsString();
  if (Size() > 0 && int(s.size()) > Size()) s.resize(size_t(Size()));
  return Variant(std::move(s));
}

Variant TStringField::ParseText(const AnsiString& s) const { return s.empty() ? Variant::Null() : ToStored(Variant(s)); }

// TIntegerField ----------------------------------------------------------

AnsiString TIntegerField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  int32_t v = stored.AsInteger();
  return fmt.empty() ? IntToStr(v) : FormatFloat(fmt, double(v));
}

Variant TIntegerField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  return Variant(int(v.AsInteger()));
}

Variant TIntegerField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  int v;
  if (TryStrToInt(t, v) || TryStrToInt(WithoutThousands(t), v)) return Variant(v);
  throw EConvertError(FormatMessage(SysMessages::InvalidInteger, s));
}

// TFloatField ------------------------------------------------------------

AnsiString TFloatField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  double v = stored.AsDouble();
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  if (!fmt.empty()) return FormatFloat(fmt, v);
  if (IsCurrency)
    return FloatToStrF(v, displayText ? ffCurrency : ffFixed, Precision, FormatSettings().CurrencyDecimals);
  return FloatToStrF(v, ffGeneral, Precision, 0);
}

Variant TFloatField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  return Variant(CheckedFinite(v.AsDouble()));
}

Variant TFloatField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  double v;
  if (TryStrToFloat(t, v) || TryStrToFloat(WithoutThousands(t), v)) return Variant(CheckedFinite(v));
  throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
}

// TBCDField --------------------------------------------------------------

AnsiString TBCDField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  Currency c = stored.AsCurrency();
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  return fmt.empty() ? CurrToStr(c) : FormatCurr(fmt, c);
}

Variant TBCDField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  return Variant(v.AsCurrency());
}

Variant TBCDField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  Currency c;
  if (TryStrToCurr(t, c) || TryStrToCurr(WithoutThousands(t), c)) return Variant(c);
  throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
}

// TDateTimeField ---------------------------------------------------------

AnsiString TDateTimeField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  TDateTime d = stored.AsDate();
  if (displayText && !DisplayFormat.empty()) return FormatDateTime(DisplayFormat, d);
  switch (DataType()) {
    case ftDate: return DateToStr(d);
    case ftTime: return TimeToStr(d);
    default: return DateTimeToStr(d);
  }
}

Variant TDateTimeField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  double d = CheckedFinite(v.AsDate());
  // A date keeps only its day, a time only its time of day.
  if (DataType() == ftDate) d = std::trunc(d);
  if (DataType() == ftTime) d = std::fabs(d - std::trunc(d));
  return Variant::FromDate(d);
}

Variant TDateTimeField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  switch (DataType()) {
    case ftDate: return ToStored(Variant::FromDate(StrToDate(t)));
    case ftTime: return ToStored(Variant::FromDate(StrToTime(t)));
    default: return ToStored(Variant::FromDate(StrToDateTime(t)));
  }
}

// TBooleanField ----------------------------------------------------------

AnsiString TBooleanField::GetText(const Variant& stored, bool) const {
  if (IsNullish(stored)) return {};
  return stored.AsBoolean() ? "True" : "False";
}

Variant TBooleanField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  if (v.IsString()) return ParseText(v.RawString());
  return Variant(v.AsBoolean());
}

Variant TBooleanField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  for (const char* yes : {"True", "T", "Vero", "V", "S\xEC", "S", "1"})
    if (AnsiSameText(t, yes)) return Variant(true);
  for (const char* no : {"False", "F", "Falso", "No", "N", "0"})
    if (AnsiSameText(t, no)) return Variant(false);
  throw EConvertError(FormatMessage(DataMessages::InvalidBoolean, s));
}

// TBlobField -------------------------------------------------------------

int TBlobField::BlobSize() const {
  const Variant& v = StoredValue();
  return v.IsString() ? int(v.RawString().size()) : 0;
}

AnsiString TBlobField::GetText(const Variant& stored, bool displayText) const {
  if (!displayText) return IsNullish(stored) ? AnsiString() : stored.AsString();
  // A cell shows which kind of content the field holds, upper case when it
  // holds some.
  const char* kind = DataType() == ftMemo || DataType() == ftFmtMemo ? "Memo" : DataType() == ftGraphic ? "Graphic" : "Blob";
  AnsiString t = IsNullish(stored) ? LowerCase(kind) : UpperCase(kind);
  return "(" + t + ")";
}

Variant TBlobField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  AnsiString bytes = v.AsString();
  if (bytes.empty()) return Variant::Null();
  return Variant(std::move(bytes));
}

Variant TBlobField::ParseText(const AnsiString& s) const { return ToStored(Variant(s)); }

// ------------------------------------------------------------------------

TField* CreateFieldOfType(TComponent* owner, TFieldType type) {
  switch (type) {
    case ftString: return new TStringField(owner);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return new TIntegerField(owner, type);
    case ftBoolean: return new TBooleanField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftMemo:
    case ftFmtMemo: return new TMemoField(owner, type);
    case ftGraphic: return new TGraphicField(owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return new TBlobField(owner, type);
    default: DatabaseError(DataMessages::FieldTypeMismatch, "?");
  }
}
