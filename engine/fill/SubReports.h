// Sub-reports and table rows: the two ways a band prints more than its own
// objects.
//
// A sub-report object prints another template page at its place. That page
// is first run through its data with RecordSteps set, so that FormPage notes
// every band print and record move in its StepList instead of drawing; the
// steps are then replayed into the parent's current prepared page from the
// object's position, moving to the sub-report page's next column, or to the
// parent's next prepared page, whenever the room runs out.
//
// A horizontal band that holds objects of the table bands prints a table
// row: the table header column, one table data column per record of the
// table data source, then the table footer column, left to right, going on
// over further prepared pages when the row is wider than the page: at the
// same y, or below what such a page holds there already (its page header,
// rows that went on there before).
//
// All of it works on the one running build (Engine(): PageNo,
// CurrentCanvas, TableColumn ...; FillState(): InTableRow).
#pragma once

#include <cstdint>

class TkdBand;
class TkdPage;

// The build error of a sub-report page that prints itself, through its own
// sub-report objects or those of the pages it prints, followed by ": " and
// the page's number (from 1).
inline constexpr const char* SubReportCircleText = "La pagina del sottoreport stampa se stessa";

// Prints the band's sub-reports: StartSubReports, then RunSubReports. A
// sub-report page whose replay for another band waits for the page break
// that prints this band (a column footer, a page header ... that prints the
// same page) is put aside meanwhile, and goes on afterwards where it stood.
// A sub-report that would print a page whose replay is drawing this band
// ends the build with the error SubReportCircleText instead.
void PrintSubReports(TkdBand& band);

// Records the steps of every sub-report page of the band (the objects from
// its FirstSubReport on, each of which must be a sub-report object, else
// EInvalidCast) and sets each page's replay start at its object.
void StartSubReports(TkdBand& band);

// Replays the band's sub-report pages until they have all finished, the band
// is a page footer that ran out of room, or the build ends; breaks the first
// sub-report page's column or the parent page in between. On a page that is
// itself printed as a sub-report an unfinished run leaves the band pending
// on that page. Ends by clearing the steps and setting the parent's CurY to
// the lowest y the sub-reports reached.
void RunSubReports(TkdBand& band);

// The lowest y that the band's sub-reports print when the band stands at
// top and its rows have the room down to limit, in the columns of their
// pages; INT32_MAX when they do not all fit there. Nothing is drawn and the
// band's print state stays as it was. top when the band holds none.
int32_t SubReportsBottom(TkdBand& band, int32_t top, int32_t limit);

// Replays the page's StepList from its StepIndex; true when the room ran out
// (StepIndex then names the step to take again).
bool PlaySteps(TkdPage& page);

// Prints the table row of a horizontal band (nothing while another row
// prints). PageNo and CurrentCanvas come back to the row's page afterwards.
void DrawTableRow(TkdBand& row);

// Draws the objects that the table band shares with the row band at x, with
// the row band's top at y. An exception of an object is recorded as a build
// error and the rest of the cell is skipped.
void DrawTableCell(TkdBand& table, TkdBand& row, int32_t x, int32_t y);

// One of the band's objects belongs to a table band.
bool HasTableObjects(const TkdBand& band);
