/*
 * Runs the record loop of data sources. A plain TkdDataset only counts steps and raises its
 * events. A TkdDBDataSet wraps each step around a platform data set: it moves the current record,
 * skips records the filter expression rejects and forces an end where the range stops. StartRun
 * saves the data set's state (open, current record, controls) at the outermost start, and
 * FinishRun restores it; First, Next, Prior and Eof are called between them. DoDataSetWork keeps
 * FilterBand on the band running the source and tells the application what the band did, which may
 * change RangeEndCount.
 */
#include "engine/model/DataSources.h"

#include <cstdint>
#include <exception>

#include "engine/model/Band.h"
#include "engine/core/EngineState.h"
#include "engine/language/Expr.h"
#include "engine/model/Pages.h"
#include "engine/core/ReportHost.h"
#include "engine/model/Resolve.h"
#include "engine/model/View.h"
#include "platform/data/Field.h"
#include "platform/data/DataSet.h"

TkdDataset::TkdDataset(TComponent* owner) : TComponent(owner) {
  // An unowned source is named after its own address, so live sources get distinct names; an
  // object at address 4096 would be named "N4096".
  if (!owner) SetName("N" + IntToStr(int64_t(reinterpret_cast<uintptr_t>(this))));
}

TkdDataset::~TkdDataset() {
  // Never freed by the list here: the source is going already.
  if (TkdReportHost* report = Engine().CurrentReport; report && report->DataSources)
    report->DataSources->Remove(this);
}

void TkdDataset::First() {
  RecordIndex = 0;
  MoveCount = 0;
  if (OnFirst) OnFirst(this);
}

void TkdDataset::Next() {
  ++RecordIndex;
  ++MoveCount;
  if (OnNext) OnNext(this);
}

void TkdDataset::Prior() {
  --RecordIndex;
  if (OnPrior) OnPrior(this);
}

bool TkdDataset::Eof() {
  // Only a reCount run ends by counting: with RangeEndCount 3 it ends once RecordIndex reaches 3,
  // after three Next calls from First.
  bool result = RangeEnd == reCount && RecordIndex >= RangeEndCount;
  // Nothing could ever end such a run: it ends before it begins.
  if (RangeEnd != reCount && !OnCheckEOF && !HasOwnData()) result = true;
  // The handler sees the computed answer and may overwrite it, including the forced end set just
  // above.
  if (OnCheckEOF) OnCheckEOF(this, result);
  return result;
}

// ---------------------------------------------------------------------------

TkdDBDataSet::TkdDBDataSet(TComponent* owner) : TkdDataset(owner) {}

TkdDBDataSet::~TkdDBDataSet() { SetDataSet(nullptr); }

void TkdDBDataSet::Notification(TComponent* c, TOperation op) {
  TkdDataset::Notification(c, op);
  // Clearing the pointer keeps later GetDataSet calls from reaching a data set that is being
  // removed.
  if (op == opRemove && c && c == static_cast<TComponent*>(dataSet_)) dataSet_ = nullptr;
}

void TkdDBDataSet::SetDataSet(TDataSet* dataSet) {
  // Setting the same data set again neither registers it twice nor reports a field layout change.
  if (dataSet == dataSet_) return;
  // Each data set in use is watched through FreeNotification so that Notification can clear
  // dataSet_; the watch on the previous one is dropped first.
  if (dataSet_) RemoveFreeNotification(dataSet_);
  dataSet_ = dataSet;
  if (dataSet_) FreeNotification(dataSet_);
  // The names of the bands this source feeds now find this data set's fields.
  FieldLayoutChanged();
}

TDataSet* TkdDBDataSet::GetDataSet() {
  if (!dataSet_) {
    LastError = DataSourceMessages::NotAssigned + Name();
    return nullptr;
  }
  // Only an open data set clears LastError; outside a run, a closed one leaves any earlier message
  // in place.
  if (dataSet_->Active())
    LastError.clear();
  else if (RunActive)
    LastError = DataSourceMessages::Closed + dataSet_->Name();
  return dataSet_;
}

void TkdDBDataSet::StartRun() {
  if (runDepth_ > 0) {
    // Another band starts the running source: the state to restore is the
    // one the first start saved.
    GetDataSet();
    // A nested start that finds no usable data set leaves runDepth_ unchanged.
    if (!LastError.empty()) return;
    try {
      // A nested start skips rejected records from wherever the data set currently stands.
      SkipFiltered(1);
    } catch (const std::exception& e) {
      LastError = ExceptionMessage(e);
      return;
    }
    ++runDepth_;
    ForcedEnd = 0;
    return;
  }

  LastError.clear();
  TDataSet* ds = GetDataSet();
  if (!ds) return;
  // WasActive and StartRecNo are what FinishRun restores: a set that was closed is closed again,
  // and an open one goes back to StartRecNo.
  WasActive = ds->Active();
  bool opened = false;
  if (!WasActive) {
    try {
      ds->Open();
      opened = true;
    } catch (const std::exception& e) {
      LastError = DataSourceMessages::CannotOpen + ds->Name() + "\r\n" + ExceptionMessage(e);
      return;
    }
  }
  StartRecNo = ds->RecNo();
  WasDisabled = ds->ControlsDisabled() ? 1 : 0;
  // Controls are disabled only when LockControls asks for it and they were not already disabled,
  // so the run enables only the controls it disabled itself.
  disabledControls_ = LockControls && !WasDisabled;
  if (disabledControls_) ds->DisableControls();
  try {
    SkipFiltered(1);
  } catch (const std::exception& e) {
    // Put the data set back as it was found: the run does not start.
    LastError = ExceptionMessage(e);
    if (disabledControls_) ds->EnableControls();
    disabledControls_ = false;
    try {
      if (opened)
        ds->Close();
      else if (StartRecNo > 0)
        ds->SetRecNo(StartRecNo);
    } catch (const std::exception&) {
    }
    return;
  }
  ForcedEnd = 0;
  RunActive = 1;
  runDepth_ = 1;
}

void TkdDBDataSet::FinishRun() {
  // A finish without a matching start only clears RunActive.
  if (runDepth_ == 0) {
    RunActive = 0;
    return;
  }
  // Inner finishes of nested starts only count down; only the outermost one restores the data set.
  if (--runDepth_ > 0) return;
  RunActive = 0;
  FilterBand = nullptr;  // no band runs the source any more
  TDataSet* ds = GetDataSet();
  if (!ds) return;
  if (disabledControls_) ds->EnableControls();
  disabledControls_ = false;
  if (WasActive) {
    try {
      // A failing move back is ignored so that the finish still completes.
      ds->SetRecNo(StartRecNo);
    } catch (const std::exception&) {
    }
  } else {
    ds->Close();
  }
}

bool TkdDBDataSet::SkippedPastRangeEnd(TDataSet& ds, int from) const {
  // Example: a reCurrent run started at record 7 skips from record 5 and lands on record 9. Since
  // 5 <= 7 and 9 > 7, the skip crossed the range's end.
  return RangeEnd == reCurrent && from <= StartRecNo && !ds.Eof() && ds.RecNo() > StartRecNo;
}

void TkdDBDataSet::First() {
  TDataSet* ds = GetDataSet();
  int from = 0;
  if (ds) {
    if (RangeBegin == rbFirst) {
      ds->First();
    } else {
      try {
        if (ds->Eof()) ds->Refresh();
        ds->SetRecNo(StartRecNo);
      } catch (const std::exception&) {
      }
    }
    // from is the record before skipping, so SkippedPastRangeEnd can tell whether the skip crossed
    // StartRecNo.
    from = ds->RecNo();
  }
  SkipFiltered(1);
  // The filter rejected every record of a range that ends at the record of
  // the start: the records it passes after that one are not the run's.
  ForcedEnd = ds && SkippedPastRangeEnd(*ds, from) ? 1 : 0;
  // The base First runs last, so the moves counted while skipping are reset to 0 and OnFirst sees
  // the final record.
  TkdDataset::First();
}

void TkdDBDataSet::Next() {
  ForcedEnd = 0;
  TDataSet* ds = GetDataSet();
  // On the record of the start, a reCurrent run has already shown its last record, so the data set
  // is not moved.
  if (ds && RangeEnd == reCurrent && ds->RecNo() == StartRecNo) ForcedEnd = 1;
  // The step that completes a counted run does not move the data set either.
  const bool countDone = RangeEnd == reCount && RecordIndex + 1 >= RangeEndCount;
  if (ds && !ForcedEnd && !countDone) {
    const int from = ds->RecNo();
    ds->Next();
    // No later record of the range passes the filter (the records it passes
    // after the record of the start are not the run's): the last one that
    // did stays current.
    if (SkipFiltered(1) || SkippedPastRangeEnd(*ds, from)) {
      try {
        // Moving back to from makes the last passing record current again; a failing move is
        // ignored, but the end is still forced.
        ds->SetRecNo(from);
      } catch (const std::exception&) {
      }
      ForcedEnd = 1;
    }
  }
  TkdDataset::Next();
}

void TkdDBDataSet::Prior() {
  ForcedEnd = 0;
  TDataSet* ds = GetDataSet();
  if (ds && RangeEnd == reCurrent && ds->RecNo() == StartRecNo) ForcedEnd = 1;
  // The data set moves back even when the end was just forced, then rejected records are skipped
  // backward.
  if (ds) ds->Prior();
  SkipFiltered(0);
  TkdDataset::Prior();
}

bool TkdDBDataSet::Eof() {
  // The base check comes first, so OnCheckEOF is consulted on every call.
  if (TkdDataset::Eof()) return true;
  TDataSet* ds = GetDataSet();
  return (ds && ds->Eof()) || ForcedEnd;
}

bool TkdDBDataSet::AtLastRecord() {
  TDataSet* ds = GetDataSet();
  if (!ds || ds->Eof() || ForcedEnd) return true;
  const int current = ds->RecNo();
  if (RangeEnd == reCurrent && current == StartRecNo) return true;
  // A record number at or beyond RecordCount counts as the last record, without moving the data
  // set.
  if (current >= ds->RecordCount()) return true;
  if (!Filtered) return false;
  // Looks for a later record the filter keeps, as Next would, and comes back.
  bool later = false;
  try {
    // The scope makes the look-ahead evaluate the filter as an object of FilterBand would.
    TkdBandScope scope(FilterBand);
    ds->Next();
    // The search stops at the first later record that passes, at the data set's end, or once it
    // crosses the end of a reCurrent range.
    while (!ds->Eof() && !later && !SkippedPastRangeEnd(*ds, current)) {
      later = !Rejects();
      if (!later) ds->Next();
    }
  } catch (const std::exception&) {
    try {
      ds->SetRecNo(current);
    } catch (const std::exception&) {
    }
    // The record is put back before raising, so a failing filter leaves the data set where it
    // stood.
    throw Exception(DataSourceMessages::FilterError);
  }
  try {
    ds->SetRecNo(current);
  } catch (const std::exception&) {
  }
  return !later;
}

bool TkdDBDataSet::Rejects() {
  const Variant value = EvaluateExpression(Filter);
  // A filter value equal to 0 rejects the record, and any other value keeps it, as judged by the
  // expression language's equality.
  return ApplyExprOperator(ocEqual, value, Variant(0)).AsInteger() != 0;
}

bool TkdDBDataSet::SkipFiltered(int direction) {
  if (!Filtered) return false;
  TDataSet* ds = GetDataSet();
  if (!ds) return false;
  try {
    TkdBandScope scope(FilterBand);
    bool rejected = false;
    if (direction == 1) {
      while (!ds->Eof()) {
        if (!Rejects()) return false;
        ds->Next();
        // Only forward skips count as moves; backward skips leave MoveCount alone.
        ++MoveCount;
        rejected = true;
      }
    } else {
      while (!ds->Bof()) {
        if (!Rejects()) return false;
        ds->Prior();
        rejected = true;
      }
    }
    // The result is true only after at least one rejection followed by reaching the end or the
    // start. A data set already there, or a first record that passes, gives false.
    return rejected;
  } catch (const std::exception&) {
    // Any failure while evaluating or moving is replaced by the single filter-error exception.
    throw Exception(DataSourceMessages::FilterError);
  }
}

// ---------------------------------------------------------------------------

void DoDataSetWork(TkdBand* band, TkdDataSetOperation operation) {
  // A band without a source does nothing, not even the FilterBand bookkeeping.
  if (!band || !band->DataSource) return;
  TkdDataset* source = band->DataSource;
  TkdDBDataSet* dbSource = source->AsDBDataSet();
  if (dbSource) {
    // Every operation but dwoFinish makes this band the filter's band. A finish clears it only
    // while this band still holds it, so another band's claim is kept.
    if (operation != dwoFinish)
      dbSource->FilterBand = band;
    else if (dbSource->FilterBand == band)
      dbSource->FilterBand = nullptr;
  }
  TkdReportHost* report = Engine().CurrentReport;
  if (!report || !report->OnDataSetWork || !report->TemplatePages()) return;
  const TkdView* bandObject = nullptr;
  const TkdPages& pages = *report->TemplatePages();
  // The page search stops at the first page that holds a match.
  for (int p = 0; p < pages.Count() && !bandObject; ++p) {
    const TkdPage& page = *pages.Pages(p);
    for (int i = 0; i < page.ObjectCount(); ++i) {
      const TkdView* view = page.Object(i);
      const unsigned kind = view->BandKind();
      if (view->ObjectKind == okBand && IsDataBandKind(kind) && kind == band->Kind &&
          view->FormatText == source->Name()) {
        bandObject = view;
        break;
      }
    }
  }
  if (!bandObject) return;
  TDataSet* dataSet = dbSource ? dbSource->GetDataSet() : nullptr;
  // The count goes through a local so that the handler can change it; it is written back even when
  // unchanged.
  int count = source->RangeEndCount;
  report->OnDataSetWork(bandObject->Name, dataSet, count, operation);
  source->RangeEndCount = count;
}

void FreeReportDataSources(TkdReportHost& report) { report.DataSources->Clear(); }
