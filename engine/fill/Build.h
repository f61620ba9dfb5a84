// The build driver: TkdReport::PrepareReport runs one pass, or a counting
// pass and then a drawing pass, directly or inside the progress dialog's
// modal loop; BuildStep runs a pass and decides what follows it;
// DoBuildReport is one pass over the template pages with its events, its
// page hand-over and the optional interleaving of the prepared pages.
// (The member functions are declared in Report.h.)
#pragma once

#include <cstdint>
#include <vector>

class TkdReport;

// Builds the report's prepared pages (PrepareReport) as part of the job
// already running, which a build of its own would otherwise be refused by:
// the drawing pass of a double pass, or the build an export runs when there
// are no pages to export yet. Returns what PrepareReport returns.
bool PrepareReportWithinJob(TkdReport& report);

// The order of interleaved prepared pages: the first prepared page of each
// template page in turn, then the second of each, and so on. start[t] is the
// index of template page t's first prepared page and count[t] the number it
// added. The result has one entry per prepared page (pageCount) when the
// tables cover them all; otherwise it is shorter.
std::vector<uint16_t> InterleaveOrder(std::vector<int> start, std::vector<int> count, int pageCount);
