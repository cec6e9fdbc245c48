// One unreadable member or list entry of a chart a tab shows costs that alone: the next save
// writes its text back at its place and every other field as it was, never a default chart in
// the chart's stead; a second start and save writes the same bytes.
#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "unit_of_loss_table.h"

namespace korvane::app {
namespace {

using testing::AppFixture;
using testing::json_tree;
using testing::LossCase;
using testing::slurp_file;

constexpr const char* kGuides = R"({"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false})";

std::string indicator(int id, const char* params, bool in_pane, const char* pane_id) {
  return std::string(R"({"color":[255,170,0],"id":)") + std::to_string(id) + R"(,"in_pane":)" +
         (in_pane ? "true" : "false") + R"(,"line_width":1.5,"pane_guides":)" + kGuides + R"(,"pane_id":)" + pane_id +
         R"(,"params":)" + params + R"(,"visible":true})";
}

std::string trend_line(const char* id, const char* price, const char* width) {
  return std::string(R"({"TrendLine":{"id":"00000000-0000-4000-8000-00000000000)") + id +
         R"(","p1":{"candle_idx":10.5,"price":)" + price +
         R"(},"p2":{"candle_idx":11.5,"price":101.25},"style":{"color":[0.4,0.7,1.0,1.0],"width":)" + width +
         R"(,"dash":"Dotted","show_label":false}}})";
}

class UnitOfLossCharts : public AppFixture {
 protected:
  std::filesystem::path file() const { return data_folder() / "app_state.json"; }

  void start_and_save() {
    App& app = make_app();
    ASSERT_TRUE(save_local_state(app, take_state_document(app)));
  }

  // The settled file of an App whose shown chart holds drawings, indicators in and out of a
  // pane, custom timeframes and a symbol of its own; `key` is that chart's key.
  std::string base_state(std::string& key) {
    start_and_save();
    kit::JsonValue doc = json_tree(slurp_file(file()));
    kit::JsonValue* charts = testing::value_at(doc, {"panel_settings", "charts"}, 2);
    EXPECT_TRUE(charts && charts->is_object() && charts->size() >= 1);
    if (!charts || charts->size() == 0) return {};
    key = charts->keys()[0];
    kit::JsonValue& chart = charts->items()[0];
    chart.set("symbol", "ETHUSDT");
    chart.set("indicators", json_tree("[" + indicator(1, R"({"Sma":{"period":20}})", false, "null") + "," +
                                      indicator(2, R"({"Macd":{"fast":12,"signal":9,"slow":26}})", true, "1") + "]"));
    chart.set("next_indicator_id", 3);
    chart.set("indicator_panes", json_tree(R"([{"height":90.0,"id":1}])"));
    chart.set("next_indicator_pane_id", 2);
    chart.set("custom_timeframes", json_tree(R"(["H4",{"CustomMinutes":90}])"));
    chart.set("drawings",
              json_tree("[" + trend_line("1", "100.25", "1.5") + "," + trend_line("2", "99.5", "2.0") + "]"));
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << kit::to_json_text(doc, kit::JsonStyle::Pretty);
    start_and_save();
    start_and_save();
    const std::string base = slurp_file(file());
    kit::JsonValue settled = json_tree(base);
    // A restore numbers the charts anew: the key of the settled file.
    const kit::JsonValue* settled_charts = testing::value_at(settled, {"panel_settings", "charts"}, 2);
    EXPECT_TRUE(settled_charts && settled_charts->size() == 1);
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
  const auto at = [&](std::initializer_list<std::string> rest) {
    std::vector<std::string> p = {"panel_settings", "charts", key};
    p.insert(p.end(), rest);
    return p;
  };
  kit::JsonValue settled = json_tree(base);
  const kit::JsonValue* depth = testing::value_at(settled, at({"heatmap_settings", "depth_levels"}), 5);
  ASSERT_NE(depth, nullptr);
  const std::string depth_levels = kit::to_json_text(*depth);
  const auto on_btc = [&](kit::JsonValue& doc) {
    kit::JsonValue* store = testing::value_at(doc, at({"drawings_per_symbol"}), 4);
    ASSERT_TRUE(store && store->find("ETHUSDT"));
    store->set("BTC", *store->find("ETHUSDT"));
  };
  const std::vector<LossCase> cases = {
      // Entries of the chart's lists, set aside at their places.
      {"drawing: a later build's shape", at({"drawings", "1"}), R"({"FutureShape":{"id":"x","p":1}})", true},
      {"drawing: a wrong type", at({"drawings", "0"}), "5", true},
      {"drawing: beyond the double range", at({"drawings", "1"}), trend_line("3", "1e400", "1.5"), true},
      {"drawing: a width beyond the float range", at({"drawings", "2"}), trend_line("4", "1.0", "1e39"), true},
      {"drawing: a member missing", at({"drawings", "0"}),
       R"({"TrendLine":{"id":"00000000-0000-4000-8000-000000000005"}})", true},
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
  testing::run_loss_table(file(), base, cases, [&] { start_and_save(); });
}

}  // namespace
}  // namespace korvane::app
