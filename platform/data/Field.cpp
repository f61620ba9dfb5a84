/*
 * Converts values between the typed views a program uses and the Variant that each record column
 * stores. A TField reads its column through the attached data set's CurrentValue and writes
 * through SetFieldValue; text typed by a user first passes through the subclass's ParseText, which
 * usually ends in its ToStored, and GetText turns a stored value back into grid or editor text.
 * Subclasses for strings, integers, floats, exact decimals, dates, booleans and blobs override
 * these three hooks, and CreateFieldOfType picks the class for a type. A counter shared by the
 * module is bumped when fields are made, freed, renamed or moved, so callers can tell when fields
 * found by name must be looked up again.
 */
#include "platform/data/Field.h"

#include <algorithm>
#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

// ftBytes and ftVarBytes fall to the default, so they are not handled as blobs.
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

// ftCurrency is stored as a double like ftFloat, while ftBCD alone uses Currency; every type not
// listed, blobs and ftBytes included, is held as a string.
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

// One shared null for unattached fields, so StoredValue can return a reference without pointing at
// a temporary.
const Variant& NullValue() {
  static const Variant v = Variant::Null();
  return v;
}

// Null and Empty are treated alike throughout: Value never returns Empty, and every ToStored here
// turns either into Null.
bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

double CheckedFinite(double d) {
  // A value that has no decimal text (NaN, infinity) could not be stored in
  // the data file and read back; refuse it where it is set.
  if (!std::isfinite(d)) throw EInvalidOp(SysMessages::InvalidOp);
  return d;
}

// Typed numbers may carry the regional thousand separators the display
// format puts in ("1.234,50", "1.234.567"). A separator counts only where it
// really groups thousands: in the whole part, after one to three leading
// digits that do not start with 0, each one followed by exactly three
// digits. Anything else ("12.50", "1.5" with ',' as the decimal separator,
// "0.500", which someone used to '.' as the decimal point means as a half)
// is not a number, never a number with its dots dropped. Returns false when
// s has no such grouping; out is then left alone.
bool WithoutThousands(std::string_view s, AnsiString& out) {
  const TFormatSettings& fs = FormatSettings();
  const char sep = fs.ThousandSeparator;
  // When the two separators are equal, grouping cannot be told from a decimal point; text without
  // the separator has nothing to drop.
  if (sep == fs.DecimalSeparator || s.find(sep) == std::string_view::npos) return false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // The whole part ends at the decimal separator, the exponent or the end.
  size_t end = i;
  while (end < s.size() && s[end] != fs.DecimalSeparator && s[end] != 'e' && s[end] != 'E') ++end;
  // A separator in the fraction or exponent, as in "1,5.000" with ',' as the decimal separator,
  // means the text is not grouped.
  if (s.find(sep, end) != std::string_view::npos) return false;
  int group = 0;
  bool grouped = false;
  for (size_t k = i; k < end; ++k) {
    if (s[k] == sep) {
      // Rejects a leading or doubled separator (group 0), a first group over three digits
      // ("1234.567"), an inner group not of three ("1.23.456") and a first group starting with 0
      // ("0.500").
      if (group == 0 || group > 3 || (grouped && group != 3) || (!grouped && s[i] == '0')) return false;
      grouped = true;
      group = 0;
    } else if (s[k] >= '0' && s[k] <= '9') {
      ++group;
    } else {
      return false;
    }
  }
  // Trace with '.' grouping and ',' decimal: "1.234,50" ends its whole part at index 5; groups are
  // 1 then 3, so out becomes "1234,50".
  if (!grouped || group != 3) return false;
  out.clear();
  for (char c : s)
    if (c != sep) out += c;
  return true;
}

}  // namespace

// TField ---------------------------------------------------------------

namespace {
// Starts at 0 and only increases; callers keep a value and compare it later.
uint64_t fieldLayoutGeneration = 0;
}

uint64_t FieldLayoutGeneration() { return fieldLayoutGeneration; }

void FieldLayoutChanged() { ++fieldLayoutGeneration; }

// Bumped even though the new field has no name or data set yet.
TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) { ++fieldLayoutGeneration; }

// The field removes itself from its data set's list before it is destroyed; unattached fields skip
// this.
TField::~TField() {
  ++fieldLayoutGeneration;
  if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* ds) {
  // Setting the same data set again changes nothing and does not bump the counter.
  if (ds == dataSet_) return;
  if (ds) ds->AddField(this);  // raises before anything changes
  // Removal from the old set comes only after AddField succeeded, so a failure leaves the field
  // attached where it was.
  if (dataSet_) dataSet_->RemoveField(this);
  dataSet_ = ds;
  ++fieldLayoutGeneration;
}

void TField::SetFieldName(const AnsiString& n) {
  if (n == fieldName_) return;
  fieldName_ = n;
  ++fieldLayoutGeneration;
}

int TField::Index() const {
  // Linear scan over the data set's fields on every call; a field the data set does not list also
  // gives -1.
  if (!dataSet_) return -1;
  for (int i = 0; i < dataSet_->FieldCount(); ++i)
    if (dataSet_->Fields(i) == this) return i;
  return -1;
}

// Unattached fields read as null instead of raising.
const Variant& TField::StoredValue() const { return dataSet_ ? dataSet_->CurrentValue(*this) : NullValue(); }

bool TField::IsNull() const { return IsNullish(StoredValue()); }

Variant TField::Value() const {
  const Variant& v = StoredValue();
  return IsNullish(v) ? Variant::Null() : v;
}

void TField::SetValue(const Variant& v) {
  // An unattached field has nowhere to write and fails with the not-editing error; when attached,
  // the value is handed to the data set as given.
  if (!dataSet_) DatabaseError(DataMessages::NotEditing);
  dataSet_->SetFieldValue(*this, v);
}

AnsiString TField::AsString() const {
  const Variant& v = StoredValue();
  // Strings come back raw, dates are formatted by the field's declared type rather than by the
  // variant (an ftDate field shows no time part), and other kinds use the variant's own
  // conversion; no DisplayFormat applies here.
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

// Goes through ParseText, so regional separators and thousand grouping are accepted and empty text
// becomes null.
void TField::SetAsString(const AnsiString& s) { SetValue(ParseText(s)); }

// The As readers below give 0, 0.0, a zero Currency, day 0 or false for null, so a caller that
// must tell null from zero checks IsNull first.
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

// The base text ignores displayText: grid and editor see the same string.
AnsiString TField::GetText(const Variant& stored, bool) const { return IsNullish(stored) ? AnsiString() : stored.AsString(); }

Variant TField::ToStored(const Variant& v) const { return IsNullish(v) ? Variant::Null() : v; }

// Non-empty text is stored as a string through ToStored, which subclasses override.
Variant TField::ParseText(const AnsiString& s) const { return s.empty() ? Variant::Null() : ToStored(Variant(s)); }

// TStringField -----------------------------------------------------------

Variant TStringField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  AnsiString s = v.AsString();
  // A Size of 0 or less means no limit; longer text is cut to Size bytes, e.g. Size 5 turns
  // "Milano" into "Milan".
  if (Size() > 0 && int(s.size()) > Size()) s.resize(size_t(Size()));
  return Variant(std::move(s));
}

Variant TStringField::ParseText(const AnsiString& s) const { return s.empty() ? Variant::Null() : ToStored(Variant(s)); }

// TIntegerField ----------------------------------------------------------

AnsiString TIntegerField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  // The grid always uses DisplayFormat; the editor uses EditFormat when set, else DisplayFormat
  // too. Integers go through FormatFloat so patterns such as "#,##0" work.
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
  AnsiString plain;
  // The plain parse comes first; only when it fails is grouped text tried, so with '.' grouping
  // "1.234" becomes 1234 while "1.23" raises.
  if (TryStrToInt(t, v) || (WithoutThousands(t, plain) && TryStrToInt(plain, v))) return Variant(v);
  // The message quotes the text as typed, before trimming.
  throw EConvertError(FormatMessage(SysMessages::InvalidInteger, s));
}

// TFloatField ------------------------------------------------------------

AnsiString TFloatField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  double v = stored.AsDouble();
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  // Precedence: an explicit format, then for money the currency format in the grid but plain fixed
  // decimals in the editor, then general form with Precision significant digits.
  if (!fmt.empty()) return FormatFloat(fmt, v);
  if (IsCurrency)
    return FloatToStrF(v, displayText ? ffCurrency : ffFixed, Precision, FormatSettings().CurrencyDecimals);
  return FloatToStrF(v, ffGeneral, Precision, 0);
}

Variant TFloatField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  // NaN and infinity are refused here as well as in ParseText, so neither path can store them.
  return Variant(CheckedFinite(v.AsDouble()));
}

Variant TFloatField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  double v;
  AnsiString plain;
  if (TryStrToFloat(t, v) || (WithoutThousands(t, plain) && TryStrToFloat(plain, v))) return Variant(CheckedFinite(v));
  throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
}

// TBCDField --------------------------------------------------------------

AnsiString TBCDField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  Currency c = stored.AsCurrency();
  const AnsiString& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
  // Currency goes through CurrToStr or FormatCurr, so Precision plays no part and four exact
  // decimals are kept.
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
  AnsiString plain;
  // Same fallback as the integer field: plain text first, then grouped text with its separators
  // dropped.
  if (TryStrToCurr(t, c) || (WithoutThousands(t, plain) && TryStrToCurr(plain, c))) return Variant(c);
  throw EConvertError(FormatMessage(SysMessages::InvalidFloat, s));
}

// TDateTimeField ---------------------------------------------------------

AnsiString TDateTimeField::GetText(const Variant& stored, bool displayText) const {
  if (IsNullish(stored)) return {};
  TDateTime d = stored.AsDate();
  // Only the grid uses DisplayFormat; the editor always gets the regional default for the type,
  // the form StrToDate, StrToTime or StrToDateTime read back.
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
  // Worked value: 45000.75 stored in an ftDate field becomes 45000, in an ftTime field 0.75; -1.25
  // in an ftTime field gives 0.25.
  if (DataType() == ftTime) d = std::fabs(d - std::trunc(d));
  return Variant::FromDate(d);
}

Variant TDateTimeField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  switch (DataType()) {
    // The parsed value still passes ToStored, so the same day or time-of-day trimming applies.
    case ftDate: return ToStored(Variant::FromDate(StrToDate(t)));
    case ftTime: return ToStored(Variant::FromDate(StrToTime(t)));
    default: return ToStored(Variant::FromDate(StrToDateTime(t)));
  }
}

// TBooleanField ----------------------------------------------------------

AnsiString TBooleanField::GetText(const Variant& stored, bool) const {
  if (IsNullish(stored)) return {};
  // Fixed English words, the same in grid and editor, whatever the regional settings.
  return stored.AsBoolean() ? "True" : "False";
}

Variant TBooleanField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  // Text values go through ParseText, so "T" or "0" become booleans and other text raises
  // EConvertError.
  if (v.IsString()) return ParseText(v.RawString());
  return Variant(v.AsBoolean());
}

Variant TBooleanField::ParseText(const AnsiString& s) const {
  AnsiString t = Trim(s);
  if (t.empty()) return Variant::Null();
  // Matching is case-insensitive after trimming; text outside both lists raises.
  for (const char* yes : {"True", "T", "Vero", "V", "S\xEC", "S", "1"})
    if (AnsiSameText(t, yes)) return Variant(true);
  for (const char* no : {"False", "F", "Falso", "No", "N", "0"})
    if (AnsiSameText(t, no)) return Variant(false);
  throw EConvertError(FormatMessage(DataMessages::InvalidBoolean, s));
}

// TBlobField -------------------------------------------------------------

int TBlobField::BlobSize() const {
  const Variant& v = StoredValue();
  // Null and any non-string value count as size 0.
  return v.IsString() ? int(v.RawString().size()) : 0;
}

AnsiString TBlobField::GetText(const Variant& stored, bool displayText) const {
  // The editor gets the raw content, or empty text for null.
  if (!displayText) return IsNullish(stored) ? AnsiString() : stored.AsString();
  // A cell shows which kind of content the field holds, upper case when it
  // holds some.
  const char* kind = DataType() == ftMemo || DataType() == ftFmtMemo ? "Memo" : DataType() == ftGraphic ? "Graphic" : "Blob";
  // Example: an ftFmtMemo field with content shows "(MEMO)", an empty ftGraphic field "(graphic)".
  AnsiString t = IsNullish(stored) ? LowerCase(kind) : UpperCase(kind);
  return "(" + t + ")";
}

Variant TBlobField::ToStored(const Variant& v) const {
  if (IsNullish(v)) return Variant::Null();
  AnsiString bytes = v.AsString();
  // An empty byte string is stored as null, so a blob never holds an empty non-null value.
  if (bytes.empty()) return Variant::Null();
  return Variant(std::move(bytes));
}

// Empty text therefore also becomes null, through ToStored.
Variant TBlobField::ParseText(const AnsiString& s) const { return ToStored(Variant(s)); }

// ------------------------------------------------------------------------

TField* CreateFieldOfType(TComponent* owner, TFieldType type) {
  // ftCurrency gets TCurrencyField, which stores a double; ftBCD gets exact Currency. ftUnknown,
  // ftBytes and ftVarBytes raise a type-mismatch error.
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
