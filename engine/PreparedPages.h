// Prepared pages: one record per built output page with its paper, its print
// area and the enhanced metafile holding everything drawn on it. The report
// owns the list; the preview, printing and the prepared-report file work from
// these records alone.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/PrinterSettings.h"
#include "platform/graphics/emf/Metafile.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Lists.h"

class TkdReport;

struct TkdPreparedPage {
  TkdPreparedPage();
  ~TkdPreparedPage();
  TkdPreparedPage(const TkdPreparedPage&) = delete;
  TkdPreparedPage& operator=(const TkdPreparedPage&) = delete;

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
  explicit TkdEMFPages(TkdReport* report) : Report(report) {}
  ~TkdEMFPages() override;
  TkdEMFPages(const TkdEMFPages&) = delete;
  TkdEMFPages& operator=(const TkdEMFPages&) = delete;

  int Count() const { return list_.Count(); }
  // A bad index raises the list index error.
  TkdPreparedPage* Pages(int index) const { return static_cast<TkdPreparedPage*>(list_.Get(index)); }
  // Frees every record with its metafile and empties the list.
  void Clear();
  // Takes ownership of a record and appends it.
  void Append(std::unique_ptr<TkdPreparedPage> page) { list_.Add(page.release()); }

  TkdReport* const Report;

 private:
  TList list_;
};
