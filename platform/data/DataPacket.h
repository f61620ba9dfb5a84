// The client data set's XML file form, the "data packet":
//
//   <?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0">
//   <METADATA><FIELDS><FIELD attrname="Nome" fieldtype="string" WIDTH="255"/>
//   ...</FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW Nome="Mario" .../>...</ROWDATA></DATAPACKET>
//
// written in one line. Field types: "string" (WIDTH), "i2", "i4", "ui2",
// "boolean", "r8" (SUBTYPE "Money" for money), "fixed" (WIDTH, DECIMALS),
// "date" (yyyymmdd), "time" (hh:nn:sszzz), "dateTime" (yyyymmddThh:nn:sszzz),
// and "bin.hex" with SUBTYPE "Text" for memos (the text itself) or "Binary" /
// "Graphics" for blobs (base64). A null value is a missing attribute; numbers
// are written with '.' whatever the regional settings.
//
// Text is cp1252 in memory; the writer emits pure ASCII and puts every other
// character as a numeric character reference of its Unicode value, so any
// XML reader takes the file. The reader also takes files with raw cp1252
// bytes and no declared encoding, as older writers left them; a file that
// declares UTF-8 must be UTF-8 throughout.
//
// The reader refuses, in time proportional to the file, what no packet
// holds: a document type (and so any entity declaration), elements nested
// deeper than a packet's, an element with more than 1024 attributes (more
// than 1023 fields), and rows that would hold far more values than the file
// has bytes (thousands of fields in rows that carry none).
//
// Files that still carry a change log (PARAMS CHANGE_LOG="row original state
// ..." and RowState attributes: 1 original, 2 deleted, 4 inserted, 8
// modified) are read as their merged records: a modified row replaces the
// values of the row it changes, deleted rows go, inserted rows stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataSet.h"

struct TDataPacket {
  TFieldDefs Defs;
  // One stored value per definition (see StorageOf); null where absent.
  std::vector<std::vector<Variant>> Rows;
};

// Raises EDatabaseError naming what is wrong; nothing is half read.
TDataPacket ReadXmlDataPacket(std::string_view bytes);
std::string WriteXmlDataPacket(const TFieldDefs& defs, const std::vector<std::vector<Variant>>& rows);
