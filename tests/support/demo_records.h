// The records the demo reports are built over, by the tests that hold their
// prepared pages byte for byte and by the benchmarks that time them: names
// and surnames with accented letters, prices with cents and thousands,
// repeating in patterns that do not line up with the pages. One list, so
// that what is timed is what is checked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "platform/system/Currency.h"

// The demo's three fields, and the data set made empty over them.
inline void CreateDemoDataSet(TClientDataSet& data) {
  data.FieldDefs().Add("Nome", ftString, 255);
  data.FieldDefs().Add("Cognome", ftString, 255);
  data.FieldDefs().Add("Prezzo", ftCurrency);
  data.CreateDataSet();
}

inline void AppendDemoRecords(TDataSet& data, int records) {
  static const char* const names[] = {"Mario", "Luigi", "Giulia", "Francesca", "Niccol\xF2", "Chiara"};
  static const char* const surnames[] = {"Rossi", "Bianchi", "Cant\xF9", "Esposito", "Romano", "Gallo"};
  for (int i = 0; i < records; ++i) {
    data.Append();
    data.FieldByName("Nome")->SetAsString(names[i % 6]);
    data.FieldByName("Cognome")->SetAsString(surnames[(i / 6) % 6]);
    data.FieldByName("Prezzo")->SetAsCurrency(Currency::FromRaw(int64_t(i % 997) * 12345));
    data.Post();
  }
  data.First();
}

// "Demo.xml" holding the records.
inline std::string DemoDataFile(int records) {
  TClientDataSet data(nullptr);
  CreateDemoDataSet(data);
  AppendDemoRecords(data, records);
  return data.SaveToBytes();
}
