/*
 * Checks the list containers: ordering, duplicate handling, case, text splitting and index errors
 * for string lists; pointer removal for TList; and ownership for the object lists. Tracked appends
 * its id to a shared vector when destroyed, so a test can see which objects were freed and in what
 * order. It can also record how many items its list held at that moment, which shows whether Clear
 * detaches items before destroying them. Expected error messages are the Italian texts the lists
 * raise.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/system/Lists.h"

namespace {
// Copies the lines out so a whole list can be compared in one EXPECT_EQ.
std::vector<AnsiString> Lines(const TStringList& l) {
  std::vector<AnsiString> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}
}  // namespace

// Comparison ignores case, so "Beta" ties with "beta" and goes in front of it at index 1, while
// "ALFA" sorts first; Find then reports the first of the equal lines.
TEST(StringList, SortedInsertsEqualKeysBeforeTheEqualOnes) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  TObject a, b, c;
  l.AddObject("beta", &a);
  l.AddObject("ALFA", &b);
  EXPECT_EQ(l.AddObject("Beta", &c), 1);  // before the "beta" already there
  EXPECT_EQ(Lines(l), (std::vector<AnsiString>{"ALFA", "Beta", "beta"}));
  EXPECT_EQ(l.Objects(1), &c);
  int i;
  EXPECT_TRUE(l.Find("BETA", i));
  EXPECT_EQ(i, 1);
}

TEST(StringList, DuplicateRules) {
  TStringList l;
  l.SetSorted(true);
  l.Add("x");
  // A sorted list ignores duplicates unless told otherwise: "X" equals "x" without case, so Add
  // returns 0 and adds nothing.
  EXPECT_EQ(l.Add("X"), 0);  // ignored: index of the one there
  EXPECT_EQ(l.Count(), 1);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("x"), EStringListError);
  l.SetCaseSensitive(true);
  l.Add("X");
  EXPECT_EQ(l.Count(), 2);
  // Whether "x" sorts before "X" depends on the case-sensitive comparison, so either position is
  // accepted.
  EXPECT_EQ(l.IndexOf("x"), l.Strings(0) == "x" ? 0 : 1);
}

TEST(StringList, IndexErrorsAndText) {
  TStringList l;
  // A CRLF, a lone LF and a lone CR each end a line; Text rejoins with CRLF and ends the last line
  // too.
  l.SetText("uno\r\ndue\ntre\rquattro");
  EXPECT_EQ(Lines(l), (std::vector<AnsiString>{"uno", "due", "tre", "quattro"}));
  EXPECT_EQ(l.Text(), "uno\r\ndue\r\ntre\r\nquattro\r\n");
  EXPECT_EQ(l.IndexOf("DUE"), 1);
  // Index 4 is one past the last of four lines.
  EXPECT_THROW(l.Strings(4), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
  try {
    l.Strings(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Indice della lista fuori dai limiti (7)");
  }
}

TEST(List, IndexChecksAndRemoval) {
  TList<int> l;
  int x = 0, y = 0;
  l.Add(&x);
  l.Add(&y);
  // Remove returns the index the pointer had, and -1 once it is gone.
  EXPECT_EQ(l.Remove(&x), 0);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Remove(&x), -1);
  EXPECT_THROW(l.Get(1), EListError);
  EXPECT_THROW(l.Insert(3, &x), EListError);
}

namespace {

// Notes its destruction and, when it watches a list, how many items that
// list held at that moment.
struct Tracked {
  Tracked(std::vector<int>* freed, int id) : freed(freed), id(id) {}
  // Reads Count inside the destructor, so the value shows how far the owning list had emptied
  // itself when this item went.
  ~Tracked() {
    freed->push_back(id);
    if (list) *countSeen = list->Count();
  }
  std::vector<int>* freed;
  int id;
  const TObjectList<Tracked>* list = nullptr;
  int* countSeen = nullptr;
};

}  // namespace

TEST(ObjectList, FreesWhatItHoldsOnceAndHandsOverWhatIsExtracted) {
  std::vector<int> freed;
  {
    TObjectList<Tracked> l;
    for (int id = 1; id <= 4; ++id) l.Add(std::make_unique<Tracked>(&freed, id));
    l.Insert(0, std::make_unique<Tracked>(&freed, 0));
    std::vector<int> ids;
    for (Tracked* t : l) ids.push_back(t->id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));

    // Deleting frees the item at once: index 1 is id 1, since id 0 was inserted in front.
    l.Delete(1);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    // Extract hands ownership to the caller without freeing; id 0 is freed only when kept is
    // reset.
    std::unique_ptr<Tracked> kept = l.Extract(0);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.IndexOf(kept.get()), -1);
    EXPECT_EQ(l.IndexOf(l[2]), 2);
    kept.reset();
    EXPECT_EQ(freed, (std::vector<int>{1, 0}));

    EXPECT_THROW(l.Get(3), EListError);
    EXPECT_THROW(l.Get(-1), EListError);
    EXPECT_THROW(l.Extract(3), EListError);
    // The refused unique_ptr is destroyed by the call, which is why id 9 shows up as freed.
    EXPECT_THROW(l.Insert(4, std::make_unique<Tracked>(&freed, 9)), EListError);
    EXPECT_EQ(freed, (std::vector<int>{1, 0, 9}));  // refused, so freed
  }
  // What was left goes with the list, first to last.
  EXPECT_EQ(freed, (std::vector<int>{1, 0, 9, 2, 3, 4}));
}

TEST(ObjectList, ClearEmptiesTheListBeforeTheItemsGo) {
  std::vector<int> freed;
  TObjectList<Tracked> l;
  std::vector<int> seen(2, -1);
  for (int id = 0; id < 2; ++id) {
    Tracked* t = l.Add(std::make_unique<Tracked>(&freed, id));
    t->list = &l;
    t->countSeen = &seen[size_t(id)];
  }
  l.Clear();
  EXPECT_EQ(freed, (std::vector<int>{0, 1}));
  // Both items saw a count of 0, so Clear removes every item from the list before destroying any
  // of them.
  EXPECT_EQ(seen, (std::vector<int>{0, 0}));
  EXPECT_EQ(l.Count(), 0);
}

TEST(ObjectStringList, FreesOnlyTheObjectsItOwns) {
  std::vector<int> freed;
  Tracked listed(&freed, 100);
  {
    TObjectStringList<Tracked> l;
    l.AddObject("uno", std::make_unique<Tracked>(&freed, 1));
    l.AddObject("due", &listed);
    l.AddObject("tre", std::make_unique<Tracked>(&freed, 3));
    l.AddObject("quattro", std::make_unique<Tracked>(&freed, 4));
    EXPECT_EQ(l.IndexOf("DUE"), 1);
    EXPECT_EQ(l.Objects(1), &listed);

    // Lines added with a raw pointer are only listed, so deleting them leaves the object alive.
    l.Delete(1);  // only listed: lives on
    EXPECT_TRUE(freed.empty());
    l.Delete(0);
    EXPECT_EQ(freed, (std::vector<int>{1}));

    // An object going away takes its line off without the list freeing it.
    auto going = std::make_unique<Tracked>(&freed, 5);
    l.AddObject("cinque", going.get());
    // After the two deletions the lines are tre, quattro and cinque, so the object sits at index
    // 2.
    EXPECT_EQ(l.Remove(going.get()), 2);
    EXPECT_EQ(l.Remove(going.get()), -1);
    going.reset();
    EXPECT_EQ(freed, (std::vector<int>{1, 5}));
    EXPECT_THROW(l.Objects(2), EListError);
    EXPECT_THROW(l.Delete(2), EListError);
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 5, 3, 4}));
}

TEST(ObjectStringList, SortedListsFollowTheStringListRules) {
  std::vector<int> freed;
  TObjectStringList<Tracked> l;
  l.SetSorted(true);
  l.AddObject("beta", std::make_unique<Tracked>(&freed, 1));
  l.AddObject("ALFA", std::make_unique<Tracked>(&freed, 2));
  // Ignored: the index of the one there, and the newcomer is freed.
  EXPECT_EQ(l.AddObject("Beta", std::make_unique<Tracked>(&freed, 3)), 1);
  EXPECT_EQ(freed, (std::vector<int>{3}));
  EXPECT_EQ(l.Count(), 2);
  // Setting a line directly is refused while the list is sorted.
  EXPECT_THROW(l.SetString(0, "x"), EStringListError);

  l.SetDuplicates(dupAccept);
  EXPECT_EQ(l.AddObject("BETA", std::make_unique<Tracked>(&freed, 4)), 1);  // before the equal one
  int i = -1;
  EXPECT_TRUE(l.Find("beta", i));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(l.Objects(1)->id, 4);
  EXPECT_FALSE(l.Find("gamma", i));
  // When nothing matches, Find sets i to the insertion point, which here is past ALFA, BETA and
  // beta.
  EXPECT_EQ(i, 3);

  l.SetDuplicates(dupError);
  EXPECT_THROW(l.AddObject("alfa", std::make_unique<Tracked>(&freed, 5)), EStringListError);
  EXPECT_EQ(freed, (std::vector<int>{3, 5}));

  // Unsorted, lines keep the order they come in.
  l.SetSorted(false);
  l.AddObject("aaa", std::make_unique<Tracked>(&freed, 6));
  EXPECT_EQ(l[3], "aaa");
  l.SetString(3, "zzz");
  EXPECT_EQ(l.IndexOf("ZZZ"), 3);
  // Sorting again reorders the lines, and "zzz" sorts last without case.
  l.SetSorted(true);
  EXPECT_EQ(l[0], "ALFA");
  EXPECT_EQ(l[3], "zzz");
}
