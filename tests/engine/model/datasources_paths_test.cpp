/*
 * Checks how plain field names, quoted names and dotted paths resolve to a data set and a field.
 * It also checks which band kind serves a plain name, and how component and data set paths are
 * found across forms and data modules. The fixture adds a second form, Archivio, which holds an
 * open memory data set, Clienti, whose only field name contains a point. It also puts a component
 * that is no data set on form_. Most tests run a table of cases under SCOPED_TRACE, so a failure
 * names its input.
 */
#include <gtest/gtest.h>

#include "engine/model/DataPaths.h"
#include "platform/data/Field.h"
#include "resolve_fixture.h"

namespace {

class DataPathTest : public BuildWorld {
 protected:
  void SetUp() override {
    BuildWorld::SetUp();
    // A second form holding a data set of its own, and a plain component
    // that is no data set.
    other_ = std::make_unique<TComponent>();
    other_->SetName("Archivio");
    Screen().AddForm(other_.get());
    // The field name Ragione.Sociale holds a point, so the cases can tell a quoted name from a
    // path. The single row gives the opened data set a current record.
    clienti = new MemoryDataSet(other_.get());
    clienti->SetName("Clienti");
    clienti->FieldDefs().Add("Ragione.Sociale", ftString, 40);
    clienti->SetRows({{Variant("Rossi srl")}});
    clienti->Open();
    // No pointer is kept. The invalid-cast test reaches this component only through the name
    // Etichetta.
    auto* label = new TComponent(form_.get());
    label->SetName("Etichetta");
  }
  void TearDown() override {
    // The form leaves Screen before other_ is destroyed, so Screen never lists a destroyed form.
    Screen().RemoveForm(other_.get());
    other_.reset();
    BuildWorld::TearDown();
  }

  std::unique_ptr<TComponent> other_;
  MemoryDataSet* clienti = nullptr;
};

// Lowercase prezzo still finds Prezzo. An unknown name, or a path with no field part, yields the
// data set with a null field.
TEST_F(DataPathTest, FieldNamesAndPathsFindTheirDataSetAndField) {
  BindMasterSource();
  PlaceMemoIn(bkMasterFooter);  // served by the master data band
  struct Case {
    const char* name;
    TDataSet* dataSet;
    const char* field;  // nullptr: no field
  } cases[] = {
      {"Prezzo", data, "Prezzo"},
      {"\"Prezzo netto\"", data, "Prezzo netto"},
      {"prezzo", data, "Prezzo"},
      {"Sconosciuto", data, nullptr},
      {"Dati.Nome", data, "Nome"},
      {"DATI.\"Prezzo netto\"", data, "Prezzo netto"},
      {"Archivio.Clienti.\"Ragione.Sociale\"", clienti, "Ragione.Sociale"},
      {"Archivio.Clienti", clienti, nullptr},
      {"Form1.Dati.Nome", data, "Nome"},
      // A quoted name with a point inside is one field name, not a path.
      {"\"Ragione.Sociale\"", data, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDataSet* ds = nullptr;
    TField* field = nullptr;
    // Both outputs start as nullptr, so a call that sets neither reads as no data set and no
    // field.
    ResolveFieldName(c.name, ds, field);
    EXPECT_EQ(ds, c.dataSet);
    if (c.field) {
      // ASSERT ends the whole test, which keeps FieldName from being called through a null field.
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->FieldName(), c.field);
    } else {
      EXPECT_EQ(field, nullptr);
    }
  }
}

TEST_F(DataPathTest, PlainNamesNeedABandWithADatabaseSource) {
  TDataSet* ds = nullptr;
  TField* field = nullptr;
  // Outside a build nothing serves a plain name.
  ResolveFieldName("Prezzo", ds, field);
  EXPECT_EQ(ds, nullptr);
  EXPECT_EQ(field, nullptr);
  // Objects of the background and outside every band have no data band.
  BindMasterSource();
  for (int kind : {int(bkBackground), int(bkNone)}) {
    PlaceMemoIn(kind);
    ResolveFieldName("Prezzo", ds, field);
    EXPECT_EQ(ds, nullptr);
  }
  // A detail band without a source serves nothing either.
  PlaceMemoIn(bkDetailFooter);
  ResolveFieldName("Prezzo", ds, field);
  EXPECT_EQ(ds, nullptr);
  // Ends the run on source, as the other tests that call BindMasterSource do.
  source->FinishRun();
}

TEST_F(DataPathTest, ServingBandsByKindOfTheHoldingBand) {
  const int expected[BandKindCount] = {5, 5, 5, 5, 5, 5, 5, 8, 8, 8, 11, 11, 11, -1, 5, 5, 5, 5, 19, 19, 19, -1};
  // Each kind's failure message prints the kind, since the table has one expected value per kind
  // index.
  for (int kind = 0; kind < BandKindCount; ++kind) EXPECT_EQ(ServingDataBandKind(unsigned(kind)), expected[kind]) << kind;
}

TEST_F(DataPathTest, ComponentsThatAreNoDataSetRaiseTheInvalidCast) {
  TDataSet* ds = nullptr;
  TField* field = nullptr;
  // Unknown names give nullptr elsewhere, but a component of the wrong type throws instead.
  EXPECT_THROW(FindFieldByPath("Etichetta.Nome", ds, field), EInvalidCast);
  EXPECT_THROW(LookupDataSetByPath("Form1.Etichetta"), EInvalidCast);
}

TEST_F(DataPathTest, DataSetPathsAndTheirBuildError) {
  EXPECT_EQ(FindDataSetByPath("Dati"), data);
  EXPECT_EQ(FindDataSetByPath("archivio.clienti"), clienti);
  EXPECT_EQ(Engine().BuildErrorFlag, 0);
  // The failed lookup returns nullptr and appends a line that starts with \r and names the missing
  // path.
  EXPECT_EQ(FindDataSetByPath("Archivio.Fornitori"), nullptr);
  EXPECT_NE(Engine().BuildErrorText.find("\rNon \xE8 stato trovato il kdDataset: Archivio.Fornitori"), AnsiString::npos);
}

TEST_F(DataPathTest, ComponentPathsIgnoreLetterCase) {
  EXPECT_EQ(FindComponentByPath("ARCHIVIO.CLIENTI"), clienti);
  EXPECT_EQ(FindComponentByPath("form1.sorgente"), source);
  EXPECT_EQ(FindComponentByPath("Archivio.Nessuno"), nullptr);
  EXPECT_EQ(FindComponentByPath("Clienti"), nullptr);  // no container named
  // The move shows that data modules are searched too. Adding other_ back as a form keeps
  // TearDown's RemoveForm matched.
  Screen().AddDataModule(other_.get());
  Screen().RemoveForm(other_.get());
  EXPECT_EQ(FindComponentByPath("archivio.Clienti"), clienti);
  Screen().RemoveDataModule(other_.get());
  Screen().AddForm(other_.get());
}

TEST_F(DataPathTest, StripQuotesRemovesOnlyEnclosingQuotes) {
  const char* cases[][2] = {
      {"\"a b\"", "a b"}, {"\"\"", ""}, {"\"", ""}, {"a\"", "a\""}, {"\"a", "\"a"}, {"", ""}, {"ab", "ab"}};
  for (auto& c : cases) {
    AnsiString s = c[0];
    StripQuotes(s);
    EXPECT_EQ(s, c[1]) << c[0];
  }
}

}  // namespace
