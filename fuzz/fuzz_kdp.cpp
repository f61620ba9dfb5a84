// Prepared-report files (".kdp"): read as the preview's Open command reads
// them, then every page drawn the way the preview shows it (on the page
// panel at a zoom the input picks, culled against a painted strip, with a
// blinking find match), the way printing draws it, and examined by the find
// command's record walk; last, written back and read again.
#include <QPainter>

#include "engine/pages/PreparedPages.h"
#include "engine/component/Report.h"
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PainterDevice.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "platform/system/Streams.h"
#include "preview/PageRendering.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzInit(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // The first 8 bytes pick the zoom, the painted strip and the match; the
  // rest is the file.
  FuzzBytes head(data, 8);
  const double zoom = 1 + head.U16() % 4000;
  const int stripTop = head.U8() % 64, stripHeight = 1 + head.U8() % 64;
  const int32_t match = int32_t(head.U32() % 64);

  TkdReport report;
  TMemoryStream in{std::string(reinterpret_cast<const char*>(data) + 8, size - 8)};
  try {
    report.EMFPages->LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  const int pages = std::min(report.EMFPages->Count(), 4);

  QImage img = FuzzCanvasImage();
  QPainter painter(&img);
  TPainterDevice panelDevice(&painter, TSize(img.width(), img.height()));
  TCanvas panel(&panelDevice);
  const TRect strip(0, stripTop, img.width(), stripTop + stripHeight);
  panelDevice.SelectClipRect(&strip);

  TPageRenderWindow window;
  window.Pages = report.EMFPages.get();
  window.Zoom = zoom;
  window.PanelCanvas = &panel;
  window.Found = true;
  window.FoundPage = 0;
  window.SearchRecordId = match;
  window.BlinkCount = 1;
  for (int i = 0; i < pages; ++i) {
    const TPageViewScale s = PageViewScale(*report.EMFPages->Pages(i), zoom);
    const double w = std::clamp(s.x * 800, -1e6, 1e6), h = std::clamp(s.y * 1100, -1e6, 1e6);
    DrawPreviewPage(window, &panelDevice, i, TRect(-7, -5, int(w) - 7, int(h) - 5));
  }

  // Printing: another device, every record played.
  QImage printed = FuzzCanvasImage();
  {
    QPainter p(&printed);
    TPainterDevice printer(&p, TSize(printed.width(), printed.height()), 300, 300);
    TPageRenderWindow job;
    job.Pages = report.EMFPages.get();
    for (int i = 0; i < pages; ++i) DrawPreviewPage(job, &printer, i, TRect(0, 0, printed.width(), printed.height()));
  }

  // The find command's walk over the text records.
  const TPageSearchProc search = [](TPageRenderState&, TEmfEnumContext& ctx, const TEmfRecord& rec) {
    if (rec.text) {
      TEmfDestText where;
      (void)ctx.TextInDest(*rec.text, where);
      (void)rec.text->AnsiText();
    }
    ctx.Play();
    return true;
  };
  window.Search = &search;
  for (int i = 0; i < pages; ++i) DrawPreviewPage(window, &panelDevice, i, TRect(0, 0, 800, 1100));

  TMemoryStream out;
  report.EMFPages->SaveToStream(out);
  TkdReport again;
  TMemoryStream back(out.Bytes());
  again.EMFPages->LoadFromStream(back);  // what was written reads back
  return 0;
}
