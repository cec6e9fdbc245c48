/*
 * Converts a dock layout to and from JSON and builds fresh nodes and single-surface docks. Reading
 * runs from read_dock_state through the DockState row to read_surface, then through the Tree row
 * to read_node, and writing takes the same rows back through surface_value and node_value. Each
 * KORVANE_ROW_FIELDS list serves both directions, so a changed column changes the reader and the
 * writer together. Data that cannot be used as stored (unreadable tabs, out-of-range numbers, an
 * active index pointing at an unreadable tab) travels along in the Node, so a later save can write
 * it back.
 */
#include "korvane-app/docking/dock_state.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "korvane-core/kit/row_io.h"

namespace korvane::docking {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A float the layout falls back from when unusable, which the writer stores as null when not
// finite: null, and a number beyond the float range (a save would write it as null), read as
// Fallback at once, so every read of a layout gives the same one.
template <float Fallback>
struct Hint {
  // The sign of an infinite result does not matter: it is replaced by Fallback, so with Fallback
  // at minus infinity a decoded plus infinity still reads as minus infinity. Decode errors pass
  // through unchanged.
  static std::expected<float, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    if (v.is_null()) return Fallback;
    auto f = kit::decode_f32(v, src);
    if (f && std::isinf(*f)) return Fallback;
    return f;
  }
  static kit::JsonValue write(float f) { return kit::JsonValue(f); }
};

// A leaf's scroll or a split's fraction: beyond the float range (or the double's) it reads as
// unusable like null, and read_node keeps its stored text to write back while it stays so.
struct KeptHint {
  static std::expected<float, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    // Tested before decoding, so a number beyond the double range becomes NaN here. One that fits
    // a double but not a float, such as 1e39, goes on to Hint, whose infinity test gives NaN as
    // well.
    if (v.is_number() && v.out_of_range()) return kNaN;
    return Hint<kNaN>::read(v, src);
  }
  static kit::JsonValue write(float f) { return kit::JsonValue(f); }
};

// The stored text of a hint that read as unusable although it was a number.
void keep_hint_text(Node& n, const kit::JsonValue& data, std::string_view key, float read) {
  const kit::JsonValue* raw = data.find(key);
  // NaN shows that the read fell back. A stored null is left out because it has no text worth
  // keeping: NaN is written as null anyway.
  if (!raw || !raw->is_number() || !std::isnan(read)) return;
  n.kept_hint = *raw;
  n.kept_hint->write_source_texts();
}

// The node's data as written, with the kept text of its hint while it is still unusable.
kit::JsonValue with_kept_hint(kit::JsonValue data, const Node& n, std::string_view key, float now) {
  // Once scroll or fraction has been given a real number, that number stands in the data and the
  // kept text is ignored.
  if (n.kept_hint && std::isnan(now)) data.set(key, *n.kept_hint);
  return data;
}

// A rectangle's corners: a never laid-out rectangle has infinite corners, which the writer
// stores as null, so a null coordinate reads back as that corner's infinity.
template <int Sign>
struct Corner {
  Pos2 p;
};
// Lets a plain Pos2 field be read with Corner's fallbacks: Rect uses Sign 1 for min and -1 for
// max. A rectangle stored with four nulls comes back with min at (+inf, +inf) and max at (-inf,
// -inf).
template <int Sign>
struct CornerOf {
  static std::expected<Pos2, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto c = kit::read_row<Corner<Sign>>(v, src);
    if (!c) return std::unexpected(std::move(c.error()));
    return c->p;
  }
  static kit::JsonValue write(const Pos2& p) { return kit::write_row(Corner<Sign>{p}); }
};

// A leaf's stored tabs: those this build shows, and those it keeps at their places.
struct LeafTabs {
  std::vector<PanelId> shown;
  std::vector<KeptTab> kept;
};
struct LeafTabsOf {
  static std::expected<LeafTabs, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
    LeafTabs out;
    out.shown.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      // An unreadable tab does not fail the leaf. It goes to the kept list with its raw value and
      // the error text, and the loop carries on.
      auto p = read_panel_kind_value(v.items()[i], src);
      if (p) {
        out.shown.push_back(*p);
        continue;
      }
      // The place i counts shown and kept tabs alike, so the kept list is in rising order of
      // place. LeafTabsOf::write, stored_index and shown_index depend on that order.
      KeptTab k{v.items()[i], i, p.error().to_string()};
      k.raw.write_source_texts();
      out.kept.push_back(std::move(k));
    }
    return out;
  }
  static kit::JsonValue write(const LeafTabs& t) {
    kit::JsonValue arr = kit::JsonValue::array();
    arr.reserve(t.shown.size() + t.kept.size());
    auto kept = t.kept.begin();
    // Puts in the kept tabs whose place has been reached. Stored [A, X, B] with X unreadable gives
    // shown [A, B] and X at 1: nothing is due at size 0, A goes in, X is due at size 1, then B
    // follows, which restores the list.
    auto place_kept = [&] {
      for (; kept != t.kept.end() && kept->at <= arr.size(); ++kept) arr.push(kept->raw);
    };
    for (const PanelId& p : t.shown) {
      place_kept();
      arr.push(panel_kind_to_value(p));
    }
    // Kept tabs placed beyond the tabs that remain go to the end. If A was closed in the example
    // above, B is written first and X after it, so no kept tab is lost.
    for (; kept != t.kept.end(); ++kept) arr.push(kept->raw);
    return arr;
  }
};

std::vector<std::size_t> kept_places(const std::vector<KeptTab>& kept) {
  std::vector<std::size_t> at;
  at.reserve(kept.size());
  for (const KeptTab& k : kept) at.push_back(k.at);
  return at;
}

// A node's data, one list per form: a leaf, or a split.
struct LeafData {
  // The row reads and writes the tab lists through `tabs` below, not through the lists inside this
  // node; read_node moves them into the node afterwards.
  Node n;
  LeafTabs tabs;
};
struct SplitData {
  Node n;
};

// Declared ahead because the Tree and DockState rows name these functions as template arguments,
// while the definitions need those rows to be complete.
std::expected<Node, kit::JsonError> read_node(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue node_value(const Node& n);
std::expected<Surface, kit::JsonError> read_surface(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue surface_value(const Surface& s);

}  // namespace
}  // namespace korvane::docking

KORVANE_ROW_FIELDS(korvane::docking::Pos2, "Pos2") { v(column("x"), row.x), v(column("y"), row.y); }
KORVANE_ROW_FIELDS(korvane::docking::Vec2, "Vec2") { v(column("x"), row.x), v(column("y"), row.y); }
KORVANE_ROW_FIELDS(korvane::docking::Corner<1>, "Pos2") {
  v(column("x"), row.p.x, docking::Hint<docking::kInf>{}), v(column("y"), row.p.y, docking::Hint<docking::kInf>{});
}
KORVANE_ROW_FIELDS(korvane::docking::Corner<-1>, "Pos2") {
  v(column("x"), row.p.x, docking::Hint<-docking::kInf>{}), v(column("y"), row.p.y, docking::Hint<-docking::kInf>{});
}
KORVANE_ROW_FIELDS(korvane::docking::Rect, "Rect") {
  v(column("min"), row.min, docking::CornerOf<1>{}), v(column("max"), row.max, docking::CornerOf<-1>{});
}
// The active column counts over the whole stored list, kept tabs included. It is therefore not the
// index Node uses in memory; read_node and node_value convert it.
KORVANE_ROW_FIELDS(korvane::docking::LeafData, "Leaf") {
  using namespace docking;
  // Null (a non-finite value written out) and a number beyond the float range read as unusable;
  // the layout falls back where it is used.
  v(column("rect"), row.n.rect, RowOf<Rect>{}), v(column("viewport"), row.n.viewport, RowOf<Rect>{}),
      v(column("tabs"), row.tabs, LeafTabsOf{}), v(column("active"), row.n.active),
      v(column("scroll"), row.n.scroll, KeptHint{});
}
// Serves both split kinds, whose columns are the same; the tag around the row tells Vertical from
// Horizontal.
KORVANE_ROW_FIELDS(korvane::docking::SplitData, "Vertical") {
  v(column("rect"), row.n.rect, RowOf<docking::Rect>{}), v(column("fraction"), row.n.fraction, docking::KeptHint{});
}
KORVANE_ROW_FIELDS(korvane::docking::WindowState, "WindowState") {
  using namespace docking;
  v(nullable("screen_rect"), row.screen_rect, RowOf<Rect>{}), v(column("dragged"), row.dragged),
      v(nullable("next_position"), row.next_position, RowOf<Pos2>{}),
      v(nullable("next_size"), row.next_size, RowOf<Vec2>{}), v(column("new"), row.is_new);
}
KORVANE_ROW_FIELDS(korvane::docking::Tree, "Tree") {
  // A node's place in this list decides its parent and children, so Empty nodes are written too.
  // Leaving one out would shift the nodes behind it.
  v(column("nodes"), row.nodes, ListOf<FnCodec<docking::read_node, docking::node_value>>{}),
      v(nullable("focused_node"), row.focused_node);
}
KORVANE_ROW_FIELDS(korvane::docking::TabContextMenuTranslations, "TabContextMenuTranslations") {
  v(column("close_button"), row.close_button), v(column("eject_button"), row.eject_button);
}
KORVANE_ROW_FIELDS(korvane::docking::WindowTranslations, "WindowTranslations") {
  v(column("close_button_tooltip"), row.close_button_tooltip);
}
KORVANE_ROW_FIELDS(korvane::docking::Translations, "Translations") {
  using namespace docking;
  v(column("tab_context_menu"), row.tab_context_menu, RowOf<TabContextMenuTranslations>{}),
      v(column("window"), row.window, RowOf<WindowTranslations>{});
}
KORVANE_ROW_FIELDS(korvane::docking::DockState, "DockState") {
  using namespace docking;
  v(column("surfaces"), row.surfaces, ListOf<FnCodec<read_surface, surface_value>>{}),
      v(nullable("focused_surface"), row.focused_surface),
      v(column("translations"), row.translations, RowOf<Translations>{});
}

namespace korvane::docking {

// Turns an index among the shown tabs into one in the stored list. While the active index is still
// the one shown_index chose in place of a kept tab, the original stored index is returned, so
// loading and saving does not move it.
uint64_t stored_index(uint64_t shown, std::span<const std::size_t> kept_at, const std::optional<KeptActive>& kept) {
  if (kept && kept->took == shown) return kept->stored;
  uint64_t out = shown;
  // Each kept place at or before the running result pushes it up by one, which needs rising
  // places. With kept places 0 and 1, shown index 0 becomes 1 and then 2; in falling order it
  // would stop at 1.
  for (std::size_t at : kept_at)
    if (at <= out) ++out;
  return out;
}

// The inverse of stored_index: subtracts the kept tabs lying before the stored index. With one
// kept tab at 1, stored 2 becomes shown 1. `kept` is set only when the stored index points at a
// kept tab.
uint64_t shown_index(uint64_t stored, std::span<const std::size_t> kept_at, std::size_t shown_count,
                     std::optional<KeptActive>& kept) {
  uint64_t before = 0;
  bool on_kept = false;
  for (std::size_t at : kept_at) {
    if (at < stored) ++before;
    on_kept = on_kept || at == stored;
  }
  uint64_t shown = stored - before;
  if (on_kept) {
    // The tab after the kept one takes over, or the last shown tab when none follows: stored [A,
    // X] with active 1 gives shown 0. With no shown tabs there is nothing to clamp to, and the
    // index stays unclamped.
    if (shown_count > 0) shown = std::min<uint64_t>(shown, shown_count - 1);
    kept = KeptActive{stored, shown};
  }
  return shown;
}

Node Node::leaf(std::vector<PanelId> tabs, uint64_t active) {
  Node n;
  n.kind = NodeKind::Leaf;
  n.tabs = std::move(tabs);
  n.active = active;
  return n;
}

// Makes the split node alone; the caller has to place its two children in the tree.
Node Node::split(NodeKind kind, float fraction) {
  Node n;
  n.kind = kind;
  n.fraction = fraction;
  return n;
}

// The result has one main surface whose root is a leaf. An empty list still gives that leaf, just
// without tabs.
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

// An Empty node is the bare string "Empty"; the other kinds are an object with a single key, the
// kind's name, holding the row.
kit::JsonValue node_value(const Node& n) {
  switch (n.kind) {
    case NodeKind::Empty:
      break;
    case NodeKind::Leaf: {
      kit::JsonValue o = kit::JsonValue::object();
      LeafData d{n, {n.tabs, n.kept_tabs}};
      // Converted on the copy in `d`, so saving leaves the node's own active index alone. The
      // stored index is needed because the written list contains the kept tabs again.
      d.n.active = stored_index(n.active, kept_places(n.kept_tabs), n.kept_active);
      o.set("Leaf", with_kept_hint(kit::write_row(d), n, "scroll", n.scroll));
      return o;
    }
    case NodeKind::Vertical:
    case NodeKind::Horizontal: {
      kit::JsonValue o = kit::JsonValue::object();
      o.set(n.kind == NodeKind::Vertical ? "Vertical" : "Horizontal",
            with_kept_hint(kit::write_row(SplitData{n}), n, "fraction", n.fraction));
      return o;
    }
  }
  return kit::JsonValue("Empty");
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
      // The order is part of the format: read_surface takes element 0 as the tree and element 1 as
      // the window state.
      pair.push(dock_tree_to_value(s.tree));
      pair.push(kit::write_row(s.window));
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

kit::JsonValue dock_tree_to_value(const Tree& t) { return kit::write_row(t); }

kit::JsonValue dock_state_to_value(const DockState& d) { return kit::write_row(d); }

// ---- readers ----

namespace {

template <class T>
using Result = std::expected<T, kit::JsonError>;

}  // namespace

// The type_identity argument carries no data. It selects the overload by target type, since C++
// cannot overload on the return type alone.
std::expected<Rect, kit::JsonError> json_decode(std::type_identity<Rect>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return kit::read_row<Rect>(v, src);
}
std::expected<Pos2, kit::JsonError> json_decode(std::type_identity<Pos2>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return kit::read_row<Pos2>(v, src);
}
std::expected<Vec2, kit::JsonError> json_decode(std::type_identity<Vec2>, const kit::JsonValue& v,
                                                kit::JsonSource src) {
  return kit::read_row<Vec2>(v, src);
}

namespace {

// Both name tables must follow the order of their enums, because the readers cast the matched
// index straight to NodeKind or SurfaceKind.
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
    // Empty carries no data, so a payload stored with it is checked here and a mismatch is
    // returned as an error.
    if (auto ok = kit::expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
    return n;
  }
  if (!tag->data)
    return std::unexpected(kit::custom_error(v, src, "invalid type: unit variant, expected struct variant"));
  const kit::JsonValue& data = *tag->data;
  if (!data.is_object()) return std::unexpected(kit::invalid_type(data, src, "struct variant"));
  if (n.kind == NodeKind::Leaf) {
    // The kind is set before the move and is not a column of the row, so it survives the read.
    LeafData d{std::move(n), {}};
    if (auto ok = kit::read_row_into(d, data, src, {}, tag->name); !ok) return std::unexpected(ok.error());
    // Both tab lists have to be in the node before the index is converted, since shown_index needs
    // the kept places and the number of shown tabs. Without kept tabs the stored index is already
    // the shown one.
    d.n.tabs = std::move(d.tabs.shown);
    d.n.kept_tabs = std::move(d.tabs.kept);
    if (!d.n.kept_tabs.empty())
      d.n.active = shown_index(d.n.active, kept_places(d.n.kept_tabs), d.n.tabs.size(), d.n.kept_active);
    keep_hint_text(d.n, data, "scroll", d.n.scroll);
    // The move is needed: a member of a local variable is not moved implicitly on return, so the
    // node and its lists would be copied.
    return std::move(d.n);
  }
  SplitData d{std::move(n)};
  if (auto ok = kit::read_row_into(d, data, src, {}, tag->name); !ok) return std::unexpected(ok.error());
  keep_hint_text(d.n, data, "fraction", d.n.fraction);
  return std::move(d.n);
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
      // The length is settled before elements 0 and 1 are accessed. A short array reports its end
      // position only when the source is text; otherwise the position is a default one.
      if (data.size() < 2)
        return std::unexpected(kit::invalid_length(data.size(), "tuple variant Surface::Window with 2 elements",
                                                   src == kit::JsonSource::Text ? data.end_pos() : kit::JsonPos{}));
      if (data.size() > 2) return std::unexpected(kit::invalid_length(data.size(), "fewer elements in array"));
      auto t = read_dock_tree(data.items()[0], src);
      if (!t) return std::unexpected(std::move(t.error()));
      auto w = kit::read_row<WindowState>(data.items()[1], src);
      if (!w) return std::unexpected(std::move(w.error()));
      s.tree = std::move(*t);
      s.window = std::move(*w);
      return s;
    }
  }
  return s;
}

}  // namespace

// Main and Window surfaces both read their tree through here, so the two accept the same tree
// form.
std::expected<Tree, kit::JsonError> read_dock_tree(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<Tree>(v, src);
}

std::expected<DockState, kit::JsonError> read_dock_state(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<DockState>(v, src);
}

std::expected<DockState, kit::JsonError> json_decode(std::type_identity<DockState>, const kit::JsonValue& v,
                                                     kit::JsonSource src) {
  return read_dock_state(v, src);
}

}  // namespace korvane::docking
