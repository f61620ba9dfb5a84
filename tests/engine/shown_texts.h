// What a built report shows, read back from its prepared pages' metafiles as
// the preview and the printer play them: every text record with its bounds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/pages/PreparedPages.h"
#include "platform/graphics/emf/EmfEnumerate.h"

struct ShownText {
  std::string text;
  TRect bounds;
};

inline std::vector<ShownText> ShownTexts(const TkdPreparedPage& page) {
  std::vector<ShownText> out;
  if (!page.Metafile) return out;
  EnumerateMetafile(*page.Metafile, [&](TEmfEnumContext&, const TEmfRecord& r) {
    if (r.text) out.push_back({r.text->AnsiText(), r.bounds});
    return true;
  });
  return out;
}

// An amount as the engine formats it ("36.561,68", "-5,00") in cents; none
// for any other text.
inline std::optional<int64_t> AmountCents(const std::string& text) {
  std::string digits;
  bool comma = false;
  size_t decimals = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      digits += c;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (comma) ++decimals;
    } else if (c == '.' && !comma) {
      continue;
    } else if (c == ',' && !comma) {
      comma = true;
    } else {
      return std::nullopt;
    }
  }
  if (!comma || decimals != 2 || digits.empty() || digits == "-") return std::nullopt;
  return std::strtoll(digits.c_str(), nullptr, 10);
}

// The amount that ends a text after a caption ("Totale: 1.234,50").
inline std::optional<int64_t> AmountAfter(const std::string& text, const std::string& caption) {
  if (text.rfind(caption, 0) != 0) return std::nullopt;
  return AmountCents(text.substr(caption.size()));
}
