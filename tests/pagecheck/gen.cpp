// Templates a user could make, from a seed. The choices are weighted towards
// the meetings where faults hide: a band at the end of a page, a page that
// goes on on a nearly full one, a sub-report near a break. Objects within a
// band never overlap and every text fits its object, so any text printed
// over another is the page flow's doing.
#include <algorithm>
#include <sstream>

#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/MemoView.h"
#include "engine/model/View.h"
#include "model.h"

namespace pagecheck {

namespace {

// The height of one line of the texts' font (Arial 10) and the room its
// widest line needs; generous, so that a text never needs more than its box.
constexpr int kLineH = 17;
constexpr int kTextW = 110;
constexpr int kTextH = 20;
constexpr int kSlotGap = 6;

struct Gen {
  Rng rng;
  Desc d;
  explicit Gen(uint64_t seed) : rng(seed) { d.seed = seed; }

  // ---- data -------------------------------------------------------------
  int NewSource(int records, int master = -1) {
    SourceDesc s;
    s.name = std::string(1, char('A' + d.sources.size()));
    s.master = master;
    const int groupRun = rng.Between(1, 6);
    int grp = 0;
    auto add = [&](int key) {
      const int id = int(s.records.size()) + 1;
      if (rng.Below(groupRun) == 0 && !s.records.empty()) grp += rng.Between(1, 2);
      s.records.push_back({id, rng.Between(1, 99), grp, key});
    };
    if (master < 0) {
      for (int i = 0; i < records; ++i) add(0);
    } else {
      // Details of each master record: none for some, several for others.
      for (const auto& m : d.sources[size_t(master)].records) {
        const int n = rng.Chance(25) ? 0 : rng.Between(1, std::max(1, records));
        for (int i = 0; i < n; ++i) add(m.id);
      }
    }
    if (master < 0 && !s.records.empty() && rng.Chance(25)) {
      switch (rng.Below(4)) {
        case 0:
          s.range = RangeKind::Counted;
          s.count = rng.Between(1, int(s.records.size()) + 2);
          break;
        case 1:
          s.range = RangeKind::FromCurrent;
          s.current = rng.Between(1, int(s.records.size()));
          break;
        case 2:
          s.range = RangeKind::ToCurrent;
          s.current = rng.Between(1, int(s.records.size()));
          break;
        default:
          s.range = RangeKind::Filtered;
          s.filterBelow = rng.Between(10, 90);
          break;
      }
    }
    d.sources.push_back(s);
    return int(d.sources.size()) - 1;
  }
  // A record count near a multiple of what a page holds, or a few.
  int Records(int perPage) {
    const int r = rng.Below(100);
    if (r < 8) return 0;
    if (r < 35) return rng.Between(1, 5);
    const int k = rng.Between(1, 3);
    return std::clamp(perPage * k + rng.Between(-3, 3), 1, 300);
  }

  // ---- objects ----------------------------------------------------------
  TextDesc Text(TextKind kind, int left, int top) {
    TextDesc t;
    t.kind = kind;
    t.left = left;
    t.top = top;
    if (rng.Chance(30)) {
      t.frame = uint16_t(rng.Chance(50) ? frAll : rng.Between(1, 15));
      t.frameWidth = rng.Chance(80) ? 1 : 2;
    }
    t.height = kTextH + 2 * t.frameWidth;
    return t;
  }
  // A text of several lines: stretched (in a stretched band), cut across
  // pages in a split band, in every alignment, framed, or turned.
  TextDesc LinesText(int left, int top, bool split, bool stretchBand) {
    TextDesc t;
    t.kind = TextKind::Lines;
    t.left = left;
    t.top = top;
    t.lines = split ? (rng.Chance(50) ? rng.Between(2, 12) : rng.Between(20, 140)) : rng.Between(2, 6);
    t.align = rng.Below(4) | (rng.Below(3) << 3);
    if (rng.Chance(45)) {
      t.frame = uint16_t(rng.Chance(60) ? frAll : rng.Between(1, 15));
      const int widths[] = {1, 2, 3, 5, 10};
      t.frameWidth = widths[rng.Below(5)];
    }
    t.stretch = stretchBand && rng.Chance(split ? 90 : 60);
    t.rotated = !split || rng.Chance(15) ? rng.Chance(12) : false;
    const int inset = 2 * t.frameWidth + 6;
    if (t.rotated) {
      // Turned lines run upwards: the box is as wide as the lines are many.
      t.lines = std::min(t.lines, 6);
      t.width = t.lines * kLineH + inset;
      t.height = 80 + inset;
    } else {
      t.width = kTextW;
      t.height = t.stretch ? kTextH + inset : t.lines * kLineH + inset;
    }
    return t;
  }

  // ---- pages ------------------------------------------------------------
  struct Slots {
    int left, right, x;
  };

  // Fills a band with texts and sub-reports, left to right, within [left,
  // right); returns the lowest object bottom.
  int FillBand(BandDesc& b, int pageIndex, int left, int right, int depth, bool dataBand, bool repeated) {
    int x = left;
    int bottom = 0;
    const bool split = (b.options & boSplit) != 0;
    const bool stretch = (b.options & boStretch) != 0;
    int slot = 0;
    while (x + kTextW <= right) {
      const int room = right - x;
      // A sub-report: rows printed from its object down, in a slot of its own.
      // Every band starts with a text, which tells each print of it. A page
      // footer's sub-report is cut off at the sheet's foot by design.
      if (slot > 0 && b.kind != bkPageFooter) {
        if (depth < 3 && room >= kTextW + 8 && rng.Chance(depth == 0 ? 14 : 8) && CountSubs() < 3) {
          const int width = std::min(room, rng.Chance(50) ? kTextW + 8 : 2 * kTextW + 16);
          SubDesc s;
          s.left = x;
          s.width = width;
          s.top = rng.Chance(60) ? 0 : rng.Between(2, 20);
          // Side by side over one source: the second list runs over the
          // first one's source.
          sameSource_ = -1;
          if (!b.subs.empty() && rng.Chance(40)) sameSource_ = FirstListSource(b.subs.back().page);
          s.page = NewSubPage(pageIndex, b, width, depth + 1, repeated);
          sameSource_ = -1;
          if (s.page >= 0) {
            const bool table = PlaceSubTable(s.page, pageIndex, x, right);
            b.subs.push_back(s);
            bottom = std::max(bottom, s.top + 20);
            x += width + kSlotGap;
            ++slot;
            // A table row runs to the right of its sub-report: nothing beside it.
            if (table) break;
            continue;
          }
        }
      }
      // A stack of one or two texts.
      int y = rng.Chance(70) ? 0 : rng.Between(1, 6);
      int w = kTextW;
      const int stack = rng.Chance(25) ? 2 : 1;
      for (int k = 0; k < stack; ++k) {
        TextDesc t;
        if (slot == 0 && k == 0) {
          t = Text(dataBand ? TextKind::Record : TextKind::Marker, x, y);
        } else if (!repeated && rng.Chance(stretch ? 55 : 20)) {
          t = LinesText(x, y, split, stretch);
          if (t.width > room) break;
        } else {
          const TextKind kinds[] = {TextKind::Record, TextKind::Note, TextKind::LineNo, TextKind::LineThrough,
                                    TextKind::Marker};
          TextKind kind = dataBand ? kinds[rng.Below(5)] : TextKind::Marker;
          t = Text(kind, x, y);
        }
        w = std::max(w, t.width);
        y = t.top + t.height + 2;
        bottom = std::max(bottom, t.top + t.height);
        b.texts.push_back(t);
        if (t.kind == TextKind::Lines && t.rotated) break;
      }
      x += w + kSlotGap;
      ++slot;
      if (rng.Chance(35)) break;
    }
    return bottom;
  }
  int CountSubs() const {
    int n = 0;
    for (const PageDesc& p : d.pages)
      for (const BandDesc& b : p.bands) n += int(b.subs.size());
    return n;
  }
  BandDesc Band(int kind, int height, int source = -1) {
    BandDesc b;
    b.kind = kind;
    b.height = height;
    b.source = source;
    return b;
  }

  // Adds the bands of a page: its lists, groups, headers and footers.
  // width: the room its rows have; perPage: rows of 20 a page holds.
  void FillPage(int index, int width, int depth, const BandDesc* host, bool repeated) {
    // A copy: sub-report pages made below grow the page list.
    const PageDesc page = d.pages[size_t(index)];
    const bool sub = page.subReport;
    const int left = kMarginLeft;
    // The engine makes each column a plain share of the width and adds the
    // gap on top, so the last column reaches (columns - 1) gaps past its
    // share: objects keep that much clear of each column's right edge.
    const int columnWidth = width / page.columns - page.columnGap * (page.columns - 1);
    const int right = left + columnWidth;
    std::vector<BandDesc> bands;

    // Data levels and groups.
    const int levels = repeated ? (rng.Chance(85) ? 1 : 0)
                                : std::min(3 - (depth > 1 ? 1 : 0), rng.Chance(12) ? 0 : rng.Chance(65) ? 1
                                                                                 : rng.Chance(65) ? 2 : 3);
    const int groups = levels == 0 || repeated ? 0 : rng.Chance(55) ? 0 : rng.Chance(55) ? 1 : rng.Chance(60) ? 2 : 3;
    const int rowH = rng.Between(18, 40);
    const int perPage = std::max(1, (sub ? 900 : PaperOf(page.paper, page.orientation).height - 200) / rowH);

    // Sources of the levels.
    std::vector<int> src(4, -1);
    if (levels >= 1) {
      const bool hostData = host && host->source >= 0 && IsDataBandKind(unsigned(host->kind)) && host->kind != bkTableData;
      const int r = rng.Below(100);
      if (sub && !repeated && hostData && r < 35) {
        // One print per host record: the records whose Key is its Id.
        src[1] = NewSource(rng.Between(1, 4), host->source);
      } else if (sub && !repeated && host && r < 45 && HostSource(index) >= 0) {
        // Over the list's own source, or a second source on its table.
        const int own = HostSource(index);
        if (rng.Chance(50) && d.sources[size_t(own)].master < 0 && d.sources[size_t(own)].range == RangeKind::All) {
          src[1] = own;
        } else {
          SourceDesc s = d.sources[size_t(own)];
          s.name = std::string(1, char('A' + d.sources.size()));
          s.table = d.sources[size_t(own)].table >= 0 ? d.sources[size_t(own)].table : own;
          s.range = RangeKind::All;
          d.sources.push_back(s);
          src[1] = int(d.sources.size()) - 1;
        }
      } else {
        src[1] = sameSource_ >= 0 ? sameSource_
                 : NewSource(repeated ? rng.Between(0, 3) : sub && rng.Chance(75) ? rng.Between(0, 6) : Records(perPage));
      }
      for (int l = 2; l <= levels; ++l) src[size_t(l)] = NewSource(rng.Between(1, 3), src[size_t(l - 1)]);
    }

    auto addBand = [&](int kind, int source, int levelHeight) {
      BandDesc b = Band(kind, levelHeight, source);
      const bool data = source >= 0;
      const bool rep = IsRepeatedKind(kind) || repeated;
      if (!rep) {
        if (rng.Chance(data ? 30 : 12)) b.options |= boStretch;
        if ((b.options & boStretch) && kind != bkPageHeader && rng.Chance(55)) b.options |= boSplit;
        if (data && rng.Chance(8)) b.options |= boFillList;
        if (data && kind != bkMasterData && rng.Chance(20)) b.options |= boPrintIfEmpty;
        if (data && kind == bkMasterData && rng.Chance(20)) b.options |= boPrintIfEmpty;
        if ((kind == bkMasterData || kind == bkGroupHeader || kind == bkReportTitle || kind == bkMasterFooter) &&
            rng.Chance(5))
          b.options |= boNewPage;
      }
      const bool wide = kind == bkPageHeader || kind == bkPageFooter || kind == bkBackground;
      const int bottom = FillBand(b, index, left, wide ? left + width : right, depth, data, rep);
      if (kind == bkPageFooter) {
        AddTotalsTexts(b, left + width, {TextKind::PageNo, TextKind::TotalPages, TextKind::Sum});
      } else if (kind == bkPageHeader) {
        AddTotalsTexts(b, left + width, {TextKind::PageNo});
      } else if (kind == bkGroupFooter || kind == bkMasterFooter || kind == bkReportFooter) {
        AddTotalsTexts(b, right, {TextKind::Sum, TextKind::Count});
      }
      int lowest = bottom;
      for (const TextDesc& t : b.texts) lowest = std::max(lowest, t.top + t.height);
      b.height = std::max(lowest + rng.Between(0, 6), levelHeight);
      bands.push_back(b);
    };

    if (!repeated && rng.Chance(45)) addBand(bkReportTitle, -1, 0);
    if (!sub) {
      if (rng.Chance(45)) addBand(bkPageHeader, -1, 0);
      if (rng.Chance(page.columns > 1 ? 55 : 20)) addBand(bkColumnHeader, -1, 0);
    }
    for (int g = 0; g < groups; ++g) {
      addBand(bkGroupHeader, -1, 0);
      bands.back().groupLevel = g;
      if (rng.Chance(6)) bands.back().options |= boNewPage;
    }
    const int headerKind[4] = {0, bkMasterHeader, bkDetailHeader, bkSubDetailHeader};
    const int dataKind[4] = {0, bkMasterData, bkDetailData, bkSubDetailData};
    const int footerKind[4] = {0, bkMasterFooter, bkDetailFooter, bkSubDetailFooter};
    for (int l = 1; l <= levels; ++l) {
      if (rng.Chance(35)) addBand(headerKind[l], -1, 0);
      addBand(dataKind[l], src[size_t(l)], l == 1 ? rowH : rng.Between(18, 30));
    }
    for (int l = levels; l >= 1; --l)
      if (rng.Chance(35)) addBand(footerKind[l], -1, 0);
    for (int g = groups - 1; g >= 0; --g) {
      addBand(bkGroupFooter, -1, 0);
      bands.back().groupLevel = g;
    }
    if (!sub) {
      if (rng.Chance(page.columns > 1 ? 50 : 15)) addBand(bkColumnFooter, -1, 0);
      if (rng.Chance(45)) addBand(bkPageFooter, -1, 0);
      if (rng.Chance(50)) addBand(bkReportFooter, -1, 0);
    }
    // A table row in the title or the master band.
    // A table row in a sub-report of a band every page repeats, too: the
    // band is measured before it prints.
    if (page.columns == 1 && rng.Chance(repeated ? 15 : 12)) AddTable(bands, index, left, left + width);
    d.pages[size_t(index)].bands = bands;
  }

  void AddTotalsTexts(BandDesc& b, int right, std::initializer_list<TextKind> kinds) {
    int x = b.texts.empty() ? kMarginLeft : 0;
    for (const TextDesc& t : b.texts) x = std::max(x, t.left + t.width + kSlotGap);
    for (const SubDesc& s : b.subs) x = std::max(x, s.left + s.width + kSlotGap);
    // Totals go below the band's other objects when there is no room beside.
    int y = 0;
    if (x + kTextW > right) {
      for (const TextDesc& t : b.texts) y = std::max(y, t.top + t.height + 2);
      x = kMarginLeft;
      if (!b.subs.empty()) return;  // sub-report rows take the room below
    }
    for (TextKind kind : kinds) {
      if (x + kTextW > right) break;
      if (!rng.Chance(70)) continue;
      b.texts.push_back(Text(kind, x, y));
      x += kTextW + kSlotGap;
    }
  }

  // The source of a sub-report page's first list, when it runs over all of
  // its own records.
  int FirstListSource(int page) const {
    for (const BandDesc& b : d.pages[size_t(page)].bands)
      if (b.kind == bkMasterData && b.source >= 0) {
        const SourceDesc& s = d.sources[size_t(b.source)];
        return s.master < 0 && s.range == RangeKind::All ? b.source : -1;
      }
    return -1;
  }
  // A sub-report's table row prints shifted by the sub-report's place, and
  // the engine keeps it within the sub-report page's right edge, read on
  // the page it prints on: that edge goes where the row ends there. A row
  // that would not end within the room beside the sub-report (a host of
  // several columns, a sub-report inside another, a slot too narrow) is no
  // template a user would lay out: the table goes and its cells with it,
  // the room beside the sub-report stays empty all the same. Whether the
  // sub-report page was given a table.
  bool PlaceSubTable(int subPage, int hostPage, int x, int right) {
    PageDesc& sub = d.pages[size_t(subPage)];
    int tableRight = 0;
    for (const BandDesc& b : sub.bands)
      if (b.kind == bkTableHeader || b.kind == bkTableData || b.kind == bkTableFooter)
        tableRight = std::max(tableRight, b.tableLeft + b.tableWidth);
    if (tableRight == 0) return false;
    const PageDesc& host = d.pages[size_t(hostPage)];
    if (!host.subReport && host.columns == 1 && x + tableRight <= right) {
      sub.marginRight = std::max(4, PaperOf(sub.paper, sub.orientation).width - (x + tableRight));
      return true;
    }
    std::vector<BandDesc> kept;
    for (BandDesc& b : sub.bands) {
      if (b.kind == bkTableHeader || b.kind == bkTableData || b.kind == bkTableFooter) continue;
      std::vector<TextDesc> texts;
      for (const TextDesc& t : b.texts)
        if (!t.cell) texts.push_back(t);
      b.texts = texts;
      kept.push_back(b);
    }
    sub.bands = kept;
    return true;
  }

  int sameSource_ = -1;

  int HostSource(int index) const {
    const int host = d.pages[size_t(index)].hostPage;
    if (host < 0) return -1;
    for (const BandDesc& b : d.pages[size_t(host)].bands)
      if (b.kind == bkMasterData && b.source >= 0) return b.source;
    return -1;
  }

  // A table row: the bands of the table span x from the second slot on, and
  // every object of the page there joins the table's bands, so the page's
  // other bands keep clear of it.
  void AddTable(std::vector<BandDesc>& bands, int index, int pageLeft, int right) {
    for (const BandDesc& b : bands)
      if (!b.subs.empty()) return;
    // The host: the master band, else the title; its objects become cells.
    BandDesc* host = nullptr;
    for (BandDesc& b : bands)
      if (b.kind == bkMasterData && rng.Chance(60)) host = &b;
    for (BandDesc& b : bands)
      if (!host && b.kind == bkReportTitle) host = &b;
    if (!host) return;
    (void)index;
    const int left = pageLeft + kTextW + kSlotGap;
    for (BandDesc& b : bands) {
      if (&b == host) continue;
      std::vector<TextDesc> kept;
      for (const TextDesc& t : b.texts)
        if (t.left + t.width <= left) kept.push_back(t);
      b.texts = kept;
    }
    host->texts.clear();
    host->options &= uint16_t(~(boStretch | boSplit));
    host->texts.push_back(Text(host->source >= 0 ? TextKind::Record : TextKind::Marker, pageLeft, 2));
    const int headerW = kTextW + 6;
    const int dataW = rng.Between(kTextW + 4, 150);
    const int table = NewSource(rng.Chance(10) ? 0 : rng.Between(1, 8));
    BandDesc th = Band(bkTableHeader, 0);
    th.tableLeft = left;
    th.tableWidth = headerW;
    BandDesc td = Band(bkTableData, 0, table);
    td.tableLeft = left + headerW;
    td.tableWidth = dataW;
    host->texts.push_back(Text(TextKind::Marker, left + 2, 2));
    host->texts.back().cell = bkTableHeader;
    TextDesc cell = Text(TextKind::Record, left + headerW + 2, 2);
    cell.cell = bkTableData;
    cell.width = std::min(cell.width, dataW - 4);
    host->texts.push_back(cell);
    host->height = std::max(host->height, 2 + cell.height + 4);
    bands.push_back(th);
    bands.push_back(td);
    if (rng.Chance(60) && left + headerW + dataW + kTextW + 8 <= right) {
      BandDesc tf = Band(bkTableFooter, 0);
      tf.tableLeft = left + headerW + dataW;
      tf.tableWidth = kTextW + 8;
      host->texts.push_back(Text(TextKind::Marker, tf.tableLeft + 2, 2));
      host->texts.back().cell = bkTableFooter;
      bands.push_back(tf);
    }
  }

  int NewSubPage(int hostIndex, const BandDesc& host, int width, int depth, bool repeated) {
    if (d.pages.size() >= 9) return -1;
    PageDesc p;
    p.subReport = true;
    p.hostPage = hostIndex;
    p.columns = !repeated && width >= 2 * kTextW + 16 && rng.Chance(20) ? 2 : 1;
    p.columnGap = p.columns > 1 ? 4 : 0;
    const PaperSize paper = PaperOf(p.paper, p.orientation);
    p.marginRight = std::max(4, paper.width - kMarginLeft - width);
    d.pages.push_back(p);
    const int index = int(d.pages.size()) - 1;
    FillPage(index, width, depth, &host, repeated || IsRepeatedKind(host.kind));
    return index;
  }

  void Run() {
    const int pages = rng.Chance(65) ? 1 : rng.Chance(60) ? 2 : 3;
    std::vector<int> tops;
    for (int i = 0; i < pages; ++i) {
      PageDesc p;
      if (i == 0 || rng.Chance(35)) {
        const int r = rng.Below(100);
        p.paper = r < 70 ? 9 : r < 85 ? 11 : 1;
        p.orientation = rng.Chance(25) ? 1 : 0;
      } else {
        p.paper = d.pages[size_t(tops.back())].paper;
        p.orientation = d.pages[size_t(tops.back())].orientation;
      }
      p.columns = rng.Chance(55) ? 1 : rng.Chance(60) ? 2 : 3;
      p.columnGap = p.columns > 1 ? rng.Between(0, 12) : 0;
      p.continuePrev = i > 0 && rng.Chance(70);
      p.headerOnFirst = rng.Chance(75);
      p.footerOnLast = rng.Chance(75);
      d.pages.push_back(p);
      const int index = int(d.pages.size()) - 1;
      tops.push_back(index);
      const PaperSize paper = PaperOf(p.paper, p.orientation);
      FillPage(index, paper.width - kMarginLeft - 38, 0, nullptr, false);
    }
    // Top-level pages first, in their order; sub-report pages after them.
    Reorder(tops);
    d.doublePass = rng.Chance(40);
    // A circle of sub-report pages, now and then: a sub-report page names
    // itself, or the page that prints it.
    if (rng.Chance(3)) {
      for (size_t i = 0; i < d.pages.size() && !d.circle; ++i) {
        if (!d.pages[i].subReport || d.pages[i].bands.empty()) continue;
        BandDesc& b = d.pages[i].bands[size_t(rng.Below(int(d.pages[i].bands.size())))];
        SubDesc s;
        s.page = rng.Chance(50) || !d.pages[size_t(d.pages[i].hostPage)].subReport ? int(i) : d.pages[i].hostPage;
        s.left = kMarginLeft;
        s.width = kTextW;
        b.subs.push_back(s);
        d.circle = true;
      }
    }
    // How a build is stopped.
    if (rng.Chance(45)) {
      StopDesc& s = d.stop;
      const int r = rng.Below(100);
      s.kind = r < 45 ? StopKind::Cancel : r < 85 ? StopKind::Raise : StopKind::Limit;
      s.event = StopEvent(rng.Below(5));
      s.at = rng.Chance(50) ? rng.Between(1, 6) : rng.Between(1, 120);
      s.countingPass = d.doublePass && rng.Chance(40);
      s.dialog = rng.Chance(30);
      s.limitPages = rng.Between(1, 4);
      s.limitColumns = rng.Between(1, 6);
    }
  }

  void Reorder(const std::vector<int>& tops) {
    std::vector<int> order = tops;
    for (size_t i = 0; i < d.pages.size(); ++i)
      if (d.pages[i].subReport) order.push_back(int(i));
    std::vector<int> newIndex(d.pages.size());
    for (size_t k = 0; k < order.size(); ++k) newIndex[size_t(order[k])] = int(k);
    std::vector<PageDesc> pages;
    for (int i : order) pages.push_back(d.pages[size_t(i)]);
    for (PageDesc& p : pages) {
      if (p.hostPage >= 0) p.hostPage = newIndex[size_t(p.hostPage)];
      for (BandDesc& b : p.bands)
        for (SubDesc& s : b.subs) s.page = newIndex[size_t(s.page)];
    }
    d.pages = pages;
  }
};

}  // namespace

PaperSize PaperOf(int paper, int orientation) {
  PaperSize s{794, 1123};
  if (paper == 11) s = {559, 794};
  if (paper == 1) s = {816, 1056};
  if (orientation == 1) std::swap(s.width, s.height);
  return s;
}

bool IsRepeatedKind(int kind) {
  return kind == bkPageHeader || kind == bkPageFooter || kind == bkColumnHeader || kind == bkColumnFooter ||
         kind == bkBackground;
}

const char* BandKindName(int kind) {
  static const char* const names[] = {
      "title",          "report footer",   "page header",       "page footer",       "master header",
      "master data",    "master footer",   "detail header",     "detail data",       "detail footer",
      "sub-detail header", "sub-detail data", "sub-detail footer", "background",     "column header",
      "column footer",  "group header",    "group footer",      "table header",      "table data",
      "table footer",   "none"};
  return kind >= 0 && kind < 22 ? names[kind] : "?";
}

Desc Generate(uint64_t seed) {
  Gen g(seed);
  g.Run();
  return g.d;
}

namespace {

const char* TextKindName(TextKind k) {
  switch (k) {
    case TextKind::Record: return "record";
    case TextKind::Note: return "note";
    case TextKind::Lines: return "lines";
    case TextKind::Sum: return "SUM";
    case TextKind::Count: return "COUNT";
    case TextKind::Marker: return "marker";
    case TextKind::PageNo: return "PAGE#";
    case TextKind::TotalPages: return "TOTALPAGES";
    case TextKind::LineNo: return "LINE#";
    case TextKind::LineThrough: return "LINETHROUGH#";
  }
  return "?";
}

std::string Options(uint16_t o) {
  std::string s;
  if (o & boStretch) s += " stretch";
  if (o & boSplit) s += " split";
  if (o & boNewPage) s += " new-page";
  if (o & boPrintIfEmpty) s += " print-if-empty";
  if (o & boFillList) s += " filler-rows";
  return s;
}

const char* PaperName(int paper) { return paper == 11 ? "A5" : paper == 1 ? "Letter" : "A4"; }

}  // namespace

std::string Describe(const Desc& d) {
  std::ostringstream o;
  o << "seed " << d.seed << (d.doublePass ? ", double pass" : ", one pass") << (d.circle ? ", circle of pages" : "")
    << "\n";
  for (size_t i = 0; i < d.pages.size(); ++i) {
    const PageDesc& p = d.pages[i];
    o << "  page " << i << ": " << PaperName(p.paper) << (p.orientation ? " landscape" : " portrait");
    if (p.columns > 1) o << ", " << p.columns << " columns gap " << p.columnGap;
    if (p.subReport) o << ", sub-report of page " << p.hostPage << " (right margin " << p.marginRight << ")";
    if (p.continuePrev) o << ", goes on on the page before";
    if (!p.headerOnFirst) o << ", no header on first";
    if (!p.footerOnLast) o << ", no footer on last";
    o << "\n";
    for (const BandDesc& b : p.bands) {
      o << "    " << BandKindName(b.kind);
      if (b.kind == bkGroupHeader || b.kind == bkGroupFooter) o << " level " << b.groupLevel;
      if (b.source >= 0) o << " over " << d.sources[size_t(b.source)].name;
      if (b.kind >= bkTableHeader && b.kind <= bkTableFooter)
        o << " x " << b.tableLeft << " width " << b.tableWidth;
      else
        o << " height " << b.height;
      o << Options(b.options) << "\n";
      for (const TextDesc& t : b.texts) {
        o << "      text " << TextKindName(t.kind) << " at " << t.left << "," << t.top << " " << t.width << "x"
          << t.height;
        if (t.kind == TextKind::Lines) o << ", " << t.lines << " lines, align " << t.align;
        if (t.rotated) o << ", turned";
        if (t.stretch) o << ", stretched";
        if (t.frame) o << ", frame " << t.frame << " width " << t.frameWidth;
        o << "\n";
      }
      for (const SubDesc& s : b.subs) o << "      sub-report of page " << s.page << " at " << s.left << "," << s.top << "\n";
    }
  }
  std::vector<bool> used(d.sources.size(), false);
  for (const PageDesc& p : d.pages)
    for (const BandDesc& b : p.bands)
      if (b.source >= 0) used[size_t(b.source)] = true;
  for (size_t i = d.sources.size(); i-- > 0;)
    if (used[i]) {
      if (d.sources[i].master >= 0) used[size_t(d.sources[i].master)] = true;
      if (d.sources[i].table >= 0) used[size_t(d.sources[i].table)] = true;
    }
  for (size_t i = 0; i < d.sources.size(); ++i) {
    const SourceDesc& s = d.sources[i];
    if (!used[i]) continue;
    o << "  source " << s.name << ": " << s.records.size() << " records";
    if (s.table >= 0) o << " on the table of " << d.sources[size_t(s.table)].name;
    if (s.master >= 0) o << ", details of " << d.sources[size_t(s.master)].name;
    switch (s.range) {
      case RangeKind::All: break;
      case RangeKind::Counted: o << ", first " << s.count; break;
      case RangeKind::FromCurrent: o << ", from record " << s.current; break;
      case RangeKind::ToCurrent: o << ", up to record " << s.current; break;
      case RangeKind::Filtered: o << ", Val below " << s.filterBelow; break;
    }
    if (s.records.size() <= 12) {
      o << " (";
      for (const auto& r : s.records) o << " " << r.id << ":" << r.val << "/g" << r.grp << (s.master >= 0 ? "/k" + std::to_string(r.key) : "");
      o << " )";
    }
    o << "\n";
  }
  if (d.stop.kind != StopKind::None) {
    static const char* const kinds[] = {"", "Cancel", "an exception", "a build limit"};
    static const char* const events[] = {"OnDrawObject", "OnDrawedObject", "OnEndPage", "progress", "OnBeginPage"};
    o << "  stopped by " << kinds[int(d.stop.kind)];
    if (d.stop.kind == StopKind::Limit)
      o << " of " << d.stop.limitPages << " pages, " << d.stop.limitColumns << " columns a page";
    else
      o << " at " << events[int(d.stop.event)] << " " << d.stop.at;
    o << (d.stop.countingPass ? " of the counting pass" : "") << (d.stop.dialog ? ", under the dialog" : "") << "\n";
  }
  return o.str();
}

}  // namespace pagecheck
