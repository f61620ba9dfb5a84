// Prepared pages: one record per built output page with its paper, its print
// area and the enhanced metafile holding everything drawn on it. The report
// owns the list; the preview, printing and the prepared-report file work from
// these records alone.
//
// The stream form (the ".kdp" file, and the private copy of a non-modal
// preview), little-endian, no magic and no version:
//   head list   a counted string list (16-bit count, per line a 16-bit length
//               and the bytes); written empty, read and discarded
//   PageCount   signed 32-bit
//   per page    EndPos (signed 32-bit absolute position just after the
//               entry), PaperSize (u16), PaperWidth, PaperHeight (i32),
//               Orientation (u8), PageFlag (u8), then the metafile's bytes
// The print area is not stored: the reader works it out again from the paper.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/PrinterSettings.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Lists.h"
#include "platform/system/Streams.h"

class TkdReportHost;
class TkdPage;

struct TkdPreparedPage {
  TkdPreparedPage();
  ~TkdPreparedPage();
  TkdPreparedPage(const TkdPreparedPage&) = delete;
  TkdPreparedPage& operator=(const TkdPreparedPage&) = delete;

  // Frees the recording canvas when the page is still open, which completes
  // the metafile; the engine stops drawing on it. Harmless on a closed page.
  void CloseRecording();
  // The page is of the paper a prepared page of the template page gets from
  // TkdEMFPages::Add: the same paper code, size and orientation.
  bool HoldsPaperOf(const TkdPage& page) const;

  // The template page's paper code, or 256 when printed at another scale.
  uint16_t PaperSize = 0;
  int32_t PaperWidth = 0;
  int32_t PaperHeight = 0;
  uint8_t Orientation = 0;
  // 1 for every built page.
  uint8_t PageFlag = 0;
  TkdPrintArea PrintArea;
  std::unique_ptr<TMetafile> Metafile;
  // Open while the page is still being drawn; freeing it completes Metafile
  // (declared after Metafile, so it goes first).
  std::unique_ptr<TMetafileCanvas> RecordingCanvas;
};

class TkdEMFPages : public TObject {
 public:
  explicit TkdEMFPages(TkdReportHost* report) : Report(report) {}
  TkdEMFPages(const TkdEMFPages&) = delete;
  TkdEMFPages& operator=(const TkdEMFPages&) = delete;

  int Count() const { return list_.Count(); }
  // A bad index raises the list index error.
  TkdPreparedPage* Pages(int index) const { return list_.Get(index); }
  // Frees every record with its metafile and empties the list.
  void Clear() { list_.Clear(); }
  // Appends a record; the list holds it.
  void Append(std::unique_ptr<TkdPreparedPage> page) { list_.Add(std::move(page)); }
  // Frees the record at index with its metafile (and its recording canvas,
  // when still open). A bad index raises the list index error.
  void Delete(int index) { list_.Delete(index); }

  // Starts a new prepared page for the template page: paper and print area
  // follow the page's print scale (a page not at 100 % in both directions
  // gets the custom paper code 256), while the metafile keeps the page's
  // layout size in pixels. The page's recording canvas is opened and becomes
  // the engine's CurrentCanvas. A missing page, a scale that is not a
  // positive percentage, sizes that do not fit 32 bits, or a list that
  // already holds as many pages as a build may make (the engine's
  // BuildLimits.Pages) raise Exception and append nothing.
  TkdPreparedPage* Add(TkdPage* page);
  // Starts a new prepared page on the same sheet as `like`: its paper, print
  // area and metafile size, with a recording canvas opened as Add opens
  // one. A page that goes on from another whatever template page draws on
  // it (a sub-report's rows breaking out of their host's page) keeps the
  // host's sheet. The page limit holds as for Add.
  TkdPreparedPage* AddLike(const TkdPreparedPage& like);

  // Writes every page in the stream form above, at the stream's position.
  // Raises EWriteError when the stream grows beyond what a 32-bit EndPos can
  // name.
  void SaveToStream(TStream& stream) const;
  // Replaces the pages by those the stream holds from its position; each
  // page's print area is worked out again through the printer settings,
  // which keep the last page's paper. Every count, position and size is
  // checked against the bytes the stream holds, and a file of more pages than
  // a build can make (MaxBuiltPages) is no prepared report: bad input raises
  // (EReadError for the file's own fields, EInvalidGraphic from the metafile
  // reader) and leaves the pages and the printer settings as they were.
  void LoadFromStream(TStream& stream);

  TkdReportHost* const Report;

 private:
  // Raises Exception when the list holds as many pages as a build may make.
  void CheckRoomForPage() const;

  TObjectList<TkdPreparedPage> list_;
};

// Texts of the prepared pages (Italian, cp1252).
namespace PreparedPageMessages {
// Followed by what is wrong.
inline constexpr const char* InvalidFile = "Il report preparato non \xE8 valido: %s";
inline constexpr const char* HeadListCut = "elenco iniziale troncato";
inline constexpr const char* PageCountMissing = "numero di pagine mancante";
inline constexpr const char* PageCountInvalid = "numero di pagine non valido (%d)";
inline constexpr const char* PageCut = "pagina %d troncata";
inline constexpr const char* EndPosInvalid = "posizione di fine della pagina %d non valida";
inline constexpr const char* MetafileOverrun = "l'immagine della pagina %d supera la fine della pagina";
inline constexpr const char* TooLarge = "Impossibile salvare il report preparato: il file supera i 2 GB";
inline constexpr const char* NoPage = "Pagina del report mancante";
inline constexpr const char* InvalidScale = "Scala di stampa della pagina non valida (%d)";
inline constexpr const char* SizeOutOfRange = "Dimensioni della pagina fuori dai limiti";
inline constexpr const char* TooManyPages = "Il report supera il limite di %d pagine";
inline constexpr const char* TooManyColumns = "Il report supera il limite di %d colonne per pagina";
inline constexpr const char* TooManyColumnsInAll = "Il report supera il limite di %d colonne";
inline constexpr const char* OutOfMemory = "Memoria insufficiente per preparare il report";
}  // namespace PreparedPageMessages
