// Templates a user could make, from a seed. The choices are weighted towards
// the meetings where faults hide: a band at the end of a page, a page that
// goes on on a nearly full one, a sub-report near a break. Objects within a
// band never overlap and every text fits its object, so any text printed
// over another is the page flow's doing.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/MemoView.h"
#include "engine/model/View.h"
#include "assemble.h"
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
      // footer's sub-report is cut off at the sheet's foot by design: those
      // are added last (FooterSubReports), with a footer tall enough for
      // their rows.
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
          s.page = NewSubPage(pageIndex, b, width, room, depth + 1, repeated);
          sameSource_ = -1;
          if (s.page >= 0) {
            b.subs.push_back(s);
            bottom = std::max(bottom, s.top + 20);
            x += width + kSlotGap;
            ++slot;
            // A table row runs to the right of its sub-report: nothing beside
            // it (nor beside one left out for want of room, so that the rest
            // of the template comes out as it would with it).
            if (HasTable(s.page) || droppedTables_.count(s.page)) break;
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
  // width: the room its rows have; tableRoom: the room a table row has, from
  // the page's left margin (a sub-report's row runs on to the right of its
  // slot, up to its band's right edge); perPage: rows of 20 a page holds.
  void FillPage(int index, int width, int tableRoom, int depth, const BandDesc* host, bool repeated) {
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
    // Not in a page footer's: a table row runs on to the right, where the
    // footer's list has no room.
    if (!noTable_ && page.columns == 1 && rng.Chance(repeated ? 15 : 12))
      AddTable(bands, index, left, left + width, left + tableRoom);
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
    // A sub-report's table row runs on to the right of its slot, up to the
    // band's right edge: nothing goes beside it (nor beside one left out
    // for want of room). The draws are made all the same, so that the rest
    // of the template comes out as it would with the totals.
    bool tableBeside = false;
    for (const SubDesc& s : b.subs) tableBeside = tableBeside || HasTable(s.page) || droppedTables_.count(s.page) > 0;
    for (TextKind kind : kinds) {
      if (x + kTextW > right) break;
      if (!rng.Chance(70)) continue;
      const TextDesc t = Text(kind, x, y);
      if (!tableBeside) b.texts.push_back(t);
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
  bool HasTable(int page) const {
    for (const BandDesc& b : d.pages[size_t(page)].bands)
      if (b.kind == bkTableData) return true;
    return false;
  }
  int sameSource_ = -1;
  bool noTable_ = false;
  std::set<int> droppedTables_;  // pages whose table row had no room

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
  // reach: where the header and data columns may reach; a footer column
  // stands within right.
  void AddTable(std::vector<BandDesc>& bands, int index, int pageLeft, int right, int reach) {
    for (const BandDesc& b : bands)
      if (!b.subs.empty()) return;
    // The header column and one data column at least stand within the room;
    // where they do not, the row is made and dropped, so that the rest of the
    // template comes out as it would with it.
    const bool fits = reach - pageLeft >= kTextW + kSlotGap + (kTextW + 6) + (kTextW + 4);
    const std::vector<BandDesc> without = bands;
    // The table's bands are added below while `host` points into the list:
    // room for them first, so that the pointer stays valid.
    bands.reserve(bands.size() + 3);
    // The host: the master band, else the title; its objects become cells.
    BandDesc* host = nullptr;
    for (BandDesc& b : bands)
      if (b.kind == bkMasterData && rng.Chance(60)) host = &b;
    for (BandDesc& b : bands)
      if (!host && b.kind == bkReportTitle) host = &b;
    if (!host) return;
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
    const int dataW = std::min(rng.Between(kTextW + 4, 150), reach - left - headerW);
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
    if (!fits) {
      bands = without;
      droppedTables_.insert(index);
    }
  }

  int NewSubPage(int hostIndex, const BandDesc& host, int width, int room, int depth, bool repeated) {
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
    FillPage(index, width, room, depth, &host, repeated || IsRepeatedKind(host.kind));
    // A table row runs on to the right of the slot: the page reaches as far
    // as the room its band leaves, so the row goes on to another page only
    // where it is wider than that room.
    if (HasTable(index)) d.pages[size_t(index)].marginRight = std::max(4, paper.width - kMarginLeft - room);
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
      FillPage(index, paper.width - kMarginLeft - 38, paper.width - kMarginLeft - 38, 0, nullptr, false);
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
    FooterSubReports();
  }

  // The most room a sub-report page's rows take: every band once, a data
  // band once per record of its table.
  int SubHeight(int page) const {
    int h = 0;
    for (const BandDesc& b : d.pages[size_t(page)].bands) {
      if (b.kind >= bkTableHeader && b.kind <= bkTableFooter) continue;
      int prints = 1;
      if (b.source >= 0) {
        const SourceDesc& s = d.sources[size_t(b.source)];
        prints = int(d.sources[size_t(s.table >= 0 ? s.table : b.source)].records.size());
      }
      h += b.height * prints;
    }
    return h;
  }

  // Sub-reports in page footers, now and then: a short list beside the
  // footer's texts, the footer as tall as the list can grow. Made with a
  // generator of their own and added after everything else, so that the
  // rest of a seed's template is what it was without them.
  void FooterSubReports() {
    const Rng saved = rng;
    rng = Rng(d.seed ^ 0x5DEECE66Dull);
    const size_t pages = d.pages.size();
    for (size_t p = 0; p < pages && d.pages.size() < 9; ++p) {
      // A table row's bands take their x range on every band of the page.
      if (d.pages[p].subReport || d.circle || HasTable(int(p))) continue;
      for (size_t bi = 0; bi < d.pages[p].bands.size(); ++bi) {
        if (d.pages[p].bands[bi].kind != bkPageFooter || !rng.Chance(20)) continue;
        const PaperSize paper = PaperOf(d.pages[p].paper, d.pages[p].orientation);
        const int right = paper.width - 38;
        int x = kMarginLeft;
        for (const TextDesc& t : d.pages[p].bands[bi].texts) x = std::max(x, t.left + t.width + kSlotGap);
        if (x + kTextW + 8 > right) continue;
        const int width = std::min(right - x, rng.Chance(50) ? kTextW + 8 : 2 * kTextW + 16);
        SubDesc s;
        s.left = x;
        s.width = width;
        s.top = rng.Chance(60) ? 0 : rng.Between(2, 20);
        const BandDesc host = d.pages[p].bands[bi];
        // No list of its own inside: depth 3.
        noTable_ = true;
        s.page = NewSubPage(int(p), host, width, width, 3, true);
        noTable_ = false;
        if (s.page < 0) continue;
        BandDesc& footer = d.pages[p].bands[bi];
        footer.subs.push_back(s);
        footer.height = std::max(footer.height, s.top + SubHeight(s.page) + 2);
      }
    }
    rng = saved;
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

namespace {

// The flow a generated template prints, in pixels, summed as though every
// band, sub-report row and table row went down one column, with the breaks
// its bands ask for. An estimate: it leaves out what a page loses where a
// band does not fit, and counts every record of a level that may print.
class Extent {
 public:
  explicit Extent(const Desc& d) : d_(d) {}

  int64_t Pages() {
    int64_t pages = 0;
    for (size_t p = 0; p < d_.pages.size(); ++p) {
      const PageDesc& page = d_.pages[p];
      if (page.subReport) continue;
      // What every page repeats takes its room off each of them.
      int64_t room = PaperOf(page.paper, page.orientation).height - kMarginTop - kMarginBottom;
      for (const BandDesc& b : page.bands)
        if (IsRepeatedKind(b.kind) && b.kind != bkBackground) room -= BandPrint(b, 0).height;
      room = std::max<int64_t>(room, 40);
      const Flow f = Print(int(p), 0, 0);
      pages += 1 + f.breaks + f.height / room;
    }
    return pages;
  }

 private:
  struct Flow {
    int64_t height = 0;
    int64_t breaks = 0;
    Flow& operator+=(const Flow& o) {
      height += o.height;
      breaks += o.breaks;
      return *this;
    }
    Flow Times(int64_t n) const { return {height * n, breaks * n}; }
  };

  Flow BandPrint(const BandDesc& b, int recordId, int depth = 0) {
    Flow f;
    int64_t h = b.height;
    for (const TextDesc& t : b.texts) {
      if (t.kind == TextKind::Lines) h = std::max<int64_t>(h, t.top + int64_t(t.lines) * kLineH + 2 * t.frameWidth + 6);
      if (t.cell == bkTableData) h += int64_t(TableRows(b)) * (t.height + 8);
    }
    f.height = h;
    for (const SubDesc& s : b.subs) f += Print(s.page, recordId, depth + 1);
    if (b.options & boNewPage) ++f.breaks;
    return f;
  }

  int TableRows(const BandDesc& host) {
    for (const PageDesc& p : d_.pages)
      for (const BandDesc& b : p.bands)
        if (&b == &host)
          for (const BandDesc& t : p.bands)
            if (t.kind == bkTableData && t.source >= 0) return int(RunOf(d_, t.source, 0).size());
    return 0;
  }

  // One print of a page over the records whose master stands on masterId.
  Flow Print(int page, int masterId, int depth) {
    if (depth > 4) return {};  // a circle of pages ends in an error
    const auto key = std::make_pair(page, masterId);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const PageDesc& p = d_.pages[size_t(page)];
    Flow f;
    int groups = 0;
    std::vector<const BandDesc*> levels;
    for (int kind : {bkMasterData, bkDetailData, bkSubDetailData})
      for (const BandDesc& b : p.bands)
        if (b.kind == kind && b.source >= 0 && levels.size() < 3) {
          levels.push_back(&b);
          break;
        }
    for (const BandDesc& b : p.bands) groups += b.kind == bkGroupHeader;
    const std::vector<SourceDesc::Record> run =
        levels.empty() ? std::vector<SourceDesc::Record>() : RunOf(d_, levels[0]->source, masterId);
    // Groups of each level, and the breaks of any level (where the master
    // header and footer print again).
    std::vector<int64_t> perLevel(size_t(groups), run.empty() ? 0 : 1);
    for (size_t i = 1; i < run.size(); ++i)
      for (int g = 0; g < groups; ++g) {
        bool changed = false;
        for (int o = 0; o <= g; ++o) changed = changed || (run[i].grp >> (groups - 1 - o)) != (run[i - 1].grp >> (groups - 1 - o));
        perLevel[size_t(g)] += changed;
      }
    const int64_t runs = run.empty() ? 0 : groups > 0 ? perLevel.back() : 1;
    for (const BandDesc& b : p.bands) {
      if (IsRepeatedKind(b.kind) || (b.source >= 0 && b.kind != bkTableData)) continue;
      switch (b.kind) {
        case bkReportTitle:
        case bkReportFooter: f += BandPrint(b, masterId, depth); break;
        case bkGroupHeader:
        case bkGroupFooter:
          if (b.groupLevel < groups) f += BandPrint(b, 0, depth).Times(perLevel[size_t(b.groupLevel)]);
          break;
        case bkMasterHeader:
        case bkMasterFooter: f += BandPrint(b, 0, depth).Times(runs); break;
        default: break;
      }
    }
    for (const auto& r : run) f += RecordPrint(p, levels, 0, r, depth);
    // Filler rows fill the page to its foot where each group ends.
    if (!run.empty() && (levels[0]->options & boFillList)) f.breaks += runs;
    memo_[key] = f;
    return f;
  }

  // A record of a level with the deeper levels' records and bands under it.
  Flow RecordPrint(const PageDesc& p, const std::vector<const BandDesc*>& levels, size_t l,
                   const SourceDesc::Record& r, int depth) {
    Flow f = BandPrint(*levels[l], r.id, depth);
    if (l + 1 >= levels.size()) return f;
    const std::vector<SourceDesc::Record> run = RunOf(d_, levels[l + 1]->source, r.id);
    if (run.empty()) return f;
    const int header = l == 0 ? bkDetailHeader : bkSubDetailHeader;
    const int footer = l == 0 ? bkDetailFooter : bkSubDetailFooter;
    for (const BandDesc& b : p.bands)
      if (b.kind == header || b.kind == footer) f += BandPrint(b, 0, depth);
    for (const auto& d : run) f += RecordPrint(p, levels, l + 1, d, depth);
    if (levels[l + 1]->options & boFillList) ++f.breaks;
    return f;
  }

  const Desc& d_;
  std::map<std::pair<int, int>, Flow> memo_;
};

void HalveSource(SourceDesc& s) {
  s.records.resize((s.records.size() + 1) / 2);
  const int n = std::max(1, int(s.records.size()));
  s.count = std::min(s.count, n);
  s.current = std::min(s.current, n);
}

}  // namespace

int64_t EstimatedPages(const Desc& d) { return Extent(d).Pages(); }

bool HalveRecords(Desc& d) {
  const int64_t pages = EstimatedPages(d);
  int best = -1;
  int64_t bestPages = pages;
  for (size_t s = 0; s < d.sources.size(); ++s) {
    // A source over another's table runs over that one's records.
    if (d.sources[s].table >= 0 || d.sources[s].records.size() < 2) continue;
    Desc c = d;
    HalveSource(c.sources[s]);
    const int64_t p = EstimatedPages(c);
    if (p < bestPages) {
      best = int(s);
      bestPages = p;
    }
  }
  if (best < 0) return false;
  HalveSource(d.sources[size_t(best)]);
  return true;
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
      for (const SubDesc& s : b.subs)
        o << "      sub-report of page " << s.page << " at " << s.left - kMarginLeft << "," << s.top << " (rows from x "
          << s.left << ")\n";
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
