// The preview's own mouse cursors: an open hand (resting on the page panel),
// a closed hand (dragging the pages) and the auto-scroll arrows (the anchor
// and the eight directions). They live in the screen's cursor table from the
// preview's start-up to its shut-down.
#pragma once

#include <QCursor>

enum : int {
  HAND_FLAT = 23,
  HAND_GRAB = 24,
  MOVE_ALL = 25,
  MOVE_N = 26,
  MOVE_S = 27,
  MOVE_E = 28,
  MOVE_W = 29,
  MOVE_NE = 30,
  MOVE_NW = 31,
  MOVE_SE = 32,
  MOVE_SW = 33,
};

// The cursor drawn for one of the slots above (a plain arrow for any other).
QCursor MakePreviewCursor(int slot);
// Puts every preview cursor into its slot of Screen()'s table.
void LoadPreviewCursors();
// Takes them out again.
void FreePreviewCursors();
