// How a fire reaches the user: the in-app toast queue, the snoozes that silence an alert, the
// synthesised tone with its minimum gap, and the desktop notification. The decisions are made
// here on the GUI thread; the App starts the tone and the notification on threads of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_store.h"

namespace korvane::alerts {

using MonoInstant = std::chrono::steady_clock::time_point;

struct AlertToast {
  std::string symbol;
  std::string message;
  MonoInstant shown_at{};
  Uuid fire_id{};   // nil for local fires
  Uuid alert_id{};  // nil for script notices
  Uuid toast_id{};  // this toast alone: what a dismissal names

  bool operator==(const AlertToast&) const = default;
};

struct AlertTone {
  std::uint64_t first_ms = 0;
  std::uint64_t second_ms = 0;
  float first_hz = 0;
  float second_hz = 0;

  bool operator==(const AlertTone&) const = default;
};

inline constexpr std::size_t kMaxAlertToasts = 5;
inline constexpr std::chrono::milliseconds kAlertToneGap{800};
inline constexpr std::chrono::seconds kLocalFireEchoWindow{10};
inline constexpr int kReplayWaitFrames = 8;

struct AlertNotices {
  std::deque<AlertToast> toasts;                             // oldest first, at most kMaxAlertToasts
  std::map<Uuid, std::int64_t> snoozes;                      // alert id -> silenced until, ms UTC
  std::optional<MonoInstant> last_alert_sound;               // when the last tone started
  bool sounds_enabled = true;                                // the app-wide tone switch, not saved
  std::unordered_map<Uuid, MonoInstant> recent_local_fires;  // alert id -> its last local fire
  // The recent triggers' jump: the alert whose fire moment the charts of its symbol go to, and
  // the moment asked for per alert (kept until a chart of the symbol takes it).
  std::optional<Uuid> replay_request;
  // Frames the request has waited for a chart of the symbol (the routed one takes a frame or
  // two to switch); a request no chart took in kReplayWaitFrames is dropped, so no chart jumps
  // to it later unasked.
  int replay_frames_waited = 0;
  std::map<Uuid, std::int64_t> fire_moments;  // alert id -> fire time, ms UTC
};

// What one fire asks the App to start besides the toast.
struct NotifyOutcome {
  bool silenced = false;
  std::optional<AlertTone> tone;
  std::optional<std::pair<std::string, std::string>> desktop;  // title, body
};

// An in-app notice (an export's outcome, a script's message) in the same queue: a toast of no
// alert, with `category` in the symbol's place (empty for none).
void push_notice_toast(AlertNotices& notices, std::string category, std::string message, MonoInstant now);

// Whether a tone may start now (the tone switch is on and 800 ms passed since the last one);
// when it may, `now` becomes the last tone's instant.
bool take_alert_tone_turn(AlertNotices& notices, MonoInstant now);

// One fire: held against snoozes and symbol mutes (the store's muted_symbols, upper-case
// keys), queued as a toast, and a tone (at most every 800 ms) and desktop notification when
// the alert asks for them. `now_ms` is the wall clock, `now` the monotonic one.
NotifyOutcome alert_fired_notify(AlertNotices& notices, const AlertStore& store, const Uuid& fire_id,
                                 const Uuid& alert_id, std::string_view symbol, std::string_view message,
                                 std::int64_t now_ms, MonoInstant now);

// Queues a toast, dropping the oldest when the queue is full.
void push_alert_toast(AlertNotices& notices, AlertToast toast);

// Whether a backend fire of this alert repeats a local fire younger than 10 s.
bool echoes_local_fire(const AlertNotices& notices, const Uuid& alert_id, MonoInstant now);
// Drops local fires 10 s old or older.
void forget_old_local_fires(AlertNotices& notices, MonoInstant now);

// The tone of a sound id ("chime", "ping", "bell", "urgent"; anything else the default).
AlertTone alert_sound_tone(const std::optional<std::string>& sound_id);
// The tone as 16-bit mono PCM samples at 44100 Hz.
std::vector<std::int16_t> alert_tone_samples(const AlertTone& tone);
// A complete WAVE file image of the samples (44-byte header, little-endian).
std::vector<std::uint8_t> wave_image(const std::vector<std::int16_t>& samples);

// "Korvane alert", or "Korvane · {symbol}".
std::string desktop_notification_title(std::string_view symbol);

// What the user did to the toasts in one frame.
struct ToastSnooze {
  Uuid alert_id{};
  std::int64_t until_ms = 0;
};
struct ToastMute {
  std::string symbol;  // ASCII upper case
  std::int64_t until_ms = 0;
};
struct ToastActions {
  std::vector<Uuid> dismissed;  // toast ids
  std::vector<ToastSnooze> snoozes;
  std::vector<ToastMute> mutes;
};

// Drops toasts 6 whole seconds old or older; true while toasts remain.
bool expire_alert_toasts(AlertNotices& notices, MonoInstant now);
// Dismissals, then snoozes (each also queued for the backend as "snoozed_until" when the time
// can be written as a date), then mutes (queued as mute operations).
void apply_toast_actions(AlertNotices& notices, AlertStore& store, const ToastActions& actions);

std::string ascii_upper(std::string_view s);

}  // namespace korvane::alerts
