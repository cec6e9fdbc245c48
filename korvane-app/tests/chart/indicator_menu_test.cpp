// The indicator menus' catalogue and search rules, and how the modal's requests change a chart.
#include <gtest/gtest.h>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"

namespace korvane::chart::indicator_menu {
namespace {

using K = IndicatorKind;
using C = IndicatorCategory;

// The scripts stand in for the user's custom indicators, which the Custom category counts in place
// of catalogue entries.
TEST(IndicatorCatalogue, CountsBySearchAndCategory) {
  const std::vector<std::string> scripts{"My RSI", "Trend filter"};
  struct Case {
    std::string_view search;
    C category;
    std::size_t count;
  };
  // With an empty search the five built-in categories add up to the All count: 9 + 6 + 3 + 3 + 3 =
  // 24. The two scripts stay outside it, so "  RSI " under All gives 1 although "My RSI" would
  // match too. That row also fixes that outer spaces are ignored and that case doesn't matter.
  const Case cases[] = {
      {"", C::All, 24},        {"", C::Trend, 9},          {"", C::Oscillators, 6},
      {"", C::Volume, 3},      {"", C::Volatility, 3},     {"", C::Profiles, 3},
      {"", C::Custom, 2},      {"  RSI ", C::All, 1},      {"  RSI ", C::Oscillators, 1},
      {"  RSI ", C::Trend, 0}, {"vol", C::All, 7},         {"PRO", C::Profiles, 3},
      {"PRO", C::All, 3},      {"Order Book", C::All, 1},  {"LIQUIDITY", C::All, 2},
      {"orderb", C::All, 0},   {"liquid", C::Profiles, 0}, {"rsi", C::Custom, 1},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT line, so the trace is what tells a failing row from the others.
    SCOPED_TRACE(std::string(c.search) + " / " + std::to_string(static_cast<int>(c.category)));
    EXPECT_EQ(count_indicator_matches(c.category, c.search, scripts), c.count);
  }
  // A count can't say which entry was found, so these ask single entries: "Order Book" belongs to
  // the heatmap and not to VPVR.
  EXPECT_TRUE(order_flow_entry_matches(OrderFlowEntry::L2Heatmap, "Order Book"));
  EXPECT_FALSE(order_flow_entry_matches(OrderFlowEntry::Vpvr, "Order Book"));
  EXPECT_TRUE(order_flow_entry_matches(OrderFlowEntry::Tpo, "file"));
}

TEST(IndicatorCatalogue, ShortLabelsAndGroups) {
  struct Case {
    K kind;
    std::string_view label;
  };
  // Float parameters are cut to one decimal, so 2.04 reads "2.0". OB Imbalance drops the decimal
  // for a value at or just above a whole number (5.04 gives "5%"), while 4.97 rounds up but keeps
  // it, as "5.0%".
  const Case cases[] = {
      {K{K::Sma{20}}, "SMA 20"},
      {K{K::Bollinger{20, 2.0f}}, "BB 20/2.0"},
      {K{K::Bollinger{20, 2.04f}}, "BB 20/2.0"},
      {K{K::Keltner{20, 10, 1.5f}}, "KC 20/1.5"},
      {K{K::SuperTrend{10, 3.0f}}, "ST 10/3.0"},
      {K{K::ParabolicSar{0.02f, 0.2f}}, "SAR"},
      {K{K::Macd{12, 26, 9}}, "MACD 12/26/9"},
      {K{K::Stoch{9, 5, 1}}, "Stoch 9"},
      {K{K::WilliamsR{14}}, "%R"},
      {K{K::ObImbalance{5.0f}}, "OB Imbalance 5%"},
      {K{K::ObImbalance{2.5f}}, "OB Imbalance 2.5%"},
      {K{K::ObImbalance{4.97f}}, "OB Imbalance 5.0%"},
      {K{K::ObImbalance{5.04f}}, "OB Imbalance 5%"},
      {K{K::Custom{"a", "plot(close)"}}, "Custom"},
  };
  for (const Case& c : cases) EXPECT_EQ(indicator_short_label(c.kind), c.label);
  EXPECT_EQ(indicator_group_of("sma 20"), "Popular");
  EXPECT_EQ(indicator_group_of("ATR 14"), "Volatility");
  // A script has no group of its own by kind: it falls under Oscillators, although the menu lists
  // scripts under Custom.
  EXPECT_EQ(indicator_kind_group(K{K::Custom{}}), "Oscillators");
  EXPECT_EQ(indicator_kind_group(K{K::AdLine{}}), "Volume");
  std::size_t per_group[4] = {};
  for (const auto& e : quick_picks()) {
    const auto g = indicator_group_of(e.label);
    // The last slot takes every group that is not one of the first three, not just Volatility. The
    // totals asserted below make 21 quick picks; the three Profiles entries, which are switched as
    // studies instead, bring the catalogue to 24.
    per_group[g == "Trend" ? 0 : g == "Oscillators" ? 1 : g == "Volume" ? 2 : 3]++;
  }
  EXPECT_EQ(per_group[0], 9u);
  EXPECT_EQ(per_group[1], 6u);
  EXPECT_EQ(per_group[2], 3u);
  EXPECT_EQ(per_group[3], 3u);
}

TEST(IndicatorCatalogue, ActiveStudiesInDisplayOrder) {
  ChartWindowState w = new_chart_window_state();
  EXPECT_TRUE(active_chart_studies(w).empty());
  w.view.chart_type = kChartTypeHeatmap;
  // The heatmap is read from the chart type, the other two from flags. The fields are set directly
  // because a toggle request would not switch VPVR on while the chart is a heatmap.
  w.vpvr_enabled = w.tpo_enabled = true;
  EXPECT_EQ(active_chart_studies(w), (std::vector<ChartStudy>{ChartStudy::Heatmap, ChartStudy::Vpvr, ChartStudy::Tpo}));
}

// Labels must match exactly, case included. The result refers into the quick_picks() list, so that
// list has to outlive the call.
const IndicatorQuickPick& pick(std::string_view label) {
  for (const auto& e : quick_picks())
    if (e.label == label) return e;
  // Throwing makes a renamed catalogue entry fail the test at the lookup instead of adding
  // something else.
  throw std::runtime_error("no such entry");
}

QuickAddRequest add_of(std::string_view label) {
  const auto& e = pick(label);
  return QuickAddRequest{e.make, e.in_pane, e.color};
}

// Applies requests straight to the chart state, with no modal drawn. Each test gets a new fixture,
// so indicator ids start at 1 again.
class IndicatorRequests : public ::testing::Test {
 protected:
  void apply(IndicatorModalActions a, bool closing = false) { apply_indicator_modal_actions(w, a, closing); }
  void add(std::string_view label) {
    IndicatorModalActions a;
    a.quick_add = add_of(label);
    apply(a);
  }
  ChartWindowState w = new_chart_window_state();
  // Bound to a part of w, so w must stay declared above it: members are initialised in declaration
  // order.
  IndicatorLayout& layout = w.view.layout;
};

TEST_F(IndicatorRequests, QuickAddBuildsTheIndicatorAndSelectsIt) {
  // Leftover values, set so that the add can be seen to drop the template name and return the
  // settings to the first tab.
  layout.active_template_name = "Mine";
  w.indicator_settings_tab = 2;
  add("SuperTrend");
  ASSERT_EQ(layout.indicators.size(), 1u);
  const auto& st = layout.indicators[0];
  EXPECT_EQ(st.id, 1u);
  EXPECT_EQ(st.line_width, 2.4f);
  EXPECT_FALSE(st.in_pane);
  EXPECT_FALSE(st.pane_id);
  EXPECT_EQ(st.color, (std::array<std::uint8_t, 3>{80, 255, 160}));
  EXPECT_FALSE(layout.active_template_name);
  EXPECT_EQ(w.view.studies.selected_indicator, 1u);
  EXPECT_EQ(w.indicator_settings_tab, 0);

  add("RSI 14");
  // Like st above, this reference is read only before the next add, which grows the list it points
  // into.
  const auto& rsi = layout.indicators[1];
  EXPECT_EQ(rsi.id, 2u);
  EXPECT_EQ(rsi.line_width, 1.8f);
  EXPECT_TRUE(rsi.pane_guides.visible);
  EXPECT_EQ(rsi.pane_guides.low, 30.0f);
  EXPECT_EQ(rsi.pane_guides.high, 70.0f);
  EXPECT_EQ(rsi.pane_guides.line_style, drawing::LineDash::Dashed);
  ASSERT_EQ(layout.indicator_panes.size(), 1u);
  EXPECT_EQ(rsi.pane_id, layout.indicator_panes[0].id);
  EXPECT_EQ(w.indicator_modal.last_target_pane, rsi.pane_id);
  EXPECT_EQ(layout.indicator_panes[0].height, 118.0f);

  add("OB Imbalance");
  EXPECT_EQ(layout.indicators[2].line_width, 1.0f);
  EXPECT_FALSE(layout.indicators[2].pane_guides.visible);
  EXPECT_EQ(layout.indicators[2].pane_guides.high, 0.0f);
}

TEST_F(IndicatorRequests, PaneIndicatorsShareOrOpenPanesByTheChoice) {
  add("RSI 14");
  add("RSI 14");
  ASSERT_EQ(layout.indicators.size(), 2u);
  EXPECT_EQ(layout.indicators[0].pane_id, layout.indicators[1].pane_id);
  EXPECT_EQ(layout.indicator_panes.size(), 1u);
  EXPECT_EQ(layout.indicators[1].id, layout.indicators[0].id + 1);

  // From here every pane indicator opens its own pane: the shared RSI pane plus MACD and ATR make
  // 3, and the total pane height is 3 * 118 = 354.
  w.indicator_modal.new_panes_separate = true;
  add("MACD");
  add("ATR 14");
  EXPECT_EQ(layout.indicator_panes.size(), 3u);
  EXPECT_NE(layout.indicators[2].pane_id, layout.indicators[3].pane_id);
  EXPECT_EQ(w.indicator_modal.last_target_pane, layout.indicators[3].pane_id);
  EXPECT_EQ(w.view.pane_ui.osc_pane_h, 3 * 118.0f);

  // Sharing again joins the target pane, the newest one.
  w.indicator_modal.new_panes_separate = false;
  // The target pane already holds an ATR, so the value scales agree and joining is allowed.
  add("ATR 14");
  EXPECT_EQ(layout.indicators[4].pane_id, layout.indicators[3].pane_id);
}

TEST_F(IndicatorRequests, SharingKeepsOnePaneToOneValueScale) {
  add("RSI 14");
  add("MACD");  // its values are nothing like RSI's 0-100: a pane of its own
  ASSERT_EQ(layout.indicator_panes.size(), 2u);
  EXPECT_NE(layout.indicators[1].pane_id, layout.indicators[0].pane_id);
  EXPECT_EQ(w.indicator_modal.last_target_pane, layout.indicators[1].pane_id);
  // The last target is the MACD pane at this point, so sharing has to look past the target for a
  // pane with a fitting scale.
  add("Stoch");  // another 0-100 oscillator: back to the RSI pane
  EXPECT_EQ(layout.indicators[2].pane_id, layout.indicators[0].pane_id);
  add("MACD");
  EXPECT_EQ(layout.indicators[3].pane_id, layout.indicators[1].pane_id);
  EXPECT_EQ(layout.indicator_panes.size(), 2u);
}

TEST_F(IndicatorRequests, RemovingMovesTheSelectionAndClearsTheTemplateName) {
  add("SMA 20");
  add("EMA 20");
  add("RSI 14");
  // operator[] creates an empty output entry for the RSI's id, so that its removal below has
  // something to erase.
  w.view.studies.indicator_outputs[3];
  layout.active_template_name = "T";
  IndicatorModalActions hide;
  hide.toggle_visibility = 1;
  apply(hide);
  EXPECT_FALSE(layout.indicators[0].visible);
  EXPECT_TRUE(layout.active_template_name);  // hiding keeps the template name

  w.indicator_settings_tab = 1;
  IndicatorModalActions rm;
  // Id 3 is selected because each add selects what it added. It is also alone in its pane, so the
  // pane must go with it, and the selection falls to id 2.
  rm.remove_indicator = 3;  // the selected one
  apply(rm);
  EXPECT_EQ(layout.indicators.size(), 2u);
  EXPECT_EQ(w.view.studies.selected_indicator, 2u);
  EXPECT_EQ(w.indicator_settings_tab, 0);
  EXPECT_TRUE(layout.indicator_panes.empty());
  EXPECT_FALSE(w.view.studies.indicator_outputs.contains(3));
  EXPECT_FALSE(layout.active_template_name);

  layout.active_template_name = "T";
  rm.remove_indicator = 1;  // not selected
  apply(rm);
  EXPECT_EQ(w.view.studies.selected_indicator, 2u);
  rm.remove_indicator = 77;  // no such id: removes nothing, still drops the template name
  layout.active_template_name = "T";
  apply(rm);
  EXPECT_EQ(layout.indicators.size(), 1u);
  EXPECT_FALSE(layout.active_template_name);

  IndicatorModalActions nothing;
  // An unknown id must leave the remaining indicator's visibility as it was.
  nothing.toggle_visibility = 77;
  apply(nothing);
  EXPECT_TRUE(layout.indicators[0].visible);
}

TEST_F(IndicatorRequests, StudiesSwitchSelectAndRemove) {
  IndicatorModalActions a;
  // toggle_study takes OrderFlowEntry values, while select_study and remove_study take ChartStudy
  // values. All are passed as plain bytes, so the compiler won't notice a mix-up.
  a.toggle_study = static_cast<std::uint8_t>(OrderFlowEntry::Tpo);
  a.select_study = static_cast<std::uint8_t>(ChartStudy::Tpo);
  apply(a);
  EXPECT_TRUE(w.tpo_enabled);
  EXPECT_EQ(w.indicator_modal.selected_study, static_cast<std::uint8_t>(ChartStudy::Tpo));

  // When one request both selects and removes a study, the removal wins and no study stays
  // selected.
  IndicatorModalActions both;
  both.select_study = static_cast<std::uint8_t>(ChartStudy::Tpo);
  both.remove_study = static_cast<std::uint8_t>(ChartStudy::Tpo);
  apply(both);
  EXPECT_FALSE(w.tpo_enabled);
  EXPECT_EQ(w.indicator_modal.selected_study, kNoChartStudy);

  IndicatorModalActions heat;
  // The heatmap is a chart type, not a flag: switching it on replaces the chart type and asks for
  // a new fit of the view.
  heat.toggle_study = static_cast<std::uint8_t>(OrderFlowEntry::L2Heatmap);
  apply(heat);
  EXPECT_EQ(w.view.chart_type, kChartTypeHeatmap);
  EXPECT_TRUE(w.view.heatmap_fit_pending);
  IndicatorModalActions vpvr;
  vpvr.toggle_study = static_cast<std::uint8_t>(OrderFlowEntry::Vpvr);
  apply(vpvr);
  EXPECT_FALSE(w.vpvr_enabled);  // not on a heatmap chart

  // Removing a study that is itself the chart type can't just clear a flag, so the chart falls
  // back to candlesticks.
  w.view.chart_type = kChartTypeFootprint;
  IndicatorModalActions rm;
  rm.remove_study = static_cast<std::uint8_t>(ChartStudy::Footprint);
  apply(rm, /*closing=*/true);
  EXPECT_EQ(w.view.chart_type, kChartTypeCandlestick);
  EXPECT_FALSE(w.menus.indicator_picker_open);
}

TEST_F(IndicatorRequests, PreselectionPicksTheLastIndicator) {
  // With no indicators there is nothing to pick, and the selection stays empty.
  preselect_indicator(w);
  EXPECT_FALSE(w.view.studies.selected_indicator);
  add("SMA 20");
  add("EMA 20");
  // Adding has already selected id 2, so without this reset the check below would hold even if
  // preselection did nothing.
  w.view.studies.selected_indicator.reset();
  preselect_indicator(w);
  EXPECT_EQ(w.view.studies.selected_indicator, 2u);
}

}  // namespace
}  // namespace korvane::chart::indicator_menu
