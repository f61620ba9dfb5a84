// The report template stream (".kdf"): a version byte, the data-source block,
// the body header, page records, object records and the values record. This
// file holds the two string forms every template record uses (the template
// string list and the length-byte string), the version rules, the folder
// rules by which a template file name is resolved, and the loader's texts.
// The report's own LoadFromStream, SaveToStream and LoadFromFile and the page
// streams are built on these.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"

class TkdReportHost;
class TkdPages;

// Versions of the template stream. Every stream is written at the current
// version; older ones are read. A first byte below the oldest version is no
// version byte at all: the stream is read as the oldest version from that
// byte again. A byte above the current version is read as the current one.
inline constexpr uint8_t OldestTemplateVersion = 21;
inline constexpr uint8_t CurrentTemplateVersion = 29;

// Record tags of the template body.
enum : uint8_t {
  TemplateTagAddIn = 10,    // object record of an add-in class
  TemplateTagValues = 254,  // values block and the Data list
  TemplateTagPage = 255,    // page record of a new template page
};

// Limits of the counted string-list form.
inline constexpr int MaxStringListLines = 65535;
inline constexpr int MaxStringListLineBytes = 1024;

// Reads one template string list into list (emptied first), in the form that
// the template version being read (Engine().LoadedVersion) selects:
// - from version 26, the counted form: a 16-bit line count, then per line a
//   16-bit byte length and the bytes (a NUL byte is an ordinary character);
// - before it, the legacy form: the lines' bytes one after the other, each
//   line ended by a carriage return, the list ended by a NUL byte or the end
//   of the stream (a last line is kept only when not empty).
// A legacy list ends where the stream ends. A counted list is read whole or
// not at all: a stream that ends before its count holds no list (the list is
// left empty), one that ends inside it is damaged (EReadError).
void ReadStringList(TStream& stream, TStringList& list);
// Writes list in the counted form; a line longer than 1024 bytes is written
// as its first 1024. A list of more than 65535 lines cannot be written and
// raises EWriteError before anything is written.
void WriteStringList(TStream& stream, const TStringList& list);

// Reads a template string list and gives its first line, or an empty text
// when it has none.
AnsiString ReadFirstLine(TStream& stream);
// Writes a template string list of exactly the one line given.
void WriteOneLine(TStream& stream, std::string_view line);

// A length-byte string (one byte n, then n bytes) read with plain reads: at
// the end of the stream the length counts as 0 and the text is cut where the
// stream ends. (WriteShortString in Values.h is the writer.)
AnsiString ReadShortStringPlain(TStream& stream);

// Resolves a template file name by the folder rules of LoadFromFile and
// returns the name of the file to open. Raises Exception with the loader's
// texts for a name outside report.ReportDir and for a missing file. The
// process's current folder is never changed: the program's folder (or
// PathFromExe) is searched by building the candidate path explicitly.
AnsiString ResolveTemplateFileName(const TkdReportHost& report, const AnsiString& fileName);

// The report's name in the loader's texts: "Owner.Name", or its own name
// when it has no owner.
AnsiString ReportDisplayName(const TkdReportHost& report);

// The data-source block: a 32-bit count, then per entry its kind (0 a plain
// source, otherwise one bound to a platform data set found by its
// "Container.DataSet" path, with Filtered and Filter from version 27), its
// name, its range and a record count. A source is listed in the report's
// DataSources unless a source of that name is listed already (the new one is
// then freed). An entry whose data set cannot be found is reported as a
// warning through the diagnostics ("Attenzione") and dropped. An invalid name raises the platform's
// invalid-name error.
void ReadDataSourceBlock(TkdReportHost& report, TStream& stream);
void WriteDataSourceBlock(const TkdReportHost& report, TStream& stream);

// Templates older than the data-source block name form components in their
// data bands: each such name must be a TkdDataset of the report's owner or of
// the application (another class raises the invalid-cast error); a name that
// nothing answers to is reported as a warning through the diagnostics.
void CheckOldTemplateDataBands(const TkdReportHost& report);

// Object records carry their page's number in one byte: a template whose
// objects lie beyond the 256th page cannot be written (EWriteError).
void CheckPageIndexesWritable(const TkdPages& pages);

// The loader's texts (Italian, cp1252).
namespace TemplateMessages {
inline constexpr const char* WarningCaption = "Attenzione";
inline constexpr const char* ErrorCaption = "Errore";
// Followed by the data set's path (or, for old templates, its name).
inline constexpr const char* DataSetNotFound = "Non \xE8 stato trovato il kdDataset: ";
// The template body could not be read.
inline constexpr const char* LoadFailed =
    "Non \xE8 stato possibile terminare la fase di caricamento del report.\n\r"
    "Probabilmente il report \xE8 corrotto, o contiene componenti non inseriti all'interno del progetto.";
// Writer limits.
inline constexpr const char* TooManyLines = "Impossibile salvare il report: una lista contiene pi\xF9 di 65535 righe (%d)";
inline constexpr const char* PageIndexTooLarge =
    "Impossibile salvare il report: oggetti oltre la pagina 256 (pagina %d)";
// Reader failures inside the body (never shown: the body's failure box is).
inline constexpr const char* InvalidTag = "Record del report non valido (%d)";
inline constexpr const char* MissingAddInClass = "Record di un oggetto aggiuntivo senza nome di classe";
inline constexpr const char* InvalidPageIndex = "Pagina dell'oggetto non valida (%d)";
inline constexpr const char* InvalidPictureEnd = "Posizione di fine dell'immagine non valida";
inline constexpr const char* ListCut = "Lista di righe troncata";
}  // namespace TemplateMessages

// "Si è tentato di caricare il report "<report>" da una cartella non
// valida.\r\nE' possibile caricare il report solo dalla cartella:  "<dir>"".
AnsiString WrongFolderMessage(const AnsiString& reportName, const AnsiString& reportDir);
// "Si è tentato di caricare da disco il report '<report>'. \r\nMa il file
// '<file>' è inesistente".
AnsiString MissingFileMessage(const AnsiString& reportName, const AnsiString& fileName);
