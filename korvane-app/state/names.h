/*
 * Holds the value types behind the named settings, each with a reader that can fail and, for most,
 * a writer that cannot report failure. An enum value is a position in a name table, so an enum and
 * its table have to change together. Types with data pair a kind with fields that count for one
 * kind only, and their equality still compares those fields.
 */
#pragma once
// Enumerations the settings store by name: a string for a case without data, or an object
// with one member (the name) holding the data. Names are matched exactly.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::state {

// Timeframe: "M15", {"M15": null}, {"CustomMinutes": 7}. A custom count of 0 is refused: it
// would make a zero-length bar.
std::expected<market::Timeframe, kit::JsonError> timeframe_from_value(const kit::JsonValue& v, kit::JsonSource src);
// Gives a string for a plain kind and a one-member object holding the count for a custom one.
kit::JsonValue timeframe_to_value(market::Timeframe tf);

// UI language, values 0..4 in table order.
enum class Language : uint8_t { English, Arabic, Spanish, French, German };
// Indexed by Language, so "French" sits at 3. It is shared because the bundle writer takes the
// stored name straight from it.
inline constexpr std::array<std::string_view, 5> kLanguageNames = {"English", "Arabic", "Spanish", "French", "German"};
std::expected<Language, kit::JsonError> language_from_value(const kit::JsonValue& v, kit::JsonSource src);

// Equality includes the zone even for System and Utc, so code that switches away from Iana should
// clear it if the mode is to equal a default one.
struct TimezoneMode {
  enum class Kind : uint8_t { System, Utc, Iana } kind = Kind::System;
  std::string zone;  // Iana only; not validated here
  friend bool operator==(const TimezoneMode&, const TimezoneMode&) = default;
};
std::expected<TimezoneMode, kit::JsonError> timezone_mode_from_value(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue timezone_mode_to_value(const TimezoneMode& m);

// Without enumerators, an action is just its position in kKeybindActionNames, 0 to 29. The fixed
// underlying type makes casting such a number well defined.
enum class KeybindAction : uint8_t {};
// Settings hold the name and not the number, so moving an entry changes its value at run time
// only, while renaming one makes bindings already saved under the old name unreadable.
inline constexpr std::array<std::string_view, 30> kKeybindActionNames = {"ChartZoomIn",
                                                                         "ChartZoomOut",
                                                                         "ChartFitVisible",
                                                                         "ChartScrollToLatest",
                                                                         "ChartScrollToOldest",
                                                                         "DrawingSelect",
                                                                         "DrawingTrendline",
                                                                         "DrawingHorizontal",
                                                                         "DrawingVertical",
                                                                         "DrawingRectangle",
                                                                         "DrawingFibRetracement",
                                                                         "DrawingDelete",
                                                                         "DrawingUndo",
                                                                         "DrawingRedo",
                                                                         "DrawingClearAll",
                                                                         "WorkspaceNext",
                                                                         "WorkspacePrev",
                                                                         "Workspace1",
                                                                         "Workspace2",
                                                                         "Workspace3",
                                                                         "Workspace4",
                                                                         "Workspace5",
                                                                         "PanelToggleFullscreen",
                                                                         "PanelClose",
                                                                         "BuyMarket",
                                                                         "SellMarket",
                                                                         "CancelAllOrders",
                                                                         "FocusSymbolSearch",
                                                                         "OpenAlerts",
                                                                         "OpenSettings"};
std::expected<KeybindAction, kit::JsonError> keybind_action_from_value(const kit::JsonValue& v, kit::JsonSource src);

// Key of a chord, 74 names: A..Z, Num0..Num9, F1..F12, then the named keys.
enum class KeyName : uint8_t {};
// Sizes the name table, so key_name accepts the values 0 to 73.
inline constexpr size_t kKeyNameCount = 74;
// The view points into a constant table and stays valid for the whole run. Throws for a value
// outside the table.
std::string_view key_name(KeyName k);
std::expected<KeyName, kit::JsonError> key_name_from_value(const kit::JsonValue& v, kit::JsonSource src);

// Filter date range: "Daily", "Weekly", "Monthly", "All", {"Custom": {"start_ms", "end_ms"}}.
struct FilterDateRange {
  // A default range is All although Daily is value 0, so a zero-filled kind is not the same as a
  // default one.
  enum class Kind : uint8_t { Daily, Weekly, Monthly, All, Custom } kind = Kind::All;
  // Readers leave both at 0 for the other kinds, which keeps equality meaningful.
  int64_t start_ms = 0, end_ms = 0;  // Custom only
  friend bool operator==(const FilterDateRange&, const FilterDateRange&) = default;
};
std::expected<FilterDateRange, kit::JsonError> date_range_from_value(const kit::JsonValue& v, kit::JsonSource src);
// Writes the bounds for Custom alone; those of another kind are lost.
kit::JsonValue date_range_to_value(const FilterDateRange& r);

}  // namespace korvane::state
