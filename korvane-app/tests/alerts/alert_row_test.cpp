// unity-build: off (file-local names shared with other sources of its target)
// Reading backend rows: lenient flags, strict identity and condition, per-kind payload rules.
#include <gtest/gtest.h>

#include "alert_fixtures.h"
#include "korvane-app/alerts/alert_payload_reader.h"
#include "korvane-app/alerts/alert_row.h"
#include "korvane-core/kit/json_reader.h"

namespace korvane::alerts {
namespace {

using kit::JsonValue;
using namespace testing;

// A parse failure is recorded but does not stop the test; the caller then gets a default value and
// not an empty result to dereference.
JsonValue json(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : JsonValue();
}

// Fixes the symbol to "SYM" and defaults to a valid timeframe, so a case has to state just what it
// varies. Passing nullopt means the row has no timeframe.
std::expected<AlertCondition, std::string> read(std::string_view kind, std::string_view payload,
                                                std::optional<std::string_view> tf = "1h") {
  return read_condition_payload(kind, json(payload), "SYM", tf);
}

TEST(AlertPayloadReader, RefusesMalformedPayloads) {
  struct Case {
    const char* kind;
    const char* payload;
    std::optional<std::string_view> tf;
  };
  // Covers wrong types, wrong case, missing members and impossible numbers. Two timeframe cases
  // use the same valid rsi payload, once with the unknown "90m" and once with none, so the
  // timeframe alone causes the refusal. The bar_close case with an inner_tf shows that this does
  // not replace the outer timeframe. 4294967297 is 2^32 + 1, whose low 32 bits would read as a
  // harmless 1; 2147483648 is one more than a signed 32-bit field can hold.
  const Case cases[] = {
      {"price_cross", R"({"target":"1","direction":"above"})", "1h"},
      {"price_cross", R"({"target":1,"direction":"Above"})", "1h"},
      {"price_cross", "null", "1h"},
      {"percent_change", R"({"pct":1,"lookback_bars":5.0})", "1h"},
      {"percent_change", R"({"pct":1,"lookback_bars":-1})", "1h"},
      {"percent_change", R"({"pct":1,"lookback_bars":"5"})", "1h"},
      {"indicator_cross", R"({"indicator":"macd","fast":1,"slow":2,"signal":3,"direction":"up"})", "1h"},
      {"indicator_cross", R"({"indicator":"rsi","period":14,"level":70,"direction":"above"})", "90m"},
      {"indicator_cross", R"({"indicator":"rsi","period":14,"level":70,"direction":"above"})", std::nullopt},
      {"composite", R"({"mode":"all_of","conditions":[]})", "1h"},
      {"composite", R"({"mode":"all_of","conditions":[{"kind":"sweep","payload":{"side":"bid","min_levels":1}}]})",
       "1h"},
      {"bar_close", R"({"inner_kind":"expression","inner_payload":{"source":"1"}})", "1h"},
      {"bar_close", R"({"inner_kind":"price_cross","inner_tf":"1h","inner_payload":{"target":1,"direction":"above"}})",
       std::nullopt},
      {"cross_asset_trigger",
       R"({"trigger_sym":"A","watch_sym":"B","inner_kind":"price_cross","inner":{"direction":"above"}})", "1h"},
      {"pnl_threshold", R"({"scope":"position:","threshold_usd":1,"direction":"above"})", "1h"},
      {"pnl_threshold", R"({"scope":"Daily","threshold_usd":1,"direction":"above"})", "1h"},
      {"cron_alert", R"({"schedule_cron":"   "})", "1h"},
      {"session_boundary", R"({"session":"tokyo_open"})", "1h"},
      // Session texts are exact and case-sensitive.
      {"session_boundary", R"({"session":"NY_OPEN"})", "1h"},
      {"session_boundary", R"({"session":"ny_open "})", "1h"},
      {"drawing_touch", R"({"shape":"trendline","a1_ts":1.0,"a1_price":1,"a2_ts":2,"a2_price":2,"direction":"above"})",
       "1h"},
      {"no_such_kind", "{}", "1h"},
      // 32-bit fields refuse what they cannot hold instead of keeping the low bits.
      {"sweep", R"({"side":"bid","min_levels":4294967297})", "1h"},
      {"fvg_fill", R"({"direction":"bullish","lookback_bars":4294967296})", "1h"},
      {"session_boundary", R"({"session":"ny_open","offset_minutes":2147483648})", "1h"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(read(c.kind, c.payload, c.tf).has_value()) << c.kind << " " << c.payload;
  }
  // Repeats one case to check the wording: the message names the field and quotes the full number,
  // not its low bits.
  auto err = read("sweep", R"({"side":"bid","min_levels":4294967297})");
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error(), "`min_levels`: 4294967297 is out of range for a 32-bit count");
}

TEST(AlertPayloadReader, DefaultsAndLenientMembers) {
  // 5.0 is not taken as an integer. Here that leads to the fallback of 50, whereas percent_change
  // refuses the same value; an integer too large for the field is refused for both kinds of field.
  auto fvg = read("fvg_fill", R"({"direction":"bullish","lookback_bars":5.0})");
  ASSERT_TRUE(fvg.has_value()) << fvg.error();
  EXPECT_EQ(fvg->get_if<FvgFill>()->lookback_bars, 50u);
  auto sweep = read("liquidity_sweep", R"({"side":"either"})");
  ASSERT_TRUE(sweep.has_value());
  EXPECT_EQ(sweep->get_if<LiquiditySweep>()->lookback_swings, 5u);
  auto depth =
      read("depth_at_level", R"({"price":1,"side":"ask","min_depth":2,"direction":"either","tolerance_ticks":-1})");
  ASSERT_TRUE(depth.has_value());
  // A negative tolerance becomes 0 and does not wrap to a huge unsigned number.
  EXPECT_EQ(depth->get_if<DepthAtLevel>()->tolerance_ticks, 0u);

  // An offset that is not an integer counts as 0, but negative integers are valid and mean before
  // the boundary.
  const std::pair<const char*, std::int32_t> offsets[] = {
      {R"({"session":"ny_open","offset_minutes":-30})", -30},
      {R"({"session":"ny_open","offset_minutes":2.5})", 0},
      {R"({"session":"ny_open","offset_minutes":"5"})", 0},
  };
  for (const auto& [payload, expected] : offsets) {
    auto s = read("session_boundary", payload);
    ASSERT_TRUE(s.has_value()) << payload;
    EXPECT_EQ(s->get_if<SessionBoundary>()->offset_minutes, expected) << payload;
  }

  auto rsi = read("indicator_cross", R"({"indicator":"rsi","period":14,"level":70,"direction":"sideways"})");
  ASSERT_TRUE(rsi.has_value());
  EXPECT_EQ(rsi->get_if<IndicatorCross>()->ind_a, "rsi:14");
  // The direction text is copied into the level name unchecked, so "sideways" survives for rsi,
  // while macd refuses a direction it does not know. The level prints as 70, without a decimal
  // part.
  EXPECT_EQ(rsi->get_if<IndicatorCross>()->ind_b, "level_sideways:70");

  auto composite = read(
      "composite",
      R"({"mode":"any_of","window_ms":1.5,"conditions":[{"kind":"price_cross","payload":{"target":1,"direction":"above"}}]})");
  ASSERT_TRUE(composite.has_value()) << composite.error();
  // A fractional window is treated as absent and does not fail the composite.
  EXPECT_FALSE(composite->get_if<Composite>()->window_ms.has_value());
  // The child has no symbol, and the outer "SYM" is not handed down to it, so the joined symbol is
  // empty.
  EXPECT_EQ(condition_symbol(*composite), "");

  auto bar =
      read("bar_close", R"({"inner_kind":"delta_cross","inner_payload":{"threshold":1,"direction":"below"}})", "4h");
  ASSERT_TRUE(bar.has_value()) << bar.error();
  const auto& inner = *bar->get_if<BarClose>()->condition;
  // Without an inner_tf the inner condition takes over the bar's timeframe, 4h here, and also its
  // symbol. This differs from the composite above.
  EXPECT_EQ(inner.get_if<DeltaCross>()->tf, Timeframe(market::TimeframeKind::H4));
  EXPECT_EQ(inner.get_if<DeltaCross>()->symbol, "SYM");

  auto cron = read("cron_alert", "{\"schedule_cron\":\"\\u3000 0 9 * * 1-5 \\n\"}");
  ASSERT_TRUE(cron.has_value());
  EXPECT_EQ(cron->get_if<CronAlert>()->schedule_cron, "0 9 * * 1-5");

  // This kind has no payload fields, so null is enough; for price_cross it is an error.
  EXPECT_TRUE(read("funding_flip", "null").has_value());
  // A missing tolerance is accepted for a drawing touch.
  EXPECT_TRUE(read("drawing_touch", R"({"shape":"horizontal","price":1,"direction":"below"})").has_value());
}

TEST(AlertRow, FlagsAreLenientIdentityIsStrict) {
  // Appends the extra members just before the closing brace, so a non-empty text must begin with a
  // comma. The id is in braces and upper case, to check that this spelling is read too.
  auto row = [](std::string_view extra) {
    return json(std::string(R"({"id":"{0F0E0D0C-0B0A-4908-8706-050403020100}","name":"n",)"
                            R"("symbol":"S","kind":"price_cross",)"
                            R"("payload":{"target":1,"direction":"above"})") +
                std::string(extra) + "}");
  };
  // None of the three flags holds a boolean, so each takes its default: active and notify_in_app
  // true, triggered false.
  auto rec = decode_alert_row(row(R"(,"active":"no","notify_in_app":null,"triggered":1)"));
  ASSERT_TRUE(rec.has_value()) << rec.error();
  EXPECT_EQ(rec->id, uuid("0f0e0d0c-0b0a-4908-8706-050403020100"));
  EXPECT_TRUE(rec->active);
  EXPECT_TRUE(rec->notify_in_app);
  EXPECT_FALSE(rec->triggered);
  // The row says nothing about channels; they are attached from the routing in a separate step.
  EXPECT_TRUE(rec->channel_ids.empty());

  auto opt = decode_alert_row(row(R"(,"channel_optouts":["nope","11111111-2222-4333-8444-555555555555",3],)"
                                  R"("expires_at":"2024-05-01 12:30:00.999+02:00","trigger_time":"2024-05-01")"));
  ASSERT_TRUE(opt.has_value());
  // Bad entries of the list are skipped one by one and the valid id is kept.
  EXPECT_EQ(opt->channel_optouts, std::vector<Uuid>{kPosition});
  // A blank instead of "T" and an offset are both understood: 12:30 at +02:00 is 10:30 UTC, with
  // the milliseconds kept.
  EXPECT_EQ(opt->expires_at, 1714559400999);  // 10:30:00.999 UTC
  // A date without a time is not a usable instant and leaves the member empty, without rejecting
  // the row.
  EXPECT_FALSE(opt->trigger_time.has_value());
  EXPECT_TRUE(decode_alert_row(row(R"(,"channel_optouts":"x")"))->channel_optouts.empty());

  // In order: an id one digit short, no name, a null symbol, a kind in the wrong case, and a row
  // that is not an object.
  const char* rejected[] = {
      R"({"id":"0f0e0d0c-0b0a-4908-8706-05040302010","name":"n","symbol":"S","kind":"funding_flip"})",
      R"({"id":"0f0e0d0c-0b0a-4908-8706-050403020100","symbol":"S","kind":"funding_flip"})",
      R"({"id":"0f0e0d0c-0b0a-4908-8706-050403020100","name":"n","symbol":null,"kind":"cron_alert","payload":{"schedule_cron":"* * * * *"}})",
      R"({"id":"0f0e0d0c-0b0a-4908-8706-050403020100","name":"n","symbol":"S","kind":"Price_cross"})",
      R"([1])",
  };
  for (const char* r : rejected) EXPECT_FALSE(decode_alert_row(json(r)).has_value()) << r;
  // A timeframe matters only to kinds that carry one.
  EXPECT_TRUE(decode_alert_row(row(R"(,"timeframe":"90m")")).has_value());
}

// One bad row must not cost the user the others, so loading goes on past it.
TEST(AlertRow, LoadSkipsRejectedRowsAndAttachesRouting) {
  auto rows = json(R"([
    {"id":"11111111-2222-4333-8444-555555555555","name":"a","symbol":"S","kind":"funding_flip"},
    {"id":"bad","name":"b","symbol":"S","kind":"funding_flip"},
    {"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","name":"c","symbol":"S","kind":"funding_flip"}
  ])");
  // Maps an alert id to its channel ids. The key equals the id of the first row; the third row has
  // no entry.
  AlertRouting routing{{kPosition, {kOrder, kEvent}}};
  // Advanced by the loader, which passes over rejected rows within a call. An empty result
  // therefore means the end of the list, not a bad row.
  std::size_t cursor = 0;
  std::vector<AlertRecord> loaded;
  while (auto rec = next_alert_with_channels(rows.items(), cursor, routing)) loaded.push_back(*rec);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "a");
  EXPECT_EQ(loaded[0].channel_ids, (std::vector<Uuid>{kOrder, kEvent}));
  EXPECT_EQ(loaded[1].name, "c");
  // An alert without a routing entry is still loaded, with an empty channel list.
  EXPECT_TRUE(loaded[1].channel_ids.empty());
}

TEST(AlertRow, FireRows) {
  const std::int64_t now = 1'700'000'000'000;
  auto fire = parse_alert_fire_rows(
      json(
          R"({"alert_id":"11111111-2222-4333-8444-555555555555","message":"m","symbol":"BTC","fired_at":"2024-05-01T10:30:00Z"})"),
      now);
  ASSERT_TRUE(fire.has_value());
  // The title comes from the row's symbol, and the UTC text becomes epoch milliseconds.
  EXPECT_EQ(*fire, (FiredAlert{"BTC", "m", kPosition, 1714559400000}));
  auto bare = parse_alert_fire_rows(json(R"({"alert_id":"11111111-2222-4333-8444-555555555555"})"), now);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->title, "");
  // Without a fired_at, the time passed in by the caller is used.
  EXPECT_EQ(bare->fired_at, now);
  // Message, symbol and time may be missing, but an alert id that is not a text makes the row
  // useless and is refused.
  EXPECT_FALSE(parse_alert_fire_rows(json(R"({"alert_id":5})"), now).has_value());
}

}  // namespace
}  // namespace korvane::alerts
