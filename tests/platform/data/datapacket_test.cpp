// The XML data-packet file: exact form written, round trips, change logs,
// older files and damaged ones.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Format.h"
#include "platform/system/Streams.h"

namespace {

// Defines the three fields in the same order as the FIELD elements of kHead and kChangeLogFile, so
// files built from those heads match this layout. CreateDataSet must follow the definitions, or
// there would be no fields for Append to fill.
void DemoLayout(TClientDataSet& ds) {
  ds.FieldDefs().Add("Nome", ftString, 255);
  ds.FieldDefs().Add("Cognome", ftString, 255);
  ds.FieldDefs().Add("Prezzo", ftCurrency);
  ds.CreateDataSet();
}

// Appends and posts one record. Prezzo is a currency field but is set through SetAsFloat, so a
// value such as 1234.5 is written as the text "1234.5", as the next test expects.
void AddPerson(TClientDataSet& ds, const AnsiString& nome, const AnsiString& cognome, double prezzo) {
  ds.Append();
  ds.FieldByName("Nome")->SetAsString(nome);
  ds.FieldByName("Cognome")->SetAsString(cognome);
  ds.FieldByName("Prezzo")->SetAsFloat(prezzo);
  ds.Post();
}

TEST(DataPacket, WritesTheClassLibrarysOneLineForm) {
  TClientDataSet ds;
  DemoLayout(ds);
  AddPerson(ds, "Mario", "Rossi", 1234.5);
  // The whole file is compared byte for byte: two spaces after the declaration, no line breaks,
  // the currency field written as fieldtype r8 with SUBTYPE Money, an empty PARAMS, and the row's
  // values as attributes in field order.
  EXPECT_EQ(ds.SaveToBytes(),
            "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
            "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
            "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA>"
            "<ROW Nome=\"Mario\" Cognome=\"Rossi\" Prezzo=\"1234.5\"/>"
            "</ROWDATA></DATAPACKET>");
}

TEST(DataPacket, TextIsWrittenAsAsciiWithCharacterReferences) {
  TClientDataSet ds;
  DemoLayout(ds);
  // The first name mixes bytes above 0x7F with the five characters that XML markup reserves. The
  // surname carries CR, LF and TAB, which would otherwise reach the file raw.
  AddPerson(ds, "Nicol\xF2 \x80 <&>\"", "D'Amico\r\n\tx", 0.1);
  std::string xml = ds.SaveToBytes();
  // Every byte of the output must lie below 0x80, so any other character can only appear as a
  // numeric character reference.
  for (unsigned char c : xml) ASSERT_LT(c, 0x80) << xml;
  // The byte 0xF2 becomes &#242;, but 0x80 becomes &#8364; rather than &#128;. Input bytes are
  // therefore taken as the single-byte code page and written as their Unicode code points.
  EXPECT_NE(xml.find("Nome=\"Nicol&#242; &#8364; &lt;&amp;&gt;&quot;\""), std::string::npos) << xml;
  // CR, LF and TAB must be written as references. A standard XML reader normalizes literal
  // whitespace in an attribute value to spaces, so written raw they would come back as spaces.
  EXPECT_NE(xml.find("Cognome=\"D'Amico&#13;&#10;&#9;x\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Prezzo=\"0.1\""), std::string::npos) << xml;  // '.' whatever the regional settings
}

TEST(DataPacket, EveryTypeAndEveryByteSurvivesARoundTrip) {
  // One field of each type the packet can hold, thirteen in all; the loops below count on that
  // number.
  TClientDataSet ds;
  ds.FieldDefs().Add("S", ftString, 300);
  ds.FieldDefs().Add("I", ftInteger);
  ds.FieldDefs().Add("SI", ftSmallint);
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("C", ftCurrency);
  // A BCD field with size 18 and precision 4, given through TFieldDef. The precision is checked
  // after the round trip.
  ds.FieldDefs().Add(TFieldDef{"X", ftBCD, 18, 4});
  ds.FieldDefs().Add("D", ftDate);
  ds.FieldDefs().Add("T", ftTime);
  ds.FieldDefs().Add("DT", ftDateTime);
  ds.FieldDefs().Add("B", ftBoolean);
  ds.FieldDefs().Add("M", ftMemo);
  ds.FieldDefs().Add("G", ftGraphic);
  ds.FieldDefs().Add("BL", ftBlob);
  ds.CreateDataSet();

  // everyByte holds all 256 byte values and goes into the graphic field. everyChar drops the
  // controls below 0x20 other than TAB, LF and CR, which text fields turn into '?' (see the next
  // test).
  std::string everyChar, everyByte;
  for (int c = 0; c < 256; ++c) {
    everyByte += char(c);
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') everyChar += char(c);
  }
  // The time includes 123 ms, so the dateTime form must keep fractions of a second.
  const TDateTime when = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 123);
  ds.Append();
  ds.FieldByName("S")->SetAsString(everyChar);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int, so its
  // negation would not be the int minimum.
  ds.FieldByName("I")->SetAsInteger(-2147483647 - 1);
  ds.FieldByName("SI")->SetAsInteger(-5);
  ds.FieldByName("F")->SetAsFloat(1.0 / 3.0);
  ds.FieldByName("C")->SetAsFloat(-0.05);
  // A negative raw Currency value, so the BCD field's sign and raw digits must survive the text
  // form unchanged.
  ds.FieldByName("X")->SetAsCurrency(Currency::FromRaw(-123456789));
  ds.FieldByName("D")->SetAsDateTime(EncodeDate(1850, 3, 1));
  ds.FieldByName("T")->SetAsDateTime(EncodeTime(7, 5, 3, 9));
  ds.FieldByName("DT")->SetAsDateTime(when);
  ds.FieldByName("B")->SetAsBoolean(true);
  ds.FieldByName("M")->SetAsString("prima riga\r\nseconda \"riga\"");
  ds.FieldByName("G")->SetAsString(everyByte);
  ds.Post();
  ds.Append();  // a record of nulls
  // Only B is set in the second record, and to false. Every other field stays null, so the packet
  // must tell a null from false, zero and empty.
  ds.FieldByName("B")->SetAsBoolean(false);
  ds.Post();

  TClientDataSet back;
  back.LoadFromBytes(ds.SaveToBytes());
  ASSERT_EQ(back.RecordCount(), 2);
  ASSERT_EQ(back.FieldCount(), 13);
  // The class name is compared as well as DataType, so each type must come back as the same kind
  // of field. For example, currency must not become a plain float because both are written as r8.
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(back.FieldDefs()[i].DataType, ds.FieldDefs()[i].DataType) << i;
    EXPECT_EQ(back.Fields(i)->ClassName(), std::string(ds.Fields(i)->ClassName())) << i;
  }
  for (int r = 1; r <= 2; ++r) {
    // SetRecNo is 1-based. Both data sets are moved to the same record before their values are
    // compared.
    ds.SetRecNo(r);
    back.SetRecNo(r);
    for (int i = 0; i < 13; ++i)
      EXPECT_TRUE(back.Fields(i)->Value().SameAs(ds.Fields(i)->Value()))
          << "row " << r << " field " << ds.Fields(i)->FieldName() << ": " << back.Fields(i)->AsString() << " vs "
          << ds.Fields(i)->AsString();
  }
  EXPECT_EQ(back.FieldDefs()[5].Precision, 4);
  // 300 is wider than the 255 used elsewhere, so the width comes back from the WIDTH attribute
  // rather than from a default.
  EXPECT_EQ(back.FieldDefs()[0].Size, 300);
}

TEST(DataPacket, ControlCharactersXmlCannotCarryAreReplacedSoTheFileStaysReadable) {
  TClientDataSet ds;
  ds.FieldDefs().Add("S", ftString, 10);
  ds.CreateDataSet();
  ds.Append();
  // The literal is split as "\x01" "b" because "\x01b" would be read as a single hex escape. The
  // explicit length of 4 keeps the string from being cut at any NUL.
  ds.Fields(0)->SetAsString(std::string("a\x01" "b\x1F", 4));
  ds.Post();
  TClientDataSet back;
  back.LoadFromBytes(ds.SaveToBytes());
  // Each control character that XML 1.0 cannot carry becomes '?', so the file can still be parsed.
  EXPECT_EQ(back.Fields(0)->AsString(), "a?b?");
}

// A file as the class library leaves it with pending changes: row 1 is the
// original of row 2 (modified Prezzo only), row 3 was inserted, row 4 was
// deleted (original row 5), row 6 was inserted and then modified (row 7).
constexpr const char* kChangeLogFile =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
    "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
    "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "</FIELDS><PARAMS CHANGE_LOG=\"2 1 8 3 0 4 4 5 2 6 0 4 7 6 8\"/></METADATA><ROWDATA>"
    "<ROW RowState=\"1\" Nome=\"Mario\" Cognome=\"Rossi\" Prezzo=\"10\"/>"
    "<ROW RowState=\"8\" Prezzo=\"12.5\"/>"
    "<ROW RowState=\"4\" Nome=\"Lucia\" Cognome=\"Bianchi\" Prezzo=\"3\"/>"
    "<ROW RowState=\"2\" Nome=\"Gone\" Cognome=\"Away\" Prezzo=\"1\"/>"
    "<ROW Nome=\"Gone\" Cognome=\"Away\" Prezzo=\"1\"/>"
    "<ROW RowState=\"4\" Nome=\"Anna\" Cognome=\"Verdi\" Prezzo=\"7\"/>"
    "<ROW RowState=\"8\" Cognome=\"Neri\"/>"
    "<ROW Nome=\"Carlo\" Cognome=\"Galli\"/>"
    "</ROWDATA></DATAPACKET>\r\n";

TEST(DataPacket, FilesWithAChangeLogLoadAsTheirMergedRecords) {
  TClientDataSet ds;
  // Reading the CHANGE_LOG as triples of row, original row and state, the triples line up with the
  // RowState attributes: 2 1 8, 3 0 4, 4 5 2, 6 0 4 and 7 6 8.
  ds.LoadFromBytes(kChangeLogFile);
  std::vector<std::string> rows;
  for (ds.First(); !ds.Eof(); ds.Next())
    rows.push_back(ds.FieldByName("Nome")->AsString() + " " + ds.FieldByName("Cognome")->AsString() + " " +
                   (ds.FieldByName("Prezzo")->IsNull() ? "null" : ds.FieldByName("Prezzo")->AsString()));
  // Row 2 gives only Prezzo, so the first record keeps the name and surname of row 1 with price
  // 12.5. The deleted pair, rows 4 and 5, disappears. Row 7 replaces only the surname of row 6.
  // Row 8 has no Prezzo, so it is null. Values come back with ',' as the decimal separator through
  // AsString.
  EXPECT_EQ(rows, (std::vector<std::string>{"Mario Rossi 12,5", "Lucia Bianchi 3", "Anna Neri 7", "Carlo Galli null"}));
  // ... and are written back without the log.
  std::string out = ds.SaveToBytes();
  // Once merged, the records are saved as plain rows: no RowState attribute and no CHANGE_LOG
  // parameter.
  EXPECT_EQ(out.find("RowState"), std::string::npos);
  EXPECT_EQ(out.find("CHANGE_LOG"), std::string::npos);
}

TEST(DataPacket, OlderFilesWithRawAnsiBytesAndOtherSpellingsAreRead) {
  TClientDataSet ds;
  // An older spelling of the file: no encoding declaration, CRLF after the declaration, fieldtype
  // spelled dateTime and boolean, a date written with a T between day and time, a boolean written
  // as "true", and raw single bytes inside the value.
  ds.LoadFromBytes(
      "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Citta\" fieldtype=\"string\" WIDTH=\"30\"/>"
      "<FIELD attrname=\"Quando\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Ok\" fieldtype=\"boolean\"/>"
      "</FIELDS><PARAMS LCID=\"1040\"/></METADATA><ROWDATA>"
      "<ROW Citta=\"Forl\xEC \x80\" Quando=\"20240131T08:30:00\" Ok=\"true\"/>"
      "</ROWDATA></DATAPACKET>");
  // With no encoding declared, the raw bytes come back unchanged, so the file is taken as the
  // single-byte code page the data set holds.
  EXPECT_EQ(ds.FieldByName("Citta")->AsString(), "Forl\xEC \x80");
  EXPECT_EQ(ds.FieldByName("Quando")->AsDateTime(), EncodeDate(2024, 1, 31) + EncodeTime(8, 30, 0, 0));
  EXPECT_TRUE(ds.FieldByName("Ok")->AsBoolean());

  TClientDataSet latin;
  latin.LoadFromBytes(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW A=\"\xE8\"/></ROWDATA></DATAPACKET>");
  // A file declaring ISO-8859-1 has its single byte read back as the same byte.
  EXPECT_EQ(latin.Fields(0)->AsString(), "\xE8");

  TClientDataSet utf8;
  utf8.LoadFromBytes(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW A=\"\xC3\xA8\xE2\x82\xAC\"/></ROWDATA></DATAPACKET>");
  // A UTF-8 mark plus a UTF-8 declaration: each multi-byte UTF-8 sequence comes back as one byte
  // in the data set's single-byte form.
  EXPECT_EQ(utf8.Fields(0)->AsString(), "\xE8\x80");
}

// A file declaring UTF-8 is read as UTF-8 only: one byte that is not UTF-8
// makes it damaged, instead of turning it into a cp1252 file whose accented
// letters (already written as two bytes) would come back doubled.
TEST(DataPacket, AFileDeclaringUtf8IsReadAsUtf8OrRefused) {
  const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
                           "<ROWDATA><ROW Nome=\"Niccol\xC3\xB2\"/>\n<ROW Nome=\"Anna\"/></ROWDATA></DATAPACKET>";
  TClientDataSet ds;
  ds.LoadFromBytes(good);
  // The two-byte UTF-8 sequence in the first row comes back as the single byte 0xF2.
  EXPECT_EQ(ds.Fields(0)->AsString(), "Niccol\xF2");

  std::string bad = good;
  bad.replace(bad.find("Anna"), 4, "Ann\xE0");  // a raw cp1252 byte on line 2
  // The second form keeps the UTF-8 mark but drops the declaration, taking everything after the
  // first "?>". A mark alone must therefore make the reading just as strict.
  for (const std::string& bytes : {bad, "\xEF\xBB\xBF" + bad.substr(bad.find("?>") + 2)}) {
    try {
      ds.LoadFromBytes(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Il file dei dati non \xE8 valido: carattere non valido per la codifica UTF-8 dichiarata (riga 2)");
    }
    // After each refusal, the record loaded from the good file is still current and unchanged.
    EXPECT_EQ(ds.Fields(0)->AsString(), "Niccol\xF2");
  }
}

// UTF-16 files are read, in either byte order with their byte-order mark,
// and in the reader's own byte order without one.
TEST(DataPacket, Utf16FilesAreRead) {
  const QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW Nome=\"Niccol\u00F2 \u20AC\"/></ROWDATA></DATAPACKET>");
  for (QStringEncoder::Encoding e : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
    QStringEncoder encoder(e, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder(text);
    TClientDataSet ds;
    ds.LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    // The wide text's two characters come back as the same single bytes the UTF-8 tests give.
    // int(e) is streamed so a failure tells which byte order it came from.
    EXPECT_EQ(ds.Fields(0)->AsString(), "Niccol\xF2 \x80") << int(e);
  }
  QStringEncoder encoder(QStringEncoder::Utf16LE);
  const QByteArray bytes = encoder(text);
  TClientDataSet ds;
  ds.LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
  EXPECT_EQ(ds.Fields(0)->AsString(), "Niccol\xF2 \x80");
}

// UTF-32 files, in either byte order, with their byte-order mark or told by
// the NULs beside the first '<', read the same records as their UTF-8 form.
TEST(DataPacket, Utf32FilesReadTheSameRecordsAsTheirUtf8Form) {
  // The body starts at the "?>" that ends the declaration, so each encoding below can put in front
  // of it a declaration naming itself. The row holds a character outside the 16-bit range and a
  // price with a '.'.
  const QString body = QStringLiteral(
      "?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"Prezzo\" fieldtype=\"r8\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Nome=\"Niccol\u00F2 \u20AC \U0001F600\" Prezzo=\"2.5\"/>"
      "<ROW Nome=\"Anna\"/></ROWDATA></DATAPACKET>");
  auto records = [](const QByteArray& bytes) {
    TClientDataSet ds;
    ds.LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.Fields(0)->AsString() + "|" + ds.Fields(1)->AsString());
    return out;
  };
  const std::vector<std::string> utf8 = records(("<?xml version=\"1.0\" encoding=\"UTF-8\"" + body).toUtf8());
  // The character outside the 16-bit range comes back as a single '?', not two, so it is read as
  // one character. The price reads "2,5", and the second row's missing price reads as empty.
  ASSERT_EQ(utf8, (std::vector<std::string>{"Niccol\xF2 \x80 ?|2,5", "Anna|"}));
  for (QStringEncoder::Encoding e : {QStringEncoder::Utf32LE, QStringEncoder::Utf32BE}) {
    for (bool mark : {true, false}) {
      QStringEncoder encoder(e, mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
      EXPECT_EQ(records(encoder("<?xml version=\"1.0\" encoding=\"UTF-32\"" + body)), utf8) << int(e) << mark;
    }
  }
}

// A chain of changes applied one after another, and a loop of rows naming
// each other as their originals (which counts as its own start).
TEST(DataPacket, ChainsOfChangesMergeIntoTheirFirstRow) {
  std::string rows, log;
  // Each row i above 1 names row i-1 as its original and is marked modified (state 8). The 2000
  // rows therefore fold into one record that carries the last value.
  constexpr int kChain = 2000;
  for (int i = 1; i <= kChain; ++i) {
    rows += "<ROW N=\"" + std::to_string(i) + "\"/>";
    if (i > 1) log += std::to_string(i) + " " + std::to_string(i - 1) + " 8 ";
  }
  rows += "<ROW N=\"-1\"/><ROW N=\"-2\"/>";
  // Rows 2001 and 2002 name each other as originals. The expected result keeps both of them as
  // separate records.
  log += std::to_string(kChain + 1) + " " + std::to_string(kChain + 2) + " 8 " + std::to_string(kChain + 2) + " " +
         std::to_string(kChain + 1) + " 8";
  TClientDataSet ds;
  ds.LoadFromBytes("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                   "<FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"" +
                   log + "\"/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>");
  std::vector<int> values;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.Fields(0)->AsInteger());
  // One record of 2000 for the whole chain, then the two rows of the loop in file order.
  EXPECT_EQ(values, (std::vector<int>{kChain, -1, -2}));
}

// As wide as a packet may be: 1023 fields, each named in a row, every one
// found under its own name in any letter case.
TEST(DataPacket, APacketOfTheMostFieldsLoads) {
  // Both rows carry RowState="4" plus one attribute per field, 1 + 1023 = 1024 attributes. That is
  // exactly the most an element may have before the refusal "more than 1024 attributes". The names
  // are in upper case while the fields are named Campo.
  std::string fields, row = "<ROW RowState=\"4\"";
  for (int i = 0; i < 1023; ++i) {
    fields += "<FIELD attrname=\"Campo" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    row += " CAMPO" + std::to_string(i) + "=\"" + std::to_string(i * 3) + "\"";
  }
  TClientDataSet ds;
  ds.LoadFromBytes("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
                   "</FIELDS><PARAMS/></METADATA><ROWDATA>" + row + "/>" + row + "/></ROWDATA></DATAPACKET>");
  ASSERT_EQ(ds.FieldCount(), 1023);
  EXPECT_EQ(ds.RecordCount(), 2);
  // The fields are looked up in lower case, so names match in any letter case: 0, 511 × 3 = 1533
  // and 1022 × 3 = 3066.
  for (int i : {0, 511, 1022}) EXPECT_EQ(ds.FieldByName("campo" + std::to_string(i))->AsInteger(), i * 3);
}

// bytes is a string_view, so the text of each case must outlive the suite: a literal, or a string
// held by Built. why defaults to "", and find("") always succeeds, so cases without a why only
// check the common prefix of the message.
struct DamagedCase {
  const char* name;
  std::string_view bytes;
  const char* why = "";  // part of the refusal's text
};

class DamagedPackets : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedPackets, AreRefusedAndLeaveTheRecordsAsTheyWere) {
  // Puts the expected reason into every failure message of the case.
  SCOPED_TRACE(GetParam().why);
  TClientDataSet ds;
  DemoLayout(ds);
  // Two records, with the second one current, so the checks after the refusal can see whether the
  // load cleared the set, moved the cursor or changed a value.
  AddPerson(ds, "Mario", "Rossi", 1);
  AddPerson(ds, "Anna", "Verdi", 2);
  ds.SetRecNo(2);
  try {
    ds.LoadFromBytes(GetParam().bytes);
    FAIL() << "accepted";
  } catch (const EDatabaseError& e) {
    // rfind with a position of 0 can only match at the start, so this checks that the message
    // begins with the common prefix of every refusal.
    EXPECT_EQ(e.Message().rfind("Il file dei dati non \xE8 valido: ", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find(GetParam().why), std::string::npos) << e.Message();
  }
  // The set must still be active with the same two records, position and value. The packet must
  // therefore be refused before anything in the set is replaced.
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("Nome")->AsString(), "Anna");
}

// The same head that the first test writes, up to the opening of ROWDATA, used as the prefix of
// damaged packets. The UTF-32 case below takes it from "<DATAPACKET" onward.
constexpr const char* kHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
    "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
    "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>";

// Packets whose reading would cost far more than their size: built once.
std::string_view Built(std::string text) {
  // Each text is owned by a unique_ptr, so it stays in place when the vector grows, and the
  // returned view stays valid until the program ends. The packets are built while the case list
  // below is evaluated, once per run of the binary.
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(std::move(text)));
  return *kept.back();
}

// Joins part(0) through part(n-1); an n of 0 or less gives an empty string.
std::string Repeated(int n, const std::function<std::string(int)>& part) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part(i);
  return out;
}

std::string_view RowOfManyAttributes() {
  // 1025 attributes, A0 through A1024, one over the limit. None of them names a field, so only
  // their count can be what is refused.
  return Built(std::string(kHead) + "<ROW" + Repeated(1025, [](int i) { return " A" + std::to_string(i) + "=\"\""; }) +
               "/></ROWDATA></DATAPACKET>");
}

std::string_view MoreFieldsThanARowCanCarry() {
  // 1024 FIELD elements, one more than the widest packet that loads. There is no PARAMS and
  // ROWDATA is empty, so the count of fields is the only fault.
  return Built("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
               Repeated(1024, [](int i) { return "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>"; }) +
               "</FIELDS></METADATA><ROWDATA/></DATAPACKET>");
}

// 300 fields and 3600 rows without a value: a million values from 60 KB.
std::string_view RowsWithoutValues() {
  // 300 fields × 3600 empty rows gives 1,080,000 values, all implied by rows that carry none.
  return Built("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
               Repeated(300, [](int i) { return "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>"; }) +
               "</FIELDS></METADATA><ROWDATA>" + Repeated(3600, [](int) { return std::string("<ROW/>"); }) +
               "</ROWDATA></DATAPACKET>");
}

// Three million unclosed elements (15 MB).
std::string_view UnclosedElements() {
  // 5 bytes × 3,000,000 gives 15,000,000 bytes of elements opened one inside another and never
  // closed.
  return Built(std::string(kHead) + Repeated(3000000, [](int) { return std::string("<ROW>"); }));
}

// One entity of 4000 characters, used fifty thousand times in a row (150 KB
// that would read as 200 million characters).
std::string_view EntityUsedFiftyThousandTimes() {
  // 4000 characters × 50,000 uses gives 200,000,000 characters if expanded. The expected reason is
  // the DOCTYPE refusal, so the entity is never expanded at all.
  return Built("<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY e \"" + std::string(4000, 'x') +
               "\">]><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Nome\" fieldtype=\"string\"/>"
               "</FIELDS></METADATA><ROWDATA><ROW Nome=\"" +
               Repeated(50000, [](int) { return std::string("&e;"); }) + "\"/></ROWDATA></DATAPACKET>");
}

// 16000 fields, each named in a row (a megabyte).
std::string_view SixteenThousandFieldsInARow() {
  return Built("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
               Repeated(16000, [](int i) { return "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>"; }) +
               "</FIELDS></METADATA><ROWDATA><ROW" +
               Repeated(16000, [](int i) { return " F" + std::to_string(i) + "=\"1\""; }) + "/></ROWDATA></DATAPACKET>");
}

std::string Encoded(QStringEncoder::Encoding encoding, const QString& text, bool mark = false) {
  // The default flag writes no byte-order mark; WriteBom puts one before the text.
  QStringEncoder encoder(encoding, mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
  const QByteArray bytes = encoder(text);
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// A packet whose row holds more attributes than an element may, preceded by
// `hider` in the root's attribute: a character one of whose bytes (or 16-bit
// halves) is a '"', so that whoever reads the bytes in a narrower form than
// they are written in sees a quote open there, the real quotes that follow
// close and open quoted text in turn, and every '=' in between hidden.
QString RowBehindAQuote(char32_t hider) {
  // The hiding character sits in the Nota attribute of the root, before any row, so every
  // attribute after it falls inside the quoted span that a narrower reading would see.
  QString text = QStringLiteral("<DATAPACKET Version=\"2.0\" Nota=\"") + QString::fromUcs4(&hider, 1) +
                 QStringLiteral("\"><METADATA><FIELDS><FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
                                "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW");
  // 1100 attributes, over the 1024 that an element may carry.
  for (int i = 0; i < 1100; ++i) text += QStringLiteral(" A%1=\"\"").arg(i);
  return text + QStringLiteral("/></ROWDATA></DATAPACKET>");
}

// UTF-32LE with its mark: read as UTF-16LE, U+10022 is a '"' and a U+0001.
std::string_view Utf32RowBehindAQuote() {
  // In UTF-32LE, U+10022 is the bytes 22 00 01 00, which read as UTF-16LE are the units 0x0022 and
  // 0x0001.
  return Built(Encoded(QStringEncoder::Utf32LE, "<?xml version=\"1.0\"?>" + RowBehindAQuote(U'\x10022'), true));
}

// Single bytes declaring UTF-16, then UTF-16LE text: a reader that takes the
// declaration at its word goes on in UTF-16 as many characters into the file
// as the declaration has bytes (hence the spaces), where U+0122 is the bytes
// '"' and 0x01.
std::string_view Utf16DeclaredOverSingleBytes() {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // The declaration is followed by as many spaces as it has bytes, then the UTF-16LE text, where
  // U+0122 is the bytes 22 01.
  return Built(declaration + std::string(declaration.size(), ' ') + Encoded(QStringEncoder::Utf16LE, RowBehindAQuote(U'\x0122')));
}

std::string_view Utf32DeclaredOverUtf16() {
  // UTF-16LE text with its mark, declaring UTF-32. kHead plus the offset of "<DATAPACKET" is a
  // pointer into the literal, so fromLatin1 takes the head from the root onward.
  return Built(Encoded(QStringEncoder::Utf16LE, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-32\"?>") +
                                                  QString::fromLatin1(kHead + std::string_view(kHead).find("<DATAPACKET")) +
                                                  QStringLiteral("</ROWDATA></DATAPACKET>"),
                       true));
}

// The lambda names each case after its name field, which gtest requires to be unique and made of
// letters, digits and underscores. BadNumber is refused for a ',' decimal, NotANumber for "nan"
// and BadDate for a 30 February. DuplicateField's names differ only in letter case, and
// BadChangeLog names row 9 when there is one row.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPackets,
    ::testing::Values(
        DamagedCase{"Empty", ""},
        DamagedCase{"NotXml", "Nome;Cognome;Prezzo\r\nMario;Rossi;1\r\n"},
        DamagedCase{"Truncated", "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/><FIELD attrna"},
        DamagedCase{"OtherRoot", "<?xml version=\"1.0\"?><PACKET><ROW A=\"1\"/></PACKET>"},
        DamagedCase{"NoFields", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA></DATAPACKET>"},
        DamagedCase{"UnknownType", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                   "<FIELD attrname=\"Nome\" fieldtype=\"nested\"/></FIELDS></METADATA></DATAPACKET>"},
        DamagedCase{"BadNumber", "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"255\"/>"
                                 "<FIELD attrname=\"Cognome\" fieldtype=\"string\" WIDTH=\"255\"/>"
                                 "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
                                 "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Prezzo=\"12,5\"/></ROWDATA></DATAPACKET>"},
        DamagedCase{"NotANumber", "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                  "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\"/><FIELD attrname=\"Nome\" fieldtype=\"string\"/>"
                                  "<FIELD attrname=\"Cognome\" fieldtype=\"string\"/>"
                                  "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Prezzo=\"nan\"/></ROWDATA></DATAPACKET>"},
        DamagedCase{"BadDate", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                               "<FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS></METADATA><ROWDATA><ROW D=\"20240230\"/>"
                               "</ROWDATA></DATAPACKET>"},
        DamagedCase{"DuplicateField", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                      "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"a\" fieldtype=\"i4\"/>"
                                      "</FIELDS></METADATA></DATAPACKET>"},
        DamagedCase{"BadChangeLog", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                    "<FIELD attrname=\"Nome\" fieldtype=\"string\"/><FIELD attrname=\"Cognome\" fieldtype=\"string\"/>"
                                    "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\"/></FIELDS>"
                                    "<PARAMS CHANGE_LOG=\"9 1 8\"/></METADATA><ROWDATA><ROW Nome=\"x\"/></ROWDATA></DATAPACKET>"},
        // A field name no row attribute can carry: the file could be read
        // but never saved again.
        DamagedCase{"FieldNameNoRowCanCarry", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                              "<FIELD attrname=\"N\x7Fme\" fieldtype=\"string\" WIDTH=\"20\"/>"
                                              "</FIELDS></METADATA><ROWDATA/></DATAPACKET>"},
        // A document type may declare entities, which rows may use any
        // number of times: none is read.
        DamagedCase{"DocumentTypeWithAnEntity",
                    "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY e \"xxxxxxxxxxxxxxxx\">]>"
                    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Nome\" fieldtype=\"string\"/>"
                    "<FIELD attrname=\"Cognome\" fieldtype=\"string\"/><FIELD attrname=\"Prezzo\" fieldtype=\"r8\"/>"
                    "</FIELDS></METADATA><ROWDATA><ROW Nome=\"&e;&e;&e;&e;\"/></ROWDATA></DATAPACKET>",
                    "dichiarazione DOCTYPE non ammessa"},
        DamagedCase{"DocumentTypeAlone", "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET><DATAPACKET Version=\"2.0\"/>",
                    "dichiarazione DOCTYPE non ammessa"},
        DamagedCase{"ElementsInsideAFieldsElements",
                    "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"Nome\" fieldtype=\"string\"><PARAM><X/></PARAM></FIELD>"
                    "</FIELDS></METADATA></DATAPACKET>",
                    "elementi annidati oltre la struttura del file dei dati"},
        DamagedCase{"EntityUsedFiftyThousandTimes", EntityUsedFiftyThousandTimes(), "dichiarazione DOCTYPE non ammessa"},
        DamagedCase{"ThreeMillionUnclosedElements", UnclosedElements(),
                    "elementi annidati oltre la struttura del file dei dati"},
        DamagedCase{"SixteenThousandFieldsInARow", SixteenThousandFieldsInARow(), "elemento con pi\xF9 di 1024 attributi"},
        DamagedCase{"AnElementOfMoreThan1024Attributes", RowOfManyAttributes(), "elemento con pi\xF9 di 1024 attributi"},
        DamagedCase{"MoreThan1023Fields", MoreFieldsThanARowCanCarry(), "pi\xF9 di 1023 campi"},
        // The markup check and the XML reader read one text, decoded once:
        // bytes that are one form to one and another to the other cannot
        // hide the row from the check, nor a declaration make the reader
        // read the bytes another way.
        DamagedCase{"RowBehindAQuoteInUtf32", Utf32RowBehindAQuote(), "elemento con pi\xF9 di 1024 attributi"},
        DamagedCase{"RowBehindAQuoteUnderAUtf16Declaration", Utf16DeclaredOverSingleBytes(),
                    "testo non scritto nella codifica UTF-16 dichiarata"},
        DamagedCase{"Utf16DeclaredAfterAUtf8Mark",
                    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-16\"?><DATAPACKET Version=\"2.0\"/>",
                    "testo non scritto nella codifica UTF-16 dichiarata"},
        DamagedCase{"Utf32DeclaredOverUtf16", Utf32DeclaredOverUtf16(), "testo non scritto nella codifica UTF-32 dichiarata"},
        DamagedCase{"AMillionValuesFromSixtyKilobytes", RowsWithoutValues(),
                    "troppe righe senza valori per i campi definiti"},
        DamagedCase{"UnclosedRowData", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                       "<FIELD attrname=\"Nome\" fieldtype=\"string\"/><FIELD attrname=\"Cognome\" fieldtype=\"string\"/>"
                                       "<FIELD attrname=\"Prezzo\" fieldtype=\"r8\"/></FIELDS></METADATA><ROWDATA><ROW Nome=\"x\"/>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataPacket, AFileLackingAFieldOfTheFormIsRefusedUnchanged) {
  TComponent form;
  // Both objects are owned by form. nome is a persistent field bound to ds before CreateDataSet,
  // so the set uses it instead of making its own.
  auto* ds = new TClientDataSet(&form);
  ds->FieldDefs().Add("Nome", ftString, 255);
  auto* nome = new TStringField(&form);
  nome->SetFieldName("Nome");
  nome->SetDataSet(ds);
  ds->CreateDataSet();
  // The first file lacks the Nome field. The second has Nome but as i4, not string. Both are
  // refused.
  EXPECT_THROW(ds->LoadFromBytes("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"Altro\" fieldtype=\"string\"/></FIELDS></METADATA></DATAPACKET>"),
               EDatabaseError);
  EXPECT_THROW(ds->LoadFromBytes("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"Nome\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"),
               EDatabaseError);
  EXPECT_TRUE(ds->Active());
  // The same field object is still bound under Nome, so the refused loads did not rebuild the
  // fields.
  EXPECT_EQ(ds->FieldByName("Nome"), nome);
}

TEST(DataPacket, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  QTemporaryDir dir;
  const AnsiString path = FromQString(dir.filePath("Demo.xml"));
  // An existing file with other contents, so the save must replace a file rather than create one.
  WriteFileAtomic(path, "old contents");
  TClientDataSet ds;
  DemoLayout(ds);
  AddPerson(ds, "Mario", "Rossi", 1234.5);
  ds.SaveToFile(path, dfXML);
  // The file holds exactly what SaveToBytes gives, with nothing of the old contents left.
  EXPECT_EQ(ReadFileBytes(path), ds.SaveToBytes());
  // Only Demo.xml is left in the folder, so any file written along the way is gone after the save.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Demo.xml"});

  TClientDataSet back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.FieldByName("Prezzo")->AsFloat(), 1234.5);
  // A missing file raises EFOpenError, and the record already loaded stays.
  EXPECT_THROW(back.LoadFromFile(path + ".none"), EFOpenError);
  EXPECT_EQ(back.RecordCount(), 1);
}

}  // namespace
