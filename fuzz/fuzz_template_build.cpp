// Report templates (".kdf") built into prepared pages over the demo
// programs' data (Form1.ClientDataSet1 with Nome, Cognome, Prezzo), and the
// pages built played onto an image. The engine's build limits are set low:
// a template that asks for endless pages or columns meets them after a few,
// as it would meet a real build's after thousands, so each input takes
// milliseconds and the fuzzer tries many.
#include <QPainter>

#include "engine/component/Report.h"
#include "engine/core/EngineState.h"
#include "engine/pages/PreparedPages.h"
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/system/Streams.h"

namespace {
constexpr int32_t kPages = 12;
constexpr int32_t kColumnsPerPage = 12;
constexpr int32_t kColumns = kPages * kColumnsPerPage;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  FuzzDemoData();
  Engine().BuildLimits = {kPages, kColumnsPerPage, kColumns};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDemoData();  // back on the first record
  TkdReport report;
  report.ShowProgress = false;
  try {
    TMemoryStream in{std::string(reinterpret_cast<const char*>(data), size)};
    report.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  try {
    report.PrepareReport();
  } catch (const Exception&) {
    // Build errors are reported to the user.
  }
  QImage img = FuzzCanvasImage();
  QPainter p(&img);
  for (int i = 0; i < report.EMFPages->Count(); ++i) {
    const TkdPreparedPage* page = report.EMFPages->Pages(i);
    if (page->Metafile) page->Metafile->Play(p, QRectF(0, 0, img.width(), img.height()));
  }
  return 0;
}
