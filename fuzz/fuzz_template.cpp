// Report templates (".kdf"), through the whole cycle a template goes
// through: read, written back, read again, built into prepared pages over
// the demo programs' data (Form1.ClientDataSet1 with Nome, Cognome, Prezzo),
// and every built page played onto an image.
#include <QPainter>

#include "engine/core/EngineState.h"
#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "fuzz/FuzzSupport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/system/Streams.h"


extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  FuzzDemoData();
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
    return 0;  // refused: the caller shows why
  }
  // What the writer made of it reads back (an exception here is a finding).
  TMemoryStream saved;
  report.SaveToStream(saved);
  {
    TkdReport again;
    TMemoryStream back(saved.Bytes());
    again.LoadFromStream(back);
  }
  try {
    report.PrepareReport();
  } catch (const Exception&) {
    // Build errors are reported to the user.
  }
  QImage img = FuzzCanvasImage();
  QPainter p(&img);
  for (int i = 0; i < std::min(report.EMFPages->Count(), 8); ++i) {
    const TkdPreparedPage* page = report.EMFPages->Pages(i);
    if (page->Metafile) page->Metafile->Play(p, QRectF(0, 0, img.width(), img.height()));
  }
  return 0;
}
