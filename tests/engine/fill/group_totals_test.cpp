// Small grouped list reports built in code and built for real, read back from
// what their prepared pages show: the rows, the group headers and the totals
// of the group footers at every nesting depth.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "listreport_fixture.h"

namespace {

using Shown = std::vector<std::pair<std::string, long long>>;

// One group level: its condition as the template writes it, and the same key
// worked out here from a record (group, price).
struct GroupLevel {
  const char* condition;
  std::function<std::string(const std::string&, int)> key;
};

const GroupLevel kByGroup = {"[Gruppo]", [](const std::string& g, int) { return g; }};
const GroupLevel kByTens = {"[Prezzo] div 10", [](const std::string&, int p) { return std::to_string(p / 10); }};
const GroupLevel kByHundreds = {"[Prezzo] div 100",
                                [](const std::string&, int p) { return std::to_string(p / 100); }};

class GroupTotalsTest : public ListReportTest {
 protected:
  // On the page: a group header per level, outermost first, showing the
  // price of its group's first record ("H0" the innermost); the data band
  // ("R"); a group footer per level, innermost first, with COUNT(), SUM and
  // MAX ("C0", "S0", "X0" the innermost); a master footer with the run's
  // count and sum ("MC", "MS").
  // With lineNumbers, the headers and the data band show their LINE# and
  // LINETHROUGH# too ("HL0", "HT0", "RL", "RT"), and the data band CURRENT#
  // ("RC").
  void GroupedPage(TkdPage& page, const std::vector<GroupLevel>& levels, bool lineNumbers = false) {
    const int n = int(levels.size());
    for (int i = 0; i < n; ++i) {
      const int top = 20 + 30 * i;
      AddBand(page, bkGroupHeader, top, 20)->FormatText = levels[size_t(i)].condition;
      const std::string l = std::to_string(n - 1 - i);
      PageText(page, top, 0, "H" + l, "Prezzo");
      if (lineNumbers) {
        PageText(page, top, 120, "HL" + l, "LINE#");
        PageText(page, top, 240, "HT" + l, "LINETHROUGH#");
      }
    }
    AddBand(page, bkMasterData, 200, 20, "Dati");
    PageText(page, 200, 0, "R", "Prezzo");
    if (lineNumbers) {
      PageText(page, 200, 120, "RL", "LINE#");
      PageText(page, 200, 240, "RT", "LINETHROUGH#");
      PageText(page, 200, 360, "RC", "CURRENT#");
    }
    for (int level = 0; level < n; ++level) {
      const int top = 240 + 30 * level;
      AddBand(page, bkGroupFooter, top, 20);
      const std::string l = std::to_string(level);
      PageText(page, top, 0, "C" + l, "COUNT()");
      PageText(page, top, 120, "S" + l, "SUM([Prezzo])");
      PageText(page, top, 240, "X" + l, "MAX([Prezzo])");
    }
    AddBand(page, bkMasterFooter, 400, 20);
    PageText(page, 400, 0, "MC", "COUNT()");
    PageText(page, 400, 120, "MS", "SUM([Prezzo])");
  }
  void PageText(TkdPage& page, int top, int x, const std::string& key, const std::string& expression) {
    AddMemo(page, x, top, 110, 20)->Lines.Add(key + "=[" + expression + "]");
  }
  // What every prepared page shows, page after page.
  Shown AllValues() const {
    Shown all;
    for (int p = 0; p < PageCount(); ++p) {
      const Shown page = Values(p);
      all.insert(all.end(), page.begin(), page.end());
    }
    return all;
  }

  // What GroupedPage shows over the records, worked out from the records.
  static Shown Expected(const std::vector<int>& prices, const std::vector<const char*>& groups,
                        const std::vector<GroupLevel>& levels) {
    const int n = int(levels.size());
    auto key = [&](size_t r, int i) { return levels[size_t(i)].key(groups[r], prices[r]); };
    Shown shown;
    std::vector<size_t> first(size_t(n), 0);  // per level from the outside
    long long runCount = 0, runSum = 0;
    for (size_t r = 0; r < prices.size(); ++r) {
      // The outermost level whose group starts with this record.
      int from = n;
      for (int i = 0; i < n && from == n; ++i)
        if (r == 0 || key(r, i) != key(r - 1, i)) from = i;
      for (int i = from; i < n; ++i) {
        first[size_t(i)] = r;
        shown.emplace_back("H" + std::to_string(n - 1 - i), prices[r]);
      }
      shown.emplace_back("R", prices[r]);
      ++runCount;
      runSum += prices[r];
      // The outermost level whose group ends after this record.
      int to = n;
      for (int i = 0; i < n && to == n; ++i)
        if (r + 1 == prices.size() || key(r, i) != key(r + 1, i)) to = i;
      if (to == n) continue;
      shown.emplace_back("MC", runCount);
      shown.emplace_back("MS", runSum);
      for (int i = n - 1; i >= to; --i) {
        long long count = 0, sum = 0, max = 0;
        for (size_t k = first[size_t(i)]; k <= r; ++k, ++count) {
          sum += prices[k];
          max = std::max<long long>(max, prices[k]);
        }
        const std::string l = std::to_string(n - 1 - i);
        shown.emplace_back("C" + l, count);
        shown.emplace_back("S" + l, sum);
        shown.emplace_back("X" + l, max);
      }
    }
    shown.emplace_back("MC", runCount);
    shown.emplace_back("MS", runSum);
    return shown;
  }
};

struct GroupCase {
  const char* name;
  std::vector<int> prices;
  std::vector<const char*> groups;
  std::vector<GroupLevel> levels;
};

std::vector<GroupCase> OneLevelCases() {
  return {
      {"groups of one record at both ends", {5, 1, 2, 7}, {"A", "B", "B", "C"}, {kByGroup}},
      {"one group only", {4, 5, 6}, {"A", "A", "A"}, {kByGroup}},
      {"every group one record", {4, 5, 6}, {"A", "B", "C"}, {kByGroup}},
      {"one record", {9}, {"A"}, {kByGroup}},
  };
}

std::vector<GroupCase> NestedCases() {
  return {
      {"two levels", {1, 2, 11, 12, 13, 3, 21}, {"A", "A", "A", "A", "B", "B", "B"}, {kByGroup, kByTens}},
      {"outer groups of one record at both ends", {5, 1, 2, 7}, {"A", "B", "B", "C"}, {kByGroup, kByTens}},
      {"three levels",
       {101, 102, 111, 150, 151, 203, 5, 6, 16},
       {"A", "A", "A", "A", "A", "A", "B", "B", "B"},
       {kByGroup, kByHundreds, kByTens}},
  };
}

// COUNT() in a group footer counts the records of its own group at every
// nesting depth, as SUM and MAX there do: an inner group's break does not
// restart the outer footer's count.
TEST_F(GroupTotalsTest, CountInAGroupFooterCountsItsOwnGroupAtEveryDepth) {
  for (const GroupCase& c : NestedCases()) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows(c.prices, c.groups);
    GroupedPage(Page(), c.levels);
    Build();
    ASSERT_EQ(PageCount(), 1);
    EXPECT_EQ(Values(0), Expected(c.prices, c.groups, c.levels));
    TearDown();
  }
}

// A page printed as a sub-report shows its groups as the same page printed
// as the report: every record once and in order, each group with its own
// header showing its first record and its own footer showing its totals, the
// line numbers counted as the report counts them.
TEST_F(GroupTotalsTest, SubReportGroupsPrintAsTheSamePageDoesAsTheReport) {
  std::vector<GroupCase> cases = OneLevelCases();
  for (const GroupCase& c : NestedCases()) cases.push_back(c);
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows(c.prices, c.groups);
    GroupedPage(Page(), c.levels, true);
    Build();
    const Shown report = AllValues();
    TearDown();

    SetUp();
    Rows(c.prices, c.groups);
    AddBand(Page(), bkReportTitle, 20, 40);
    PageText(Page(), 20, 0, "T", "PAGE#");
    AddSubReport(Page(), 1, 0, 40);
    GroupedPage(*Pages().Add(), c.levels, true);
    Build();
    Shown sub = AllValues();
    ASSERT_FALSE(sub.empty());
    EXPECT_EQ(sub.front(), std::make_pair(std::string("T"), 1LL));
    sub.erase(sub.begin());
    EXPECT_EQ(sub, report);
    TearDown();

    // The report itself shows the groups the records make.
    Shown expected = Expected(c.prices, c.groups, c.levels);
    Shown withoutLineNumbers;
    for (const auto& shown : report) {
      const std::string& key = shown.first;
      const bool lineNumber = key == "RL" || key == "RT" || key == "RC" || key.rfind("HL", 0) == 0 ||
                              key.rfind("HT", 0) == 0;
      if (!lineNumber) withoutLineNumbers.push_back(shown);
    }
    EXPECT_EQ(withoutLineNumbers, expected);
  }
}

// Groups that meet the end of a page or column inside a sub-report print on
// the same pages as the same page built as the report: a group broken by a
// page end, a group footer after filler rows, in one column and in two.
TEST_F(GroupTotalsTest, SubReportGroupsMeetTheEndOfAPageAsTheReportDoes) {
  struct Case {
    const char* name;
    bool fillList;
    int columns;
  };
  const Case cases[] = {
      {"groups longer than a page", false, 1},
      {"groups longer than a column, two columns", false, 2},
      {"filler rows before each group footer", true, 1},
      {"filler rows before each group footer, two columns", true, 2},
  };
  std::vector<int> prices;
  std::vector<const char*> groups;
  for (const auto& [group, count] : {std::pair{"A", 30}, {"B", 70}, {"C", 3}, {"D", 1}})
    for (int k = 0; k < count; ++k) {
      prices.push_back(int(prices.size()) + 1);
      groups.push_back(group);
    }
  auto grouped = [&](TkdPage& page, const Case& c) {
    page.ColumnCount = c.columns;
    GroupedPage(page, {kByGroup});
    for (int i = 0; i < page.ObjectCount(); ++i)
      if (auto* band = dynamic_cast<TkdBandView*>(page.Object(i)); band && band->BandKind() == bkMasterData)
        band->Options = c.fillList ? boFillList : 0;
  };
  auto pages = [this] {
    std::vector<Shown> shown;
    for (int p = 0; p < PageCount(); ++p) shown.push_back(Values(p));
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Rows(prices, groups);
    grouped(Page(), c);
    Build();
    const std::vector<Shown> report = pages();
    ASSERT_GE(report.size(), 2u);
    if (c.fillList) {
      // The rows fill each group's last page or column down to its footers:
      // every page starts with a group or its rows, never with footers left
      // over from the page before (the master footer that the end of the
      // data prints once more included).
      for (const Shown& page : report) {
        ASSERT_FALSE(page.empty());
        EXPECT_THAT(page.front().first, ::testing::AnyOf("H0", "R")) << ::testing::PrintToString(page);
      }
    }
    TearDown();

    SetUp();
    Rows(prices, groups);
    AddBand(Page(), bkReportTitle, 20, 20);
    AddSubReport(Page(), 1, 0, 20);
    grouped(*Pages().Add(), c);
    Build();
    EXPECT_EQ(pages(), report);
    TearDown();
  }
}

}  // namespace
