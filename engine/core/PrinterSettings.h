// Every paper decision of the engine goes through one printer settings
// object: a template page sets its paper through it, the prepared-report
// reader recomputes print areas through it, and the print job switches the
// printer's paper through it page by page. Outside a print job setting a
// paper only resolves its size from the paper table; during one it writes the
// paper into the printer's device mode.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/printers/Printer.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Lists.h"

// Paper codes: 1 to 66 are rows of the paper table, 256 is custom paper.
inline constexpr int32_t CustomPaperCode = 256;
inline constexpr int PaperTableSize = 67;

// One row of the paper table: sizes in tenths of a millimetre, portrait.
struct TPaperInfo {
  int32_t Code = 0;
  AnsiString Caption;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The print area of a page. The device fields are printer pixels and are
// filled by the print job; the others are layout pixels (96 per inch).
struct TkdPrintArea {
  int32_t DevPageWidth = 0;
  int32_t DevPageHeight = 0;
  int32_t PageWidth = 0;
  int32_t PageHeight = 0;
  int32_t DevOffsetX = 0;
  int32_t DevOffsetY = 0;
  int32_t MarginX = 0;
  int32_t MarginY = 0;
  int32_t AreaWidth = 0;
  int32_t AreaHeight = 0;
  friend bool operator==(const TkdPrintArea&, const TkdPrintArea&) = default;
};

// The code the printer knows a paper by: the table code for 1 to 47, the
// table code plus 2 for 48 to 66, and 256 (custom paper) for everything else.
int32_t PrinterPaperCode(int32_t tableCode);

// The single entry of the printer list.
inline constexpr std::string_view DefaultPrinterCaption = "Stampante predefinita";

class TPrinterSettings : public TObject {
 public:
  TPrinterSettings();
  ~TPrinterSettings() override;
  TPrinterSettings(const TPrinterSettings&) = delete;
  TPrinterSettings& operator=(const TPrinterSettings&) = delete;

  // Whether the given paper is the current one: same code and orientation,
  // and for custom paper also the same width and height.
  bool SamePaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation) const;
  // Makes the paper current and applies it, unless it is current already.
  void SetPaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation);
  // Outside a print job: refreshes the paper list and, for a table paper,
  // takes the table's size (exchanged for landscape). During a print job:
  // writes the paper and orientation into the printer's device mode; raises
  // EPrinter when there is no printer.
  void ApplyPaper();
  // The layout fields of a print area from the current paper size; the
  // device fields are left as they are.
  void FillPrintArea(TkdPrintArea& area) const;
  void SetPrinterIndex(int32_t index);
  // Binds the settings to a printer object; the printer list becomes the one
  // entry "Stampante predefinita".
  void AttachPrinter(TPrinter* printer);

  // The device, driver and port names as the printer reported them while the
  // paper was applied.
  AnsiString Device, Driver, Port;
  // The device mode last taken from the printer and handed back to it.
  TDeviceMode DevMode;
  TPrinter* Printer = nullptr;
  TStringList PaperNameList;
  TStringList PrinterList;
  int32_t PrinterIndex = 0;
  uint8_t Orientation = 0;
  int32_t PaperSize = 0;
  int32_t PaperWidth = 0;
  int32_t PaperHeight = 0;
  std::array<uint16_t, 256> PaperCodes{};
  int32_t PaperCodeCount = 0;

  // The paper table: codes 1 to 66, then 256; captions from the paper names.
  const std::array<TPaperInfo, PaperTableSize>& PaperTable() const { return table_; }

 private:
  void ApplyToPrinter();
  std::array<TPaperInfo, PaperTableSize> table_;
};

// The one settings object. Made at start-up (or on first use) and attached to
// the platform printer.
TPrinterSettings& PrinterSettings();
void InitPrinterSettings();
void FreePrinterSettings();
