// Columns sized to their contents: the steps a table takes to show every column in its room.
#include <gtest/gtest.h>

#include <vector>

#include "korvane-app/windows/trading/fitted_columns.h"

namespace korvane::windows {
namespace {

TEST(FittedColumns, EveryColumnShowsTakingTheGentlestStepThatFits) {
  // header, full, compact, fixed
  const std::vector<ColumnNeed> needs = {
      {30, 60, 0, 0},   // a symbol: no short form
      {20, 80, 30, 0},  // a price: 50 saved in short form
      {50, 40, 20, 0},  // the header is the widest part
      {0, 0, 0, 28},    // the close button
  };
  struct Case {
    float room;
    float pad;
    std::vector<bool> compact;
    std::vector<float> widths;
  };
  const Case cases[] = {
      // Room to spare: full texts, the full 6 pt margins, the spare spread over the text columns.
      {300, 6, {false, false, false, false}, {87, 107, 77, 28}},
      // Full texts at narrower margins.
      {240, 3, {false, false, false, false}, {67, 87, 57, 28}},
      // The price in short form; the header-wide column keeps its width.
      {190, 3, {false, true, false, false}, {67, 37, 57, 28}},
      // Cut to one width, never below a few characters.
      {171, 3, {false, true, false, false}, {53, 36, 53, 28}},
      {40, 3, {false, true, false, false}, {22, 22, 22, 28}},
  };
  for (const Case& c : cases) {
    const ColumnFit f = fit_columns(needs, c.room);
    EXPECT_EQ(f.pad, c.pad) << c.room;
    EXPECT_EQ(f.compact, c.compact) << c.room;
    EXPECT_EQ(f.widths, c.widths) << c.room;
    if (c.room >= 80) EXPECT_LE(f.total(), c.room) << c.room;
  }
}

TEST(FittedColumns, ColumnsOfAGroupTakeTheirShortFormsTogether) {
  // Two prices side by side: one short form would do, both take it.
  std::vector<ColumnNeed> needs = {{20, 80, 30, 0, 0, 1}, {20, 80, 30, 0, 0, 1}, {20, 40, 20, 0, 0, 0}};
  EXPECT_EQ(fit_columns(needs, 170).compact, (std::vector<bool>{true, true, false}));
  needs[1].group = 0;
  EXPECT_EQ(fit_columns(needs, 170).compact, (std::vector<bool>{true, false, false}));
}

TEST(FittedColumns, CompactFiguresKeepThreeSignificantDigits) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {0.012345, "0.0123"}, {0.5, "0.500"},       {3.004, "3.00"},          {42.14, "42.1"},
      {999.4, "999"},    {999.6, "1.00K"},     {1234.5678, "1.23K"}, {45'724'703.45, "45.7M"}, {1.57e9, "1.57B"},
      {2.5e12, "2.50T"}, {99'960, "100K"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(compact_figure(v), text) << v;
}

}  // namespace
}  // namespace korvane::windows
