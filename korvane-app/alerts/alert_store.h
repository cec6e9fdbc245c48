// The user's alerts as the app holds them: the list, recent fires, symbol mutes, and the
// changes queued for the backend. Windows read it through the panel services and change it
// only by raising the requests below; the GUI thread applies them after drawing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_record.h"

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

struct AlertStore {
  std::vector<AlertRecord> alerts;
  std::vector<FiredAlert> recent_triggers;            // newest last
  std::map<std::string, std::int64_t> muted_symbols;  // symbol -> muted until, ms UTC
  std::vector<PendingAlertOp> pending_alert_ops;
  std::vector<PendingMuteOp> pending_mute_ops;
  bool loaded = false;
  std::optional<std::string> load_error;  // shown in place of the list when a load failed
  // The price the last evaluation of each symbol brought (case-sensitive keys).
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

void create_alert(AlertStore& store, AlertRecord record);
void update_alert(AlertStore& store, AlertRecord record);
void delete_alert(AlertStore& store, const Uuid& id);
void mute_symbol(AlertStore& store, std::string symbol, std::int64_t until_ms);
void unmute_symbol(AlertStore& store, const std::string& symbol);

}  // namespace korvane::alerts
