#include "engine/pages/PreparedPages.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/EngineState.h"
#include "engine/model/Pages.h"
#include "platform/system/LittleEndian.h"

namespace {

// EndPos, PaperSize, PaperWidth, PaperHeight, Orientation, PageFlag.
constexpr int64_t kFixedFieldsSize = 16;
constexpr int64_t kMaxEndPos = std::numeric_limits<int32_t>::max();

[[noreturn]] void ThrowInvalidFile(std::string_view detail) {
  throw EReadError(FormatMessage(PreparedPageMessages::InvalidFile, detail));
}

[[noreturn]] void ThrowInvalidFile(const char* detailPattern, int64_t n) {
  ThrowInvalidFile(FormatMessage(detailPattern, IntToStr(n)));
}

// Nearest integer, halves to even; a size that does not fit 32 bits (or is no
// number at all) would wrap into nonsense, so it raises.
int32_t RoundToInt32(double v) {
  const double r = std::isfinite(v) ? std::nearbyint(v) : 0.0;
  if (!std::isfinite(v) || r < double(std::numeric_limits<int32_t>::min()) ||
      r > double(std::numeric_limits<int32_t>::max()))
    throw Exception(PreparedPageMessages::SizeOutOfRange);
  return int32_t(r);
}

// The head list carries nothing a reader needs; it is passed over, each
// length checked against the bytes the stream holds.
void SkipHeadList(TStream& stream, int64_t size) {
  uint16_t count = 0;
  if (!stream.ReadPlain(count)) ThrowInvalidFile(PreparedPageMessages::HeadListCut);
  for (int line = 0; line < count; ++line) {
    uint16_t length = 0;
    if (!stream.ReadPlain(length)) ThrowInvalidFile(PreparedPageMessages::HeadListCut);
    if (length == 0) continue;
    const int64_t pos = stream.Position();
    if (length > size - pos) ThrowInvalidFile(PreparedPageMessages::HeadListCut);
    stream.SetPosition(pos + length);
  }
}

}  // namespace

TkdPreparedPage::TkdPreparedPage() : Metafile(std::make_unique<TMetafile>()) {}

TkdPreparedPage::~TkdPreparedPage() { CloseRecording(); }

void TkdPreparedPage::CloseRecording() {
  if (!RecordingCanvas) return;
  // The engine must not keep drawing on a canvas that is gone.
  EngineState& engine = Engine();
  if (engine.CurrentCanvas == RecordingCanvas.get()) engine.CurrentCanvas = nullptr;
  RecordingCanvas.reset();
}

bool TkdPreparedPage::HoldsPaperOf(const TkdPage& page) const {
  // A scale or size Add refuses makes no prepared page: none holds its paper.
  if (page.ScaleX <= 0 || page.ScaleY <= 0) return false;
  const double a = 100.0 / page.ScaleX;
  const double b = 100.0 / page.ScaleY;
  try {
    const uint16_t code = a == 1.0 && b == 1.0 ? uint16_t(page.PaperSize) : uint16_t(CustomPaperCode);
    return PaperSize == code && Orientation == page.Orientation && PaperWidth == RoundToInt32(page.PaperWidth / a) &&
           PaperHeight == RoundToInt32(page.PaperHeight / b);
  } catch (const Exception&) {
    return false;
  }
}

void TkdEMFPages::CheckRoomForPage() const {
  if (const int32_t limit = Engine().BuildLimits.Pages; Count() >= limit)
    throw Exception(FormatMessage(PreparedPageMessages::TooManyPages, IntToStr(limit)));
}

TkdPreparedPage* TkdEMFPages::AddLike(const TkdPreparedPage& like) {
  CheckRoomForPage();
  auto record = std::make_unique<TkdPreparedPage>();
  TkdPreparedPage& p = *record;
  p.PaperSize = like.PaperSize;
  p.PaperWidth = like.PaperWidth;
  p.PaperHeight = like.PaperHeight;
  p.Orientation = like.Orientation;
  p.PageFlag = 1;
  p.PrintArea = like.PrintArea;
  p.Metafile->SetWidth(like.Metafile->Width());
  p.Metafile->SetHeight(like.Metafile->Height());
  p.RecordingCanvas = std::make_unique<TMetafileCanvas>(p.Metafile.get());
  Append(std::move(record));
  Engine().CurrentCanvas = p.RecordingCanvas.get();
  return &p;
}

TkdPreparedPage* TkdEMFPages::Add(TkdPage* page) {
  if (!page) throw Exception(PreparedPageMessages::NoPage);
  CheckRoomForPage();
  // A scale of 0 would divide by zero and a negative one turn the paper
  // inside out: neither is a print scale.
  if (page->ScaleX <= 0) throw Exception(FormatMessage(PreparedPageMessages::InvalidScale, IntToStr(page->ScaleX)));
  if (page->ScaleY <= 0) throw Exception(FormatMessage(PreparedPageMessages::InvalidScale, IntToStr(page->ScaleY)));
  const double a = 100.0 / page->ScaleX;
  const double b = 100.0 / page->ScaleY;

  auto record = std::make_unique<TkdPreparedPage>();
  TkdPreparedPage& p = *record;
  p.PaperSize = a == 1.0 && b == 1.0 ? uint16_t(page->PaperSize) : uint16_t(CustomPaperCode);
  p.PaperWidth = RoundToInt32(page->PaperWidth / a);
  p.PaperHeight = RoundToInt32(page->PaperHeight / b);
  p.Orientation = page->Orientation;
  p.PageFlag = 1;
  // Paper and print area follow the scale; the device fields, offsets and
  // margins are the page's own.
  p.PrintArea = page->PrintArea;
  p.PrintArea.PageWidth = RoundToInt32(p.PrintArea.PageWidth / a);
  p.PrintArea.AreaWidth = RoundToInt32(p.PrintArea.AreaWidth / a);
  p.PrintArea.PageHeight = RoundToInt32(p.PrintArea.PageHeight / b);
  p.PrintArea.AreaHeight = RoundToInt32(p.PrintArea.AreaHeight / b);
  // The metafile keeps the page's layout size, so its content is printed at
  // the page's scale when it is stretched over the paper.
  p.Metafile->SetWidth(RoundToInt32(p.PrintArea.PageWidth * a));
  p.Metafile->SetHeight(RoundToInt32(p.PrintArea.PageHeight * b));
  p.RecordingCanvas = std::make_unique<TMetafileCanvas>(p.Metafile.get());

  Append(std::move(record));
  Engine().CurrentCanvas = p.RecordingCanvas.get();
  return &p;
}

void TkdEMFPages::SaveToStream(TStream& stream) const {
  stream.WriteValue(uint16_t(0));  // the empty head list
  stream.WriteValue(int32_t(Count()));
  uint8_t fixed[kFixedFieldsSize];
  for (int i = 0; i < Count(); ++i) {
    const TkdPreparedPage& page = *Pages(i);
    const int64_t start = stream.Position();
    if (start > kMaxEndPos) throw EWriteError(PreparedPageMessages::TooLarge);
    // EndPos is a placeholder until the metafile's length is known.
    PutLE(fixed + 0, int32_t(start));
    PutLE(fixed + 4, page.PaperSize);
    PutLE(fixed + 6, page.PaperWidth);
    PutLE(fixed + 10, page.PaperHeight);
    fixed[14] = page.Orientation;
    fixed[15] = page.PageFlag;
    stream.WriteBuffer(fixed, kFixedFieldsSize);
    if (page.Metafile) page.Metafile->SaveToStream(stream);
    const int64_t end = stream.Position();
    if (end > kMaxEndPos) throw EWriteError(PreparedPageMessages::TooLarge);
    stream.SetPosition(start);
    stream.WriteValue(int32_t(end));
    // Back to just after the entry (the end of what has been written, even
    // in a stream that held longer content before).
    stream.SetPosition(end);
  }
}

void TkdEMFPages::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size();
  SkipHeadList(stream, size);

  int32_t pageCount = 0;
  if (!stream.ReadPlain(pageCount)) ThrowInvalidFile(PreparedPageMessages::PageCountMissing);
  // No build makes more pages, and every entry takes at least its fixed
  // fields: a count beyond either is refused before anything is allocated
  // for it.
  if (pageCount > MaxBuiltPages || (pageCount > 0 && pageCount > (size - stream.Position()) / kFixedFieldsSize))
    ThrowInvalidFile(PreparedPageMessages::PageCountInvalid, pageCount);

  // Read aside first: a file that fails half way leaves the pages shown
  // before as they were.
  std::vector<std::unique_ptr<TkdPreparedPage>> pages;
  if (pageCount > 0) pages.reserve(size_t(pageCount));
  uint8_t fixed[kFixedFieldsSize];
  for (int32_t i = 0; i < pageCount; ++i) {
    const int64_t start = stream.Position();
    if (stream.Read(fixed, kFixedFieldsSize) != kFixedFieldsSize)
      ThrowInvalidFile(PreparedPageMessages::PageCut, int64_t(i) + 1);
    const int64_t endPos = GetLE<int32_t>(fixed + 0);
    const int64_t fixedEnd = start + kFixedFieldsSize;
    if (endPos < fixedEnd || endPos > size) ThrowInvalidFile(PreparedPageMessages::EndPosInvalid, int64_t(i) + 1);

    auto page = std::make_unique<TkdPreparedPage>();
    page->PaperSize = GetLE<uint16_t>(fixed + 4);
    page->PaperWidth = GetLE<int32_t>(fixed + 6);
    page->PaperHeight = GetLE<int32_t>(fixed + 10);
    page->Orientation = fixed[14];
    page->PageFlag = fixed[15];
    // An entry with no bytes after its fixed fields holds an empty page.
    if (endPos > fixedEnd) {
      page->Metafile->LoadFromStream(stream);
      if (stream.Position() > endPos) ThrowInvalidFile(PreparedPageMessages::MetafileOverrun, int64_t(i) + 1);
    }
    stream.SetPosition(endPos);
    pages.push_back(std::move(page));
  }

  // The file holds no print areas: they follow from the paper, and the
  // printer settings keep the last page's paper.
  TPrinterSettings& settings = PrinterSettings();
  for (const auto& page : pages) {
    settings.SetPaper(page->PaperSize, page->PaperWidth, page->PaperHeight, page->Orientation);
    settings.FillPrintArea(page->PrintArea);
  }

  Clear();
  for (auto& page : pages) Append(std::move(page));
}
