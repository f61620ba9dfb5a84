// The rules every build of a generated template must keep, checked on the
// prepared pages as a user sees them: each text with its box, read back from
// the pages' metafiles.
#include "check.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "assemble.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/delivery/Preview.h"
#include "engine/fill/ProgressForm.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "engine/model/MemoView.h"
#include "engine/pages/PreparedPages.h"
#include "engine/shown_texts.h"
#include "platform/forms/Application.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/printers/Printer.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Streams.h"

namespace pagecheck {

namespace {

// Build limits that end an endless run of pages quickly; a template whose
// records need more is checked with fewer (CheckTemplate).
const TkdBuildLimits kLimits{400, 2000, 40000};

struct Text {
  std::string key;
  long long value = 0;
  bool number = false;
  std::string text;
  TRect box;
};

struct PageShot {
  std::string bytes;
  std::string paper;  // paper code, size and orientation
  int width = 0, height = 0;
  std::vector<Text> texts;
};

struct Built {
  bool ok = false;
  bool threw = false;
  std::string error;
  std::vector<PageShot> pages;
};

Text ParseText(const ShownText& s) {
  Text t;
  t.text = s.text;
  t.box = s.bounds;
  const size_t eq = s.text.find('=');
  t.key = s.text.substr(0, eq);
  if (eq != std::string::npos && eq + 1 < s.text.size()) {
    char* end = nullptr;
    t.value = std::strtoll(s.text.c_str() + eq + 1, &end, 10);
    t.number = end && *end == '\0';
  }
  return t;
}

// The pages with their bytes; the texts are read only from pages that differ
// from the same page of like (all of them without it): reading them back is
// what a rebuild's comparison would otherwise spend most of its time on.
std::vector<PageShot> ShotsOf(const TkdEMFPages& pages, const std::vector<PageShot>* like = nullptr) {
  std::vector<PageShot> shots;
  shots.reserve(size_t(pages.Count()));
  for (int i = 0; i < pages.Count(); ++i) {
    const TkdPreparedPage& page = *pages.Pages(i);
    PageShot shot;
    if (page.Metafile) {
      shot.bytes = page.Metafile->Bytes();
      shot.width = page.Metafile->Width();
      shot.height = page.Metafile->Height();
    }
    shot.paper = std::to_string(page.PaperSize) + "," + std::to_string(page.PaperWidth) + "," +
                 std::to_string(page.PaperHeight) + "," + std::to_string(page.Orientation);
    const bool same = like && size_t(i) < like->size() && (*like)[size_t(i)].bytes == shot.bytes &&
                      (*like)[size_t(i)].paper == shot.paper;
    if (same)
      shot.texts = (*like)[size_t(i)].texts;
    else
      for (const ShownText& s : ShownTexts(page)) shot.texts.push_back(ParseText(s));
    shots.push_back(std::move(shot));
  }
  return shots;
}

std::string Box(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

// One build of an assembled report, stopped as stop says.
Built BuildOnce(Assembly& a, bool doublePass, const StopDesc& stop, const Built* like = nullptr) {
  TkdReport& report = *a.report;
  Engine().CurrentReport = &report;
  report.DoublePass = doublePass ? -1 : 0;
  report.ShowProgress = stop.kind != StopKind::None && stop.dialog;
  report.OnDrawObject = nullptr;
  report.OnDrawedObject = nullptr;
  report.OnEndPage = nullptr;
  report.OnBeginPage = nullptr;
  report.OnProgress = nullptr;
  Engine().BuildLimits = kLimits;
  int seen = 0;
  bool stopped = false;
  auto alive = std::make_shared<bool>(true);
  auto hit = [&, stopKind = stop.kind]() {
    if (stopped) return;
    if (report.FinalPass == stop.countingPass) return;
    if (++seen != stop.at) return;
    stopped = true;
    if (stopKind == StopKind::Cancel) {
      if (report.ShowProgress && Engine().ProgressForm)
        Engine().ProgressForm->Button1()->click();
      else
        report.Terminated = true;
    } else if (stopKind == StopKind::Raise) {
      if (report.ShowProgress && Engine().ProgressForm) {
        // Under the dialog the error is shown and the dialog waits for
        // Cancel; the click belongs to this build alone.
        QTimer::singleShot(0, [alive] {
          if (*alive && Engine().ProgressForm) Engine().ProgressForm->Button1()->click();
        });
      }
      throw Exception("guasto nel gestore");
    }
  };
  if (stop.kind == StopKind::Limit) {
    Engine().BuildLimits = {stop.limitPages, stop.limitColumns, stop.limitColumns * stop.limitPages};
  } else if (stop.kind != StopKind::None) {
    switch (stop.event) {
      case StopEvent::DrawObject: report.OnDrawObject = [&](TkdView*) { hit(); }; break;
      case StopEvent::DrawedObject: report.OnDrawedObject = [&](TkdView*) { hit(); }; break;
      case StopEvent::EndPage: report.OnEndPage = [&](int) { hit(); }; break;
      case StopEvent::BeginPage: report.OnBeginPage = [&](int) { hit(); }; break;
      case StopEvent::Progress:
        if (report.ShowProgress)
          report.OnBeginPage = [&](int) { hit(); };
        else
          report.OnProgress = [&](int) { hit(); };
        break;
    }
  }
  Built built;
  try {
    built.ok = report.PrepareReport();
  } catch (const std::exception& e) {
    built.threw = true;
    built.error = e.what();
  }
  *alive = false;
  QCoreApplication::processEvents();
  if (Engine().BuildErrorFlag) built.error = Engine().BuildErrorText;
  report.OnDrawObject = nullptr;
  report.OnDrawedObject = nullptr;
  report.OnEndPage = nullptr;
  report.OnBeginPage = nullptr;
  report.OnProgress = nullptr;
  report.ShowProgress = false;
  Engine().BuildLimits = kLimits;
  built.pages = ShotsOf(*report.EMFPages, like ? &like->pages : nullptr);
  return built;
}

// ---------------------------------------------------------------------------
// The preview as a user opens it: a window that notes the pages it was
// given to show (the caller's, or the private copy of a non-modal window)
// and closes.

std::vector<std::vector<PageShot>>* previewed = nullptr;

class NotingPreview : public TkdPreview {
 public:
  explicit NotingPreview(TComponent* owner) : TkdPreview(owner) {}
  void ShowModal() override { Note(); }
  void ShowNonModal() override { Note(); }

 private:
  void Note() {
    if (previewed && Report && Report->PreparedPages()) previewed->push_back(ShotsOf(*Report->PreparedPages()));
    show();
    close();
  }
};

// The texts a reading of a page gives: every text starts with its key "t",
// so the reading is cut before each "t", whatever white space the reading
// put in or left out between and within texts.
std::multiset<std::string> TextsRead(const QString& reading) {
  std::multiset<std::string> texts;
  std::string current;
  for (const QChar c : reading) {
    if (c.isSpace()) continue;
    if (c == QLatin1Char('t') && !current.empty()) texts.insert(std::exchange(current, std::string()));
    current += c.toLatin1();
  }
  if (!current.empty()) texts.insert(current);
  return texts;
}

// ---------------------------------------------------------------------------
// What the data says the pages must show.

// Whether a record of the page's master list prints: a master record whose
// details print nothing, and that does not print when empty, is left out,
// as is a detail record whose own details print nothing.
bool AnyRecordPrints(const Desc& d, const PageDesc& p) {
  std::vector<std::pair<int, bool>> levels;  // source, print if empty
  for (int kind : {bkMasterData, bkDetailData, bkSubDetailData}) {
    auto b = std::find_if(p.bands.begin(), p.bands.end(),
                          [kind](const BandDesc& band) { return band.kind == kind && band.source >= 0; });
    if (b == p.bands.end()) break;
    levels.emplace_back(b->source, (b->options & boPrintIfEmpty) != 0);
  }
  std::function<bool(size_t, int)> prints = [&](size_t l, int masterId) {
    for (const auto& r : RunOf(d, levels[l].first, masterId))
      if (l + 1 == levels.size() || levels[l].second || prints(l + 1, r.id)) return true;
    return false;
  };
  return !levels.empty() && prints(0, 0);
}

struct Expected {
  // Per key, the values in the order the pages must show them.
  std::map<std::string, std::vector<long long>> seq;
  // Keys whose values are compared as a whole, not in order (table cells,
  // whose continuation pages follow the rows of the first).
  std::set<std::string> unordered;
  // Keys known to be checked, with what they stand for.
  std::map<std::string, std::string> what;
};

class Expectation {
 public:
  Expectation(const Desc& d, const std::map<std::string, TextRef>& keys, const std::map<std::string, int>& shownCount)
      : d_(d), shownCount_(shownCount) {
    for (const auto& [key, ref] : keys) byText_[{ref.page, ref.band, ref.text}].push_back(key);
    // Keys of each page's bands in order.
    lineThrough_.clear();
  }

  Expected Run() {
    for (size_t p = 0; p < d_.pages.size(); ++p)
      if (!d_.pages[p].subReport) PrintPage(int(p), 0, true);
    return e_;
  }

 private:
  const std::vector<std::string>& Keys(int page, int band, int text) {
    static const std::vector<std::string> none;
    auto it = byText_.find({page, band, text});
    return it == byText_.end() ? none : it->second;
  }
  void Add(const std::string& key, long long v, const std::string& what, bool unordered = false) {
    e_.seq[key].push_back(v);
    e_.what[key] = what;
    if (unordered) e_.unordered.insert(key);
  }
  void Declare(const std::string& key, const std::string& what) {
    e_.seq[key];
    e_.what[key] = what;
  }

  struct LevelInfo {
    int band = -1;
    int source = -1;
    bool printIfEmpty = false;
  };

  // The records of level l (1-based) that print under the master record
  // masterId, with the records each printed one's deeper levels print.
  struct Printed {
    SourceDesc::Record rec;
    std::vector<Printed> deeper;
  };
  std::vector<Printed> PrintedAt(const std::vector<LevelInfo>& levels, size_t l, int masterId) {
    std::vector<Printed> out;
    for (const auto& r : RunOf(d_, levels[l].source, masterId)) {
      Printed pr{r, {}};
      if (l + 1 < levels.size()) {
        pr.deeper = PrintedAt(levels, l + 1, r.id);
        if (pr.deeper.empty() && !levels[l].printIfEmpty) continue;
      }
      out.push_back(std::move(pr));
    }
    return out;
  }

  static bool IsSingleLine(TextKind k) {
    return k == TextKind::Record || k == TextKind::Note || k == TextKind::LineNo || k == TextKind::LineThrough;
  }

  // One print of a data band's record: its texts, and what its sub-reports
  // and its table row print.
  void PrintRecord(int page, int band, const SourceDesc::Record& r, int lineNo, bool checkLineNo) {
    const PageDesc& p = d_.pages[size_t(page)];
    const BandDesc& b = p.bands[size_t(band)];
    const int through = ++lineThrough_[{page, band}];
    for (size_t t = 0; t < b.texts.size(); ++t) {
      const TextDesc& text = b.texts[t];
      const auto& keys = Keys(page, band, int(t));
      if (text.cell == bkTableData) {
        for (const auto& cell : TableRecords(page)) Add(keys[0], cell.id, "table cell", true);
        continue;
      }
      if (text.cell == bkTableFooter) continue;
      switch (text.kind) {
        case TextKind::Record:
        case TextKind::Note: Add(keys[0], r.id, "record of " + Where(page, band)); break;
        case TextKind::Lines:
          for (const std::string& k : keys) Add(k, r.id, "line of a record of " + Where(page, band));
          break;
        case TextKind::LineNo:
          if (checkLineNo) Add(keys[0], lineNo, "LINE# of " + Where(page, band));
          break;
        case TextKind::LineThrough:
          if (checkLineNo) Add(keys[0], through, "LINETHROUGH# of " + Where(page, band));
          break;
        default: break;
      }
    }
    PrintSubs(page, band, r.id, 1);
  }

  std::vector<SourceDesc::Record> TableRecords(int page) {
    for (const BandDesc& b : d_.pages[size_t(page)].bands)
      if (b.kind == bkTableData && b.source >= 0) return RunOf(d_, b.source, 0);
    return {};
  }

  std::string Where(int page, int band) const {
    const BandDesc& b = d_.pages[size_t(page)].bands[size_t(band)];
    std::string s = std::string(BandKindName(b.kind)) + " band " + std::to_string(band) + " of page " +
                    std::to_string(page);
    if (b.source >= 0) s += " over " + d_.sources[size_t(b.source)].name;
    return s;
  }

  // The prints of a band's sub-reports: per print of the band, each page
  // named prints its lists once; one named page whose list runs over the
  // band's own records prints those of the record.
  void PrintSubs(int page, int band, int recordId, int prints) {
    const BandDesc& b = d_.pages[size_t(page)].bands[size_t(band)];
    for (const SubDesc& s : b.subs) {
      if (s.page < 0 || s.page >= int(d_.pages.size())) continue;
      for (int i = 0; i < prints; ++i) PrintPage(s.page, recordId, false);
    }
  }

  // The number of times a band printed, as the pages show its first text.
  int ShownPrints(int page, int band) {
    const auto& keys = Keys(page, band, 0);
    if (keys.empty()) return 0;
    auto it = shownCount_.find(keys[0]);
    return it == shownCount_.end() ? 0 : it->second;
  }

  void PrintPage(int page, int masterId, bool topLevel) {
    if (++depth_ > 8) {  // a circle of pages: nothing is expected of it
      --depth_;
      return;
    }
    const PageDesc& p = d_.pages[size_t(page)];
    std::vector<LevelInfo> levels;
    const int dataKinds[3] = {bkMasterData, bkDetailData, bkSubDetailData};
    for (int kind : dataKinds) {
      bool found = false;
      for (size_t b = 0; b < p.bands.size() && !found; ++b)
        if (p.bands[b].kind == kind && p.bands[b].source >= 0) {
          levels.push_back({int(b), p.bands[b].source, (p.bands[b].options & boPrintIfEmpty) != 0});
          found = true;
        }
      if (!found) break;
    }
    std::vector<int> groupHeaders, groupFooters;
    for (size_t b = 0; b < p.bands.size(); ++b) {
      if (p.bands[b].kind == bkGroupHeader) groupHeaders.push_back(int(b));
      if (p.bands[b].kind == bkGroupFooter) groupFooters.push_back(int(b));
    }
    const int groups = int(groupHeaders.size());
    const bool hasMaster = !levels.empty();

    // Bands printed once per print of the page: a sub-report page prints
    // neither its title nor its report footer.
    for (size_t b = 0; b < p.bands.size(); ++b) {
      const int kind = p.bands[b].kind;
      const bool once = topLevel && (kind == bkReportTitle || kind == bkReportFooter);
      if (once) {
        OnceTexts(page, int(b));
        // The title's table row: every record of the table once, while the
        // master data have not begun. A page with no master list, or whose
        // master list has no records, has no data columns in its title's row.
        const BandDesc& band = p.bands[b];
        const bool columns = hasMaster && !RunOf(d_, levels[0].source, masterId).empty();
        for (size_t t = 0; t < band.texts.size(); ++t)
          if (band.texts[t].cell == bkTableData) {
            const std::string& key = Keys(page, int(b), int(t))[0];
            if (!columns) Declare(key, "table cell");
            else
              for (const auto& cell : TableRecords(page)) Add(key, cell.id, "table cell", true);
          }
        PrintSubs(page, int(b), 0, 1);
      } else if (kind == bkReportTitle) {
        for (size_t t = 0; t < p.bands[b].texts.size(); ++t)
          for (const std::string& key : Keys(page, int(b), int(t))) Declare(key, Where(page, int(b)));
      }
    }
    if (hasMaster) {
      const std::vector<SourceDesc::Record> run = RunOf(d_, levels[0].source, masterId);
      const std::vector<Printed> printed = PrintedAt(levels, 0, masterId);
      // Level 1 records, with group numbering of LINE#.
      auto groupKey = [&](const SourceDesc::Record& r, int level) { return r.grp >> (groups - 1 - level); };
      size_t pi = 0;
      int lineNo = 0;
      const bool checkLineNo = levels.size() == 1;
      for (size_t i = 0; i < run.size(); ++i) {
        if (groups > 0 && i > 0 && groupKey(run[i], groups - 1) != groupKey(run[i - 1], groups - 1)) lineNo = 0;
        if (pi < printed.size() && printed[pi].rec.id == run[i].id) {
          PrintRecord(page, levels[0].band, run[i], ++lineNo, checkLineNo);
          PrintDeeper(page, levels, 1, printed[pi].deeper);
          ++pi;
        }
      }
      // Group footers: one per group of its level, with the group's totals.
      for (int f : groupFooters) {
        const int level = p.bands[size_t(f)].groupLevel;
        long long count = 0, sum = 0;
        for (size_t i = 0; i < run.size(); ++i) {
          ++count;
          sum += run[i].val;
          // The group of this level ends where its key or an outer one changes.
          bool ends = i + 1 == run.size();
          for (int o = 0; o <= level && !ends; ++o) ends = groupKey(run[i + 1], o) != groupKey(run[i], o);
          if (!ends) continue;
          Totals(page, f, count, sum, "group footer");
          count = sum = 0;
        }
      }
      // The master footer and report footer totals, where no group resets them.
      if (groups == 0 && levels.size() == 1) {
        long long sum = 0;
        for (const auto& r : run) sum += r.val;
        for (size_t b = 0; b < p.bands.size(); ++b) {
          const int kind = p.bands[b].kind;
          if (kind == bkMasterFooter && !run.empty()) Totals(page, int(b), (long long)run.size(), sum, "master footer");
          if (kind == bkReportFooter && topLevel) Totals(page, int(b), (long long)run.size(), sum, "report footer");
        }
      }
    }
    // Sub-reports of bands that print per page, column or group: as often as
    // the pages show the band.
    for (size_t b = 0; b < p.bands.size(); ++b) {
      const BandDesc& band = p.bands[b];
      if (band.subs.empty() || band.source >= 0) continue;
      if (band.kind == bkReportTitle || band.kind == bkReportFooter) continue;
      if (visited_.insert({page, int(b)}).second) PrintSubs(page, int(b), 0, ShownPrints(page, int(b)));
    }
    --depth_;
  }

  void PrintDeeper(int page, const std::vector<LevelInfo>& levels, size_t l, const std::vector<Printed>& printed) {
    if (l >= levels.size()) return;
    int lineNo = 0;
    for (const Printed& pr : printed) {
      PrintRecord(page, levels[l].band, pr.rec, ++lineNo, l + 1 == levels.size());
      PrintDeeper(page, levels, l + 1, pr.deeper);
    }
  }

  void Totals(int page, int band, long long count, long long sum, const std::string& what) {
    const BandDesc& b = d_.pages[size_t(page)].bands[size_t(band)];
    for (size_t t = 0; t < b.texts.size(); ++t) {
      const auto& keys = Keys(page, band, int(t));
      if (b.texts[t].kind == TextKind::Sum) Add(keys[0], sum, "SUM in the " + what + " of page " + std::to_string(page));
      if (b.texts[t].kind == TextKind::Count)
        Add(keys[0], count, "COUNT() in the " + what + " of page " + std::to_string(page));
    }
  }

  // A title or report footer of a page built as the report prints each of
  // its lines once.
  void OnceTexts(int page, int band) {
    const BandDesc& b = d_.pages[size_t(page)].bands[size_t(band)];
    for (size_t t = 0; t < b.texts.size(); ++t) {
      if (b.texts[t].cell) continue;
      const TextKind k = b.texts[t].kind;
      if (k == TextKind::Marker || k == TextKind::Lines)
        for (const std::string& key : Keys(page, band, int(t))) Add(key, 0, Where(page, band));
    }
  }

  const Desc& d_;
  const std::map<std::string, int>& shownCount_;
  std::map<std::tuple<int, int, int>, std::vector<std::string>> byText_;
  std::map<std::pair<int, int>, int> lineThrough_;
  std::set<std::pair<int, int>> visited_;
  Expected e_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------

class Checker {
 public:
  explicit Checker(const Desc& d) : d_(d), keys_(TextKeys(d)) {}

  std::vector<Failure> Run() {
    auto a = Assemble(d_);
    const StopDesc none;
    Built first = BuildOnce(*a, d_.doublePass, none);
    if (d_.circle) {
      // A circle of sub-report pages that prints cannot be built: the build
      // ends (with an error, where the circle is reached) without a crash or
      // a hang, and the next build ends the same way.
      Built again = BuildOnce(*a, d_.doublePass, none);
      if (again.error != first.error) Fail("circle", "the next build ended otherwise: " + again.error);
      return failures_;
    }
    if (!first.ok || first.threw || !first.error.empty()) {
      // The kind tells the error apart, so that shrinking keeps to it.
      const std::string& e = first.error;
      const char* kind = e.find("Nessuna pagina") != std::string::npos           ? "error-noroom"
                         : e.find("limite di") != std::string::npos              ? "error-limit"
                         : e.find("Identificatore sconosciuto") != std::string::npos ? "error-name"
                                                                                  : "error";
      Fail(kind, "the build ended with " + (e.empty() ? std::string("no pages") : Quote(e)));
      return failures_;
    }
    CheckPages(first.pages, "");
    CheckRecords(first.pages);
    CheckPageNumbers(first.pages, d_.doublePass);
    CheckPageTotals(first.pages);
    if (d_.stop.kind == StopKind::None && Delivers(false, first.pages.size())) CheckDelivery(*a, first.pages, "");

    Built second = BuildOnce(*a, d_.doublePass, none, &first);
    SameBytes(first, second, "rebuild", "a second build in the same process");

    if (d_.stop.kind != StopKind::None) {
      Built stopped = BuildOnce(*a, d_.doublePass, d_.stop);
      CheckPages(stopped.pages, "after the stop: ");
      if (Delivers(true, stopped.pages.size()))
        CheckDelivery(*a, stopped.pages, "after the stop: ");
      else
        CheckReload(*a, stopped.pages);
      Built after = BuildOnce(*a, d_.doublePass, none, &first);
      SameBytes(first, after, "afterstop", "the build after a stopped one");
    }

    Built other = BuildOnce(*a, !d_.doublePass, none);
    if (other.error.empty() && other.ok) {
      SamePagesButTotalPages(first, other);
      if (!d_.doublePass) CheckPageNumbers(other.pages, true);
    } else {
      Fail("passes", "with DoublePass " + std::string(d_.doublePass ? "off" : "on") + " the build ended with " +
                         Quote(other.error));
    }
    return failures_;
  }

 private:
  static std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '\r' || c == '\n' ? ' ' : c;
    return out + "\"";
  }
  void Fail(const std::string& kind, const std::string& evidence) {
    for (const Failure& f : failures_)
      if (f.kind == kind) return;  // the first evidence of a kind tells it
    failures_.push_back({kind, evidence});
  }

  const TextRef* Ref(const std::string& key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
  }
  int KindOf(const std::string& key) const {
    const TextRef* r = Ref(key);
    return r ? d_.pages[size_t(r->page)].bands[size_t(r->band)].kind : -1;
  }
  const TextDesc* DescOf(const std::string& key) const {
    const TextRef* r = Ref(key);
    return r ? &d_.pages[size_t(r->page)].bands[size_t(r->band)].texts[size_t(r->text)] : nullptr;
  }
  // The band of a page the build lays out that printed the text: its own,
  // or the band holding the sub-report the text came from. A sub-report's
  // rows print within that band, and its options (a new page after it) are
  // the ones that apply; a sub-report page's own bands never start pages.
  const BandDesc* OuterBand(const std::string& key) const {
    const TextRef* r = Ref(key);
    if (!r) return nullptr;
    int page = r->page;
    const BandDesc* band = &d_.pages[size_t(page)].bands[size_t(r->band)];
    for (int guard = 0; guard < 10; ++guard) {
      const int host = d_.pages[size_t(page)].hostPage;
      if (host < 0) return band;
      band = nullptr;
      for (const BandDesc& b : d_.pages[size_t(host)].bands)
        for (const SubDesc& s : b.subs)
          if (s.page == page) band = &b;
      if (!band) return nullptr;
      page = host;
    }
    return nullptr;
  }
  // Whether the text stands in a band that prints on every page, directly or
  // through the sub-reports it holds.
  bool Repeated(const std::string& key) const {
    const TextRef* r = Ref(key);
    if (!r) return false;
    int page = r->page;
    int kind = d_.pages[size_t(page)].bands[size_t(r->band)].kind;
    for (int guard = 0; guard < 10; ++guard) {
      if (IsRepeatedKind(kind)) return true;
      const int host = d_.pages[size_t(page)].hostPage;
      if (host < 0) return false;
      kind = -1;
      for (const BandDesc& b : d_.pages[size_t(host)].bands)
        for (const SubDesc& s : b.subs)
          if (s.page == page) kind = b.kind;
      page = host;
    }
    return false;
  }

  // Whether the page holds more than what every page repeats. The cells of
  // a table row that went on from the page before, with none of its band's
  // own texts beside them, are that row's data, whichever band the row
  // stands in.
  bool HoldsContent(const PageShot& page) const {
    std::set<std::pair<int, int>> bandsShown;
    for (const Text& t : page.texts) {
      if (!Repeated(t.key)) return true;
      const TextRef* r = Ref(t.key);
      if (r && !d_.pages[size_t(r->page)].bands[size_t(r->band)].texts[size_t(r->text)].cell)
        bandsShown.insert({r->page, r->band});
    }
    for (const Text& t : page.texts) {
      const TextRef* r = Ref(t.key);
      if (!r) continue;
      const int cell = d_.pages[size_t(r->page)].bands[size_t(r->band)].texts[size_t(r->text)].cell;
      if ((cell == bkTableData || cell == bkTableFooter) && !bandsShown.count({r->page, r->band})) return true;
    }
    return false;
  }

  std::string Describe(const Text& t, int page) const {
    std::string s = "'" + t.text + "' " + Box(t.box) + " on page " + std::to_string(page + 1);
    const TextRef* r = Ref(t.key);
    if (r) s += " (" + std::string(BandKindName(d_.pages[size_t(r->page)].bands[size_t(r->band)].kind)) +
                " of template page " + std::to_string(r->page) + ")";
    return s;
  }

  // Rules 2, 3 and 5, and whole bands: what any page must hold.
  void CheckPages(const std::vector<PageShot>& pages, const std::string& when) {
    const std::vector<char> splitRoom = SplitBandRoom(pages);
    for (size_t p = 0; p < pages.size(); ++p) {
      const PageShot& page = pages[p];
      // Text over text.
      for (size_t i = 0; i < page.texts.size(); ++i)
        for (size_t j = i + 1; j < page.texts.size(); ++j) {
          const TRect& a = page.texts[i].box;
          const TRect& b = page.texts[j].box;
          const int w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
          const int h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
          if (w > 0 && h > 0)
            Fail(when.empty() ? "overlap" : "stop-overlap",
                 when + Describe(page.texts[i], int(p)) + " and " + Describe(page.texts[j], int(p)) + " overlap");
        }
      // Off the printable area.
      const int right = page.width - kMarginLeft, bottom = page.height - kMarginBottom;
      for (const Text& t : page.texts) {
        // A text the painting clipped away whole has no bounds: nothing shows.
        if (t.box.Right < t.box.Left || t.box.Bottom < t.box.Top) continue;
        if (t.box.Left < kMarginLeft - 1 || t.box.Top < kMarginTop - 1 || t.box.Right > right + 1 ||
            t.box.Bottom > bottom + 1)
          Fail(when.empty() ? "offpage" : "stop-offpage",
               when + Describe(t, int(p)) + " lies outside the printable area (" + std::to_string(kMarginLeft) + "," +
                   std::to_string(kMarginTop) + ")-(" + std::to_string(right) + "," + std::to_string(bottom) +
                   ") of a " + std::to_string(page.width) + "x" + std::to_string(page.height) + " sheet");
      }
      // Blank, or only the bands every page repeats.
      const bool content = HoldsContent(page) || CarriesRowOn(page);
      if (!content && !splitRoom[p] && !BlankAllowed(pages, p, splitRoom))
        Fail(when.empty() ? "blank" : "stop-blank",
             when + "page " + std::to_string(p + 1) + " of " + std::to_string(pages.size()) + " holds " +
                 (page.texts.empty() ? std::string("nothing")
                                     : "only the bands every page repeats (" + std::to_string(page.texts.size()) +
                                           " texts, first " + Describe(page.texts[0], int(p)) + ")"));
      // A band printed whole: its single-line texts come together.
      std::map<std::pair<int, int>, std::map<int, int>> perBand;  // (page, band) -> text -> count
      for (const Text& t : page.texts) {
        const TextRef* r = Ref(t.key);
        if (!r || r->line) continue;
        const BandDesc& b = d_.pages[size_t(r->page)].bands[size_t(r->band)];
        if (b.options & (boSplit | boStretch)) continue;
        if (b.texts[size_t(r->text)].cell) continue;
        ++perBand[{r->page, r->band}][r->text];
      }
      for (const auto& [band, counts] : perBand) {
        const BandDesc& b = d_.pages[size_t(band.first)].bands[size_t(band.second)];
        for (size_t t = 0; t < b.texts.size(); ++t) {
          if (b.texts[t].cell || b.texts[t].kind == TextKind::Lines) continue;
          auto it = counts.find(int(t));
          const int n = it == counts.end() ? 0 : it->second;
          if (n != counts.begin()->second)
            Fail(when.empty() ? "half-band" : "stop-half-band",
                 when + "page " + std::to_string(p + 1) + " shows " + std::to_string(counts.begin()->second) +
                     " prints of text " + std::to_string(counts.begin()->first) + " of the " +
                     BandKindName(b.kind) + " band of template page " + std::to_string(band.first) + " but " +
                     std::to_string(n) + " of its text " + std::to_string(t));
        }
      }
    }
  }

  // Whether the page holds a table row that went on from an earlier page: its
  // data or footer cells without the objects of the band the row prints in.
  // A row wider than the page asks for such pages, also when a band every
  // page repeats prints it.
  bool CarriesRowOn(const PageShot& page) const {
    std::set<std::pair<int, int>> rows, own;
    for (const Text& t : page.texts) {
      const TextRef* r = Ref(t.key);
      if (!r) continue;
      const int cell = d_.pages[size_t(r->page)].bands[size_t(r->band)].texts[size_t(r->text)].cell;
      if (cell == bkTableData || cell == bkTableFooter)
        rows.insert({r->page, r->band});
      else if (!cell)
        own.insert({r->page, r->band});
    }
    for (const auto& row : rows)
      if (!own.count(row)) return true;
    return false;
  }

  // The page holds nothing but repeated bands and table rows that went on
  // from an earlier page.
  bool OnlyCarriesRowsOn(const PageShot& page) const {
    if (!CarriesRowOn(page)) return false;
    for (const Text& t : page.texts) {
      if (Repeated(t.key)) continue;
      const TextDesc* desc = DescOf(t.key);
      if (!desc || !desc->cell) return false;
    }
    return true;
  }

  // A page of repeated bands is what the template asks for when nothing
  // else is left to print, or when the band before asked for a new page.
  bool BlankAllowed(const std::vector<PageShot>& pages, size_t p, const std::vector<char>& splitRoom) const {
    // A template page with nothing to print but what every page repeats
    // gives such a page.
    int emptyPages = 0;
    for (const PageDesc& page : d_.pages) {
      if (page.subReport) continue;
      bool prints = false;
      for (const BandDesc& b : page.bands) {
        if (b.texts.empty() || IsRepeatedKind(b.kind)) continue;
        if (b.kind == bkReportTitle || b.kind == bkReportFooter) prints = true;
        if (b.source >= 0 && b.kind == bkMasterData && AnyRecordPrints(d_, page)) prints = true;
      }
      if (!prints) ++emptyPages;
    }
    // Each blank page before this one that no band asked for took one of
    // those.
    int blankBefore = 0;
    for (size_t q = 0; q < p; ++q)
      blankBefore += !HoldsContent(pages[q]) && !AfterNewPage(pages, q) && !splitRoom[q];
    if (blankBefore < emptyPages) return true;
    bool anyContent = false;
    for (const PageShot& page : pages) anyContent = anyContent || HoldsContent(page);
    if (!anyContent) return true;
    return AfterNewPage(pages, p);
  }

  // For each page, whether it lies within the empty room of a split band
  // taller than a page, which the template asks for: see SplitBandPassesOver.
  std::vector<char> SplitBandRoom(const std::vector<PageShot>& pages) const {
    std::vector<char> room(pages.size(), 0);
    bool anySplit = false;
    for (const PageDesc& page : d_.pages)
      for (const BandDesc& b : page.bands) anySplit = anySplit || (b.options & boSplit);
    if (!anySplit) return room;
    std::vector<char> content(pages.size());
    for (size_t q = 0; q < pages.size(); ++q) content[q] = HoldsContent(pages[q]) || CarriesRowOn(pages[q]);
    for (size_t before = 0; before < pages.size();) {
      if (content[before]) {
        ++before;
        continue;
      }
      size_t next = before;
      while (next < pages.size() && !content[next]) ++next;
      if (next < pages.size() && SplitBandPassesOver(pages, before, next))
        std::fill(room.begin() + long(before), room.begin() + long(next), 1);
      before = next;
    }
    return room;
  }

  // Whether the pages [before, next), which hold nothing but what every page
  // repeats, are room a split band asks for: page next goes on with a split
  // band whose text there stands so far below the band's text above it (or
  // below the band's top) that the pages between are all the band's own
  // empty room. The band's room on each of them is at least the sheet less
  // its margins and the bands every page repeats, so a needless page more
  // than that gap can hold is still a blank page.
  bool SplitBandPassesOver(const std::vector<PageShot>& pages, size_t before, size_t next) const {
    // The band the next page goes on with: its first text there.
    const TextRef* band = nullptr;
    for (const Text& t : pages[next].texts)
      if (!Repeated(t.key)) {
        band = Ref(t.key);
        break;
      }
    if (!band) return false;
    const PageDesc& page = d_.pages[size_t(band->page)];
    const BandDesc& b = page.bands[size_t(band->band)];
    if (page.subReport || !(b.options & boSplit)) return false;
    const std::vector<int> tops = PushedTops(pages, *band);
    // Its highest text on the next page, and the lowest bottom of its texts
    // above that one.
    int first = -1;
    for (const Text& t : pages[next].texts) {
      const TextRef* r = Ref(t.key);
      if (!r || r->page != band->page || r->band != band->band || b.texts[size_t(r->text)].cell) continue;
      if (first < 0 || tops[size_t(r->text)] < tops[size_t(first)]) first = r->text;
    }
    if (first < 0) return false;
    // Where the band was cut before the pages between: below its texts
    // above that one, and, for each of its texts the page before shows, as
    // far below that text as the page's room reaches.
    int repeated = 0, headers = 0, footers = 0;
    for (const BandDesc& r : page.bands) {
      if (!IsRepeatedKind(r.kind) || r.kind == bkBackground) continue;
      repeated += r.height;
      (r.kind == bkPageHeader || r.kind == bkColumnHeader ? headers : footers) += r.height;
    }
    int64_t cutBefore = 0;
    for (size_t i = 0; i < b.texts.size(); ++i)
      if (!b.texts[i].cell && int(i) != first && tops[i] < tops[size_t(first)])
        cutBefore = std::max<int64_t>(cutBefore, tops[i] + GrownHeight(pages, *band, int(i)));
    if (before > 0) {
      const PageShot& shown = pages[before - 1];
      for (const Text& t : shown.texts) {
        const TextRef* r = Ref(t.key);
        if (!r || r->line || r->page != band->page || r->band != band->band || b.texts[size_t(r->text)].cell)
          continue;
        cutBefore = std::max<int64_t>(cutBefore, tops[size_t(r->text)] + shown.height - kMarginBottom - footers -
                                                     t.box.Top);
      }
    }
    // Where the next page takes the band up: as far above the text as the
    // text stands below the room's top there (its box lies within it).
    int boxTop = INT_MAX;
    for (const Text& t : pages[next].texts) {
      const TextRef* r = Ref(t.key);
      if (r && r->page == band->page && r->band == band->band && r->text == first) boxTop = std::min(boxTop, t.box.Top);
    }
    const int64_t cutAfter = int64_t(tops[size_t(first)]) + b.texts[size_t(first)].height -
                             (boxTop - kMarginTop - headers);
    // The room of each page between.
    int height = INT_MAX;
    for (size_t q = before; q < next; ++q) height = std::min(height, pages[q].height);
    const int room = height - kMarginTop - kMarginBottom - repeated;
    // The grown heights are estimated from the lines as drawn: a line of
    // slack keeps their rounding from deciding.
    const int slack = LinePitch(pages, *band, first);
    const int64_t passed = int64_t(next - before) * std::max(1, page.columns) * room;
    return room > 0 && passed <= cutAfter + slack - cutBefore;
  }

  // The distance between two lines of the text as the pages draw it.
  int LinePitch(const std::vector<PageShot>& pages, const TextRef& band, int text) const {
    int pitch = 0, height = 0;
    for (const PageShot& page : pages) {
      std::map<int, int> lineTops;
      for (const Text& t : page.texts) {
        const TextRef* r = Ref(t.key);
        if (!r || r->page != band.page || r->band != band.band || r->text != text) continue;
        height = std::max(height, t.box.Bottom - t.box.Top + 1);
        if (r->line) lineTops[r->line] = t.box.Top;
      }
      for (auto it = lineTops.begin(); it != lineTops.end(); ++it) {
        auto n = std::next(it);
        if (n != lineTops.end() && n->first == it->first + 1 && n->second > it->second)
          pitch = pitch ? std::min(pitch, n->second - it->second) : n->second - it->second;
      }
    }
    return pitch ? pitch : height;
  }

  // The height a text of the band takes once stretched to its lines.
  int GrownHeight(const std::vector<PageShot>& pages, const TextRef& band, int text) const {
    const TextDesc& t = d_.pages[size_t(band.page)].bands[size_t(band.band)].texts[size_t(text)];
    if (!t.stretch || t.rotated || t.kind != TextKind::Lines) return t.height;
    return std::max(t.height, t.lines * LinePitch(pages, band, text) + 2 * t.frameWidth + 6);
  }

  // The tops of the band's texts within the band as it prints: a grown text
  // pushes down by its growth every text that starts below it and whose left
  // or right edge lies within its span, as the band's layout does.
  std::vector<int> PushedTops(const std::vector<PageShot>& pages, const TextRef& band) const {
    const BandDesc& b = d_.pages[size_t(band.page)].bands[size_t(band.band)];
    std::vector<int> tops;
    for (const TextDesc& t : b.texts) tops.push_back(t.top);
    for (size_t i = 0; i < b.texts.size(); ++i) {
      const TextDesc& q = b.texts[i];
      const int growth = GrownHeight(pages, band, int(i)) - q.height;
      if (growth <= 0) continue;
      for (size_t j = 0; j < b.texts.size(); ++j) {
        const TextDesc& r = b.texts[j];
        if (j == i || tops[j] <= tops[i] + q.height) continue;
        const int right = r.left + r.width;
        if ((right >= q.left && right <= q.left + q.width) || (r.left >= q.left && r.left <= q.left + q.width))
          tops[j] += growth;
      }
    }
    return tops;
  }

  // Whether the last band that printed more than what every page repeats
  // before page p asked for a new page after it.
  // A page that only carries table rows on from the page before them is
  // skipped: those rows printed with the bands before them.
  bool AfterNewPage(const std::vector<PageShot>& pages, size_t p) const {
    for (size_t q = p; q-- > 0;) {
      if (OnlyCarriesRowsOn(pages[q])) continue;
      for (size_t i = pages[q].texts.size(); i-- > 0;) {
        const Text& t = pages[q].texts[i];
        if (Repeated(t.key)) continue;
        const BandDesc* b = OuterBand(t.key);
        return b && (b->options & boNewPage);
      }
    }
    return false;
  }

  // Rule 4: every record once in each list that prints it, every total.
  void CheckRecords(const std::vector<PageShot>& pages) {
    std::map<std::string, std::vector<long long>> shown;
    std::map<std::string, std::vector<int>> shownPage;
    std::map<std::string, int> count;
    for (size_t p = 0; p < pages.size(); ++p)
      for (const Text& t : pages[p].texts) {
        ++count[t.key];
        if (!t.number) continue;
        shown[t.key].push_back(t.value);
        shownPage[t.key].push_back(int(p) + 1);
      }
    Expectation expectation(d_, keys_, count);
    const Expected e = expectation.Run();
    for (const auto& [key, want] : e.seq) {
      std::vector<long long> got = shown[key];
      std::vector<long long> expect = want;
      const bool unordered = e.unordered.count(key) > 0;
      if (unordered) {
        std::sort(got.begin(), got.end());
        std::sort(expect.begin(), expect.end());
      }
      if (got == expect) continue;
      const std::string what = e.what.at(key);
      const bool total = what.rfind("SUM", 0) == 0 || what.rfind("COUNT", 0) == 0;
      const bool counter = what.rfind("LINE", 0) == 0;
      std::ostringstream o;
      o << key << " (" << what << "): ";
      size_t i = 0;
      while (i < got.size() && i < expect.size() && got[i] == expect[i]) ++i;
      o << "expected " << expect.size() << " values, shown " << got.size() << "; first difference at #" << i + 1
        << ": expected " << (i < expect.size() ? std::to_string(expect[i]) : "nothing") << ", shown "
        << (i < got.size() ? std::to_string(got[i]) : "nothing");
      if (i < got.size() && !unordered) o << " on page " << shownPage[key][i];
      o << "; expected " << Head(expect, i) << " shown " << Head(got, i);
      Fail(total ? "total" : counter ? "counter" : "record", o.str());
    }
  }
  static std::string Head(const std::vector<long long>& v, size_t around) {
    std::string s = "[";
    const size_t from = around > 3 ? around - 3 : 0;
    if (from > 0) s += "... ";
    for (size_t i = from; i < v.size() && i < from + 8; ++i) s += (i > from ? " " : "") + std::to_string(v[i]);
    if (from + 8 < v.size()) s += " ...";
    return s + "]";
  }

  // A page footer's SUM is the running total of the rows printed on the
  // pages up to its own. Checked where that is all the total can be: one
  // template page printed as the report, one list of one level over all of
  // its records, no groups (which start the total again).
  void CheckPageTotals(const std::vector<PageShot>& pages) {
    int top = -1;
    for (size_t p = 0; p < d_.pages.size(); ++p) {
      if (d_.pages[p].subReport) continue;
      if (top >= 0) return;
      top = int(p);
    }
    if (top < 0) return;
    const PageDesc& page = d_.pages[size_t(top)];
    const int master = MasterBand(page);
    if (master < 0) return;
    for (const BandDesc& b : page.bands)
      if (b.kind == bkGroupHeader || ((b.kind == bkDetailData || b.kind == bkSubDetailData) && b.source >= 0)) return;
    const BandDesc& list = page.bands[size_t(master)];
    if (list.texts.empty() || list.texts[0].kind != TextKind::Record || list.texts[0].cell) return;
    // A row counts on the page where it starts: a split row shows part of
    // its texts there and goes on on the next page. Every record prints, in
    // the run's order, and each of the row's texts once, so the rows begun
    // by a page are as many as the most shown of any one of the row's texts
    // (its Id, its counters, a constant marker alike) on the pages up to it.
    std::set<std::string> rowKeys;
    for (const auto& [key, ref] : keys_) {
      if (ref.page != top || ref.band != master) continue;
      if (!list.texts[size_t(ref.text)].cell) rowKeys.insert(key);
    }
    const auto run = RunOf(d_, list.source, 0);
    std::map<std::string, size_t> shown;
    size_t rows = 0;
    size_t counted = 0;
    long long total = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const Text& t : pages[p].texts)
        if (rowKeys.count(t.key)) rows = std::max(rows, ++shown[t.key]);
      for (; counted < rows && counted < run.size(); ++counted) total += run[counted].val;
      for (const Text& t : pages[p].texts) {
        const TextDesc* desc = DescOf(t.key);
        if (!desc || desc->kind != TextKind::Sum || KindOf(t.key) != bkPageFooter || Ref(t.key)->page != top) continue;
        if (t.number && t.value == total) continue;
        Fail("page-total", Describe(t, int(p)) + " should show the SUM of the " + std::to_string(rows) +
                               " rows printed on pages 1-" + std::to_string(p + 1) + ", " + std::to_string(total));
      }
    }
  }

  // PAGE# is the page's number, TOTALPAGES the count of pages.
  void CheckPageNumbers(const std::vector<PageShot>& pages, bool doublePass) {
    for (size_t p = 0; p < pages.size(); ++p)
      for (const Text& t : pages[p].texts) {
        const TextDesc* desc = DescOf(t.key);
        if (!desc || !t.number) continue;
        if (desc->kind == TextKind::PageNo && t.value != static_cast<long long>(p) + 1)
          Fail("pageno", Describe(t, int(p)) + " shows PAGE# " + std::to_string(t.value));
        if (desc->kind == TextKind::TotalPages && doublePass && t.value != static_cast<long long>(pages.size()))
          Fail("totalpages", Describe(t, int(p)) + " shows TOTALPAGES " + std::to_string(t.value) + " of " +
                                 std::to_string(pages.size()) + " pages");
      }
  }

  void SameBytes(const Built& a, const Built& b, const std::string& kind, const std::string& what) {
    if (!b.error.empty() || !b.ok) {
      Fail(kind, what + " ended with " + Quote(b.error));
      return;
    }
    if (a.pages.size() != b.pages.size()) {
      Fail(kind, what + " gave " + std::to_string(b.pages.size()) + " pages instead of " +
                     std::to_string(a.pages.size()));
      return;
    }
    for (size_t p = 0; p < a.pages.size(); ++p) {
      if (a.pages[p].bytes == b.pages[p].bytes && a.pages[p].paper == b.pages[p].paper) continue;
      std::string diff = "page " + std::to_string(p + 1) + " differs";
      const auto& x = a.pages[p].texts;
      const auto& y = b.pages[p].texts;
      for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (i < x.size() && i < y.size() && x[i].text == y[i].text && x[i].box == y[i].box) continue;
        diff += ": text #" + std::to_string(i + 1) + " was " + (i < x.size() ? Describe(x[i], int(p)) : "none") +
                ", now " + (i < y.size() ? Describe(y[i], int(p)) : "none");
        break;
      }
      Fail(kind, what + ": " + diff);
      return;
    }
  }

  // Rule 6: one pass or two give the same pages, TOTALPAGES apart.
  void SamePagesButTotalPages(const Built& a, const Built& b) {
    if (a.pages.size() != b.pages.size()) {
      Fail("passes", "DoublePass " + std::string(d_.doublePass ? "on" : "off") + " gives " +
                         std::to_string(a.pages.size()) + " pages, " + (d_.doublePass ? "off " : "on ") +
                         std::to_string(b.pages.size()));
      return;
    }
    for (size_t p = 0; p < a.pages.size(); ++p) {
      const auto& x = a.pages[p].texts;
      const auto& y = b.pages[p].texts;
      for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (i < x.size() && i < y.size()) {
          const TextDesc* desc = DescOf(x[i].key);
          const bool tp = desc && desc->kind == TextKind::TotalPages && x[i].key == y[i].key;
          if (tp && x[i].box.Left == y[i].box.Left && x[i].box.Top == y[i].box.Top) continue;
          if (x[i].text == y[i].text && x[i].box == y[i].box) continue;
        }
        Fail("passes", "page " + std::to_string(p + 1) + " text #" + std::to_string(i + 1) + " with DoublePass " +
                           (d_.doublePass ? "on" : "off") + ": " +
                           (i < x.size() ? Describe(x[i], int(p)) : "none") + ", " +
                           (d_.doublePass ? "off" : "on") + ": " + (i < y.size() ? Describe(y[i], int(p)) : "none"));
        return;
      }
    }
  }

  // Rule 8, on a share of the templates (a print and a reading of the PDF
  // file cost more than a build): the preview, a print into a PDF file and
  // the .kdp read back show the pages the build left, every one of them.
  // Long reports are left out: a print of many pages costs more than it
  // tells.
  bool Delivers(bool stopped, size_t pages) const {
    return pages <= 50 && (stopped ? d_.seed % 10 == 0 : d_.seed % 20 == 0);
  }
  void CheckDelivery(Assembly& a, const std::vector<PageShot>& pages, const std::string& when) {
    TkdReport& report = *a.report;
    // Modal on the report's own pages, or non-modal on a private copy.
    report.ModalPreview = (d_.seed / 10) % 2 == 0;
    std::vector<std::vector<PageShot>> shown;
    previewed = &shown;
    const TkdPreviewClass previousClass = Engine().PreviewClass;
    SetPreviewClass([](TComponent* owner) { return new NotingPreview(owner); });
    try {
      report.ShowPreparedReport();
    } catch (const std::exception& e) {
      Fail("preview", when + "the preview did not open: " + e.what());
    }
    previewed = nullptr;
    while (!Engine().PreviewList.empty()) delete Engine().PreviewList.back();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (shown.size() != 1) {
      Fail("preview", when + "the preview was shown " + std::to_string(shown.size()) + " times");
    } else if (shown[0].size() != pages.size()) {
      Fail("preview", when + "the preview shows " + std::to_string(shown[0].size()) + " pages of " +
                          std::to_string(pages.size()));
    } else {
      for (size_t p = 0; p < pages.size(); ++p)
        if (shown[0][p].bytes != pages[p].bytes || shown[0][p].paper != pages[p].paper) {
          Fail("preview", when + "page " + std::to_string(p + 1) + " of the preview (" +
                              (report.ModalPreview ? "modal" : "a private copy") + ") differs");
          break;
        }
    }

    // The print: one reading of the whole file, each page ending in a form
    // feed. The file reads a page's texts in its own order: words are compared.
    QTemporaryDir dir;
    const QString file = dir.filePath("stampa.pdf");
    Printer().SetOutputFileName(FromQString(file));
    try {
      report.PrintPreparedReport(1, 9999, 1, true);
    } catch (const std::exception& e) {
      Fail("print", when + "the print failed: " + e.what());
    }
    Printer().SetOutputFileName("");
    // The print job draws its pages through a window of the preview's class.
    SetPreviewClass(previousClass);
    if (pages.empty()) {
      if (QFileInfo::exists(file)) Fail("print", when + "a report of no pages printed a file");
      CheckReload(a, pages, when);
      return;
    }
    // Each page on a sheet turned as the page is.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("99999"), file});
    if (info.waitForStarted(10000) && info.waitForFinished(15000)) {
      static const QRegularExpression sizeLine(QStringLiteral(R"(Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts)"));
      for (auto it = sizeLine.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        const size_t p = size_t(m.captured(1).toInt()) - 1;
        const double w = m.captured(2).toDouble(), h = m.captured(3).toDouble();
        if (p >= pages.size() || (w > h) == (pages[p].width > pages[p].height)) continue;
        Fail("print", when + "page " + std::to_string(p + 1) + " (" + std::to_string(pages[p].width) + "x" +
                          std::to_string(pages[p].height) + " pixels) is printed on a sheet of " +
                          m.captured(2).toStdString() + "x" + m.captured(3).toStdString() + " points");
        break;
      }
    }
    // The words of each page with their boxes: a plain reading leaves out
    // some turned texts.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    const bool ran = tool.waitForStarted(10000) && tool.waitForFinished(15000) &&
                     tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!ran) {
      Fail("print", when + "pdftotext could not read the printed file (" + tool.errorString().toStdString() + " " +
                        tool.readAllStandardError().toStdString() + ")");
    } else {
      QStringList printed;
      static const QRegularExpression item(QStringLiteral(R"(<page |<word [^>]*>([^<]*)</word>)"));
      for (auto it = item.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedLength(1) == 0 && m.captured(0).startsWith(QLatin1String("<page")))
          printed << QString();
        else if (!printed.isEmpty())
          printed.last() += m.captured(1) + QLatin1Char(' ');
      }
      if (size_t(printed.size()) != pages.size()) {
        Fail("print", when + "the PDF file holds " + std::to_string(printed.size()) + " pages of " +
                          std::to_string(pages.size()));
      } else {
        for (size_t p = 0; p < pages.size(); ++p) {
          // A text the painting clipped away whole may be in the file or
          // not; one that runs off the sheet, or is drawn again on itself
          // (faults of their own, told as such), may be read in part or once.
          std::multiset<std::string> missing, optional;
          std::set<std::pair<std::string, std::tuple<int, int, int, int>>> seen;
          for (const Text& t : pages[p].texts) {
            const bool clipped = t.box.Right < t.box.Left || t.box.Bottom < t.box.Top;
            const bool off = t.box.Left < 0 || t.box.Top < 0 || t.box.Right > pages[p].width ||
                             t.box.Bottom > pages[p].height;
            const bool again = !seen.insert({t.text, {t.box.Left, t.box.Top, t.box.Right, t.box.Bottom}}).second;
            for (const std::string& w : TextsRead(QString::fromStdString(t.text)))
              (clipped || off || again ? optional : missing).insert(w);
          }
          std::multiset<std::string> extra;
          for (const std::string& w : TextsRead(printed[qsizetype(p)])) {
            if (auto it = missing.find(w); it != missing.end()) {
              missing.erase(it);
              continue;
            }
            auto o = optional.lower_bound(w);
            if (o != optional.end() && o->compare(0, w.size(), w) == 0)
              optional.erase(o);
            else
              extra.insert(w);
          }
          if (missing.empty() && extra.empty()) continue;
          std::string diff;
          for (const std::string& w : missing) diff += (diff.size() < 200 ? " -" + w : "");
          for (const std::string& w : extra) diff += (diff.size() < 400 ? " +" + w : "");
          Fail("print", when + "page " + std::to_string(p + 1) + " of the PDF file reads otherwise than the page (" +
                            std::to_string(missing.size()) + " texts missing, " + std::to_string(extra.size()) +
                            " more):" + diff);
          break;
        }
      }
    }
    CheckReload(a, pages, when);
  }

  // Rule 8: a .kdp written and read back shows the same pages.
  void CheckReload(Assembly& a, const std::vector<PageShot>& pages, const std::string& when = "") {
    TMemoryStream stream;
    std::vector<PageShot> back;
    try {
      a.report->EMFPages->SaveToStream(stream);
      stream.Seek(0, soBeginning);
      TkdEMFPages loaded(a.report.get());
      loaded.LoadFromStream(stream);
      back = ShotsOf(loaded);
    } catch (const std::exception& e) {
      Fail("kdp", when + "the pages could not be saved and read back: " + e.what());
      return;
    }
    if (back.size() != pages.size()) {
      Fail("kdp", when + "the .kdp read back holds " + std::to_string(back.size()) + " pages of " +
                      std::to_string(pages.size()));
      return;
    }
    for (size_t p = 0; p < pages.size(); ++p) {
      if (pages[p].bytes != back[p].bytes)
        Fail("kdp", when + "page " + std::to_string(p + 1) + " of the .kdp read back differs");
    }
  }

  const Desc& d_;
  std::map<std::string, TextRef> keys_;
  std::vector<Failure> failures_;
};

bool engineUp = false;

// Templates estimated at more than half the page limit may truly need it.
bool TooLargeForLimit(const Desc& d) { return EstimatedPages(d) > kLimits.Pages / 2; }

// The sources a template was checked with fewer records of, told in words.
std::string FewerRecords(const Desc& d, const Desc& checked) {
  std::string s;
  for (size_t i = 0; i < d.sources.size() && i < checked.sources.size(); ++i)
    if (checked.sources[i].records.size() != d.sources[i].records.size())
      s += (s.empty() ? "checked with fewer records: source " : ", source ") + d.sources[i].name + " " +
           std::to_string(checked.sources[i].records.size());
  return s.empty() ? s : s + "\n";
}

}  // namespace

void EnsureEngine() {
  if (!engineUp) {
    InitEngineGlobals();
    SetUiServices(std::make_unique<RecordingUiServices>());
    // The printer loads Qt's print support on first use: loaded here, once,
    // every child process checking a template starts with it.
    (void)Printer();
    // So does the font of the texts: its file is found through fontconfig
    // and parsed on first use.
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    (void)FontMetrics().Get(font.GetLogFont());
    engineUp = true;
  }
}

std::string DumpPages(const Desc& d, const std::string& pngPrefix) {
  EnsureEngine();
  ResetEngineBuildState();
  Engine().LoadedVersion = 29;
  std::ostringstream o;
  Desc checked = d;
  auto a = Assemble(checked);
  Built built = BuildOnce(*a, checked.doublePass, StopDesc());
  while (built.error.find("limite di") != std::string::npos && TooLargeForLimit(checked) && HalveRecords(checked)) {
    ResetEngineBuildState();
    Engine().LoadedVersion = 29;
    a.reset();
    a = Assemble(checked);
    built = BuildOnce(*a, checked.doublePass, StopDesc());
  }
  o << FewerRecords(d, checked);
  o << "build: " << (built.ok ? "ok" : "failed") << (built.error.empty() ? "" : " error " + built.error) << ", "
    << built.pages.size() << " pages\n";
  for (size_t p = 0; p < built.pages.size(); ++p) {
    o << "page " << p + 1 << " (" << built.pages[p].width << "x" << built.pages[p].height << ")\n";
    for (const Text& t : built.pages[p].texts) o << "  " << t.text << " " << Box(t.box) << "\n";
    if (!pngPrefix.empty()) {
      const TMetafile& mf = *a->report->EMFPages->Pages(int(p))->Metafile;
      QImage image(mf.Width(), mf.Height(), QImage::Format_RGB32);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        mf.Play(painter, QRectF(0, 0, mf.Width(), mf.Height()));
      }
      image.save(QString::fromStdString(pngPrefix + std::to_string(p + 1) + ".png"));
    }
  }
  if (checked.stop.kind != StopKind::None) {
    Built stopped = BuildOnce(*a, checked.doublePass, checked.stop);
    o << "after the stop: " << (stopped.error.empty() ? "" : "error " + stopped.error + ", ") << stopped.pages.size()
      << " pages\n";
    for (size_t p = 0; p < stopped.pages.size(); ++p) {
      o << "stopped page " << p + 1 << "\n";
      for (const Text& t : stopped.pages[p].texts) o << "  " << t.text << " " << Box(t.box) << "\n";
    }
  }
  ResetEngineBuildState();
  return o.str();
}

std::vector<Failure> CheckTemplate(const Desc& d) {
  EnsureEngine();
  std::vector<Failure> failures;
  // A template whose records alone need more pages than the build limit
  // allows is checked with fewer of them; one that reaches the limit while
  // its records need far fewer pages runs away.
  for (Desc checked = d;;) {
    ResetEngineBuildState();
    Engine().LoadedVersion = 29;
    try {
      failures = Checker(checked).Run();
    } catch (const std::exception& e) {
      failures.push_back({"exception", std::string("the check itself raised: ") + e.what()});
    }
    const bool atLimit =
        std::any_of(failures.begin(), failures.end(), [](const Failure& f) { return f.kind == "error-limit"; });
    if (!atLimit || !TooLargeForLimit(checked) || !HalveRecords(checked)) {
      if (const std::string fewer = FewerRecords(d, checked); !fewer.empty())
        for (Failure& f : failures) f.evidence += " (" + fewer.substr(0, fewer.size() - 1) + ")";
      break;
    }
  }
  ResetEngineBuildState();
  return failures;
}

}  // namespace pagecheck
