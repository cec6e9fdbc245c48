#pragma once
// The settings snapshot: the user's whole settings as one document, the content of
// app_state.json and of the cloud settings row. Apart from the version, each section is an
// uninterpreted value tree; each section's own reader interprets it when it is applied, so
// a section that fails to read costs only that section.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/text_parts.h"

namespace korvane::state {

// The version this build writes; files of a higher version are set aside, not read.
inline constexpr int32_t kSchemaVersion = 1;

struct SettingsSnapshot {
  SettingsSnapshot() = default;
  SettingsSnapshot(const SettingsSnapshot&) = default;
  SettingsSnapshot(SettingsSnapshot&&) noexcept = default;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = default;
  SettingsSnapshot& operator=(SettingsSnapshot&&) noexcept = default;
  // A start's snapshot is megabytes of trees: their parts are let go side by side.
  ~SettingsSnapshot();

  int32_t schema_version = kSchemaVersion;
  std::optional<kit::JsonValue> theme;              // PersistedTheme
  std::optional<kit::JsonValue> panel_settings;     // PanelBundle
  std::optional<kit::JsonValue> filters;            // Filters
  std::optional<kit::JsonValue> workspaces;         // [WorkspaceLayout]
  std::optional<kit::JsonValue> charts;             // reserved: read and handed on, never built
  std::optional<kit::JsonValue> watchlist;          // PersistedWatchlistSettings
  std::optional<kit::JsonValue> default_qty;        // {"dom", "orderbook"}
  std::optional<kit::JsonValue> keybinds;           // KeybindMap
  std::optional<kit::JsonValue> window_geometries;  // panel kind name -> SavedWindowGeometry
  std::optional<kit::JsonValue> screener;           // PersistedScreenerState
  std::optional<kit::JsonValue> news;               // PersistedNewsState
  friend bool operator==(const SettingsSnapshot&, const SettingsSnapshot&) = default;
};

// The eleven section keys in their fixed order (after "schema_version").
inline constexpr std::array<std::string_view, 11> kSnapshotSections = {
    "theme",       "panel_settings", "filters",           "workspaces", "charts", "watchlist",
    "default_qty", "keybinds",       "window_geometries", "screener",   "news"};

std::optional<kit::JsonValue>& snapshot_section(SettingsSnapshot& s, size_t index);
const std::optional<kit::JsonValue>& snapshot_section(const SettingsSnapshot& s, size_t index);

}  // namespace korvane::state

// The row of "user_settings" and the stored record: the version, then the sections.
KORVANE_ROW_FIELDS(korvane::state::SettingsSnapshot, "SettingsSnapshot") {
  v(column("schema_version"), row.schema_version);
  for (size_t i = 0; i < state::kSnapshotSections.size(); ++i)
    v(nullable(state::kSnapshotSections[i]), state::snapshot_section(row, i));
}

namespace korvane::state {

// One snapshot from a value, object form or positional form (twelve elements). Sections
// given as null are absent; a section's tree keeps one member per key in key byte order.
// A number beyond the double range stays where it is (JsonValue::out_of_range): the reader of
// its section sets aside the entry that holds it.
std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot(const kit::JsonValue& v, kit::JsonSource src);
// The same, moving the sections out of a document the caller gives up.
std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot(kit::JsonValue&& v, kit::JsonSource src);
// The same from a document read by kit::parse_json_members_as_trees, whose sections are trees
// already.
std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot_of_trees(kit::JsonValue&& v);
// The document of a snapshot's text as kit::parse_json_members_as_trees reads it, sooner.
std::expected<kit::JsonValue, kit::JsonError> parse_snapshot_text(std::string_view text);
// From text; only white space may follow the record.
std::expected<SettingsSnapshot, kit::JsonError> read_settings_snapshot(std::string_view text);

// The version a document announces before it is read in full: the "schema_version" member
// of the object form (0 when absent) or the first element of the positional form. Errors
// for a repeated key or a value that is not a signed 32-bit integer.
std::expected<int32_t, kit::JsonError> peek_schema_version(const kit::JsonValue& v);

// The file text: "schema_version" first, then the present sections in fixed order, pretty
// with two-space indent, nested keys sorted, no newline at the end.
std::string write_settings_snapshot(const SettingsSnapshot& s);
// The same text as its pieces, with some sections' texts given by `sections`: called with each
// section's index in kSnapshotSections, it either appends that section's text (at nesting level
// 1) and returns true, or returns false and the snapshot's value of it is written (when present).
using SectionTextWriter = std::function<bool(size_t section, kit::TextParts& out)>;
kit::TextParts settings_snapshot_parts(const SettingsSnapshot& s, const SectionTextWriter& sections);
// The same document as one value (object form), for the cloud upload.
kit::JsonValue settings_snapshot_to_value(const SettingsSnapshot& s);

std::expected<SettingsSnapshot, kit::JsonError> json_decode(std::type_identity<SettingsSnapshot>,
                                                            const kit::JsonValue& v, kit::JsonSource src);

}  // namespace korvane::state
