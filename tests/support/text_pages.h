// Prepared pages made directly, without a build: A4 portrait pages whose
// metafile shows lines of text, for the tests of what is done with prepared
// pages (the preview, printing, saving).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/pages/PreparedPages.h"
#include "platform/graphics/emf/MetafileCanvas.h"

// A page showing each line at x, from y down, step pixels apart, in Arial of
// fontSize points (0: the canvas's own font).
inline std::unique_ptr<TkdPreparedPage> A4TextPage(const std::vector<std::string>& lines, int fontSize = 0,
                                                   int x = 60, int y = 60, int step = 25) {
  auto page = std::make_unique<TkdPreparedPage>();
  page->PaperSize = 9;
  page->PaperWidth = 2100;
  page->PaperHeight = 2970;
  page->PageFlag = 1;
  page->Metafile->SetWidth(794);
  page->Metafile->SetHeight(1123);
  TMetafileCanvas c(page->Metafile.get());
  if (fontSize > 0) {
    c.Font().SetName("Arial");
    c.Font().SetSize(fontSize);
  }
  for (size_t i = 0; i < lines.size(); ++i) c.TextOut(x, y + step * int(i), lines[i]);
  return page;
}
