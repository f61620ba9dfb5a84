// Band objects: a band as it is placed on a template page, with its band kind
// (kept in the low byte of BorderLines), its extent (Top and Height for the
// horizontal bands, Left and Width for the table bands), its band options and
// the name of its data source (for a group header: its group condition, in
// FormatText). A build pass turns band objects into build-time bands.
#pragma once

#include <cstdint>

#include "engine/model/Band.h"
#include "engine/model/View.h"

// Band option bits of a band object's Options.
enum : uint16_t {
  boStretch = 1,       // the band grows with its stretched text objects
  boNewPage = 2,       // a new prepared page follows the band
  boPrintIfEmpty = 4,  // a record prints even when its deeper level printed nothing
  boSplit = 8,         // the band may be cut across a page end at whole text lines
  boFillList = 16,     // empty filler rows are printed down to the footers
};

// The band kinds each option counts for: bit n stands for band kind n.
inline constexpr uint32_t StretchKinds = 0x00071FF7;      // 0, 1, 2, 4-12, 16, 17, 18
inline constexpr uint32_t NewPageKinds = 0x00011B63;      // 0, 1, 5, 6, 8, 9, 11, 12, 16
inline constexpr uint32_t PrintIfEmptyKinds = 0x00000120; // 5, 8
inline constexpr uint32_t SplitKinds = 0x00031FF3;        // 0, 1, 4-12, 16, 17
inline constexpr uint32_t FillListKinds = 0x00000920;     // 5, 8, 11

class TkdBandView : public TkdView {
 public:
  // Named Band followed by the first free number; no display format.
  explicit TkdBandView(TkdReportHost* report);

  // Kinds 5, 8, 11 and 19.
  bool IsDataBand() const override { return IsDataBandKind(BandKind()); }
  // Band objects print through the band made from them; their design look
  // is a designer's business, so nothing is drawn here.
  void Draw(TCanvas* canvas) override {}

  // An option answers true only when its bit is set and the band kind is one
  // it counts for; every option is false for kinds above 31.
  bool HasOption(uint16_t option, uint32_t validKinds) const {
    const unsigned kind = BandKind();
    return (Options & option) != 0 && kind < 32 && (validKinds >> kind) & 1u;
  }
  bool IsStretch() const { return HasOption(boStretch, StretchKinds); }
  bool IsNewPage() const { return HasOption(boNewPage, NewPageKinds); }
  bool IsPrintIfEmpty() const { return HasOption(boPrintIfEmpty, PrintIfEmptyKinds); }
  bool IsSplit() const { return HasOption(boSplit, SplitKinds); }
  bool IsFillList() const { return HasOption(boFillList, FillListKinds); }
};
