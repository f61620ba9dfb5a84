/*
 * Brings the engine-wide EngineState up and down, and resets the part of it that belongs to one
 * build. InitEngineGlobals and FreeEngineGlobals fill and release fields of the object returned by
 * Engine(). Each is guarded by the file-scope initialised flag, so a repeated call does nothing.
 * StartEngine and StopEngine wrap them with the printer settings and the preview callbacks under a
 * second flag, started, and keep the preview's Stop in stopPreview until shut-down.
 * ResetEngineBuildState clears only build fields and the model, fill and delivery stage state, and
 * looks at neither flag.
 */
#include "engine/component/EngineGlobals.h"

#include <QImage>
#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/Constants.h"
#include "engine/core/EngineState.h"
#include "engine/core/PrinterSettings.h"
#include "engine/core/ReportHost.h"
#include "engine/delivery/DeliveryState.h"
#include "engine/delivery/Preview.h"
#include "engine/fill/FillState.h"
#include "engine/fill/ProgressForm.h"
#include "engine/language/Expr.h"
#include "engine/model/ModelState.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Bitmap.h"

namespace {

// 8 x 8 checkerboard: white where x + y is even, silver where it is odd.
std::unique_ptr<TBitmap> MakeCheckerBitmap() {
  QImage image(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, (x + y) % 2 == 0 ? 0xFFFFFFu : 0xC0C0C0u);
  auto bitmap = std::make_unique<TBitmap>(8, 8);
  bitmap->SetImage(image);
  return bitmap;
}

// Between InitEngineGlobals and FreeEngineGlobals.
bool initialised = false;

// Between StartEngine and StopEngine: what the preview does at shut-down.
bool started = false;
std::function<void()> stopPreview;

// Both arrays share N, so a size mismatch between an EngineState table and its constant fails to
// deduce and does not compile. Each string_view is assigned into the AnsiString at the same index.
template <size_t N>
void CopyTable(std::array<AnsiString, N>& to, const std::array<std::string_view, N>& from) {
  std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

void InitEngineGlobals() {
  EngineState& e = Engine();
  // Returning here keeps a second call from allocating a second progress form and bitmap over the
  // live ones.
  if (initialised) return;
  e.PrintingToPrinter = 0;
  e.DesignerForm = nullptr;
  e.PreviewList.clear();
  e.ProgressForm = new TProgressForm;
  e.ScreenPixelsPerInch = Screen().PixelsPerInch();
  e.ValueAlias = UpperCase("Valore");
  e.ScratchLines = std::make_unique<TStringList>();
  e.CheckerBitmap = MakeCheckerBitmap();
  e.CurrentValue = Variant();
  CopyTable(e.BandNames, BandTypeNames);
  CopyTable(e.UnitWords, UnitWords);
  CopyTable(e.TensWords, TensWords);
  CopyTable(e.ThousandWords, ThousandWords);
  e.DesignBackup.reset();
  initialised = true;
}

void FreeEngineGlobals() {
  EngineState& e = Engine();
  if (!initialised) return;
  e.CheckerBitmap.reset();
  e.ScratchLines.reset();
  delete e.ProgressForm;
  e.ProgressForm = nullptr;
  e.FunctionLibraries.clear();
  // Each window once, even if it was listed twice; a window leaves the list
  // as it is destroyed, so the list is taken over first.
  std::vector<TkdPreview*> previews;
  previews.swap(e.PreviewList);
  for (size_t i = 0; i < previews.size(); ++i)
    if (std::find(previews.begin(), previews.begin() + i, previews[i]) == previews.begin() + i) delete previews[i];
  // Emptied again after the deletes, since windows that remove themselves found the swapped-out
  // list empty; shrink_to_fit then gives back its storage.
  e.PreviewList.clear();
  e.PreviewList.shrink_to_fit();
  // The texts, the current value and the registries.
  e.ValueAlias.clear();
  e.BuildErrorText.clear();
  e.CurrentValue = Variant();
  for (auto& s : e.BandNames) s.clear();
  for (auto& s : e.UnitWords) s.clear();
  for (auto& s : e.TensWords) s.clear();
  for (auto& s : e.ThousandWords) s.clear();
  e.AddInRegistry.clear();
  e.ExportFilterRegistry.clear();
  initialised = false;
}

bool EngineGlobalsUp() { return initialised; }

void StartEngine(TkdPreviewStartup preview) {
  if (started) return;
  // Set before any step, so a StartEngine reached again from preview.Start returns at once.
  started = true;
  InitPrinterSettings();
  if (preview.Start) preview.Start();
  stopPreview = std::move(preview.Stop);
  InitEngineGlobals();
}

void StopEngine() {
  if (!started) return;
  started = false;
  FreeEngineGlobals();
  // std::exchange empties stopPreview before the call, so the callback runs at most once per
  // start; an empty function tests false and is skipped.
  if (const std::function<void()> stop = std::exchange(stopPreview, nullptr)) stop();
  FreePrinterSettings();
  TkdExpr::Free();
}

void ResetEngineBuildState() {
  EngineState& e = Engine();
  e.BuildErrorFlag = 0;
  e.BuildErrorText.clear();
  e.CurrentReport = nullptr;
  e.MasterReport = nullptr;
  e.CurrentCanvas = nullptr;
  e.CurrentPage = nullptr;
  e.CurrentBand = nullptr;
  e.CurrentView = nullptr;
  e.SuppressOutput = 0;
  e.RenderMode = 0;
  e.PageNo = 0;
  e.TemplatePageNo = 0;
  e.TotalPageCount = 0;
  e.TableColumn = 0;
  e.CurrentValue = Variant();
  e.InterleaveMap.clear();
  e.BuildLimits = {};
  ResetModelState();
  ResetFillState();
  DeliveryState().ExportCancelled = 0;
}
