// The settings row's realtime echo: the echo of this program's own upload changes nothing;
// another instance's newer drawings and named workspaces arrive; older ones are skipped.
#include "korvane-app/app/settings_echo.h"

#include "korvane-app/app/persistence.h"
#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/names.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/tests/app/app_fixture.h"

namespace korvane::app::testing {
namespace {

// Feeds settings records to apply_settings_echo on an app and checks which chart drawings and
// saved layouts change. One test sends back the app's own serialized snapshot; the others build
// records by hand, so they can set edit stamps, timeframes and malformed values freely. Chart
// entries go through entry and then record, which nests them where the snapshot keeps its charts.
// State carries over between calls within a test, so later steps there depend on what earlier
// echoes left behind.
class SettingsEcho : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  chart::ChartWindowState& chart(ChartId id) { return app_->charts.windows.at(id); }

  // Each call makes a new id, so two lines at the same price are still different shapes. The tests
  // therefore tell lists apart by their length.
  static drawing::Shape line(float price) { return drawing::HorizontalLine{drawing::ShapeId::v4(), price, {}}; }

  // One chart entry as the upload writes it.
  static kit::JsonValue entry(const std::string& symbol, const std::vector<drawing::Shape>& shapes,
                              std::optional<kit::JsonValue> edited_at,
                              market::Timeframe tf = {market::TimeframeKind::M1}) {
    kit::JsonValue e = kit::JsonValue::object();
    e.set("symbol", symbol);
    e.set("timeframe", state::timeframe_to_value(tf));
    // The result is dereferenced unchecked, so the shapes passed in must be ones that
    // drawings_to_value can convert.
    e.set("drawings", *drawing::drawings_to_value(shapes));
    std::vector<drawing::ShapeTimestamps> stamps;
    for (const auto& s : shapes) stamps.push_back({drawing::shape_id(s), {1.0}});
    e.set("drawings_timestamps", drawing::shape_timestamps_to_value(stamps));
    // The stamp is a raw JSON value so that a case can choose an integer or a float. With nullopt
    // the key is left out altogether, which is not the same as sending 0.
    if (edited_at) e.set("drawings_edited_at_ms", *edited_at);
    return e;
  }
  static kit::JsonValue record(std::vector<std::pair<std::string, kit::JsonValue>> charts) {
    kit::JsonValue c = kit::JsonValue::object();
    for (auto& [k, v] : charts) c.set(k, std::move(v));
    kit::JsonValue panel = kit::JsonValue::object();
    panel.set("charts", std::move(c));
    kit::JsonValue r = kit::JsonValue::object();
    r.set("panel_settings", std::move(panel));
    return r;
  }
  void only_chart_one() {
    // The chart is moved out before clear, which would destroy it. References taken from chart()
    // earlier do not survive this call.
    auto one = std::move(app_->charts.windows.at(1));
    app_->charts.windows.clear();
    app_->charts.windows.emplace(1, std::move(one));
  }
};

TEST_F(SettingsEcho, TheEchoOfTheOwnUploadChangesNothing) {
  chart(1).drawings.shapes = {line(5)};
  chart(1).drawings_edited_at_ms = 1000;
  state::WorkspaceLayout layout;
  layout.name = "Morning";
  app_->workspaces.model.saved_layouts = {layout};
  // Read after the shapes are assigned, so only a change made by the echo can move it. Putting
  // back identical drawings would leave count and stamp alike, hence the check on revision.
  const auto revision = chart(1).drawings.revision;
  const auto snapshot = build_settings_snapshot(*app_);
  kit::JsonValue row = state::settings_snapshot_to_value(snapshot);
  // These checks guard the chained find calls against null. They also prove that chart 1 is in the
  // row; without its entry the test would pass with nothing to compare.
  ASSERT_NE(row.find("panel_settings"), nullptr);
  ASSERT_NE(row.find("panel_settings")->find("charts"), nullptr);
  ASSERT_NE(row.find("panel_settings")->find("charts")->find("1"), nullptr);
  apply_settings_echo(*app_, row);
  EXPECT_EQ(chart(1).drawings.revision, revision);
  EXPECT_EQ(chart(1).drawings_edited_at_ms, 1000);
  EXPECT_EQ(app_->workspaces.model.saved_layouts.size(), 1u);
}

TEST_F(SettingsEcho, DrawingsApplyByEditTime) {
  only_chart_one();
  const std::vector<drawing::Shape> incoming = {line(7), line(8)};
  struct Case {
    double local_edited_at;
    std::optional<kit::JsonValue> incoming_edited_at;
    bool applied;
  };
  // Equal stamps are accepted at 0 but refused at 1000, so the rule is not a plain greater-than.
  // In the last case 1.5e12 would easily beat 1000 if it were read as a number.
  const Case cases[] = {
      {0, kit::JsonValue(0), true},           // never edited here: takes anything
      {0, std::nullopt, true},                // no stamp counts as 0
      {1000, kit::JsonValue(1000), false},    // same stamp, other drawings: stale or echo
      {1000, kit::JsonValue(1001), true},     // newer
      {1000, kit::JsonValue(1.5e12), false},  // a float stamp counts as 0
  };
  for (const Case& c : cases) {
    // Every pass starts again from one local line, because an applied case leaves two. A count of
    // 2 therefore means the incoming list was taken.
    chart(1).drawings.shapes = {line(1)};
    chart(1).drawings_edited_at_ms = c.local_edited_at;
    chart(1).drawings_hash = 0;
    apply_settings_echo(*app_, record({{"1", entry("BTC", incoming, c.incoming_edited_at)}}));
    EXPECT_EQ(chart(1).drawings.shapes.size() == 2, c.applied) << c.local_edited_at;
    if (c.applied) {
      // The change detector must not take the applied drawings for a local edit.
      EXPECT_EQ(chart(1).drawings_hash, state::drawings_content_hash(chart(1).drawings.shapes));
      EXPECT_EQ(chart(1).drawings.shape_timestamps.size(), 2u);
      // The time passed is later than every local stamp in the table, so a false result comes from
      // the drawings being seen as unchanged, not from an old clock value.
      const bool stamped = chart::stamp_drawings_edit(chart(1), 999'999);
      EXPECT_FALSE(stamped);
    }
  }
}

TEST_F(SettingsEcho, DuplicateEntriesPickTheNewestAndEveryMatchingChartTakesIt) {
  // Charts 1..4 all show BTC on one minute.
  for (auto& [id, c] : app_->charts.windows) c.drawings_edited_at_ms = 0;
  // Keys 7 to 10 are not the ids of the open charts, so matching goes by symbol and timeframe. ETH
  // has the highest stamp, 50, but the wrong symbol; 4 loses to 5; of the two entries at 5, the
  // one with three shapes wins. The differing lengths 1, 3, 2 and 1 show which was picked.
  apply_settings_echo(*app_, record({{"7", entry("BTC", {line(1)}, kit::JsonValue(5))},
                                     {"8", entry("BTC", {line(1), line(2), line(3)}, kit::JsonValue(5))},
                                     {"9", entry("BTC", {line(1), line(2)}, kit::JsonValue(4))},
                                     {"10", entry("ETH", {line(9)}, kit::JsonValue(50))}}));
  for (auto& [id, c] : app_->charts.windows) {
    EXPECT_EQ(c.drawings.shapes.size(), 3u) << id;
    EXPECT_EQ(c.drawings_edited_at_ms, 5);
  }
  // Another timeframe's entry does not match.
  apply_settings_echo(*app_, record({{"1", entry("BTC", {line(4)}, kit::JsonValue(50), {market::TimeframeKind::H4})}}));
  // The key is this chart's own id and 50 beats its stamp of 5, so the timeframe alone keeps the
  // entry out. Had it been applied, one shape would remain.
  EXPECT_EQ(chart(1).drawings.shapes.size(), 3u);
}

TEST_F(SettingsEcho, NamedWorkspacesFollowOtherInstancesUntilEditedHere) {
  // Only the name is filled in for each layout. The list goes through the program's own
  // serializer, so the echo reads the form that it writes.
  auto layouts = [](std::vector<std::string> names) {
    state::KeptList<state::WorkspaceLayout> list;
    for (auto& n : names) list.entries.push_back({n, std::nullopt, std::nullopt, {}});
    return state::workspace_layouts_to_value(list);
  };
  auto& model = app_->workspaces.model;
  kit::JsonValue r = kit::JsonValue::object();
  r.set("workspaces", layouts({"A", "B"}));
  apply_settings_echo(*app_, r);
  // Must stop the test on failure, since the next line indexes the second element.
  ASSERT_EQ(model.saved_layouts.size(), 2u);
  EXPECT_EQ(model.saved_layouts[1].name, "B");

  // A null top-level value stops there, even with a list under panel_settings.
  kit::JsonValue nulled = kit::JsonValue::object();
  nulled.set("workspaces", kit::JsonValue());
  kit::JsonValue panel = kit::JsonValue::object();
  panel.set("workspaces", layouts({"C"}));
  nulled.set("panel_settings", panel);
  apply_settings_echo(*app_, nulled);
  // Falling through to the nested list would leave one layout, C, and treating null as an empty
  // list would leave none. Two means A and B were kept.
  EXPECT_EQ(model.saved_layouts.size(), 2u);

  // Unreadable: nothing changes.
  kit::JsonValue bad = kit::JsonValue::object();
  bad.set("workspaces", kit::JsonValue("nope"));
  apply_settings_echo(*app_, bad);
  EXPECT_EQ(model.saved_layouts.size(), 2u);

  // Once the user managed layouts here, echoes leave the list alone.
  model.saved_layouts_changed = true;
  r.set("workspaces", layouts({"X"}));
  apply_settings_echo(*app_, r);
  // The echoed list holds only X, so a size of 2 shows it was not taken, though the same kind of
  // record was accepted at the start of the test.
  EXPECT_EQ(model.saved_layouts.size(), 2u);
}

}  // namespace
}  // namespace korvane::app::testing
