/*
 * Lays report bands out on pages and draws their objects with the application's draw events around
 * each one. DrawBand prints one band: it may step a footer's data source back a record, tests the
 * fit at the current y, and hands the band, or the band and its chain of following bands, to
 * DrawBandBody. DrawBandBody measures stretching bands, pushes objects down below memos that grew,
 * and asks CheckPageBreak for a new column or page. Bands too tall for the page go to DrawSplit,
 * which draws them one page at a time. Shared state lives in Engine() and in the page (CurY,
 * BottomLimit, columns), and object coordinates are moved to page coordinates only while an object
 * is drawn.
 */
#include "engine/BandPrinting.h"

#include <algorithm>

#include "engine/Band.h"
#include "engine/BandView.h"
#include "engine/DataSources.h"
#include "engine/EngineState.h"
#include "engine/MemoView.h"
#include "engine/PageBuilder.h"
#include "engine/Pages.h"
#include "engine/Report.h"
#include "engine/SubReports.h"
#include "engine/View.h"
#include "platform/graphics/emf/MetafileCanvas.h"
#include "platform/system/Exceptions.h"

namespace {

// Number of live TkdPageBreakScope objects; while it is above zero, DrawBand and DrawBandBody skip
// their fit checks.
int breakDepth = 0;

// The report whose events a print raises.
TkdReport* EventReport() { return Engine().CurrentReport; }

// With no current report, no event is raised.
void RaiseDrawObject(TkdView* view) {
  if (TkdReport* report = EventReport()) report->DoDrawObject(view);
}

void RaiseDrawedObject(TkdView* view) {
  if (TkdReport* report = EventReport()) report->DoDrawedObject(view);
}

// The stop request is read from the master report when there is one, so stopping the master also
// stops the prints nested in it.
bool Terminated() {
  const EngineState& engine = Engine();
  const TkdReport* report = engine.MasterReport ? engine.MasterReport : engine.CurrentReport;
  return report && report->Terminated;
}

TkdView* ObjectAt(const TkdBand& band, int i) { return static_cast<TkdView*>(band.Objects.Get(i)); }

// Bands placed at the current y that move it down.
bool IsFlowing(uint8_t kind) { return kind != bkPageFooter && kind != bkBackground && kind != bkNone; }

bool IsLevelDataKind(uint8_t kind) { return kind == bkMasterData || kind == bkDetailData || kind == bkSubDetailData; }

// A data band printed together with the source-less bands after it.
bool PrintsWithChain(const TkdBand& band) {
  // The chain then runs through NextBand to its end, both when it is measured in CalcBandHeight
  // and when it is drawn in DrawBand.
  return IsLevelDataKind(band.Kind) && band.NextBand && !band.NextBand->DataSource;
}

// The data band a footer closes, on the footer's own template page (the
// engine's current page can still name a sub-report page that has just been
// replayed into this one).
TkdBand* ClosedDataBand(const TkdBand& footer) {
  // A footer that is on no page closes nothing.
  const TkdPage* page = footer.Page;
  if (!page) return nullptr;
  switch (footer.Kind) {
    // A group footer closes the master data band as well.
    case bkMasterFooter:
    case bkGroupFooter:
      return page->Bands[bkMasterData];
    case bkDetailFooter:
      return page->Bands[bkDetailData];
    case bkSubDetailFooter:
      return page->Bands[bkSubDetailData];
    default:
      return nullptr;
  }
}

int32_t ColumnFooterHeight(const TkdPage& page) {
  const TkdBand* footer = page.Bands[bkColumnFooter];
  // A page without a column footer reserves no room for one.
  return footer ? footer->Height : 0;
}

// CutToWholeLines: the object's height becomes whole lines plus its insets;
// the result is what was cut off (plus one).
int32_t CutToWholeLines(TkdView& o, int32_t lineHeight) {
  // Example with lineHeight 10 and InsetY 2: h 57 gives c = 50 + 4 + 1 = 55, which is kept and
  // returns 3; h 52 gives c = 55 > 52, so c drops to 45 and the result is 8.
  const int32_t h = o.Height;
  int32_t c = (h / lineHeight) * lineHeight + 2 * o.InsetY + 1;
  if (h < c) c -= lineHeight;
  o.Height = c;
  return h - c + 1;
}

// Every other object that starts below o and whose left edge lies within o's
// span moves down by d.
void ShiftObjectsBelow(TkdBand& band, const TkdView& o, int32_t d) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* q = ObjectAt(band, i);
    if (q == &o) continue;
    // Counts only objects strictly below o's bottom whose left edge lies within o's span, ends
    // included; an object reaching in from the left is not moved.
    if (o.Top + o.Height < q->Top && o.Left <= q->Left && q->Left <= o.Left + o.Width) q->Top += d;
  }
}


}  // namespace

// Scopes nest: Active stays true until the outermost scope ends.
TkdPageBreakScope::TkdPageBreakScope() { ++breakDepth; }
TkdPageBreakScope::~TkdPageBreakScope() { --breakDepth; }
bool TkdPageBreakScope::Active() { return breakDepth > 0; }

// Draws every memo the band itself owns in the measuring pass, with the draw events raised, and
// returns the lowest bottom reached, never less than the band's template height. Objects that are
// not memos, or that belong to another band, are skipped. Object coordinates stay band-relative,
// and Engine().CurrentBand and MeasuredBottom are left set to this band and to the result.
int32_t MeasureBand(TkdBand& band) {
  EngineState& engine = Engine();
  engine.CurrentBand = &band;
  engine.MeasuredBottom = band.Height;
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* object = ObjectAt(band, i);
    auto* memo = dynamic_cast<TkdCustomMemoView*>(object);
    if (!memo || object->ParentBand != &band) continue;
    memo->RenderPass = rpMeasure;
    RaiseDrawObject(object);
    object->Draw(engine.CurrentCanvas);
    RaiseDrawedObject(object);
    engine.MeasuredBottom = std::max(engine.MeasuredBottom, object->Top + object->Height);
  }
  return engine.MeasuredBottom;
}

// For each stretched memo, moves every other object whose top lies below the memo's template
// bottom, and whose left edge or right edge (Left + SavedWidth) falls within the memo's span, down
// by the memo's growth. It then raises height to cover each moved object. Example: a memo at Top
// 10 with SavedHeight 20 grown to 50 grows by 30, so an object at Top 40 moves to 70.
// PushedFromTop must be -1 beforehand; it keeps the first original top for DrawBandBody to
// restore, and an object below two grown memos is pushed by both.
void PushDownObjects(TkdBand& band, int32_t& height) {
  const int count = band.Objects.Count();
  for (int i = 0; i < count; ++i) {
    TkdView* q = ObjectAt(band, i);
    const auto* memo = dynamic_cast<const TkdCustomMemoView*>(q);
    if (!memo || !memo->IsStretched()) continue;
    const int32_t growth = q->Height - q->SavedHeight;
    for (int j = 0; j < count; ++j) {
      TkdView* r = ObjectAt(band, j);
      if (r == q) continue;
      // Compared with the template bottom, so objects the grown memo now covers are still pushed.
      if (r->Top <= q->Top + q->SavedHeight) continue;
      const int32_t right = r->Left + r->SavedWidth;
      const bool overlaps = (right >= q->Left && right <= q->Left + q->Width) ||
                            (r->Left >= q->Left && r->Left <= q->Left + q->Width);
      if (!overlaps) continue;
      if (r->PushedFromTop == -1) r->PushedFromTop = r->Top;
      r->Top += growth;
      height = std::max(height, r->Top + r->Height);
    }
  }
}

// Draws one object in page coordinates and puts its Left and Top back afterwards. It does nothing
// after a build error, and does nothing for an object owned by another band or while output is
// suppressed; in those last two cases CurrentPage and CurrentBand are already set.
void DrawBandObject(TkdBand& band, TkdView* object, uint8_t pass) {
  EngineState& engine = Engine();
  if (engine.BuildErrorFlag) return;
  TkdPage& page = *band.Page;
  engine.CurrentPage = &page;
  engine.CurrentBand = &band;
  if (object->ParentBand != &band || engine.SuppressOutput) return;
  try {
    const int32_t savedLeft = object->Left;
    const int32_t savedTop = object->Top;
    // Objects of a band of kind bkNone are drawn at their own coordinates; other bands shift them
    // by the column's offset from the page's left edge and by the band's Top.
    if (band.Kind != bkNone) {
      object->Left += page.ColumnLeft - page.LeftEdge();
      object->Top += band.Top;
    }
    // Only memos take the pass; other objects draw the same way in every pass.
    if (auto* memo = dynamic_cast<TkdCustomMemoView*>(object)) memo->RenderPass = pass;
    // A failure in the application's handler names this object, not the
    // one drawn before it.
    engine.CurrentView = object;
    RaiseDrawObject(object);
    object->Draw(engine.CurrentCanvas);
    RaiseDrawedObject(object);
    object->Left = savedLeft;
    object->Top = savedTop;
  } catch (const Exception& e) {
    // The build stops; FreeBands gives the object its template geometry back.
    ReportBuildError("Errore. " + e.Message());
  }
}

// Draws the objects in order and stops early when the build is terminated. It returns true only
// when it reaches a sub-report object: the sub-reports then print the objects from that index on,
// and the caller must not move CurY itself.
bool DrawBandObjects(TkdBand& band, uint8_t pass) {
  for (int i = 0; i < band.Objects.Count(); ++i) {
    TkdView* object = ObjectAt(band, i);
    if (object->ObjectKind == okSubReport) {
      // The sub-reports print the rest of the band.
      band.FirstSubReport = i;
      StartSubReports(band);
      RunSubReports(band);
      return true;
    }
    DrawBandObject(band, object, pass);
    if (Terminated()) return false;
  }
  return false;
}

// Returns false when height fits at y with the column footer's height kept free above BottomLimit.
// Example: y 700, footer 20, height 90 and limit 800 give 810 > 800, so a break is needed. Unless
// testOnly is set, it then prints the column footer and moves to the next column at ColumnTop with
// the column header, or starts a new page after the last column.
bool CheckPageBreak(TkdBand& band, int32_t y, int32_t height, bool testOnly) {
  TkdPage& page = *band.Page;
  TkdBand* footer = page.Bands[bkColumnFooter];
  if (y + ColumnFooterHeight(page) + height <= page.BottomLimit) return false;
  if (testOnly) return true;
  if (page.ColumnIndex < page.ColumnCount - 1) {
    // The footer and header printed here skip their own fit checks while the scope lives.
    TkdPageBreakScope scope;
    ShowBand(page, footer);
    ++page.ColumnIndex;
    page.ColumnLeft += page.ColumnWidth + page.ColumnGap;
    page.CurY = page.ColumnTop;
    ShowBand(page, page.Bands[bkColumnHeader]);
  } else {
    NewPage(page);
  }
  return true;
}

// Draws a band that may run past the page, one page per turn. Every object's rectangle is saved
// and the object is marked Selected while it still waits to be drawn. In each turn, an object that
// ends within the room is drawn and unmarked; a memo that crosses the room's bottom draws the
// whole lines that fit and keeps waiting; other objects that cross it move to the next page. After
// each turn all Tops move up by the room used, so parts carried over have Top < 0. At the end Tops
// and Heights are restored, and CurY advances by the lowest bottom of the last turn.
void DrawSplit(TkdBand& band, uint8_t pass) {
  TkdPage& page = *band.Page;
  const int count = band.Objects.Count();
  for (int i = 0; i < count; ++i) {
    TkdView* o = ObjectAt(band, i);
    o->Selected = 1;
    o->SplitSaveRect[0] = o->Left;
    o->SplitSaveRect[1] = o->Top;
    o->SplitSaveRect[2] = o->Width;
    o->SplitSaveRect[3] = o->Height;
  }
  // The band fits whole, so it is drawn at once with no splitting.
  if (!CheckPageBreak(band, band.Top, band.ActualHeight, true)) {
    DrawBandObjects(band, pass);
  } else {
    bool firstTurn = true;
    bool anyMarked = true;
    while (anyMarked) {
      // The height left on this page below the band's top, kept 2 units clear of the column
      // footer: for example, limit 800, footer 20 and band.Top 600 give 178.
      const int32_t room = page.BottomLimit - ColumnFooterHeight(page) - band.Top - 2;
      int32_t lowest = 0;
      // A turn that neither draws nor leaves anything waiting below the room
      // would be repeated on every following page: objects that can never
      // fit are then drawn whole where they stand.
      bool progress = false;
      for (int i = 0; i < count; ++i) {
        TkdView* o = ObjectAt(band, i);
        if (!o->Selected) continue;
        const int32_t t = o->Top;
        // The object starts on this page.
        if (t >= 0 && t < room) {
          if (t + o->Height < room) {
            DrawBandObject(band, o, pass);
            lowest = std::max(lowest, o->Top + o->Height);
            o->Selected = 0;
            progress = true;
          } else if (auto* memo = dynamic_cast<TkdCustomMemoView*>(o)) {
            const int32_t lineHeight = memo->GetLineHeight();
            const int32_t h0 = o->Height;
            int32_t cut = 0;
            if (lineHeight > 0) {
              // Tries the height down to the room's bottom and trims it to whole lines; after the
              // draw, the object keeps its original height plus the cut, and the objects below it
              // move down by the cut.
              o->Height = room - t + 1;
              cut = CutToWholeLines(*o, lineHeight);
            }
            // When no whole line fits, or the line height is unknown, the memo keeps its height,
            // and it and the objects below it move to the room's bottom to start on the next page.
            if (lineHeight <= 0 || o->Height < lineHeight) {
              o->Height = h0;
              ShiftObjectsBelow(band, *o, room - t);
              o->Top = room;
              cut = 0;
            } else {
              // The visible part is drawn from the memo's first line.
              memo->ResumeLine = 0;
              DrawBandObject(band, o, rpResume);
              ShiftObjectsBelow(band, *o, cut);
              progress = true;
            }
            o->Height = h0 + cut;
          } else {
            o->Top = room;
          }
        } else if (t < 0 && t + o->Height >= 0) {
          auto* memo = dynamic_cast<TkdCustomMemoView*>(o);
          const int32_t lineHeight = memo ? memo->GetLineHeight() : 0;
          const int32_t h0 = o->Height;
          // The rest ends on this page. For a memo more than half a line high, the lines after
          // ResumeLine are drawn from the top, with the height capped at INT32_MAX; a non-memo, or
          // a remainder of half a line or less, is unmarked without being drawn.
          if (t + h0 < room) {
            o->Height = t + h0;
            o->Top = 0;
            if (memo && o->Height > lineHeight / 2) {
              o->Height = int32_t(
                  std::min<int64_t>(memo->HeightForLines(o->WorkText.Count() - memo->ResumeLine, lineHeight) + 1,
                                    INT32_MAX));
              DrawBandObject(band, o, rpResume);
              lowest = std::max(lowest, o->Top + o->Height);
            }
            o->Top = t;
            o->Height = h0;
            o->Selected = 0;
            progress = true;
          } else {
            o->Height = room;
            o->Top = 0;
            const int32_t cut = lineHeight > 0 ? CutToWholeLines(*o, lineHeight) : 0;
            DrawBandObject(band, o, rpResume);
            o->Top = t;
            o->Height = h0 + cut;
            progress = true;
          }
        } else if (t >= room) {
          progress = true;  // waits for a later page
        }
      }
      if (!progress && !firstTurn) {
        for (int i = 0; i < count; ++i) {
          TkdView* o = ObjectAt(band, i);
          if (!o->Selected) continue;
          // Objects still above the page top are unmarked without being drawn.
          if (o->Top >= 0) {
            // Moved to the next page in this turn: it starts at the top.
            if (o->Top >= room) o->Top = 0;
            DrawBandObject(band, o, pass);
            lowest = std::max(lowest, o->Top + o->Height);
          }
          o->Selected = 0;
        }
      }
      firstTurn = false;
      anyMarked = false;
      for (int i = 0; i < count; ++i) {
        TkdView* o = ObjectAt(band, i);
        if (o->Selected) anyMarked = true;
      }
      if (anyMarked) {
        // Moves every object up by the room just used, then forces a break (10000 exceeds any
        // room) and puts the band at the new CurY.
        for (int i = 0; i < count; ++i) ObjectAt(band, i)->Top -= room;
        CheckPageBreak(band, band.Top, 10000, false);
        band.Top = page.CurY;
      }
      band.ActualHeight = lowest;
      if (Terminated()) break;
    }
  }
  // Left and Width are not changed in this function, so only Top and Height are put back.
  for (int i = 0; i < count; ++i) {
    TkdView* o = ObjectAt(band, i);
    o->Top = o->SplitSaveRect[1];
    o->Height = o->SplitSaveRect[3];
    o->Selected = 0;
  }
  page.CurY += band.ActualHeight;
}

namespace {

// Prints the band's table row once when one of its objects belongs to a
// table band.
void TableRowCheck(TkdBand& band) {
  if (HasTableObjects(band)) DrawTableRow(band);
}

}  // namespace

// Places and draws one band, then puts band.Top back. Flowing bands are placed at CurY. A
// stretching band is measured, its objects are pushed below grown memos, and it is fit-checked
// with the measured height and drawn in the rpDrawMeasured pass; afterwards the pushed objects get
// their template Tops back. A fixed band is fit-checked with its template height and drawn in the
// rpDraw pass. Split bands go to DrawSplit, which moves CurY itself; otherwise CurY advances by
// the drawn height unless sub-reports took over.
void DrawBandBody(TkdBand& band) {
  if (band.Objects.Count() == 0) return;
  TkdPage& page = *band.Page;
  const bool flowing = IsFlowing(band.Kind);
  // A band printed by a break is placed where the break puts it.
  const bool fitCheck = flowing && !TkdPageBreakScope::Active();
  const int32_t savedTop = band.Top;
  if (flowing) band.Top = page.CurY;
  if (band.Stretch) {
    int32_t height = MeasureBand(band);
    // PushDownObjects needs every object marked as not yet pushed.
    for (int i = 0; i < band.Objects.Count(); ++i) ObjectAt(band, i)->PushedFromTop = -1;
    PushDownObjects(band, height);
    band.ActualHeight = height;
    if (!band.Split) {
      if (fitCheck) CheckPageBreak(band, band.Top, height, false);
      // The break may have moved CurY to a new column or page.
      if (flowing) band.Top = page.CurY;
    }
    if (band.Split) {
      DrawSplit(band, rpDrawMeasured);
    } else {
      const bool handedOver = DrawBandObjects(band, rpDrawMeasured);
      TableRowCheck(band);
      if (!handedOver) page.CurY += height;
    }
    for (int i = 0; i < band.Objects.Count(); ++i) {
      TkdView* o = ObjectAt(band, i);
      if (o->PushedFromTop != -1) {
        o->Top = o->PushedFromTop;
        o->PushedFromTop = -1;
      }
    }
  } else {
    if (flowing) {
      if (!band.Split && fitCheck) CheckPageBreak(band, band.Top, band.Height, false);
      band.Top = page.CurY;
    }
    if (band.Split) {
      band.ActualHeight = MeasureBand(band);
      DrawSplit(band, rpDrawMeasured);
    } else {
      const bool handedOver = DrawBandObjects(band, rpDraw);
      TableRowCheck(band);
      if (flowing && !handedOver) page.CurY += band.Height;
    }
  }
  band.Top = savedTop;
}

// The height a band will take: the summed measured heights of the band and every band after it
// when it prints with its chain, otherwise the measured height of a stretching band or the
// template height. Measuring raises the draw events of every memo measured.
int32_t CalcBandHeight(TkdBand& band) {
  if (PrintsWithChain(band)) {
    int32_t sum = 0;
    for (TkdBand* b = &band; b; b = b->NextBand) sum += MeasureBand(*b);
    return sum;
  }
  return band.Stretch ? MeasureBand(band) : band.Height;
}

// Prints one band with its view's draw events around it. It returns true when the band did not fit
// at CurY (a break was taken, or on a page used as a sub-report the band was left undrawn), when
// it filled empty space, or when SubReportsDone was cleared during drawing. A band whose view is
// hidden is skipped, and a band with no objects returns false.
bool DrawBand(TkdBand& band) {
  TkdPage& page = *band.Page;
  const bool hasObjects = band.Objects.Count() > 0;
  TkdView* view = band.View;
  const bool raise = view && hasObjects;
  // Raised before the Visible test, so the application's handler can hide the band for this print.
  if (raise) RaiseDrawObject(view);

  bool result = false;
  if (view && !view->Visible) {
    // Hidden by the application: skipped whole.
  } else if (band.FillingEmpty) {
    TCanvas* canvas = Engine().CurrentCanvas;
    const int32_t shift = (page.ColumnWidth + page.ColumnGap) * page.ColumnIndex;
    for (int i = 0; i < band.Objects.Count(); ++i) {
      TkdView* o = ObjectAt(band, i);
      const int32_t savedLeft = o->Left;
      const int32_t savedTop = o->Top;
      o->Top += page.CurY;
      o->Left += shift;
      o->Height = o->SavedHeight;
      o->Canvas = canvas;
      o->PaintBackground();
      o->PaintBorder();
      o->Top = savedTop;
      o->Left = savedLeft;
    }
    page.CurY += band.Height;
    result = true;
  } else {
    // A column break sets CurY back to this y and prints the header again.
    if (band.Kind == bkColumnHeader) page.ColumnTop = page.CurY;
    // A page footer sits at the bottom limit whatever CurY is.
    if (band.Kind == bkPageFooter) band.Top = page.BottomLimit;
    if (!hasObjects) return false;

    // A footer shows the last record of what it closes while the source
    // already stands on the next one.
    TkdBand* stepped = nullptr;
    // When the source is at Eof, no step is taken.
    if (TkdBand* data = ClosedDataBand(band); data && data->DataSource && !data->DataSource->Eof()) {
      data->DataSource->Prior();
      DoDataSetWork(data, dwoPrior);
      stepped = data;
    }

    bool draw = true;
    // Breaks and split bands skip this test; for a chain, the whole chain's height is tested, and
    // 10000 forces the break.
    if (IsFlowing(band.Kind) && !TkdPageBreakScope::Active() && !band.Split &&
        page.CurY + CalcBandHeight(band) > page.BottomLimit) {
      result = true;
      // On a page used as a sub-report, the band is not drawn, and the true result tells the
      // caller it did not fit.
      if (page.UsedAsSubReport)
        draw = false;
      else
        CheckPageBreak(band, 0, 10000, false);
    }
    if (draw) {
      band.SubReportsDone = 1;
      if (PrintsWithChain(band)) {
        for (TkdBand* b = &band; b; b = b->NextBand) DrawBandBody(*b);
      } else {
        DrawBandBody(band);
        // Data bands and group headers do not take a new page after them here.
        if (band.NewPageAfter && !IsLevelDataKind(band.Kind) && band.Kind != bkGroupHeader) NewPage(page);
      }
      if (!band.SubReportsDone) result = true;
    }
    // Moves the data source forward again, to where it stood before the footer.
    if (stepped) {
      stepped->DataSource->Next();
      DoDataSetWork(stepped, dwoNext);
    }
  }
  if (raise) RaiseDrawedObject(view);
  return result;
}
