#include "korvane-core/indicators/volatility.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "korvane-core/tests/indicators/series_fixture.h"

namespace korvane::indicators {
namespace {

using namespace test;

market::CandleSeries flat(std::size_t n, float price) { return make_series({std::vector<float>(n, price)}); }

TEST(Volatility, AtrSeedsFromBarOne) {
  const auto s = make_series({{9, 10, 11, 10}, {10, 11, 12, 12}, {8, 9, 10, 9}});
  expect_line(compute_atr(s, 2), {NaN, NaN, 2, 2.5f});
  expect_line(compute_atr(s, 3), {NaN, NaN, NaN, 7.0f / 3.0f});
  EXPECT_TRUE(all_nan(compute_atr(s, 4)));
  EXPECT_TRUE(all_nan(compute_atr(s, 0)));
}

TEST(Volatility, Bollinger) {
  const auto b = compute_bollinger(closes({1, 2, 3, 4}), 3, 2.0f);
  expect_line(b.middle, {NaN, NaN, 2, 3});
  // The width is 2 * sqrt(2/3) up to float rounding of the bands.
  const float want_upper[] = {3.63299f, 4.63299f}, want_lower[] = {0.36701f, 1.36701f};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(b.upper[2 + i], want_upper[i], 1e-5f);
    EXPECT_NEAR(b.lower[2 + i], want_lower[i], 1e-5f);
  }
  EXPECT_TRUE(std::isnan(b.upper[1]) && std::isnan(b.lower[1]));
  // Carried sums on a constant series must not give a NaN width.
  const auto f = compute_bollinger(flat(50, 0.1f), 20, 2.0f);
  EXPECT_FALSE(std::isnan(f.upper[49]));
  EXPECT_GE(f.upper[49], f.lower[49]);
}

// Long series near a high price: the width of every window must match a direct two-pass
// computation (whole-series float sums lost it entirely within 10,000 bars). Past bar 10,000 the
// median relative error of the width is held to what the float bands can show at that price
// (their rounding alone is about 4e-5 of the width near 60,000).
TEST(Volatility, BollingerWidthStaysRightOverAMillionBars) {
  constexpr std::size_t n = 1'000'000, p = 20;
  struct Case {
    double start, step, median_bound;
  };
  for (const Case k : {Case{60'000, 8.0, 1e-4}, Case{1'000, 2.0, 1e-5}}) {
    SCOPED_TRACE(k.start);
    std::mt19937_64 rng(36);
    std::normal_distribution<double> step(0.0, k.step);
    std::vector<float> c(n);
    double price = k.start;
    for (float& v : c) {
      price += step(rng);
      v = static_cast<float>(price);
    }
    market::CandleSeries s;
    for (std::size_t i = 0; i < n; ++i)
      market::candle_series_push(s, {static_cast<std::int64_t>(i) * 60'000, c[i], c[i], c[i], c[i], 1});
    const auto b = compute_bollinger(s, p, 2.0f);
    std::size_t worse = 0, zero = 0;
    double worst = 0;
    std::vector<double> rel;
    for (std::size_t i = p - 1; i < n; ++i) {
      double mean = 0, var = 0;
      for (std::size_t j = i + 1 - p; j <= i; ++j) mean += c[j];
      mean /= p;
      for (std::size_t j = i + 1 - p; j <= i; ++j) var += (c[j] - mean) * (c[j] - mean);
      const double want = 2.0 * std::sqrt(var / p);
      const double got = (static_cast<double>(b.upper[i]) - b.lower[i]) / 2;
      // The bands are floats: a few thousandths of rounding each near 60,000.
      const double err = std::abs(got - want);
      worst = std::max(worst, err / (0.01 + 1e-4 * want));
      if (err > 0.01 + 1e-4 * want) ++worse;
      if (got == 0 && want > 0) ++zero;
      if (i >= 10'000 && want > 0) rel.push_back(err / want);
    }
    EXPECT_EQ(worse, 0u) << "worst error / tolerance " << worst;
    EXPECT_EQ(zero, 0u);
    std::nth_element(rel.begin(), rel.begin() + static_cast<std::ptrdiff_t>(rel.size() / 2), rel.end());
    EXPECT_LE(rel[rel.size() / 2], k.median_bound);
  }
}

// The bands of every period are the bits of the bar-by-bar form: a carried float sum for the
// middle, double sums about a centre re-summed every p bars for the width.
TEST(Volatility, BollingerMatchesTheBarByBarFormBitForBit) {
  std::vector<float> prices(1'237);
  std::mt19937_64 rng(7);
  std::normal_distribution<double> step(0.0, 3.0);
  double price = 20'000;
  for (float& v : prices) v = static_cast<float>(price += step(rng));
  prices[400] = NaN;
  prices[401] = std::numeric_limits<float>::infinity();
  const market::CandleSeries s = closes(prices);
  for (const std::size_t p : {1, 2, 3, 7, 20, 33, 250, 1'237}) {
    SCOPED_TRACE(p);
    const auto& c = s.close;
    const std::size_t n = c.size();
    std::vector<float> mid(n, NaN), up(n, NaN), lo(n, NaN);
    float sum = 0.0f;
    for (std::size_t i = 0; i < p; ++i) sum += c[i];
    double centre = 0, sd = 0, qd = 0;
    for (std::size_t i = p - 1; i < n; ++i) {
      if (i >= p) sum += c[i] - c[i - p];
      if ((i + 1) % p == 0) {
        centre = std::isfinite(c[i]) ? static_cast<double>(c[i]) : 0.0;
        sd = qd = 0;
        for (std::size_t j = i + 1 - p; j <= i; ++j) {
          const double d = static_cast<double>(c[j]) - centre;
          sd += d;
          qd += d * d;
        }
      } else {
        const double dn = static_cast<double>(c[i]) - centre, dold = static_cast<double>(c[i - p]) - centre;
        sd += dn - dold;
        qd += dn * dn - dold * dold;
      }
      const float mean = sum / static_cast<float>(p);
      const double m = sd / static_cast<double>(p), var = qd / static_cast<double>(p) - m * m;
      const float w = static_cast<float>(std::sqrt(var > 0.0 ? var : 0.0) * 2.0);
      mid[i] = mean;
      up[i] = mean + w;
      lo[i] = mean - w;
    }
    const auto b = compute_bollinger(s, p, 2.0f);
    const auto same_bits = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(same_bits(b.middle, mid));
    EXPECT_TRUE(same_bits(b.upper, up));
    EXPECT_TRUE(same_bits(b.lower, lo));
  }
}

TEST(Volatility, KeltnerStartsWhereBothInputsExist) {
  EXPECT_TRUE(all_nan(compute_keltner(ramp(15), 20, 10, 1.5f).middle));
  const auto k = compute_keltner(ramp(30), 20, 10, 1.5f);
  EXPECT_EQ(first_value(k.middle), 19u);
  EXPECT_EQ(first_value(k.upper), 19u);
  EXPECT_EQ(first_value(k.lower), 19u);
  const auto early = compute_keltner(ramp(30), 5, 10, 1.5f);
  EXPECT_EQ(first_value(early.middle), 4u);
  EXPECT_EQ(first_value(early.upper), 10u);
}

TEST(Volatility, HistoricalVolatility) {
  expect_line(compute_hist_volatility(closes({100, 110, 99}), 2), {NaN, NaN, 159.2775f});
  // A non-positive close zeroes the returns touching it.
  expect_line(compute_hist_volatility(closes({1, 0, 1}), 2), {NaN, NaN, 0});
}

TEST(Volatility, Aroon) {
  const auto s = make_series({{1, 2, 2, 1}, {1, 3, 3, 2}, {0, 1, 1, 0.5f}});
  const auto a = compute_aroon(s, 2);
  expect_line(a.first, {NaN, NaN, 50, 0});
  expect_line(a.second, {NaN, NaN, 0, 100});
}

TEST(Volatility, AdxStartsAtPeriod) {
  const auto a = compute_adx(ramp(15), 14);
  for (const Line* l : {&a.adx, &a.plus_di, &a.minus_di}) {
    EXPECT_EQ(first_value(*l), 14u);
    EXPECT_EQ(l->size(), 15u);
  }
  const float pdi = a.plus_di[14], mdi = a.minus_di[14];
  EXPECT_FLOAT_EQ(a.adx[14], std::fabs(pdi - mdi) / (pdi + mdi) * 100.0f);
  // Hand-checked short case: the seed already holds bar p's movement and it is added again.
  const auto s = make_series({{10, 11, 12}, {10, 12, 13}, {9, 10, 11}});
  const auto b = compute_adx(s, 1);
  // ATR(1) = TR = 2; bar 1: +DM 2, P = (2 - 2) + 2 = 2 -> +DI 100; bar 2: P = 0 + 1 -> +DI 50
  expect_line(b.plus_di, {NaN, 100, 50});
  expect_line(b.minus_di, {NaN, 0, 0});
  expect_line(b.adx, {NaN, 100, 100});
}

TEST(Volatility, FlatSeries) {
  const auto s = flat(30, 7.0f);
  const auto a = compute_adx(s, 14);
  EXPECT_TRUE(all_nan(a.adx));
  EXPECT_TRUE(all_nan(a.plus_di));
  EXPECT_TRUE(all_nan(a.minus_di));
  const auto d = compute_donchian(s, 5);
  EXPECT_EQ(first_value(d.middle), 4u);
  EXPECT_EQ(d.upper[29], 7.0f);
  EXPECT_EQ(d.lower[29], 7.0f);
  EXPECT_EQ(d.middle[29], 7.0f);
}

TEST(Volatility, DonchianSkipsNan) {
  const auto s = make_series({{1, 2, 3}, {1, NaN, 3}, {0, 1, NaN}});
  const auto d = compute_donchian(s, 2);
  expect_line(d.upper, {NaN, 1, 3});
  expect_line(d.lower, {NaN, 0, 1});
}

}  // namespace
}  // namespace korvane::indicators
