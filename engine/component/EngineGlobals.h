// Start-up and shut-down of the engine: the one place where the engine-wide
// state is set up and released, in a fixed order. The report component does
// it, since the state holds objects of the stages above the core (the build
// and print progress dialog, the preview windows still open).
#pragma once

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
