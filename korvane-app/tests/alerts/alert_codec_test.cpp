// The alerts row and its condition payloads: writing, reading, and reading back what is written.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "alert_fixtures.h"
#include "korvane-app/alerts/alert_payload_reader.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/alerts/alert_share.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {
namespace {

using kit::JsonValue;
using namespace testing;

// A failed parse is recorded and a null value handed back, because the ASSERT macros return
// without a value and can't be used in a function that returns one.
JsonValue json(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : JsonValue();
}

std::string text(const JsonValue& v) { return kit::to_json_text(v); }

// The id and name are fixed so that records built apart compare equal; the minimal row in the
// field-list test spells out the same two values.
AlertRecord record_with(AlertCondition c) {
  AlertRecord r;
  r.id = uuid("0f0e0d0c-0b0a-4908-8706-050403020100");
  r.name = "alert";
  r.condition = std::move(c);
  return r;
}

TEST(AlertCodec, EveryKindReadsBackFromItsPayload) {
  auto all = one_of_each_kind();
  // Together with the index check in the loop, this shows that the fixture holds each kind exactly
  // once, in enum order. A new kind left out of the fixture fails here instead of going untested.
  ASSERT_EQ(all.size(), kAlertKindCount);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const AlertCondition& c = all[i];
    ASSERT_EQ(static_cast<std::size_t>(c.kind()), i);
    EncodedCondition e = encode_condition(c);
    EXPECT_EQ(e.kind, kind_tag(c.kind()));
    EXPECT_EQ(e.timeframe.has_value(), kind_has_timeframe(c.kind())) << e.kind;
    std::optional<std::string_view> tf;
    // An absent timeframe has to reach the reader as an empty optional, not as empty text.
    if (e.timeframe) tf = *e.timeframe;
    auto back = read_condition_payload(e.kind, e.payload, e.symbol, tf);
    ASSERT_TRUE(back.has_value()) << e.kind << ": " << back.error();
    EXPECT_EQ(*back, c) << e.kind << " " << text(e.payload);
  }
}

TEST(AlertCodec, EveryKindReadsBackFromItsRowText) {
  const Uuid user = kUser;
  for (const AlertCondition& c : one_of_each_kind()) {
    AlertRecord rec = record_with(c);
    // Each value set from here on differs from the one in the default record, so a column lost in
    // writing or reading shows up in the comparison. trigger_time is left alone because the row
    // does not carry it, and setting it would make the records unequal.
    rec.active = false;
    rec.triggered = true;
    rec.auto_reset = true;
    rec.notify_in_app = false;
    rec.notify_email = true;
    rec.notify_sound = false;
    rec.notify_popup_os = true;
    rec.sound_id = "bell";
    rec.channel_optouts = {kOrder, kEvent};
    // The newline, the quotes and the non-ASCII letter exercise the escaping of the JSON text.
    rec.message = "line one\n\"two\" é";
    rec.expires_at = 1714566600123;
    // The row goes through text rather than straight to the decoder, so escaping and number
    // formatting are part of the round trip.
    std::string row_text = text(encode_alert_payload(rec, user));
    auto back = decode_alert_row(json(row_text));
    ASSERT_TRUE(back.has_value()) << row_text << ": " << back.error();
    EXPECT_EQ(*back, rec) << row_text;
  }
}

// Driven by the record's field list: each member changed on its own comes back from the row when
// the row carries it and keeps its default when not, and the minimal row is the default record.
TEST(AlertRecordFields, EachMemberReadsBackFromTheRowAsTheListSays) {
  // FundingFlip has an empty payload and no timeframe, so a row with neither column is still
  // enough to build it.
  const AlertRecord base = record_with(FundingFlip{"BTCUSDT"});
  const auto minimal = decode_alert_row(
      json(R"({"id":"0f0e0d0c-0b0a-4908-8706-050403020100","name":"alert","symbol":"BTCUSDT","kind":"funding_flip"})"));
  ASSERT_TRUE(minimal.has_value()) << minimal.error();
  EXPECT_EQ(*minimal, base);
  std::size_t listed = 0;
  // Called once for each listed member with its column name, member pointer and use flags. A
  // failed ASSERT returns from this lambda only, so the remaining members are still checked;
  // counting first keeps the total right even then.
  alert_record_fields([&](std::string_view name, auto member, unsigned uses) {
    ++listed;
    SCOPED_TRACE(std::string(name));
    AlertRecord rec = base;
    change_member(rec.*member);
    // Guards the test itself: if change_member left the value as it was, the checks below would
    // pass without showing anything.
    ASSERT_NE(rec, base);
    JsonValue row = encode_alert_payload(rec, kUser);
    auto back = decode_alert_row(json(text(row)));
    ASSERT_TRUE(back.has_value()) << back.error();
    // A member without the written flag has to come back as the base value, not as the changed
    // one.
    EXPECT_EQ((*back).*member, (uses & kAlertWritten) ? rec.*member : base.*member);
    if (uses & kAlertRequired) {
      // The condition has no column of its own name; it is spread over kind, symbol, timeframe and
      // payload, so its required column is "kind". Setting a required column to null must make the
      // whole row unreadable.
      row.set(name == "condition" ? "kind" : name, JsonValue());
      EXPECT_FALSE(decode_alert_row(row).has_value());
    }
  });
  // A member added to the record breaks this binding: list it above it too.
  [[maybe_unused]] const auto& [id, name, condition, active, triggered, auto_reset, in_app, email, sound, popup,
                                sound_id, optouts, channels, message, trigger_time, expires_at] = base;
  // The binding above notices a member added to the record; this count notices one that is missing
  // from the list.
  EXPECT_EQ(listed, 16u);
}

// The select text and field count come from the same list: the condition as its four columns,
// the routing (another table) not at all.
TEST(AlertRecordFields, SelectTextNamesTheConditionsColumnsAndNotTheRouting) {
  EXPECT_EQ(kit::row_select<AlertRecord>(),
            "select=id,name,kind,symbol,timeframe,payload,active,triggered,auto_reset,notify_in_app,notify_email,"
            "notify_sound,notify_popup_os,sound_id,channel_optouts,message,trigger_time,expires_at");
  // The record's 16 members become 18 columns: the routing drops out, leaving 15, and the
  // condition counts as four columns instead of one.
  EXPECT_EQ(kit::row_field_count<AlertRecord>(), 18u);
}

// A patch carries the members it names (or the edit's columns), in the row's own forms.
TEST(AlertRecordFields, PatchesCarryOnlyTheirColumnsWrittenAsTheRowWritesThem) {
  // The price 1 is expected as 1.0 in the patch: a number held as a double keeps its decimal point
  // in the text.
  AlertRecord rec = record_with(PriceCross{"BTCUSDT", 1, CrossDirection::Below});
  rec.trigger_time = 1500;
  rec.expires_at = 1500;
  rec.sound_id = "bell";
  // The strings are owned by the pairs because the writers return temporaries. Columns come out in
  // key order whatever order they are named in: "triggered" is asked for first but follows
  // "trigger_time". A patch does write trigger_time when it is named, although the full row leaves
  // it out. The last case picks columns by flags, and its text holds no id, name, condition or
  // trigger state.
  const std::pair<std::string, const char*> cases[] = {
      {alert_patch_json(rec, {"active"}), R"({"active":true})"},
      {alert_patch_json(rec, {"triggered", "trigger_time"}),
       R"({"trigger_time":"1970-01-01T00:00:01.500+00:00","triggered":false})"},
      {alert_patch_json(rec, {"condition"}),
       R"({"kind":"price_cross","payload":{"direction":"below","target":1.0},"symbol":"BTCUSDT","timeframe":null})"},
      {text(encode_alert_columns(rec, kAlertEdited | kAlertWritten)),
       R"({"auto_reset":false,"channel_optouts":[],"expires_at":"1970-01-01T00:00:01.500+00:00","message":"",)"
       R"("notify_email":false,"notify_in_app":true,"notify_popup_os":false,"notify_sound":true,"sound_id":"bell"})"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  EXPECT_EQ(*encode_alert_payload(rec, kUser).find("expires_at"), JsonValue("1970-01-01T00:00:01.500+00:00"));
}

TEST(AlertCodec, NonFiniteNumbersAreWrittenAsNullAndReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no form for NaN or the infinities, so all three become null and the sign of an
  // infinity is lost. The check uses isnan because NaN is unequal to itself, and comparing whole
  // conditions would fail.
  for (double v : {nan, inf, -inf}) {
    EncodedCondition e = encode_condition(PriceCross{"BTCUSDT", v, CrossDirection::Above});
    EXPECT_EQ(text(e.payload), R"({"direction":"above","target":null})");
    auto back = read_condition_payload(e.kind, e.payload, e.symbol, std::nullopt);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(std::isnan(back->get_if<PriceCross>()->price));
  }
  // A whole alert stays visible, so it can still be edited or deleted.
  AlertRecord rec = record_with(VolumeSpike{"BTCUSDT", std::numeric_limits<float>::infinity()});
  // The same rule for a float member, this time through the whole row: the null multiplier must
  // not make the decoder refuse the alert.
  auto back = decode_alert_row(encode_alert_payload(rec, kUser));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_TRUE(std::isnan(back->condition.get_if<VolumeSpike>()->multiplier));
}

// The select list also has eighteen columns, but not the same ones: the written row has user_id
// where the select has trigger_time.
TEST(AlertCodec, PriceAlertRowHasExactlyTheEighteenColumns) {
  AlertRecord rec = record_with(PriceCross{"BTCUSDT", 50000, CrossDirection::Above});
  rec.name = "BTC 50k";
  rec.trigger_time = 123;  // never written
  // Absent optionals are written as explicit nulls, here expires_at, sound_id and timeframe,
  // rather than left out; an empty message stays an empty string.
  EXPECT_EQ(text(encode_alert_payload(rec, kUser)),
            R"({"active":true,"auto_reset":false,"channel_optouts":[],"expires_at":null,)"
            R"("id":"0f0e0d0c-0b0a-4908-8706-050403020100","kind":"price_cross","message":"",)"
            R"("name":"BTC 50k","notify_email":false,"notify_in_app":true,)"
            R"("notify_popup_os":false,"notify_sound":true,)"
            R"("payload":{"direction":"above","target":50000.0},"sound_id":null,)"
            R"("symbol":"BTCUSDT","timeframe":null,"triggered":false,)"
            R"("user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"})");
}

TEST(AlertCodec, ExpiryIsWrittenInUtcWithOptionalMilliseconds) {
  // The fraction appears only when the milliseconds are not zero. The value -1 needs rounding down
  // to the earlier second: it is second -1 plus 999 ms, hence 23:59:59.999 on the day before the
  // epoch.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1500, "1970-01-01T00:00:01.500+00:00"},
      {-1, "1969-12-31T23:59:59.999+00:00"},
      {1714566600000, "2024-05-01T12:30:00+00:00"},
  };
  for (const auto& [ms, expected] : cases) {
    AlertRecord rec = record_with(FundingFlip{"BTCUSDT"});
    rec.expires_at = ms;
    // The row is kept in a variable because find returns a pointer, which would dangle if the row
    // were a temporary gone by the next statement.
    const JsonValue row = encode_alert_payload(rec, kUser);
    const JsonValue* v = row.find("expires_at");
    ASSERT_TRUE(v && v->is_string()) << ms;
    EXPECT_EQ(v->as_string(), expected);
  }
}

TEST(AlertCodec, FarExpiryReadsBackAsWritten) {
  // Past 2262 a nanosecond count overflows; a far-future expiry must not come back as a past one.
  EXPECT_EQ(datetime_to_unix_ms("9999-12-31T23:59:59+00:00"), 253402300799000);
  // A signed 64-bit nanosecond count ends at about 9223372036854 ms. The first value lies just
  // past that, in 2263; the second lies below the negative limit and has a fraction before the
  // epoch; the third falls after the year 9999, so its year needs five digits.
  for (std::int64_t ms : {std::int64_t{9246182400000}, std::int64_t{-11676096000001}, std::int64_t{400000000000000}}) {
    AlertRecord rec = record_with(FundingFlip{"BTCUSDT"});
    rec.expires_at = ms;
    const JsonValue row = encode_alert_payload(rec, kUser);
    const JsonValue* v = row.find("expires_at");
    ASSERT_TRUE(v && v->is_string()) << ms;
    EXPECT_EQ(datetime_to_unix_ms(v->as_string()), ms) << v->as_string();
  }
}

TEST(AlertCodec, PayloadForms) {
  // Expression and BarClose below carry this timeframe, yet their payloads don't show it: it
  // travels in the separate timeframe field of the encoded condition.
  const Timeframe h4(market::TimeframeKind::H4);
  struct Case {
    AlertCondition condition;
    const char* symbol;
    const char* payload;
  };
  // These texts are the stored format, so a renamed key would strand saved rows. 1.1f is widened
  // to double before it is written, which gives 1.100000023841858. The two wrappers name their
  // inner part differently: "inner" for the cross-asset trigger, "inner_payload" for the bar
  // close. Pair symbols differ too: "A>B" is leader then follower, "A/A" keeps both legs even when
  // equal, and "W@T" puts the watched symbol before the trigger. Conditions without a market use a
  // fixed word such as PORTFOLIO or SESSION.
  const Case cases[] = {
      {VolumeSpike{"X", 1.1f}, "X", R"({"multiplier":1.100000023841858})"},
      {FundingFlip{"X"}, "X", "{}"},
      {LeadLag{"A", "B", 1, 2}, "A>B",
       R"({"follower":"B","follower_window_ms":2,"leader":"A","leader_move_pct":1.0,"leader_window_ms":5000})"},
      {Expression{"X", h4, "", "1"}, "X", R"({"script_id":"","source":"1","spec_version":1})"},
      {SpreadAlert{"A", "A", 1, CrossDirection::Either}, "A/A",
       R"({"direction":"either","leg_a":"A","leg_b":"A","threshold_pct":1.0})"},
      {CrossAssetTrigger{"T", PriceCross{"T", 5, CrossDirection::Below}, "W"}, "W@T",
       R"({"inner":{"direction":"below","target":5.0},"inner_kind":"price_cross","trigger_sym":"T","watch_sym":"W"})"},
      {BarClose{"X", h4, PriceCross{"X", 5, CrossDirection::Above}}, "X",
       R"({"inner_kind":"price_cross","inner_payload":{"direction":"above","target":5.0},"inner_tf":null})"},
      {PnlThreshold{PnlScope::position(kPosition), 1, CrossDirection::Above}, "PORTFOLIO",
       R"({"direction":"above","scope":"position:11111111-2222-4333-8444-555555555555","threshold_usd":1.0})"},
      {SessionBoundary{SessionEdge::AsiaClose, -30}, "SESSION", R"({"offset_minutes":-30,"session":"asia_close"})"},
      {Composite{CompositeMode::AnyOf, {}, std::nullopt}, "MULTI",
       R"({"conditions":[],"mode":"any_of","window_ms":null})"},
  };
  for (const auto& c : cases) {
    EncodedCondition e = encode_condition(c.condition);
    EXPECT_EQ(e.symbol, c.symbol) << e.kind;
    EXPECT_EQ(text(e.payload), c.payload) << e.kind;
  }
}

TEST(AlertCodec, CompositeRowSymbolJoinsDistinctLegSymbols) {
  auto price = [](const char* s) { return PriceCross{s, 1, CrossDirection::Above}; };
  auto composite = [](std::vector<AlertCondition> legs) {
    return Composite{CompositeMode::AllOf, std::move(legs), std::nullopt};
  };
  // The second A adds nothing, so three legs give "A+B". One distinct symbol stands alone, and
  // legs that have no symbol at all fall back to "MULTI".
  EXPECT_EQ(encode_condition(composite({price("A"), price("B"), price("A")})).symbol, "A+B");
  EXPECT_EQ(encode_condition(composite({price("A")})).symbol, "A");
  EXPECT_EQ(encode_condition(composite({CronAlert{"* * * * *"}, StopProximity{kPosition, 1}})).symbol, "MULTI");
  // A nested composite leg nests its own leg objects.
  AlertCondition nested = composite({composite({price("A")})});
  // The outer payload is written without a "payload" key around it, so the searched text can only
  // start at the inner composite's leg object, which must hold its own list of conditions.
  std::string payload = text(encode_condition(nested).payload);
  EXPECT_NE(payload.find(R"("payload":{"conditions":[{"kind":"price_cross")"), std::string::npos) << payload;
}

TEST(AlertCodec, IndicatorCrossTexts) {
  struct Case {
    const char* a;
    const char* b;
    const char* payload;  // nullptr: raw form
  };
  // The first text picks the indicator and the second must suit it: rsi goes with a level, macd
  // with a signal. A leading plus and an exponent are accepted, so "+7" gives 7 and "-2.5e1" gives
  // -25.0. A level that is not finite, and a period that is empty or negative, rule out the
  // structured form. macd needs three numbers and ignores a fourth. Bearish maps to the direction
  // "below".
  const Case cases[] = {
      {"rsi:14", "level_above:70", R"({"direction":"above","indicator":"rsi","level":70.0,"period":14})"},
      {"rsi:+7", "level_either:-2.5e1", R"({"direction":"either","indicator":"rsi","level":-25.0,"period":7})"},
      {"rsi:14", "level_either:abc", nullptr},
      {"rsi:14", "level_below:inf", nullptr},
      {"rsi:14", "level_above:-Infinity", nullptr},
      {"rsi:14", "level_either:nan", nullptr},
      {"rsi:", "level_above:70", nullptr},
      {"rsi:-3", "level_above:70", nullptr},
      {"rsi:14", "signal_bullish", nullptr},
      {"ema:20", "level_above:70", nullptr},
      {"macd:12,26,9", "signal_bearish", R"({"direction":"below","fast":12,"indicator":"macd","signal":9,"slow":26})"},
      {"macd:12,26,9,4", "signal_either",
       R"({"direction":"either","fast":12,"indicator":"macd","signal":9,"slow":26})"},
      {"macd:12,26", "signal_bearish", nullptr},
      {"macd:12,26,9", "signal_up", nullptr},
  };
  for (const auto& c : cases) {
    auto p = parse_indicator_cross(c.a, c.b);
    if (c.payload) {
      ASSERT_TRUE(p.has_value()) << c.a << " " << c.b;
      EXPECT_EQ(text(*p), c.payload);
    } else {
      EXPECT_FALSE(p.has_value()) << c.a << " " << c.b;
    }
  }
  // Texts in neither form go out raw and come back unchanged.
  IndicatorCross odd{"X", Timeframe(market::TimeframeKind::H1), "ema:20", "crosses"};
  EncodedCondition e = encode_condition(odd);
  EXPECT_EQ(text(e.payload), R"({"raw_a":"ema:20","raw_b":"crosses"})");
  // The payload holds only the two texts, so symbol and timeframe are passed beside it; "1h" is
  // the text of H1, and another timeframe would make the comparison with the original fail.
  auto back = read_condition_payload(e.kind, e.payload, e.symbol, "1h");
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, AlertCondition(odd));
}

TEST(AlertCodec, ConditionSymbols) {
  using V = std::vector<std::string>;
  // Both legs are listed even when they name the same symbol, unlike the row symbol of a
  // composite, which drops repeats.
  EXPECT_EQ(condition_symbols(SpreadAlert{"A", "A", 1, CrossDirection::Above}), (V{"A", "A"}));
  EXPECT_EQ(condition_symbols(DailyLossLimit{kUser, 1}), V{});
  // The order is trigger, watched, then the inner condition's symbol. In the bar-close case below,
  // an inner symbol equal to the outer one is not listed again.
  EXPECT_EQ(condition_symbols(CrossAssetTrigger{"T", PriceCross{"Z", 1, CrossDirection::Above}, "W"}),
            (V{"T", "W", "Z"}));
  EXPECT_EQ(condition_symbols(BarClose{"A", {}, PriceCross{"A", 1, CrossDirection::Above}}), V{"A"});
  // condition_symbol files a cross-asset trigger under the watched symbol.
  EXPECT_EQ(condition_symbol(CrossAssetTrigger{"T", PriceCross{"T", 1, CrossDirection::Above}, "W"}), "W");
  // A composite is filed under one symbol, here that of its first leg, not under the joined text
  // its row carries.
  EXPECT_EQ(condition_symbol(Composite{CompositeMode::AllOf,
                                       {DrawingTouch{"ETHUSDT", TouchHorizontal{1}, CrossDirection::Above, 0},
                                        PriceCross{"BTCUSDT", 1, CrossDirection::Above}},
                                       std::nullopt}),
            "ETHUSDT");
  // No symbol gives an empty string here, whereas the row of an empty composite says "MULTI".
  EXPECT_EQ(condition_symbol(Composite{}), "");
  EXPECT_EQ(condition_symbol(CronAlert{"* * * * *"}), "");
}

TEST(AlertCodec, CopiedRecordOwnsItsInnerCondition) {
  AlertRecord a = record_with(BarClose{"A", {}, PriceCross{"A", 1, CrossDirection::Above}});
  AlertRecord b = a;
  // The inner condition is reached through a pointer-like member, so a copy that shared it would
  // let this write change a's price from 1 to 2 as well.
  b.condition.get_if<BarClose>()->condition->get_if<PriceCross>()->price = 2;
  EXPECT_EQ(a.condition.get_if<BarClose>()->condition->get_if<PriceCross>()->price, 1);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace korvane::alerts
