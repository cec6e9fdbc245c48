// Named workspaces saved in another window come back through the realtime settings row.
#include "korvane-app/app/realtime_workspaces.h"

#include "app_fixture.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/json_reader.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

// Two layouts made with the same name but a different with_dock differ only in their dock, which
// lets a test change a layout without renaming it.
state::WorkspaceLayout echo_layout(std::string name, bool with_dock) {
  state::WorkspaceLayout l;
  l.name = std::move(name);
  l.preset = "Default";
  if (with_dock) l.dock = docking::DockState{};
  return l;
}

kit::JsonValue echo_list(std::initializer_list<state::WorkspaceLayout> layouts) {
  kit::JsonValue list = kit::JsonValue::array();
  for (const auto& l : layouts) list.push(state::workspace_layout_to_value(l));
  return list;
}

// Builds a row with a single field. For "panel_settings" the list goes one level down, under
// "workspaces" inside that object; for other keys the value sits directly on the row.
kit::JsonValue settings_row(const char* key, kit::JsonValue v) {
  kit::JsonValue row = kit::JsonValue::object();
  if (std::string_view(key) == "panel_settings") {
    kit::JsonValue panel = kit::JsonValue::object();
    panel.set("workspaces", std::move(v));
    row.set("panel_settings", std::move(panel));
  } else {
    row.set(key, std::move(v));
  }
  return row;
}

TEST_F(AppFixture, RealtimeNamedWorkspacesReplaceTheListOnlyWhenItDiffers) {
  App& app = make_app();
  // A reference into the app's model, so each check below reads the list as the last apply left
  // it.
  auto& saved = app.workspaces.model.saved_layouts;
  saved = {echo_layout("Mine", false)};
  auth::test::LogCapture log("korvane_app::app");

  cloud_event::SettingsChanged same{settings_row("workspaces", echo_list({echo_layout("Mine", false)}))};
  on_settings_changed(app, same);
  // This check has to stay ahead of the next apply, whose own log line also contains "named
  // workspace".
  EXPECT_FALSE(log.any_contains("named workspace")) << "the same names and layouts change nothing";

  // "Mine" keeps its name and gains a dock while "Scalp" is new, so the list goes from one entry
  // to two and the held "Mine" must be replaced too.
  apply_realtime_named_workspaces(
      app, settings_row("panel_settings", echo_list({echo_layout("Mine", true), echo_layout("Scalp", false)})));
  ASSERT_EQ(saved.size(), 2u) << "the list inside panel_settings is taken when the row has none of its own";
  EXPECT_TRUE(saved[0].dock.has_value());
  EXPECT_EQ(saved[1].name, "Scalp");
  EXPECT_TRUE(log.any_contains("realtime: applied 2 named workspace(s) from cross-tab echo"));

  // Nothing applies and nothing is logged for rows without a list.
  for (kit::JsonValue row : {kit::JsonValue(), kit::JsonValue(kit::JsonValue::array()), kit::JsonValue::object(),
                             settings_row("workspaces", kit::JsonValue())}) {
    apply_realtime_named_workspaces(app, row);
    EXPECT_EQ(saved.size(), 2u);
  }
}

TEST_F(AppFixture, RealtimeNamedWorkspacesKeepLocalEditsAndUnreadableLists) {
  App& app = make_app();
  auto& saved = app.workspaces.model.saved_layouts;
  saved = {echo_layout("Mine", false)};
  auth::test::LogCapture log("korvane_app::app");

  // Two kinds of unreadable list: an object where an array is expected, then an array whose entry
  // has a number as its name.
  apply_realtime_named_workspaces(app, settings_row("workspaces", *kit::parse_json(R"({"name":"x"})")));
  apply_realtime_named_workspaces(app, settings_row("workspaces", *kit::parse_json(R"([{"name":7}])")));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Mine");
  EXPECT_TRUE(log.any_contains("realtime: skipped named-workspaces apply (parse: "));

  // The incoming list is readable and differs from the held one, so only this flag can keep "Mine"
  // in place.
  app.workspaces.model.saved_layouts_changed = true;
  apply_realtime_named_workspaces(app, settings_row("workspaces", echo_list({echo_layout("Theirs", false)})));
  ASSERT_EQ(saved.size(), 1u) << "a workspace saved here is not overwritten by an echo";
  EXPECT_EQ(saved[0].name, "Mine");
}

}  // namespace
}  // namespace korvane::app
