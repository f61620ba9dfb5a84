// Each template is checked in a child process of its own: a crash, a stack
// that runs out or a loop that makes no pages ends the child, not the run,
// and is told apart by how the child ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "check.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "engine/model/Band.h"
#include "engine/model/BandView.h"
#include "platform/forms/Application.h"

namespace pagecheck {

namespace {

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

}  // namespace

std::vector<Failure> CheckIsolated(const Desc& d, int timeoutSeconds) {
  // Set up once here, so that every child starts from it.
  EnsureEngine();
  int fds[2];
  if (::pipe(fds) != 0) return CheckTemplate(d);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return CheckTemplate(d);
  }
  if (child == 0) {
    ::close(fds[0]);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(unsigned(timeoutSeconds));
    std::string out;
    for (const Failure& f : CheckTemplate(d)) out += OneLine(f.kind) + "\t" + OneLine(f.evidence) + "\n";
    WriteAll(fds[1], out);
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::vector<Failure> failures;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    const size_t tab = line.find('\t');
    failures.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    pos = end == std::string::npos ? out.size() : end + 1;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGALRM)
      failures.push_back({"hang", "no end after " + std::to_string(timeoutSeconds) + " s"});
    else
      failures.push_back({"crash", std::string("the build died of signal ") + std::to_string(sig) + " (" +
                                       strsignal(sig) + ")"});
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failures.push_back({"crash", "the build ended the program with status " + std::to_string(WEXITSTATUS(status))});
  }
  return failures;
}

std::vector<std::vector<Failure>> CheckMany(const std::vector<Desc>& ds, int timeoutSeconds) {
  EnsureEngine();
  std::vector<std::vector<Failure>> results(ds.size());
  size_t next = 0;
  while (next < ds.size()) {
    const size_t from = next;
    int fds[2];
    pid_t child = -1;
    if (::pipe(fds) == 0) {
      child = ::fork();
      if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
      }
    }
    if (child < 0) {  // no child to be had: one at a time
      results[next] = CheckIsolated(ds[next], timeoutSeconds);
      ++next;
      continue;
    }
    if (child == 0) {
      ::close(fds[0]);
      ::signal(SIGALRM, SIG_DFL);
      for (size_t i = from; i < ds.size(); ++i) {
        ::alarm(unsigned(timeoutSeconds));
        std::string out;
        for (const Failure& f : CheckTemplate(ds[i]))
          out += "F\t" + OneLine(f.kind) + "\t" + OneLine(f.evidence) + "\n";
        WriteAll(fds[1], out + "D\n");
      }
      ::close(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    // The child's lines, template by template, as they come.
    std::string pending;
    std::vector<Failure> current;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      size_t pos = 0;
      for (size_t end; (end = pending.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = pending.substr(pos, end - pos);
        if (line == "D") {
          results[next++] = std::move(current);
          current.clear();
          continue;
        }
        const size_t tab = line.find('\t', 2);
        current.push_back({line.substr(2, tab - 2), tab == std::string::npos ? "" : line.substr(tab + 1)});
      }
      pending.erase(0, pos);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (next < ds.size() && (!clean || next == from)) {
      // The child ended on this template: a loop that makes no pages is
      // told as it was seen; anything else is checked again on its own, so
      // that what is told is the template's own doing.
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        current.push_back({"hang", "no end after " + std::to_string(timeoutSeconds) + " s"});
        results[next] = std::move(current);
      } else {
        results[next] = CheckIsolated(ds[next], timeoutSeconds);
      }
      ++next;
    }
  }
  return results;
}

std::vector<std::vector<Failure>> CheckBatch(const std::vector<Desc>& ds, int timeoutSeconds) {
  std::vector<std::vector<Failure>> results = CheckMany(ds, timeoutSeconds);
  // What fails after other templates in one process is checked again in a
  // process of its own: what is told is what the seed gives alone.
  for (size_t i = 0; i < ds.size(); ++i) {
    if (results[i].empty()) continue;
    bool hang = false;
    for (const Failure& f : results[i]) hang = hang || f.kind == "hang";
    if (!hang) results[i] = CheckIsolated(ds[i], timeoutSeconds);
  }
  return results;
}

// ---------------------------------------------------------------------------
// Shrinking.

namespace {

// Removes pages (and the sub-report pages they print, theirs in turn), and
// the sub-report objects that named them.
void RemovePages(Desc& d, std::set<int> doomed) {
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < d.pages.size(); ++i)
      if (d.pages[i].hostPage >= 0 && doomed.count(d.pages[i].hostPage) && doomed.insert(int(i)).second) grew = true;
    for (int p : std::set<int>(doomed))
      for (const BandDesc& b : d.pages[size_t(p)].bands)
        for (const SubDesc& s : b.subs)
          if (doomed.insert(s.page).second) grew = true;
  }
  std::vector<int> index(d.pages.size(), -1);
  std::vector<PageDesc> pages;
  for (size_t i = 0; i < d.pages.size(); ++i)
    if (!doomed.count(int(i))) {
      index[i] = int(pages.size());
      pages.push_back(d.pages[i]);
    }
  for (PageDesc& p : pages) {
    if (p.hostPage >= 0) p.hostPage = index[size_t(p.hostPage)];
    for (BandDesc& b : p.bands) {
      std::vector<SubDesc> subs;
      for (SubDesc s : b.subs)
        if (s.page >= 0 && s.page < int(index.size()) && index[size_t(s.page)] >= 0) {
          s.page = index[size_t(s.page)];
          subs.push_back(s);
        }
      b.subs = subs;
    }
  }
  if (!pages.empty() && pages[0].continuePrev) pages[0].continuePrev = false;
  d.pages = pages;
}

// Every template one step smaller than d.
std::vector<Desc> Smaller(const Desc& d) {
  std::vector<Desc> out;
  auto with = [&](const std::function<void(Desc&)>& change) {
    Desc c = d;
    change(c);
    out.push_back(std::move(c));
  };
  if (d.stop.kind != StopKind::None) with([](Desc& c) { c.stop = StopDesc(); });
  for (size_t p = 0; p < d.pages.size(); ++p)
    if (d.pages.size() > 1 && (p > 0 || d.pages.size() > 1)) with([p](Desc& c) { RemovePages(c, {int(p)}); });
  for (size_t p = 0; p < d.pages.size(); ++p) {
    const PageDesc& page = d.pages[p];
    for (size_t b = 0; b < page.bands.size(); ++b) {
      const BandDesc& band = page.bands[b];
      // The band, with what its sub-reports print.
      // The band, with what its sub-reports print; a group header goes
      // with its footer.
      with([p, b](Desc& c) {
        std::vector<BandDesc>& bands = c.pages[p].bands;
        const int kind = bands[b].kind, level = bands[b].groupLevel;
        std::set<int> subs;
        std::vector<BandDesc> kept;
        for (size_t i = 0; i < bands.size(); ++i) {
          const bool pair = (kind == bkGroupHeader || kind == bkGroupFooter) &&
                            (bands[i].kind == bkGroupHeader || bands[i].kind == bkGroupFooter) &&
                            bands[i].groupLevel == level;
          if (i == b || pair) {
            for (const SubDesc& s : bands[i].subs) subs.insert(s.page);
            continue;
          }
          kept.push_back(bands[i]);
        }
        // The levels left count from 0 again, outermost first.
        if (kind == bkGroupHeader || kind == bkGroupFooter)
          for (BandDesc& g : kept)
            if ((g.kind == bkGroupHeader || g.kind == bkGroupFooter) && g.groupLevel > level) --g.groupLevel;
        bands = kept;
        if (!subs.empty()) RemovePages(c, subs);
      });
      for (size_t s = 0; s < band.subs.size(); ++s)
        with([p, b, s](Desc& c) {
          const int sub = c.pages[p].bands[b].subs[s].page;
          c.pages[p].bands[b].subs.erase(c.pages[p].bands[b].subs.begin() + long(s));
          RemovePages(c, {sub});
        });
      for (size_t t = 0; t < band.texts.size(); ++t) {
        if (band.texts.size() > 1)
          with([p, b, t](Desc& c) { c.pages[p].bands[b].texts.erase(c.pages[p].bands[b].texts.begin() + long(t)); });
        const TextDesc& text = band.texts[t];
        if (text.kind == TextKind::Lines && text.lines > 2)
          with([p, b, t](Desc& c) {
            TextDesc& x = c.pages[p].bands[b].texts[t];
            x.lines = x.lines / 2;
          });
        if (text.frame) with([p, b, t](Desc& c) { c.pages[p].bands[b].texts[t].frame = 0; });
        if (text.stretch) with([p, b, t](Desc& c) { c.pages[p].bands[b].texts[t].stretch = false; });
        if (text.align) with([p, b, t](Desc& c) { c.pages[p].bands[b].texts[t].align = 0; });
      }
      for (uint16_t bit : {boStretch, boNewPage, boPrintIfEmpty, boSplit, boFillList})
        if (band.options & bit) with([p, b, bit](Desc& c) { c.pages[p].bands[b].options &= uint16_t(~bit); });
    }
    if (page.columns > 1) with([p](Desc& c) { c.pages[p].columns = 1; });
    if (page.continuePrev) with([p](Desc& c) { c.pages[p].continuePrev = false; });
    if (!page.headerOnFirst) with([p](Desc& c) { c.pages[p].headerOnFirst = true; });
    if (!page.footerOnLast) with([p](Desc& c) { c.pages[p].footerOnLast = true; });
  }
  for (size_t s = 0; s < d.sources.size(); ++s) {
    const size_t n = d.sources[s].records.size();
    if (n == 0 || d.sources[s].table >= 0) continue;
    // The first half, the last half, one record less at the end.
    with([s](Desc& c) {
      auto& r = c.sources[s].records;
      r.erase(r.begin() + long(r.size() / 2), r.end());
    });
    if (n > 1)
      with([s](Desc& c) {
        auto& r = c.sources[s].records;
        r.erase(r.begin(), r.begin() + long(r.size() / 2));
      });
    with([s](Desc& c) { c.sources[s].records.pop_back(); });
    if (d.sources[s].range != RangeKind::All) with([s](Desc& c) { c.sources[s].range = RangeKind::All; });
  }
  if (d.doublePass) with([](Desc& c) { c.doublePass = false; });
  return out;
}

bool StillFails(const Desc& d, const std::string& kind) {
  for (const Failure& f : CheckIsolated(d))
    if (f.kind == kind) return true;
  return false;
}

}  // namespace

Desc Shrink(const Desc& d, const std::string& kind, int budget) {
  // The candidates of a step are checked a few to a child process; the
  // first that fails there is taken once it fails alone too.
  constexpr size_t kBatch = 8;
  Desc best = d;
  for (bool smaller = true; smaller && budget > 0;) {
    smaller = false;
    std::vector<Desc> candidates = Smaller(best);
    for (Desc& c : candidates)
      // Records of a source that the ranges point into stay valid.
      for (SourceDesc& s : c.sources) {
        if (s.records.empty()) continue;
        s.current = std::min<int>(s.current, int(s.records.size()));
      }
    for (size_t from = 0; from < candidates.size() && !smaller && budget > 0; from += kBatch) {
      const size_t to = std::min(candidates.size(), from + std::min<size_t>(kBatch, size_t(budget)));
      const std::vector<Desc> batch(candidates.begin() + long(from), candidates.begin() + long(to));
      budget -= int(batch.size());
      const std::vector<std::vector<Failure>> results = CheckMany(batch, kHangSeconds);
      for (size_t i = 0; i < batch.size() && !smaller; ++i) {
        bool fails = false;
        for (const Failure& f : results[i]) fails = fails || f.kind == kind;
        if (fails && StillFails(batch[i], kind)) {
          best = batch[i];
          smaller = true;
        }
      }
    }
  }
  return best;
}

}  // namespace pagecheck
