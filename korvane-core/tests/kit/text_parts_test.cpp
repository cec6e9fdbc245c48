// A text kept as runs and borrowed views: the pieces in order, views not copied, nothing empty.
#include <gtest/gtest.h>

#include <string>

#include "korvane-core/kit/text_parts.h"

namespace korvane::kit {
namespace {

TEST(TextParts, RunsAndViewsJoinInOrder) {
  const std::string kept = "<kept text>";
  TextParts inner;
  inner.borrow(kept);
  inner.run() += "-tail";
  TextParts parts;
  parts.run() += "head ";
  parts.run() += "and ";
  parts.borrow(kept);
  parts.borrow("");
  parts.append(std::move(inner));
  parts.run() += " end";
  parts.append(TextParts{});

  EXPECT_EQ(parts.joined(), "head and <kept text><kept text>-tail end");
  EXPECT_EQ(parts.size(), parts.joined().size());
  const auto pieces = parts.pieces();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "head and ");
  EXPECT_EQ(pieces[1].data(), kept.data());  // the very text, not a copy
  EXPECT_EQ(pieces[2].data(), kept.data());
  EXPECT_EQ(pieces[3], "-tail end");
  EXPECT_EQ(TextParts{}.joined(), "");
}

}  // namespace
}  // namespace korvane::kit
