#pragma once
// The dock layout of one workspace as pure data: surfaces (0 = the main area, others
// windows detached inside the main window), each a binary tree of nodes stored by
// position (children of node i at 2i+1 and 2i+2), leaves holding panel tabs. Plus its
// stored JSON form, read strictly in object or positional form.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::docking {

struct Pos2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Pos2&, const Pos2&) = default;
};
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};
struct Rect {
  Pos2 min;
  Pos2 max;
  // The rectangle of a node not laid out since it was created: min at +inf, max at -inf.
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr bool contains(Pos2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class NodeKind : uint8_t { Empty, Leaf, Vertical, Horizontal };

// A stored tab this build cannot read (a later build's panel, a value of the wrong kind): not
// shown, written back as stored at its place among the leaf's tabs (`at`).
struct KeptTab {
  kit::JsonValue raw;
  std::size_t at = 0;
  std::string error;  // why it did not read, for the start-up notice
  friend bool operator==(const KeptTab&, const KeptTab&) = default;
};
// A stored `active` that named a kept tab, and the shown tab it took: written back while the
// leaf still shows that one.
struct KeptActive {
  uint64_t stored = 0;
  uint64_t took = 0;
  friend bool operator==(const KeptActive&, const KeptActive&) = default;
};

// Between an index into a list's shown entries and its index in the stored list, which also
// holds the kept entries (`kept_at`: their stored places, ascending). A stored index that names
// a kept entry takes the shown entry after it (or the last) and is itself kept.
uint64_t stored_index(uint64_t shown, std::span<const std::size_t> kept_at, const std::optional<KeptActive>& kept);
uint64_t shown_index(uint64_t stored, std::span<const std::size_t> kept_at, std::size_t shown_count,
                     std::optional<KeptActive>& kept);

// One node; the members that a kind does not use keep their defaults.
struct Node {
  NodeKind kind = NodeKind::Empty;
  Rect rect = Rect::nothing();
  // Leaf
  Rect viewport = Rect::nothing();
  std::vector<PanelId> tabs;
  uint64_t active = 0;  // into `tabs`; stored as the index among the kept tabs too
  float scroll = 0.0f;
  std::vector<KeptTab> kept_tabs;
  std::optional<KeptActive> kept_active;
  // Vertical (first child on top) and Horizontal (first child on the left)
  float fraction = 0.5f;
  // The stored text of `scroll` (a leaf) or `fraction` (a split) beyond the float range: the
  // layout falls back from it (NaN) and it is written back while the value is still NaN.
  std::optional<kit::JsonValue> kept_hint;

  static Node leaf(std::vector<PanelId> tabs, uint64_t active = 0);
  static Node split(NodeKind kind, float fraction);
  bool is_leaf() const { return kind == NodeKind::Leaf; }
  bool is_split() const { return kind == NodeKind::Vertical || kind == NodeKind::Horizontal; }
  bool is_empty() const { return kind == NodeKind::Empty; }
  friend bool operator==(const Node&, const Node&) = default;
};

struct Tree {
  std::vector<Node> nodes;
  std::optional<uint64_t> focused_node;
  friend bool operator==(const Tree&, const Tree&) = default;
};

struct WindowState {
  std::optional<Rect> screen_rect;
  bool dragged = false;
  std::optional<Pos2> next_position;
  std::optional<Vec2> next_size;
  bool is_new = true;  // stored as "new"
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

enum class SurfaceKind : uint8_t { Empty, Main, Window };

struct Surface {
  SurfaceKind kind = SurfaceKind::Empty;
  Tree tree;           // Main and Window
  WindowState window;  // Window
  friend bool operator==(const Surface&, const Surface&) = default;
};

struct TabContextMenuTranslations {
  std::string close_button = "Close";
  std::string eject_button = "Eject";
  friend bool operator==(const TabContextMenuTranslations&, const TabContextMenuTranslations&) = default;
};
struct WindowTranslations {
  std::string close_button_tooltip = "This window contains non-closable tabs.";
  friend bool operator==(const WindowTranslations&, const WindowTranslations&) = default;
};
struct Translations {
  TabContextMenuTranslations tab_context_menu;
  WindowTranslations window;
  friend bool operator==(const Translations&, const Translations&) = default;
};

struct DockState {
  std::vector<Surface> surfaces;
  std::optional<uint64_t> focused_surface;
  Translations translations;

  // One Main surface whose tree is one leaf with these tabs (active 0), nothing focused.
  static DockState with_tabs(std::vector<PanelId> tabs);
  friend bool operator==(const DockState&, const DockState&) = default;
};

// ---- stored form ----

kit::JsonValue dock_state_to_value(const DockState& d);
kit::JsonValue dock_tree_to_value(const Tree& t);

std::expected<DockState, kit::JsonError> read_dock_state(const kit::JsonValue& v, kit::JsonSource src);
std::expected<Tree, kit::JsonError> read_dock_tree(const kit::JsonValue& v, kit::JsonSource src);

std::expected<Rect, kit::JsonError> json_decode(std::type_identity<Rect>, const kit::JsonValue& v, kit::JsonSource src);
std::expected<Pos2, kit::JsonError> json_decode(std::type_identity<Pos2>, const kit::JsonValue& v, kit::JsonSource src);
std::expected<Vec2, kit::JsonError> json_decode(std::type_identity<Vec2>, const kit::JsonValue& v, kit::JsonSource src);
// So that RecordReader::field<DockState>(...) and decode<DockState>(...) find the reader.
std::expected<DockState, kit::JsonError> json_decode(std::type_identity<DockState>, const kit::JsonValue& v,
                                                     kit::JsonSource src);

}  // namespace korvane::docking
