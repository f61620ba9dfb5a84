// The build driver: PrepareReportPages runs one pass, or a counting pass and
// then a drawing pass, directly or inside the progress dialog's modal loop;
// RunBuildStep runs a pass and decides what follows it; RunBuildPass is one
// pass over the template pages with its events, its page hand-over and the
// optional interleaving of the prepared pages. The report component's
// PrepareReport, BuildStep, DoBuildReport and DoBeginDoc are these.
#pragma once

#include <cstdint>
#include <vector>

class TkdReportHost;

// Building: the prepared pages from the template, in one pass or a counting
// pass and a drawing pass, under the progress dialog unless OnProgress is
// assigned or ShowProgress is off. False when the build recorded an error,
// when a single-pass build under the dialog ended with Cancel, when a
// handler's exception under the dialog stopped the counting pass, and when
// another build, print or export job is running. A failure that stops the
// counting pass leaves no prepared pages: its pages show nothing.
bool PrepareReportPages(TkdReportHost& report);

// Builds the report's prepared pages (PrepareReportPages) as part of the job
// already running, which a build of its own would otherwise be refused by:
// the drawing pass of a double pass, or the build an export runs when there
// are no pages to export yet. Returns what PrepareReportPages returns.
bool PrepareReportWithinJob(TkdReportHost& report);

// One pass (the report's DoBuildReport) and what follows it: the progress
// dialog's work routine.
void RunBuildStep(TkdReportHost& report);

// One pass over every template page.
void RunBuildPass(TkdReportHost& report);

// Start of a build pass: OnBeginDoc, then the values are bound.
void BeginBuildPass(TkdReportHost& report);

// The order of interleaved prepared pages: the first prepared page of each
// template page in turn, then the second of each, and so on. start[t] is the
// index of template page t's first prepared page and count[t] the number it
// added. The result has one entry per prepared page (pageCount) when the
// tables cover them all; otherwise it is shorter.
std::vector<uint16_t> InterleaveOrder(std::vector<int> start, std::vector<int> count, int pageCount);
