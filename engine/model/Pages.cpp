#include "engine/model/Pages.h"

#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/model/Band.h"
#include "engine/model/BuildErrors.h"
#include "engine/model/BandView.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/model/MemoView.h"
#include "engine/core/ReportHost.h"
#include "engine/model/ModelState.h"
#include "engine/model/SubReportView.h"
#include "engine/model/View.h"
#include "platform/system/Exceptions.h"

namespace {

bool IsTableKind(unsigned kind) { return kind == bkTableHeader || kind == bkTableData || kind == bkTableFooter; }

// The band whose accumulators serve the aggregates of a text object held by
// a band of this kind.
uint8_t AggregateSourceKind(uint8_t hostKind) {
  switch (hostKind) {
    case bkReportFooter:
    case bkPageFooter:
    case bkMasterData:
    case bkMasterFooter:
    case bkColumnFooter:
    case bkGroupFooter:
      return bkMasterData;
    case bkDetailData:
    case bkDetailFooter:
      return bkDetailData;
    case bkSubDetailData:
    case bkSubDetailFooter:
      return bkSubDetailData;
    case bkTableData:
    case bkTableFooter:
      return bkTableData;
    default:
      return bkNone;
  }
}

// Order of a chain: for each position the band with the smallest Top among
// it and the later ones (the first of equal ones) is swapped into place. The
// swaps make the order of equal tops differ from a stable sort, and the page
// builder's chains follow this order.
void SortByTop(std::vector<TkdBand*>& chain) {
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    size_t smallest = i;
    for (size_t j = i + 1; j < chain.size(); ++j)
      if (chain[j]->Top < chain[smallest]->Top) smallest = j;
    std::swap(chain[i], chain[smallest]);
  }
}

// Puts the page's objects into a horizontal band: an object joins when it is
// still unplaced and its top lies on the band's rows, the last row excluded.
// First the plain objects, then those already in a table band (which keep
// it as their parent and their table-relative Left), then the sub-report
// objects, each group in object order.
void PlaceObjectsInBand(const TObjectList<TkdView>& objects, TkdBand& band) {
  const int64_t top = band.Top;
  const int64_t end = int64_t(band.Top) + band.Height - 1;
  auto joins = [&](const TkdView& v) { return v.Selected && top <= v.Top && v.Top < end; };
  auto place = [&](TkdView& v) {
    v.Top -= band.Top;
    v.Selected = 0;
    band.Objects.Add(&v);
  };
  for (TkdView* item : objects) {
    TkdView& v = *item;
    if (!v.ParentBand && !dynamic_cast<TkdSubReportView*>(&v) && joins(v)) {
      v.ParentBand = &band;
      place(v);
    }
  }
  for (TkdView* item : objects) {
    TkdView& v = *item;
    if (v.ParentBand && joins(v)) place(v);
  }
  size_t subReports = 0;
  for (TkdView* item : objects) {
    TkdView& v = *item;
    if (!v.ParentBand && dynamic_cast<TkdSubReportView*>(&v) && joins(v)) {
      v.ParentBand = &band;
      place(v);
      ++subReports;
    }
  }
  band.SubReportDone.assign(subReports, 0);
}

// Restores what object preparation switches for one text object, also when
// the expansion raises.
class PreparationScope {
 public:
  PreparationScope() : saved_(Engine().SuppressOutput) {
    Engine().SuppressOutput = 0;
    SetSilentErrors(true);
  }
  ~PreparationScope() {
    SetSilentErrors(false);
    Engine().SuppressOutput = saved_;
  }
  PreparationScope(const PreparationScope&) = delete;
  PreparationScope& operator=(const PreparationScope&) = delete;

 private:
  uint8_t saved_;
};

}  // namespace

TkdPage::TkdPage(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation) {
  ChangePaper(paperSize, paperWidth, paperHeight, orientation);
}

TkdPage::~TkdPage() {
  // The engine-wide state no longer names a page that is gone.
  EngineState& engine = Engine();
  if (engine.CurrentPage == this) engine.CurrentPage = nullptr;
  // A page freed while a pass still holds its bands takes them along.
  ReleaseBands();
  ClearObjects();
}

void TkdPage::ChangePaper(int32_t paperSize, int32_t paperWidth, int32_t paperHeight, uint8_t orientation) {
  TPrinterSettings& settings = PrinterSettings();
  try {
    settings.SetPaper(paperSize, paperWidth, paperHeight, orientation);
    settings.FillPrintArea(PrintArea);
  } catch (const Exception&) {
    settings.SetPaper(CustomPaperCode, paperWidth, paperHeight, orientation);
    settings.FillPrintArea(PrintArea);
  }
  PaperSize = settings.PaperSize;
  PaperWidth = settings.PaperWidth;
  PaperHeight = settings.PaperHeight;
  Orientation = settings.Orientation;
}

void TkdPage::ClearObjects() {
  // Freeing a sub-report object may also take other objects off this page.
  for (int i = ObjectCount() - 1; i >= 0; i = std::min(i - 1, ObjectCount() - 1))
    if (FreeObject(i)) return;  // the page went with its remaining objects
}

void TkdPage::DeleteObject(int i) { FreeObject(i); }

bool TkdPage::FreeObject(int i) {
  TkdPages* pages = nullptr;
  int32_t target = 0;
  try {
    std::unique_ptr<TkdView> view = Objects.Extract(i);
    // A sub-report object off its page has the page it prints deleted, once.
    if (auto* subReport = dynamic_cast<TkdSubReportView*>(view.get()); subReport && !subReport->PageDeleted) {
      subReport->PageDeleted = 1;
      target = subReport->SubPage;
      pages = subReport->OwnerReport ? subReport->OwnerReport->TemplatePages() : nullptr;
    }
    view.reset();
    if (!pages || target < 0 || target >= pages->Count()) return false;
    // The page list frees the pages, this one perhaps among them: nothing of
    // this page is touched after it answers.
    return pages->DeletePages(target, this);
  } catch (...) {
    // Freeing an object must not stop the page from freeing the others; the
    // page list raises only before it frees anything.
    return false;
  }
}

int32_t TkdPage::LeftEdge() const { return Margins.Left != 0 ? Margins.Left : PrintArea.MarginX; }

int32_t TkdPage::TopEdge() const { return Margins.Top != 0 ? Margins.Top : PrintArea.MarginY; }

int32_t TkdPage::RightEdge() const {
  return Margins.Right != 0 ? PrintArea.PageWidth - Margins.Right : PrintArea.MarginX + PrintArea.AreaWidth;
}

int32_t TkdPage::BottomEdge() const {
  int32_t edge =
      Margins.Bottom != 0 ? PrintArea.PageHeight - Margins.Bottom : PrintArea.MarginY + PrintArea.AreaHeight;
  // Outside a build there is no page footer band: it takes no room then.
  const TkdBand* footer = Bands[bkPageFooter];
  if (footer && footer->Objects.Count() > 0) edge -= footer->Height;
  return edge;
}

void TkdPage::CreateBands() {
  EngineState& engine = Engine();
  FreeBands();  // what a pass that never ended left behind
  // What the page builder keeps on the page while it lays it out starts
  // afresh with every pass: where the page and its columns stand, and the
  // steps of a sub-report page, which name the bands of the pass before.
  // Nothing a build, or the counting pass, left there shapes the next.
  CurY = 0;
  BottomLimit = 0;
  ColumnIndex = 0;
  ColumnTop = 0;
  ColumnLeft = 0;
  StepList.clear();
  RecordSteps = 0;
  StepIndex = 0;
  PendingSubReportBand = nullptr;
  ColumnNo = 0;
  CurrentNo = 0;
  for (int k = 0; k < BandKindCount; ++k) Bands[size_t(k)] = NewBand(uint8_t(k));
  try {
    BuildBands();
  } catch (const Exception& e) {
    ReportBuildException(e);
  }
  if (engine.BuildErrorFlag) return;
  try {
    PrepareObjects();
  } catch (const Exception& e) {
    ReportBuildException(e);
  }
  BandsReady = 1;
  CurrentNo = 1;
  ColumnNo = 1;
}

void TkdPage::BuildBands() {
  EngineState& engine = Engine();

  // Every object's template geometry is saved before anything can fail, so
  // that FreeBands can always put it back.
  for (TkdView* item : Objects) {
    TkdView& v = *item;
    if (auto* bandView = dynamic_cast<TkdBandView*>(&v)) {
      if (IsTableKind(bandView->BandKind())) Bands[bandView->BandKind()]->View = bandView;
      v.Selected = 0;
    } else {
      v.Selected = 1;
    }
    v.SavedLeft = v.Left;
    v.SavedTop = v.Top;
    v.SavedHeight = v.Height;
    v.SavedWidth = v.Width;
    v.ParentBand = nullptr;
  }
  geometrySaved_ = true;

  // A reference to no page is an error of the template (the list index
  // error).
  if (TkdPages* pages = engine.CurrentReport ? engine.CurrentReport->TemplatePages() : nullptr) {
    for (TkdView* item : Objects)
      if (auto* subReport = dynamic_cast<TkdSubReportView*>(item))
        pages->Pages(subReport->SubPage)->UsedAsSubReport = 1;
  }

  // Bands to bind, by ascending key (the band kind); a band joins before the
  // bands of its kind already listed. Each band is bound once, also when
  // several band objects of one table kind share it.
  std::vector<std::pair<uint16_t, TkdBand*>> binding;
  auto bindLater = [&binding](uint16_t key, TkdBand* band) {
    for (const auto& entry : binding)
      if (entry.second == band) return;
    auto at = std::find_if(binding.begin(), binding.end(), [key](const auto& e) { return e.first >= key; });
    binding.insert(at, {key, band});
  };

  // Table bands: the last band object of a kind gives its extent.
  bool anyTable = false;
  for (TkdView* item : Objects) {
    auto* bandView = dynamic_cast<TkdBandView*>(item);
    if (!bandView || !IsTableKind(bandView->BandKind())) continue;
    TkdBand* band = Bands[bandView->BandKind()];
    band->Left = bandView->Left;
    band->Width = bandView->Width;
    bindLater(bandView->BandKind(), band);
    anyTable = true;
  }
  // Objects within a table band's x-span join it with a table-relative Left;
  // they stay unplaced, so that a horizontal band takes them as well.
  if (anyTable) {
    for (int k : {bkTableHeader, bkTableData, bkTableFooter}) {
      TkdBand* band = Bands[size_t(k)];
      const int64_t left = band->Left, right = int64_t(band->Left) + band->Width;
      for (TkdView* item : Objects) {
        TkdView& v = *item;
        if (!v.Selected || v.Left < left || int64_t(v.Left) + v.Width > right) continue;
        v.Left -= band->Left;
        v.ParentBand = band;
        band->Objects.Add(&v);
      }
    }
  }

  // Horizontal bands, kind by kind: a chain of one band per band object (at
  // least the head), sorted by Top.
  const bool subReportPage = UsedAsSubReport != 0;
  std::vector<TkdBand*> chain;
  for (int k = 0; k <= bkGroupFooter; ++k) {
    chain.assign(1, Bands[size_t(k)]);
    bool headTaken = false;
    for (TkdView* item : Objects) {
      auto* bandView = dynamic_cast<TkdBandView*>(item);
      if (!bandView || bandView->BandKind() != k) continue;
      TkdBand* band = chain.front();
      if (headTaken) {
        band = NewBand(uint8_t(k));
        band->PrevBand = chain.back();
        chain.back()->NextBand = band;
        chain.push_back(band);
      }
      headTaken = true;
      band->Top = bandView->Top;
      band->Height = bandView->Height;
      band->View = bandView;
      if (k == bkGroupHeader) band->GroupCondition = bandView->FormatText;
      bindLater(uint16_t(k), band);
      band->FillList = bandView->IsFillList();
      band->Stretch = bandView->IsStretch();
      band->PrintIfEmpty = bandView->IsPrintIfEmpty();
      // A page printed as a sub-report never starts pages or splits bands.
      band->NewPageAfter = !subReportPage && bandView->IsNewPage();
      band->Split = !subReportPage && bandView->IsSplit();
      PlaceObjectsInBand(Objects, *band);
    }
    SortByTop(chain);
    for (size_t i = 0; i < chain.size(); ++i) {
      chain[i]->PrevBand = i > 0 ? chain[i - 1] : nullptr;
      chain[i]->NextBand = i + 1 < chain.size() ? chain[i + 1] : nullptr;
    }
    Bands[size_t(k)] = chain.front();
    chain.front()->LastInChain = chain.back();
  }

  // What no horizontal band holds is printed at its template place: absolute
  // coordinates, also for an object of a table band (which still lists it).
  TkdBand* outside = Bands[bkNone];
  outside->Top = 0;
  for (TkdView* item : Objects) {
    TkdView& v = *item;
    if (!v.Selected) continue;
    if (v.ParentBand) v.Left += v.ParentBand->Left;
    v.ParentBand = outside;
    outside->Objects.Add(&v);
  }

  // Group pairs from the inside out: the lowest header with the highest
  // footer at level 0, and so on; surplus headers or footers stay unpaired.
  TkdBand* header = Bands[bkGroupHeader]->LastInChain;
  TkdBand* footer = Bands[bkGroupFooter];
  for (int level = 0; header && footer; ++level) {
    header->GroupFooter = footer;
    header->GroupLevel = uint8_t(std::min(level, 255));
    footer->GroupLevel = uint8_t(std::min(level, 255));
    header = header->PrevBand;
    footer = footer->NextBand;
  }

  if (ColumnCount < 1) ColumnCount = 1;
  ColumnWidth = (RightEdge() - LeftEdge()) / ColumnCount;

  // Data sources: a scratch text object of each band's kind stands as the
  // current object, so that a source's filter resolves unqualified field
  // names as an object of that band would.
  engine.CurrentPage = this;
  const auto scratch = std::make_unique<TkdMemoView>(nullptr);
  const auto noScratch = qScopeGuard([] { Engine().CurrentView = nullptr; });
  engine.CurrentView = scratch.get();
  for (const auto& [key, band] : binding) {
    if (engine.BuildErrorFlag) break;
    scratch->HostBandKind = band->View->BandKind();
    band->BindDataSource(band->View->FormatText);
  }
}

void TkdPage::PrepareObjects() {
  EngineState& engine = Engine();
  engine.CurrentPage = this;
  const auto noSourceBand = qScopeGuard([] { ModelState().AggregateSourceBand = nullptr; });
  for (TkdView* item : Objects) {
    if (engine.BuildErrorFlag) break;
    TkdView& v = *item;
    if (dynamic_cast<TkdBandView*>(&v) || !v.ParentBand) continue;
    v.HostBandKind = v.ParentBand->Kind;
    auto* memo = dynamic_cast<TkdCustomMemoView*>(&v);
    if (!memo) continue;
    engine.CurrentView = memo;
    engine.CurrentBand = v.ParentBand;
    ModelState().AggregateSourceBand = Bands[AggregateSourceKind(v.HostBandKind)];
    PreparationScope scope;
    memo->CrossTotal = 0;
    memo->HasLineBreaks = 0;
    // Expanding registers the object's aggregates; the text is not kept.
    memo->ExpandText();
  }
}

TkdBand* TkdPage::NewBand(uint8_t kind) {
  bands_.push_back(std::make_unique<TkdBand>(kind, this));
  return bands_.back().get();
}

void TkdPage::ReleaseBands() noexcept {
  std::vector<TkdBand*> chain;
  for (TkdBand*& head : Bands) {
    if (!head) continue;
    chain.clear();
    for (TkdBand* b = head; b; b = b->NextBand) chain.push_back(b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->FinishDataSource();
    head = nullptr;
  }
  // A band no chain reached finishes its source as it goes.
  bands_.clear();
}

void TkdPage::FreeBands() {
  ReleaseBands();
  if (geometrySaved_) {
    // Undoes the band-relative coordinates and any growth while printing.
    for (TkdView* item : Objects) {
      TkdView& v = *item;
      if (dynamic_cast<TkdBandView*>(&v)) continue;
      v.Top = v.SavedTop;
      v.Left = v.SavedLeft;
      v.Height = v.SavedHeight;
      v.Width = v.SavedWidth;
      v.Selected = 0;
    }
    geometrySaved_ = false;
  }
  BandsReady = 0;
}

void TkdPages::Clear() {
  bandsStarted_ = 0;
  // The list is emptied before the pages go, so that sub-report objects
  // freed with them find no page left to delete.
  list_.Clear();
}

TkdPage* TkdPages::Add() { return list_.Add(std::make_unique<TkdPage>(9, 0, 0, 0)); }

bool TkdPages::DeletePages(int i, const TkdPage* page) {
  // Everything is settled by identity before anything is freed: the pages to
  // free, and the page each remaining reference names.
  std::vector<TkdPage*> doomed{Pages(i)};
  auto isDoomed = [&doomed](const TkdPage* p) { return std::find(doomed.begin(), doomed.end(), p) != doomed.end(); };
  auto targetOf = [this](const TkdSubReportView& subReport) -> TkdPage* {
    return subReport.SubPage >= 0 && subReport.SubPage < Count() ? Pages(subReport.SubPage) : nullptr;
  };
  for (size_t d = 0; d < doomed.size(); ++d) {
    for (TkdView* item : doomed[d]->Objects) {
      auto* subReport = dynamic_cast<TkdSubReportView*>(item);
      if (!subReport || subReport->PageDeleted) continue;
      TkdPage* target = targetOf(*subReport);
      if (target && !isDoomed(target)) doomed.push_back(target);
    }
  }

  std::vector<std::pair<TkdPage*, TkdSubReportView*>> orphans;
  std::vector<std::pair<TkdSubReportView*, TkdPage*>> renumbered;
  for (TkdPage* kept : list_) {
    if (isDoomed(kept)) continue;
    for (TkdView* item : kept->Objects) {
      auto* subReport = dynamic_cast<TkdSubReportView*>(item);
      if (!subReport || subReport->PageDeleted) continue;
      if (TkdPage* target = targetOf(*subReport)) {
        if (isDoomed(target))
          orphans.emplace_back(kept, subReport);
        else
          renumbered.emplace_back(subReport, target);
      } else if (subReport->SubPage >= Count()) {
        // Past the end it stays past the end.
        subReport->SubPage -= int32_t(doomed.size());
      }
    }
  }

  const bool pageDoomed = isDoomed(page);
  std::vector<std::unique_ptr<TkdPage>> freed;
  freed.reserve(doomed.size());

  // Nothing raises from here on. The doomed pages' own sub-report objects
  // delete nothing more; every doomed page leaves the list before any goes.
  for (TkdPage* gone : doomed)
    for (TkdView* item : gone->Objects)
      if (auto* subReport = dynamic_cast<TkdSubReportView*>(item)) subReport->PageDeleted = 1;
  for (TkdPage* gone : doomed) freed.push_back(list_.Extract(list_.IndexOf(gone)));
  for (std::unique_ptr<TkdPage>& gone : freed) gone.reset();

  for (auto& [kept, subReport] : orphans) {
    const int at = kept->Objects.IndexOf(subReport);
    if (at < 0) continue;
    subReport->PageDeleted = 1;
    kept->Objects.Delete(at);
  }
  for (auto& [subReport, target] : renumbered) subReport->SubPage = list_.IndexOf(target);
  return pageDoomed;
}

void TkdPages::MarkSubReportPages() {
  for (TkdPage* page : list_) page->UsedAsSubReport = 0;
  const int count = Count();
  for (TkdPage* page : list_) {
    for (TkdView* item : page->Objects) {
      auto* subReport = dynamic_cast<TkdSubReportView*>(item);
      if (subReport && !subReport->PageDeleted && subReport->SubPage >= 0 && subReport->SubPage < count)
        Pages(subReport->SubPage)->UsedAsSubReport = 1;
    }
  }
}

void TkdPages::CreateBands() {
  EngineState& engine = Engine();
  FreeBands();  // what a pass that never ended left behind
  MarkSubReportPages();
  for (int i = 0; i < Count() && !engine.BuildErrorFlag; ++i) {
    engine.TemplatePageNo = i + 1;
    bandsStarted_ = i + 1;
    Pages(i)->CreateBands();
  }
}

void TkdPages::FreeBands() {
  for (int i = std::min(bandsStarted_, Count()) - 1; i >= 0; --i) Pages(i)->FreeBands();
  bandsStarted_ = 0;
}
