#include "korvane-app/state/settings_snapshot.h"

#include <limits>

#include "korvane-core/kit/json_writer.h"

namespace korvane::state {

namespace {

using Section = std::optional<kit::JsonValue> SettingsSnapshot::*;
constexpr std::array<Section, 11> kSectionFields = {
    &SettingsSnapshot::theme,       &SettingsSnapshot::panel_settings, &SettingsSnapshot::filters,
    &SettingsSnapshot::workspaces,  &SettingsSnapshot::charts,         &SettingsSnapshot::watchlist,
    &SettingsSnapshot::default_qty, &SettingsSnapshot::keybinds,       &SettingsSnapshot::window_geometries,
    &SettingsSnapshot::screener,    &SettingsSnapshot::news};

std::expected<int32_t, kit::JsonError> version_value(const kit::JsonValue& v) {
  return kit::decode<int32_t>(v, kit::JsonSource::Text);
}

}  // namespace

std::optional<kit::JsonValue>& snapshot_section(SettingsSnapshot& s, size_t index) {
  return s.*kSectionFields.at(index);
}
const std::optional<kit::JsonValue>& snapshot_section(const SettingsSnapshot& s, size_t index) {
  return s.*kSectionFields.at(index);
}

std::expected<SettingsSnapshot, kit::JsonError> parse_settings_snapshot(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "SettingsSnapshot", 12);
  SettingsSnapshot s;
  s.schema_version = r.field<int32_t>("schema_version");
  for (size_t i = 0; i < kSnapshotSections.size(); ++i) {
    auto section = r.optional_field<kit::JsonValue>(kSnapshotSections[i]);
    if (section) s.*kSectionFields[i] = std::move(*section).to_tree();
  }
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

std::expected<SettingsSnapshot, kit::JsonError> json_decode(std::type_identity<SettingsSnapshot>,
                                                            const kit::JsonValue& v, kit::JsonSource src) {
  return parse_settings_snapshot(v, src);
}

std::expected<SettingsSnapshot, kit::JsonError> read_settings_snapshot(std::string_view text) {
  return kit::read_json_text<SettingsSnapshot>(text);
}

std::expected<int32_t, kit::JsonError> peek_schema_version(const kit::JsonValue& v) {
  if (v.is_array()) {
    // The positional form carries the version first; peeking only objects would let an
    // array-form file of a newer build through the gate.
    if (v.size() == 0) return std::unexpected(kit::invalid_length(0, "struct SchemaPeek with 1 element", v.end_pos()));
    return version_value(v.items()[0]);
  }
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, kit::JsonSource::Text, "struct SchemaPeek"));
  const kit::JsonValue* found = nullptr;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v.keys()[i] != "schema_version") continue;
    if (found) return std::unexpected(kit::duplicate_field("schema_version", v.key_end_pos(i)));
    found = &v.items()[i];
  }
  if (!found) return 0;
  return version_value(*found);
}

std::string write_settings_snapshot(const SettingsSnapshot& s) {
  std::string out = "{\n  \"schema_version\": ";
  out += std::to_string(s.schema_version);
  for (size_t i = 0; i < kSnapshotSections.size(); ++i) {
    const auto& section = s.*kSectionFields[i];
    if (!section) continue;
    out += ",\n  ";
    kit::append_json_string(out, kSnapshotSections[i]);
    out += ": ";
    // Nested lines one level deeper; strings never hold a raw newline, so this is safe.
    const std::string body = kit::to_json_text(*section, kit::JsonStyle::Pretty);
    out.reserve(out.size() + body.size() + body.size() / 8);
    for (char c : body) {
      out += c;
      if (c == '\n') out += "  ";
    }
  }
  out += "\n}";
  return out;
}

kit::JsonValue settings_snapshot_to_value(const SettingsSnapshot& s) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("schema_version", s.schema_version);
  for (size_t i = 0; i < kSnapshotSections.size(); ++i)
    if (const auto& section = s.*kSectionFields[i]) obj.set(kSnapshotSections[i], *section);
  return obj;
}

}  // namespace korvane::state
