#include "korvane-app/docking/dock_state.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

namespace korvane::docking {

Node Node::leaf(std::vector<PanelId> tabs, uint64_t active) {
  Node n;
  n.kind = NodeKind::Leaf;
  n.tabs = std::move(tabs);
  n.active = active;
  return n;
}

Node Node::split(NodeKind kind, float fraction) {
  Node n;
  n.kind = kind;
  n.fraction = fraction;
  return n;
}

DockState DockState::with_tabs(std::vector<PanelId> tabs) {
  DockState d;
  Surface s;
  s.kind = SurfaceKind::Main;
  s.tree.nodes.push_back(Node::leaf(std::move(tabs)));
  d.surfaces.push_back(std::move(s));
  return d;
}

// ---- writer ----

namespace {

kit::JsonValue point_value(float x, float y) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("x", kit::JsonValue(x));
  o.set("y", kit::JsonValue(y));
  return o;
}

kit::JsonValue opt_u64(const std::optional<uint64_t>& v) { return v ? kit::JsonValue(*v) : kit::JsonValue(); }

kit::JsonValue node_value(const Node& n) {
  kit::JsonValue data = kit::JsonValue::object();
  data.set("rect", rect_to_value(n.rect));
  std::string_view tag;
  switch (n.kind) {
    case NodeKind::Empty:
      return kit::JsonValue("Empty");
    case NodeKind::Leaf: {
      tag = "Leaf";
      data.set("viewport", rect_to_value(n.viewport));
      kit::JsonValue tabs = kit::JsonValue::array();
      for (const PanelId& p : n.tabs) tabs.push(panel_kind_to_value(p));
      data.set("tabs", std::move(tabs));
      data.set("active", kit::JsonValue(n.active));
      data.set("scroll", kit::JsonValue(n.scroll));
      break;
    }
    case NodeKind::Vertical:
    case NodeKind::Horizontal:
      tag = n.kind == NodeKind::Vertical ? "Vertical" : "Horizontal";
      data.set("fraction", kit::JsonValue(n.fraction));
      break;
  }
  kit::JsonValue o = kit::JsonValue::object();
  o.set(tag, std::move(data));
  return o;
}

kit::JsonValue window_state_value(const WindowState& w) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("screen_rect", w.screen_rect ? rect_to_value(*w.screen_rect) : kit::JsonValue());
  o.set("dragged", kit::JsonValue(w.dragged));
  o.set("next_position", w.next_position ? point_value(w.next_position->x, w.next_position->y) : kit::JsonValue());
  o.set("next_size", w.next_size ? point_value(w.next_size->x, w.next_size->y) : kit::JsonValue());
  o.set("new", kit::JsonValue(w.is_new));
  return o;
}

kit::JsonValue surface_value(const Surface& s) {
  switch (s.kind) {
    case SurfaceKind::Main: {
      kit::JsonValue o = kit::JsonValue::object();
      o.set("Main", dock_tree_to_value(s.tree));
      return o;
    }
    case SurfaceKind::Window: {
      kit::JsonValue pair = kit::JsonValue::array();
      pair.push(dock_tree_to_value(s.tree));
      pair.push(window_state_value(s.window));
      kit::JsonValue o = kit::JsonValue::object();
      o.set("Window", std::move(pair));
      return o;
    }
    case SurfaceKind::Empty:
      break;
  }
  return kit::JsonValue("Empty");
}

}  // namespace

kit::JsonValue rect_to_value(const Rect& r) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("min", point_value(r.min.x, r.min.y));
  o.set("max", point_value(r.max.x, r.max.y));
  return o;
}

kit::JsonValue dock_tree_to_value(const Tree& t) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::JsonValue nodes = kit::JsonValue::array();
  for (const Node& n : t.nodes) nodes.push(node_value(n));
  o.set("nodes", std::move(nodes));
  o.set("focused_node", opt_u64(t.focused_node));
  return o;
}

kit::JsonValue dock_state_to_value(const DockState& d) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::JsonValue surfaces = kit::JsonValue::array();
  for (const Surface& s : d.surfaces) surfaces.push(surface_value(s));
  o.set("surfaces", std::move(surfaces));
  o.set("focused_surface", opt_u64(d.focused_surface));
  kit::JsonValue menu = kit::JsonValue::object();
  menu.set("close_button", kit::JsonValue(d.translations.tab_context_menu.close_button));
  menu.set("eject_button", kit::JsonValue(d.translations.tab_context_menu.eject_button));
  kit::JsonValue window = kit::JsonValue::object();
  window.set("close_button_tooltip", kit::JsonValue(d.translations.window.close_button_tooltip));
  kit::JsonValue tr = kit::JsonValue::object();
  tr.set("tab_context_menu", std::move(menu));
  tr.set("window", std::move(window));
  o.set("translations", std::move(tr));
  return o;
}

// ---- readers ----

namespace {

template <class T>
using Result = std::expected<T, kit::JsonError>;

// A never laid-out rectangle has infinite corners, which the writer stores as null: a
// null coordinate of a rectangle's corner reads back as that corner's infinity.
Result<Pos2> read_corner(const kit::JsonValue& v, kit::JsonSource src, float null_as) {
  auto coord = [null_as](const kit::JsonValue& c, kit::JsonSource s) -> Result<float> {
    if (c.is_null()) return null_as;
    return kit::decode<float>(c, s);
  };
  kit::RecordReader r(v, src, "Pos2", 2);
  Pos2 p;
  p.x = r.field_with("x", coord);
  p.y = r.field_with("y", coord);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

template <class T>
Result<T> read_xy(const kit::JsonValue& v, kit::JsonSource src, std::string_view name) {
  kit::RecordReader r(v, src, name, 2);
  T p;
  p.x = r.field<float>("x");
  p.y = r.field<float>("y");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

Result<Rect> read_rect(const kit::JsonValue& v, kit::JsonSource src) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  kit::RecordReader r(v, src, "Rect", 2);
  Rect rect;
  rect.min = r.field_with("min", [](const kit::JsonValue& c, kit::JsonSource s) { return read_corner(c, s, inf); });
  rect.max = r.field_with("max", [](const kit::JsonValue& c, kit::JsonSource s) { return read_corner(c, s, -inf); });
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return rect;
}

}  // namespace

std::expected<Rect, kit::JsonError> json_decode(std::type_identity<Rect>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return read_rect(v, src);
}
std::expected<Pos2, kit::JsonError> json_decode(std::type_identity<Pos2>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return read_xy<Pos2>(v, src, "Pos2");
}
std::expected<Vec2, kit::JsonError> json_decode(std::type_identity<Vec2>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return read_xy<Vec2>(v, src, "Vec2");
}

namespace {

Result<WindowState> read_window_state(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "WindowState", 5);
  WindowState w;
  w.screen_rect = r.optional_field<Rect>("screen_rect");
  w.dragged = r.field<bool>("dragged");
  w.next_position = r.optional_field<Pos2>("next_position");
  w.next_size = r.optional_field<Vec2>("next_size");
  w.is_new = r.field<bool>("new");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return w;
}

constexpr std::array<std::string_view, 4> kNodeNames{"Empty", "Leaf", "Vertical", "Horizontal"};
constexpr std::array<std::string_view, 3> kSurfaceNames{"Empty", "Main", "Window"};

Result<Node> read_node(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kNodeNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  Node n;
  n.kind = static_cast<NodeKind>(*idx);
  if (n.kind == NodeKind::Empty) {
    if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
    return n;
  }
  if (!tag->data)
    return std::unexpected(kit::custom_error(v, src, "invalid type: unit variant, expected struct variant"));
  const kit::JsonValue& data = *tag->data;
  if (!data.is_object()) return std::unexpected(kit::invalid_type(data, src, "struct variant"));
  kit::RecordReader r(data, src, tag->name, n.kind == NodeKind::Leaf ? 5 : 2);
  n.rect = r.field_with("rect", read_rect);
  if (n.kind == NodeKind::Leaf) {
    n.viewport = r.field_with("viewport", read_rect);
    n.tabs = r.field<std::vector<PanelId>>("tabs");
    n.active = r.field<uint64_t>("active");
    // Null (a non-finite value written out) reads back; the layout falls back where it is used.
    n.scroll = r.field_with("scroll", [](const kit::JsonValue& e, kit::JsonSource s) {
      return kit::decode_f32_or_null(e, s, std::numeric_limits<float>::quiet_NaN());
    });
  } else {
    n.fraction = r.field_with("fraction", [](const kit::JsonValue& e, kit::JsonSource s) {
      return kit::decode_f32_or_null(e, s, std::numeric_limits<float>::quiet_NaN());
    });
  }
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return n;
}

Result<std::vector<Node>> read_node_list(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<Node> out;
  out.reserve(v.size());
  for (const kit::JsonValue& e : v.items()) {
    auto n = read_node(e, src);
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(std::move(*n));
  }
  return out;
}

Result<Surface> read_surface(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kSurfaceNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  Surface s;
  s.kind = static_cast<SurfaceKind>(*idx);
  switch (s.kind) {
    case SurfaceKind::Empty:
      if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
      return s;
    case SurfaceKind::Main: {
      auto data = kit::expect_newtype_data(*tag, v, src);
      if (!data) return std::unexpected(std::move(data.error()));
      auto t = read_dock_tree(**data, src);
      if (!t) return std::unexpected(std::move(t.error()));
      s.tree = std::move(*t);
      return s;
    }
    case SurfaceKind::Window: {
      if (!tag->data)
        return std::unexpected(kit::custom_error(v, src, "invalid type: unit variant, expected tuple variant"));
      const kit::JsonValue& data = *tag->data;
      if (!data.is_array()) return std::unexpected(kit::invalid_type(data, src, "tuple variant Surface::Window"));
      if (data.size() < 2)
        return std::unexpected(kit::invalid_length(data.size(), "tuple variant Surface::Window with 2 elements",
                                                   src == kit::JsonSource::Text ? data.end_pos() : kit::JsonPos{}));
      if (data.size() > 2) return std::unexpected(kit::invalid_length(data.size(), "fewer elements in array"));
      auto t = read_dock_tree(data.items()[0], src);
      if (!t) return std::unexpected(std::move(t.error()));
      auto w = read_window_state(data.items()[1], src);
      if (!w) return std::unexpected(std::move(w.error()));
      s.tree = std::move(*t);
      s.window = std::move(*w);
      return s;
    }
  }
  return s;
}

}  // namespace

std::expected<std::optional<Vec2>, kit::JsonError> read_optional_vec2(const kit::JsonValue& v, kit::JsonSource src) {
  if (v.is_null()) return std::optional<Vec2>{};
  auto r = read_xy<Vec2>(v, src, "Vec2");
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<Vec2>{*r};
}

std::expected<Tree, kit::JsonError> read_dock_tree(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "Tree", 2);
  Tree t;
  t.nodes = r.field_with("nodes", read_node_list);
  t.focused_node = r.optional_field<uint64_t>("focused_node");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return t;
}

std::expected<std::vector<Surface>, kit::JsonError> read_dock_surface_list(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<Surface> out;
  out.reserve(v.size());
  for (const kit::JsonValue& e : v.items()) {
    auto s = read_surface(e, src);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<TabContextMenuTranslations, kit::JsonError> read_tab_context_menu_translations(const kit::JsonValue& v,
                                                                                             kit::JsonSource src) {
  kit::RecordReader r(v, src, "TabContextMenuTranslations", 2);
  TabContextMenuTranslations t;
  t.close_button = r.field<std::string>("close_button");
  t.eject_button = r.field<std::string>("eject_button");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return t;
}

std::expected<WindowTranslations, kit::JsonError> read_window_translations(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  kit::RecordReader r(v, src, "WindowTranslations", 1);
  WindowTranslations t;
  t.close_button_tooltip = r.field<std::string>("close_button_tooltip");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return t;
}

std::expected<Translations, kit::JsonError> read_dock_translations(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "Translations", 2);
  Translations t;
  t.tab_context_menu = r.field_with("tab_context_menu", read_tab_context_menu_translations);
  t.window = r.field_with("window", read_window_translations);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return t;
}

std::expected<DockState, kit::JsonError> read_dock_state(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "DockState", 3);
  DockState d;
  d.surfaces = r.field_with("surfaces", read_dock_surface_list);
  d.focused_surface = r.optional_field<uint64_t>("focused_surface");
  d.translations = r.field_with("translations", read_dock_translations);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return d;
}

std::expected<DockState, kit::JsonError> json_decode(std::type_identity<DockState>, const kit::JsonValue& v,
                                                     kit::JsonSource src) {
  return read_dock_state(v, src);
}

}  // namespace korvane::docking
