#pragma once
// Identity of a dock panel: one of the kinds of panel_kinds.h and, for the kinds that can be
// open several times, an instance number (a chart's instance is its chart id).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "korvane-app/docking/panel_kinds.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::docking {

// clang-format off
enum class PanelKind : uint32_t {
#define KORVANE_PANEL_KIND_ENUM(kind, ...) kind,
  KORVANE_PANEL_KINDS(KORVANE_PANEL_KIND_ENUM)
#undef KORVANE_PANEL_KIND_ENUM
  None,  // no panel, where an optional identity is stored inline
};
// clang-format on
inline constexpr uint32_t kPanelKindCount = static_cast<uint32_t>(PanelKind::None);

enum class MenuGroup : std::uint8_t { Charts, Trading, OrderFlow, Market, Account, Tools };

// A kind's row as the layers below the windows see it (everything but the body).
struct PanelKindInfo {
  PanelKind kind = PanelKind::None;
  std::string_view key;            // stable key: the stored name and the GUI id's suffix
  std::uint16_t title_key = 0;     // UI text of the tab title; 0: the English title everywhere
  std::string_view english_title;  // tab title in English
  std::string_view display_name;   // English name in menus and floating windows
  bool multiple = false;           // may be open several times (instance numbers)
  MenuGroup group = MenuGroup::Tools;
  std::uint8_t view_menu = 0;  // place in the View menu, from 1; 0: not listed there
  bool floating_menu = false;  // also listed in a floating workspace's View menu
};

// clang-format off
inline constexpr std::array<PanelKindInfo, kPanelKindCount> kPanelKinds{{
#define KORVANE_PANEL_KIND_INFO(kind, key, title_key, title, display, multiple, group, view, floating, body, record) \
  {PanelKind::kind, key, title_key, title, std::string_view(display).empty() ? title : display, multiple, \
   MenuGroup::group, view, floating},
  KORVANE_PANEL_KINDS(KORVANE_PANEL_KIND_INFO)
#undef KORVANE_PANEL_KIND_INFO
}};
// clang-format on

inline constexpr PanelKindInfo kNoPanelKind{};

// The row of a kind; None and kinds out of range get an empty row.
constexpr const PanelKindInfo& panel_kind_info(PanelKind k) {
  const auto i = static_cast<uint32_t>(k);
  return i < kPanelKindCount ? kPanelKinds[i] : kNoPanelKind;
}

constexpr bool has_instance(PanelKind k) { return panel_kind_info(k).multiple; }

struct PanelId {
  PanelKind kind = PanelKind::None;
  uint32_t instance = 0;  // meaningful for the kinds open several times only

  static constexpr PanelId none() { return {}; }
  constexpr bool is_none() const { return kind == PanelKind::None; }
  friend constexpr bool operator==(const PanelId& a, const PanelId& b) {
    return a.kind == b.kind && (!has_instance(a.kind) || a.instance == b.instance);
  }
};

constexpr PanelId chart_panel(uint32_t chart_id) { return {PanelKind::Chart, chart_id}; }
constexpr PanelId panel(PanelKind k, uint32_t instance = 0) { return {k, has_instance(k) ? instance : 0}; }

// Hash that follows equality: the instance counts only for the kinds open several times.
struct PanelIdHash {
  size_t operator()(const PanelId& p) const noexcept {
    uint64_t h = static_cast<uint64_t>(p.kind) * 0x9E3779B97F4A7C15ull;
    if (has_instance(p.kind)) h ^= (static_cast<uint64_t>(p.instance) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

// The kinds the View menu lists, in its order (the rows' places); each click on a kind open
// several times takes a fresh instance.
std::span<const PanelKind> view_menu_kinds();

// Stored name ("Chart", "OrderBook", "Dom", ...); kind None gives "". Titles and display names
// are the panel registry's.
std::string_view panel_stored_name(PanelKind k);

// Stored form: a string for single-instance kinds, {"Chart": 3} for the others.
kit::JsonValue panel_kind_to_value(const PanelId& p);
std::expected<PanelId, kit::JsonError> read_panel_kind_value(const kit::JsonValue& v, kit::JsonSource src);
// The tagged form's one member: key among the multi-instance names, value a u32.
std::expected<PanelId, kit::JsonError> panel_kind_variant_id(std::string_view key, const kit::JsonValue& value,
                                                             const kit::JsonValue& at, kit::JsonSource src);

std::expected<PanelId, kit::JsonError> json_decode(std::type_identity<PanelId>, const kit::JsonValue& v,
                                                   kit::JsonSource src);

}  // namespace korvane::docking

template <>
struct std::hash<korvane::docking::PanelId> : korvane::docking::PanelIdHash {};
