/*
 * Tests what a fired alert does to the user: toasts, tones, desktop notifications, and the
 * channels that messages are sent to. A fire goes through alert_fired_notify, which reads flags
 * and mutes from the AlertStore, keeps toasts and snoozes in AlertNotices, and returns the tone
 * and desktop text to present. Time is passed in two forms, a monotonic instant for toasts and
 * tone spacing and wall-clock milliseconds for snoozes and mutes. The later tests cover toast
 * actions, parsing of channel rows, and the masking and acceptance of channel addresses.
 */
#include "korvane-app/alerts/alert_notify.h"

#include <gtest/gtest.h>

#include <cstring>

#include "korvane-app/alerts/notification_channel.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {
namespace {

using std::chrono::milliseconds;

struct NotifyFixture : ::testing::Test {
  AlertStore store;
  AlertNotices notices;
  // An hour past the zero instant, so it cannot be confused with a default-constructed one.
  MonoInstant t0 = MonoInstant{} + std::chrono::hours(1);
  std::int64_t now_ms = 1'700'000'000'000;

  // The returned reference points into the store's vector, so a later add may invalidate it.
  AlertRecord& add(std::uint8_t n, bool sound = true, bool popup = false) {
    AlertRecord a;
    a.id.bytes[15] = n;
    a.notify_sound = sound;
    a.notify_popup_os = popup;
    store.alerts.push_back(a);
    return store.alerts.back();
  }
  // Looks the alert up by number, which need not exist in the store. The wall clock stays at
  // now_ms while the monotonic instant varies, so the two clocks are tested apart.
  NotifyOutcome fire(std::uint8_t n, std::string_view symbol, MonoInstant at) {
    Uuid id;
    id.bytes[15] = n;
    return alert_fired_notify(notices, store, Uuid{}, id, symbol, "msg", now_ms, at);
  }
};

TEST_F(NotifyFixture, SixFiresKeepTheLastFiveToastsAndOneToneWithinTheGap) {
  add(1);
  int tones = 0;
  // Fires at 0, 100, up to 500 ms; the sum counts the outcomes that carry a tone.
  for (int i = 0; i < 6; ++i) tones += fire(1, "BTCUSDT", t0 + milliseconds(i * 100)).tone.has_value();
  EXPECT_EQ(tones, 1);
  EXPECT_EQ(notices.toasts.size(), 5u);
  // Six toasts against a limit of five: the one from 0 ms was dropped, so the oldest left is from
  // 100 ms.
  EXPECT_EQ(notices.toasts.front().shown_at, t0 + milliseconds(100));
  // 0.8 s after the first tone the next one plays; a clock that ran backwards plays none.
  EXPECT_TRUE(fire(1, "BTCUSDT", t0 + milliseconds(800)).tone);
  EXPECT_FALSE(fire(1, "BTCUSDT", t0 + milliseconds(500)).tone);
}

TEST_F(NotifyFixture, SnoozesAndUpperCaseMutesSilenceUntilTheirTimeExactly) {
  add(1);
  add(2);
  // One millisecond ahead still silences, while the mute below that ends exactly at now does not,
  // so the end time itself is excluded.
  notices.snoozes[store.alerts[0].id] = now_ms + 1;
  store.muted_symbols["ETHUSDT"] = now_ms;  // ends now: no longer silenced
  store.muted_symbols["SOLUSDT"] = now_ms + 1;
  const NotifyOutcome snoozed = fire(1, "BTCUSDT", t0);
  EXPECT_TRUE(snoozed.silenced);
  EXPECT_FALSE(snoozed.tone);
  EXPECT_TRUE(notices.toasts.empty());
  // Mutes are stored in upper case, and the fired symbol matches whatever its case.
  EXPECT_TRUE(fire(2, "solusdt", t0).silenced);
  EXPECT_FALSE(fire(2, "ethusdt", t0).silenced);
  EXPECT_FALSE(fire(2, "", t0).silenced);  // no symbol: never matched against mutes
  // The two fires that were not silenced left one toast each; silenced ones leave none.
  EXPECT_EQ(notices.toasts.size(), 2u);
}

TEST_F(NotifyFixture, FlagsTheSwitchAndUnknownAlertsDecideToneAndDesktop) {
  add(1, /*sound=*/false, /*popup=*/true);
  // With sound off and the desktop popup on, the two outputs are decided separately.
  NotifyOutcome o = fire(1, "BTCUSDT", t0);
  EXPECT_FALSE(o.tone);
  ASSERT_TRUE(o.desktop);
  EXPECT_EQ(o.desktop->first, "Korvane \u00b7 BTCUSDT");
  // An alert no longer in the list: toast and the default tone, no desktop notification.
  o = fire(9, "", t0 + std::chrono::seconds(1));
  EXPECT_EQ(o.tone, alert_sound_tone(std::nullopt));
  EXPECT_FALSE(o.desktop);
  notices.sounds_enabled = false;
  o = fire(1, "", t0 + std::chrono::seconds(2));
  EXPECT_FALSE(o.tone);
  // The sound switch does not hold back the desktop notification. Without a symbol, the title
  // falls back to a general one.
  EXPECT_EQ(o.desktop->first, "Korvane alert");
  // Each of the three fires left a toast, whatever the flags said.
  EXPECT_EQ(notices.toasts.size(), 3u);
}

TEST(AlertTone, ToneTableSamplesAndWaveHeader) {
  EXPECT_EQ(alert_sound_tone("chime"), (AlertTone{140, 220, 1318.5f, 987.8f}));
  // Names are case-sensitive, and an unknown one gives the default tone instead of an error.
  EXPECT_EQ(alert_sound_tone("Chime"), alert_sound_tone("default"));
  EXPECT_EQ(alert_sound_tone("ping").second_ms, 0u);
  // Default: 90 ms + 20 ms of silence + 130 ms at 44.1 kHz.
  const auto samples = alert_tone_samples(alert_sound_tone(std::nullopt));
  // At 44.1 samples per millisecond this is 90 * 44.1 = 3969, 20 * 44.1 = 882 and 130 * 44.1 =
  // 5733, together 10584.
  EXPECT_EQ(samples.size(), 3969u + 882u + 5733u);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[3969 + 100], 0);  // inside the gap
  int peak = 0;
  for (auto s : samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_LE(peak, 13107);  // 0.4 of full scale
  // The lower bound shows that the tone really comes close to its limit and is not just quiet.
  EXPECT_GT(peak, 13000);
  const auto wav = wave_image(samples);
  ASSERT_EQ(wav.size(), 44 + samples.size() * 2);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  // The RIFF size excludes its own first 8 bytes: 10584 samples are 21168 bytes, the file is
  // 21212, the field 21204. Three little-endian bytes are enough for that.
  EXPECT_EQ(wav[4] | wav[5] << 8 | wav[6] << 16, static_cast<int>(36 + samples.size() * 2));
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  // Low two bytes of the sample rate; 44100 fits in 16 bits.
  EXPECT_EQ(wav[24] | wav[25] << 8, 44100);
}

TEST(AlertToasts, ExpiryDismissalOfOneToastSnoozesAndMutes) {
  AlertStore store;
  AlertNotices n;
  const MonoInstant t0 = MonoInstant{} + std::chrono::hours(1);
  // Two toasts of local fires (both nil fire ids) and one older.
  push_alert_toast(n, {.symbol = "btcusdt", .shown_at = t0 - milliseconds(6000), .toast_id = Uuid::v4()});
  // Same symbol as the toast before, so toast_id is what tells them apart.
  push_alert_toast(n, {.symbol = "btcusdt", .shown_at = t0 - milliseconds(5900), .toast_id = Uuid::v4()});
  push_alert_toast(n, {.symbol = "ethusdt", .shown_at = t0, .toast_id = Uuid::v4()});
  EXPECT_TRUE(expire_alert_toasts(n, t0));
  ASSERT_EQ(n.toasts.size(), 2u);  // 6.0 s gone, 5.9 s kept

  Uuid alert;
  alert.bytes[0] = 7;
  ToastActions act;
  act.dismissed.push_back(n.toasts[0].toast_id);
  act.snoozes.push_back({alert, 1'700'000'600'000});
  // Second snooze for the same alert. The later entry replaces the first in the local map, but a
  // time that has no date form yields no queued patch.
  act.snoozes.push_back({alert, 1LL << 62});  // beyond any date: local only
  act.mutes.push_back({"ETHUSDT", 1'700'003'600'000});
  // Applies the collected actions in one go: dismissals change the notices, snoozes also queue a
  // patch for the backend, and mutes go to the store together with a queued operation.
  apply_toast_actions(n, store, act);
  ASSERT_EQ(n.toasts.size(), 1u);  // only the dismissed one left
  EXPECT_EQ(n.toasts[0].symbol, "ethusdt");
  EXPECT_EQ(n.snoozes.at(alert), 1LL << 62);
  ASSERT_EQ(store.pending_alert_ops.size(), 1u);
  EXPECT_EQ(store.pending_alert_ops[0].kind, PendingAlertOp::Kind::Patch);
  // Ten minutes after 22:13:20 UTC, written as a date and not as milliseconds.
  EXPECT_EQ(store.pending_alert_ops[0].patch_json, R"({"snoozed_until":"2023-11-14T22:23:20+00:00"})");
  EXPECT_EQ(store.muted_symbols.at("ETHUSDT"), 1'700'003'600'000);
  ASSERT_EQ(store.pending_mute_ops.size(), 1u);
  EXPECT_EQ(store.pending_mute_ops[0].symbol, "ETHUSDT");
}

TEST(NotificationChannels, RowListsReadStrictlyAndEveryBadRowFailsTheList) {
  const std::string good =
      R"([{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","owner":"00000000-0000-4000-8000-000000000001",)"
      R"("kind":"telegram","name":"tg","created_at":"x","headers_encrypted":null,"fail_streak":3}])";
  // Blanks around the list are accepted, in contrast to the stray letter at the end of this test.
  auto rows = parse_channel_rows("  " + good + "\n");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].kind, ChannelKind::Telegram);
  // The row has no url and no enabled member: they read as an empty text and true.
  EXPECT_EQ((*rows)[0].url, "");
  EXPECT_TRUE((*rows)[0].enabled);
  EXPECT_EQ((*rows)[0].fail_streak, 3);
  EXPECT_FALSE((*rows)[0].headers_encrypted);
  auto with = [&](std::string extra) {
    std::string body = good;
    // Inserts before the closing "}]", so the extra member lands inside the single row.
    body.insert(body.size() - 2, "," + extra);
    return parse_channel_rows(body);
  };
  for (const char* bad : {R"("url":null)", R"("telegram_chat_id":null)", R"("enabled":1)", R"("fail_streak":1.5)",
                          R"("name":"again")", R"("kind":"Discord")"}) {
    // An absent url is fine but an explicit null is not. The extra name, kind and fail_streak also
    // repeat a key the row already has.
    EXPECT_FALSE(with(bad)) << bad;
  }
  // This row lacks owner and created_at, which have no fallback.
  EXPECT_FALSE(parse_channel_rows(R"([{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","kind":"discord","name":"n"}])"));
  EXPECT_FALSE(parse_channel_rows(good + "x"));
}

TEST(NotificationChannels, BodiesInKeyOrderAndAddressesMaskedWhereverShown) {
  NotificationChannel c;
  c.kind = ChannelKind::Telegram;
  c.telegram_chat_id = "-100";
  EXPECT_EQ(
      kit::to_json_text(channel_test_body(c)),
      "{\"chat_id\":\"-100\",\"disable_web_page_preview\":true,\"text\":\"Korvane Terminal \u2014 test message\"}");
  c.kind = ChannelKind::Webhook;
  EXPECT_EQ(kit::to_json_text(channel_test_body(c)),
            "{\"message\":\"Korvane Terminal \u2014 test message\",\"schema_version\":1}");
  // Writes empty texts instead of leaving them out, and keeps the chat id although the kind is now
  // webhook.
  EXPECT_EQ(kit::to_json_text(channel_update_body(c)),
            R"({"enabled":true,"kind":"webhook","name":"","telegram_chat_id":"-100","url":""})");

  struct Case {
    const char* url;
    const char* shown;
  };
  // Scheme and host stay readable; path and query each shrink to an ellipsis, and user info is
  // dropped. Text that is not an address is hidden completely, while empty stays empty.
  for (const Case& k : std::initializer_list<Case>{
           {"https://api.telegram.org/bot123456:ABC-secret/sendMessage", "https://api.telegram.org/…"},
           {"https://discord.com/api/webhooks/1/tok", "https://discord.com/…"},
           {"https://hooks.example.com/in?secret=abc&x=1", "https://hooks.example.com/…?…"},
           {"https://user:pw@example.com/", "https://example.com"},
           {"https://example.com", "https://example.com"},
           {"not a url/with/token", "…"},
           {"", ""},
       })
    EXPECT_EQ(mask_channel_url(k.url), k.shown) << k.url;

  // The closing bracket ends the address and must survive, along with the words after it.
  EXPECT_EQ(mask_urls_in_text("Timeout was reached (https://api.telegram.org/bot1:S/sendMessage) twice"),
            "Timeout was reached (https://api.telegram.org/…) twice");
  // The channel's own address is masked whole, whatever it holds; other addresses as before.
  for (const char* own : {"https://hooks.example.com/in/s)ecret", "https://hooks.example.com/in/se cret",
                          "https://hooks.example.com/in/\"secret'", "https://hooks.example.com/in?k=(s) t"}) {
    // These addresses contain a bracket, blank or quote, where a scan of free text could stop
    // early and leave the tail visible. Passing the channel's own address lets it be replaced as a
    // whole.
    const std::string text = std::string("Could not POST ") + own + " (see https://x.example/doc/1): refused";
    const std::string masked = mask_urls_in_text(text, own);
    EXPECT_EQ(masked.find("ecret"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("(s)"), std::string::npos) << masked;
    // A search limited to position 0 acts as a "starts with" test.
    EXPECT_EQ(masked.rfind("Could not POST https://hooks.example.com/…", 0), 0u) << masked;
    EXPECT_NE(masked.find("(see https://x.example/…): refused"), std::string::npos) << masked;
  }

  EXPECT_TRUE(channel_url_allowed("https://discord.com/api/webhooks/1/x"));
  EXPECT_TRUE(channel_url_allowed("http://127.0.0.1:8080/hook"));
  // Plain http is accepted for loopback hosts, in IPv6 form too, and refused for an outside host.
  EXPECT_TRUE(channel_url_allowed("http://[::1]:9/x"));
  EXPECT_FALSE(channel_url_allowed("http://example.com/hook"));
  // Whatever stands before "@" is user info, so the host here is evil.example and not the loopback
  // address.
  EXPECT_FALSE(channel_url_allowed("http://127.0.0.1@evil.example/x"));
  EXPECT_FALSE(channel_url_allowed("ftp://example.com"));
  EXPECT_FALSE(channel_url_allowed(""));
}

}  // namespace
}  // namespace korvane::alerts
