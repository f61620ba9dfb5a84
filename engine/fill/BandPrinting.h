// Band printing: how one build-time band goes onto the current prepared page.
// DrawBand is the one entry: it raises the band object's events and honours
// its Visible flag, prints filler rows, steps a footer's data source back to
// the record the footer closes, moves to the next column or prepared page
// when the band does not fit, measures and stretches the band with its text
// objects, cuts a splittable band across pages at whole text lines, draws
// each object at the band's place in the current column and moves the page's
// CurY down.
//
// While a band prints, the template objects themselves are shifted to their
// place on the prepared page and put back afterwards; the working state lives
// in the engine-wide build state (CurrentPage, CurrentBand, CurrentCanvas,
// MeasuredBottom ...), so only one build may run at a time.
#pragma once

#include <cstdint>

class TkdBand;
class TkdPage;
class TkdView;

// The build error of a band that no prepared page or column has room for,
// followed by ": " and the band object's name.
inline constexpr const char* NoRoomForBandText = "Nessuna pagina ha spazio per la banda";

// No prepared page or column can hold what the band prints: the build stops
// with the error NoRoomForBandText naming it, rather than leaving it out.
void NoRoomForBand(TkdBand& band);

// Render passes handed to text objects.
enum TkdRenderPass : uint8_t {
  rpDraw = 0,          // draw in one go
  rpMeasure = 1,       // measure only
  rpDrawMeasured = 2,  // draw what the measure laid out
  rpResume = 3,        // draw the remaining lines from ResumeLine
};

// Measure pass of the band's own text objects; the printed height of a
// stretched band (at least its template Height).
int32_t MeasureBand(TkdBand& band);

// Moves the objects below each grown stretched text object down by its
// growth; height is raised to the lowest bottom reached. Each moved object
// keeps its earlier Top in PushedFromTop.
void PushDownObjects(TkdBand& band, int32_t& height);

// Draws one object of the band at the band's current place with the render
// pass; an Exception on the way is recorded as a build error. False when a
// build error left the object undrawn.
bool DrawBandObject(TkdBand& band, TkdView* object, uint8_t pass);

// The band's objects in list order; at the first sub-report object the
// band's table row prints and the sub-reports take over the rest of the
// band; true when the band handed over to sub-reports.
bool DrawBandObjects(TkdBand& band, uint8_t pass);

// The sub-report objects from first on print the rest of the band.
void HandOverToSubReports(TkdBand& band, int first);

// True when a band of that height at y does not fit above the page's bottom
// limit (with room for the column footer); unless testOnly, it also moves to
// the next column or prepared page.
bool CheckPageBreak(TkdBand& band, int32_t y, int32_t height, bool testOnly);
// Moves the page (or the lead page of sub-reports) to its next column.
// Raises Exception when the prepared page would get more columns than the
// engine's BuildLimits.ColumnsPerPage, or the pass more than its
// BuildLimits.Columns: a template whose bands advance a few pixels a column
// on pages of endless columns would otherwise run for hours and take the
// machine's memory. ForgetColumnsBuilt starts a pass's count.
void NextColumn(TkdPage& page);
void ForgetColumnsBuilt();

// Prints the page's column footer, once per prepared page and column: a
// break right after the column footer that closes the page's data finds it
// printed already. ForgetColumnFooter starts a template page (or a pass)
// afresh.
void ShowColumnFooter(TkdPage& page);
void ForgetColumnFooter();

// The room the page keeps above its bottom limit for its column footer (a
// page printed as a sub-report prints none): the footer's height, or, for a
// footer that holds sub-reports, the height down to the lowest row they
// print.
int32_t ColumnFooterRoom(const TkdPage& page);

// Measures the room for the page's column footer when it holds sub-reports
// (their rows laid out at the top of an empty page, nothing drawn); a
// footer whose rows no page holds ends the build with the error
// NoRoomForBandText naming it. Called when a template page starts.
void KeepColumnFooterRoom(TkdPage& page);

// The index in Objects of the band's first sub-report object (they stand
// last); the object count when it holds none.
int FirstSubReportIndex(const TkdBand& band);
// One of the band's objects is a sub-report object.
bool HoldsSubReports(const TkdBand& band);

// Prints a band with Split across column and page breaks, cutting text
// objects at whole lines; every other object, turned text included, goes
// whole to the page or column that holds it, and the objects below a text
// or an object that moves on move down with it. Cancel lets the band print
// whole; a recorded error ends it.
void DrawSplit(TkdBand& band, uint8_t pass);

// The height a stretched band prints at: measured, with the objects below
// its grown texts moved down (they are put back after).
int32_t StretchedHeight(TkdBand& band);

// Positions, measures, checks and draws the band and moves CurY.
void DrawBandBody(TkdBand& band);

// The height the band will take (a data band printed together with the
// source-less bands after it: the sum of their measured heights).
int32_t CalcBandHeight(TkdBand& band);

// Prints the band. True when it needed a break or its sub-reports did not
// all finish; a filler row also answers true. A band that does not fit and
// that no break could give more room (it stands at the top of a fresh page
// or column already, and is taller than the room there) is printed where it
// stands, cut off at the bottom limit, instead of opening empty pages; when
// no room at all is left there, nothing of it could show, and the build
// stops with the error NoRoomForBandText naming it. The page header and the
// column header and footer are printed once per page or column: a header
// that does not fit where it stands goes to a new page when a new page
// holds it whole (the new page prints it), and is otherwise printed where it
// stands, cut off at the limit, as is a column footer without room.
bool DrawBand(TkdBand& band);

// Prints the band where its page stands, without a fit check or a break of
// its own: whatever reaches below the page's bottom limit is cut off. True
// when its sub-reports did not all finish.
bool DrawBandHere(TkdBand& band);

// Notes that flowing bands of the page start here: at the top of a fresh
// prepared page or column, below its page and column headers. afterBreak:
// the page or column was started by a break, so a further break would only
// give the same room again.
void MarkFlowStart(const TkdPage& page, bool afterBreak);

// Notes that a band has drawn on the current prepared page (or is laid out
// for it, in a counting pass): unless every page repeats bands of its kind
// (background, page and column headers, column and page footers) or a break
// prints it (the rows of a header's sub-report), the page the last break
// opened holds more than those.
void NotePrintedOnPage(const TkdBand& band);

// While one of these lives, the bands of its page are printed by a page or
// column break itself (column footer, page header, column header): they are
// placed where the break puts them without a fit check of their own, so a
// band that does not fit there cannot ask for the same break again and
// again. The bands of other pages (sub-reports printed inside them) keep
// their fit checks.
class TkdPageBreakScope {
 public:
  explicit TkdPageBreakScope(const TkdPage& page);
  ~TkdPageBreakScope();
  TkdPageBreakScope(const TkdPageBreakScope&) = delete;
  TkdPageBreakScope& operator=(const TkdPageBreakScope&) = delete;
  static bool Covers(const TkdPage& page);

 private:
  const TkdPageBreakScope* previous_;
  const TkdPage* page_;
};
