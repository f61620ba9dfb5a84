// TList and TStringList with the class library's rules: index checks raise
// EListError, sorted string lists keep equal keys together and insert a new
// equal key before the ones already there.
#pragma once

#include <vector>

#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

class TList {
 public:
  int Count() const { return int(items_.size()); }
  void* Get(int i) const { Check(i); return items_[size_t(i)]; }
  void* operator[](int i) const { return Get(i); }
  void Put(int i, void* p) { Check(i); items_[size_t(i)] = p; }
  int Add(void* p) { items_.push_back(p); return Count() - 1; }
  void Insert(int i, void* p);
  void Delete(int i) { Check(i); items_.erase(items_.begin() + i); }
  int IndexOf(const void* p) const;
  int Remove(const void* p);  // index it had, or -1
  void Move(int from, int to);
  void Exchange(int a, int b);
  void Clear() { items_.clear(); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void Check(int i) const {
    if (i < 0 || i >= Count()) ThrowListIndexError(i);
  }
  std::vector<void*> items_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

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
