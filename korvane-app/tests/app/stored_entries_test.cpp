// One stored entry that this build cannot read costs that entry alone: a start-up read and the
// next save write it back at its place, and the readable entries beside it apply.
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/state/sections.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

kit::JsonValue tree(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v) << v.error().to_string() << ": " << text;
  return v ? std::move(*v).to_tree() : kit::JsonValue();
}

// The list or map at `path` (a section, then members), or nullptr.
kit::JsonValue* at_path(kit::JsonValue& doc, const std::vector<std::string>& path) {
  kit::JsonValue* v = &doc;
  for (const std::string& key : path) {
    if (!v->is_object()) return nullptr;
    const kit::JsonValue* m = v->find(key);
    if (m == nullptr) return nullptr;
    v = const_cast<kit::JsonValue*>(m);
  }
  return v;
}

// A list with `entry` put in at `index` (or at its end when shorter).
kit::JsonValue with_entry(const kit::JsonValue& list, std::size_t index, const kit::JsonValue& entry) {
  kit::JsonValue out = kit::JsonValue::array();
  const std::size_t at = std::min(index, list.size());
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == at) out.push(entry);
    if (i < list.size()) out.push(list.items()[i]);
  }
  return out;
}

struct EntryCase {
  const char* what;
  std::vector<std::string> path;  // section, then members down to the list or map
  std::string key;                // a map's entry key; empty for a list (the entry goes second)
  std::string entry;
};

// The App of the base file: two floating panels with their geometries, two saved layouts, a
// link group and a pinned symbol, the screener's conditions and the last open workspaces.
std::string base_state(App& app, const std::filesystem::path& file) {
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(app.charts.windows);
  for (docking::PanelKind k : {docking::PanelKind::Positions, docking::PanelKind::History})
    w.model.pop_out_requests.push_back(docking::panel(k));
  workspaces::apply_pop_out_requests(w.model);
  EXPECT_EQ(w.model.floating_panels.size(), 2u);
  w.model.window_geometries[docking::panel(docking::PanelKind::Positions)] = {100, 80, 640, 480, false};
  w.model.window_geometries[docking::panel(docking::PanelKind::History)] = {10, 20, 300, 200, true};
  workspaces::save_workspace_as_new(w.model, charts, "Mine");
  workspaces::save_workspace_as_new(w.model, charts, "Other");
  linking::set_link_group(w.links, docking::panel(docking::PanelKind::Positions), 3);
  w.links.panel_manual_symbols[docking::panel(docking::PanelKind::Positions)] = "ETHUSDT";
  app.settings.kept.screener = tree(R"({"conditions":[{"enabled":true,"metric":"PERatio","op":{"GreaterThan":5.0}},)"
                                    R"({"enabled":false,"metric":"Price","op":{"Between":[1.0,2.0]}}],)"
                                    R"("sort_desc":true,"sort_metric":null,"universe":"CryptoTop50"})");
  kit::JsonValue panel = app.settings.kept.panel_settings.value_or(kit::JsonValue::object());
  panel.set("last_open_workspaces", tree(R"(["Main","Mine"])"));
  app.settings.kept.panel_settings = std::move(panel);
  app.settings.kept_for_save.reset();
  EXPECT_TRUE(save_local_state(app));
  return slurp(file);
}

TEST_F(AppFixture, OneUnreadableStoredEntryCostsThatEntryAlone) {
  const std::string floating = R"({"from_floating_workspace":false,"panel":"Positions","window":)"
                               R"({"fullscreen":false,"height":480.0,"pos_x":1.0,"pos_y":2.0,"width":640.0},)"
                               R"("workspace":0})";
  const auto floating_with = [&](std::string_view from, std::string_view to) {
    std::string s = floating;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::vector<std::string> floating_path = {"panel_settings", "live_workspace", "floating_panels"};
  const std::string geometry = R"({"fullscreen":false,"height":3.0,"pos_x":1.0,"pos_y":2.0,"width":4.0})";
  const std::vector<EntryCase> cases = {
      // The live workspace's floating panels.
      {"floating: a later build's panel", floating_path, "", floating_with("\"Positions\"", "\"FuturePanel\"")},
      {"floating: a wrong type", floating_path, "", floating_with("\"workspace\":0", "\"workspace\":\"first\"")},
      {"floating: beyond the double range", floating_path, "", floating_with("\"pos_x\":1.0", "\"pos_x\":-1e400")},
      {"floating: beyond the float range", floating_path, "", floating_with("\"width\":640.0", "\"width\":1e308")},
      // The floating windows' geometries.
      {"geometry: a later build's panel", {"window_geometries"}, "FuturePanel", geometry},
      {"geometry: a kind without a key", {"window_geometries"}, "Chart", "[1,2,3,4]"},
      {"geometry: a wrong type",
       {"window_geometries"},
       "Dom",
       R"({"fullscreen":"no","height":3.0,"pos_x":1.0,"pos_y":2.0,"width":4.0})"},
      {"geometry: beyond the double range",
       {"window_geometries"},
       "Tape",
       R"({"fullscreen":false,"height":3.0,"pos_x":-1e400,"pos_y":2.0,"width":4.0})"},
      {"geometry: beyond the float range",
       {"window_geometries"},
       "Alerts",
       R"({"fullscreen":false,"height":1e308,"pos_x":1.0,"pos_y":2.0,"width":4.0})"},
      // Key bindings.
      {"keybind: a later build's action",
       {"keybinds", "bindings"},
       "",
       R"([{"key_label":"K","mods":"CTRL"},"FutureAction"])"},
      {"keybind: a later build's key",
       {"keybinds", "bindings"},
       "",
       R"([{"key_label":"FutureKey","mods":""},"ChartZoomIn"])"},
      {"keybind: a wrong type", {"keybinds", "bindings"}, "", R"([{"key_label":"K","mods":5},"ChartZoomIn"])"},
      {"keybind: beyond the double range", {"keybinds", "bindings"}, "", R"([{"key_label":"K","mods":"CTRL"},-1e400])"},
      // The screener's conditions.
      {"screener: an unknown operator",
       {"screener", "conditions"},
       "",
       R"({"enabled":true,"metric":"PERatio","op":{"Within":[1.0,2.0]}})"},
      {"screener: a wrong type",
       {"screener", "conditions"},
       "",
       R"({"enabled":"yes","metric":"PERatio","op":{"GreaterThan":1.0}})"},
      {"screener: beyond the double range",
       {"screener", "conditions"},
       "",
       R"({"enabled":true,"metric":"PERatio","op":{"LessThan":-1e400}})"},
      // Saved workspace layouts.
      {"layout: an unknown preset dock", {"workspaces"}, "", R"({"dock":{"surfaces":[{"Bogus":{}}]},"name":"Later"})"},
      {"layout: a wrong type", {"workspaces"}, "", R"({"name":5})"},
      {"layout: beyond the double range", {"workspaces"}, "", R"({"name":"Far","preset":-1e400})"},
      // The panel settings' lists and maps.
      {"charts: an unknown chart", {"panel_settings", "charts"}, "77", R"({"from_a_newer_build":true,"symbol":"X"})"},
      {"charts: a wrong type", {"panel_settings", "charts"}, "78", R"("chart")"},
      {"charts: beyond the double range", {"panel_settings", "charts"}, "79", R"({"symbol":-1e400})"},
      {"link group: a later build's panel",
       {"panel_settings", "panel_link_groups"},
       "",
       R"({"group":2,"panel":"FuturePanel"})"},
      {"link group: a wrong type", {"panel_settings", "panel_link_groups"}, "", R"({"group":"two","panel":"History"})"},
      {"link group: beyond the double range",
       {"panel_settings", "panel_link_groups"},
       "",
       R"({"group":-1e400,"panel":"History"})"},
      {"pinned symbol: a later build's panel",
       {"panel_settings", "panel_manual_symbols"},
       "",
       R"({"panel":"FuturePanel","symbol":"BTCUSDT"})"},
      {"pinned symbol: a wrong type",
       {"panel_settings", "panel_manual_symbols"},
       "",
       R"({"panel":"History","symbol":5})"},
      {"pinned symbol: beyond the double range",
       {"panel_settings", "panel_manual_symbols"},
       "",
       R"({"panel":"History","symbol":-1e400})"},
      {"asset class: a later build's class",
       {"panel_settings", "asset_class_chart_prefs"},
       "FutureClass",
       R"({"continuous_session":false,"prepost_highlight":false,"prepost_highlight_color":[1,2,3,4],)"
       R"("prepost_market":false})"},
      {"watchlist: a wrong type",
       {"panel_settings", "watchlist_by_id"},
       "",
       R"({"id":9,"settings":{"row_height":"tall"}})"},
      {"watchlist: beyond the double range",
       {"panel_settings", "watchlist_by_id"},
       "",
       R"({"id":9,"settings":{"row_height":-1e400}})"},
      {"dom: a wrong type", {"panel_settings", "dom_by_id"}, "", R"({"id":"nine","settings":{}})"},
      {"last open workspaces: a wrong type", {"panel_settings", "last_open_workspaces"}, "", "5"},
      {"last open workspaces: beyond the double range", {"panel_settings", "last_open_workspaces"}, "", "-1e400"},
  };

  // The base file, read and saved once more by an App of its own, writes itself again.
  const auto file = data_folder() / "app_state.json";
  base_state(make_app(), file);
  App& first = make_app();
  ASSERT_TRUE(save_local_state(first));
  const std::string base = slurp(file);
  // What each list holds once applied, to see the readable entries apply beside a bad one.
  const auto applied = [](const App& app) {
    return std::vector<std::size_t>{
        app.workspaces.model.floating_panels.size(),
        app.workspaces.model.window_geometries.size(),
        app.chrome.shortcuts.bindings.size(),
        app.workspaces.model.saved_layouts.size(),
        app.workspaces.links.panel_link_groups.size(),
        app.workspaces.links.panel_manual_symbols.size(),
        app.charts.windows.size(),
    };
  };
  const std::vector<std::size_t> applied_base = applied(first);
  ASSERT_EQ(applied_base[0], 2u);
  ASSERT_EQ(applied_base[1], 2u);
  ASSERT_EQ(applied_base[3], 2u);

  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    kit::JsonValue doc = tree(base);
    kit::JsonValue* container = at_path(doc, c.path);
    ASSERT_NE(container, nullptr);
    if (c.key.empty()) {
      ASSERT_TRUE(container->is_array());
      *container = with_entry(*container, 1, tree(c.entry));
    } else {
      ASSERT_TRUE(container->is_object());
      container->set(c.key, tree(c.entry));
    }
    const std::string stored = kit::to_json_text(*container);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << kit::to_json_text(doc, kit::JsonStyle::Pretty);
    }

    App& app = make_app();
    EXPECT_EQ(applied(app), applied_base);
    // Saved as the exit and the periodic saves write the file: the layouts and charts as texts.
    ASSERT_TRUE(save_local_state(app, take_state_document(app)));
    kit::JsonValue saved = tree(slurp(file));
    const kit::JsonValue* written = at_path(saved, c.path);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(kit::to_json_text(*written), stored);
    for (const auto& e : std::filesystem::directory_iterator(data_folder()))
      if (e.path().filename().string().starts_with("app_state.json.unreadable-")) {
        ADD_FAILURE() << "the file was copied aside: " << e.path();
        std::filesystem::remove(e.path());
      }
  }
}

// The App writes its live workspace from its own state with every save: once read, the stored
// tree of it is not held for the rest of the run (one of many floating panels takes hundreds of
// megabytes so).
TEST_F(AppFixture, TheStoredLiveWorkspaceIsNotHeldOnceRead) {
  const auto file = data_folder() / "app_state.json";
  base_state(make_app(), file);
  App& app = make_app();
  ASSERT_EQ(app.workspaces.model.floating_panels.size(), 2u);
  ASSERT_TRUE(app.settings.kept.panel_settings);
  EXPECT_EQ(app.settings.kept.panel_settings->find("live_workspace"), nullptr);
  ASSERT_TRUE(save_local_state(app));
  kit::JsonValue saved = tree(slurp(file));
  const kit::JsonValue* floating = at_path(saved, {"panel_settings", "live_workspace", "floating_panels"});
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->size(), 2u);
}

}  // namespace
}  // namespace korvane::app
