// Share form of conditions, the share link, and the one-line condition summary.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "alert_fixtures.h"
#include "korvane-app/alerts/alert_share.h"
#include "korvane-app/alerts/condition_summary.h"
#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {
namespace {

using namespace testing;
using market::TimeframeKind;

// Turns the condition into JSON text, so a case compares key order, number spelling and nesting in
// one string comparison.
std::string share(const AlertCondition& c) { return kit::to_json_text(serialize_alert_condition(c)); }

// Struct fields are given in declaration order, but the text lists its keys alphabetically.
// PriceCross takes symbol, price, direction and comes out as direction, price, symbol. A field
// added to a condition has to appear at its sorted place in the expected text.
TEST(AlertShareForm, Forms) {
  // JSON has no spelling for NaN, so the second case expects the price to become null rather than
  // an unreadable token.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Doubles keep a fraction even when whole (a threshold of 5 gives 5.0), while integers do not (a
  // window of 2 gives 2). The multiplier 0.1f is widened from float to double before printing,
  // which is why it reads 0.10000000149011612 and not 0.1. A position scope is an object holding
  // the id, but the daily scope is a bare string.
  const std::pair<AlertCondition, const char*> cases[] = {
      {PriceCross{"BTCUSDT", 100.5, CrossDirection::Above},
       R"({"PriceCross":{"direction":"Above","price":100.5,"symbol":"BTCUSDT"}})"},
      {PriceCross{"BTCUSDT", nan, CrossDirection::Either},
       R"({"PriceCross":{"direction":"Either","price":null,"symbol":"BTCUSDT"}})"},
      {Composite{CompositeMode::AllOf, {}, std::nullopt},
       R"({"Composite":{"conditions":[],"mode":"all_of","window_ms":null}})"},
      {PnlThreshold{PnlScope::position(kPosition), 5, CrossDirection::Below},
       R"({"PnlThreshold":{"direction":"Below","scope":{"position":"11111111-2222-4333-8444-555555555555"},"threshold_usd":5.0}})"},
      {PnlThreshold{PnlScope::daily(), 5, CrossDirection::Below},
       R"({"PnlThreshold":{"direction":"Below","scope":"daily","threshold_usd":5.0}})"},
      {DrawingTouch{"X", TouchTrendline{-5, 1.5, 10, 2.5}, CrossDirection::Above, 0},
       R"({"DrawingTouch":{"direction":"Above","shape":{"Trendline":{"a1_price":1.5,"a1_ts":-5,"a2_price":2.5,"a2_ts":10}},"symbol":"X","tolerance_pct":0.0}})"},
      {CrossAssetTrigger{"T", PriceCross{"T", 1, CrossDirection::Below}, "W"},
       R"({"CrossAssetTrigger":{"trigger_cond":{"PriceCross":{"direction":"Below","price":1.0,"symbol":"T"}},"trigger_sym":"T","watch_sym":"W"}})"},
      {BarClose{"X", Timeframe::custom_hours(3), FundingFlip{"X"}},
       R"({"BarClose":{"condition":{"FundingFlip":{"symbol":"X"}},"symbol":"X","tf":{"CustomHours":3}}})"},
      {SessionBoundary{SessionEdge::NyClose, -15},
       R"({"SessionBoundary":{"offset_minutes":-15,"session":"ny_close"}})"},
      {LeadLag{"A", "B", 1, 2},
       R"({"LeadLag":{"follower":"B","follower_window_ms":2,"leader":"A","leader_move_pct":1.0}})"},
      {StructureBreak{"X", Timeframe(TimeframeKind::H12), StructureKind::Either, TrendBias::Bullish},
       R"({"StructureBreak":{"direction":"bullish","kind":"either","symbol":"X","tf":"H12"}})"},
      {VolumeSpike{"X", 0.1f}, R"({"VolumeSpike":{"multiplier":0.10000000149011612,"symbol":"X"}})"},
  };
  for (const auto& [c, expected] : cases) EXPECT_EQ(share(c), expected);
  // Every kind is named by its variant and has a form.
  for (const auto& c : one_of_each_kind()) {
    kit::JsonValue v = serialize_alert_condition(c);
    // Must hold before keys()[0] is read. The form is an object with exactly one key, and that key
    // alone tells a reader which condition it holds.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v.keys()[0], variant_name(c.kind()));
  }
}

TEST(AlertShareLink, CompactSortedJsonInUnpaddedBase64url) {
  AlertRecord a;
  // The quotes and the line break need JSON escapes, and ü takes more than one byte in UTF-8, so
  // this name exercises both escaping and byte-wise encoding.
  a.name = "Say \"hi\"\nü";
  a.message = "m/x";
  a.condition = PriceCross{"BTCUSDT", 100.5, CrossDirection::Above};
  a.notify_email = true;  // delivery settings are not carried
  // The whole link is compared, so a change in key order, spacing or escaping of the document
  // fails here even if the link would still decode to the same values.
  EXPECT_EQ(encode_alert_share_link(a),
            "korvane://alert/"
            "eyJhdXRvX3Jlc2V0IjpmYWxzZSwiY29uZGl0aW9uIjp7IlByaWNlQ3Jvc3MiOnsiZGlyZWN0aW9uIjoiQWJvdmUi"
            "LCJwcmljZSI6MTAwLjUsInN5bWJvbCI6IkJUQ1VTRFQifX0sIm1lc3NhZ2UiOiJtL3giLCJuYW1lIjoiU2F5IFwi"
            "aGlcIlxuw7wiLCJ2IjoxfQ");

  // Document lengths of 3n, 3n+1 and 3n+2 bytes.
  AlertRecord cron;
  cron.auto_reset = true;
  cron.condition = CronAlert{"0 * * * *"};
  // The three names differ by one byte each, which moves the document through the three remainders
  // modulo 3. The last base64 group then has 4, 2 and 3 characters, as the tail lengths of 24, 26
  // and 27 show.
  const std::pair<const char*, const char*> tails[] = {
      {"a", "LCJuYW1lIjoiYSIsInYiOjF9"},
      {"ab", "LCJuYW1lIjoiYWIiLCJ2IjoxfQ"},
      {"abc", "LCJuYW1lIjoiYWJjIiwidiI6MX0"},
  };
  for (const auto& [name, tail] : tails) {
    cron.name = name;
    std::string link = encode_alert_share_link(cron);
    EXPECT_TRUE(link.ends_with(tail)) << link;
    EXPECT_EQ(link.find('='), std::string::npos);
  }

  cron.name = "\x01\x1f<\xF0\x9F\x93\x88>";
  std::string link = encode_alert_share_link(cron);
  auto doc = kit::base64url_decode_text(std::string_view(link).substr(16));
  ASSERT_TRUE(doc.has_value());
  EXPECT_NE(doc->find("\"name\":\"\\u0001\\u001f<\xF0\x9F\x93\x88>\""), std::string::npos) << *doc;
}

TEST(ConditionSummary, EveryKind) {
  // Matched by position with one_of_each_kind(), so a line added or moved here needs the same
  // change in that fixture's order.
  const char* expected[] = {
      "BTCUSDT ▲ 50000.50",
      "ETHUSDT · RSI(14) ▼ 30 [1h]",
      "SOLUSDT -2.50% / 12 bars",
      "BTCUSDT · vol × 1.1",
      "ETHUSDT · Trendline ↕ ±0.50%",
      "BTCUSDT m5 · DSL script-7",
      "BTCUSDT · custom[my_ind#2] ▼ 70.5 [1h]",
      "BTCUSDT ▲ 1.00 → ETHUSDT · MACD(12,26,9) ▼ [5m]",
      "BTCUSDT · Δ ▼ -150.25 [5m]",
      "BTCUSDT · CVD div ▼ 20/1h",
      "BTCUSDT · absorption ≥1000.5",
      "BTCUSDT · stacked imb 3×300% [5m]",
      "BTCUSDT · iceberg 64000.25 × 5",
      "BTCUSDT · wall ask − 3.5×",
      "BTCUSDT · spoof ≥25.5",
      "BTCUSDT · sweep book ×6",
      "BTCUSDT · POC ±8 [1h]",
      "BTCUSDT · bid @ 64000.00 ≤ 12.50",
      "BTCUSDT/ETHUSDT spread ▲ 1.25%",
      "BTCUSDT →? ETHUSDT (0.75% / 2500ms)",
      "BTCUSDT ⇒ SOLUSDT",
      "USDCUSDT depeg 1.0000 ±0.50%",
      "BTCUSDT funding ▲ 7.50bps",
      "Stop ≤ 10 ticks",
      "pos P&L ▼ $-250",
      "age ≥ 3600s",
      "daily loss ≥ $500",
      "win-rate < 46% / 20",
      "order unfilled ≥ 120s",
      "margin ▼ 150%",
      "BTCUSDT 1h ATR(14) ▲ 1.5×",
      "BTCUSDT liquidity −40%",
      "session london_open (-30m)",
      "BTCUSDT OI ≥5%/15m",
      "BTCUSDT funding flip",
      "cron 0 9 * * 1-5",
      "calendar -15m",
      "BTCUSDT · 1h close · BTCUSDT ▼ 65000.00",
      "BTCUSDT · CHoCH ▼ [1h]",
      "BTCUSDT · OB ▲ [1h]",
      "BTCUSDT · FVG ↕ [5m]",
      "BTCUSDT · sweep low [1h]",
  };
  auto all = one_of_each_kind();
  // Stops the test before the loop indexes past the end of expected when the fixture has gained a
  // kind that has no line here.
  ASSERT_EQ(std::size(expected), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(condition_summary(all[i]), expected[i]) << kind_tag(all[i].kind());
  }
}

TEST(ConditionSummary, Variants) {
  const Timeframe h1(TimeframeKind::H1);
  // Covers the forms that depend on values within a kind. A zero calendar offset reads "@ event"
  // and a zero session offset is left out, while other offsets carry their sign. P&L is rounded to
  // whole dollars, so 99.5 shows as $100. An empty Composite gives an empty text, and an empty
  // script name leaves the space after DSL in place.
  const std::pair<AlertCondition, const char*> cases[] = {
      {PriceCross{"BTCUSDT", 50000, CrossDirection::Above}, "BTCUSDT ▲ 50000.00"},
      {IndicatorCross{"X", h1, "rsi:14", "crosses"}, "X · rsi:14 × crosses [1h]"},
      {IndicatorCross{"X", h1, "macd:1,2,3", "signal_up"}, "X · MACD(1,2,3) · [1h]"},
      {DrawingTouch{"X", TouchHorizontal{100}, CrossDirection::Above, 0}, "X · H-line ▲ 100.00"},
      {Composite{CompositeMode::AnyOf,
                 {PriceCross{"A", 1, CrossDirection::Above}, PriceCross{"B", 2, CrossDirection::Either}},
                 std::nullopt},
       "A ▲ 1.00 ∨ B ↕ 2.00"},
      {Composite{}, ""},
      {CalendarEvent{kEvent, 0}, "calendar @ event"},
      {CalendarEvent{kEvent, 5}, "calendar +5m"},
      {SessionBoundary{SessionEdge::NyOpen, 0}, "session ny_open"},
      {SessionBoundary{SessionEdge::NyOpen, 15}, "session ny_open (+15m)"},
      {PnlThreshold{PnlScope::daily(), 99.5, CrossDirection::Either}, "daily P&L ↕ $100"},
      {Expression{"X", Timeframe::custom_minutes(90), "", "1"}, "X customminutes(90) · DSL "},
  };
  for (const auto& [c, expected] : cases) EXPECT_EQ(condition_summary(c), expected);
}

}  // namespace
}  // namespace korvane::alerts
