/*
 * Draws three preference choosers that write straight into the caller's value and report through
 * their result whether there is something to store. Time zones and languages are lists of
 * selectable rows built on entry, the e-mail default is a checkbox.
 */
#include "korvane-app/windows/preference_rows.h"

#include <string>

#include <imgui.h>

namespace korvane::windows {

namespace {
constexpr std::array<std::string_view, 18> kZones = {
    "America/New_York", "America/Chicago",  "America/Denver",  "America/Los_Angeles", "America/Sao_Paulo",
    "Europe/London",    "Europe/Paris",     "Europe/Berlin",   "Europe/Moscow",       "Africa/Cairo",
    "Asia/Dubai",       "Asia/Kolkata",     "Asia/Shanghai",   "Asia/Hong_Kong",      "Asia/Singapore",
    "Asia/Tokyo",       "Australia/Sydney", "Pacific/Auckland"};

bool entry(std::string_view label, bool selected) {
  // ImGui needs a terminated string, which a string_view does not promise.
  const std::string text(label);
  const bool clicked = ImGui::Selectable(text.c_str(), selected);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}
}  // namespace

bool timezone_chooser(TimezoneMode& value) {
  // Kept for the comparison at the end, so clicking the zone already set leaves the result false.
  const TimezoneMode before = value;
  if (entry("System (auto)", value.kind == TimezoneMode::Kind::System)) value = {TimezoneMode::Kind::System, {}};
  if (entry("UTC", value.kind == TimezoneMode::Kind::Utc)) value = {TimezoneMode::Kind::Utc, {}};
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  // Both kind and name must match, since the name only counts for the Iana kind.
  for (std::string_view zone : kZones)
    if (entry(zone, value.kind == TimezoneMode::Kind::Iana && value.zone == zone))
      value = {TimezoneMode::Kind::Iana, std::string(zone)};
  return value != before;
}

bool language_chooser(ui::Language& value) {
  bool picked = false;
  for (int l = 0; l < ui::kLanguageCount; ++l) {
    const auto lang = static_cast<ui::Language>(l);
    // The index after "##" is hidden and keeps the row ids distinct whatever the native names are.
    const std::string label = std::string(ui::language_native_name(lang)) + "##lang" + std::to_string(l);
    if (entry(label, value == lang)) {
      value = lang;
      picked = true;
    }
  }
  return picked;
}

bool email_alerts_default_checkbox(bool& value, ui::Language lang) {
  bool copy = value;
  const std::string label(ui::tr_text("Email alerts (global default)", lang));
  if (!ImGui::Checkbox(label.c_str(), &copy)) return false;
  value = copy;
  return true;
}

}  // namespace korvane::windows
