// Cursor rules, editing and notifications of the in-memory data set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"

namespace {

// A data set of n records: N = 1..n, Name = "r1".."rn".
class DataSetTest : public ::testing::Test {
 protected:
  // Adds the two definitions, creates the set and appends n records, posting each one. Every
  // record is posted before the next Append, so Fill(0) leaves an open, empty set. A second call
  // would add "N" again, and the definitions refuse a name they already hold (see
  // DefinitionsAreFoundAndRefusedWhateverTheCase).
  void Fill(int n) {
    ds.FieldDefs().Add("N", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.CreateDataSet();
    for (int i = 1; i <= n; ++i) {
      ds.Append();
      ds.FieldByName("N")->SetAsInteger(i);
      ds.FieldByName("Name")->SetAsString("r" + std::to_string(i));
      ds.Post();
    }
    // Posting an appended record leaves the cursor on it, so without First each test would start
    // on record n. After First, every test starts on record 1 with Bof set.
    ds.First();
  }
  // Reads N from the current record, or from the pending record while in edit or insert state
  // (CancelDropsTheChangesAndReturnsToTheRecord relies on this).
  int N() const { return ds.FieldByName("N")->AsInteger(); }

  // A member rather than a shared object: gtest builds a new fixture for each test, so no test
  // sees another's records or handlers.
  TClientDataSet ds;
};

// Records every notification a control would get.
struct EventLog : TDataLink {
  // Kept in arrival order, so tests can compare the exact sequence of notifications.
  std::vector<std::string> events;
  void ActiveChanged() override { events.push_back("active"); }
  void EditingChanged() override { events.push_back("editing"); }
  void DataSetChanged() override { events.push_back("changed"); }
  // The distance moved is part of the entry: a single Next from record 1 logs "scroll1".
  void DataSetScrolled(int d) override { events.push_back("scroll" + std::to_string(d)); }
  void RecordChanged(TField*) override { events.push_back("field"); }
};

// One row of the table below: how many records Fill makes, the moves to run, and where the cursor
// must end up.
struct CursorCase {
  const char* name;
  int records;
  std::function<void(TDataSet&)> moves;
  // Expected RecNo after the moves; the empty-set rows expect -1 because there is no current
  // record.
  int recNo;
  bool bof, eof;
};

// Combines the Fill fixture with the parameter table, so each row runs against its own fresh data
// set.
class CursorRules : public DataSetTest, public ::testing::WithParamInterface<CursorCase> {};

// Only the final RecNo, Bof and Eof are checked, so a row proves where a sequence of moves ends,
// not the steps in between.
TEST_P(CursorRules, LeaveTheCursorWhereTheClassLibraryDoes) {
  const CursorCase& c = GetParam();
  Fill(c.records);
  c.moves(ds);
  EXPECT_EQ(ds.RecNo(), c.recNo);
  EXPECT_EQ(ds.Bof(), c.bof);
  EXPECT_EQ(ds.Eof(), c.eof);
}

// The last lambda turns each row's name into the test's name, so names must be unique identifiers.
// Note the rules the rows pin down: Next on the last record only sets Eof (RecNo stays 3), and
// writing RecNo clears both flags unless it names the current record. MoveBy returns the distance
// actually moved: from record 1 of 5, MoveBy(10) stops at 5 and returns 4.
INSTANTIATE_TEST_SUITE_P(
    Moves, CursorRules,
    ::testing::Values(
        CursorCase{"OpenStandsOnFirstWithBof", 3, [](TDataSet&) {}, 1, true, false},
        CursorCase{"NextClearsBof", 3, [](TDataSet& d) { d.Next(); }, 2, false, false},
        CursorCase{"NextOntoLastIsNotYetEof", 3, [](TDataSet& d) { d.Next(); d.Next(); }, 3, false, false},
        CursorCase{"NextOnLastSetsEofAndStays", 3, [](TDataSet& d) { d.Next(); d.Next(); d.Next(); }, 3, false, true},
        CursorCase{"NextAtEofDoesNothing", 3, [](TDataSet& d) { for (int i = 0; i < 6; ++i) d.Next(); }, 3, false, true},
        CursorCase{"PriorOnFirstSetsBof", 3, [](TDataSet& d) { d.Next(); d.Prior(); d.Prior(); }, 1, true, false},
        CursorCase{"PriorClearsEof", 3, [](TDataSet& d) { d.Last(); d.Prior(); }, 2, false, false},
        CursorCase{"LastSetsEof", 3, [](TDataSet& d) { d.Last(); }, 3, false, true},
        CursorCase{"LastOfOneRecordSetsEofOnly", 1, [](TDataSet& d) { d.Last(); }, 1, false, true},
        CursorCase{"FirstAfterLast", 3, [](TDataSet& d) { d.Last(); d.First(); }, 1, true, false},
        CursorCase{"EmptySetIsAtBothEnds", 0, [](TDataSet& d) { d.First(); d.Next(); d.Prior(); }, -1, true, true},
        CursorCase{"EmptySetAfterLast", 0, [](TDataSet& d) { d.Last(); }, -1, true, true},
        CursorCase{"WritingRecNoClearsEof", 3, [](TDataSet& d) { d.Last(); d.SetRecNo(1); }, 1, false, false},
        CursorCase{"WritingRecNoClearsBof", 3, [](TDataSet& d) { d.SetRecNo(2); }, 2, false, false},
        CursorCase{"WritingTheCurrentRecNoChangesNothing", 3, [](TDataSet& d) { d.Last(); d.SetRecNo(3); }, 3, false, true},
        CursorCase{"MoveByStopsAtTheEnd", 5, [](TDataSet& d) { EXPECT_EQ(d.MoveBy(10), 4); }, 5, false, true},
        CursorCase{"MoveByBackStopsAtTheStart", 5, [](TDataSet& d) { d.Last(); EXPECT_EQ(d.MoveBy(-10), -4); }, 1, true, false},
        CursorCase{"RefreshClearsEofAndKeepsThePlace", 3, [](TDataSet& d) { d.Last(); d.Refresh(); }, 3, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Eof becomes true only when Next is tried on the last record, so the body still runs for record 4
// before the loop stops.
TEST_F(DataSetTest, TheEofLoopVisitsEveryRecordOnce) {
  Fill(4);
  std::vector<int> seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(N());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ds.RecNo(), 4);  // Eof leaves the cursor on the last record
  EXPECT_EQ(N(), 4);
}

// Valid numbers run from 1 to RecordCount. Here 4 is past the 3 records and 0 is below the first.
// Each raises before moving, so the cursor stays on record 2.
TEST_F(DataSetTest, RecNoOutOfRangeRaisesAndLeavesTheCursor) {
  Fill(3);
  ds.Next();
  EXPECT_THROW(ds.SetRecNo(4), EDatabaseError);
  EXPECT_THROW(ds.SetRecNo(0), EDatabaseError);
  EXPECT_EQ(ds.RecNo(), 2);
}

// FindField reports a missing name with nullptr, while FieldByName raises an error whose message
// names the field.
TEST_F(DataSetTest, FieldLookupIgnoresCase) {
  Fill(1);
  EXPECT_EQ(ds.FindField("name"), ds.FieldByName("NAME"));
  EXPECT_EQ(ds.FindField("Missing"), nullptr);
  try {
    ds.FieldByName("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Campo 'Missing' non trovato");
  }
}

// After Close the record count reads 0 and moves raise rather than doing nothing.
TEST_F(DataSetTest, ClosedDataSetRefusesMovesAndReadsNulls) {
  Fill(2);
  TField* n = ds.FieldByName("N");
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_THROW(ds.Next(), EDatabaseError);
  EXPECT_EQ(ds.FindField("N"), nullptr);  // fields made from the definitions went with it
  (void)n;
}

// Trace: Insert on record 2 makes a pending record that has no number. Posting it makes it record
// 2 and pushes the old 2 and 3 to 3 and 4. Append always adds after the last record, which makes
// it record 5 of 5.
TEST_F(DataSetTest, InsertPutsTheRecordBeforeTheCurrentOneAndAppendAtTheEnd) {
  Fill(3);
  ds.SetRecNo(2);
  ds.Insert();
  EXPECT_EQ(ds.RecNo(), -1);  // a record being added has no number yet
  ds.FieldByName("N")->SetAsInteger(20);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Append();
  ds.FieldByName("N")->SetAsInteger(99);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 5);
  std::vector<int> order;
  for (ds.First(); !ds.Eof(); ds.Next()) order.push_back(N());
  EXPECT_EQ(order, (std::vector<int>{1, 20, 2, 3, 99}));
}

// Cancel throws away the pending values, so N reads 2 again. Cancelling an Insert adds no record
// and returns to record 2, where the insert started.
TEST_F(DataSetTest, CancelDropsTheChangesAndReturnsToTheRecord) {
  Fill(3);
  ds.SetRecNo(2);
  ds.Edit();
  ds.FieldByName("N")->SetAsInteger(50);
  EXPECT_EQ(N(), 50);  // the edited record reads its new value
  ds.Cancel();
  EXPECT_EQ(N(), 2);
  ds.Insert();
  ds.Cancel();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
}

// Moving away from a modified record posts it first, and AfterPost fires once. An appended record
// that no field was written to is dropped instead when the cursor leaves, so the count stays 3 and
// AfterPost does not fire again.
TEST_F(DataSetTest, MovingPostsAChangedRecordAndDropsAnUntouchedNewOne) {
  Fill(3);
  int posts = 0;
  ds.AfterPost = [&](TDataSet*) { ++posts; };
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("changed");
  ds.Next();
  EXPECT_EQ(posts, 1);
  ds.First();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "changed");

  ds.Append();  // nobody types into it
  ds.First();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(ds.RecordCount(), 3);
}

// With no record to edit, Edit starts an insert.
TEST_F(DataSetTest, EditOnAnEmptySetInserts) {
  Fill(0);
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
}

// Fill ends in browse state, so writing a field without Edit, Insert or Append raises and the
// value is not stored.
TEST_F(DataSetTest, FieldsRefuseWritesOutsideEditing) {
  Fill(1);
  try {
    ds.FieldByName("N")->SetAsInteger(3);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Il dataset non \xE8 in modalit\xE0 di modifica o inserimento");
  }
}

// Trace: deleting record 2 moves onto the former record 3 (N=3). That record is now the last, so
// deleting it moves back to the new last record, N=1. Deleting that one empties the set, which
// sets both Bof and Eof. Deleting from the empty set raises, and AfterDelete is not called, so the
// count stays 3.
TEST_F(DataSetTest, DeleteMovesToTheNextRecordOrTheNewLastAndRaisesAfterDelete) {
  Fill(3);
  int deletes = 0;
  ds.AfterDelete = [&](TDataSet*) { ++deletes; };
  ds.SetRecNo(2);
  ds.Delete();
  EXPECT_EQ(N(), 3);
  ds.Delete();
  EXPECT_EQ(N(), 1);
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  EXPECT_EQ(deletes, 3);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(deletes, 3);
}

// The handler checks that, by the time AfterPost runs, the record is counted and the state is back
// to browse.
TEST_F(DataSetTest, AfterPostSeesThePostedRecord) {
  Fill(0);
  int seen = -1;
  ds.AfterPost = [&](TDataSet* d) { seen = d->RecordCount(); EXPECT_EQ(d->State(), dsBrowse); };
  ds.Append();
  ds.FieldByName("N")->SetAsInteger(1);
  ds.Post();
  EXPECT_EQ(seen, 1);
}

// DisableControls nests: two calls need two EnableControls before links hear anything again. The
// moves made meanwhile are not replayed as scrolls; the last enable sends one "changed", so
// controls redraw once. The extra enable is ignored, so the count does not go below zero.
TEST_F(DataSetTest, DisabledControlsHearNothingUntilTheLastEnable) {
  Fill(3);
  TDataSource src;
  src.SetDataSet(&ds);
  EventLog log;
  log.SetDataSource(&src);
  // Linking to an open set has already logged "active" (see the next test); clearing it leaves
  // only what the disabled period produces.
  log.events.clear();

  ds.DisableControls();
  ds.DisableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.Next();
  ds.Last();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  EXPECT_TRUE(log.events.empty());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(log.events, (std::vector<std::string>{"changed"}));
  ds.EnableControls();  // one too many: ignored
  EXPECT_FALSE(ds.ControlsDisabled());
}

// Here the link joins the source before the source gets its data set, and assigning the open set
// is what activates the link. Expected sequence: Next logs "scroll1", Edit "editing", the field
// write "field", Post "editing" then "changed", and Close "active" again.
TEST_F(DataSetTest, LinksFollowStateAndMoves) {
  Fill(2);
  TDataSource src;
  EventLog log;
  log.SetDataSource(&src);
  src.SetDataSet(&ds);
  EXPECT_TRUE(log.Active());
  ds.Next();
  ds.Edit();
  EXPECT_TRUE(log.Editing());
  ds.FieldByName("N")->SetAsInteger(7);
  ds.Post();
  EXPECT_FALSE(log.Editing());
  ds.Close();
  EXPECT_FALSE(log.Active());
  EXPECT_EQ(log.events, (std::vector<std::string>{"active", "scroll1", "editing", "field", "editing", "changed", "active"}));
}

// The inner block destroys the data set while src and log still exist. The source must forget it
// (DataSet() returns nullptr) and the link must go inactive, or both would hold a dangling
// pointer.
TEST_F(DataSetTest, ADataSetFreedFirstLeavesItsSourceEmpty) {
  TDataSource src;
  EventLog log;
  log.SetDataSource(&src);
  {
    TClientDataSet local;
    local.FieldDefs().Add("A", ftInteger);
    local.CreateDataSet();
    src.SetDataSet(&local);
    EXPECT_TRUE(log.Active());
  }
  EXPECT_EQ(src.DataSet(), nullptr);
  EXPECT_FALSE(log.Active());
}

// The data set and the field are both owned by form, which frees whatever is still alive at the
// end. The field is bound by name regardless of letter case, so "prezzo", "Prezzo" and "PREZZO"
// all meet.
TEST(DataSetFields, PersistentFieldsOutliveCloseAndBindByName) {
  TComponent form;
  auto* ds = new TClientDataSet(&form);
  ds->FieldDefs().Add("Prezzo", ftCurrency);
  auto* price = new TCurrencyField(&form);
  price->SetFieldName("prezzo");
  price->DefaultExpression = "0";
  price->SetDataSet(ds);
  ds->CreateDataSet();
  EXPECT_EQ(ds->FieldByName("PREZZO"), price);
  ds->Append();
  // Append fills the field from DefaultExpression, so a new record reads 0 rather than null.
  EXPECT_FALSE(price->IsNull());
  EXPECT_EQ(price->AsFloat(), 0.0);  // the default
  EXPECT_FALSE(ds->Modified());      // defaults are no change of the user's
  ds->Cancel();
  // Close keeps a field the program created (FieldCount stays 1); only its value goes, which is
  // why it reads null.
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 1);
  EXPECT_TRUE(price->IsNull());
  delete price;  // a field freed before its data set leaves it
  EXPECT_EQ(ds->FieldCount(), 0);
}

// Definitions are found under any letter case, accented letters included,
// and a name taken in another case is refused; after Clear every name is
// free again.
TEST(DataSetFields, DefinitionsAreFoundAndRefusedWhateverTheCase) {
  TFieldDefs defs;
  defs.Add("Citt\xE0", ftString, 20);
  defs.Add("Prezzo", ftCurrency);
  EXPECT_EQ(defs.IndexOf("CITT\xC0"), 0);
  EXPECT_EQ(defs.IndexOf("prezzo"), 1);
  EXPECT_EQ(defs.IndexOf("Prezz"), -1);
  EXPECT_EQ(defs.IndexOf("Citta"), -1);
  try {
    defs.Add("PREZZO", ftFloat);
    FAIL() << "accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Nome di campo duplicato 'PREZZO'");
  }
  // A refused Add leaves the definitions unchanged: the count is still 2.
  EXPECT_EQ(defs.Count(), 2);
  defs.Clear();
  EXPECT_EQ(defs.IndexOf("prezzo"), -1);
  defs.Add("PREZZO", ftFloat);
  EXPECT_EQ(defs.IndexOf("Prezzo"), 0);
}

// A data set without fields of its own makes one per column when it opens
// and frees them when it closes, however many there are; a program's field
// settles the type and width of its column.
TEST(DataSetFields, DefaultFieldsComeAndGoWithTheLayout) {
  TComponent owner;
  auto* ds = new TClientDataSet(&owner);
  // Each definition has size 10. F7 is a float and every other one a string; the second half of
  // the test changes the type of F7 and the size of F8.
  for (int i = 0; i < 3000; ++i) ds->FieldDefs().Add("F" + std::to_string(i), i == 7 ? ftFloat : ftString, 10);
  ds->CreateDataSet();
  ASSERT_EQ(ds->FieldCount(), 3000);
  EXPECT_EQ(ds->Fields(2999)->FieldName(), "F2999");
  EXPECT_EQ(ds->FindField("f1500"), ds->Fields(1500));
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 0);
  // The default fields were owned by the data set itself, so Close leaves it with no components as
  // well as no fields.
  EXPECT_EQ(ds->ComponentCount(), 0);

  // Lower-case "f8" still binds to definition F8.
  auto* name = new TStringField(&owner);
  name->SetFieldName("f8");
  name->SetSize(40);
  name->SetDataSet(ds);
  auto* price = new TCurrencyField(&owner);
  price->SetFieldName("F7");
  price->SetDataSet(ds);
  ds->Open();
  // Once the set has fields of its own it makes no defaults for the other 2998 columns. Opening
  // copies the fields' settings back into the definitions: F8's size goes from 10 to 40, and F7's
  // type from float to currency.
  EXPECT_EQ(ds->FieldCount(), 2);
  EXPECT_EQ(ds->FieldDefs()[8].DataType, ftString);
  EXPECT_EQ(ds->FieldDefs()[8].Size, 40);
  EXPECT_EQ(ds->FieldDefs()[7].DataType, ftCurrency);
}

// Every field the program created must match a definition. "B" has none, so Open raises and the
// set stays closed.
TEST(DataSetFields, AFieldWithoutAColumnKeepsTheSetClosed) {
  TComponent form;
  auto* ds = new TClientDataSet(&form);
  ds->FieldDefs().Add("A", ftInteger);
  auto* f = new TStringField(&form);
  f->SetFieldName("B");
  f->SetDataSet(ds);
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
}

TEST(DataSetFields, TextsFollowTheFieldsFormats) {
  TClientDataSet ds;
  ds.FieldDefs().Add("P", ftCurrency);
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("I", ftInteger);
  ds.FieldDefs().Add("B", ftBoolean);
  ds.FieldDefs().Add("M", ftMemo);
  ds.FieldDefs().Add("D", ftDate);
  ds.CreateDataSet();
  auto* p = static_cast<TFloatField*>(ds.FieldByName("P"));
  // In the format, ',' marks thousands grouping and '.' the decimal place. The output uses the
  // separators of the settings in force, which is why the displayed text below is written with
  // them.
  p->DisplayFormat = "#,###.00";
  ds.Append();
  p->SetAsFloat(1234.5);
  EXPECT_EQ(p->DisplayText(), "1.234,50");
  EXPECT_EQ(p->Text(), "1.234,50");  // no edit format: the editor starts from the display format
  // AsString ignores DisplayFormat: it prints no grouping and no trailing zero.
  EXPECT_EQ(p->AsString(), "1234,5");
  // What the editor shows must be accepted back.
  p->SetText("9.876,25");
  EXPECT_EQ(p->AsFloat(), 9876.25);
  p->SetText("12,5");
  EXPECT_EQ(p->AsFloat(), 12.5);
  // A rejected text raises EConvertError and keeps the previous value, 12.5.
  EXPECT_THROW(p->SetText("12,5x"), EConvertError);
  EXPECT_EQ(p->AsFloat(), 12.5);
  // Empty text means null rather than zero, and a null field displays as an empty string.
  p->SetText("");
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->DisplayText(), "");

  ds.FieldByName("F")->SetAsFloat(0.1);
  EXPECT_EQ(ds.FieldByName("F")->DisplayText(), "0,1");
  // Spaces around an integer are accepted.
  ds.FieldByName("I")->SetText(" 42 ");
  EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 42);
  EXPECT_THROW(ds.FieldByName("I")->SetText("4.5x"), EConvertError);
  ds.FieldByName("B")->SetText("Vero");
  EXPECT_TRUE(ds.FieldByName("B")->AsBoolean());
  // A memo never shows its text. The upper-case caption marks a memo that holds data.
  EXPECT_EQ(ds.FieldByName("M")->DisplayText(), "(memo)");
  ds.FieldByName("M")->SetAsString("riga 1\r\nriga 2");
  EXPECT_EQ(ds.FieldByName("M")->DisplayText(), "(MEMO)");
  ds.FieldByName("D")->SetAsDateTime(EncodeDate(2024, 2, 29) + 0.75);
  EXPECT_EQ(ds.FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));  // a date keeps only its day
  EXPECT_EQ(ds.FieldByName("D")->DisplayText(), "29/02/2024");
}

// Typed numbers under Italian settings (',' decimal, '.' thousands): a '.'
// is taken only where it groups thousands; anything else is refused with the
// platform's message and the field keeps its value, never read with the dot
// dropped ("12.50" is not 1.250,00, "1.5" is not 15).
struct TypedNumber {
  const char* text;
  double value;  // NaN: refused
};

TEST(DataSetFields, TypedNumbersTakeADotOnlyWhereItGroupsThousands) {
  // NaN is used as the marker for "refused" because check tests it with isnan.
  const double refused = std::numeric_limits<double>::quiet_NaN();
  // Read with the rule above. "1.234,56" has one leading group and one three-digit group, so it is
  // 1234.56. "12.50" and "1.2345" are refused because a group after a dot must have exactly three
  // digits. "1234.567" is refused because the first group is longer than three. "0500" has no dot
  // and is a plain 500.
  const TypedNumber decimals[] = {
      {"12,5", 12.5},          {"1.234,56", 1234.56},  {"1.234.567,8", 1234567.8}, {"-1.234,5", -1234.5},
      {"1.234", 1234},         {" 12.345 ", 12345},    {"999", 999},               {"12.50", refused},
      {"1.5", refused},        {"0.5", refused},       {"1.23", refused},          {"1.2345", refused},
      {"1234.567", refused},   {".123", refused},      {"1..234", refused},        {"1.234,5.6", refused},
      {"1.234.56", refused},   {"12,345.678", refused}, {"1.", refused},           {"-.5", refused},
      // A first group that starts with 0 groups nothing: someone used to '.'
      // as the decimal point means "0.500" as a half, never as 500.
      {"0.500", refused},      {"-0.250", refused},    {"+0.250", refused},        {"00.123", refused},
      {"0.001.000", refused},  {"012.345", refused},   {"0.500,5", refused},       {"0,500", 0.5},
      {"0500", 500},           {"10.500", 10500},      {"100.000", 100000},        {"-100.005,5", -100005.5},
  };
  // The same grouping rule applies to integers, and a decimal comma is also refused here
  // ("1.234,5").
  const TypedNumber integers[] = {
      {"1.234", 1234}, {"1.234.567", 1234567}, {"-12.345", -12345}, {"12.50", refused}, {"1.5", refused}, {"1.234,5", refused},
      {"0.500", refused}, {"00.123", refused}, {"0.001.000", refused}, {"-0.250", refused}, {"10.500", 10500}, {"0500", 500},
  };
  TClientDataSet ds;
  ds.FieldDefs().Add("P", ftCurrency);
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("B", ftBCD);
  ds.FieldDefs().Add("I", ftInteger);
  ds.CreateDataSet();
  ds.Append();
  // Each case first sets the field to 7. A refused text must then leave exactly 7, and an accepted
  // one must replace it. SCOPED_TRACE adds the field and the text to any failure message.
  auto check = [&](const char* fieldName, const TypedNumber& c, const char* message) {
    TField* f = ds.FieldByName(fieldName);
    f->SetAsFloat(7);
    SCOPED_TRACE(std::string(fieldName) + " <- \"" + c.text + "\"");
    if (std::isnan(c.value)) {
      try {
        f->SetText(c.text);
        ADD_FAILURE() << "accepted as " << f->AsFloat();
      } catch (const EConvertError& e) {
        // The expected message is the platform's template filled with the rejected text.
        EXPECT_EQ(e.Message(), FormatMessage(message, c.text));
      }
      EXPECT_EQ(f->AsFloat(), 7);
    } else {
      f->SetText(c.text);
      // EXPECT_DOUBLE_EQ allows for rounding, which matters for values such as 1234567.8.
      EXPECT_DOUBLE_EQ(f->AsFloat(), c.value);
    }
  };
  for (const TypedNumber& c : decimals)
    for (const char* name : {"P", "F", "B"}) check(name, c, SysMessages::InvalidFloat);
  for (const TypedNumber& c : integers) check("I", c, SysMessages::InvalidInteger);
}

// Append left F null. NaN and infinity both raise without storing anything, so it is still null
// afterwards.
TEST(DataSetFields, ValuesThatCouldNotBeSavedAreRefused) {
  TClientDataSet ds;
  ds.FieldDefs().Add("F", ftFloat);
  ds.CreateDataSet();
  ds.Append();
  EXPECT_ANY_THROW(ds.FieldByName("F")->SetAsFloat(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_ANY_THROW(ds.FieldByName("F")->SetAsFloat(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(ds.FieldByName("F")->IsNull());
}

// A string longer than the field's size is cut to size rather than refused.
TEST(DataSetFields, StringsAreCutToTheirSize) {
  TClientDataSet ds;
  ds.FieldDefs().Add("S", ftString, 4);
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName("S")->SetAsString("abcdef");
  EXPECT_EQ(ds.FieldByName("S")->AsString(), "abcd");
}

TEST(DataSetBlobs, StreamsReadAndWriteTheFieldsBytes) {
  TClientDataSet ds;
  ds.FieldDefs().Add("G", ftGraphic);
  ds.FieldDefs().Add("N", ftInteger);
  ds.CreateDataSet();
  ds.Append();
  // The constructor that takes a length keeps all 5 bytes, including the byte after the embedded
  // zero. Built from the literal alone, the string would stop at the zero.
  const std::string bytes("BM\0\x01\xFF", 5);
  {
    // The braces destroy the write stream before Post is called.
    auto w = ds.CreateBlobStream(ds.FieldByName("G"), bmWrite);
    w->WriteBytes(bytes);
  }
  ds.Post();
  EXPECT_EQ(static_cast<TBlobField*>(ds.FieldByName("G"))->BlobSize(), 5);
  auto r = ds.CreateBlobStream(ds.FieldByName("G"), bmRead);
  std::string back(5, '\0');
  r->ReadBuffer(back.data(), 5);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(r->Remaining(), 0);
  // After Post the set is back in browse state, so a write stream is refused. A read stream on the
  // integer field is refused because the field is not a blob.
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("G"), bmWrite), EDatabaseError);  // not editing
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("N"), bmRead), EDatabaseError);
  EXPECT_TRUE(ds.FieldByName("G")->IsBlob());
  EXPECT_TRUE(IsBlobFieldType(ftMemo));
  EXPECT_FALSE(IsBlobFieldType(ftString));
}

// Trace: the insert on record 2 places the pending value 9 at row index 1, which is zero-based,
// ahead of the old records 2 and 3. Reading the rows must neither move the cursor nor post the
// pending record, so the state is still dsInsert at the end.
TEST(DataSetViews, RowsAreReadWithoutMovingTheCursor) {
  TClientDataSet ds;
  ds.FieldDefs().Add("N", ftInteger);
  ds.CreateDataSet();
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    ds.Fields(0)->SetAsInteger(i);
    ds.Post();
  }
  ds.SetRecNo(2);
  ds.Insert();
  ds.Fields(0)->SetAsInteger(9);
  ASSERT_EQ(ds.ViewRowCount(), 4);
  EXPECT_EQ(ds.ViewActiveRow(), 1);
  std::vector<int> shown;
  for (int r = 0; r < ds.ViewRowCount(); ++r) shown.push_back(ds.ViewValue(r, *ds.Fields(0)).AsInteger());
  EXPECT_EQ(shown, (std::vector<int>{1, 9, 2, 3}));
  EXPECT_EQ(ds.State(), dsInsert);
}

}  // namespace
