#include <gtest/gtest.h>

#include "platform/system/Lists.h"

namespace {
std::vector<AnsiString> Lines(const TStringList& l) {
  std::vector<AnsiString> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}
}  // namespace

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
  EXPECT_EQ(l.Add("X"), 0);  // ignored: index of the one there
  EXPECT_EQ(l.Count(), 1);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("x"), EStringListError);
  l.SetCaseSensitive(true);
  l.Add("X");
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.IndexOf("x"), l.Strings(0) == "x" ? 0 : 1);
}

TEST(StringList, IndexErrorsAndText) {
  TStringList l;
  l.SetText("uno\r\ndue\ntre\rquattro");
  EXPECT_EQ(Lines(l), (std::vector<AnsiString>{"uno", "due", "tre", "quattro"}));
  EXPECT_EQ(l.Text(), "uno\r\ndue\r\ntre\r\nquattro\r\n");
  EXPECT_EQ(l.IndexOf("DUE"), 1);
  EXPECT_THROW(l.Strings(4), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
  try {
    l.Strings(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Indice della lista fuori dai limiti (7)");
  }
}

TEST(List, IndexChecksAndRemoval) {
  TList l;
  int x = 0, y = 0;
  l.Add(&x);
  l.Add(&y);
  EXPECT_EQ(l.Remove(&x), 0);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Remove(&x), -1);
  EXPECT_THROW(l.Get(1), EListError);
  EXPECT_THROW(l.Insert(3, &x), EListError);
}
