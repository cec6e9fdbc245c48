#include "korvane-core/kit/inline_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace korvane::kit {
namespace {

using List = InlineList<int, 4>;

List counted(int n) {
  List l;
  for (int i = 0; i < n; ++i) l.push_back(i);
  return l;
}

std::vector<int> iota(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Copies and moves between every pair of inline (0, 3, 4 entries) and spilled (5, 9) lists keep
// the values; a moved-from list is empty and usable; a spilled list moves its block.
TEST(InlineList, CopiesAndMovesKeepTheValuesWhereverEitherSideLives) {
  for (int from : {0, 3, 4, 5, 9}) {
    const std::vector<int> want = iota(from);
    List src = counted(from);
    EXPECT_EQ(src.on_heap(), from > 4) << from;
    EXPECT_EQ(src, want) << from;
    const List copied(src);
    EXPECT_EQ(copied, want) << from;
    for (int to : {0, 2, 4, 7}) {
      List dst = counted(to);
      dst = src;
      EXPECT_EQ(dst, want) << from << " onto " << to;
      List moved_onto = counted(to);
      List source = counted(from);
      const int* block = source.data();
      moved_onto = std::move(source);
      EXPECT_EQ(moved_onto, want) << from << " moved onto " << to;
      if (from > 4) {
        EXPECT_EQ(moved_onto.data(), block) << from;
      }
      EXPECT_TRUE(source.empty()) << from;
      source.push_back(42);
      EXPECT_EQ(source, std::vector<int>{42}) << from;
    }
    List built(std::move(src));
    EXPECT_EQ(built, want) << from;
    EXPECT_TRUE(src.empty()) << from;
  }
}

TEST(InlineList, ResizeKeepsTheHeldEntriesAndZeroesNewOnes) {
  List l = counted(3);
  l.resize(6);
  EXPECT_EQ(l, (std::vector<int>{0, 1, 2, 0, 0, 0}));
  l.resize(2);
  EXPECT_EQ(l, (std::vector<int>{0, 1}));
  l[1] = 7;
  l.resize(3);
  EXPECT_EQ(l, (std::vector<int>{0, 7, 0}));
  EXPECT_GE(l.capacity(), 6u);  // a shrink keeps the block
}

// An aligned list's entries start on its alignment wherever the list lives (behind a smaller
// member, in a vector, on the heap) and wherever the entries are (inline or spilled), through
// copies and moves.
TEST(InlineList, AlignedEntriesStayAlignedInlineAndSpilled) {
  using Aligned = InlineList<double, 4, 32>;
  struct Holder {
    char tag = 0;
    Aligned list;
  };
  auto aligned = [](const Aligned& l) { return reinterpret_cast<std::uintptr_t>(l.data()) % 32 == 0; };
  for (int n : {0, 3, 4, 5, 17}) {
    std::vector<Holder> held(3);
    auto boxed = std::make_unique<Holder>();
    for (Aligned* l : {&held[1].list, &boxed->list}) {
      for (int i = 0; i < n; ++i) l->push_back(i + 0.5);
      EXPECT_EQ(l->on_heap(), n > 4) << n;
      EXPECT_TRUE(aligned(*l)) << n;
      Aligned copy(*l);
      EXPECT_TRUE(aligned(copy)) << n;
      const Aligned moved(std::move(copy));
      EXPECT_TRUE(aligned(moved)) << n;
      EXPECT_EQ(moved, *l) << n;
    }
  }
}

}  // namespace
}  // namespace korvane::kit
