// The page builder: turns one template page into prepared pages. FormPage
// opens a prepared page (or continues the previous template page's last one),
// prints the fixed bands of the page start, runs the record loop of the data
// levels (headers, data, footers, groups, filler rows, new pages after bands)
// and closes with the column and report footers and, when the template asks
// for it, the page footer of the last page. Every band goes through ShowBand,
// which prints it (DrawBand) or, on a page that records steps, notes it.
//
// The routines work on the engine-wide build state (Engine(): PageNo,
// CurrentCanvas, CurrentPage, CurrentBand, MasterReport) and on the fill
// stage's own (FillState(): ContinueOnPrevPage, FooterDrawnAtEnd,
// CurrentLevel, SavedCurY and SavedBottomLimit). The page's bands must exist
// (TkdPage::CreateBands / TkdPages::CreateBands).
#pragma once

#include <cstdint>

#include "engine/fill/PageFlow.h"

class TkdPage;
class TkdBand;
class TkdDataset;

// Builds the template page: the page the build driver hands over for every
// template page not printed as a sub-report; a page that records steps runs
// only its record loop and notes its band prints in StepList.
void FormPage(TkdPage& page);

// Prints a band (DrawBand) or, on a page that records steps, notes a draw
// step. A null band does nothing.
void ShowBand(TkdPage& page, TkdBand* band);

// Starts the next prepared page: column footer, page footers and closing of
// the pages being left, then background, page header and column header of
// the new page.
void NewPage(TkdPage& page);

// Draws the page footer on the open prepared pages from PageNo on and, with
// close, completes their metafiles. PageNo ends equal to the page count.
void FinishPages(TkdPage& page, bool close);

// Prints empty filler rows of a data band with FillList down to the room the
// footers of the levels on their last record need.
void FillEmptyRows(TkdPage& page, TkdBand& band);
// The same down to room above the bottom limit (and the column footer's).
void FillEmptyRowsAbove(TkdPage& page, TkdBand& band, int32_t room);

// The source stands on the last record of its run or has ended it: a
// counted range on its last count, a database source with no further record
// in its range and filter; any other source before its end, or no source:
// false.
bool IsLastRecord(TkdDataset* source);

// Group handling on the band record.
// On a group header: that header and every later header of its chain take
// the current value of their group condition; a condition that cannot be
// evaluated is recorded as a build error and the others go on.
void InitGroupValues(TkdBand& header);
// On a group footer: re-expands its text objects for the current record.
void RefreshGroupFooter(TkdBand& footer);
