// The data set's XML file ("Demo.xml"): read, written back in both
// encodings and read again, with the records browsed on the way.
#include "fuzz/FuzzSupport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TClientDataSet ds;
  try {
    ds.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
    return 0;
  }
  for (ds.First(); !ds.Eof(); ds.Next())
    for (int f = 0; f < ds.FieldCount(); ++f) (void)ds.Fields(f)->AsString();
  // What was written reads back (an exception here is a finding).
  for (TDataPacketFormat format : {dfXML, dfXMLUTF8}) {
    TMemoryStream out;
    ds.SaveToStream(out, format);
    TClientDataSet again;
    TMemoryStream in(out.Bytes());
    again.LoadFromStream(in);
  }
  return 0;
}
