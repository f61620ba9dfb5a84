/*
 * Implements TStringList over a vector of line and object-pointer pairs; Delete and Clear never
 * free the objects. A sorted list places every new line through Find's binary search and refuses
 * SetString and InsertObject, because a line put at a chosen index could break the order Find
 * relies on. Every comparison goes through CompareLines, so the caseSensitive_ flag governs
 * searching and sorting alike, and changing it or turning sorting on re-sorts the lines.
 */
#include "platform/system/Lists.h"

#include <algorithm>

int ListsDetail::CompareLines(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return ListsDetail::CompareLines(a, b, caseSensitive_);
}

void TStringList::SetString(int i, const AnsiString& s) {
  Check(i);
  if (sorted_) throw EStringListError(SysMessages::SortedListError);
  items_[size_t(i)].s = s;
}

int TStringList::AddObject(const AnsiString& s, TObject* obj) {
  int index = Count();
  if (sorted_) {
    // Find gives the insertion point on a miss; with dupAccept a hit gives the first equal line,
    // so the new line goes before the equal ones.
    if (Find(s, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EStringListError(SysMessages::DuplicateString);
    }
  }
  items_.insert(items_.begin() + index, Item{s, obj});
  return index;
}

void TStringList::InsertObject(int i, const AnsiString& s, TObject* obj) {
  if (sorted_) throw EStringListError(SysMessages::SortedListError);
  if (i < 0 || i > Count()) ThrowListIndexError(i);
  items_.insert(items_.begin() + i, Item{s, obj});
}

void TStringList::Delete(int i) {
  Check(i);
  items_.erase(items_.begin() + i);
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  Check(from);
  Check(to);
  Item it = items_[size_t(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(it));
}

void TStringList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  std::swap(items_[size_t(a)], items_[size_t(b)]);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int i;
    return Find(s, i) ? i : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (CompareStrings(items_[i].s, s) == 0) return int(i);
  return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].obj == obj) return int(i);
  return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  return ListsDetail::FindLine(items_, s, caseSensitive_, duplicates_, index);
}

void TStringList::SetSorted(bool v) {
  // Sorting keeps lines that are already equal, even under dupIgnore or dupError.
  if (v && !sorted_) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (v == caseSensitive_) return;
  caseSensitive_ = v;
  if (sorted_) Sort();
}

void TStringList::Sort() { ListsDetail::SortLines(items_, caseSensitive_); }

AnsiString TStringList::Text() const {
  AnsiString out;
  for (const Item& it : items_) {
    out += it.s;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  size_t i = 0;
  // Lines end at CR, LF or CR LF, and a final ending adds no empty line: "a\r\n\nb" gives "a", "",
  // "b".
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    AnsiString line(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    // Going through Add applies the duplicate rules, so dupError can throw after part of the text
    // is loaded.
    if (sorted_)
      Add(line);
    else
      items_.push_back(Item{std::move(line), nullptr});
  }
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  items_ = other.items_;
  // Copies the object pointers but keeps this list's own sorted and case settings, re-sorting
  // under them.
  if (sorted_) Sort();
}

void TStringList::AddStrings(const TStringList& other) {
  // Iterates a copy so that AddStrings(*this) does not walk a vector it is growing.
  for (const Item& it : std::vector<Item>(other.items_)) AddObject(it.s, it.obj);
}
