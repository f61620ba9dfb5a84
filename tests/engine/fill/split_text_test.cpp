// Stretched texts in bands that split over the ends of pages and columns,
// built for real through PrepareReport and read back from what the prepared
// pages show: every line once, in order, whole, inside a part of its frame;
// no text over another; the same pages whether the page count is counted
// first or not, and a page count that is the pages drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "engine/fill/BandPrinting.h"
#include "engine/fill/ProgressForm.h"
#include "platform/graphics/emf/EmfEnumerate.h"
#include "shown_texts.h"

namespace {

// A text as a prepared page shows it.
struct PageText {
  int page;
  std::string text;
  TRect bounds;
};

std::ostream& operator<<(std::ostream& os, const PageText& t) {
  return os << "'" << t.text << "'@" << t.page + 1 << "(" << t.bounds.Left << "," << t.bounds.Top << "-"
            << t.bounds.Right << "," << t.bounds.Bottom << ")";
}

// The report of the tests below: a title that leaves `start` pixels of the
// first column to the band (none when the band has all of it), then one record whose stretched band splits,
// holding the text "A" of `lines` lines ("a001", ...) and, 2 pixels below
// it, the text "B" of `below` lines ("b001", ...); after the record, `rows`
// rows of 30 pixels ("r01", ...) and the report footer "Fine". Every page
// after the first shows its header "H<page>", and every page its footer
// "TP=<page count>".
struct SplitTemplate {
  const char* name;
  int lines = 100;
  int below = 0;
  int32_t alignment = maLeft | maTop;
  int frame = 0;  // the width of a frame of four lines round each text; none when 0
  bool turned = false;
  int columns = 1;
  int start = 200;
  int rows = 0;
  // A sub-report beside the texts prints two rows ("S1", "S2") once the
  // texts have printed.
  bool subReport = false;
  // The text "A" does not stretch: its frame keeps this height, however few
  // its lines (0: it stretches).
  int frameHeight = 0;
  // The band is the report's last: no report footer follows it.
  bool last = false;
};

class SplitTextTest : public BuildDriverFixture {
 protected:
  // Where a text object was drawn: its frame on a prepared page.
  struct Part {
    std::string name;
    int page;
    TRect frame;
  };

  // The text's lines: prefix and a number of three digits.
  static std::vector<std::string> Lines(char prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
      const std::string number = std::to_string(i);
      lines.push_back(prefix + std::string(3 - std::min<size_t>(3, number.size()), '0') + number);
    }
    return lines;
  }

  // The room of the first column below the page header and above the page
  // footer.
  int Room() {
    Pages().CreateBands();
    const int room = Page().BottomEdge() - Page().TopEdge();
    Pages().FreeBands();
    return room;
  }

  TkdMemoView* SplitText(TkdPage& page, const SplitTemplate& t, const char* name, int top, int lines) {
    const bool fixed = t.frameHeight > 0 && name[0] == 'A';
    TkdMemoView* memo = AddMemo(page, 0, top, t.turned ? 20 : 120, fixed ? t.frameHeight : t.turned ? 160 : 20);
    memo->Name = name;
    memo->Font.SetName("Courier New");
    memo->Options = fixed ? 0 : moStretch;
    memo->Alignment = t.alignment | (t.turned ? maRotated : 0);
    if (t.frame > 0) {
      memo->BorderWidth = t.frame;
      memo->BorderLines = frAll;
    }
    for (const std::string& line : Lines(char(name[0] - 'A' + 'a'), lines)) memo->Lines.Add(line);
    return memo;
  }

  // Makes the template; the text "A".
  TkdMemoView* Make(const SplitTemplate& t) {
    TkdPage& page = Page();
    page.ColumnCount = t.columns;
    page.PageHeaderOnFirst = 0;
    AddBand(page, bkPageHeader, 10, 20);
    TkdMemoView* header = AddMemo(page, 0, 10, 60, 20);
    header->Name = "Testata";
    header->Lines.Add("H[PAGE#]");
    AddBand(page, bkPageFooter, 5000, 20);
    AddMemo(page, 0, 5000, 80, 20)->Lines.Add("TP=[TOTALPAGES]");
    const int room = Room();
    if (t.start < room) {
      AddBand(page, bkReportTitle, 40, room - t.start);
      AddMemo(page, 0, 40, 60, 20)->Lines.Add("Titolo");
    }
    const int top = 40 + room;
    Counted("Dati", 1);
    // The band holds both texts.
    const int textHeight = t.frameHeight > 0 ? t.frameHeight : t.turned ? 160 : 20;
    AddBand(page, bkMasterData, top, t.below > 0 ? 2 * textHeight + 2 : textHeight, "Dati")->Options =
        boStretch | boSplit;
    TkdMemoView* text = SplitText(page, t, "A", top, t.lines);
    if (t.subReport) {
      TkdPage& sub = *Pages().Add();
      Counted("Sotto", 2);
      AddBand(sub, bkMasterData, 50, 20, "Sotto");
      AddMemo(sub, sub.LeftEdge(), 50, 60, 20)->Lines.Add("S[LINE#]");
      AddSubReport(page, Pages().Count() - 1, 300, top);
    }
    if (t.below > 0) SplitText(page, t, "B", top + textHeight + 2, t.below);
    if (t.rows > 0) {
      Counted("Righe", t.rows);
      AddBand(page, bkDetailData, top + 1000, 30, "Righe");
      AddMemo(page, 0, top + 1000, 60, 20)->Lines.Add("r[LINE#]");
    }
    if (!t.last) {
      AddBand(page, bkReportFooter, top + 2000, 20);
      AddMemo(page, 0, top + 2000, 60, 20)->Lines.Add("Fine");
    }
    report_->OnDrawObject = [this](TkdView* view) {
      const auto* memo = dynamic_cast<const TkdMemoView*>(view);
      if (!memo || (memo->Name != "A" && memo->Name != "B") || memo->RenderPass == rpMeasure ||
          Engine().SuppressOutput)
        return;
      parts_.push_back({std::string(memo->Name), report_->EMFPages->Count() - 1,
                        TRect(view->Left, view->Top, view->Left + view->Width, view->Top + view->Height)});
    };
    return text;
  }

  // Every text the prepared pages show, page by page in the order drawn.
  std::vector<PageText> Shown() const {
    std::vector<PageText> shown;
    for (int p = 0; p < report_->EMFPages->Count(); ++p)
      for (ShownText& t : ShownTexts(*report_->EMFPages->Pages(p)))
        // A text clipped away whole shows nothing.
        if (t.bounds.Right >= t.bounds.Left && t.bounds.Bottom >= t.bounds.Top) shown.push_back({p, t.text, t.bounds});
    return shown;
  }

  // What every report of the template must show; counted: its page count
  // was counted first; cancelled: Cancel was pressed while the text printed
  // (its sub-report then prints no rows).
  void ExpectWhole(const SplitTemplate& t, bool counted = true, bool cancelled = false) {
    const std::vector<PageText> shown = Shown();
    const int pages = report_->EMFPages->Count();
    std::map<char, std::vector<std::string>> texts;
    std::map<char, std::vector<PageText>> lines;
    for (const PageText& s : shown) {
      texts[s.text.rfind("TP=", 0) == 0 ? 'P' : s.text[0]].push_back(s.text);
      if (s.text[0] == 'a' || s.text[0] == 'b') lines[s.text[0]].push_back(s);
    }
    EXPECT_EQ(texts['a'], Lines('a', t.lines));
    EXPECT_EQ(texts['b'], Lines('b', t.below));
    std::vector<std::string> rows;
    for (int r = 1; r <= t.rows; ++r) rows.push_back("r" + std::to_string(r));
    EXPECT_EQ(texts['r'], rows);
    if (!cancelled) {
      const std::vector<std::string> subRows = t.subReport ? std::vector<std::string>{"S1", "S2"} : std::vector<std::string>{};
      EXPECT_EQ(texts['S'], subRows);
    }
    EXPECT_EQ(texts['F'], t.last ? std::vector<std::string>{} : std::vector<std::string>{"Fine"});
    std::vector<std::string> headers, footers;
    for (int p = 1; p <= pages; ++p) {
      if (p > 1) headers.push_back("H" + std::to_string(p));
      footers.push_back("TP=" + std::to_string(pages));
    }
    EXPECT_EQ(texts['H'], headers);
    // No page shows only its header and footer.
    std::vector<bool> holds(size_t(std::max(pages, 0)), false);
    for (const PageText& s : shown)
      if (s.text[0] != 'H' && s.text.rfind("TP=", 0) != 0) holds[size_t(s.page)] = true;
    for (int p = 0; p < pages; ++p) EXPECT_TRUE(holds[size_t(p)]) << "page " << p + 1 << " shows nothing of the report";
    if (counted) {
      EXPECT_EQ(texts['P'], footers);
    }

    // Each line whole, inside a part of its text's frame: its bounds as
    // large as every other line's of its text.
    for (const auto& [prefix, of] : lines) {
      const std::string name(1, char(prefix - 'a' + 'A'));
      for (const PageText& line : of) {
        EXPECT_EQ(line.bounds.Right - line.bounds.Left, of[0].bounds.Right - of[0].bounds.Left) << line << " cut";
        EXPECT_EQ(line.bounds.Bottom - line.bounds.Top, of[0].bounds.Bottom - of[0].bounds.Top) << line << " cut";
        const bool inAPart = std::any_of(parts_.begin(), parts_.end(), [&](const Part& part) {
          const TRect& b = line.bounds;
          return part.name == name && part.page == line.page && b.Left >= part.frame.Left &&
                 b.Right <= part.frame.Right && b.Top >= part.frame.Top && b.Bottom <= part.frame.Bottom;
        });
        EXPECT_TRUE(inAPart) << line << " outside the frame of " << name;
      }
    }
    // No text over another.
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const TRect& a = shown[i].bounds;
        const TRect& b = shown[j].bounds;
        if (shown[i].page == shown[j].page && a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom &&
            b.Top < a.Bottom)
          ADD_FAILURE() << shown[i] << " over " << shown[j];
      }
  }

  // Builds the template counting the pages first, then without: both give
  // the same pages, but for the count their footers show.
  void BuildBothWays(const SplitTemplate& t) {
    Make(t);
    parts_.clear();
    report_->DoublePass = -1;
    ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    ASSERT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
    ExpectWhole(t);
    std::vector<std::string> counted = PreparedPageTexts(*report_->EMFPages);
    report_->DoublePass = 0;
    parts_.clear();
    ASSERT_TRUE(report_->PrepareReport()) << Engine().BuildErrorText;
    std::vector<std::string> drawn = PreparedPageTexts(*report_->EMFPages);
    // Without the count, TOTALPAGES shows no number of pages.
    for (std::vector<std::string>* texts : {&counted, &drawn})
      for (std::string& page : *texts) page = page.substr(0, page.rfind(" TP="));
    EXPECT_EQ(drawn, counted);
  }

  std::vector<Part> parts_;
};

// Texts that run over one to five pages or columns, in every alignment, in
// wide frames, turned, with a text below them and rows after them.
TEST_F(SplitTextTest, EveryLinePrintsOnceWholeAndInItsFrame) {
  const SplitTemplate cases[] = {
      {"one part", 8},
      {"two parts", 80},
      {"five parts", 300},
      {"five parts, a text below", 300, 20},
      {"five parts, a text below, right", 300, 20, maRight},
      {"five parts, a text below, centred", 300, 20, maCenter},
      {"five parts, a text below, middle", 300, 20, maMiddle},
      {"five parts, a text below, bottom", 300, 20, maBottom},
      {"three parts, a text below, a frame of 10", 150, 20, maLeft, 10},
      {"five parts in 3 columns, a text below", 300, 20, maLeft, 0, false, 3},
      {"two parts in 3 columns, a text below, a frame of 10", 80, 20, maLeft, 10, false, 3},
      {"a frame of 10, starting 18 px above the end", 70, 0, maLeft, 10, false, 1, 18},
      {"a frame of 10, starting 22 px above the end", 70, 0, maLeft, 10, false, 1, 22},
      {"a frame of 10, starting 27 px above the end", 70, 0, maLeft, 10, false, 1, 27},
      {"a frame of 10 in 3 columns, starting 20 px above the end", 70, 20, maLeft, 10, false, 3, 20},
      // Its line fits; what crosses the end is the rest of its frame, which
      // has no line left to show and so ends the report on this page.
      {"the last band, one line in a taller frame crossing the end by 2 px", 1, 0, maLeft, 0, false, 1, 28, 0, false,
       30, true},
      {"the last band, one line in a taller frame crossing the end by 10 px", 1, 0, maLeft, 0, false, 1, 20, 0,
       false, 30, true},
      {"turned, crossing the end", 10, 0, maLeft, 0, true, 1, 100},
      {"turned, crossing the end of a column", 10, 0, maLeft, 0, true, 3, 100},
      {"turned in a frame of 10, a turned text below", 10, 10, maLeft, 10, true, 1, 100},
      {"rows after a text of two parts", 70, 0, maLeft, 0, false, 1, 200, 33},
      // Its last part alone pushes the last row and the footer onto a third
      // page.
      {"rows after a text of two parts from the top of the page", 70, 0, maLeft, 0, false, 1, 5000, 31},
      {"rows after a text of five parts in 3 columns", 300, 0, maLeft, 0, false, 3, 200, 33},
      {"a sub-report beside a text of three parts and a text below", 150, 20, maLeft, 0, false, 1, 200, 0, true},
  };
  for (const SplitTemplate& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    BuildBothWays(c);
    TearDown();
  }
}

// A turned text taller than any page can hold: the build ends with the
// error that names its band, rather than printing it cut off.
TEST_F(SplitTextTest, ATurnedTextNoPageHoldsEndsTheBuildNamingItsBand) {
  SplitTemplate t{"turned, taller than a page", 10, 0, maLeft, 0, true};
  Make(t)->Height = 3000;
  report_->ShowProgress = false;
  report_->PrepareReport();
  EXPECT_EQ(Engine().BuildErrorFlag, 1);
  EXPECT_THAT(std::string(Engine().BuildErrorText), testing::HasSubstr(NoRoomForBandText));
}

// Cancel pressed while the break after the first part of a split text opens
// the next page: the record that has begun prints whole, every line once,
// and the report footer below it; no page shows only its header. A
// sub-report in the band takes over no more after Cancel, and opens no page.
TEST_F(SplitTextTest, CancelWhileASplitTextGoesOnPrintsTheRecordWhole) {
  for (const bool dialog : {false, true}) {
    for (const bool subReport : {false, true}) {
      SCOPED_TRACE(std::string(dialog ? "under the dialog" : "without the dialog") +
                   (subReport ? ", a sub-report beside the text" : ""));
      SetUp();
      SplitTemplate t{"a text of two parts from the top of the page", 100, 0, maLeft, 0, false, 1, 5000};
      t.subReport = subReport;
      Make(t);
      report_->ShowProgress = dialog;
      const auto parts = report_->OnDrawObject;
      report_->OnDrawObject = [&](TkdView* view) {
        parts(view);
        if (view->Name != "Testata" || report_->EMFPages->Count() != 2) return;
        if (dialog)
          Form().Button1()->click();
        else
          report_->Terminated = true;  // what Cancel does
      };
      report_->PrepareReport();
      report_->OnDrawObject = nullptr;
      report_->ShowProgress = false;
      EXPECT_EQ(Engine().BuildErrorFlag, 0) << Engine().BuildErrorText;
      EXPECT_EQ(report_->EMFPages->Count(), 2);
      ExpectWhole(t, false, true);
      TearDown();
    }
  }
}

}  // namespace
