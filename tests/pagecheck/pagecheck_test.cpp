// The generated-template page checker: a fixed set of seeds for the suite,
// and the command the scripts run for many more.
//
//   test_pagecheck --gtest_filter=PageCheck.Command --seed N [--kind K] [--dump [--png PREFIX]]
//       checks one template, tells it in words, and shrinks each failure (or
//       the failure of kind K); --dump lists the texts of its pages (and of
//       each shrunk template's), --png
//       draws them into PREFIX1.png, PREFIX2.png ...
//   test_pagecheck --gtest_filter=PageCheck.Command --first N --count M [--no-shrink]
//       checks M templates from seed N, one line per failure ("FAIL seed kind
//       evidence"), then "DONE seed" after each template
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "model.h"

namespace pagecheck {
namespace {

#ifndef PAGECHECK_KNOWN_FAILURES
#error "the list of seeds known to fail is given by the build"
#endif

// The seeds of the fixed set known to fail today, with the kinds each fails
// with: "seed kind kind ...", one a line, '#' starts a remark.
std::map<uint64_t, std::set<std::string>> KnownFailures() {
  std::map<uint64_t, std::set<std::string>> known;
  std::ifstream in(PAGECHECK_KNOWN_FAILURES);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    uint64_t seed = 0;
    if (!(words >> seed)) continue;
    std::string kind;
    while (words >> kind) known[seed].insert(kind);
  }
  return known;
}

// The fixed set: seeds 1 .. kFixedSeeds, split over the suite's entries (a
// sanitizer build runs the first few only).
#ifndef PAGECHECK_FIXED_SEEDS
#define PAGECHECK_FIXED_SEEDS 800
#endif
constexpr uint64_t kFixedSeeds = PAGECHECK_FIXED_SEEDS;

std::string Kinds(const std::vector<Failure>& failures) {
  std::string s;
  for (const Failure& f : failures) s += (s.empty() ? "" : " ") + f.kind;
  return s;
}

TEST(PageCheck, GeneratorGivesTheSameTemplateForASeed) {
  for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
    EXPECT_EQ(Describe(Generate(seed)), Describe(Generate(seed))) << seed;
  }
  EXPECT_NE(Describe(Generate(1)), Describe(Generate(2)));
}

// A split band taller than a page whose next text stands far below the one
// above it passes over pages that hold nothing else: the template asks for
// that room, so those pages are not blank. Each case prints such a band
// over one page of empty room.
TEST(PageCheck, SplitBandRoomIsNoBlankPage) {
  auto text = [](TextKind kind, int left, int top, int height = 22) {
    TextDesc t;
    t.kind = kind;
    t.left = left;
    t.top = top;
    t.height = height;
    return t;
  };
  auto band = [](int kind, int height, uint16_t options, std::vector<TextDesc> texts, int source = -1) {
    BandDesc b;
    b.kind = kind;
    b.height = height;
    b.options = options;
    b.source = source;
    b.texts = std::move(texts);
    return b;
  };
  auto sourceA = [] {
    SourceDesc s;
    s.name = "A";
    s.records.push_back({1, 14, 0, 0});
    return s;
  };
  TextDesc grown = text(TextKind::Lines, 154, 0, 30);
  grown.lines = 124;
  grown.stretch = true;
  TextDesc column = text(TextKind::Lines, 38, 24, 1232);
  column.lines = 72;
  struct Case {
    const char* name;
    int paper;
    std::vector<BandDesc> bands;
    std::vector<SourceDesc> sources;
  };
  const Case cases[] = {
      {"a report footer on a page of its own, its only text at its foot", 9,
       {band(bkReportFooter, 2061, boSplit, {text(TextKind::Sum, 38, 2034)})},
       {}},
      {"a master footer that starts below a record", 11,
       {band(bkMasterData, 47, 0, {text(TextKind::Record, 272, 2)}, 0),
        band(bkMasterFooter, 1454, boSplit, {text(TextKind::Count, 38, 1432)})},
       {sourceA()}},
      {"a total pushed down by a grown text above it, beside a tall text it passes", 11,
       {band(bkReportFooter, 1280, boStretch | boSplit, {column, grown, text(TextKind::Count, 154, 1258)})},
       {}},
  };
  for (const Case& c : cases) {
    Desc d;
    d.seed = 0;
    PageDesc page;
    page.paper = c.paper;
    page.bands = c.bands;
    d.pages.push_back(page);
    d.sources = c.sources;
    for (const Failure& f : CheckIsolated(d)) ADD_FAILURE() << c.name << ": " << f.kind << ": " << f.evidence;
  }
}

// A page footer's SUM is the running total of the rows that began on the
// pages up to its own. A split row whose only text above the cut is its
// LINETHROUGH#, or a constant marker, began on that page, and counts there.
TEST(PageCheck, APageTotalCountsARowWhereAnyOfItsTextsShows) {
  auto text = [](TextKind kind, int left, int top) {
    TextDesc t;
    t.kind = kind;
    t.left = left;
    t.top = top;
    t.height = 22;
    return t;
  };
  for (TextKind above : {TextKind::LineThrough, TextKind::Marker}) {
    Desc d;
    d.seed = 0;
    SourceDesc a;
    a.name = "A";
    for (int id = 1; id <= 30; ++id) a.records.push_back({id, 10 * id, 0, 0});
    d.sources.push_back(a);
    PageDesc page;
    page.paper = 9;
    BandDesc rows;
    rows.kind = bkMasterData;
    // 25 rows of 39 px leave 23 px above page 1's footer: the 26th row's
    // text at the top fits there, its Id below it goes on to page 2.
    rows.height = 39;
    rows.options = boSplit;
    rows.source = 0;
    // The record's Id first: the check reads the list by it.
    rows.texts = {text(TextKind::Record, 38, 14), text(above, 278, 0)};
    BandDesc footer;
    footer.kind = bkPageFooter;
    footer.height = 30;
    footer.texts = {text(TextKind::Sum, 270, 0)};
    page.bands = {rows, footer};
    d.pages.push_back(page);
    for (const Failure& f : CheckIsolated(d))
      ADD_FAILURE() << (above == TextKind::Marker ? "marker" : "LINETHROUGH#") << ": " << f.kind << ": " << f.evidence;
  }
}

// The suite's share of the fixed set, as PAGECHECK_SHARD ("k/n") says.
TEST(PageCheck, FixedSeeds) {
  int shard = 0, shards = 1;
  if (const char* s = std::getenv("PAGECHECK_SHARD")) std::sscanf(s, "%d/%d", &shard, &shards);
  const auto known = KnownFailures();
  int checked = 0, knownSeen = 0;
  std::vector<uint64_t> seeds;
  std::vector<Desc> descs;
  for (uint64_t seed = 1; seed <= kFixedSeeds; ++seed) {
    if (int(seed % uint64_t(shards)) != shard) continue;
    seeds.push_back(seed);
    descs.push_back(Generate(seed));
  }
  const std::vector<std::vector<Failure>> results = CheckBatch(descs);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const uint64_t seed = seeds[i];
    ++checked;
    const std::vector<Failure>& failures = results[i];
    auto listed = known.find(seed);
    std::set<std::string> unexpected;
    for (const Failure& f : failures)
      if (listed == known.end() || !listed->second.count(f.kind)) unexpected.insert(f.kind);
    if (listed != known.end()) {
      ++knownSeen;
      if (failures.empty()) std::printf("seed %llu is listed as failing but passes now\n", (unsigned long long)seed);
    }
    for (const Failure& f : failures) {
      if (!unexpected.count(f.kind)) continue;
      ADD_FAILURE() << "seed " << seed << ": " << f.kind << ": " << f.evidence
                    << "\n(rerun: test_pagecheck --gtest_filter=PageCheck.Command --seed " << seed << ")";
    }
    if (listed != known.end() && !failures.empty())
      std::printf("seed %llu fails as known: %s\n", (unsigned long long)seed, Kinds(failures).c_str());
  }
  std::printf("%d templates checked, %d of them listed as known to fail\n", checked, knownSeen);
}

// The command the scripts run.
TEST(PageCheck, Command) {
  const QStringList args = QCoreApplication::arguments();
  auto value = [&](const char* name, long long fallback) {
    const int i = int(args.indexOf(QString(name)));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
  };
  const bool shrink = !args.contains("--no-shrink");
  if (args.contains("--seed")) {
    const uint64_t seed = uint64_t(value("--seed", 1));
    const Desc d = Generate(seed);
    std::printf("%s", Describe(d).c_str());
    if (args.contains("--dump")) {
      const int i = int(args.indexOf("--png"));
      std::printf("%s", DumpPages(d, i >= 0 && i + 1 < args.size() ? args[i + 1].toStdString() : "").c_str());
    }
    const std::vector<Failure> failures = CheckIsolated(d);
    const int k = int(args.indexOf("--kind"));
    const std::string only = k >= 0 && k + 1 < args.size() ? args[k + 1].toStdString() : "";
    for (const Failure& f : failures) {
      std::printf("FAIL %llu %s %s\n", (unsigned long long)seed, f.kind.c_str(), f.evidence.c_str());
      if (!shrink || (!only.empty() && f.kind != only)) continue;
      const Desc small = Shrink(d, f.kind);
      std::printf("shrunk, still failing with %s:\n%s", f.kind.c_str(), Describe(small).c_str());
      if (args.contains("--dump")) std::printf("%s", DumpPages(small, "").c_str());
      for (const Failure& g : CheckIsolated(small))
        if (g.kind == f.kind) std::printf("  %s\n", g.evidence.c_str());
    }
    if (failures.empty()) std::printf("PASS %llu\n", (unsigned long long)seed);
    std::fflush(stdout);
    return;
  }
  if (!args.contains("--first")) GTEST_SKIP() << "no command given";
  const uint64_t first = uint64_t(value("--first", 1));
  const long long count = value("--count", 100);
  // A few templates to a child process: a line for each once they are done.
  constexpr long long kBatch = 50;
  for (long long k = 0; k < count; k += kBatch) {
    std::vector<Desc> batch;
    for (long long j = k; j < count && j < k + kBatch; ++j) batch.push_back(Generate(first + uint64_t(j)));
    const std::vector<std::vector<Failure>> results = CheckBatch(batch);
    for (size_t j = 0; j < batch.size(); ++j) {
      const uint64_t seed = first + uint64_t(k) + j;
      const Desc& d = batch[j];
      for (const Failure& f : results[j]) {
        std::printf("FAIL %llu %s %s\n", (unsigned long long)seed, f.kind.c_str(), f.evidence.c_str());
        if (shrink) {
          std::string text = Describe(Shrink(d, f.kind));
          for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos && pos + 1 < text.size(); pos += 2)
            text.replace(pos, 1, "\n|");
          std::printf("SHRUNK %llu %s\n|%s", (unsigned long long)seed, f.kind.c_str(), text.c_str());
        }
      }
      std::printf("DONE %llu\n", (unsigned long long)seed);
      std::fflush(stdout);
    }
  }
}

}  // namespace
}  // namespace pagecheck
