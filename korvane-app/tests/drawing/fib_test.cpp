/*
 * Checks the price arithmetic behind the Fibonacci drawings and the regression channel with worked
 * numbers. Default levels feed the retracement prices, while the extension and channel functions
 * take plain prices and closes. Flat, hidden and empty input is covered beside the normal cases.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "korvane-app/drawing/fib.h"

namespace korvane::drawing {
namespace {

TEST(Fib, DefaultLevelsAreFreshListsOfTen) {
  auto a = default_fib_levels();
  auto b = default_fib_levels();
  ASSERT_EQ(a.size(), 10u);
  EXPECT_EQ(a, b);
  // Changing one list must not show in the other, as each drawing edits its own levels.
  a[0].label = "changed";
  EXPECT_EQ(b[0].label, "0%");
  EXPECT_EQ(a[4].ratio, 0.618f);
  EXPECT_EQ(a[4].label, "61.8%");
  EXPECT_FALSE(a[7].visible);
  EXPECT_EQ(a[9].color, (ColorRgba{1.0f, 0.1f, 0.1f, 1.0f}));
}

TEST(Fib, RetracementPricesOfVisibleLevels) {
  const auto levels = default_fib_levels();
  const auto up = fib_level_prices(100.0f, 200.0f, levels);
  // Each price is 100 + ratio * 100, so 0.618 gives 161.8. The three hidden levels are left out,
  // which leaves seven of ten.
  const float want[] = {100.0f, 123.6f, 138.2f, 150.0f, 161.8f, 178.6f, 200.0f};
  ASSERT_EQ(up.size(), 7u);
  for (std::size_t i = 0; i < up.size(); ++i) {
    EXPECT_FLOAT_EQ(up[i].price, want[i]) << i;
    // Results point into the caller's list and don't copy the level, so the list has to outlive
    // them.
    EXPECT_EQ(up[i].level, &levels[i]);
  }
  const auto down = fib_level_prices(200.0f, 100.0f, levels);
  EXPECT_EQ(down.front().price, 200.0f);
  EXPECT_EQ(down.back().price, 100.0f);
  for (const auto& p : fib_level_prices(42.0f, 42.0f, levels)) EXPECT_EQ(p.price, 42.0f);
  auto hidden = levels;
  for (auto& l : hidden) l.visible = false;
  EXPECT_TRUE(fib_level_prices(1.0f, 2.0f, hidden).empty());
}

TEST(Fib, ExtensionLevels) {
  // The first leg is 20 long and falling. The absolute form always adds it, 90 + 0.618 * 20 =
  // 102.36, while the signed form follows its direction, 90 - 12.36 = 77.64.
  const auto abs = fib_extension_levels_abs(100.0f, 80.0f, 90.0f);
  const auto sig = fib_extension_levels_signed(100.0f, 80.0f, 90.0f);
  const float want_abs[] = {102.36f, 110.0f, 122.36f, 142.36f};
  const float want_sig[] = {77.64f, 70.0f, 57.64f, 37.64f};
  const float ratios[] = {0.618f, 1.0f, 1.618f, 2.618f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(abs[i].price, want_abs[i]);
    EXPECT_FLOAT_EQ(sig[i].price, want_sig[i]);
    EXPECT_EQ(abs[i].ratio, ratios[i]);
  }
  for (const auto& e : fib_extension_levels_signed(5.0f, 5.0f, 7.0f)) EXPECT_EQ(e.price, 7.0f);
}

TEST(Fib, RegressionChannelLeastSquares) {
  const float line[] = {1.0f, 2.0f, 3.0f};
  // Points on a straight line leave no residual, so the band has no width and both edges equal the
  // middle.
  const auto exact = regression_channel(line, 0, 3, 2.0f);
  ASSERT_EQ(exact.mid.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(exact.mid[i], 1.0f + i);
    EXPECT_EQ(exact.upper[i], exact.mid[i]);
    EXPECT_EQ(exact.lower[i], exact.mid[i]);
  }

  // Closes 1, 3, 2: slope 0.5, intercept 1.5, SSR 1.5, band 2 * sqrt(0.5).
  const float bent[] = {9.0f, 1.0f, 3.0f, 2.0f};
  // The range is half open and skips the 9. Residuals -0.5, 1 and -0.5 give the sum of 1.5, which
  // is divided by the 3 closes.
  const auto ch = regression_channel(bent, 1, 4, 2.0f);
  const float mid[] = {1.5f, 2.0f, 2.5f};
  const float band = 2.0f * std::sqrt(0.5f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ch.mid[i], mid[i]);
    EXPECT_FLOAT_EQ(ch.upper[i], mid[i] + band);
    EXPECT_FLOAT_EQ(ch.lower[i], mid[i] - band);
  }
  EXPECT_NEAR(ch.upper[0], 2.9142f, 1e-4f);
  EXPECT_NEAR(ch.lower[2], 1.0858f, 1e-4f);

  // A single close has no slope to fit, so the middle and the edges all sit on it.
  const auto one = regression_channel(bent, 2, 3, 2.0f);
  ASSERT_EQ(one.mid.size(), 1u);
  EXPECT_EQ(one.mid[0], 3.0f);
  EXPECT_EQ(one.upper[0], 3.0f);
  EXPECT_TRUE(regression_channel(bent, 2, 2, 1.0f).mid.empty());
  EXPECT_TRUE(regression_channel(bent, 4, 9, 1.0f).mid.empty());  // end clamped to the closes
}

}  // namespace
}  // namespace korvane::drawing
