// The printer: the system's printers through Qt, a device-mode record for
// the paper and orientation (fields and codes as the Windows printing API
// numbers them), print jobs with pages, and a canvas whose logical units are
// printer pixels. Printing into a PDF file (SetOutputFileName) needs no
// system printer; that is how tests print. The output may also be a pipe or
// a device (a FIFO, /dev/stdout): the document is then made aside and handed
// over whole when the job ends, and the write calls say whether it arrived.
// The paper may change between the sheets of one job. Without any printer,
// operations that need one raise EPrinter with an Italian message.
#pragma once

#include <memory>

#include "platform/graphics/Canvas.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Lists.h"

class QPrinter;
class QPainter;
class TPainterDevice;
struct TDeviceOutput;
struct TFileOutput;
class TSignalHold;

// dmFields flags.
inline constexpr uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
inline constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
inline constexpr uint32_t DM_COPIES = 0x00000100;
inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;
// A few Windows paper codes by name; every code from 1 to 68 is understood.
inline constexpr int16_t DMPAPER_LETTER = 1;
inline constexpr int16_t DMPAPER_LEGAL = 5;
inline constexpr int16_t DMPAPER_A3 = 8;
inline constexpr int16_t DMPAPER_A4 = 9;
inline constexpr int16_t DMPAPER_A5 = 11;
inline constexpr int16_t DMPAPER_USER = 256;

// The part of a device mode the engine reads and writes. Paper length and
// width are in tenths of a millimetre, for portrait orientation.
struct TDeviceMode {
  uint32_t dmFields = 0;
  int16_t dmOrientation = DMORIENT_PORTRAIT;
  int16_t dmPaperSize = DMPAPER_A4;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmCopies = 1;
};

// Size in tenths of a millimetre (portrait) of a Windows paper code; false
// for an unknown code.
bool WindowsPaperSize(int code, int& widthTenths, int& lengthTenths);

namespace PrinterMessages {
inline constexpr const char* NoPrinter =
    "Nessuna stampante disponibile: installare una stampante o scegliere la stampa su file";
inline constexpr const char* Printing = "Stampa in corso";
inline constexpr const char* NotPrinting = "La stampante non sta stampando";
inline constexpr const char* IndexOutOfRange = "Indice della stampante fuori dai limiti";
inline constexpr const char* CannotStart = "Impossibile avviare la stampa su %s";
inline constexpr const char* NewPageFailed = "Impossibile iniziare una nuova pagina";
inline constexpr const char* CannotFinish = "Impossibile completare la stampa su %s";
}  // namespace PrinterMessages

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Names of the system's printers (re-read on every call).
  const TStringList& Printers();
  // Index in Printers() of the current printer; -1 for the default printer
  // or when printing to a file.
  int PrinterIndex();
  // -1 chooses the system's default printer. Raises EPrinter while printing
  // or for an index out of range.
  void SetPrinterIndex(int index);
  // True when a system printer or an output file is there to print on.
  bool HasPrinter();

  // The device-mode record in force, and the printer's names (device
  // name; driver and port are empty here).
  void GetPrinter(AnsiString& device, AnsiString& driver, AnsiString& port, TDeviceMode& mode);
  // Applies a device mode (nullptr: the printer's defaults, A4 portrait).
  // DM_PAPERSIZE selects a known paper by its code; DMPAPER_USER, or an
  // unknown code with DM_PAPERLENGTH / DM_PAPERWIDTH, a custom size.
  void SetPrinter(const AnsiString& device, const AnsiString& driver, const AnsiString& port,
                  const TDeviceMode* mode);
  TDeviceMode DeviceMode();
  void SetDeviceMode(const TDeviceMode& mode);

  // Print into a PDF file instead of a printer ("" prints to the printer).
  void SetOutputFileName(const AnsiString& fileName);
  const AnsiString& OutputFileName() const { return outputFile_; }
  // Takes over what a print dialog chose on QtPrinter(): the printer, or
  // the output file. Copies are made by whoever prints the pages, so the
  // printer's own count goes back to 1 (else each copy would be multiplied
  // again). Raises EPrinter while printing.
  void AdoptQtPrinterSetup();

  // The output pipe, already open for writing with its reader there (the
  // print dialog keeps it so across its own check of the output, which would
  // otherwise end the reader's input): the next job into the output writes
  // through fd rather than opening the pipe anew. The printer owns fd; a job
  // takes it, and ReleaseOpenedOutput() or another output lets it go, so
  // that no reader is left waiting for a job that does not come.
  void KeepOpenedOutput(int fd);
  void ReleaseOpenedOutput();

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& t) { title_ = t; }

  // Starts a job. Output to a pipe that nobody reads yet waits a few seconds
  // for a reader, then fails like an output that cannot be opened.
  void BeginDoc();
  // The next sheet, on the paper and orientation in force now.
  void NewPage();
  // Whether a paper or orientation set while printing reaches the next sheet
  // of the same job; where it cannot, a change of paper needs a new job.
  bool CanChangePaperWhilePrinting();
  // Ends the job. A file must hold the whole document afterwards; a pipe or
  // a device must have taken every byte of it. Raises EPrinter otherwise.
  // The document is written beside a file and replaces it whole at the end,
  // so a file printed over keeps its old contents when the job fails (and
  // is written directly only where no file can be made beside it).
  void EndDoc();
  // Ends the job without finishing it: a file printed over is left as it
  // was, a partial new file is removed, and a pipe or device receives
  // nothing.
  void Abort();
  bool Printing() const { return printing_; }
  bool Aborted() const { return aborted_; }
  int PageNumber() const { return pageNumber_; }

  // The canvas of the job (a device while printing; measuring works at
  // any time). Its font's PixelsPerInch is the printer's.
  TCanvas& Canvas();

  // Printer facts in printer pixels.
  int PixelsPerInchX();
  int PixelsPerInchY();
  int PageWidth();   // printable width
  int PageHeight();  // printable height
  int PhysicalWidth();
  int PhysicalHeight();
  int PhysicalOffsetX();
  int PhysicalOffsetY();

  // The underlying Qt printer (for dialogs).
  QPrinter& QtPrinter();

 private:
  void CheckPrinter();
  void CheckNotPrinting();
  void AttachDevice();  // the canvas's device for the page being printed
  void EndPainting();
  // Sends a job meant for a pipe or a device to a file of its own first.
  void BeginDeviceOutput();
  // Gives the printer its own output name back; the document made aside
  // stays with the caller until it is handed over or dropped.
  std::unique_ptr<TDeviceOutput> EndDeviceOutput();
  // Sends a job meant for a file to a new file beside it, to be renamed over
  // it at the end; where none can be made, the job writes the file itself.
  void BeginFileOutput();
  // Gives the printer its own output name back; the document made aside
  // goes with the result unless it is put in place first.
  std::unique_ptr<TFileOutput> EndFileOutput();
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<TDeviceOutput> deviceOutput_;
  std::unique_ptr<TFileOutput> fileOutput_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<TPainterDevice> device_;
  std::unique_ptr<TCanvas> canvas_;
  // A document grown past the file-size limit raises a signal that would end
  // the program: it is held back from BeginDoc to the end of the job, while
  // the document is written, so that the job fails instead.
  std::unique_ptr<TSignalHold> tooBig_;
  TStringList printers_;
  AnsiString title_;
  AnsiString outputFile_;
  int openedOutput_ = -1;  // see KeepOpenedOutput
  bool printing_ = false;
  bool aborted_ = false;
  int pageNumber_ = 0;
};

// The program's printer object.
TPrinter& Printer();
