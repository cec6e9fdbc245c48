/*
 * Converts panel ids to their stored JSON form and back, and supplies the ordered kinds of the
 * View menu. The tables are built at compile time from the rows of kPanelKinds, so a new row
 * reaches them without edits here. Writing picks the form by has_instance, while reading picks it
 * by the JSON type, sending objects through panel_kind_variant_id.
 */
#include "korvane-app/docking/panel_id.h"

#include <array>
#include <string>

namespace korvane::docking {
namespace {

constexpr std::size_t kTaggedCount = [] {
  std::size_t n = 0;
  for (const PanelKindInfo& row : kPanelKinds) n += row.multiple ? 1 : 0;
  return n;
}();

// The kinds with an instance, which store as {"Chart": 3}, and their names for the tag match.
constexpr std::array<PanelKind, kTaggedCount> kTaggedKinds = [] {
  std::array<PanelKind, kTaggedCount> out{};
  std::size_t n = 0;
  for (const PanelKindInfo& row : kPanelKinds)
    if (row.multiple) out[n++] = row.kind;
  return out;
}();
// Parallel to kTaggedKinds: the same index must mean the same kind in both, since the reader
// matches a name here and takes the kind there.
constexpr std::array<std::string_view, kTaggedCount> kTaggedNames = [] {
  std::array<std::string_view, kTaggedCount> out{};
  for (std::size_t i = 0; i < kTaggedCount; ++i) out[i] = panel_kind_info(kTaggedKinds[i]).key;
  return out;
}();

constexpr std::size_t kViewMenuCount = [] {
  std::size_t n = 0;
  for (const docking::PanelKindInfo& row : docking::kPanelKinds) n += row.view_menu != 0 ? 1 : 0;
  return n;
}();

// Ordered by place, not by row: Tape (2) comes before Dom (3) although its row is later. A gap in
// the places adds nothing, and the loop ends once every counted row is in.
constexpr std::array<docking::PanelKind, kViewMenuCount> kViewMenu = [] {
  std::array<docking::PanelKind, kViewMenuCount> out{};
  std::size_t n = 0;
  for (std::uint8_t place = 1; n < kViewMenuCount; ++place)
    for (const docking::PanelKindInfo& row : docking::kPanelKinds)
      if (row.view_menu == place) out[n++] = row.kind;
  return out;
}();

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const PanelKind> view_menu_kinds() { return kViewMenu; }

std::string_view panel_stored_name(PanelKind k) { return panel_kind_info(k).key; }

kit::JsonValue panel_kind_to_value(const PanelId& p) {
  const std::string_view name = panel_stored_name(p.kind);
  if (!has_instance(p.kind)) return kit::JsonValue(name);
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set(name, kit::JsonValue(p.instance));
  return obj;
}

std::expected<PanelId, kit::JsonError> panel_kind_variant_id(std::string_view key, const kit::JsonValue& value,
                                                             const kit::JsonValue& at, kit::JsonSource src) {
  // "Dom" is the third row open several times, so it matches index 2 and kTaggedKinds[2] gives the
  // kind back.
  auto idx = kit::match_variant(key, at, src, kTaggedNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  auto inst = kit::decode<uint32_t>(value, src);
  if (!inst) return std::unexpected(std::move(inst.error()));
  return PanelId{kTaggedKinds[*idx], *inst};
}

std::expected<PanelId, kit::JsonError> read_panel_kind_value(const kit::JsonValue& v, kit::JsonSource src) {
  // Other kinds open several times do read from a bare name, with instance 0: "Tape" gives Tape 0.
  if (v.is_string()) {
    const std::string& s = v.as_string();
    // A bare "Chart" is refused: a chart without its id names no chart.
    for (const PanelKindInfo& row : kPanelKinds)
      if (row.kind != PanelKind::Chart && row.key == s) return PanelId{row.kind, 0};
    return std::unexpected(kit::custom_error(v, src, "unknown panel variant: " + s));
  }
  if (v.is_object()) {
    auto tag = kit::read_enum_tag(v, src);
    if (!tag) return std::unexpected(std::move(tag.error()));
    return panel_kind_variant_id(tag->name, *tag->data, v, src);
  }
  return std::unexpected(kit::invalid_type(v, src, "string or map"));
}

std::expected<PanelId, kit::JsonError> json_decode(std::type_identity<PanelId>, const kit::JsonValue& v,
                                                   kit::JsonSource src) {
  return read_panel_kind_value(v, src);
}

}  // namespace korvane::docking
