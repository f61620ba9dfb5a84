// A data set whose records live in memory, saved to and loaded from the
// class library's XML data-packet file.
#pragma once

#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/data/DataSet.h"

enum TDataPacketFormat : uint8_t { dfXML = 1, dfXMLUTF8 = 2 };

class TClientDataSet : public TDataSet {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TClientDataSet() override;
  const char* ClassName() const override { return "TClientDataSet"; }

  // Opens an empty data set laid out by FieldDefs.
  void CreateDataSet();
  void EmptyDataSet();

  // Replaces the definitions and records with the file's and opens the data
  // set on the first record. On any failure (missing or damaged file, a
  // field of the form the file lacks) the data set stays exactly as it was.
  void LoadFromFile(const AnsiString& fileName);
  void LoadFromStream(TStream& stream);
  void LoadFromBytes(std::string_view bytes);
  // Writes the records as they are (a pending edit is not part of them).
  // The file is written to a temporary file and renamed into place.
  void SaveToFile(const AnsiString& fileName, TDataPacketFormat format = dfXML) const;
  void SaveToStream(TStream& stream, TDataPacketFormat format = dfXML) const;
  std::string SaveToBytes() const;

 protected:
  void InternalOpen() override {}
  void InternalClose() override { rows_.clear(); }
  int InternalRecordCount() const override { return int(rows_.size()); }
  const Variant& InternalValue(int index, int fieldNo) const override { return rows_[size_t(index)][size_t(fieldNo)]; }
  void InternalPost(int index, bool insert, std::vector<Variant>&& values) override;
  void InternalDelete(int index) override { rows_.erase(rows_.begin() + index); }

 private:
  std::vector<std::vector<Variant>> rows_;
};
