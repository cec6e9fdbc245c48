/*
 * Checks how the dock state is stored as JSON: what the writer produces, which forms the reader
 * accepts, and the wording of the errors it gives. Most tests pass text through read_text, which
 * parses it and then reads a DockState; round-trip tests write a state first and compare the one
 * read back. Some texts use objects with named fields and others arrays in field order, since the
 * reader takes both for most structures. The expected strings are matched exactly, so a change in
 * key order or message wording shows up here.
 */
#include "korvane-app/docking/dock_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/docking/dock_ops.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::docking {
namespace {

// The text must be well-formed JSON, because the parsed value is used even after the expectation
// fails. The error returned is thus about the dock layout, not about JSON syntax.
std::expected<DockState, kit::JsonError> read_text(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return read_dock_state(*v, kit::JsonSource::Tree);
}

// Turns both outcomes into a string, so one table can list accepted and refused inputs side by
// side.
std::string error_of(std::string_view text) {
  auto d = read_text(text);
  return d ? std::string("ok") : d.error().to_string();
}

TEST(PanelIdTest, StoredFormsReadAndRefuse) {
  struct Case {
    std::string_view text;
    std::string want;  // "Kind:instance" or the error
  };
  // The number before the colon is the enum value, so reordering PanelKind breaks these rows. A
  // bare "Dom" means instance 0, but a bare "Chart" is refused, and Positions is accepted as a
  // bare name alone. Instances must be JSON integers from 0 to 4294967295: one more is out of
  // range, and 3.0 is refused for its type although its value is whole.
  const Case cases[] = {
      {R"({"Chart": 3})", "0:3"},
      {R"("Chart")", "unknown panel variant: Chart"},
      {R"("chart")", "unknown panel variant: chart"},
      {R"("positions")", "unknown panel variant: positions"},
      {R"("Dom")", "2:0"},
      {R"({"Dom": 7})", "2:7"},
      {R"("Positions")", "6:0"},
      {R"({"Positions": 0})",
       "unknown variant `Positions`, expected one of `Chart`, `OrderBook`, `Dom`, `Tape`, `Watchlist`"},
      {R"({"Chart": 1, "Dom": 2})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Chart": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"Chart": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"Chart": 3.0})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"Chart": null})", "invalid type: null, expected u32"},
      {R"({"Chart": 4294967295})", "0:4294967295"},
      {R"(5)", "invalid type: integer `5`, expected string or map"},
  };
  for (const Case& c : cases) {
    auto v = kit::parse_json(c.text);
    ASSERT_TRUE(v) << c.text;
    auto p = read_panel_kind_value(*v, kit::JsonSource::Tree);
    const std::string got =
        p ? std::to_string(static_cast<uint32_t>(p->kind)) + ":" + std::to_string(p->instance) : p.error().to_string();
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(PanelIdTest, EqualityAndHashIgnoreInstanceOfSingleKinds) {
  const PanelId a{PanelKind::Positions, 5};
  const PanelId b{PanelKind::Positions, 0};
  EXPECT_EQ(a, b);
  // Equal keys must hash alike, or a hash container could hold the same panel twice.
  EXPECT_EQ(PanelIdHash{}(a), PanelIdHash{}(b));
  EXPECT_NE(chart_panel(1), chart_panel(2));
  EXPECT_NE(PanelId(PanelKind::Dom, 0), PanelId(PanelKind::Dom, 7));
  // Every written identity reads back equal.
  for (uint32_t k = 0; k < kPanelKindCount; ++k) {
    const PanelId p = panel(static_cast<PanelKind>(k), 9);
    auto back = read_panel_kind_value(panel_kind_to_value(p), kit::JsonSource::Tree);
    ASSERT_TRUE(back) << k;
    EXPECT_EQ(*back, p);
  }
}

DockState laid_out_layout() {
  DockState d = DockState::with_tabs({chart_panel(1)});
  Node& leaf = d.surfaces[0].tree.nodes[0];
  // Finite rectangles, as after a layout pass, so that the exact text below holds plain numbers.
  // The viewport starts 24 lower, leaving room for the tab bar.
  leaf.rect = {{0, 0}, {800, 600}};
  leaf.viewport = {{0, 24}, {800, 600}};
  return d;
}

TEST(DockStateTest, NewLayoutWrittenExactlyAndReadBack) {
  const DockState d = laid_out_layout();
  const std::string text = kit::to_json_text(dock_state_to_value(d));
  // Pins the stored format: keys in alphabetical order, coordinates and scroll with a decimal
  // point, indices and instances without one, and unset focus written as null.
  EXPECT_EQ(text, R"({"focused_surface":null,"surfaces":[{"Main":{"focused_node":null,"nodes":[{"Leaf":{"active":0,)"
                  R"("rect":{"max":{"x":800.0,"y":600.0},"min":{"x":0.0,"y":0.0}},"scroll":0.0,"tabs":[{"Chart":1}],)"
                  R"("viewport":{"max":{"x":800.0,"y":600.0},"min":{"x":0.0,"y":24.0}}}}]}}],"translations":)"
                  R"({"tab_context_menu":{"close_button":"Close","eject_button":"Eject"},"window":)"
                  R"({"close_button_tooltip":"This window contains non-closable tabs."}}})");
  auto back = read_text(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, d);
}

TEST(DockStateTest, NeverLaidOutNodesAndEveryShapeRoundTrip) {
  DockState d = DockState::with_tabs({chart_panel(1), panel(PanelKind::Positions)});
  Tree& t = d.surfaces[0].tree;
  // The array holds a full tree of seven: nodes 3 and 4 are the children of node 1, and the two
  // empty nodes fill slots 5 and 6, the child positions of the leaf at node 2.
  t.nodes = {Node::split(NodeKind::Vertical, 0.65f),
             Node::split(NodeKind::Horizontal, 0.3f),
             Node::leaf({panel(PanelKind::Dom, 2)}),
             Node::leaf({chart_panel(4)}),
             Node::leaf({panel(PanelKind::Tape), panel(PanelKind::Metrics)}, 1),
             Node{},
             Node{}};
  t.focused_node = 4;
  Surface w;
  w.kind = SurfaceKind::Window;
  w.tree.nodes = {Node::leaf({panel(PanelKind::News)})};
  // The fields go in by position: screen rectangle, flag, next position, next size, flag.
  w.window = {Rect{{10, 20}, {300, 400}}, false, Pos2{5, 6}, Vec2{640, 480}, false};
  d.surfaces.push_back(w);
  d.surfaces.push_back(Surface{});
  d.focused_surface = 1;
  d.translations.window.close_button_tooltip = "Fenster";
  // Pretty printing may change the white space but not what is read back.
  for (auto style : {kit::JsonStyle::Compact, kit::JsonStyle::Pretty}) {
    const std::string text = kit::to_json_text(dock_state_to_value(d), style);
    auto back = read_text(text);
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << text;
    EXPECT_EQ(*back, d);
    // A node that was never laid out has infinite bounds, which JSON numbers cannot express. The
    // reader must restore them with the right sign, here a negative one for the maximum, or the
    // state would not compare equal.
    EXPECT_TRUE(std::isinf(back->surfaces[0].tree.nodes[0].rect.min.x));
    EXPECT_LT(back->surfaces[0].tree.nodes[2].viewport.max.y, 0.0f);
  }
}

TEST(DockStateTest, PositionalFormsRead) {
  // Arrays stand for structures by field order: a rectangle is [min, max], a tree [nodes,
  // focused_node], a window [tree, window state] and the whole state [surfaces, focused_surface,
  // translations]. The leaf's own fields still need an object.
  const std::string rect = R"([[0,0],[1,1]])";
  const std::string tree = R"([[{"Leaf":{"rect":)" + rect + R"(,"viewport":)" + rect +
                           R"(,"tabs":["Positions"],"active":0,"scroll":12}}],null])";
  const std::string text = "[[{\"Main\":" + tree + "},{\"Window\":[" + tree +
                           R"(,[null,false,null,[640,480],true]]}],null,[["Close","Eject"],["Tip"]]])";
  auto d = read_text(text);
  ASSERT_TRUE(d) << d.error().to_string();
  EXPECT_EQ(d->surfaces.size(), 2u);
  // Stored as the integer 12, which is accepted for a float field.
  EXPECT_EQ(d->surfaces[0].tree.nodes[0].scroll, 12.0f);
  EXPECT_EQ(d->surfaces[1].window.next_size, (Vec2{640, 480}));
  EXPECT_EQ(d->translations.window.close_button_tooltip, "Tip");
}

TEST(DockStateTest, BadInputsGiveOneError) {
  const std::string tr = R"("translations":{"tab_context_menu":{"close_button":"Close","eject_button":"Eject"},)"
                         R"("window":{"close_button_tooltip":"x"}})";
  const std::string r = R"({"min":{"x":0,"y":0},"max":{"x":1,"y":1}})";
  // Leaves out focused_surface, and with_node leaves out focused_node as well, so the rows marked
  // "ok" also show that both may be absent.
  auto with_surface = [&](const std::string& s) { return R"({"surfaces":[)" + s + "]," + tr + "}"; };
  auto with_node = [&](const std::string& n) { return with_surface(R"({"Main":{"nodes":[)" + n + "]}}"); };
  // The scroll field is not included, so a row must add it through `extra`; the row that passes
  // nothing gets the missing-field error.
  auto leaf = [&](const std::string& tabs, const std::string& extra) {
    return R"({"Leaf":{"rect":)" + r + R"(,"viewport":)" + r + R"(,"tabs":)" + tabs + R"(,"active":0)" + extra + "}}";
  };
  struct Case {
    std::string text;
    std::string want;
  };
  // Unknown fields are ignored, and a null fraction is accepted while a string is not. Length
  // errors give the count found and the count needed, as for a window state with 4 of its 5
  // elements. In the Horizontal row the null x passes, and the error comes from the one-element
  // max.
  const Case cases[] = {
      {with_surface(R"("Empty")"), "ok"},
      {with_surface(R"({"Empty":null})"), "ok"},
      {with_surface(R"({"Empty":1})"), "invalid type: integer `1`, expected unit"},
      {with_surface(R"("Main")"), "invalid type: unit variant, expected newtype variant"},
      {with_surface(R"("Window")"), "invalid type: unit variant, expected tuple variant"},
      {with_surface(R"({"Window":[{"nodes":[]}]})"),
       "invalid length 1, expected tuple variant Surface::Window with 2 elements"},
      {with_surface(R"({"Window":{}})"), "invalid type: map, expected tuple variant Surface::Window"},
      {with_node(R"({"Leaf":[)" + r + "," + r + R"(,[],0,0]})"), "invalid type: sequence, expected struct variant"},
      {with_node(leaf("[]", "")), "missing field `scroll`"},
      {with_node(leaf("[]", R"(,"scroll":0,"extra":[1])")), "ok"},
      {with_node(R"({"Split":{}})"),
       "unknown variant `Split`, expected one of `Empty`, `Leaf`, `Vertical`, `Horizontal`"},
      {with_node(R"("Leaf")"), "invalid type: unit variant, expected struct variant"},
      // A tab that does not read is kept in its leaf, not shown.
      {with_node(leaf(R"([{"Dom":-1}])", R"(,"scroll":0)")), "ok"},
      {with_node(leaf(R"([{"Dom":2.5}])", R"(,"scroll":0)")), "ok"},
      {with_node(R"({"Vertical":{"rect":)" + r + R"(,"fraction":null}})"), "ok"},
      {with_node(R"({"Vertical":{"rect":)" + r + R"(,"fraction":"half"}})"),
       "invalid type: string \"half\", expected f32"},
      {with_surface(R"({"Main":[[]]})"), "invalid length 1, expected struct Tree with 2 elements"},
      {with_surface(R"({"Window":[{"nodes":[]},[null,false,null,null]]})"),
       "invalid length 4, expected struct WindowState with 5 elements"},
      {with_node(R"({"Horizontal":{"rect":{"min":{"x":null,"y":0},"max":[1]},"fraction":0}})"),
       "invalid length 1, expected struct Pos2 with 2 elements"},
      {R"({"surfaces":[]})", "missing field `translations`"},
      {R"({"surfaces":[],)" + tr + "}", "ok"},
      {R"([[],null])", "invalid length 2, expected struct DockState with 3 elements"},
      {R"({"surfaces":null,)" + tr + "}", "invalid type: null, expected a sequence"},
      {R"("dock")", "invalid type: string \"dock\", expected struct DockState"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.want) << c.text;
}

// Beyond the float range a stored fraction or scroll reads as unusable, as the null a save
// writes for it does: the layout reads again after that save and falls back where it is used.
TEST(DockStateTest, OutOfRangeScrollAndFractionSurviveASave) {
  // The largest float is about 3.4e38, so the 1e39 values used below fit a double but not the
  // float fields.
  const std::string r = R"({"min":{"x":0,"y":0},"max":{"x":100,"y":100}})";
  const std::string leaf =
      R"({"Leaf":{"rect":)" + r + R"(,"viewport":)" + r + R"(,"tabs":["Positions"],"active":0,"scroll":1e39}})";
  const std::string text = R"({"surfaces":[{"Main":{"nodes":[{"Horizontal":{"rect":)" + r + R"(,"fraction":-1e39}},)" +
                           leaf + "," + leaf +
                           R"(]}}],"translations":{"tab_context_menu":{"close_button":"Close",)"
                           R"("eject_button":"Eject"},"window":{"close_button_tooltip":"x"}}})";
  auto first = read_text(text);
  ASSERT_TRUE(first) << first.error().to_string();
  // Unusable at once, as it reads after a save: every read gives the same layout.
  EXPECT_TRUE(std::isnan(first->surfaces[0].tree.nodes[0].fraction));
  // Written back as stored while the layout still falls back from them.
  const std::string saved = kit::to_json_text(dock_state_to_value(*first));
  // A float cannot hold this number, so finding it in the text shows that the stored value was
  // kept beside the unusable one.
  EXPECT_NE(saved.find("\"scroll\":1e39"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"fraction\":-1e39"), std::string::npos) << saved;
  auto again = read_text(saved);
  ASSERT_TRUE(again) << again.error().to_string();
  const Tree& t = again->surfaces[0].tree;
  EXPECT_FALSE(std::isfinite(t.nodes[0].fraction));
  // Works on a const tree and returns the rectangles by node index, one for the split and two for
  // its leaves.
  const std::vector<Rect> rects = node_rects(t, Rect{{0, 0}, {100, 100}});
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_FLOAT_EQ(rects[1].max.x, 50.0f);  // an unusable fraction splits in half
  EXPECT_FLOAT_EQ(rects[2].min.x, 50.0f);
}

TEST(DockStateTest, WindowNextSizeReader) {
  // Places the given text in the fourth slot of the window state, next_size, with everything
  // around it valid, so an error can come from that slot alone.
  auto next_size = [](std::string_view size) -> std::string {
    const std::string rect = R"([[0,0],[1,1]])";
    const std::string tree = R"([[{"Leaf":{"rect":)" + rect + R"(,"viewport":)" + rect +
                             R"(,"tabs":["Positions"],"active":0,"scroll":12}}],null])";
    const std::string text = "[[{\"Main\":" + tree + "},{\"Window\":[" + tree + ",[null,false,null," +
                             std::string(size) + R"(,true]]}],null,[["Close","Eject"],["Tip"]]])";
    auto d = read_text(text);
    if (!d) return d.error().to_string();
    const std::optional<Vec2>& s = d->surfaces[1].window.next_size;
    return s ? std::to_string(int(s->x)) + "x" + std::to_string(int(s->y)) : "none";
  };
  EXPECT_EQ(next_size("null"), "none");
  EXPECT_EQ(next_size("[640, 480]"), "640x480");
  // Named fields may come in any order, and the unknown z is skipped.
  EXPECT_EQ(next_size(R"({"y": 2, "x": 1, "z": 0})"), "1x2");
  // Searched for as a part of the message, so other wording around it does not matter.
  EXPECT_NE(next_size(R"({"x": 1})").find("missing field `y`"), std::string::npos);
  EXPECT_NE(next_size("7").find("Vec2"), std::string::npos) << next_size("7");
}

}  // namespace
}  // namespace korvane::docking
