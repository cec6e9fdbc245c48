// The user's alerts as the app holds them: the list, recent fires, symbol mutes, and the
// changes queued for the backend. Windows read it through the panel services and change it
// only by raising the requests below; the GUI thread applies them after drawing.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/alerts/economic_calendar.h"

namespace korvane::alerts {

// One change to one alert, waiting to be sent to the backend.
struct PendingAlertOp {
  enum class Kind : std::uint8_t { Create, Patch, Delete, SetChannels };
  Kind kind = Kind::Create;
  AlertRecord record;             // Create; Patch when patch_json is empty (the whole row)
  Uuid alert_id{};                // Patch, Delete, SetChannels
  std::string patch_json;         // Patch: a JSON object of the changed columns
  std::vector<Uuid> channel_ids;  // SetChannels: the alert's whole channel list

  bool operator==(const PendingAlertOp&) const = default;
};

struct PendingMuteOp {
  enum class Kind : std::uint8_t { Mute, Unmute };
  Kind kind = Kind::Mute;
  std::string symbol;
  std::int64_t mute_until_ms = 0;  // Mute only

  bool operator==(const PendingMuteOp&) const = default;
};

// A saved notification channel as alert routing sees it.
struct DeliveryChannel {
  Uuid id{};
  std::string name;
  std::uint8_t kind = 0;  // 0 Discord, 1 Telegram, 2 webhook
  bool enabled = true;
};

struct AlertDeliveryDefaults {
  bool default_email_alerts = false;
  std::vector<DeliveryChannel> channels;  // display order
};

// A new alert that names no channel goes to every enabled channel, in list order.
void default_alert_channels(const std::vector<DeliveryChannel>& channels, AlertRecord& alert);

// The economic calendar's events as the app loads them (one list for the calendar window and
// the alert editor's calendar form).
using CalendarEventRow = economic_calendar::CalendarEvent;
struct CalendarEvents {
  std::vector<CalendarEventRow> events;
  bool loaded = false;
  bool loading = false;
  bool refresh_requested = false;
};

// "Test" of the edit window: the tone of the sound id at once, whatever the sound switch and
// the last tone, and the test desktop notification when asked.
struct TestAlertSound {
  std::string sound_id;
  bool desktop_notification = false;
};

struct AlertStore {
  std::vector<AlertRecord> alerts;
  std::vector<FiredAlert> recent_triggers;            // newest last
  std::map<std::string, std::int64_t> muted_symbols;  // symbol -> muted until, ms UTC
  std::vector<PendingAlertOp> pending_alert_ops;
  std::vector<PendingMuteOp> pending_mute_ops;
  bool loaded = false;
  std::optional<std::string> load_error;  // shown in place of the list when a load failed
  // What every new alert takes from the user's settings: the e-mail default and the channels
  // it is routed to. The account page and the channel loads keep these up to date.
  AlertDeliveryDefaults delivery;
  // The header's speaker switch: no fire tone while off.
  bool sounds_enabled = true;
  // Sound tests waiting for the notifier to play them.
  std::vector<TestAlertSound> sound_tests;
  // The upcoming economic-calendar events the editor's calendar form picks from.
  CalendarEvents calendar;
  // The price the last evaluation of each instrument brought, by `market::instrument_key`.
  std::unordered_map<std::string, double> last_prices;
  // Alerts whose last change did not reach the backend, with the reason; cleared when a later
  // change of the same alert is saved or the list is loaded again.
  std::map<Uuid, std::string> save_errors;

  const AlertRecord* find(const Uuid& id) const;
  AlertRecord* find(const Uuid& id);
};

// Requests the windows raise (alerts window, editor, DOM level alerts, chart quick alerts,
// toasts). Each is applied by the functions below, which change the list and queue the
// backend operation.
struct CreateAlert {
  AlertRecord record;
};
struct UpdateAlert {
  AlertRecord record;  // replaces the alert with the same id
};
struct DeleteAlert {
  Uuid id{};
};
struct MuteSymbol {
  std::string symbol;
  std::int64_t until_ms = 0;
};
struct UnmuteSymbol {
  std::string symbol;
};
// Opens Alert Health with an empty selection and no pending confirmation.
struct OpenAlertHealth {};
// The app-wide switch for alert tones (not saved).
struct SetAlertSounds {
  bool enabled = true;
};

// The whole new row of an alert with only `patch_json`'s columns sent.
struct PatchAlert {
  AlertRecord record;
  std::string patch_json;
};
// The alert's whole channel routing.
struct SetAlertChannels {
  Uuid id{};
  std::vector<Uuid> channel_ids;
};
struct ClearRecentTriggers {};
// Charts of the alert's symbol go to the moment it fired.
struct ReplayFireMoment {
  Uuid alert_id{};
  std::int64_t fired_at_ms = 0;
};
struct RefreshCalendar {};

void create_alert(AlertStore& store, AlertRecord record);
void patch_alert(AlertStore& store, AlertRecord record, std::string patch_json);
void set_alert_channels(AlertStore& store, const Uuid& id, std::vector<Uuid> channel_ids);
void update_alert(AlertStore& store, AlertRecord record);
void delete_alert(AlertStore& store, const Uuid& id);
void mute_symbol(AlertStore& store, std::string symbol, std::int64_t until_ms);
void unmute_symbol(AlertStore& store, const std::string& symbol);

}  // namespace korvane::alerts
