// The screener's model: the universes, the row filter, display texts, row order, the table's
// columns, the credit estimate, the CSV text and the filter editor's choices.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "korvane-app/windows/screener/screener_model.h"
#include "korvane-app/windows/screener/screener_panel.h"

namespace korvane::windows {
namespace {

using K = FilterOp::Kind;
// Calls the screener's model functions on hand-built rows and compares the results with exact
// values. The kept table gets the most work: results are written through a box, read back together
// with its write count and passed to the table's update, whose rows must then equal a fresh
// collect and order. A separate stable sort states the ordering rule a second time, so the table
// and the free functions are both held to it. The random tests use fixed seeds, so within one
// build a failing step comes up again at the same number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The second bound defaults to 0 and matters only for Between, so a disabled condition has to
// spell it out before the flag, as in cond(m, k, 10, 0, false).
ScreenerCondition cond(Metric m, K k, double a, double b = 0, bool enabled = true) { return {m, {k, a, b}, enabled}; }

// All other metrics of the row stay without a value, which the filter and the sort treat
// differently from a zero.
ScreenerRow row_with(Metric m, double v) {
  ScreenerRow r;
  r[m] = v;
  return r;
}

TEST(ScreenerUniverse, TablesHoldTheirEntriesInOrderWithSectorSizes) {
  const auto stocks = universe_entries(ScreenerUniverse::SP500Sample);
  ASSERT_EQ(stocks.size(), 249u);
  EXPECT_EQ(stocks[0].ticker, "AAPL");
  EXPECT_EQ(stocks[30].ticker, "BRK.B");
  EXPECT_EQ(stocks[30].name, "Berkshire Hathaway B");
  EXPECT_EQ(stocks[85].ticker, "PLTR");  // block 2 restarts the sector order
  EXPECT_EQ(stocks[248].ticker, "EQR");
  std::array<int, 11> sizes{};
  // The checked at() makes a sector number above 10 throw instead of counting past the end of the
  // array. The eleven sizes below add up to the 249 entries.
  for (const UniverseEntry& e : stocks) ++sizes.at(e.sector);
  EXPECT_EQ(sizes, (std::array<int, 11>{37, 33, 32, 26, 16, 29, 23, 14, 13, 13, 13}));
  const auto crypto = universe_entries(ScreenerUniverse::CryptoTop50);
  ASSERT_EQ(crypto.size(), 25u);
  EXPECT_EQ(crypto[0].ticker, "BTC/USD");
  // Coins carry sector 0, the number that sector_name turns into Technology, so the number alone
  // does not tell a coin from a technology stock.
  for (const UniverseEntry& e : crypto) EXPECT_EQ(e.sector, 0);
  EXPECT_EQ(sector_name(0), "Technology");
  EXPECT_EQ(sector_name(10), "Real Estate");
  EXPECT_EQ(sector_name(kNoSector), "");
}

TEST(ScreenerFilter, RowPassesByOperatorBoundsAndMissingValues) {
  struct Case {
    ScreenerCondition c;
    std::optional<double> v;
    bool passes;
  };
  // Between takes its bounds in either order and includes both ends: 20 and 10 let 10 and 20 pass
  // but not 9.99 or 20.01. The other two operators are strict, so 10 is neither above nor below
  // 10. One NaN bound does not fail the row by itself, while two of them let nothing pass. A
  // disabled condition is not looked at, so even a missing value passes it.
  const Case cases[] = {
      {cond(Metric::Price, K::Between, 20, 10), 10, true},
      {cond(Metric::Price, K::Between, 20, 10), 15, true},
      {cond(Metric::Price, K::Between, 20, 10), 20, true},
      {cond(Metric::Price, K::Between, 20, 10), 9.99, false},
      {cond(Metric::Price, K::Between, 20, 10), 20.01, false},
      {cond(Metric::Price, K::GreaterThan, 10), 10, false},
      {cond(Metric::Price, K::GreaterThan, 10), 10.5, true},
      {cond(Metric::Price, K::LessThan, 10), 10, false},
      {cond(Metric::Price, K::LessThan, 10), 9, true},
      {cond(Metric::Price, K::LessThan, 10), std::nullopt, false},  // missing fails
      {cond(Metric::Price, K::LessThan, 10), kNaN, false},          // NaN fails
      {cond(Metric::Price, K::Between, kNaN, 10), 10, true},        // NaN bound ignored
      {cond(Metric::Price, K::Between, kNaN, 10), 11, false},
      {cond(Metric::Price, K::Between, kNaN, kNaN), 0, false},
      {cond(Metric::Price, K::LessThan, 10, 0, false), std::nullopt, true},  // disabled
  };
  for (const Case& c : cases) {
    ScreenerRow r;
    r[Metric::Price] = c.v;
    // The span views the one condition in place as a list of length one. In the failure text a
    // missing value prints as -1.
    EXPECT_EQ(row_passes(r, std::span(&c.c, 1)), c.passes)
        << static_cast<int>(c.c.op.kind) << " " << c.c.op.a << " " << c.v.value_or(-1);
  }
  const ScreenerCondition rsi = cond(Metric::Rsi14, K::LessThan, 30);
  // An empty row has no RSI and would fail this condition. It passes because the metric's bit in
  // the last argument takes conditions on that metric out of the check.
  EXPECT_TRUE(row_passes(ScreenerRow{}, std::span(&rsi, 1), metric_bit(Metric::Rsi14))) << "skipped metric";
  EXPECT_TRUE(row_passes(ScreenerRow{}, {})) << "no conditions";
}

TEST(ScreenerFilter, DisplayTexts) {
  // Market cap is held in billions, so 3500 shows as trillions and 0.5 as millions. Volume is a
  // plain count that loses its decimals in the thousands: 45300 gives 45K, but 1234567 gives 1.2M.
  // Percentages show a sign even at zero.
  const std::pair<std::pair<Metric, double>, std::string_view> cases[] = {
      {{Metric::MarketCap, 3500}, "$3.50T"},
      {{Metric::MarketCap, 45}, "$45B"},
      {{Metric::MarketCap, 0.5}, "$500M"},
      {{Metric::Volume, 1234567}, "1.2M"},
      {{Metric::Volume, 2.5e9}, "2.50B"},
      {{Metric::Volume, 45300}, "45K"},
      {{Metric::Volume, 999}, "999"},
      {{Metric::PercentChange, 1.234}, "+1.23%"},
      {{Metric::PercentChange, -0.5}, "-0.50%"},
      {{Metric::GapPercent, 0}, "+0.00%"},
      {{Metric::RelativeVolume, 1.5}, "1.50\xC3\x97"},
      {{Metric::Rsi14, 28.46}, "28.5"},
      {{Metric::Price, 187.456}, "187.46"},
      // An infinite percentage keeps its sign and percent sign.
      {{Metric::PercentChange, INFINITY}, "+inf%"},
      {{Metric::GapPercent, -INFINITY}, "-inf%"},
      {{Metric::DistanceFromMa50, INFINITY}, "+inf%"},
  };
  for (const auto& [in, text] : cases) EXPECT_EQ(format_metric_value(in.first, in.second), text);
}

TEST(ScreenerRows, CollectFiltersInTableOrderAndSortKeepsMissingBelow) {
  ScreenerResults results;
  results["AAPL"] = row_with(Metric::PERatio, 30);
  results["MSFT"] = row_with(Metric::PERatio, 35);
  results["AVGO"] = row_with(Metric::PERatio, 30);
  const auto stocks = universe_entries(ScreenerUniverse::SP500Sample);
  // Just three tickers have results, yet all 249 entries are listed: an entry without a result
  // gets a row without values.
  EXPECT_EQ(collect_screener_rows(stocks, results, {}).size(), 249u) << "no enabled condition lists every entry";
  const ScreenerCondition gt = cond(Metric::PERatio, K::GreaterThan, 0, 0, false);
  auto rows = collect_screener_rows(stocks, results, std::span(&gt, 1));
  ASSERT_EQ(rows.size(), 249u);
  screener_row_order(rows, Metric::PERatio, true);
  EXPECT_EQ(rows[0].ticker, "MSFT");
  EXPECT_EQ(rows[1].ticker, "AAPL");  // equal numbers keep table order
  EXPECT_EQ(rows[2].ticker, "AVGO");
  EXPECT_EQ(rows[3].ticker, "NVDA");  // then the rows without a value, in table order
  // This reorders rows that are already sorted downwards. AAPL and AVGO tie at 30 and keep their
  // order, MSFT moves from first to third, and NVDA stays fourth because rows without a value
  // remain at the bottom in both directions.
  screener_row_order(rows, Metric::PERatio, false);
  EXPECT_EQ(rows[0].ticker, "AAPL");
  EXPECT_EQ(rows[2].ticker, "MSFT");
  EXPECT_EQ(rows[3].ticker, "NVDA");
  // Once a condition is enabled, rows without a value fail it. Of 30, 35 and 30 only MSFT's 35 is
  // above 31, so one row is left.
  const ScreenerCondition on = cond(Metric::PERatio, K::GreaterThan, 31);
  rows = collect_screener_rows(stocks, results, std::span(&on, 1));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ticker, "MSFT");
}

// The window's kept rows equal a fresh collect and order after every kind of change, and a
// frame where nothing changed rebuilds nothing.
TEST(ScreenerRows, KeptTableFollowsEveryChangeAndRebuildsNothingWithout) {
  ScreenerResultsBox box;
  box.write([](ScreenerResults& r) {
    r["AAPL"] = row_with(Metric::PERatio, 30);
    r["MSFT"] = row_with(Metric::PERatio, 35);
    r["AVGO"] = row_with(Metric::PERatio, 30);
    // A NaN result is ordered like a missing one, so NVDA goes below the three rows with numbers.
    r["NVDA"] = row_with(Metric::PERatio, kNaN);
  });
  ScreenerTable table;
  std::span<const UniverseEntry> entries = universe_entries(ScreenerUniverse::SP500Sample);
  std::vector<ScreenerCondition> conditions{cond(Metric::PERatio, K::GreaterThan, 0, 0, false)};
  std::optional<Metric> sort = Metric::PERatio;
  bool desc = true;
  // Takes the inputs by reference, so a step only has to change a variable or write to the box
  // before calling it. An ASSERT in here returns from the lambda alone, and the test goes on to
  // its next step.
  const auto check = [&](bool rebuilt, const char* step) {
    SCOPED_TRACE(step);
    // The table and the fresh rows are both built inside one read, so they see the same results
    // and the write count that belongs to them.
    box.read_counted([&](const ScreenerResults& r, std::uint64_t writes) {
      EXPECT_EQ(table.update(entries, r, writes, conditions, sort, desc), rebuilt);
      auto fresh = collect_screener_rows(entries, r, conditions);
      screener_row_order(fresh, sort, desc);
      ASSERT_EQ(table.rows().size(), fresh.size());
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(table.rows()[i].ticker, fresh[i].ticker) << i;
        for (std::size_t m = 0; m < kMetricCount; ++m) {
          const auto &kept = table.rows()[i].row.values[m], &want = fresh[i].row.values[m];
          // NaN is not equal to itself, so two NaN values have to be accepted separately.
          EXPECT_TRUE(kept == want || (kept && want && std::isnan(*kept) && std::isnan(*want))) << i << " " << m;
        }
      }
    });
  };
  check(true, "first frame");
  EXPECT_EQ(table.rows()[0].ticker, "MSFT");
  check(false, "nothing changed");
  desc = false;
  check(true, "sort flipped");
  // Under a kept order: equal keys stay in table order both ways (AAPL before AVGO at 30).
  conditions[0].enabled = true;
  check(true, "condition enabled while sorted");
  desc = true;
  check(true, "sort flipped back");
  EXPECT_EQ(table.rows()[1].ticker, "AAPL");
  sort = Metric::Price;
  // With no Price in any row, every sort key is missing and the rows fall back to table order.
  check(true, "another metric, no row has it");
  conditions[0].enabled = false;
  sort = Metric::PERatio;
  check(true, "back to the first metric");
  sort.reset();
  check(true, "sort off");
  conditions[0].enabled = true;
  // The bound rises to 31 as the condition is switched on, so only MSFT at 35 remains. The write
  // of 40 to AVGO further down brings in the second row.
  conditions[0].op.a = 31;
  check(true, "condition edited");
  EXPECT_EQ(table.rows().size(), 1u);
  check(false, "nothing changed again");
  box.write([](ScreenerResults& r) { r["AVGO"][Metric::PERatio] = 40; });
  check(true, "results written");
  EXPECT_EQ(table.rows().size(), 2u);
  sort = Metric::PERatio;
  check(true, "sorted");
  // The order is still descending from the earlier step, so 45 puts MSFT ahead of AVGO at 40.
  box.write([](ScreenerResults& r) { r["MSFT"][Metric::PERatio] = 45; });
  check(true, "results written while sorted");
  EXPECT_EQ(table.rows()[0].ticker, "MSFT");
  // None of the coins has a result and the condition is still enabled, so every entry fails and
  // the table is empty.
  entries = universe_entries(ScreenerUniverse::CryptoTop50);
  check(true, "universe changed");
  EXPECT_TRUE(table.rows().empty());
}

// The rule itself, written apart from the table's kept orders: a stable sort where rows with a
// number go first by it and the rest keep their order.
std::vector<ScreenerDisplayRow> reference_rows(std::span<const UniverseEntry> entries, const ScreenerResults& results,
                                               std::span<const ScreenerCondition> conditions,
                                               std::optional<Metric> sort, bool desc) {
  // The filtering comes from the collect function itself. Only the ordering is written
  // independently here.
  auto rows = collect_screener_rows(entries, results, conditions);
  if (!sort) return rows;
  const auto key = [&](const ScreenerDisplayRow& r) {
    const auto& v = r.row[*sort];
    // NaN becomes a missing key before any comparison. Compared directly it would break the strict
    // weak ordering that stable_sort requires.
    return v && !std::isnan(*v) ? v : std::nullopt;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const ScreenerDisplayRow& x, const ScreenerDisplayRow& y) {
    const auto kx = key(x), ky = key(y);
    // A missing key never goes first, not even before another missing one, so such rows count as
    // equal and keep their order. The direction is applied only between two numbers, which is why
    // flipping it does not bring missing rows to the top.
    if (!kx) return false;
    if (!ky) return true;
    return desc ? *kx > *ky : *kx < *ky;
  });
  return rows;
}

bool same_rows(const std::vector<ScreenerDisplayRow>& got, const std::vector<ScreenerDisplayRow>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Compares the addresses of the ticker texts and not their characters. The ticker ABC is in
    // the list twice, and only the address tells which of the two entries a row came from. Display
    // rows therefore have to view the entry's own text.
    if (got[i].ticker.data() != want[i].ticker.data() || got[i].row.sector != want[i].row.sector) return false;
    for (std::size_t m = 0; m < kMetricCount; ++m) {
      const auto &g = got[i].row.values[m], &w = want[i].row.values[m];
      // Comparing bits tells 0.0 from -0.0, which the == operator would call equal, and lets a NaN
      // match an identical NaN.
      if (g.has_value() != w.has_value() || (g && std::bit_cast<std::uint64_t>(*g) != std::bit_cast<std::uint64_t>(*w)))
        return false;
    }
  }
  return true;
}

// Random writes, filters and sorts over a universe large enough for every way of ordering:
// few values so keys tie, NaN and missing values, both zeros and infinities, keys that a write
// adds, removes or replaces with the whole map, tickers out of key order, sharing a prefix or
// written twice. The kept table and the free functions match the rule after every step.
TEST(ScreenerRows, KeptTableMatchesTheRuleThroughRandomWritesFiltersAndSorts) {
  std::mt19937 rng(66);
  std::vector<std::string> tickers{"AB", "ABC", "A", "\xC3\xA9X", "ABC", "Z.A", "ZA"};
  // 7919 shares no factor with 1000, so the 700 numbers are all different but out of order: T0,
  // T919, T838 and so on.
  for (int i = 0; i < 700; ++i) tickers.push_back(fmt::format("T{}", (i * 7919) % 1000));
  std::vector<UniverseEntry> big, small;
  // Entries only view the strings, so this list must be complete first: growing it later could
  // move the strings and leave the views dangling.
  for (const std::string& t : tickers) big.push_back({t, t, 1.0, 0});
  for (std::size_t i = 0; i < 40; ++i) small.push_back(big[i * 3]);
  // The two entries without a usable number come first, so an index of 2 or more always gives a
  // number. 1.0 is listed twice to make ties more frequent.
  const std::array<std::optional<double>, 12> pool{std::nullopt,
                                                   kNaN,
                                                   0.0,
                                                   -0.0,
                                                   1.0,
                                                   1.0,
                                                   2.5,
                                                   -3.0,
                                                   1e300,
                                                   std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity(),
                                                   40.0};
  const auto random_row = [&] {
    ScreenerRow r;
    for (auto& v : r.values) v = pool[rng() % pool.size()];
    // About a quarter of the rows get a price from a continuous range, so the sort meets mostly
    // distinct keys along with the many ties from the pool.
    if (rng() % 4 == 0) r[Metric::Price] = std::uniform_real_distribution<double>(-50, 50)(rng);
    r.sector = static_cast<std::uint8_t>(rng() % 3);
    return r;
  };
  ScreenerResultsBox box;
  box.write([&](ScreenerResults& r) {
    // About one ticker in eight is left out, so the first table already has entries without a
    // result.
    for (const std::string& t : tickers)
      if (rng() % 8) r[t] = random_row();
  });
  ScreenerTable table;
  std::span<const UniverseEntry> entries = big;
  std::vector<ScreenerCondition> conditions{cond(Metric::Price, K::GreaterThan, 0, 0, false),
                                            cond(Metric::PERatio, K::Between, -1, 2)};
  std::optional<Metric> sort = Metric::Price;
  bool desc = true;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const auto pick = [&] { return tickers[rng() % tickers.size()]; };
    switch (rng() % 10) {
      case 0:
      case 1:
        box.write([&](ScreenerResults& r) { r[pick()][static_cast<Metric>(rng() % kMetricCount)] = pool[rng() % 12]; });
        break;
      case 2:
        box.write([&](ScreenerResults& r) {
          for (int k = 0; k < 200; ++k) r[pick()] = random_row();
        });
        break;
      case 3:
        box.write([&](ScreenerResults& r) {
          // The erased key may not be there, in which case only the new key is added. No ticker in
          // the universe ends in Q, so that row must never show up.
          r.erase(pick());
          r[pick() + "Q"] = random_row();  // a key outside the universe
        });
        break;
      case 4: {
        ScreenerResults fresh;
        for (const std::string& t : tickers)
          if (rng() % 2) fresh[t] = random_row();
        // Replaces the whole map with rows for about half the tickers, so many keys vanish and
        // others appear in one write.
        box.set(std::move(fresh));
        break;
      }
      case 5:
        // A write that changes nothing. The rows must still match the rule afterwards.
        box.write([](ScreenerResults&) {});
        break;
      case 6:
        conditions[rng() % 2].enabled ^= true;
        break;
      case 7:
        // The index runs from 2 to 11, past the missing value at the front, so the dereference
        // always finds a number, possibly an infinite one.
        conditions[1].op.a = *pool[2 + rng() % 10];
        break;
      case 8:
        sort = rng() % 4 ? std::optional(static_cast<Metric>(rng() % 3)) : std::nullopt;
        desc = rng() % 2;
        break;
      case 9:
        // Switches between the two universes by looking at which one is in use. The small one
        // copies its views from the big one, so both point at the same ticker texts.
        entries = entries.data() == big.data() ? std::span<const UniverseEntry>(small) : big;
        break;
    }
    box.read_counted([&](const ScreenerResults& r, std::uint64_t writes) {
      table.update(entries, r, writes, conditions, sort, desc);
      const auto want = reference_rows(entries, r, conditions, sort, desc);
      ASSERT_TRUE(same_rows(table.rows(), want));
      // The same inputs again must report no rebuild. The result of the first update is not
      // checked, because a random step may pick the sort or the bound that was already set.
      EXPECT_FALSE(table.update(entries, r, writes, conditions, sort, desc));
      auto fresh = collect_screener_rows(entries, r, conditions);
      screener_row_order(fresh, sort, desc);
      ASSERT_TRUE(same_rows(fresh, want));
    });
  }
}

// A write re-checks a passing row only on the metrics it changed, through the conditions on each
// metric taken together: every operator, NaN and infinite bounds, and several conditions on one
// metric (a strict and an inclusive bound at the same number) keep to the rule.
TEST(ScreenerRows, KeptTableRechecksWrittenMetricsByEveryKindOfCondition) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Several sets put a strict and an inclusive bound at the same number, some in both orders.
  // Above 1 together with 1 to 40 must drop 1 and keep 2.5 and 40, whichever condition comes
  // first. The range from -0.0 to 0.0 treats both zeros as equal.
  const std::vector<std::vector<ScreenerCondition>> sets{
      {cond(Metric::Price, K::LessThan, 2.5)},
      {cond(Metric::Price, K::GreaterThan, kNaN)},
      {cond(Metric::Price, K::LessThan, kNaN)},
      {cond(Metric::Price, K::Between, kNaN, kNaN)},
      {cond(Metric::Price, K::Between, kNaN, 1)},
      {cond(Metric::Price, K::Between, 2.5, -3)},
      {cond(Metric::Price, K::Between, -0.0, 0.0)},
      {cond(Metric::Price, K::GreaterThan, -kInf), cond(Metric::Volume, K::LessThan, kInf)},
      {cond(Metric::Price, K::GreaterThan, 1), cond(Metric::Price, K::Between, 1, 40)},
      {cond(Metric::Price, K::Between, 1, 40), cond(Metric::Price, K::GreaterThan, 1)},
      {cond(Metric::Price, K::Between, -kInf, 0), cond(Metric::Price, K::LessThan, 0)},
      {cond(Metric::Price, K::LessThan, 40), cond(Metric::Price, K::Between, -3, 40)},
      {cond(Metric::Price, K::GreaterThan, 0, 0, false), cond(Metric::Price, K::LessThan, 1),
       cond(Metric::Volume, K::Between, 0, 2.5)},
  };
  // The finite bounds used in the sets are in here too, so values land exactly on a bound and not
  // just on either side of it.
  const std::array<std::optional<double>, 11> pool{std::nullopt, kNaN, 0.0,  -0.0,  1.0,  2.5,
                                                   -3.0,         40.0, kInf, -kInf, 1e300};
  std::vector<std::string> tickers;
  for (int i = 0; i < 60; ++i) tickers.push_back(fmt::format("R{}", i));
  std::vector<UniverseEntry> entries;
  for (const std::string& t : tickers) entries.push_back({t, t, 1.0, 0});
  std::mt19937 rng(7);
  for (const auto& conditions : sets) {
    SCOPED_TRACE(&conditions - sets.data());
    ScreenerResultsBox box;
    ScreenerTable table;
    // The first step fills an empty table. The later ones overwrite rows it already holds, which
    // is where passing rows have to be checked again.
    for (int step = 0; step < 12; ++step) {
      box.write([&](ScreenerResults& r) {
        for (const std::string& t : tickers) {
          r[t][Metric::Price] = pool[rng() % pool.size()];
          // Volume is written only about half the time, so many rows have a change in Price while
          // their Volume stays as it was.
          if (rng() % 2) r[t][Metric::Volume] = pool[rng() % pool.size()];
        }
      });
      box.read_counted([&](const ScreenerResults& r, std::uint64_t writes) {
        table.update(entries, r, writes, conditions, std::nullopt, false);
        ASSERT_TRUE(same_rows(table.rows(), collect_screener_rows(entries, r, conditions))) << step;
      });
    }
  }
}

// The walk tells an entry's own key from one of the same size by its bytes, at every length and
// wherever the one differing byte sits: the entry has no row, the map only a near miss.
TEST(ScreenerRows, KeptTableTellsKeysApartByEveryByte) {
  for (std::size_t n = 1; n <= 20; ++n)
    for (std::size_t p = 0; p < n; ++p) {
      // The key is copied before either string is changed, so the two differ at position p alone.
      // For n = 3 and p = 1 they are MAM and MBM.
      std::string ticker(n, 'M'), key = ticker;
      ticker[p] = 'A';
      key[p] = 'B';
      const ScreenerResults results{{key, row_with(Metric::Price, 1)}};
      const UniverseEntry entry{ticker, ticker, 1.0, 0};
      ScreenerTable table;
      // The write count is given by hand, as no box is involved. Without conditions the entry is
      // listed even though it has no result, and its row must be empty: a Price of 1 would mean
      // that the other key was taken for its own.
      table.update(std::span(&entry, 1), results, 1, {}, Metric::Price, true);
      ASSERT_EQ(table.rows().size(), 1u);
      EXPECT_EQ(table.rows()[0].row, ScreenerRow{}) << ticker;
    }
}

TEST(ScreenerRows, ColumnsAndCreditEstimate) {
  const std::vector<ScreenerCondition> none;
  const std::vector<ScreenerCondition> rsi{cond(Metric::Rsi14, K::LessThan, 30, 0, false)};
  const std::vector<ScreenerCondition> rsi_pe{rsi[0], cond(Metric::PERatio, K::LessThan, 20),
                                              cond(Metric::Price, K::GreaterThan, 5)};
  const std::vector<ScreenerCondition> pe{cond(Metric::PERatio, K::LessThan, 20)};
  // The base is one credit per entry, 249 stocks or 25 coins. Rsi14 adds 100 (349 - 249) although
  // its condition is disabled, PERatio adds 750 (775 - 25) and Price adds nothing, so the three
  // together give 249 + 100 + 750 = 1099.
  EXPECT_EQ(screener_credit_estimate(ScreenerUniverse::SP500Sample, none), 249u);
  EXPECT_EQ(screener_credit_estimate(ScreenerUniverse::SP500Sample, rsi), 349u);
  EXPECT_EQ(screener_credit_estimate(ScreenerUniverse::SP500Sample, rsi_pe), 1099u);
  EXPECT_EQ(screener_credit_estimate(ScreenerUniverse::CryptoTop50, pe), 775u);
  // Four fixed columns come first, then the metrics of the conditions in their order. Price is
  // already there and is not repeated, and the disabled Rsi14 condition still gets its column.
  EXPECT_EQ(screener_table_columns(rsi_pe), (std::vector<Metric>{Metric::Price, Metric::PercentChange, Metric::Volume,
                                                                 Metric::MarketCap, Metric::Rsi14, Metric::PERatio}));
}

TEST(ScreenerCsv, TextByteForByte) {
  ScreenerResults results;
  EXPECT_EQ(screener_csv_text(results), "symbol,price,pct_change,volume,market_cap_b,pe,rsi14,dist_ma50,rel_vol\n");
  ScreenerRow a;
  a[Metric::Price] = 187.456;
  // The nearest double to 1.005 lies slightly below it, so two decimals give -1.00 and not -1.01.
  a[Metric::PercentChange] = -1.005;
  a[Metric::Volume] = 51234567.6;
  a[Metric::MarketCap] = 3500;
  a[Metric::Rsi14] = 44.44;
  a[Metric::DistanceFromMa50] = 2.5;
  a[Metric::RelativeVolume] = 1.234;
  a[Metric::GapPercent] = 9;  // not exported
  ScreenerRow b;
  b[Metric::Price] = kNaN;
  b[Metric::PERatio] = std::numeric_limits<double>::infinity();
  results["AAPL"] = a;
  results["BTC/USD"] = b;
  // A missing value leaves its field empty, while NaN and infinity are written out as text. Volume
  // is rounded to a whole number, so 51234567.6 becomes 51234568.
  EXPECT_EQ(screener_csv_text(results),
            "symbol,price,pct_change,volume,market_cap_b,pe,rsi14,dist_ma50,rel_vol\n"
            "AAPL,187.46,-1.00,51234568,3500.0,,44.4,2.50,1.23\n"
            "BTC/USD,NaN,,,,inf,,,\n");
  // The argument is in milliseconds since the Unix epoch, and the name shows it as UTC date and
  // time down to the second.
  EXPECT_EQ(screener_csv_file_name(1797369216000), "korvane-screener_20261215_211336.csv");
}

TEST(ScreenerEditor, MetricAndOperatorChoices) {
  ScreenerCondition c;
  // Choosing a metric replaces the whole operator: it becomes GreaterThan with that metric's
  // starting bound, and the second bound goes back to 0.
  screener_choose_metric(c, Metric::Rsi14);
  EXPECT_EQ(c.op, (FilterOp{K::GreaterThan, 30, 0}));
  // Changing the operator keeps the first bound and, for Between, fills in a second one above it:
  // 30 gets 60 here, and -5 gets 0 further down.
  screener_choose_op(c, K::Between);
  EXPECT_EQ(c.op, (FilterOp{K::Between, 30, 60}));
  screener_choose_op(c, K::LessThan);
  EXPECT_EQ(c.op.kind, K::LessThan);
  EXPECT_EQ(c.op.a, 30);
  screener_choose_metric(c, Metric::DistanceFromMa50);
  screener_choose_op(c, K::Between);
  EXPECT_EQ(c.op, (FilterOp{K::Between, -5, 0}));
  c.op = FilterOp{K::LessThan, 3, 0};
  screener_choose_metric(c, Metric::DistanceFromMa50);  // the same metric still resets
  EXPECT_EQ(c.op, (FilterOp{K::GreaterThan, -5, 0}));
}

TEST(ScreenerSavedForm, UnknownMetricsAreLeftOutAndTheRestRoundTrips) {
  state::PersistedScreenerState s;
  s.universe = ScreenerUniverse::CryptoTop50;
  // The stored form holds metrics as text, so it can carry a name such as Sentiment that has no
  // Metric value.
  s.conditions.entries.push_back({"Rsi14", {K::LessThan, 30, 0}, true});
  s.conditions.entries.push_back({"Sentiment", {K::LessThan, 1, 0}, true});
  s.sort_metric = "PERatio";
  s.sort_desc = true;
  const ScreenerFilters f = screener_filters_from_state(s);
  ASSERT_EQ(f.conditions.size(), 1u);
  EXPECT_EQ(f.conditions[0].metric, Metric::Rsi14);
  EXPECT_EQ(f.sort_metric, Metric::PERatio);
  // The filters no longer know about Sentiment, so converting them back gives one condition. This
  // conversion alone cannot restore what the first one left out.
  const state::PersistedScreenerState back = screener_filters_to_state(f);
  EXPECT_EQ(back.conditions.entries.size(), 1u);
  EXPECT_EQ(back.sort_metric, "PERatio");
  EXPECT_EQ(back.universe, ScreenerUniverse::CryptoTop50);
}

}  // namespace
}  // namespace korvane::windows
