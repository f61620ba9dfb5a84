// Data sources: what a data band runs through record by record. A plain
// TkdDataset has a record range, a step counter and events, and runs on its
// own, driven by a count or by the application's events; a TkdDBDataSet runs
// over a platform data set, moving its current record and optionally skipping
// the records a filter expression rejects.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/ReportHost.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Component.h"

class TDataSet;
class TkdBand;

enum TRangeBegin : uint8_t {
  rbFirst = 0,    // a run starts at the first record
  rbCurrent = 1,  // a run starts at the record current when it started
};

enum TRangeEnd : uint8_t {
  reLast = 0,     // a run ends at the end of the data
  reCurrent = 1,  // a run ends after the record current when it started
  reCount = 2,    // a run ends after RangeEndCount steps
};

// The data-source messages (Italian, cp1252).
namespace DataSourceMessages {
inline constexpr const char* NotAssigned = "Dataset non assegnato: ";
inline constexpr const char* Closed = "Dataset chiuso: ";
inline constexpr const char* CannotOpen = "Non \xE8" " stato possibile aprire il Dataset: ";
inline constexpr const char* FilterError = "Errore nell'espressione del filtro della banda.";
}  // namespace DataSourceMessages

class TkdDataset;
class TkdDBDataSet;
using TkdDatasetNotifyEvent = std::function<void(TkdDataset* sender)>;
using TCheckEOFEvent = std::function<void(TkdDataset* sender, bool& eof)>;

class TkdDataset : public TComponent {
 public:
  // Without an owner the source is named "N" and a number unique among live
  // objects; the template reader renames it right after.
  explicit TkdDataset(TComponent* owner = nullptr);
  // Leaves the current report's list of data sources.
  ~TkdDataset() override;
  const char* ClassName() const override { return "TkdDataset"; }

  virtual void StartRun() {}
  virtual void FinishRun() {}
  // First: RecordIndex and MoveCount 0, then OnFirst. Next: both + 1, then
  // OnNext. Prior: RecordIndex - 1, then OnPrior.
  virtual void First();
  virtual void Prior();
  virtual void Next();
  // A reCount run ends after RangeEndCount steps; OnCheckEOF may change the
  // answer. A source that nothing can end (no count, no OnCheckEOF handler,
  // no data beneath it) is at its end at once, so no record loop over it
  // runs forever.
  virtual bool Eof();
  // The source as one over a platform data set, or nullptr (asked for every
  // record, where a dynamic_cast would cost more than the answer).
  virtual TkdDBDataSet* AsDBDataSet() { return nullptr; }

  TRangeBegin RangeBegin = rbFirst;
  TRangeEnd RangeEnd = reLast;
  // Steps of a reCount run; also the count OnDataSetWork may change.
  int32_t RangeEndCount = 0;
  TkdDatasetNotifyEvent OnFirst, OnNext, OnPrior;
  TCheckEOFEvent OnCheckEOF;
  // Steps taken in the run: 0 at First, +1 per Next, -1 per Prior.
  int32_t RecordIndex = 0;
  // Forward moves in the run, skipped records included.
  int32_t MoveCount = 0;

 protected:
  // Whether something beneath the source (a platform data set) ends its data.
  virtual bool HasOwnData() { return false; }
};

class TkdDBDataSet : public TkdDataset {
 public:
  explicit TkdDBDataSet(TComponent* owner = nullptr);
  ~TkdDBDataSet() override;
  const char* ClassName() const override { return "TkdDBDataSet"; }
  TkdDBDataSet* AsDBDataSet() final { return this; }

  // The platform data set going away leaves the source without one.
  void Notification(TComponent* c, TOperation op) override;

  // The platform data set, as every operation fetches it: none gives
  // LastError "Dataset non assegnato: " + this source's name; an open one
  // clears LastError; a closed one during a run gives "Dataset chiuso: " +
  // its name (and is returned all the same).
  TDataSet* GetDataSet();
  // The same without touching LastError.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  // Starts a run: opens a closed data set (a failure goes to LastError),
  // notes the current record, disables the attached controls when
  // LockControls asks for it and skips the records the filter rejects. The
  // run starts with LastError cleared; when it fails, LastError says why and
  // the data set is left as it was found (nothing half-started). A source
  // started again while a run is active (two bands over one source) saves
  // and restores the data set's state only at the outermost start and finish.
  void StartRun() override;
  // Ends a run: controls enabled again when the run disabled them, the
  // record of the start made current again on a set that was open, a set
  // that was closed closed again.
  void FinishRun() override;
  // rbFirst: the first record; rbCurrent: the record of the start (after a
  // refresh when the data set stands at its end; a failure is ignored). A
  // reCurrent range none of whose records the filter passes is at its end.
  void First() override;
  // The next record that passes the filter. The record at which the run's
  // range ends stays current: with reCurrent the record of the start, with
  // reCount the last counted step, with a filter the last record that passed
  // it; so whatever is shown after the run shows a record of the range.
  void Next() override;
  void Prior() override;
  // The inherited end, the data set's end, or the forced end of the range.
  bool Eof() override;
  // Whether the run has no record after the current one: the data set is at
  // its end, or stands where the range ends (with reCurrent the record of the
  // start), or no later record passes the filter. The data set stands on the
  // same record afterwards; a failing filter raises as SkipFiltered does.
  bool AtLastRecord();
  // Skips the records the filter rejects (value 0), forward (1) or backward
  // (0). Only with Filtered and a data set. Returns true when it ran into the
  // end of the data standing on a rejected record. Any failure raises the
  // exception "Errore nell'espressione del filtro della banda.".
  virtual bool SkipFiltered(int direction);

  // The reCurrent end was reached.
  uint8_t ForcedEnd = 0;
  // Disable the platform data set's controls during a run.
  uint8_t LockControls = 1;
  // Between StartRun and FinishRun.
  uint8_t RunActive = 0;
  // The platform data set was open when the run started.
  uint8_t WasActive = 0;
  // Its controls were already disabled when the run started.
  uint8_t WasDisabled = 0;
  AnsiString LastError;
  AnsiString Filter;
  bool Filtered = false;
  // The platform record number when the run started.
  int32_t StartRecNo = 0;
  // The band the source serves: its filter is evaluated as an object of that
  // band would evaluate it. Kept by DoDataSetWork from the start of a band's
  // run to its finish.
  TkdBand* FilterBand = nullptr;

 protected:
  bool HasOwnData() override { return dataSet_ != nullptr; }

 private:
  // Whether the filter rejects the current record.
  bool Rejects();
  // Whether skipping rejected records from the record from has taken the
  // data set past the record at which a reCurrent range ends.
  bool SkippedPastRangeEnd(TDataSet& ds, int from) const;

  TDataSet* dataSet_ = nullptr;
  // Starts not yet finished; the state is saved at the first.
  int runDepth_ = 0;
  // This run disabled the controls (and must enable them again).
  bool disabledControls_ = false;
};

// Tells the application through the current report's OnDataSetWork what a
// band did with its data source: raised for the first band object of the
// current report (pages and objects in order) that is a data band of the
// band's kind whose data-source name equals the source's name exactly. The
// handler may change the source's RangeEndCount. Nothing without a handler,
// a source or such a band object.
void DoDataSetWork(TkdBand* band, TkdDataSetOperation operation);

// Empties the report's DataSources: sources made from a template are freed,
// those that belong to a form only leave the list.
void FreeReportDataSources(TkdReportHost& report);
