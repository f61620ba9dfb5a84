// TList and TStringList with the class library's rules: index checks raise
// EListError, sorted string lists keep equal keys together and insert a new
// equal key before the ones already there. A TList lists objects that belong
// to someone else; TObjectList and TObjectStringList are the owning forms:
// each object has one owner, the list, or (for a string list's line that
// only lists it) whoever made it.
#pragma once

#include <algorithm>
#include <concepts>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

// A list of objects it does not own.
template <class T>
class TList {
 public:
  int Count() const { return int(items_.size()); }
  T* Get(int i) const {
    Check(i);
    return items_[size_t(i)];
  }
  T* operator[](int i) const { return Get(i); }
  void Put(int i, T* p) {
    Check(i);
    items_[size_t(i)] = p;
  }
  int Add(T* p) {
    items_.push_back(p);
    return Count() - 1;
  }
  // i may be Count() (appends).
  void Insert(int i, T* p) {
    if (i < 0 || i > Count()) ThrowListIndexError(i);
    items_.insert(items_.begin() + i, p);
  }
  void Delete(int i) {
    Check(i);
    items_.erase(items_.begin() + i);
  }
  // The index, or -1.
  int IndexOf(const T* p) const {
    const auto it = std::find(items_.begin(), items_.end(), p);
    return it == items_.end() ? -1 : int(it - items_.begin());
  }
  // The index it had, or -1.
  int Remove(const T* p) {
    const int i = IndexOf(p);
    if (i >= 0) items_.erase(items_.begin() + i);
    return i;
  }
  void Clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void Check(int i) const {
    if (i < 0 || i >= Count()) ThrowListIndexError(i);
  }
  std::vector<T*> items_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

namespace ListsDetail {

// Letter case ignored unless caseSensitive, as TStringList compares.
int CompareLines(std::string_view a, std::string_view b, bool caseSensitive);

// Binary search over lines in order (items with a member s): true when found;
// index is the match (the first of equal ones when duplicates are accepted)
// or the insertion point.
template <class Items>
bool FindLine(const Items& items, std::string_view s, bool caseSensitive, TDuplicates duplicates, int& index) {
  bool found = false;
  int l = 0, h = int(items.size()) - 1;
  while (l <= h) {
    const int i = (l + h) >> 1;
    const int c = CompareLines(items[size_t(i)].s, s, caseSensitive);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        if (duplicates != dupAccept) l = i;
      }
    }
  }
  index = l;
  return found;
}

// Stable: equal lines keep their order.
template <class Items>
void SortLines(Items& items, bool caseSensitive) {
  std::stable_sort(items.begin(), items.end(), [caseSensitive](const auto& a, const auto& b) {
    return CompareLines(a.s, b.s, caseSensitive) < 0;
  });
}

inline void CheckIndex(int i, size_t count) {
  if (i < 0 || size_t(i) >= count) ThrowListIndexError(i);
}

}  // namespace ListsDetail

// An ordered list that owns its items: an item is freed when it is deleted
// from the list, when the list is cleared and with the list; Extract hands
// one over instead. Index checks raise EListError. Iterating gives the items
// as pointers.
template <class T>
class TObjectList {
  using Items = std::vector<std::unique_ptr<T>>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;
    const_iterator() = default;
    explicit const_iterator(typename Items::const_iterator it) : it_(it) {}
    T* operator*() const { return it_->get(); }
    T* operator[](difference_type n) const { return it_[n].get(); }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() { --it_; return *this; }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

   private:
    typename Items::const_iterator it_;
  };

  TObjectList() = default;
  ~TObjectList() { Clear(); }
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  int Count() const { return int(items_.size()); }
  T* Get(int i) const {
    ListsDetail::CheckIndex(i, items_.size());
    return items_[size_t(i)].get();
  }
  T* operator[](int i) const { return Get(i); }
  // The list takes the item; returns it.
  template <std::derived_from<T> U>
  U* Add(std::unique_ptr<U> item) {
    U* const added = item.get();
    items_.push_back(std::move(item));
    return added;
  }
  // i may be Count() (appends).
  template <std::derived_from<T> U>
  U* Insert(int i, std::unique_ptr<U> item) {
    ListsDetail::CheckIndex(i, items_.size() + 1);
    U* const added = item.get();
    items_.insert(items_.begin() + i, std::move(item));
    return added;
  }
  // Takes item i off the list and hands it to the caller.
  std::unique_ptr<T> Extract(int i) {
    ListsDetail::CheckIndex(i, items_.size());
    std::unique_ptr<T> item = std::move(items_[size_t(i)]);
    items_.erase(items_.begin() + i);
    return item;
  }
  // Takes item i off the list, then frees it.
  void Delete(int i) { Extract(i).reset(); }
  // The item's index, or -1.
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return int(i);
    return -1;
  }
  void Exchange(int a, int b) {
    ListsDetail::CheckIndex(a, items_.size());
    ListsDetail::CheckIndex(b, items_.size());
    std::swap(items_[size_t(a)], items_[size_t(b)]);
  }
  // Empties the list, then frees the items from the first to the last: an
  // item's destruction finds the list empty. The list keeps its room for the
  // next fill, as a cleared vector does: a report rebuilt again and again
  // refills it, and freeing it as well lets the allocator hand the whole
  // build's memory back to the system only to fault it in afresh.
  void Clear() {
    Items items;
    items.swap(items_);
    for (auto& item : items) item.reset();
    items.clear();
    if (items_.empty()) items_.swap(items);
  }

  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

 private:
  Items items_;
};

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return int(items_.size()); }
  const AnsiString& Strings(int i) const { Check(i); return items_[size_t(i)].s; }
  const AnsiString& operator[](int i) const { return Strings(i); }
  void SetString(int i, const AnsiString& s);
  TObject* Objects(int i) const { Check(i); return items_[size_t(i)].obj; }
  void SetObject(int i, TObject* obj) { Check(i); items_[size_t(i)].obj = obj; }

  // Index of the new line; for a sorted list that ignores duplicates, the
  // index of the equal line already there.
  int Add(const AnsiString& s) { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* obj);
  void Insert(int i, const AnsiString& s) { InsertObject(i, s, nullptr); }
  void InsertObject(int i, const AnsiString& s, TObject* obj);
  void Delete(int i);
  void Clear() { items_.clear(); }
  void Move(int from, int to);
  void Exchange(int a, int b);

  int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* obj) const;
  // Binary search of a sorted list: true when found; index is the match (the
  // first of equal ones when duplicates are accepted) or the insertion point.
  bool Find(std::string_view s, int& index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  void Sort();

  // Lines joined by CR LF, each line ended; setting splits on CR, LF or CR LF.
  AnsiString Text() const;
  void SetText(std::string_view text);
  void Assign(const TStringList& other);
  void AddStrings(const TStringList& other);

  int CompareStrings(std::string_view a, std::string_view b) const;

 private:
  struct Item {
    AnsiString s;
    TObject* obj = nullptr;
  };
  void Check(int i) const {
    if (i < 0 || i >= Count()) ThrowListIndexError(i);
  }
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

// A string list whose lines each carry an object of type T, which the list
// owns or only lists. An object added as a std::unique_ptr belongs to the
// list: it is freed when its line is deleted, when the list is cleared and
// with the list. One added as a plain pointer belongs to someone else; the
// list never frees it. Lines compare, sort and take duplicates by the rules
// of TStringList.
template <class T>
class TObjectStringList {
 public:
  TObjectStringList() = default;
  ~TObjectStringList() { Clear(); }
  TObjectStringList(const TObjectStringList&) = delete;
  TObjectStringList& operator=(const TObjectStringList&) = delete;

  int Count() const { return int(items_.size()); }
  const AnsiString& Strings(int i) const {
    ListsDetail::CheckIndex(i, items_.size());
    return items_[size_t(i)].s;
  }
  const AnsiString& operator[](int i) const { return Strings(i); }
  // Raises EStringListError on a sorted list.
  void SetString(int i, const AnsiString& s) {
    ListsDetail::CheckIndex(i, items_.size());
    if (sorted_) throw EStringListError(SysMessages::SortedListError);
    items_[size_t(i)].s = s;
  }
  T* Objects(int i) const {
    ListsDetail::CheckIndex(i, items_.size());
    return items_[size_t(i)].obj;
  }

  // The list owns obj. Index of the new line; a sorted list that ignores
  // duplicates gives the index of the equal line already there, and obj is
  // freed.
  int AddObject(const AnsiString& s, std::unique_ptr<T> obj) {
    T* const listed = obj.get();
    return Insert(s, listed, std::move(obj));
  }
  // The list only lists obj.
  int AddObject(const AnsiString& s, T* obj) { return Insert(s, obj, nullptr); }

  // Takes line i off the list; an object the list owns is freed after.
  void Delete(int i) {
    ListsDetail::CheckIndex(i, items_.size());
    std::unique_ptr<T> owned = std::move(items_[size_t(i)].owned);
    items_.erase(items_.begin() + i);
    owned.reset();
  }
  // For an object that is going away: takes its line off the list without
  // freeing it. The index the line had, or -1.
  int Remove(const T* obj) {
    const int i = IndexOfObject(obj);
    if (i < 0) return -1;
    static_cast<void>(items_[size_t(i)].owned.release());
    items_.erase(items_.begin() + i);
    return i;
  }
  // Empties the list, then frees the objects it owns from the first line to
  // the last: an object's destruction finds the list empty. The list keeps
  // its room for the next fill, as TObjectList does.
  void Clear() {
    std::vector<Item> items;
    items.swap(items_);
    for (Item& item : items) item.owned.reset();
    items.clear();
    if (items_.empty()) items_.swap(items);
  }

  int IndexOf(std::string_view s) const {
    if (sorted_) {
      int i;
      return Find(s, i) ? i : -1;
    }
    for (size_t i = 0; i < items_.size(); ++i)
      if (ListsDetail::CompareLines(items_[i].s, s, caseSensitive_) == 0) return int(i);
    return -1;
  }
  int IndexOfObject(const T* obj) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].obj == obj) return int(i);
    return -1;
  }
  // Binary search of a sorted list: true when found; index is the match (the
  // first of equal ones when duplicates are accepted) or the insertion point.
  bool Find(std::string_view s, int& index) const {
    return ListsDetail::FindLine(items_, s, caseSensitive_, duplicates_, index);
  }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool v) {
    if (v && !sorted_) ListsDetail::SortLines(items_, caseSensitive_);
    sorted_ = v;
  }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v) {
    if (v == caseSensitive_) return;
    caseSensitive_ = v;
    if (sorted_) ListsDetail::SortLines(items_, caseSensitive_);
  }
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }

 private:
  struct Item {
    AnsiString s;
    T* obj = nullptr;
    // Set when the list owns obj.
    std::unique_ptr<T> owned;
  };

  int Insert(const AnsiString& s, T* obj, std::unique_ptr<T> owned) {
    int index = Count();
    if (sorted_ && Find(s, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EStringListError(SysMessages::DuplicateString);
    }
    items_.insert(items_.begin() + index, Item{s, obj, std::move(owned)});
    return index;
  }

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
