// The build driver: TkdReport::PrepareReport runs one pass, or a counting
// pass and then a drawing pass, directly or inside the progress dialog's
// modal loop; BuildStep runs a pass and decides what follows it;
// DoBuildReport is one pass over the template pages with its events, its
// page hand-over and the optional interleaving of the prepared pages.
// (The member functions are declared in Report.h.)
#pragma once

#include <cstdint>
#include <vector>

// Only one build or print job runs at a time: a build or print job asked
// for from an event handler while one runs is refused.
bool EngineJobRunning();

// Marks a build or print job as running for its lifetime. Active() is false
// when another job was already running (and this guard then marks nothing).
class TEngineJobGuard {
 public:
  TEngineJobGuard();
  ~TEngineJobGuard();
  TEngineJobGuard(const TEngineJobGuard&) = delete;
  TEngineJobGuard& operator=(const TEngineJobGuard&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

// The order of interleaved prepared pages: the first prepared page of each
// template page in turn, then the second of each, and so on. start[t] is the
// index of template page t's first prepared page and count[t] the number it
// added. The result has one entry per prepared page (pageCount) when the
// tables cover them all; otherwise it is shorter.
std::vector<uint16_t> InterleaveOrder(std::vector<int> start, std::vector<int> count, int pageCount);
