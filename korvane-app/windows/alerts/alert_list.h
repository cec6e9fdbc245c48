#pragma once
// What the alerts list decides without drawing: state classification and counts, the filter
// and search, the symbol label of a card, the row actions turned into alert changes, the
// edit-alert form with its expiry check and channel chips, and the asset suggestions of the
// editor's symbol field. No GUI here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-core/market/suggested_symbols.h"

namespace korvane::windows {

using alerts::AlertRecord;
using alerts::Uuid;

enum class AlertListFilter : std::uint8_t { All, Armed, Fired, Disabled };

// Expired: an expiry strictly earlier than now (ms since the epoch, UTC).
bool alert_expired(const AlertRecord& a, std::int64_t now_ms);

struct AlertChipCounts {
  std::size_t all = 0, armed = 0, fired = 0, disabled = 0;
};
// Each alert in exactly one of armed, fired, disabled: not active, else triggered, else expired.
AlertChipCounts alert_chip_counts(std::span<const AlertRecord> alerts, std::int64_t now_ms);
// Header: armed = active and not triggered (expired ones too); fired = triggered.
std::pair<std::size_t, std::size_t> alert_header_counts(std::span<const AlertRecord> alerts);

bool alert_passes_filter(const AlertRecord& a, AlertListFilter filter, std::int64_t now_ms);
// Trimmed, ASCII lower-cased search in every watched symbol, else in the name; empty matches all.
bool alert_matches_search(const AlertRecord& a, std::string_view search);

enum class AlertStateTone : std::uint8_t { Muted, Amber, Bull };
struct AlertStateLabel {
  std::string_view english;
  AlertStateTone tone;
};
AlertStateLabel alert_state_label(const AlertRecord& a, std::int64_t now_ms);

// The symbol a card shows: the watched symbol, or PORTFOLIO / SESSION / SCHEDULE / CALENDAR.
std::string alert_symbol_label(const alerts::AlertCondition& c);

// "%H:%M:%S" in UTC, "--:--:--" outside the supported dates.
std::string format_time_hms_utc(std::int64_t ms);
// "%m-%d %H:%M" in UTC; empty outside the supported dates.
std::string format_expiry_short(std::int64_t ms);
// "%Y-%m-%d %H:%M UTC", "—" outside the supported dates.
std::string format_minute_utc(std::int64_t ms);

// ---- Row actions ----

struct AlertRowActions {
  std::vector<Uuid> remove, edit, duplicate, rearm, toggle_active;
  std::vector<std::string> show_on_chart;
  bool empty() const {
    return remove.empty() && edit.empty() && duplicate.empty() && rearm.empty() && toggle_active.empty() &&
           show_on_chart.empty();
  }
};

using AlertChange = std::variant<alerts::CreateAlert, alerts::PatchAlert, alerts::DeleteAlert>;

struct RowActionResult {
  std::vector<AlertChange> changes;  // in the order they were decided
  std::optional<Uuid> edit;          // the last edited id that still exists
  std::optional<std::string> show_on_chart;
};

// Re-arm, enable/disable, delete, duplicate, edit, show, in that order, over a copy of the list
// so a later action sees the earlier ones.
RowActionResult apply_row_actions(std::vector<AlertRecord> alerts, const AlertRowActions& actions);

// ---- Edit-alert form ----

struct AlertEditForm {
  // The alert being edited: the window changes its edited members in place, except the
  // sound and the expiry, which it edits in the forms below.
  AlertRecord alert;
  std::string sound_id = "default";
  std::int32_t year = 2026, month = 1, day = 1, hour = 0, minute = 0;
  bool never_expires = true;
};

AlertEditForm load_edit_form(const AlertRecord& a, std::int64_t now_ms);

struct ExpiryCheck {
  bool valid = false;
  std::optional<std::int64_t> expires_at;  // ms, UTC; none: never expires
};
ExpiryCheck check_expiry(const AlertEditForm& form);

// Now plus the seconds (whole seconds; the minute's seconds dropped); clears never-expires.
void set_expiry_from_now(AlertEditForm& form, std::int64_t now_ms, std::int64_t seconds);

// Days of the month in the proleptic Gregorian calendar; 28 for a month that does not exist.
std::int32_t days_in_month_or_28(std::int32_t year, std::int32_t month);

// The alert with the form's edited members written in, and a patch of every edited column.
alerts::PatchAlert apply_edit_form(const AlertRecord& a, const AlertEditForm& form,
                                   std::optional<std::int64_t> expires_at);

// A chip click: on routes the channel and drops its opt-out; off does the reverse.
void toggle_channel_chip(AlertEditForm& form, const Uuid& channel);

inline constexpr std::string_view kSoundIds[] = {"default", "ping", "chime", "bell", "urgent"};

// ---- Symbol field suggestions ----

// The built-in instruments the symbol field suggests.
using AssetSuggestion = market::SuggestedSymbol;
std::span<const AssetSuggestion> builtin_asset_list();
// Ticker + "USDT" for crypto, the ticker itself otherwise.
std::string asset_symbol(const AssetSuggestion& a);
// The rows shown for a class filter (empty: all) and the normalised query (trimmed, upper case).
std::vector<const AssetSuggestion*> asset_suggestions(std::string_view class_filter, std::string_view query);

}  // namespace korvane::windows
