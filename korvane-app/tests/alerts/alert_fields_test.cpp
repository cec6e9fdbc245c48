// The share text and the backend payload of every condition kind, as they were written before
// both came from one field list per kind: the bytes must not move.
#include <gtest/gtest.h>

#include "alert_fixtures.h"
#include "korvane-app/alerts/alert_payload_reader.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_share.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {
namespace {

// What one condition must turn into. Rows are matched to conditions by position, so a row has no
// kind field of its own.
struct Written {
  // Text from serialize_alert_condition. It is self-contained: the variant name wraps the fields,
  // and symbol and timeframe sit inside, the timeframe in its enum spelling such as H1.
  const char* share;
  // The symbol column stored beside the payload. Kinds over two instruments join both names with
  // "+", "/", ">" or "@"; kinds without an instrument use a fixed word such as PORTFOLIO or
  // SESSION.
  const char* symbol;
  // Payload text. The condition's own symbol and timeframe are left out here, because
  // encode_condition returns them separately; the reader therefore needs those parts as well to
  // rebuild the condition.
  const char* payload;
};

// Checks both written forms of a condition against fixed text, then feeds the encoded parts to the
// reader and expects an equal condition. A changed key, number format or enum spelling shows up as
// a text mismatch, a lost value as a failed comparison.
TEST(AlertFields, EveryKindWritesTheSameBytesAndReadsBack) {
  // Keys come out in alphabetical order, and floating-point fields keep a decimal part (30.0)
  // where integers have none (14). A float is widened before printing, so 1.1f reads
  // 1.100000023841858. The two forms can differ in shape: "rsi:14" with "level_below:30" becomes
  // indicator, period, level and direction, and "macd:12,26,9" with "signal_bearish" becomes fast
  // 12, slow 26, signal 9 and direction below. Some payload keys, such as spec_version and
  // leader_window_ms, have no counterpart in the share text.
  const Written expected[] = {
      {R"j({"PriceCross":{"direction":"Above","price":50000.5,"symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"direction":"above","target":50000.5})j"},
      {R"j({"IndicatorCross":{"ind_a":"rsi:14","ind_b":"level_below:30","symbol":"ETHUSDT","tf":"H1"}})j", "ETHUSDT",
       R"j({"direction":"below","indicator":"rsi","level":30.0,"period":14})j"},
      {R"j({"PercentChange":{"lookback_bars":12,"pct":-2.5,"symbol":"SOLUSDT"}})j", "SOLUSDT",
       R"j({"lookback_bars":12,"pct":-2.5})j"},
      {R"j({"VolumeSpike":{"multiplier":1.100000023841858,"symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"multiplier":1.100000023841858})j"},
      {R"j({"DrawingTouch":{"direction":"Either","shape":{"Trendline":{"a1_price":1.5,"a1_ts":-1000,"a2_price":2.25,"a2_ts":1700000000000}},"symbol":"ETHUSDT","tolerance_pct":0.5}})j",
       "ETHUSDT",
       R"j({"a1_price":1.5,"a1_ts":-1000,"a2_price":2.25,"a2_ts":1700000000000,"direction":"either","shape":"trendline","tolerance_pct":0.5})j"},
      {R"j({"Expression":{"script_id":"script-7","source":"close > open","symbol":"BTCUSDT","tf":"M5"}})j", "BTCUSDT",
       R"j({"script_id":"script-7","source":"close > open","spec_version":1})j"},
      {R"j({"IndicatorScriptCross":{"direction":"Below","indicator_id":"my_ind","level":70.5,"output_index":2,"symbol":"BTCUSDT","tf":"H1"}})j",
       "BTCUSDT", R"j({"direction":"below","indicator_id":"my_ind","level":70.5,"output_index":2})j"},
      {R"j({"Composite":{"conditions":[{"PriceCross":{"direction":"Above","price":1.0,"symbol":"BTCUSDT"}},{"IndicatorCross":{"ind_a":"macd:12,26,9","ind_b":"signal_bearish","symbol":"ETHUSDT","tf":"M5"}}],"mode":"sequence","window_ms":60000}})j",
       "BTCUSDT+ETHUSDT",
       R"j({"conditions":[{"kind":"price_cross","payload":{"direction":"above","target":1.0},"symbol":"BTCUSDT","timeframe":null},{"kind":"indicator_cross","payload":{"direction":"below","fast":12,"indicator":"macd","signal":9,"slow":26},"symbol":"ETHUSDT","timeframe":"5m"}],"mode":"sequence","window_ms":60000})j"},
      {R"j({"DeltaCross":{"direction":"Below","symbol":"BTCUSDT","tf":"M5","threshold":-150.25}})j", "BTCUSDT",
       R"j({"direction":"below","threshold":-150.25})j"},
      {R"j({"CvdDivergence":{"kind":"bearish","lookback_bars":20,"symbol":"BTCUSDT","tf":"H1"}})j", "BTCUSDT",
       R"j({"kind":"bearish","lookback_bars":20})j"},
      {R"j({"Absorption":{"max_price_move_ticks":4,"symbol":"BTCUSDT","volume_threshold":1000.5,"window_ms":30000}})j",
       "BTCUSDT", R"j({"max_price_move_ticks":4,"volume_threshold":1000.5,"window_ms":30000})j"},
      {R"j({"StackedImbalance":{"min_cells":3,"ratio_pct":300.0,"symbol":"BTCUSDT","tf":"M5"}})j", "BTCUSDT",
       R"j({"min_cells":3,"ratio_pct":300.0})j"},
      {R"j({"IcebergRefresh":{"level_price":64000.25,"refill_count":5,"symbol":"BTCUSDT","window_ms":10000}})j",
       "BTCUSDT", R"j({"level_price":64000.25,"refill_count":5,"window_ms":10000})j"},
      {R"j({"LiquidityWall":{"event":"vanishes","multiplier":3.5,"side":"ask","symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"event":"vanishes","multiplier":3.5,"side":"ask"})j"},
      {R"j({"SpoofingPattern":{"max_lifetime_ms":1500,"min_size":25.5,"symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"max_lifetime_ms":1500,"min_size":25.5})j"},
      {R"j({"Sweep":{"min_levels":6,"side":"either","symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"min_levels":6,"side":"either"})j"},
      {R"j({"PocMigration":{"min_shift_ticks":8,"symbol":"BTCUSDT","tf":"H1"}})j", "BTCUSDT",
       R"j({"min_shift_ticks":8})j"},
      {R"j({"DepthAtLevel":{"direction":"Below","min_depth":12.5,"price":64000.0,"side":"bid","symbol":"BTCUSDT","tolerance_ticks":3}})j",
       "BTCUSDT", R"j({"direction":"below","min_depth":12.5,"price":64000.0,"side":"bid","tolerance_ticks":3})j"},
      {R"j({"SpreadAlert":{"direction":"Above","leg_a":"BTCUSDT","leg_b":"ETHUSDT","threshold_pct":1.25}})j",
       "BTCUSDT/ETHUSDT", R"j({"direction":"above","leg_a":"BTCUSDT","leg_b":"ETHUSDT","threshold_pct":1.25})j"},
      {R"j({"LeadLag":{"follower":"ETHUSDT","follower_window_ms":2500,"leader":"BTCUSDT","leader_move_pct":0.75}})j",
       "BTCUSDT>ETHUSDT",
       R"j({"follower":"ETHUSDT","follower_window_ms":2500,"leader":"BTCUSDT","leader_move_pct":0.75,"leader_window_ms":5000})j"},
      {R"j({"CrossAssetTrigger":{"trigger_cond":{"PriceCross":{"direction":"Above","price":70000.0,"symbol":"BTCUSDT"}},"trigger_sym":"BTCUSDT","watch_sym":"SOLUSDT"}})j",
       "SOLUSDT@BTCUSDT",
       R"j({"inner":{"direction":"above","target":70000.0},"inner_kind":"price_cross","trigger_sym":"BTCUSDT","watch_sym":"SOLUSDT"})j"},
      {R"j({"StablecoinDepeg":{"deviation_pct":0.5,"peg":1.0,"symbol":"USDCUSDT"}})j", "USDCUSDT",
       R"j({"deviation_pct":0.5,"peg":1.0})j"},
      {R"j({"FundingRateCross":{"direction":"Above","symbol":"BTCUSDT","threshold_bps":7.5}})j", "BTCUSDT",
       R"j({"direction":"above","threshold_bps":7.5})j"},
      {R"j({"StopProximity":{"distance_ticks":10,"position_id":"11111111-2222-4333-8444-555555555555"}})j", "PORTFOLIO",
       R"j({"distance_ticks":10,"position_id":"11111111-2222-4333-8444-555555555555"})j"},
      {R"j({"PnlThreshold":{"direction":"Below","scope":{"position":"11111111-2222-4333-8444-555555555555"},"threshold_usd":-250.0}})j",
       "PORTFOLIO",
       R"j({"direction":"below","scope":"position:11111111-2222-4333-8444-555555555555","threshold_usd":-250.0})j"},
      {R"j({"PositionAge":{"max_age_seconds":3600,"position_id":"11111111-2222-4333-8444-555555555555"}})j",
       "PORTFOLIO", R"j({"max_age_seconds":3600,"position_id":"11111111-2222-4333-8444-555555555555"})j"},
      {R"j({"DailyLossLimit":{"limit_usd":500.0,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}})j", "PORTFOLIO",
       R"j({"limit_usd":500.0,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"})j"},
      {R"j({"WinRateDrop":{"lookback_trades":20,"threshold_pct":45.5,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}})j",
       "PORTFOLIO",
       R"j({"lookback_trades":20,"threshold_pct":45.5,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"})j"},
      {R"j({"OrderUnfilled":{"max_wait_seconds":120,"order_id":"01234567-89ab-4cde-8f01-23456789abcd"}})j", "PORTFOLIO",
       R"j({"max_wait_seconds":120,"order_id":"01234567-89ab-4cde-8f01-23456789abcd"})j"},
      {R"j({"MarginLevel":{"direction":"Below","threshold_pct":150.0,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}})j",
       "PORTFOLIO",
       R"j({"direction":"below","threshold_pct":150.0,"user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"})j"},
      {R"j({"VolatilityRegime":{"atr_period":14,"direction":"Above","multiplier":1.5,"symbol":"BTCUSDT","tf":"H1"}})j",
       "BTCUSDT", R"j({"atr_period":14,"direction":"above","multiplier":1.5})j"},
      {R"j({"LiquidityDryUp":{"baseline_depth":500000.0,"drop_pct":40.0,"symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"baseline_depth":500000.0,"drop_pct":40.0})j"},
      {R"j({"SessionBoundary":{"offset_minutes":-30,"session":"london_open"}})j", "SESSION",
       R"j({"offset_minutes":-30,"session":"london_open"})j"},
      {R"j({"OpenInterestSpike":{"lookback_minutes":15,"spike_pct":5.0,"symbol":"BTCUSDT"}})j", "BTCUSDT",
       R"j({"lookback_minutes":15,"spike_pct":5.0})j"},
      {R"j({"FundingFlip":{"symbol":"BTCUSDT"}})j", "BTCUSDT", R"j({})j"},
      {R"j({"CronAlert":{"schedule_cron":"0 9 * * 1-5"}})j", "SCHEDULE", R"j({"schedule_cron":"0 9 * * 1-5"})j"},
      {R"j({"CalendarEvent":{"event_id":"fedcba98-7654-4321-8fed-cba987654321","offset_minutes":-15}})j", "CALENDAR",
       R"j({"event_id":"fedcba98-7654-4321-8fed-cba987654321","offset_minutes":-15})j"},
      {R"j({"BarClose":{"condition":{"PriceCross":{"direction":"Below","price":65000.0,"symbol":"BTCUSDT"}},"symbol":"BTCUSDT","tf":"H1"}})j",
       "BTCUSDT",
       R"j({"inner_kind":"price_cross","inner_payload":{"direction":"below","target":65000.0},"inner_tf":null})j"},
      {R"j({"StructureBreak":{"direction":"bearish","kind":"choch","symbol":"BTCUSDT","tf":"H1"}})j", "BTCUSDT",
       R"j({"direction":"bearish","kind":"choch"})j"},
      {R"j({"OrderBlockTouch":{"direction":"bullish","lookback_bars":40,"symbol":"BTCUSDT","tf":"H1"}})j", "BTCUSDT",
       R"j({"direction":"bullish","lookback_bars":40})j"},
      {R"j({"FvgFill":{"direction":"either","lookback_bars":60,"symbol":"BTCUSDT","tf":"M5"}})j", "BTCUSDT",
       R"j({"direction":"either","lookback_bars":60})j"},
      {R"j({"LiquiditySweep":{"lookback_swings":7,"side":"swing_lows","symbol":"BTCUSDT","tf":"H1"}})j", "BTCUSDT",
       R"j({"lookback_swings":7,"side":"swing_lows"})j"},
  };
  // The fixture order must equal the table order; a new kind needs an entry at the same position
  // in both.
  const auto all = testing::one_of_each_kind();
  // Fatal on purpose: the loop indexes the table by the fixture's position, and a shorter table
  // would be read past its end.
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const AlertCondition& c = all[i];
    // The share text comes straight from the condition and takes no part in the round trip below.
    EXPECT_EQ(kit::to_json_text(serialize_alert_condition(c)), expected[i].share);
    // Kind, symbol, payload and optional timeframe together stand for the condition. The kind also
    // labels the failures from here on, since the loop index is not printed.
    EncodedCondition e = encode_condition(c);
    EXPECT_EQ(e.symbol, expected[i].symbol) << e.kind;
    // Compares text and not trees, so that key order and number spelling count too.
    EXPECT_EQ(kit::to_json_text(e.payload), expected[i].payload) << e.kind;
    // Stays empty for kinds without a timeframe, so the reader is told that there is none and is
    // not handed an empty text.
    std::optional<std::string_view> tf;
    if (e.timeframe) tf = *e.timeframe;
    // Reads the value tree that was just encoded, not text parsed again. For nested conditions the
    // reader must fill in what the inner payload leaves out: the inner price_cross of
    // cross_asset_trigger carries no symbol, and the fixture's inner symbol equals trigger_sym.
    auto back = read_condition_payload(e.kind, e.payload, e.symbol, tf);
    // Stops before the result is dereferenced and prints the reader's own message.
    ASSERT_TRUE(back) << e.kind << ": " << back.error();
    // Equality covers symbol and timeframe as well as the payload fields. Floats compare exactly,
    // because widening to double and narrowing back gives the same value.
    EXPECT_EQ(*back, c) << e.kind;
  }
}

// Shows the two ways the reader treats a gap: some fields have a fallback value, others end the
// read with an error that starts with the field's name in backticks.
TEST(AlertFields, AbsentFieldsTakeTheirFallbacksAndWrongOnesNameTheField) {
  // Supplies a fixed symbol and a valid timeframe, so a refusal can come from the payload text
  // alone.
  const auto read = [](std::string_view kind, std::string_view payload) {
    auto v = kit::parse_json(payload);
    EXPECT_TRUE(v) << payload;
    // If the text did not parse, the failure is already recorded and a default value goes in,
    // which avoids dereferencing an empty result.
    return read_condition_payload(kind, v ? *v : kit::JsonValue(), "BTCUSDT", "1h");
  };
  auto fvg = read("fvg_fill", R"({"direction":"bearish"})");
  ASSERT_TRUE(fvg) << fvg.error();
  // The fallback is 50. The round trip above uses 60 for this field, so a writer that dropped it
  // would be noticed there.
  EXPECT_EQ(fvg->get_if<FvgFill>()->lookback_bars, 50u);
  auto sweep = read("liquidity_sweep", R"({"side":"swing_lows"})");
  ASSERT_TRUE(sweep) << sweep.error();
  // Same idea with a fallback of 5, against 7 in the round trip.
  EXPECT_EQ(sweep->get_if<LiquiditySweep>()->lookback_swings, 5u);
  // Side and event are valid, which leaves the text "x" as the one thing to refuse. The field is
  // present with the wrong type, and no fallback hides that.
  auto wall = read("liquidity_wall", R"({"side":"ask","multiplier":"x","event":"appears"})");
  ASSERT_FALSE(wall);
  EXPECT_EQ(wall.error(), "`multiplier`: expected a number");
  // An absent count has no fallback for this kind, unlike the lookbacks above. "Missing" is
  // reported differently from a wrong type.
  auto sweep_missing = read("sweep", R"({"side":"bid"})");
  ASSERT_FALSE(sweep_missing);
  EXPECT_EQ(sweep_missing.error(), "`min_levels`: missing");
}

}  // namespace
}  // namespace korvane::alerts
