#include "engine/core/PrinterSettings.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/core/Constants.h"
#include "engine/core/EngineState.h"

namespace {

struct PaperDims {
  int32_t Code, Width, Height;
};

// Portrait sizes in tenths of a millimetre, in table order.
constexpr std::array<PaperDims, PaperTableSize> PaperSizes = {{
    {1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},   {5, 2159, 3556},
    {6, 1397, 2159},  {7, 1842, 2667},  {8, 2970, 4200},  {9, 2100, 2970},   {10, 2100, 2970},
    {11, 1480, 2100}, {12, 2500, 3540}, {13, 1820, 2570}, {14, 2159, 3302},  {15, 2150, 2750},
    {16, 2540, 3556}, {17, 2794, 4318}, {18, 2159, 2794}, {19, 984, 2254},   {20, 1048, 2413},
    {21, 1143, 2635}, {22, 1207, 2794}, {23, 1270, 2921}, {24, 4318, 5588},  {25, 5588, 8636},
    {26, 8636, 11176}, {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620}, {32, 1140, 2290}, {33, 2500, 3530}, {34, 1760, 2500},  {35, 1760, 1250},
    {36, 1100, 2300}, {37, 984, 1905},  {38, 920, 1651},  {39, 3778, 2794},  {40, 2159, 3048},
    {41, 2159, 3302}, {42, 2500, 3530}, {43, 1000, 1480}, {44, 2286, 2794},  {45, 2540, 2794},
    {46, 3810, 2794}, {47, 2200, 2200}, {48, 2355, 3048}, {49, 2355, 3810},  {50, 2969, 4572},
    {51, 2354, 3223}, {52, 2101, 2794}, {53, 2100, 2970}, {54, 2355, 3048},  {55, 2270, 3560},
    {56, 3050, 4870}, {57, 2159, 3223}, {58, 2100, 3300}, {59, 1480, 2100},  {60, 1820, 2570},
    {61, 3220, 4450}, {62, 1740, 2350}, {63, 2010, 2760}, {64, 4200, 5940},  {65, 2970, 4200},
    {66, 3220, 4450}, {CustomPaperCode, 0, 0},
}};

// The device-mode size fields are 16-bit; a size from a damaged file that
// does not fit is clamped rather than wrapped into a negative length.
int16_t ClampPaperLength(int32_t tenths) { return int16_t(std::clamp<int32_t>(tenths, 0, INT16_MAX)); }

// Layout pixels (96 per inch) of a length in tenths of a millimetre.
int32_t TenthsToPixels(int32_t tenths) { return int32_t(int64_t(tenths) * 96 / 254); }

std::unique_ptr<TPrinterSettings>& SettingsObject() {
  static std::unique_ptr<TPrinterSettings> settings;
  return settings;
}

}  // namespace

int32_t PrinterPaperCode(int32_t tableCode) {
  if (tableCode >= 1 && tableCode <= 47) return tableCode;
  if (tableCode >= 48 && tableCode <= 66) return tableCode + 2;
  return CustomPaperCode;
}

TPrinterSettings::TPrinterSettings() {
  for (size_t i = 0; i < table_.size(); ++i) {
    const PaperDims& p = PaperSizes[i];
    const size_t nameIndex = p.Code == CustomPaperCode ? 0 : size_t(p.Code);
    table_[i] = TPaperInfo{p.Code, AnsiString(PaperNames[nameIndex]), p.Width, p.Height};
  }
}

TPrinterSettings::~TPrinterSettings() = default;

bool TPrinterSettings::SamePaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight,
                                 uint8_t orientation) const {
  if (paperSize != PaperSize || orientation != Orientation) return false;
  return paperSize != CustomPaperCode || (paperWidth == PaperWidth && paperHeight == PaperHeight);
}

void TPrinterSettings::SetPaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation) {
  if (SamePaper(paperSize, paperWidth, paperHeight, orientation)) return;
  PaperSize = paperSize;
  PaperWidth = paperWidth;
  PaperHeight = paperHeight;
  Orientation = orientation;
  ApplyPaper();
}

void TPrinterSettings::ApplyPaper() {
  if (Engine().PrintingToPrinter) {
    ApplyToPrinter();
    return;
  }
  PaperNameList.Clear();
  for (size_t i = 0; i < table_.size(); ++i) {
    const TPaperInfo& row = table_[i];
    PaperNameList.Add(row.Caption);
    PaperCodes[i] = uint16_t(row.Code);
    if (PaperSize != CustomPaperCode && PaperSize == row.Code) {
      PaperWidth = row.Width;
      PaperHeight = row.Height;
      if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
  }
  PaperCodeCount = PaperTableSize;
}

void TPrinterSettings::ApplyToPrinter() {
  if (!Printer) throw EPrinter(PrinterMessages::NoPrinter);
  Printer->GetPrinter(Device, Driver, Port, DevMode);
  // A code outside the paper table can only come from a damaged file: it is
  // sent as custom paper of the size given.
  const int32_t printerCode = PrinterPaperCode(PaperSize);
  if (printerCode == CustomPaperCode) {
    // The page's width and height are the sheet's as it lies, while the
    // device mode takes the paper upright and turns it for landscape: a
    // landscape page's sizes go in exchanged, so that the sheet comes out
    // the page's own shape and is not turned a second time.
    const bool landscape = Orientation != 0;
    DevMode.dmFields |= DM_PAPERLENGTH;
    DevMode.dmPaperLength = ClampPaperLength(landscape ? PaperWidth : PaperHeight);
    DevMode.dmFields |= DM_PAPERWIDTH;
    DevMode.dmPaperWidth = ClampPaperLength(landscape ? PaperHeight : PaperWidth);
  }
  if (DevMode.dmFields & DM_PAPERSIZE) DevMode.dmPaperSize = int16_t(printerCode);
  if (DevMode.dmFields & DM_ORIENTATION)
    DevMode.dmOrientation = Orientation == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  Printer->SetPrinter(Device, Driver, Port, &DevMode);
}

void TPrinterSettings::FillPrintArea(TkdPrintArea& area) const {
  area.PageWidth = TenthsToPixels(PaperWidth);
  area.PageHeight = TenthsToPixels(PaperHeight);
  area.MarginX = 18;
  area.MarginY = 18;
  area.AreaWidth = area.PageWidth - 36;
  area.AreaHeight = area.PageHeight - 36;
}

void TPrinterSettings::AttachPrinter(TPrinter* printer) {
  PrinterList.Clear();
  PrinterIndex = 0;
  Printer = printer;
  PrinterList.Add(AnsiString(DefaultPrinterCaption));
}

void TPrinterSettings::SetPrinterIndex(int32_t index) {
  PrinterIndex = index;
  if (!Engine().PrintingToPrinter) {
    ApplyPaper();
    return;
  }
  // During a job the chosen printer is selected again with its own default
  // device mode.
  if (Printer && Printer->Printers().Count() > 0) {
    Printer->SetPrinterIndex(index);
    Printer->GetPrinter(Device, Driver, Port, DevMode);
    Printer->SetPrinter(Device, Driver, Port, nullptr);
  }
}

TPrinterSettings& PrinterSettings() {
  if (!SettingsObject()) InitPrinterSettings();
  return *SettingsObject();
}

void InitPrinterSettings() {
  auto& settings = SettingsObject();
  if (settings) return;
  settings = std::make_unique<TPrinterSettings>();
  settings->AttachPrinter(&Printer());
}

void FreePrinterSettings() { SettingsObject().reset(); }
