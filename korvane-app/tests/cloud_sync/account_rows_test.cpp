/*
 * Feeds literal JSON bodies to the three account readers and compares what each one extracts.
 * Every reader gives back an optional, where empty means that the body held nothing usable, so
 * each loop checks presence before it looks at values. The bodies are arrays of rows as a table
 * query answers them. The cases cover which columns may be missing, which texts are matched
 * exactly, and that only the first row counts for the terms and the commission.
 */
#include "korvane-app/cloud_sync/account_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::cloud_sync {
namespace {

TEST(AccountRows, TermsTakeDefaultsForMissingColumnsAndRefuseAMissingBalance) {
  auto all_null = account_terms_from_body(
      R"([{"balance":1234.5,"initial_balance":100000,"position_mode":null,"commission_taker_bps":null,)"
      R"("commission_maker_bps":null,"leverage":null}])");
  ASSERT_TRUE(all_null);
  EXPECT_EQ(all_null->balance, 1234.5);
  EXPECT_EQ(all_null->initial_balance, 100000);
  // A null rate becomes 0.001, which is 10 basis points on the scale used below, where 4 bps reads
  // as 4 / 10000.
  EXPECT_EQ(all_null->taker_rate, 0.001);
  EXPECT_EQ(all_null->maker_rate, 0.001);
  EXPECT_EQ(all_null->leverage, 1.0);
  EXPECT_FALSE(all_null->hedged);

  // The position mode matches despite the spaces and capitals around it. The second row has no
  // leverage, so reading 20 shows that the first row was used.
  auto set = account_terms_from_body(
      R"([{"balance":1,"initial_balance":2,"position_mode":"  HEDGED ","commission_taker_bps":4,)"
      R"("commission_maker_bps":2.5,"leverage":20},{"balance":9,"initial_balance":9}])");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->taker_rate, 4 / 10000.0);
  EXPECT_EQ(set->maker_rate, 2.5 / 10000.0);
  EXPECT_EQ(set->leverage, 20.0);
  EXPECT_TRUE(set->hedged);

  struct Case {
    const char* body;
    bool readable;
    double leverage;
    bool hedged;
  };
  // A leverage below 1 is raised to 1, and a mode other than "hedged", even "hedge", means not
  // hedged. Both balances must be JSON numbers: null, the text "1" or an absent column makes the
  // whole body unreadable, as does a bare object in place of an array.
  const Case cases[] = {
      {R"([{"balance":1,"initial_balance":1,"leverage":0.5}])", true, 1.0, false},
      {R"([{"balance":1,"initial_balance":1,"position_mode":"hedge"}])", true, 1.0, false},
      {R"([{"balance":1,"initial_balance":1,"position_mode":"cross"}])", true, 1.0, false},
      {R"([{"balance":null,"initial_balance":1}])", false, 0, false},
      {R"([{"balance":"1","initial_balance":1}])", false, 0, false},
      {R"([{"balance":1}])", false, 0, false},
      {"[]", false, 0, false},
      {R"({"balance":1,"initial_balance":1})", false, 0, false},
      {"<html>", false, 0, false},
  };
  for (const auto& c : cases) {
    auto t = account_terms_from_body(c.body);
    ASSERT_EQ(t.has_value(), c.readable) << c.body;
    if (!t) continue;
    EXPECT_EQ(t->leverage, c.leverage) << c.body;
    EXPECT_EQ(t->hedged, c.hedged) << c.body;
  }
}

TEST(AccountRows, FlatCommissionUsesOnlyAPositiveFirstRow) {
  struct Case {
    const char* body;
    bool applies;
    double fee;
    bool once;
  };
  // A zero in the first row ends the search even though the second row has 3. The charge mode is
  // compared with its letter case, so "Once" still charges the fee but not as a single charge.
  const Case cases[] = {
      {R"([{"flat_usd":1.5,"charge_mode":"once"}])", true, 1.5, true},
      {R"([{"flat_usd":2,"charge_mode":"per_side"}])", true, 2, false},
      {R"([{"flat_usd":2,"charge_mode":"Once"}])", true, 2, false},
      {R"([{"flat_usd":0,"charge_mode":"once"},{"flat_usd":3,"charge_mode":"once"}])", false, 0, false},
      {R"([{"flat_usd":-1,"charge_mode":"once"}])", false, 0, false},
      {R"([{"flat_usd":1}])", false, 0, false},
      {"[]", false, 0, false},
      {"null", false, 0, false},
  };
  for (const auto& c : cases) {
    auto fee = flat_commission_from_body(c.body);
    ASSERT_EQ(fee.has_value(), c.applies) << c.body;
    if (!fee) continue;
    EXPECT_EQ(fee->flat_usd, c.fee) << c.body;
    EXPECT_EQ(fee->once, c.once) << c.body;
  }
}

TEST(AccountRows, OpeningEquityCountsOnlyASnapshotOfTodayInUtc) {
  // 2024-03-01T23:59:59.999Z and one millisecond later.
  const std::int64_t last_ms_of_day = 1'709'337'599'999;
  struct Case {
    const char* body;
    std::int64_t now;
    std::optional<double> equity;
  };
  // The date must be the plain ten-character day of `now`: a date with a time behind it does not
  // count, nor does a null equity. The time 1'709'164'800'000 is 2024-02-29T00:00Z, so the
  // impossible 30 February neither reads as a day nor rolls over into one that matches.
  const Case cases[] = {
      {R"([{"snapshot_date":"2024-03-01","equity":1050.25}])", last_ms_of_day, 1050.25},
      {R"([{"snapshot_date":"2024-03-01","equity":1000}])", last_ms_of_day + 1, std::nullopt},
      {R"([{"snapshot_date":"2024-02-29","equity":1000}])", last_ms_of_day, std::nullopt},
      {R"([{"snapshot_date":"2024-03-01T00:00:00Z","equity":1000}])", last_ms_of_day, std::nullopt},
      {R"([{"snapshot_date":"2024-03-01","equity":null}])", last_ms_of_day, std::nullopt},
      {R"([{"snapshot_date":"2024-02-30","equity":1}])", 1'709'164'800'000, std::nullopt},
      {"[]", last_ms_of_day, std::nullopt},
      {"{}", last_ms_of_day, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(opening_equity_from_body(c.body, c.now), c.equity) << c.body;
}

}  // namespace
}  // namespace korvane::cloud_sync
