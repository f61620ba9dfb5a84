/*
 * Keeps each record in memory as a vector of values indexed by field number, and converts the
 * whole set to and from the XML data packet. Loading reads and checks the packet before closing,
 * so a bad packet leaves the current data set as it was.
 */
#include "platform/data/ClientDataSet.h"

TClientDataSet::~TClientDataSet() { Close(); }

void TClientDataSet::CreateDataSet() {
  // Closing first lets Open lay out an empty set from the current FieldDefs, even when the set is
  // already open.
  Close();
  Open();
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  rows_.clear();
  Resync();
}

void TClientDataSet::InternalPost(int index, bool insert, std::vector<Variant>&& values) {
  if (insert)
    rows_.insert(rows_.begin() + index, std::move(values));
  else
    rows_[size_t(index)] = std::move(values);
}

void TClientDataSet::LoadFromFile(const AnsiString& fileName) { LoadFromBytes(ReadFileBytes(fileName)); }

void TClientDataSet::LoadFromStream(TStream& stream) {
  // Sized from what remains of the stream, so reading starts at its current position.
  std::string bytes(size_t(stream.Remaining()), '\0');
  stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  LoadFromBytes(bytes);
}

void TClientDataSet::LoadFromBytes(std::string_view bytes) {
  TDataPacket packet = ReadXmlDataPacket(bytes);
  CheckFieldsFit(packet.Defs);
  // Nothing can fail past this point but the open itself, which the check
  // above has made safe.
  Close();
  FieldDefs() = std::move(packet.Defs);
  rows_ = std::move(packet.Rows);
  Open();
}

std::string TClientDataSet::SaveToBytes() const {
  CheckActive();
  return WriteXmlDataPacket(FieldDefs(), rows_);
}

void TClientDataSet::SaveToFile(const AnsiString& fileName, TDataPacketFormat) const {
  WriteFileAtomic(fileName, SaveToBytes());
}

void TClientDataSet::SaveToStream(TStream& stream, TDataPacketFormat) const { stream.WriteBytes(SaveToBytes()); }
