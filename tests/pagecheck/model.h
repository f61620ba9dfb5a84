// The generated templates as plain descriptions: pages, bands, objects,
// sub-reports, table bands and data sources with their records, and how a
// build of one is stopped. A description is made from a seed (Generate),
// turned into a report in code (assemble.cpp), shrunk by dropping parts of
// it (shrink.cpp) and told in words (Describe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagecheck {

// A small generator of its own, so that a seed gives the same template with
// every standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  int Below(int n) { return n <= 1 ? 0 : int(Next() % uint64_t(n)); }
  // lo .. hi, both included.
  int Between(int lo, int hi) { return hi <= lo ? lo : lo + Below(hi - lo + 1); }
  // True with a chance of percent in a hundred.
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// What a text object shows. Every text reads "key=value", the key being the
// object's name (with ".n" for the n-th line of a text of several lines).
enum class TextKind : uint8_t {
  Record,      // the record's Id (data and table data bands)
  Note,        // the record's note, which holds its Id
  Lines,       // several lines, each the record's Id (or 0 outside data bands)
  Sum,         // SUM of the master's Val
  Count,       // COUNT()
  Marker,      // a constant: the band printed
  PageNo,      // PAGE#
  TotalPages,  // TOTALPAGES
  LineNo,      // LINE#
  LineThrough, // LINETHROUGH#
};

struct TextDesc {
  TextKind kind = TextKind::Marker;
  int left = 0, top = 0, width = 110, height = 20;  // top within the band
  int lines = 1;
  int align = 0;        // horizontal and vertical alignment bits
  bool rotated = false;
  bool stretch = false;
  uint16_t frame = 0;   // frame line bits
  int frameWidth = 1;
  int cell = 0;         // a table row's cell: the table band kind it lies in
};

struct SubDesc {
  int page = 0;  // the template page it prints
  int left = 0, top = 0;  // left: where its rows start (the object stands a margin left of it)
  int width = 0;  // the slot its rows take
};

struct BandDesc {
  int kind = 0;
  int height = 20;
  uint16_t options = 0;
  int source = -1;      // data bands: index of the data source
  int groupLevel = 0;   // group headers and footers: 0 the outermost
  // Table bands: x and width on the page.
  int tableLeft = 0, tableWidth = 0;
  std::vector<TextDesc> texts;
  std::vector<SubDesc> subs;
};

struct PageDesc {
  int paper = 9;          // paper table code
  int orientation = 0;    // 1 landscape
  int columns = 1;
  int columnGap = 0;
  int marginRight = 38;   // narrows a sub-report page to its slot
  bool continuePrev = false;
  bool headerOnFirst = true;
  bool footerOnLast = true;
  bool subReport = false; // printed only through sub-report objects
  int hostPage = -1;      // the page whose sub-report object prints it
  std::vector<BandDesc> bands;
};

enum class RangeKind : uint8_t { All, Counted, FromCurrent, ToCurrent, Filtered };

struct SourceDesc {
  std::string name;     // "A", "B", ...: fields AId, AVal, AGrp, AKey, ANote
  int table = -1;       // another source whose data set this one runs over
  int master = -1;      // runs over the records whose Key is the master's Id
  RangeKind range = RangeKind::All;
  int count = 0;        // Counted
  int current = 1;      // FromCurrent, ToCurrent: the record stood on (1-based)
  int filterBelow = 0;  // Filtered: records with Val < filterBelow pass
  // The records: Id, Val, Grp, Key (of its master).
  struct Record {
    int id, val, grp, key;
  };
  std::vector<Record> records;
};

enum class StopKind : uint8_t { None, Cancel, Raise, Limit };
enum class StopEvent : uint8_t { DrawObject, DrawedObject, EndPage, Progress, BeginPage };

struct StopDesc {
  StopKind kind = StopKind::None;
  StopEvent event = StopEvent::DrawObject;
  int at = 1;             // the n-th such event
  bool countingPass = false;
  bool dialog = false;    // under the progress dialog
  int limitPages = 1, limitColumns = 1;
};

struct Desc {
  uint64_t seed = 0;
  bool doublePass = false;
  bool circle = false;    // a circle of sub-report pages: the build must end with an error
  std::vector<PageDesc> pages;
  std::vector<SourceDesc> sources;
  StopDesc stop;
};

Desc Generate(uint64_t seed);
// The pages a build of the template needs, by the height of what it prints
// and the breaks its bands ask for, as though everything went down one
// column.
int64_t EstimatedPages(const Desc& d);
// Halves the records of the source whose halving lowers the estimate most;
// false when no source has records to halve.
bool HalveRecords(Desc& d);
std::string Describe(const Desc& d);
const char* BandKindName(int kind);
bool IsRepeatedKind(int kind);

// Layout facts the generator and the checks share.
struct PaperSize {
  int width, height;
};
PaperSize PaperOf(int paper, int orientation);
inline constexpr int kMarginLeft = 38, kMarginTop = 38, kMarginBottom = 57;

}  // namespace pagecheck
