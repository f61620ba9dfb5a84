// Start-up and shut-down of the engine: the one place where the engine-wide
// state is set up and released, in a fixed order. The report component does
// it, since the state holds objects of the stages above the core (the build
// and print progress dialog, the preview windows still open).
//
// A program starts the engine once with StartEngine (or a TkdEngineScope)
// and stops it with StopEngine, never step by step: the printer settings,
// then the preview subsystem's own start-up, then the engine-wide state;
// shut-down in the reverse order, and last the expression parser.
#pragma once

#include <functional>
#include <utility>

// What the program's preview subsystem does at the engine's start-up (load
// its cursors, register its preview class) and shut-down. A program without
// a preview window gives none.
struct TkdPreviewStartup {
  std::function<void()> Start;
  std::function<void()> Stop;
};

// The engine's start-up: the printer settings object (attached to the
// printer), preview.Start, then InitEngineGlobals. A second call while the
// engine is up does nothing.
void StartEngine(TkdPreviewStartup preview = {});
// The engine's shut-down: FreeEngineGlobals, the preview's Stop, the printer
// settings and the expression parser freed. Nothing when not started.
void StopEngine();

// Starts the engine for its lifetime.
class TkdEngineScope {
 public:
  explicit TkdEngineScope(TkdPreviewStartup preview = {}) { StartEngine(std::move(preview)); }
  ~TkdEngineScope() { StopEngine(); }
  TkdEngineScope(const TkdEngineScope&) = delete;
  TkdEngineScope& operator=(const TkdEngineScope&) = delete;
};

// Start-up of the engine-wide state, after the printer settings and the
// preview class registration (the registered preview class is kept): creates
// the preview list, the progress dialog, the scratch list and the checker
// bitmap, and copies the band captions and number words. A second call while
// the state is up does nothing.
void InitEngineGlobals();
// Shut-down, before the printer settings and the parser are released: frees
// the checker bitmap, the scratch list, the progress dialog, the function
// libraries and every preview window still open (each once), then empties the
// texts, the current value and the registries. Nothing when not started.
void FreeEngineGlobals();
// Between InitEngineGlobals and FreeEngineGlobals.
bool EngineGlobalsUp();

// Puts the build state of every stage back as it is before any build: the
// engine-wide build fields (the report, page, band and object being built,
// the page numbers, the output switches, the recorded error, the build
// limits) and the working state of the model, fill and delivery stages.
// What start-up made (the registries, the preview class, the dialogs) stays.
void ResetEngineBuildState();
