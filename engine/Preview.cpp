/*
 * Unlists a destroyed preview window and registers the preview class.
 */
#include "engine/Preview.h"

#include <algorithm>

TkdPreview::TkdPreview(TComponent* owner) : TForm(owner) {}

TkdPreview::~TkdPreview() {
  auto& list = Engine().PreviewList;
  // Erase-remove drops every entry for this window, leaving none dangling.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void SetPreviewClass(TkdPreviewClass previewClass) { Engine().PreviewClass = std::move(previewClass); }
