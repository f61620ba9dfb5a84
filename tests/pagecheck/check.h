// Builds a described template through PrepareReport and holds every prepared
// page to what users count on. Each broken rule is one Failure: its kind
// (a short word the runs sum up by) and the evidence.
#pragma once

#include <string>
#include <vector>

#include "model.h"

namespace pagecheck {

struct Failure {
  std::string kind;
  std::string evidence;
};

// Every rule over the template: builds, rebuilds, the other pass count, a
// stopped build and the build after it. Runs in the calling process; the
// engine's globals are set up on the first call.
std::vector<Failure> CheckTemplate(const Desc& d);

// Sets the engine up for builds (once per process).
void EnsureEngine();
// The pages of one plain build, text by text; with a prefix, each page is
// also drawn into prefix<n>.png.
std::string DumpPages(const Desc& d, const std::string& pngPrefix);

// How long a template's checks may take before they count as a hang. The
// clock is the wall's, so a loaded machine or a sanitizer build (several times
// slower) gets more time: a slow check is no hang.
#ifndef PAGECHECK_HANG_SECONDS
#define PAGECHECK_HANG_SECONDS 60
#endif
constexpr int kHangSeconds = PAGECHECK_HANG_SECONDS;

// Runs CheckTemplate in a child process, so that a crash or a hang is a
// failure of its own ("crash", "hang") rather than the end of the run.
std::vector<Failure> CheckIsolated(const Desc& d, int timeoutSeconds = kHangSeconds);

// Checks templates one after another in a child process (a new one after a
// crash or a hang), which costs a fraction of a process each; a template that
// fails is checked again with CheckIsolated, whose result is the one given.
std::vector<std::vector<Failure>> CheckBatch(const std::vector<Desc>& ds, int timeoutSeconds = kHangSeconds);

// The smallest template it finds that still fails with kind, by dropping
// pages, bands, objects, options, records, columns and the stop.
Desc Shrink(const Desc& d, const std::string& kind, int budget = 400);

}  // namespace pagecheck
