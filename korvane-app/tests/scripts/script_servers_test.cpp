// The script servers' heartbeats and the webhook secrets: rows read strictly, the online rule
// at its 60-second edge, and tokens that leave the reader only masked.
#include <gtest/gtest.h>

#include "korvane-app/scripts/script_lists.h"
#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::scripts {
namespace {

// Feeds literal JSON replies and hand-made rows through the heartbeat and webhook-secret readers
// and compares the results with exact values. Heartbeats take two steps: the list parser accepts
// or refuses the whole reply, then each record is decoded into a row, and apply_vps_health turns
// such rows plus a given "now" into the panel's online flag and age. This helper dereferences each
// decoded row unchecked, relying on the list parser having refused rows that don't decode; a
// refused reply is recorded as a failure and gives no rows. Webhook secrets follow the same two
// steps, but their tokens are already masked in the parsed records.
std::vector<VpsHealthRow> heartbeat_rows(std::string_view text) {
  auto records = parse_vps_health_records(text);
  EXPECT_TRUE(records) << records.error();
  std::vector<VpsHealthRow> rows;
  if (!records) return rows;
  for (const kit::JsonValue& r : *records) rows.push_back(*vps_health_from_value(r, kit::JsonSource::Tree));
  return rows;
}

TEST(ScriptServers, HeartbeatRowsReadOptionalFiguresAndFailOnAMissingTime) {
  const auto rows = heartbeat_rows(R"([
    {"instance_id":"a","at":5000,"uptime_secs":7,"scripts_active":2,"queue_depth":0,"cpu_pct":12.5,"mem_mb":300,"x":1},
    {"instance_id":"b","at":4000,"cpu_pct":null},
    {"instance_id":"c","at":3000}])");
  ASSERT_EQ(rows.size(), 3u);
  // 12.5 has an exact binary form, so comparing floats for equality holds here.
  EXPECT_EQ(rows[0].cpu_pct, std::optional<float>(12.5f));
  EXPECT_EQ(rows[0].mem_mb, std::optional<std::int32_t>(300));
  // A null figure and an absent one both read as an empty optional, not as 0.
  EXPECT_FALSE(rows[1].cpu_pct);
  EXPECT_FALSE(rows[2].cpu_pct);
  EXPECT_FALSE(rows[2].uptime_secs);

  // The time is required, so null and absent both fail. 3000000000 is above 2147483647, the
  // largest signed 32-bit value, and is refused rather than wrapped. The last reply is an object
  // where a list is needed.
  for (const char* bad : {R"([{"instance_id":"a","at":null}])", R"([{"instance_id":"a"}])",
                          R"([{"instance_id":"a","at":1,"scripts_active":3000000000}])", R"({"at":1})"})
    EXPECT_FALSE(parse_vps_health_records(bad)) << bad;
  // The descending order matters: apply_vps_health judges by the first row it is given, so the
  // newest heartbeat has to come first.
  EXPECT_EQ(vps_health_query(),
            "select=instance_id,at,uptime_secs,scripts_active,queue_depth,cpu_pct,mem_mb&order=at.desc&limit=50");
}

TEST(ScriptServers, TheNewestHeartbeatDecidesOnlineAndAge) {
  constexpr std::int64_t kNow = 1'700'000'100'000;
  // Stamps are in milliseconds and ages in whole seconds, rounded down: 59'999 ms gives 59 and
  // 3'600'500 ms gives 3600. Exactly 60'000 ms already counts as offline, and a stamp ahead of the
  // clock gives age 0 instead of wrapping the unsigned age.
  struct Case {
    std::int64_t at;
    bool online;
    std::uint64_t age;
  } cases[] = {
      {kNow - 59'999, true, 59}, {kNow - 60'000, false, 60},      {kNow + 1'500, true, 0},  // stamped in the future
      {kNow, true, 0},           {kNow - 3'600'500, false, 3600},
  };
  for (const Case& c : cases) {
    ScriptsPanelState state;
    // An older row of another instance further down is not looked at.
    apply_vps_health(state, {{"a", c.at}, {"b", kNow}}, kNow);
    EXPECT_EQ(state.vps_online, c.online) << c.at - kNow;
    EXPECT_EQ(state.vps_heartbeat_age_secs, c.age) << c.at - kNow;
    EXPECT_EQ(state.vps_health.size(), 2u);
  }
  // An empty fetch: offline, the age of the last one kept.
  ScriptsPanelState state;
  apply_vps_health(state, {{"a", kNow - 12'000}}, kNow);
  // The clock has moved on by one second, so an age worked out anew would be 13; the 12 expected
  // below shows the earlier figure is left alone.
  apply_vps_health(state, {}, kNow + 1'000);
  EXPECT_FALSE(state.vps_online);
  EXPECT_EQ(state.vps_heartbeat_age_secs, 12u);
  EXPECT_TRUE(state.vps_health.empty());
  // Stamps at the ends of the range do not overflow the age.
  apply_vps_health(state, {{"a", std::numeric_limits<std::int64_t>::min()}}, kNow);
  EXPECT_FALSE(state.vps_online);
  // Here a plain now minus stamp would fall below the 64-bit minimum, as the case above would rise
  // past the maximum.
  apply_vps_health(state, {{"a", std::numeric_limits<std::int64_t>::max()}}, -kNow);
  EXPECT_TRUE(state.vps_online);
  EXPECT_EQ(state.vps_heartbeat_age_secs, 0u);
}

TEST(WebhookSecrets, TokensAreMaskedByTheirLength) {
  // Up to eight bytes become one star each; from nine on, an ellipsis and the last six bytes are
  // shown. In the last case the token has 15 bytes, so the tail would start at byte 9, the second
  // half of a two-byte character, and moves on to "defgh". The literals are split after the
  // ellipsis because a hex escape would otherwise swallow the digits or letters a to f that
  // follow.
  struct Case {
    std::string token, shown;
  } cases[] = {
      {"", ""},
      {"a", "*"},
      {"12345678", "********"},
      {"123456789",
       "\xE2\x80\xA6"
       "456789"},
      {std::string(34, 'x') + "abcdef",
       "\xE2\x80\xA6"
       "abcdef"},
      // A tail that would start inside a character starts at the next whole one.
      {"abcdefgh\xC3\xA9"
       "defgh",
       "\xE2\x80\xA6"
       "defgh"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_webhook_token(c.token), c.shown) << c.token;
}

TEST(WebhookSecrets, EntriesCarryOnlyTheMaskedTokenAndABadRowFailsTheReply) {
  const std::string token = "whsec_0123456789abcdefSECRET";
  auto entries = parse_webhook_secret_entries(R"([
    {"id":"5F0C8A3E-1111-4222-8333-444455556666","token":")" +
                                              token + R"(","label":"main","enabled":true,
     "allow_auto_order":true,"created_at":2,"last_used_at":null,"owner":"x"},
    {"id":"5f0c8a3e-1111-4222-8333-444455556667","token":"short","enabled":false,"created_at":1}])");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  // Writing each record back to text covers all its fields, not just the ones decoded below. The
  // digits searched for stand in the middle of the first token and in neither id.
  for (const kit::JsonValue& e : *entries)
    EXPECT_EQ(kit::to_json_text(e).find("0123456789"), std::string::npos) << "no part of a token beyond its mask";
  auto first = webhook_secret_entry_from_value((*entries)[0], kit::JsonSource::Tree);
  auto second = webhook_secret_entry_from_value((*entries)[1], kit::JsonSource::Tree);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "5f0c8a3e-1111-4222-8333-444455556666");
  EXPECT_EQ(first->masked_token,
            "\xE2\x80\xA6"
            "SECRET");
  EXPECT_EQ(first->label, "main");
  EXPECT_TRUE(first->allow_auto_order);
  EXPECT_TRUE(first->enabled);
  EXPECT_EQ(second->masked_token, "*****");
  // The second row has no label and no allow_auto_order; they default to empty and false, so
  // automatic orders need an explicit true.
  EXPECT_EQ(second->label, "");
  EXPECT_FALSE(second->allow_auto_order);
  EXPECT_FALSE(second->enabled);

  struct Bad {
    const char* text;
    const char* says;
  } bad[] = {
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","token":"t","enabled":true,"created_at":null}])",
       "invalid type: null"},
      {R"([{"id":"x","token":"t","enabled":true,"created_at":1}])", "line 1"},
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","enabled":true,"created_at":1}])", "missing field `token`"},
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","token":"t","enabled":"yes","created_at":1}])", "invalid type"},
  };
  for (const Bad& b : bad) {
    auto r = parse_webhook_secret_entries(b.text);
    // The assertion has to come before error() is read, which is meaningful only for a failed
    // result.
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().find(b.says), std::string::npos) << r.error();
  }
  EXPECT_EQ(webhook_secrets_query(),
            "select=id,token,label,enabled,allow_auto_order,created_at,last_used_at&order=created_at.desc");
  EXPECT_EQ(webhook_secret_path(*kit::Uuid::parse("5F0C8A3E-1111-4222-8333-444455556666")),
            "webhook_secrets?id=eq.5f0c8a3e-1111-4222-8333-444455556666");
  EXPECT_EQ(kit::to_json_text(webhook_secret_enabled_body(false)), R"({"enabled":false})");
}

}  // namespace
}  // namespace korvane::scripts
