#include "engine/core/Values.h"

#include <algorithm>
#include <memory>

void WriteShortString(TStream& stream, std::string_view s) {
  const uint8_t n = uint8_t(std::min<size_t>(s.size(), 255));
  stream.WriteValue(n);
  if (n) stream.WriteBuffer(s.data(), n);
}

AnsiString ReadShortString(TStream& stream) {
  const uint8_t n = stream.ReadValue<uint8_t>();
  AnsiString s(n, '\0');
  if (n) stream.ReadBuffer(s.data(), n);
  return s;
}

// Two values may carry the same name; while the build keeps the list sorted
// a new value still gets an entry of its own.
TkdValues::TkdValues() { list_.SetDuplicates(dupAccept); }

int TkdValues::AddValue() {
  ++generation_;
  return list_.AddObject(AnsiString(), std::make_unique<TkdValue>());
}

void TkdValues::Clear() {
  ++generation_;
  list_.Clear();
}

TkdValue* TkdValues::FindValue(std::string_view name) const {
  const int i = list_.IndexOf(name);
  return i < 0 ? nullptr : Items(i);
}

void TkdValues::WriteValues(TStream& stream) const {
  stream.WriteValue(int32_t(list_.Count()));
  for (int i = 0; i < list_.Count(); ++i) {
    const TkdValue& v = *Items(i);
    stream.WriteValue(v.Kind);
    stream.WriteValue(v.SpecialIndex);
    WriteShortString(stream, v.DataSetName);
    WriteShortString(stream, v.FieldName);
    WriteShortString(stream, list_.Strings(i));
  }
}

void TkdValues::ReadValues(TStream& stream) {
  Clear();
  list_.SetSorted(false);
  const int32_t count = stream.ReadValue<int32_t>();
  // A value joins the list once all of it has been read.
  for (int32_t n = 0; n < count; ++n) {
    auto value = std::make_unique<TkdValue>();
    value->Kind = stream.ReadValue<uint8_t>();
    value->SpecialIndex = stream.ReadValue<int32_t>();
    value->DataSetName = ReadShortString(stream);
    value->FieldName = ReadShortString(stream);
    const AnsiString name = ReadShortString(stream);
    list_.AddObject(name, std::move(value));
  }
}
