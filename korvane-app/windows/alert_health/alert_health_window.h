#pragma once
// Alert Health: every alert with how often it fired over the last 24 hours or 30 days, its
// rate per day and a class (Dormant, Chatty, Healthy); bulk enable, disable and delete.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

enum class AlertHealthSort : std::uint8_t { MostFires = 0, FewestFires = 1, OldestFirst = 2, NameAsc = 3 };
enum class HealthClass : std::uint8_t { Healthy = 0, Dormant = 1, Chatty = 2 };

struct AlertHealthState {
  bool open = false;
  AlertHealthSort sort = AlertHealthSort::MostFires;
  bool thirty_days = false;
  bool confirm_delete = false;
  std::set<kit::Uuid> selected;
};

struct AlertHealthRow {
  alerts::AlertRecord alert;
  std::optional<std::int64_t> last_fire;
  std::uint32_t fires_24h = 0;
  std::uint32_t fires_30d = 0;
  HealthClass health = HealthClass::Healthy;
};

// One row per alert in list order, then sorted (stable) by the state's order.
std::vector<AlertHealthRow> alert_health_rows(const std::vector<alerts::AlertRecord>& alerts,
                                              const std::vector<alerts::FiredAlert>& fires, std::int64_t now_ms,
                                              AlertHealthSort sort, bool thirty_days);
// "{n}/day": one decimal from 1 up, two below.
std::string fire_rate_text(std::uint32_t fires_30d, ui::Language lang);

// What the user asked for this frame; the App changes the alerts.
struct AlertHealthActions {
  std::optional<bool> set_active;     // enable / disable the selection
  std::vector<kit::Uuid> delete_ids;  // confirmed deletion of the selection
  std::optional<std::string> show_symbol;
};

// Draws the window while `state.open`; selection, sort and confirmation change in place.
AlertHealthActions alert_health_window(AlertHealthState& state, const std::vector<alerts::AlertRecord>& alerts,
                                       const std::vector<alerts::FiredAlert>& fires, std::int64_t now_ms,
                                       const ui::ThemeColors& colors, ui::Language lang);

}  // namespace korvane::windows
