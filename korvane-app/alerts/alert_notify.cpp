/*
 * Decides what one alert fire sets off (a toast, a tone, a desktop notification) and renders the
 * tone as WAVE bytes. alert_fired_notify checks snoozes and mutes first, then queues the toast,
 * then claims a tone turn, so a silenced fire leaves both the queue and the tone gap untouched.
 * The state shared between calls lives in AlertNotices, which the caller passes in along with the
 * time. For sound, alert_sound_tone picks lengths and pitches, alert_tone_samples renders them and
 * wave_image puts the header in front.
 */
#include "korvane-app/alerts/alert_notify.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::alerts {

// Changes a to z and leaves other bytes alone, so the result does not depend on the locale and
// UTF-8 sequences survive.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Makes room before appending: with five toasts queued, the front one goes and the new one becomes
// the fifth.
void push_alert_toast(AlertNotices& notices, AlertToast toast) {
  while (notices.toasts.size() >= kMaxAlertToasts) notices.toasts.pop_front();
  notices.toasts.push_back(std::move(toast));
}

// Goes straight to the queue, so snoozes, mutes and the tone gap play no part; fire_id and
// alert_id stay nil.
void push_notice_toast(AlertNotices& notices, std::string category, std::string message, MonoInstant now) {
  push_alert_toast(
      notices, {.symbol = std::move(category), .message = std::move(message), .shown_at = now, .toast_id = Uuid::v4()});
}

std::string desktop_notification_title(std::string_view symbol) {
  if (symbol.empty()) return "Korvane alert";
  return "Korvane \u00b7 " + std::string(symbol);
}

// A refused turn does not move the last instant: after a tone at 0 ms, a call at 500 ms is refused
// and one at 800 ms is granted.
bool take_alert_tone_turn(AlertNotices& notices, MonoInstant now) {
  if (!notices.sounds_enabled) return false;
  // A clock that runs backwards counts as no time passed.
  const bool gap_passed = !notices.last_alert_sound ||
                          (now > *notices.last_alert_sound && now - *notices.last_alert_sound >= kAlertToneGap);
  if (gap_passed) notices.last_alert_sound = now;
  return gap_passed;
}

NotifyOutcome alert_fired_notify(AlertNotices& notices, const AlertStore& store, const Uuid& fire_id,
                                 const Uuid& alert_id, std::string_view symbol, std::string_view message,
                                 std::int64_t now_ms, MonoInstant now) {
  // These defaults hold for an alert the store does not have: default tone, no desktop
  // notification.
  bool want_tone = true;
  bool want_desktop = false;
  std::optional<std::string> sound_id;
  if (const AlertRecord* a = store.find(alert_id)) {
    want_tone = a->notify_sound;
    want_desktop = a->notify_popup_os;
    sound_id = a->sound_id;
  }
  NotifyOutcome out;
  // The end instant itself is no longer silenced: a snooze until 1000 lets a fire at 1000 through.
  if (auto it = notices.snoozes.find(alert_id); it != notices.snoozes.end() && it->second > now_ms) {
    out.silenced = true;
    return out;
  }
  if (!symbol.empty())
    if (auto it = store.muted_symbols.find(ascii_upper(symbol));
        it != store.muted_symbols.end() && it->second > now_ms) {
      out.silenced = true;
      return out;
    }
  push_alert_toast(notices, {.symbol = std::string(symbol),
                             .message = std::string(message),
                             .shown_at = now,
                             .fire_id = fire_id,
                             .alert_id = alert_id,
                             .toast_id = Uuid::v4()});
  // want_tone is tested first so that an alert without sound does not use up the turn of the next
  // one.
  if (want_tone && take_alert_tone_turn(notices, now)) out.tone = alert_sound_tone(sound_id);
  if (want_desktop) out.desktop.emplace(desktop_notification_title(symbol), std::string(message));
  return out;
}

bool echoes_local_fire(const AlertNotices& notices, const Uuid& alert_id, MonoInstant now) {
  auto it = notices.recent_local_fires.find(alert_id);
  // At exactly 10 s this turns false, the same boundary at which forget_old_local_fires erases the
  // entry.
  return it != notices.recent_local_fires.end() && now - it->second < kLocalFireEchoWindow;
}

void forget_old_local_fires(AlertNotices& notices, MonoInstant now) {
  std::erase_if(notices.recent_local_fires, [&](const auto& e) { return now - e.second >= kLocalFireEchoWindow; });
}

AlertTone alert_sound_tone(const std::optional<std::string>& sound_id) {
  // A missing id becomes an empty view, which matches no name below and gets the default tone.
  const std::string_view id = sound_id ? std::string_view(*sound_id) : std::string_view();
  if (id == "chime") return {140, 220, 1318.5f, 987.8f};
  if (id == "ping") return {50, 0, 1568.0f, 0.0f};
  if (id == "bell") return {320, 0, 659.3f, 0.0f};
  if (id == "urgent") return {60, 60, 1760.0f, 1760.0f};
  return {90, 130, 880.0f, 1108.7f};
}

namespace {

constexpr int kToneRate = 44100;
constexpr int kToneRampSamples = 352;

void append_tone_segment(std::vector<std::int16_t>& out, std::uint64_t ms, float hz) {
  // Whole samples, rounded down: 90 ms gives 90 * 44100 / 1000 = 3969.
  const std::uint64_t n = ms * kToneRate / 1000;
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  for (std::uint64_t i = 0; i < n; ++i) {
    const float fi = static_cast<float>(i);
    // The level climbs from 0 to 0.4 over the first 352 samples, about 8 ms, because a sudden
    // full-level start is heard as a click.
    const float amp = i < kToneRampSamples ? 0.4f * fi / kToneRampSamples : 0.4f;
    const float v = std::sin(two_pi * hz * fi / kToneRate) * amp * 32767.0f;
    out.push_back(static_cast<std::int16_t>(v));
  }
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::int16_t> alert_tone_samples(const AlertTone& tone) {
  std::vector<std::int16_t> out;
  append_tone_segment(out, tone.first_ms, tone.first_hz);
  if (tone.second_ms > 0 && tone.second_hz > 0) {
    // 882 zero samples are 20 ms of silence between the two segments.
    out.insert(out.end(), 882, 0);
    append_tone_segment(out, tone.second_ms, tone.second_hz);
  }
  return out;
}

std::vector<std::uint8_t> wave_image(const std::vector<std::int16_t>& samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_bytes);
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out the eight bytes before its end: 44 - 8 = 36, plus the data. For 3969
  // samples that is 36 + 7938 = 7974.
  put_le(out, 36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, kToneRate, 4);
  // Bytes per second, then bytes per sample frame, then bits per sample; all three must change
  // together with the sample format.
  put_le(out, kToneRate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  tag("data");
  put_le(out, data_bytes, 4);
  for (std::int16_t s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

bool expire_alert_toasts(AlertNotices& notices, MonoInstant now) {
  std::erase_if(notices.toasts, [&](const AlertToast& t) {
    // The cast drops the fraction, so a toast 5.999 s old counts as 5 and stays.
    return std::chrono::duration_cast<std::chrono::seconds>(now - t.shown_at).count() >= 6;
  });
  return !notices.toasts.empty();
}

void apply_toast_actions(AlertNotices& notices, AlertStore& store, const ToastActions& actions) {
  if (!actions.dismissed.empty())
    std::erase_if(notices.toasts, [&](const AlertToast& t) {
      return std::find(actions.dismissed.begin(), actions.dismissed.end(), t.toast_id) != actions.dismissed.end();
    });
  for (const ToastSnooze& s : actions.snoozes) {
    // Set before the date is formatted, so the snooze holds locally even when nothing can be
    // queued. It replaces an earlier snooze of the alert, even a longer one.
    notices.snoozes[s.alert_id] = s.until_ms;
    if (auto text = kit::format_rfc3339_ms(s.until_ms, kit::Rfc3339Fraction::Millis, false)) {
      kit::JsonValue patch = kit::JsonValue::object();
      patch.set("snoozed_until", *text);
      store.pending_alert_ops.push_back(
          {.kind = PendingAlertOp::Kind::Patch, .alert_id = s.alert_id, .patch_json = kit::to_json_text(patch)});
    }
  }
  for (const ToastMute& m : actions.mutes) mute_symbol(store, m.symbol, m.until_ms);
}

}  // namespace korvane::alerts
