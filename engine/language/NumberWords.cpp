#include "engine/language/NumberWords.h"

#include <cstdint>
#include <string>

#include "engine/core/Constants.h"

namespace {

std::string_view GroupWord(int group, bool plural) {
  return ThousandWords[size_t((group - 1) * 2 + (plural ? 1 : 0))];
}

// The words of a whole number, group by group from the right, with no blank
// between groups.
AnsiString WholeWords(uint64_t n) {
  std::string s = std::to_string(n);
  AnsiString words;
  for (int g = 0; !s.empty(); ++g) {
    size_t take = s.size() < 3 ? s.size() : 3;
    std::string group = s.substr(s.size() - take);
    s.resize(s.size() - take);

    AnsiString part;
    if (group == "1" && g > 0) {
      // A leftmost lone 1 is the group's own singular: mille, unmilione ...
      part = GroupWord(g, false);
    } else {
      group.insert(0, 3 - group.size(), '0');
      int h = group[0] - '0', t = group[1] - '0', u = group[2] - '0';
      if (t == 1) {
        part = UnitWords[size_t(10 + u)];
      } else if (group == "000" && s.empty()) {
        part = "zero";
      } else {
        part = TensWords[size_t(t)];
        // venti + uno = ventuno, trenta + otto = trentotto
        if ((u == 1 || u == 8) && !part.empty()) part.pop_back();
        part += UnitWords[size_t(u)];
      }
      if (h == 1) part.insert(0, "cento");
      else if (h > 1) part.insert(0, AnsiString(UnitWords[size_t(h)]) + "cento");
      if (g > 0 && group != "000") part += GroupWord(g, true);
    }
    words.insert(0, part);
  }
  return words;
}

}  // namespace

AnsiString AmountToWords(Currency amount) {
  bool negative = amount.Value < 0;
  uint64_t magnitude = negative ? 0 - uint64_t(amount.Value) : uint64_t(amount.Value);
  uint64_t whole = magnitude / uint64_t(Currency::Scale);
  unsigned fraction = unsigned(magnitude % uint64_t(Currency::Scale));

  AnsiString words = WholeWords(whole);
  if (fraction != 0) {
    // The decimal digits as written, without trailing zeros: 0.05 is "05".
    char digits[5] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                      char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
    int len = 4;
    while (digits[len - 1] == '0') --len;
    words += " virgola ";
    int i = 0;
    for (; digits[i] == '0'; ++i) words += "zero ";
    words += WholeWords(std::stoull(std::string(digits + i, size_t(len - i))));
  }
  if (negative) words.insert(0, "meno ");
  return words;
}
