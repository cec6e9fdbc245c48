// One unreadable member or list entry of a chart a tab shows costs that alone: the next save
// writes its text back at its place and every other field as it was, never a default chart in
// the chart's stead; a second start and save writes the same bytes.
#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/chart/drawing_tools/drawing_layer.h"
#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/editing.h"
#include "unit_of_loss_table.h"

namespace korvane::app {
namespace {

using testing::AppFixture;
using testing::json_tree;
using testing::LossCase;
using testing::slurp_file;

// Raw JSON text that indicator() pastes in as the value of pane_guides. Table cases address its
// members by path, such as pane_guides/low, so the member names are part of what the tests rely
// on.
constexpr const char* kGuides = R"({"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false})";

// Builds one indicator entry as JSON text. params and pane_id are pasted in unquoted, so they must
// already be JSON: pane_id is "null" for no pane or "1" for pane 1. Working on text rather than on
// numbers lets a caller write values that no double can hold, such as a period of 1e400.
std::string indicator(int id, const char* params, bool in_pane, const char* pane_id) {
  return std::string(R"({"color":[255,170,0],"id":)") + std::to_string(id) + R"(,"in_pane":)" +
         (in_pane ? "true" : "false") + R"(,"line_width":1.5,"pane_guides":)" + kGuides + R"(,"pane_id":)" + pane_id +
         R"(,"params":)" + params + R"(,"visible":true})";
}

// Builds one drawing as JSON text. id is a single character that completes the last group of the
// UUID, so "2" gives an id ending in 000000000002; a longer one would break the format. price goes
// to p1 alone, while p2 stays at 101.25. price and width are text so that 1e400 or 1e39 can be
// passed through as they are.
std::string trend_line(const char* id, const char* price, const char* width) {
  return std::string(R"({"TrendLine":{"id":"00000000-0000-4000-8000-00000000000)") + id +
         R"(","p1":{"candle_idx":10.5,"price":)" + price +
         R"(},"p2":{"candle_idx":11.5,"price":101.25},"style":{"color":[0.4,0.7,1.0,1.0],"width":)" + width +
         R"(,"dash":"Dotted","show_label":false}}})";
}

// The tests share one pattern: base_state() writes a settled file and reports the chart's key, the
// test edits that JSON on disk, an app starts from it and saves, and the new file is compared with
// the expected tree or text. The state file is the only thing carried from one run to the next, so
// the order of writes and starts matters.
class UnitOfLossCharts : public AppFixture {
 protected:
  // The one file that the tests read, overwrite and compare between runs.
  std::filesystem::path file() const { return data_folder() / "app_state.json"; }

  // One full round: an app starts on the file as it is now and writes its state back. ASSERT_TRUE
  // returns from this helper alone, so after a failed save the calling test still goes on.
  void start_and_save() {
    App& app = make_app();
    ASSERT_TRUE(save_local_state(app, take_state_document(app)));
  }

  // The settled file of an App whose shown chart holds drawings, indicators in and out of a
  // pane, custom timeframes and a symbol of its own; `key` is that chart's key.
  std::string base_state(std::string& key) {
    // The first save, made before anything is edited, supplies a complete document, so the edits
    // below change a real file instead of one built by hand.
    start_and_save();
    kit::JsonValue doc = json_tree(slurp_file(file()));
    kit::JsonValue* charts = testing::value_at(doc, {"panel_settings", "charts"}, 2);
    // EXPECT and an early return are used because ASSERT macros need a function returning void.
    // The empty string returned here is what the callers' ASSERT_FALSE(base.empty()) stops on.
    EXPECT_TRUE(charts && charts->is_object() && charts->size() >= 1);
    if (!charts || charts->size() == 0) return {};
    // keys() and items() run in parallel, so index 0 names and yields the same chart.
    key = charts->keys()[0];
    kit::JsonValue& chart = charts->items()[0];
    // Differs from the default symbol, so a default chart written in this one's place shows up in
    // the check on the settled file below.
    chart.set("symbol", "ETHUSDT");
    // Indicator 1 has no pane and indicator 2 sits in pane 1, the pane defined below. The ids have
    // to agree across the two lists.
    chart.set("indicators", json_tree("[" + indicator(1, R"({"Sma":{"period":20}})", false, "null") + "," +
                                      indicator(2, R"({"Macd":{"fast":12,"signal":9,"slow":26}})", true, "1") + "]"));
    // One above the highest indicator id in use, 2. The pane counter below follows the same rule:
    // pane 1 exists, so the next is 2.
    chart.set("next_indicator_id", 3);
    chart.set("indicator_panes", json_tree(R"([{"height":90.0,"id":1}])"));
    chart.set("next_indicator_pane_id", 2);
    // Covers both stored forms of a timeframe: a plain name and an object that carries a number of
    // minutes.
    chart.set("custom_timeframes", json_tree(R"(["H4",{"CustomMinutes":90}])"));
    chart.set("drawings",
              json_tree("[" + trend_line("1", "100.25", "1.5") + "," + trend_line("2", "99.5", "2.0") + "]"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next start reads it. A named stream still open at that point could leave the
    // app with a partial file.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(doc, kit::JsonStyle::Pretty);
    // The first round turns the hand-edited file into the app's own form, and the second starts
    // from a file the app wrote itself. Later comparisons can then put a difference down to the
    // part a test changed.
    start_and_save();
    start_and_save();
    const std::string base = slurp_file(file());
    kit::JsonValue settled = json_tree(base);
    // A restore numbers the charts anew: the key of the settled file.
    const kit::JsonValue* settled_charts = testing::value_at(settled, {"panel_settings", "charts"}, 2);
    EXPECT_TRUE(settled_charts && settled_charts->size() == 1);
    // Replaces the key found before the edits. Callers must build their paths only after
    // base_state() has returned, or they may point at a chart that is no longer in the file.
    if (settled_charts && settled_charts->size() == 1) key = settled_charts->keys()[0];
    const kit::JsonValue* symbol = testing::value_at(settled, {"panel_settings", "charts", key, "symbol"}, 4);
    EXPECT_TRUE(symbol && *symbol == kit::JsonValue("ETHUSDT")) << base;
    return base;
  }
};

TEST_F(UnitOfLossCharts, OneUnreadablePartOfAShownChartCostsThatPartAlone) {
  std::string key;
  const std::string base = base_state(key);
  ASSERT_FALSE(base.empty());
  // Prefixes a path with the chart's place: at({"drawings", "1"}) gives panel_settings, charts,
  // key, drawings, 1. List indexes are written as strings, like member names.
  const auto at = [&](std::initializer_list<std::string> rest) {
    std::vector<std::string> p = {"panel_settings", "charts", key};
    p.insert(p.end(), rest);
    return p;
  };
  kit::JsonValue settled = json_tree(base);
  // The expected default for the case with depth_levels missing is taken from the settled file, so
  // the table does not repeat the number and keeps working if the default changes.
  const kit::JsonValue* depth = testing::value_at(settled, at({"heatmap_settings", "depth_levels"}), 5);
  ASSERT_NE(depth, nullptr);
  const std::string depth_levels = kit::to_json_text(*depth);
  // The shown symbol's entry in the store is a copy of its drawings, what did not read with them.
  const auto copied = [&](std::string place, std::string value, bool insert = true,
                          std::vector<std::string> member = {}) {
    // Captures by value because place, value and member are parameters that are gone once copied()
    // returns. The copy of at still refers to the test's key, which outlives the table.
    return [=](kit::JsonValue& doc) {
      // Builds the path of the same part inside the symbol's copy. For example, place "1" with
      // member {"TrendLine", "from_a_later_build"} ends in shapes/1/TrendLine/from_a_later_build.
      // With no member given, the path ends at the list entry itself.
      std::vector<std::string> p = at({"drawings_per_symbol", "ETHUSDT", "shapes", place});
      p.insert(p.end(), member.begin(), member.end());
      testing::apply_loss_case(doc, LossCase{"", p, value, insert}, value);
    };
  };
  const std::string later = R"({"x":[1,2]})";
  // Puts two losses into one record: a threshold that does not fit its field and a member the app
  // does not know. Keeping one must not cost the other.
  kit::JsonValue heatmap = *testing::value_at(settled, at({"heatmap_settings"}), 4);
  // The largest float is about 3.4e38, so 1e39 is a valid double that cannot be narrowed to a
  // finite float. Values past the double range, about 1.8e308, appear in the table as text such as
  // 1e400 instead.
  heatmap.set("intensity_threshold", 1e39);
  heatmap.set("from_a_later_build", json_tree(later));
  // Copies the ETHUSDT entry to BTC, the default symbol a chart falls back to when its own is
  // unreadable or missing. The ETHUSDT entry stays, so both are expected. The lambda has to return
  // void for ASSERT_TRUE to compile.
  const auto on_btc = [&](kit::JsonValue& doc) {
    kit::JsonValue* store = testing::value_at(doc, at({"drawings_per_symbol"}), 4);
    ASSERT_TRUE(store && store->find("ETHUSDT"));
    store->set("BTC", *store->find("ETHUSDT"));
  };
  // Each row has a label, a path and the JSON text to put there. The flag that may follow is true
  // for rows that add a list entry, so index 2 in the two drawings means the end of the list. Rows
  // for a missing member have empty text and name the default that the save writes in its place.
  // The last field holds a further change to the document, needed where drawings also live in the
  // per-symbol store.
  const std::vector<LossCase> cases = {
      // Entries of the chart's lists, set aside at their places.
      {"drawing: a later build's shape", at({"drawings", "1"}), R"({"FutureShape":{"id":"x","p":1}})", true,
       std::nullopt, copied("1", R"({"FutureShape":{"id":"x","p":1}})")},
      {"drawing: a wrong type", at({"drawings", "0"}), "5", true, std::nullopt, copied("0", "5")},
      {"drawing: beyond the double range", at({"drawings", "1"}), trend_line("3", "1e400", "1.5"), true, std::nullopt,
       copied("1", trend_line("3", "1e400", "1.5"))},
      {"drawing: a width beyond the float range", at({"drawings", "2"}), trend_line("4", "1.0", "1e39"), true,
       std::nullopt, copied("2", trend_line("4", "1.0", "1e39"))},
      {"drawing: a member missing", at({"drawings", "0"}),
       R"({"TrendLine":{"id":"00000000-0000-4000-8000-000000000005"}})", true, std::nullopt,
       copied("0", R"({"TrendLine":{"id":"00000000-0000-4000-8000-000000000005"}})")},
      // A later build's members, inside the chart's records and list entries too.
      {"chart: a later build's member", at({"from_a_later_build"}), later},
      {"drawing: a later build's member", at({"drawings", "1", "TrendLine", "from_a_later_build"}), later, false,
       std::nullopt, copied("1", later, false, {"TrendLine", "from_a_later_build"})},
      {"drawing style: a later build's member", at({"drawings", "0", "TrendLine", "style", "from_a_later_build"}),
       later, false, std::nullopt, copied("0", later, false, {"TrendLine", "style", "from_a_later_build"})},
      {"indicator: a later build's member", at({"indicators", "1", "from_a_later_build"}), later},
      {"indicator guides: a later build's member", at({"indicators", "0", "pane_guides", "from_a_later_build"}), later},
      {"heatmap: a later build's member", at({"heatmap_settings", "from_a_later_build"}), later},
      {"heatmap: a later build's member beside one beyond the float range", at({"heatmap_settings"}),
       kit::to_json_text(heatmap)},
      {"sync options: a later build's member", at({"sync_options", "from_a_later_build"}), later},
      {"indicator: a later build's kind", at({"indicators", "1"}),
       indicator(7, R"({"FutureStudy":{"period":3}})", false, "null"), true},
      {"indicator: beyond the double range", at({"indicators", "0"}),
       indicator(8, R"({"Sma":{"period":1e400}})", false, "null"), true},
      {"custom timeframe: a later build's", at({"custom_timeframes", "1"}), R"("M7")", true},
      {"custom timeframe: a wrong type", at({"custom_timeframes", "0"}), "5", true},
      {"custom timeframe: beyond the double range", at({"custom_timeframes", "2"}), R"({"CustomMinutes":-1e400})",
       true},
      // Members, each back to its default for the run and written back as stored.
      // The run shows the drawings on its default symbol, so they are stored for it as well.
      {"symbol: a wrong type", at({"symbol"}), "5", false, std::nullopt, on_btc},
      {"symbol: missing", at({"symbol"}), "", false, R"("BTC")", on_btc},
      {"timeframe: a later build's", at({"timeframe"}), R"("M7")"},
      {"chart type: a later build's", at({"chart_type"}), R"("FutureType")"},
      {"sync options: a wrong type", at({"sync_options", "viewport"}), R"("no")"},
      {"settings tab: beyond the double range", at({"settings_tab"}), "1e400"},
      {"edit time: a wrong type", at({"drawings_edited_at_ms"}), "[]"},
      {"pane height: beyond the double range", at({"osc_pane_h"}), "-1e400"},
      {"volume pane: beyond the float range", at({"vol_pane_h"}), "1e39"},
      {"indicator line width: beyond the float range", at({"indicators", "0", "line_width"}), "-1e308"},
      {"indicator pane guide: beyond the float range", at({"indicators", "1", "pane_guides", "low"}), "-1e308"},
      {"indicator: a wrong type", at({"indicators", "0", "visible"}), R"("yes")"},
      {"indicator: a member missing", at({"indicators", "1", "line_width"}), "", false, "1.5"},
      {"indicator pane: beyond the float range", at({"indicator_panes", "0", "height"}), "1e39"},
      {"volume profile: beyond the float range", at({"vpvr_settings", "va_pct"}), "1e39"},
      {"volume profile: a later build's mode", at({"vpvr_settings", "mode"}), R"("Future")"},
      {"footprint: beyond the float range", at({"footprint_settings", "imbalance_ratio"}), "1e39"},
      {"footprint: beyond the double range", at({"footprint_settings", "imbalance_ratio"}), "-1e400"},
      {"heatmap threshold: beyond the float range", at({"heatmap_settings", "intensity_threshold"}), "1e39"},
      {"heatmap percentile: beyond the float range", at({"heatmap_settings", "max_percentile"}), "-1e39"},
      {"heatmap gamma: beyond the float range", at({"heatmap_settings", "intensity_gamma"}), "1e39"},
      {"heatmap: a member missing", at({"heatmap_settings", "depth_levels"}), "", false, depth_levels},
      {"tpo value area: beyond the float range", at({"tpo_settings", "va_pct"}), "1e39"},
      {"tpo volume width: beyond the float range", at({"tpo_settings", "volume_width"}), "1e39"},
  };
  // The start is handed over as a lambda because start_and_save() is a protected member, which the
  // shared table runner cannot call by itself.
  testing::run_loss_table(file(), base, cases, [&] { start_and_save(); });
}

// A drawing set aside belongs to the symbol it was stored under: a switch away leaves it in that
// symbol's entry (never in the drawings of the symbol shown now), a switch back shows its place
// again, and the readable drawings go the same ways.
TEST_F(UnitOfLossCharts, ASetAsideDrawingStaysWithItsSymbol) {
  std::string key;
  const std::string base = base_state(key);
  ASSERT_FALSE(base.empty());
  const auto at = [&](std::initializer_list<std::string> rest) {
    std::vector<std::string> p = {"panel_settings", "charts", key};
    p.insert(p.end(), rest);
    return p;
  };
  // Reads the file again on each call, so it shows the latest save and not an app's memory. An
  // absent path gives "(none)", which is not valid JSON and so cannot be mistaken for a stored
  // value, not even for null.
  const auto text_at = [&](std::initializer_list<std::string> rest) {
    kit::JsonValue doc = json_tree(slurp_file(file()));
    const std::vector<std::string> p = at(rest);
    const kit::JsonValue* v = testing::value_at(doc, p, p.size());
    return v ? kit::to_json_text(*v) : std::string("(none)");
  };
  // Switches the test's chart to another symbol. follow_chart_symbol() runs on both sides of the
  // assignment, so that the drawing layer has seen the old symbol before it meets the new one.
  const auto show = [&](App& app, const char* symbol) {
    for (auto& [id, w] : app.charts.windows) {
      // Leaves windows on other symbols alone. Both names are accepted because the same helper
      // switches away from ETHUSDT and back to it.
      if (w.view.symbol != "ETHUSDT" && w.view.symbol != "BTCUSDT") continue;
      chart::drawing_tools::follow_chart_symbol(w);
      w.view.symbol = symbol;
      chart::drawing_tools::follow_chart_symbol(w);
    }
  };
  // The drawings before anything unreadable is added, kept for the last check of the loop.
  const std::string readable = text_at({"drawings"});
  // Two ways of not reading: a shape of unknown kind, and a known shape whose width does not fit a
  // float.
  for (const std::string& kept : {std::string(R"({"FutureShape":{"id":"x","p":1}})"), trend_line("4", "1.0", "1e39")}) {
    SCOPED_TRACE(kept);
    kit::JsonValue stored = json_tree(base);
    testing::apply_loss_case(stored, LossCase{"", at({"drawings", "1"}), kept, true}, kept);
    // stored has the kept drawing in the chart's list alone, while shown also has it in the
    // ETHUSDT entry. The app starts from stored and must end up at shown, so the copy in the store
    // has to come from the app.
    kit::JsonValue shown = stored;
    testing::apply_loss_case(shown, LossCase{"", at({"drawings_per_symbol", "ETHUSDT", "shapes", "1"}), kept, true},
                             kept);
    // The list as it should be written: the first line, the kept entry at index 1, then the second
    // line.
    const std::string with_kept = kit::to_json_text(*testing::value_at(shown, at({"drawings"}), 4));
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(stored, kit::JsonStyle::Pretty);
    {
      App& app = make_app();
      show(app, "BTCUSDT");
      ASSERT_TRUE(save_local_state(app, take_state_document(app)));
      EXPECT_EQ(text_at({"symbol"}), R"("BTCUSDT")");
      // The list belongs to the symbol on show. BTCUSDT has no drawings, so it must be empty, and
      // a kept entry left behind here would have moved to the wrong symbol.
      EXPECT_EQ(text_at({"drawings"}), "[]");
      EXPECT_EQ(text_at({"drawings_per_symbol", "ETHUSDT", "shapes"}), with_kept);
      // Showing a symbol without drawings must not create an entry for it either.
      EXPECT_EQ(text_at({"drawings_per_symbol", "BTCUSDT"}), "(none)");
      show(app, "ETHUSDT");
      ASSERT_TRUE(save_local_state(app, take_state_document(app)));
      // Compares the whole document, so the trip to BTCUSDT and back may leave no trace anywhere
      // in the file.
      EXPECT_TRUE(json_tree(slurp_file(file())) == shown) << slurp_file(file());
    }
    // Started again on BTCUSDT: the kept drawing stays in ETHUSDT's entry through two saves.
    {
      App& app = make_app();
      show(app, "BTCUSDT");
      ASSERT_TRUE(save_local_state(app, take_state_document(app)));
    }
    // Taken while BTCUSDT is the saved symbol. The next round starts with the kept drawing present
    // only in the store, which is where it could get lost.
    const std::string away = slurp_file(file());
    EXPECT_EQ(text_at({"drawings_per_symbol", "ETHUSDT", "shapes"}), with_kept);
    EXPECT_EQ(text_at({"drawings"}), "[]");
    start_and_save();
    EXPECT_EQ(slurp_file(file()), away) << "a second round wrote other bytes";
    {
      // This app starts on BTCUSDT, so the kept drawing can only come back from the ETHUSDT entry
      // in the file.
      App& app = make_app();
      show(app, "ETHUSDT");
      ASSERT_TRUE(save_local_state(app, take_state_document(app)));
    }
    EXPECT_TRUE(json_tree(slurp_file(file())) == shown) << slurp_file(file());
    // Guards the test itself: if the kept entry had never got into the expected text, the
    // comparisons above would pass without proving anything.
    EXPECT_NE(with_kept, readable);
  }
}

// A later build's member of a drawing goes with that drawing: on it when it is moved, gone
// when it is deleted.
TEST_F(UnitOfLossCharts, ALaterMemberOfADrawingFollowsItsDrawing) {
  std::string key;
  const std::string base = base_state(key);
  ASSERT_FALSE(base.empty());
  kit::JsonValue stored = json_tree(base);
  // Marks both drawings in the chart's list but not their copies in the store. The checks below
  // look for the member in both places, so the save has to carry it into the copy.
  for (const char* at : {"0", "1"}) {
    kit::JsonValue* line = testing::value_at(stored, {"panel_settings", "charts", key, "drawings", at, "TrendLine"}, 6);
    ASSERT_NE(line, nullptr);
    line->set("from_a_later_build", json_tree(R"({"x":[1,2]})"));
  }
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(stored, kit::JsonStyle::Pretty);
  {
    App& app = make_app();
    for (auto& [id, w] : app.charts.windows) {
      // If no window matched, nothing would be edited and the file would still hold two drawings,
      // which the size check after the save catches.
      if (w.view.symbol != "ETHUSDT") continue;
      ASSERT_EQ(w.drawings.shapes.size(), 2u);
      // Deleting the first drawing moves the second to index 0, so the next line moves the line
      // whose id ends in 2. A member tied to an index instead of its drawing would now be on the
      // wrong one or lost.
      drawing::delete_drawing(w.drawings, drawing::shape_id(w.drawings.shapes[0]));
      ASSERT_TRUE(drawing::translate_shape(w.drawings.shapes[0], 0.0, 1.0f));
      // Reports the edits made directly on the shapes here, before the state is taken for saving.
      drawing::mark_drawings_changed(w.drawings);
    }
    ASSERT_TRUE(save_local_state(app, take_state_document(app)));
  }
  const std::string first = slurp_file(file());
  kit::JsonValue saved = json_tree(first);
  for (std::vector<std::string> list :
       {std::vector<std::string>{"drawings"}, std::vector<std::string>{"drawings_per_symbol", "ETHUSDT", "shapes"}}) {
    // list is the loop's own copy, so it can be extended in place: {"drawings"} becomes a path of
    // four steps and the store's path one of six.
    list.insert(list.begin(), {"panel_settings", "charts", key});
    const kit::JsonValue* shapes = testing::value_at(saved, list, list.size());
    ASSERT_TRUE(shapes && shapes->size() == 1) << first;
    const kit::JsonValue* line = shapes->items()[0].find("TrendLine");
    ASSERT_NE(line, nullptr);
    // Proves that the survivor is the second drawing, not the deleted one.
    EXPECT_EQ(kit::to_json_text(*line->find("id")), R"("00000000-0000-4000-8000-000000000002")");
    // This is where p1 stood before the move, so a different text shows that the edit reached the
    // file and the member stayed on a drawing that really changed.
    EXPECT_NE(kit::to_json_text(*line->find("p1")), R"({"candle_idx":10.5,"price":99.5})");
    const kit::JsonValue* later = line->find("from_a_later_build");
    EXPECT_TRUE(later && kit::to_json_text(*later) == R"({"x":[1,2]})") << first;
  }
  start_and_save();
  EXPECT_EQ(slurp_file(file()), first) << "a second round wrote other bytes";
}

// A chart whose only drawing is set aside still stores it under its symbol.
TEST_F(UnitOfLossCharts, AChartWhoseOnlyDrawingIsSetAsideKeepsItsCopy) {
  std::string key;
  const std::string base = base_state(key);
  ASSERT_FALSE(base.empty());
  const std::vector<std::string> chart = {"panel_settings", "charts", key};
  const std::string kept = R"({"FutureShape":{"id":"x","p":1}})";
  kit::JsonValue stored = json_tree(base);
  // Points into stored, so the edits below change the document that is written out.
  kit::JsonValue* c = testing::value_at(stored, chart, 3);
  ASSERT_NE(c, nullptr);
  // The list, its timestamps and the store are all reset together. With the store emptied, an
  // ETHUSDT entry found after the run must have been made by that run and not left over from the
  // base file.
  c->set("drawings", json_tree("[" + kept + "]"));
  c->set("drawings_timestamps", kit::JsonValue::array());
  c->set("drawings_per_symbol", kit::JsonValue::object());
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(stored, kit::JsonStyle::Pretty);
  start_and_save();
  const std::string first = slurp_file(file());
  kit::JsonValue saved = json_tree(first);
  const kit::JsonValue* shapes =
      testing::value_at(saved, {"panel_settings", "charts", key, "drawings_per_symbol", "ETHUSDT", "shapes"}, 6);
  ASSERT_NE(shapes, nullptr) << first;
  // Exact text: the kept entry alone, with no default drawing beside it.
  EXPECT_EQ(kit::to_json_text(*shapes), "[" + kept + "]");
  start_and_save();
  EXPECT_EQ(slurp_file(file()), first) << "a second round wrote other bytes";
}

// A later build's member of one list entry goes back on that entry alone, whatever lies beside
// it: an entry set aside before it, another entry of the same id, an unreadable twin of a drawing
// in the shown symbol's copy. The first save holds every member once, where it was stored, and is
// the file every later start and save writes.
TEST_F(UnitOfLossCharts, AKeptMemberStaysOnItsOwnEntryFromTheFirstSave) {
  std::string key;
  const std::string base = base_state(key);
  ASSERT_FALSE(base.empty());
  const std::vector<std::string> at = {"panel_settings", "charts", key};
  kit::JsonValue base_doc = json_tree(base);
  // settled points into base_doc, and a check in the table reads it later, so base_doc must stay
  // alive and unchanged until the loop is done.
  const kit::JsonValue* settled = testing::value_at(base_doc, at, at.size());
  ASSERT_NE(settled, nullptr);
  const auto text = [](const kit::JsonValue* v) { return v ? kit::to_json_text(*v) : std::string("(none)"); };
  // value_at() takes a mutable document, hence the const_cast. The charts passed in belong to
  // non-const documents and are only read here.
  const auto member = [&](const kit::JsonValue& chart, std::vector<std::string> path) {
    return text(testing::value_at(const_cast<kit::JsonValue&>(chart), path, path.size()));
  };
  const std::string sma = R"({"Sma":{"period":20}})", macd = R"({"Macd":{"fast":12,"signal":9,"slow":26}})";
  // Inserts right after the opening brace, so {"color":... becomes {"show_letters":3,"color":....
  // The trailing comma means the entry must already have at least one member.
  const auto with_later = [](std::string entry) { return entry.insert(1, R"("show_letters":3,)"); };
  // A twin that does not read (a width beyond the float range) with a member of its own.
  const auto twin = [](const char* id, const char* price) {
    std::string t = trend_line(id, price, "1e39");
    // The text ends in three braces, closing the style, the TrendLine and the whole entry. Two
    // characters from the end is just after the style's brace, so the new member belongs to the
    // TrendLine.
    return t.insert(t.size() - 2, R"(,"from_a_later_build":[7])");
  };
  // store edits the chart before the app starts, and check looks at the same chart in the first
  // save. what names the case in failure messages.
  struct Case {
    const char* what;
    std::function<void(kit::JsonValue& chart)> store;
    std::function<void(const kit::JsonValue& chart)> check;
  };
  const std::vector<Case> cases = {
      {"an indicator without an id after one set aside",
       [&](kit::JsonValue& c) { c.set("indicators", json_tree(R"([{"params":{}},{"show_letters":3}])")); },
       [&](const kit::JsonValue& c) {
         // The first entry is unreadable and must come back as it was. The second reads without an
         // id, so its other members may be filled in and only the kept one is checked. Index 2
         // must be absent, or an entry was written twice.
         EXPECT_EQ(member(c, {"indicators", "0"}), R"({"params":{}})");
         EXPECT_EQ(member(c, {"indicators", "1", "show_letters"}), "3");
         EXPECT_EQ(member(c, {"indicators", "2"}), "(none)");
       }},
      {"two indicators of one id, a later member on the second",
       [&](kit::JsonValue& c) {
         // Both entries have id 1, so the id cannot tell which one owns the member. A search by id
         // would stop at the first entry, where the check expects none.
         c.set("indicators", json_tree("[" + indicator(1, sma.c_str(), false, "null") + "," +
                                       with_later(indicator(1, macd.c_str(), true, "1")) + "]"));
       },
       [&](const kit::JsonValue& c) {
         EXPECT_EQ(member(c, {"indicators", "0", "show_letters"}), "(none)");
         EXPECT_EQ(member(c, {"indicators", "1", "show_letters"}), "3");
       }},
      {"two indicators of one id in a chart that does not read whole",
       [&](kit::JsonValue& c) {
         // A value beyond the double range in an unrelated field keeps the chart from reading as a
         // whole. The member is on the first entry this time, and the params checks make sure the
         // two entries did not change places.
         c.set("settings_tab", json_tree("1e400"));
         c.set("indicators", json_tree("[" + with_later(indicator(1, sma.c_str(), false, "null")) + "," +
                                       indicator(1, macd.c_str(), true, "1") + "]"));
       },
       [&](const kit::JsonValue& c) {
         EXPECT_EQ(member(c, {"indicators", "0", "params"}), sma);
         EXPECT_EQ(member(c, {"indicators", "0", "show_letters"}), "3");
         EXPECT_EQ(member(c, {"indicators", "1", "params"}), macd);
         EXPECT_EQ(member(c, {"indicators", "1", "show_letters"}), "(none)");
       }},
      {"the shown symbol's copy holding unreadable twins of the drawings",
       [&](kit::JsonValue& c) {
         // The twins have the same ids and prices as the shown drawings, but a width of 1e39 keeps
         // them from being read. Matching by id alone could put their extra member on the readable
         // drawings.
         kit::JsonValue* shapes = testing::value_at(c, {"drawings_per_symbol", "ETHUSDT", "shapes"}, 3);
         ASSERT_NE(shapes, nullptr);
         *shapes = json_tree("[" + twin("1", "100.25") + "," + twin("2", "99.5") + "]");
       },
       [&](const kit::JsonValue& c) {
         // The shown drawings must be just as in the settled file, with nothing taken over from
         // the twins.
         EXPECT_EQ(member(c, {"drawings"}), member(*settled, {"drawings"}));
         // Parsed and written again so that both sides of the comparison come from the same number
         // and layout rules.
         const kit::JsonValue twins = json_tree("[" + twin("1", "100.25") + "," + twin("2", "99.5") + "]");
         EXPECT_EQ(member(c, {"drawings_per_symbol", "ETHUSDT", "shapes"}), text(&twins));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::JsonValue stored = json_tree(base);
    kit::JsonValue* chart = testing::value_at(stored, at, at.size());
    ASSERT_NE(chart, nullptr);
    // Changes stored through the pointer, so this must come before the write below.
    c.store(*chart);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(stored, kit::JsonStyle::Pretty);
    start_and_save();
    const std::string first = slurp_file(file());
    kit::JsonValue saved = json_tree(first);
    const kit::JsonValue* written = testing::value_at(saved, at, at.size());
    ASSERT_NE(written, nullptr) << first;
    // The first save is checked before the second round, so a member that is misplaced at first
    // and put right later still fails.
    c.check(*written);
    start_and_save();
    // Compares bytes and not trees, so even a change in member order or number format between
    // rounds is caught.
    EXPECT_EQ(slurp_file(file()), first) << "a second round wrote other bytes";
  }
}

}  // namespace
}  // namespace korvane::app
