#pragma once
// The process-wide lists of the user's indicator scripts: the pinned ones (drawn on every
// chart) and the library offered by the chart's indicator picker. Readers take copies, so no
// lock is held while a script runs or anything is drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::kit {
class Clock;
}

namespace korvane::app {

struct CustomIndicatorEntry {
  std::string id;  // 36-character UUID text
  std::string name;
  std::string source;
  std::int64_t stamped_at_ms = 0;
  float pane_height = 60.0f;
  friend bool operator==(const CustomIndicatorEntry&, const CustomIndicatorEntry&) = default;
};

// One row of the user's indicator scripts as the scripts workspace hands them over.
struct CustomIndicatorScriptRow {
  std::string id;
  std::string name;
  std::string source;
};

void activate_custom_indicator(std::string id, std::string name, std::string source);
void deactivate_custom_indicator(const std::string& id);
std::vector<CustomIndicatorEntry> active_custom_indicators();
bool is_custom_indicator_active(const std::string& id);
// Clamped to 24..240; nothing happens for an id that is not pinned.
void set_custom_indicator_pane_height(const std::string& id, float height);
// The library lists names only: an entry's source stays empty until it has been read.
std::vector<CustomIndicatorEntry> custom_indicator_library();
void publish_custom_indicator_library(const std::vector<CustomIndicatorScriptRow>& rows);
// A pin of a library entry whose source is not read yet: the application takes the ids once
// per frame, reads each source and pins the script.
void request_custom_indicator_pin(const std::string& id);
std::vector<std::string> take_custom_indicator_pin_requests();

// Tests: the wall clock the stamps come from (null: the system clock), and empty lists.
void set_custom_indicator_clock(std::shared_ptr<const kit::Clock> clock);
void reset_custom_indicator_registry();

}  // namespace korvane::app
