/*
 * Pins the stored form of the settings records: input is read from a JSON value tree, written
 * again and compared as text, and refused input must give an exact error. tree() and text_of()
 * lead from text to values and back, and expect_sections_stable runs that round trip over the
 * sections of a whole snapshot. Collections such as charts, layouts and key bindings hold readable
 * items in entries and the others in set_aside, with their key or place, so that a save can put
 * them back. Many tests are tables of input and wanted text, in which records are written with
 * their members in alphabetical order whatever the order of the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/chart_indicator.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/chart_template.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-app/tests/state/state_test_dir.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::state {
namespace {

using Src = kit::JsonSource;

// Turns literal JSON into the value tree that the readers take together with Src::Tree. The text
// has to be well formed, since the parsed result is used straight after the check.
kit::JsonValue tree(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v) << text;
  return std::move(*v).to_tree();
}
// Compact text without spaces. The state file is laid out differently, with a space after each
// colon, so text searched for in the file is spelled in that other way.
std::string text_of(const kit::JsonValue& v) { return kit::to_json_text(v); }

// Reads every section back through its reader and writes it again: the text must not move.
void expect_sections_stable(const SettingsSnapshot& s) {
  // The sections used here are dereferenced without a check, so a caller must have set them all. A
  // failed ASSERT leaves this helper alone; the calling test goes on.
  auto bundle = read_panel_bundle(*s.panel_settings, testing::record_formats());
  ASSERT_TRUE(bundle);
  // The streamed front() is evaluated only when the expectation fails, that is when the list has
  // an entry; on success the empty list is not touched.
  EXPECT_TRUE(panel_bundle_errors(*bundle).empty()) << panel_bundle_errors(*bundle).front();
  EXPECT_EQ(text_of(panel_bundle_to_value(*bundle)), text_of(*s.panel_settings));
  auto layouts = read_workspace_layouts(*s.workspaces);
  ASSERT_TRUE(layouts);
  EXPECT_TRUE(layouts->set_aside.empty()) << layouts->set_aside.front().error;
  EXPECT_EQ(text_of(workspace_layouts_to_value(*layouts)), text_of(*s.workspaces));
  auto keys = read_keybind_map(*s.keybinds, Src::Tree);
  ASSERT_TRUE(keys);
  EXPECT_EQ(text_of(keybind_map_to_value(*keys)), text_of(*s.keybinds));
  auto geo = read_window_geometries(*s.window_geometries, Src::Tree);
  ASSERT_TRUE(geo);
  EXPECT_EQ(text_of(window_geometries_to_value(*geo)), text_of(*s.window_geometries));
  auto screener = read_screener_state(*s.screener, Src::Tree);
  ASSERT_TRUE(screener) << screener.error().to_string();
  EXPECT_EQ(text_of(screener_state_to_value(*screener)), text_of(*s.screener));
  auto news = read_news_state(*s.news, Src::Tree);
  ASSERT_TRUE(news);
  EXPECT_EQ(text_of(news_state_to_value(*news)), text_of(*s.news));
  auto filters = read_filters(*s.filters, Src::Tree);
  ASSERT_TRUE(filters);
  // The three ranges are dereferenced, so a snapshot passed in needs a readable range for history,
  // working orders and positions alike.
  EXPECT_EQ(text_of(filters_to_value(*filters->history, *filters->working_orders, *filters->positions)),
            text_of(*s.filters));
  auto qty = read_default_qty(*s.default_qty, Src::Tree);
  ASSERT_TRUE(qty);
  // This adds a demand on the caller: the snapshot has to carry a non-finite DOM quantity. The
  // default quantity is the one section not compared as text here.
  EXPECT_EQ(qty->dom, std::nullopt) << "a non-finite quantity is written as null and reads as unset";
  auto wl = windows::watchlist_settings_from_value(*s.watchlist, Src::Tree);
  ASSERT_TRUE(wl);
  EXPECT_EQ(text_of(windows::watchlist_settings_to_value(*wl)), text_of(*s.watchlist));
}

// Takes a full snapshot through save, load, section readers and a second save. Equal values after
// the load are not enough; the second save has to leave the file's bytes as they were.
TEST(StateRecords, FullSnapshotRoundTripsThroughTheFile) {
  testing::TempDir dir;
  const auto path = dir.path() / "app_state.json";
  const SettingsSnapshot snap = testing::full_snapshot(3, 5, 6, 2);
  ASSERT_TRUE(save_app_state(path, snap));
  auto back = load_app_state(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, snap);
  expect_sections_stable(*back);
  // Saving what was loaded gives the same bytes.
  const std::string first = testing::slurp(path);
  // Writes over the file of the first save, whose bytes were taken into `first` beforehand.
  ASSERT_TRUE(save_app_state(path, *back));
  EXPECT_EQ(testing::slurp(path), first);
}

// A file large enough to be read side by side reads as on one thread: the same sections and
// positions, and the same error where it is cut short.
TEST(StateRecords, LargeFileReadsSideBySideAsOnOneThread) {
  const SettingsSnapshot snap = testing::full_snapshot(8, 4, 100, 2);
  const std::string text = write_settings_snapshot(snap);
  // The bound is 1,048,576 bytes. It makes a shrunken sample fail here instead of letting the test
  // go on without a large file.
  ASSERT_GT(text.size(), size_t(1) << 20);
  auto side = parse_snapshot_text(text);
  auto one = kit::parse_json_members_as_trees(text);
  ASSERT_TRUE(side && one);
  ASSERT_EQ(side->size(), one->size());
  for (size_t i = 0; i < one->size(); ++i) {
    // The end positions must count from the start of the whole text even where a member was read
    // apart from the others. A position relative to a part would differ here from the second
    // member of that part on.
    EXPECT_EQ(side->key_end_pos(i), one->key_end_pos(i)) << i;
    EXPECT_EQ(side->items()[i].end_pos(), one->items()[i].end_pos()) << i;
  }
  // `side` is moved from, so the comparison of its positions has to be finished by now.
  auto back = parse_settings_snapshot_of_trees(std::move(*side));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, snap);
  // The cuts fall at a third of the text, a little past its middle and two bytes before its end,
  // so the break meets different members. Neither way of reading may succeed, and both errors must
  // be equal as a whole.
  for (size_t cut : {text.size() / 3, text.size() / 2 + 7, text.size() - 2}) {
    auto side_cut = parse_snapshot_text(std::string_view(text).substr(0, cut));
    auto one_cut = kit::parse_json_members_as_trees(std::string_view(text).substr(0, cut));
    ASSERT_FALSE(side_cut || one_cut) << cut;
    EXPECT_EQ(side_cut.error(), one_cut.error()) << cut;
  }
}

// The smallest records the writers can produce, mostly from empty braces. Reading them back must
// give the same values, so an empty list or a null inside a section does not make the section
// vanish.
TEST(StateRecords, DefaultRecordsRoundTrip) {
  SettingsSnapshot snap;
  snap.panel_settings = panel_bundle_to_value(panel_bundle_for(testing::record_formats()));
  snap.workspaces = workspace_layouts_to_value({});
  snap.keybinds = keybind_map_to_value({});
  snap.window_geometries = window_geometries_to_value({});
  snap.screener = screener_state_to_value({});
  snap.news = news_state_to_value({});
  snap.filters = filters_to_value({}, {}, {});
  // The first argument is the order book quantity, the second the DOM one. Infinity has no JSON
  // number and is written as null, which is the unset DOM quantity that expect_sections_stable
  // asks for.
  snap.default_qty = default_qty_to_value(1, std::numeric_limits<double>::infinity());
  snap.watchlist = windows::watchlist_settings_to_value({});
  auto back = read_settings_snapshot(write_settings_snapshot(snap));
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, snap);
  expect_sections_stable(*back);
}

// Shows which nine members a stored chart must have and what the others become when they are
// absent.
TEST(StateRecords, ChartStateRequiredOnlyTakesEveryDefault) {
  auto full = persisted_chart_state_to_value(PersistedChartState{});
  ASSERT_TRUE(full);
  // The nine members are copied from a default record written as a value, so this test does not
  // repeat their inner forms. The remaining members never reach the reader, and what comes out for
  // them is the reader's own default.
  kit::JsonValue required = kit::JsonValue::object();
  for (auto key : {"symbol", "timeframe", "chart_type", "renko_params", "sync_options", "footprint_settings",
                   "vpvr_settings", "heatmap_settings", "tpo_settings"})
    required.set(key, *full->find(key));
  auto s = persisted_chart_state_from_value(required);
  ASSERT_TRUE(s) << s.error().to_string();
  // These hold for records stored without the member. Changing one of these defaults changes how
  // such a record opens, for instance with a volume pane 80 high.
  EXPECT_EQ(s->layout.next_indicator_id, 1u);
  EXPECT_EQ(s->vol_pane_h, 80.0f);
  EXPECT_EQ(s->footprint_tick_size, 10.0f);
  EXPECT_TRUE(s->sweep_show);
  EXPECT_FALSE(s->show_volume);
  EXPECT_EQ(s->sweep_settings, chart_types::SweepDetectorConfig{});

  struct Case {
    const char* drop;
    const char* error;
  };
  for (const Case& c :
       {Case{"symbol", "missing field `symbol`"}, Case{"tpo_settings", "missing field `tpo_settings`"}}) {
    // The object is built anew without the dropped member. The two cases take the first and the
    // last of the nine names, and the error has to name exactly the one left out.
    kit::JsonValue v = required;
    kit::JsonValue without = kit::JsonValue::object();
    for (size_t i = 0; i < v.size(); ++i)
      if (v.keys()[i] != c.drop) without.set(v.keys()[i], v.items()[i]);
    auto r = persisted_chart_state_from_value(without);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  auto bad = required;
  // Two members are wrong at once. The error is the one for auto_scale, although show_grid was set
  // first, so the order in which members were added does not decide which error is given.
  bad.set("show_grid", 1);
  bad.set("auto_scale", "x");
  auto r = persisted_chart_state_from_value(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "invalid type: string \"x\", expected a boolean");
  // A chart may also come as an array, in which case its length is checked. The 48 in the message
  // is part of the expected text and moves when the record gains or loses a field.
  EXPECT_EQ(persisted_chart_state_from_value(tree("[]")).error().to_string(),
            "invalid length 0, expected struct PersistedChartState with 48 elements");
  EXPECT_EQ(persisted_chart_state_from_value(tree("7")).error().to_string(),
            "invalid type: integer `7`, expected struct PersistedChartState");
}

// Sizes that JSON cannot express must not make the chart unreadable on the next start.
TEST(StateRecords, ChartStateWrittenWithNonFiniteValuesReadsBack) {
  PersistedChartState s = testing::sample_chart(1, 3, 4);
  s.vol_pane_h = std::nanf("");
  s.osc_pane_h = std::numeric_limits<float>::infinity();
  auto v = persisted_chart_state_to_value(s);
  ASSERT_TRUE(v);
  // NaN and infinity are both written as null, and null reads as the member's default. The volume
  // pane thus returns as 80 and the oscillator pane as 0, while the indicators, drawings and
  // custom timeframes come back unchanged.
  EXPECT_TRUE(v->find("vol_pane_h")->is_null());
  auto back = persisted_chart_state_from_value(tree(text_of(*v)));
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->vol_pane_h, 80.0f);
  EXPECT_EQ(back->osc_pane_h, 0.0f);
  EXPECT_EQ(back->layout.indicators, s.layout.indicators);
  EXPECT_EQ(text_of(*drawing::drawings_to_value(back->drawings)), text_of(*drawing::drawings_to_value(s.drawings)));
  EXPECT_EQ(back->custom_timeframes, s.custom_timeframes);
  EXPECT_EQ(back->link_group, std::optional<uint8_t>(3));
}

// A chart record as the terminal has always stored it: read and written again, every byte stays.
TEST(StateRecords, StoredChartRecordWritesBackTheSameBytes) {
  // Compared byte for byte, so the literal must stay compact and its members in alphabetical
  // order. Digits such as 0.8500000238418579 are right as they stand: that is the 32-bit float
  // nearest 0.85 widened to a double. Whole floats keep their ".0" and integers have none.
  const std::string stored =
      R"json({"active_template_name":"Scalping","auto_scale":false,"auto_scroll":true,"chart_type":"Footprint","custom_timeframes":[{"CustomMinutes":90},"H4"],"drawings":[],"drawings_edited_at_ms":-5,"drawings_per_symbol":{},"drawings_timestamps":[],"footprint_settings":{"buy_color":{"a":255,"b":95,"g":160,"r":46},"candle_bear_color":{"a":255,"b":68,"g":68,"r":239},"candle_bull_color":{"a":255,"b":94,"g":197,"r":34},"candle_layout":"Hidden","enable_gradient":true,"hide_text":false,"imbalance_buy_color":{"a":255,"b":130,"g":220,"r":96},"imbalance_color_text":true,"imbalance_enabled":true,"imbalance_ratio":3.0,"imbalance_sell_color":{"a":255,"b":110,"g":96,"r":232},"imbalance_show_outline":true,"imbalance_skip_zeros":true,"imbalance_threshold_filter":0.0,"poc_color":{"a":255,"b":245,"g":245,"r":245},"poc_enabled":true,"poc_show_outline":true,"poc_thickness":1.5,"render_mode":"Standard","scale_grading":"IndividualCandle","sell_color":{"a":255,"b":70,"g":64,"r":196},"show_candles":true,"show_summary_overlay":true,"skip_grade_filtered":false,"stacked_imbalances":1,"threshold_filter":0.0},"footprint_tick_size":2.5,"fp_settings_sub_tab":0,"heatmap_settings":{"alignment":"Candle","ask_tint":{"a":90,"b":80,"g":95,"r":255},"auto_fit_to_buffer":true,"bid_tint":{"a":90,"b":240,"g":170,"r":40},"candle_alpha":220,"colormap":"Korvane","depth_levels":2048,"history_slots":28800,"intensity_gamma":0.8500000238418579,"intensity_threshold":0.03999999910593033,"max_percentile":0.9800000190734863,"min_column_px":2.0,"price_rows":360,"sample_interval_ms":250,"show_candle_overlay":true,"show_last_price_line":true,"show_mid_line":true,"split_bid_ask":false,"use_log_scale":true},"heatmap_settings_sub_tab":0,"indicator_panes":[{"height":120.5,"id":1},{"height":90.0,"id":3}],"indicator_settings_tab":2,"indicator_tab":0,"indicators":[{"color":[255,170,0],"id":1,"in_pane":false,"line_width":1.5,"pane_guides":{"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":null,"params":{"Sma":{"period":20}},"visible":true},{"color":[255,170,1],"id":2,"in_pane":true,"line_width":1.5,"pane_guides":{"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":1,"params":{"Macd":{"fast":12,"signal":9,"slow":26}},"visible":true},{"color":[255,170,2],"id":3,"in_pane":false,"line_width":1.5,"pane_guides":{"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":null,"params":{"Bollinger":{"period":20,"std_dev":2.0}},"visible":true},{"color":[255,170,3],"id":4,"in_pane":true,"line_width":1.5,"pane_guides":{"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":3,"params":{"ObImbalance":{"down_color":[200,0,0],"percentile":0.8999999761581421,"show_plot_label":false,"show_scale_label":true,"up_color":[0,200,0]}},"visible":true},{"color":[255,170,4],"id":5,"in_pane":false,"line_width":1.5,"pane_guides":{"high":70.0,"line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":null,"params":{"PivotPoints":{"pivot_type":"Woodie"}},"visible":true}],"link_group":3,"next_indicator_id":6,"next_indicator_pane_id":4,"osc_pane_h":150.0,"renko_params":{"atr_period":21,"brick_size":50.0},"settings_tab":0,"show_crosshair":true,"show_grid":false,"show_legend":true,"show_price_label":true,"show_price_line":true,"show_trade_history":false,"show_volume":true,"show_x_axis":true,"show_y_axis":true,"sweep_settings":{"history_cap":256,"large_notional":500000.0,"max_aggregate_window_ms":100,"medium_notional":100000.0,"min_levels":3,"min_prints":3,"small_notional":25000.0},"sweep_show":true,"symbol":"BINANCE:BTCUSDT7","sync_options":{"crosshair":false,"drawings":false,"indicators":false,"symbol":true,"timeframe":false,"viewport":true},"timeframe":{"CustomMinutes":90},"tpo_enabled":true,"tpo_settings":{"alignment":"Daily","compressed":false,"custom_session_minutes":1440,"fixed_ticks":false,"ib_color":{"a":180,"b":240,"g":120,"r":180},"ib_periods":2,"letter_down_color":{"a":230,"b":130,"g":130,"r":230},"letter_mid_color":{"a":220,"b":215,"g":205,"r":200},"letter_up_color":{"a":230,"b":140,"g":210,"r":120},"min_tail_length":3,"period_minutes":30,"poc_color":{"a":255,"b":60,"g":190,"r":240},"profile_width":0.699999988079071,"range_line_color":{"a":140,"b":190,"g":170,"r":160},"row_count":60,"session_separator_color":{"a":180,"b":140,"g":120,"r":110},"show_day_type_label":true,"show_initial_balance":true,"show_letters":false,"show_poc":true,"show_range_lines":true,"show_session_separators":true,"show_single_prints":true,"show_tails":true,"show_vah_line":true,"show_val_line":true,"show_value_area":true,"show_volume_profile":true,"single_print_color":{"a":220,"b":80,"g":210,"r":255},"tail_buy_color":{"a":200,"b":94,"g":197,"r":34},"tail_sell_color":{"a":200,"b":68,"g":68,"r":239},"tick_size":1.0,"timezone":"Local","va_color":{"a":60,"b":230,"g":140,"r":70},"va_edge_color":{"a":200,"b":230,"g":140,"r":70},"va_pct":0.699999988079071,"volume_color":{"a":130,"b":190,"g":160,"r":140},"volume_width":0.3499999940395355},"tpo_settings_sub_tab":0,"tpo_show_advanced":false,"visible_count":120,"vol_pane_h":80.0,"vpvr_enabled":false,"vpvr_settings":{"buy_color":{"a":200,"b":94,"g":197,"r":34},"fixed_ticks":false,"mode":"Standard","neutral_color":{"a":170,"b":185,"g":170,"r":160},"origin":"Right","poc_color":{"a":255,"b":45,"g":175,"r":220},"poc_thickness":1.5,"profile_width":0.20000000298023224,"row_count":200,"sell_color":{"a":200,"b":68,"g":68,"r":239},"show_poc":false,"show_value_area":false,"show_values":false,"tick_size":10.0,"va_color":{"a":70,"b":220,"g":140,"r":60},"va_pct":0.699999988079071},"vpvr_settings_sub_tab":0,"vpvr_show_advanced":false})json";
  auto s = persisted_chart_state_from_value(tree(stored));
  ASSERT_TRUE(s) << s.error().to_string();
  // Writing starts from the record read, not from the tree, so a member that the record does not
  // hold would be missing from the text.
  auto again = persisted_chart_state_to_value(*s);
  ASSERT_TRUE(again);
  EXPECT_EQ(text_of(*again), stored);
}

// Workspaces: what is left out of the text when empty, and the array form's length.
TEST(StateRecords, WorkspaceRecordsReadAndWriteAsStored) {
  // Gives the written text on success and the error text otherwise. One column of wanted strings
  // can therefore describe both outcomes in the table below.
  auto layout = [](std::string_view t) {
    auto w = read_workspace_layout(tree(t), Src::Tree);
    return w ? text_of(workspace_layout_to_value(*w)) : w.error().to_string();
  };
  auto live = [](std::string_view t) {
    auto w = read_live_workspace(tree(t), Src::Tree);
    return w ? text_of(live_workspace_to_value(*w)) : w.error().to_string();
  };
  // An empty dock and an empty charts map are left out when written, while an absent preset is
  // written as null. Layouts and live workspaces may come as arrays: trailing fields may be
  // missing, as in ["a"], but a fifth element is refused. The live workspace reads floating_panels
  // as another name for floating and writes the latter.
  const struct {
    std::function<std::string(std::string_view)> read;
    std::string_view text, want;
  } cases[] = {
      {layout, R"({"name":"a"})", R"({"name":"a","preset":null})"},
      {layout, R"({"name":"a","preset":"p","dock":null,"charts":{}})", R"({"name":"a","preset":"p"})"},
      {layout, R"(["a"])", R"({"name":"a","preset":null})"},
      {layout, R"(["a",null,null,{},1])", "invalid length 5, expected fewer elements in array"},
      {layout, R"({"preset":null})", "missing field `name`"},
      {live, R"({"tabs":[]})", R"({"active":0,"floating":[],"tabs":[]})"},
      {live, R"({"tabs":[],"floating_panels":[],"active":2})", R"({"active":2,"floating":[],"tabs":[]})"},
      // A tab without its dock is set aside and written back at its place.
      {live, R"({"tabs":[{"name":"x"}]})", R"({"active":0,"floating":[],"tabs":[{"name":"x"}]})"},
      {live, R"([[],1,[],[],0])", "invalid length 5, expected fewer elements in array"},
  };
  // The input is printed on a mismatch, since the cases have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;
}

// The settings sections' records in both forms.
TEST(StateRecords, SectionRecordsReadAndWriteAsStored) {
  // Like the workspace helpers, these four turn a read followed by a write into one string, which
  // is either the stored text or the error.
  auto geometry = [](std::string_view t) {
    auto g = read_window_geometry(tree(t), Src::Tree);
    return g ? text_of(window_geometry_to_value(*g)) : g.error().to_string();
  };
  auto screener = [](std::string_view t) {
    auto s = read_screener_state(tree(t), Src::Tree);
    return s ? text_of(screener_state_to_value(*s)) : s.error().to_string();
  };
  auto news = [](std::string_view t) {
    auto s = read_news_state(tree(t), Src::Tree);
    return s ? text_of(news_state_to_value(*s)) : s.error().to_string();
  };
  auto qty = [](std::string_view t) {
    auto q = read_default_qty(tree(t), Src::Tree);
    if (!q) return q.error().to_string();
    // default_qty_to_value takes plain doubles, so an unset quantity is handed over as NaN and
    // comes out as null. For {"dom":2} this gives 2.0 for dom and null for orderbook.
    constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    return text_of(default_qty_to_value(q->orderbook.value_or(unset), q->dom.value_or(unset)));
  };
  // A geometry array may have four elements, with fullscreen then false, but the error for three
  // still speaks of five. Whole numbers come back as floats, so 1 becomes 1.0. A null position
  // survives as null. In the screener sort_metric may be missing, whereas sort_desc may not.
  const struct {
    std::function<std::string(std::string_view)> read;
    std::string_view text, want;
  } cases[] = {
      {geometry, "[1,2,3,4]", R"({"fullscreen":false,"height":4.0,"pos_x":1.0,"pos_y":2.0,"width":3.0})"},
      {geometry, "[1,2,3]", "invalid length 3, expected struct SavedWindowGeometry with 5 elements"},
      {geometry, R"({"pos_x":null,"pos_y":0,"width":0,"height":0})",
       R"({"fullscreen":false,"height":0.0,"pos_x":null,"pos_y":0.0,"width":0.0})"},
      {screener, R"({"universe":"CryptoTop50","conditions":[["Price",{"GreaterThan":1}]],"sort_desc":true})",
       R"({"conditions":[{"enabled":true,"metric":"Price","op":{"GreaterThan":1.0}}],"sort_desc":true,)"
       R"("sort_metric":null,"universe":"CryptoTop50"})"},
      {screener, R"(["SP500Sample",[],{"Price":null},false])",
       R"({"conditions":[],"sort_desc":false,"sort_metric":"Price","universe":"SP500Sample"})"},
      {screener, R"(["SP500Sample",[],null,false,1])", "invalid length 5, expected fewer elements in array"},
      {screener, R"({"universe":"SP500Sample","conditions":[]})", "missing field `sort_desc`"},
      {news, R"(["x"])", "invalid length 1, expected struct PersistedNewsState with 2 elements"},
      {news, R"({"symbol_filter":"x","follow_active_chart":true})",
       R"({"follow_active_chart":true,"symbol_filter":"x"})"},
      {qty, R"({"dom":2})", R"({"dom":2.0,"orderbook":null})"},
      {qty, "[1]", "invalid length 1, expected struct DefaultQty with 2 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.want) << c.text;
}

TEST(StateRecords, DrawingsFingerprint) {
  // The fixed number pins the fingerprint of an empty list, so a change to the hashing shows up
  // even when it is consistent within one run.
  EXPECT_EQ(drawings_content_hash({}), 0x7904DD65836C8FF4ull);
  std::vector<drawing::Shape> shapes = testing::sample_chart(1, 0, 2).drawings;
  const uint64_t before = drawings_content_hash(shapes);
  // Hashing the same drawings twice must agree, and moving one end of a line by 1.0 in price must
  // not. Without the first check, a hash that varied from call to call would pass the second.
  EXPECT_EQ(drawings_content_hash(shapes), before);
  // std::get throws if the variant holds another shape, so the first sample drawing has to be a
  // trend line.
  std::get<drawing::TrendLine>(shapes[0]).p1.price += 1.0f;
  EXPECT_NE(drawings_content_hash(shapes), before);
}

// Timeframes come as a bare name, as an object with a null value, or as an object with a count.
// Counts must be whole and at least 1, and a name that needs a count is refused without one.
TEST(StateRecords, TimeframeNamesAndZeroCount) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  const Case cases[] = {
      {R"("M15")", nullptr},
      {R"({"M15": null})", nullptr},
      {R"({"CustomMinutes": 7})", nullptr},
      {R"({"CustomMinutes": 0})", "invalid value: integer `0`, expected a count of at least 1"},
      {R"("CustomSeconds")", "invalid type: unit variant, expected newtype variant"},
      {R"({"CustomMinutes": 2.5})", "invalid type: floating point `2.5`, expected u32"},
  };
  for (const auto& c : cases) {
    auto r = timeframe_from_value(tree(c.text), Src::Tree);
    if (!c.error) {
      EXPECT_TRUE(r) << c.text << ": " << r.error().to_string();
      // The wanted text is normally the input in compact form. The exception is {"M15": null}: its
      // text contains "null", so the expectation becomes the bare name "M15", the one form in
      // which a plain timeframe is written.
      EXPECT_EQ(text_of(timeframe_to_value(*r)), text_of(tree(c.text)).find("null") == std::string::npos
                                                     ? text_of(tree(c.text))
                                                     : std::string(R"("M15")"));
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
  }
  // Names are matched by exact case, so the lower-case m15 is unknown. Just the start of the list
  // of names is searched for, which lets the rest of the message change without failing here.
  auto unknown = timeframe_from_value(tree(R"("m15")"), Src::Tree);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find("unknown variant `m15`, expected one of `S1`, `M1`"), std::string::npos);
}

// An indicator kind is one name with its parameters. Reading is strict about their types and about
// missing ones but passes over a member it does not know, such as `extra`.
TEST(StateRecords, IndicatorKindsReadStrictly) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A kind without parameters takes null and refuses an empty map. Integer parameters refuse 20.0
  // as well as -1, and null does not stand for a missing number: the smooth case is an error, not
  // a default.
  const Case cases[] = {
      {R"({"Bollinger": {"period": 20, "std_dev": 2}})", nullptr},
      {R"({"Macd": {"fast": 12, "slow": 26, "signal": 9, "extra": 1}})", nullptr},
      {R"({"Vwap": null})", nullptr},
      {R"({"PivotPoints": {"pivot_type": "Woodie"}})", nullptr},
      {R"({"Sma": {"period": 20.0}})", "invalid type: floating point `20.0`, expected u64"},
      {R"({"Sma": {"period": -1}})", "invalid value: integer `-1`, expected u64"},
      {R"({"Macd": {"fast": 12, "slow": 26}})", "missing field `signal`"},
      {R"("Sma")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Vwap": {}})", "invalid type: map, expected unit"},
      {R"({"Sma": [20]})", "invalid type: sequence, expected struct variant IndicatorKind::Sma"},
      {R"({"Stoch": {"k_period": 14, "d_period": 3, "smooth": null}})", "invalid type: null, expected u64"},
  };
  for (const auto& c : cases) {
    auto r = read_indicator_kind_value(tree(c.text), Src::Tree);
    if (!c.error) {
      ASSERT_TRUE(r) << c.text << ": " << r.error().to_string();
      // The second read is compared with the first as a value. The written text may differ from
      // the input: `extra` is gone, and a std_dev given as 2 is stored as 2.0.
      auto again = read_indicator_kind_value(tree(text_of(indicator_kind_to_value(*r))), Src::Tree);
      EXPECT_EQ(again, r) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
  }
  ChartIndicator ind;
  ind.params = indicators::IndicatorKind::Custom{"id-1", "plot(close)"};
  // A new indicator with custom parameters also shows the defaults of the members around them. The
  // last piece of the text uses the raw string delimiter x because its source, plot(close), is
  // followed by a quote, and the plain form would end there.
  EXPECT_EQ(text_of(serialize_indicator_template(ind)),
            R"({"color":[0,0,0],"id":0,"in_pane":false,"line_width":1.5,"pane_guides":{"high":70.0,)"
            R"("line_style":"Dashed","line_width":1.0,"low":30.0,"visible":false},"pane_id":null,)"
            R"x("params":{"Custom":{"script_id":"id-1","source":"plot(close)"}},"visible":true})x");
  auto back = read_chart_indicator(tree(text_of(serialize_indicator_template(ind))), Src::Tree);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, ind);
  // A colour has three components here. A fourth, as an alpha value would be, makes the whole
  // indicator unreadable.
  auto bad_color = tree(text_of(serialize_indicator_template(ind)));
  bad_color.set("color", tree("[255, 170, 0, 255]"));
  EXPECT_FALSE(read_chart_indicator(bad_color, Src::Tree));
}

// One unreadable chart, one unreadable panel entry and one unreadable member: the rest
// loads, and the next save writes the unreadable ones back exactly as they were.
TEST(StateRecords, UnreadableEntriesAreSetAsideAndWrittenBackUnchanged) {
  SettingsSnapshot snap = testing::full_snapshot(2, 1, 1, 1);
  kit::JsonValue bundle = *snap.panel_settings;
  kit::JsonValue charts = *bundle.find("charts");
  // What makes this chart unreadable is the missing timeframe, as the error below confirms, not
  // the unknown member beside it. Both members still have to be present in what is written back.
  const kit::JsonValue bad_chart = tree(R"({"symbol": "X", "from_a_newer_build": true})");
  charts.set("7", bad_chart);
  bundle.set("charts", charts);
  // The list is copied out, extended and set back into the bundle, because the edits are made on
  // copies and not on the snapshot.
  kit::JsonValue watchlists = *bundle.find("watchlist_by_id");
  const kit::JsonValue bad_entry = tree(R"({"id": 9, "settings": {"row_height": "tall"}})");
  watchlists.push(bad_entry);
  bundle.set("watchlist_by_id", watchlists);
  const kit::JsonValue bad_lang = tree(R"("Klingon")");
  bundle.set("lang", bad_lang);
  snap.panel_settings = bundle;

  auto read = read_panel_bundle(*snap.panel_settings, testing::record_formats());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->charts.entries.size(), 2u);
  ASSERT_EQ(read->charts.set_aside.count("7"), 1u);
  EXPECT_EQ(read->charts.set_aside.at("7").error, "missing field `timeframe`");
  // The entry costs only its one member: it reads, with that member kept as stored.
  const PanelRecords& watchlist = *read->records_of(docking::PanelKind::Watchlist);
  EXPECT_EQ(watchlist.by_id.entries.size(), 2u);
  EXPECT_EQ(watchlist.by_id.set_aside.size(), 0u);
  ASSERT_EQ(watchlist.by_id_kept.count(9), 1u);
  // Members that could not be read are kept by entry id and then by member name. Here entry 9
  // keeps its row_height with the raw value "tall" while the entry counts among the readable ones.
  EXPECT_EQ(watchlist.by_id_kept.at(9).at("row_height").raw, tree(R"("tall")"));
  EXPECT_FALSE(read->lang);
  // One error for chart 7, one for the row_height of entry 9 and one for the language. A kept
  // member is therefore reported even though its entry reads.
  EXPECT_EQ(panel_bundle_errors(*read).size(), 3u);
  ASSERT_TRUE(read->live_workspace);
  EXPECT_EQ(read->live_workspace->tabs.size(), 1u);

  const kit::JsonValue written = panel_bundle_to_value(*read);
  EXPECT_EQ(*written.find("charts")->find("7"), bad_chart);
  // The entry comes back with just the one member it was stored with; the defaults it was read
  // with are not written into it.
  EXPECT_EQ(written.find("watchlist_by_id")->items().back(), bad_entry);
  EXPECT_EQ(*written.find("lang"), bad_lang);
  // Compares the whole section, which also shows that nothing else was moved or added while the
  // three were put back.
  EXPECT_EQ(text_of(written), text_of(*snap.panel_settings));
}

// Many charts and layouts, some unreadable at scattered places: each readable one lands under its
// own key, each unreadable one is set aside under its key or at its place, and the next save
// writes all of them back as they were.
TEST(StateRecords, ManyChartsAndLayoutsKeepTheirKeysAndPlaces) {
  // Thirty charts and six layouts give enough items for a mix-up of keys or places to show, should
  // the results be put together in the wrong order.
  const testing::SampleRecords r = testing::sample_records(30, 1, 3, 6);
  SettingsSnapshot snap = testing::snapshot_from(r);
  kit::JsonValue bundle = *snap.panel_settings;
  kit::JsonValue charts = *bundle.find("charts");
  const kit::JsonValue bad_chart = tree(R"({"symbol": "X"})");
  const std::vector<std::string> bad_keys = {"1", "12", "17", "30"};
  // These keys exist already, so the good charts under them are replaced. That leaves 30 - 4 = 26
  // readable ones.
  for (const std::string& key : bad_keys) charts.set(key, bad_chart);
  bundle.set("charts", charts);
  snap.panel_settings = bundle;
  kit::JsonValue layouts = kit::JsonValue::array();
  for (size_t i = 0; i < snap.workspaces->size(); ++i) {
    // The bad layouts go in before the good ones numbered 1 and 4. The list becomes good 0, bad,
    // good 1, good 2, good 3, bad, good 4, good 5, so the bad ones stand at places 1 and 5.
    if (i == 1 || i == 4) layouts.push(tree(R"({"name": 7})"));
    layouts.push(snap.workspaces->items()[i]);
  }
  snap.workspaces = layouts;

  auto read = read_panel_bundle(*snap.panel_settings, testing::record_formats());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->charts.entries.size(), 26u);
  for (const auto& [key, chart] : r.bundle.charts.entries) {
    // Every key of the original sample is looked up on the side where it belongs. The size check
    // above rules out additional entries.
    if (std::find(bad_keys.begin(), bad_keys.end(), key) != bad_keys.end()) {
      ASSERT_EQ(read->charts.set_aside.count(key), 1u) << key;
      EXPECT_EQ(read->charts.set_aside.at(key).error, "missing field `timeframe`");
    } else {
      ASSERT_EQ(read->charts.entries.count(key), 1u) << key;
      EXPECT_TRUE(same_stored_form(read->charts.entries.at(key), chart)) << key;
    }
  }
  EXPECT_EQ(text_of(panel_bundle_to_value(*read)), text_of(*snap.panel_settings));

  auto read_layouts = read_workspace_layouts(*snap.workspaces);
  ASSERT_TRUE(read_layouts);
  ASSERT_EQ(read_layouts->entries.size(), r.layouts.entries.size());
  // The readable layouts close up in entries, keeping their order, so they can be matched one to
  // one with the sample.
  for (size_t i = 0; i < r.layouts.entries.size(); ++i)
    EXPECT_EQ(read_layouts->entries[i].name, r.layouts.entries[i].name);
  ASSERT_EQ(read_layouts->set_aside.size(), 2u);
  // `at` is the place in the stored list, counting readable and unreadable items together. It is
  // what lets the writer merge the two lists again, and it would go wrong if it counted readable
  // items alone.
  EXPECT_EQ(read_layouts->set_aside[0].at, 1u);
  EXPECT_EQ(read_layouts->set_aside[1].at, 5u);
  EXPECT_EQ(text_of(workspace_layouts_to_value(*read_layouts)), text_of(*snap.workspaces));
}

// The first two bindings read, one with its key as an object and one as a pair. The others are set
// aside: an unknown action, a lower-case key label, a key without mods, and a pair with key and
// action swapped.
TEST(StateRecords, KeyBindingsKeepReadableEntries) {
  auto map = read_keybind_map(tree(R"({"bindings": [
      [{"key_label": "K", "mods": "SHIFT | CTRL"}, "ChartZoomIn"],
      [["F12", ""], "OpenSettings"],
      [{"key_label": "K", "mods": "CTRL"}, "ToggleFullscreen"],
      [{"key_label": "k", "mods": ""}, "ChartZoomOut"],
      [{"key_label": "A"}, "ChartZoomOut"],
      ["ChartZoomIn", {"key_label": "K", "mods": ""}]]})"),
                              Src::Tree);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->entries.size(), 2u);
  // Keys and actions are compared by number: K reads as 10, F12 as 47, ChartZoomIn as 0 and
  // OpenSettings as 29. Reordering the names behind them would break these expectations.
  EXPECT_EQ(map->entries[0], (KeyBinding{KeyName{10}, kModShift | kModCtrl, KeybindAction{0}}));
  EXPECT_EQ(map->entries[1], (KeyBinding{KeyName{47}, 0, KeybindAction{29}}));
  ASSERT_EQ(map->set_aside.size(), 4u);
  // The third item set aside is the fifth binding of the input, the one whose key has no mods.
  EXPECT_EQ(map->set_aside[2].error, "missing field `mods`");
  auto written = keybind_map_to_value(*map);
  EXPECT_EQ(written.find("bindings")->size(), 6u);
  // The order of names in the text is fixed by the writer. It gives SHIFT first although CTRL
  // comes first in the expression.
  EXPECT_EQ(modifier_text(kModCtrl | kModShift), "SHIFT | CTRL");
  // Flag bits may be given in hexadecimal, alone or beside names.
  struct Mods {
    const char* text;
    int want;  // -1: refused
  };
  // Parts are split at the bar, trimmed and combined. " 0xA | SHIFT " is 8 + 2 joined with SHIFT,
  // thus Cmd, Ctrl and Shift. The value has to fit in eight bits, so 0xff reads and 0x100 does
  // not. A prefix without digits, a sign and an empty part between two bars are refused.
  for (const Mods& m : std::initializer_list<Mods>{{"0x2", kModCtrl},
                                                   {"CTRL|0x4", kModCtrl | kModAlt},
                                                   {" 0xA | SHIFT ", kModCtrl | kModCmd | kModShift},
                                                   {"0x0", 0},
                                                   {"0xff", 0xFF},
                                                   {"0x", -1},
                                                   {"0xG", -1},
                                                   {"0x100", -1},
                                                   {"0x-1", -1},
                                                   {"CTRL||ALT", -1}}) {
    auto got = read_modifier_flags(kit::JsonValue(m.text), Src::Tree);
    if (m.want < 0) {
      EXPECT_FALSE(got) << m.text;
    } else {
      ASSERT_TRUE(got) << m.text << ": " << got.error().to_string();
      EXPECT_EQ(*got, m.want) << m.text;
      // What is read is written back whole, unnamed bits included.
      auto again = read_modifier_flags(kit::JsonValue(modifier_text(*got)), Src::Tree);
      ASSERT_TRUE(again) << modifier_text(*got);
      EXPECT_EQ(*again, *got) << m.text;
    }
  }
  // Bits without a name are written as one hexadecimal part after the names. 0x12 holds Ctrl and
  // the unnamed 0x10; 0xF0 has no named bit and is written as a number alone, in lower case.
  EXPECT_EQ(modifier_text(kModCtrl | 0x10), "CTRL | 0x10");
  EXPECT_EQ(modifier_text(0xF0), "0xf0");
  auto hex = read_keybind_map(tree(R"({"bindings": [[{"key_label": "K", "mods": "0x2"}, "ChartZoomIn"]]})"), Src::Tree);
  ASSERT_TRUE(hex);
  ASSERT_EQ(hex->entries.size(), 1u);
  EXPECT_EQ(hex->entries[0].mods, kModCtrl);
  // No modifiers give an empty string, the same form in which the bindings above state that a key
  // has none.
  EXPECT_EQ(modifier_text(0), "");
  // Setting aside works for single bindings. When the outer value is not of a known form there is
  // no list to keep them in, and the read fails.
  EXPECT_FALSE(read_keybind_map(tree("[5]"), Src::Tree));
}

TEST(StateRecords, SetAsideEntriesGoBackWhereTheyWere) {
  // Unreadable entries between readable ones, and a bound beyond the double range: the next
  // save writes each back at its place and still unreadable, never as a live condition.
  const std::string bindings =
      R"({"bindings":[[{"key_label":"Q"},"ChartZoomOut"],[{"key_label":"K","mods":"CTRL"},"ChartZoomIn"],)"
      R"(["Nope",{"key_label":"J","mods":""}],[{"key_label":"L","mods":""},"ChartZoomOut"]]})";
  // The first and the third binding are unreadable, one for its missing mods and one for its
  // swapped order. Comparing whole texts shows that both return to places 0 and 2, including the
  // one that comes before any readable binding.
  auto map = read_keybind_map(tree(bindings), Src::Tree);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->set_aside.size(), 2u);
  EXPECT_EQ(text_of(keybind_map_to_value(*map)), text_of(tree(bindings)));

  // -1e400 is beyond what a double can hold. Read loosely it would become an infinite bound or a
  // null, so the condition is set aside and its digits are kept.
  const std::string screener =
      R"({"universe":"CryptoTop50","conditions":[{"metric":"PERatio","op":{"LessThan":-1e400},"enabled":true},)"
      R"({"metric":"PERatio","op":{"GreaterThan":5.0},"enabled":true}],"sort_metric":null,"sort_desc":true})";
  auto state = read_screener_state(tree(screener), Src::Tree);
  ASSERT_TRUE(state) << state.error().to_string();
  ASSERT_EQ(state->conditions.entries.size(), 1u);
  ASSERT_EQ(state->conditions.set_aside.size(), 1u);
  const std::string written = text_of(screener_state_to_value(*state));
  // The searched text runs on into the start of the next condition, which proves that the
  // unreadable one still comes first. Its members now stand in alphabetical order, although the
  // input began with metric.
  EXPECT_NE(written.find(R"({"enabled":true,"metric":"PERatio","op":{"LessThan":-1e400}},{"enabled")"),
            std::string::npos)
      << written;
  // Reading the written text again must give the same split. If the bound had been changed to
  // something readable, there would now be two live conditions.
  auto again = read_screener_state(tree(written), Src::Tree);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->conditions.entries.size(), 1u);
  EXPECT_EQ(again->conditions.set_aside.size(), 1u);

  // What a value tree drops of a set-aside entry (the earlier members of a repeated key, the
  // digits of a number beyond the double range) goes back as it was stored, in a list and in a
  // map, read as the cloud copy is (a tree) and saved to the file.
  struct Kept {
    const char* what;
    std::string text;
    std::function<kit::JsonValue(const kit::JsonValue&)> round_trip;  // read, then written
    std::vector<std::string> entries;                                 // texts set aside
    // A pointer to the snapshot member that the case belongs to. It lets one loop store either
    // result without knowing which section it fills.
    std::optional<kit::JsonValue> SettingsSnapshot::*section;
  };
  // Besides making the round trip, the helper requires two unreadable conditions and one readable.
  // This matters because the final text would also match if a reader simply kept the whole section
  // unread.
  const auto screener_trip = [](const kit::JsonValue& v) {
    auto s = read_screener_state(v, Src::Tree);
    EXPECT_TRUE(s && s->conditions.set_aside.size() == 2u && s->conditions.entries.size() == 1u);
    return s ? screener_state_to_value(*s) : kit::JsonValue();
  };
  // The counterpart for a map: entries are found by panel name instead of by place, with the same
  // demand of two set aside and one readable.
  const auto geometry_trip = [](const kit::JsonValue& v) {
    auto g = read_window_geometries(v, Src::Tree);
    EXPECT_TRUE(g && g->set_aside.size() == 2u && g->entries.size() == 1u);
    return g ? window_geometries_to_value(*g) : kit::JsonValue();
  };
  // This number and the height below keep their digits only as text; converting either to a double
  // would give minus infinity.
  const std::string digits_op = R"({"LessThan":-2.5e400})";
  // The later "yes" makes the condition unreadable. A tree keeps one value per key, so without the
  // stored text the earlier `true` would be lost on the way back.
  const std::string repeated_condition =
      R"({"enabled":true,"enabled":"yes","metric":"PERatio","op":{"GreaterThan":1.0}})";
  const std::string digits_geometry = R"({"fullscreen":false,"height":-7e999,"pos_x":1.0,"pos_y":2.0,"width":4.0})";
  const std::string repeated_geometry =
      R"({"fullscreen":false,"height":3.0,"pos_x":1.0,"pos_x":"left","pos_y":2.0,"width":4.0})";
  // The inputs are already in the exact form the writer gives, with compact text and ordered
  // members, so they serve as the expected output too. In both, the readable item stands between
  // the two unreadable ones.
  const std::vector<Kept> cases = {
      {"list",
       R"({"conditions":[{"enabled":true,"metric":"PERatio","op":)" + digits_op +
           R"(},{"enabled":true,"metric":"PERatio","op":{"GreaterThan":5.0}},)" + repeated_condition +
           R"(],"sort_desc":true,"sort_metric":null,"universe":"CryptoTop50"})",
       screener_trip,
       {digits_op, repeated_condition},
       &SettingsSnapshot::screener},
      {"map",
       R"({"Dom":)" + digits_geometry +
           R"(,"Tape":{"fullscreen":false,"height":3.0,"pos_x":1.0,"pos_y":2.0,"width":4.0},"Watchlist":)" +
           repeated_geometry + "}",
       geometry_trip,
       {digits_geometry, repeated_geometry},
       &SettingsSnapshot::window_geometries},
  };
  for (const Kept& c : cases) {
    const kit::JsonValue back = c.round_trip(tree(c.text));
    EXPECT_EQ(text_of(back), c.text) << c.what;
    SettingsSnapshot snap;
    // The member pointer is taken from the case first and then applied to snap, leaving the other
    // sections unset. The save thus writes a state in which one section is present.
    snap.*c.section = back;
    testing::TempDir dir;
    ASSERT_TRUE(save_app_state(dir.path() / "app_state.json", snap));
    // The entries are looked for in their compact spelling. The file otherwise has a space after a
    // colon, so finding them shows that the stored text was copied as it stood and not laid out
    // anew.
    const std::string file = testing::slurp(dir.path() / "app_state.json");
    for (const std::string& e : c.entries) EXPECT_NE(file.find(e), std::string::npos) << c.what << ": " << e;
  }
}

// A repeated key in set-aside entries of the state file: after a load, a read of the sections
// and a save, the file is what it was, byte for byte.
TEST(StateRecords, SetAsideEntriesKeepTheirRepeatedKeysThroughTheFile) {
  // Starts from a snapshot in which all entries are readable. The faults are added later in the
  // text, because a value tree cannot hold the same key twice.
  SettingsSnapshot snap;
  snap.keybinds = tree(R"({"bindings":[[{"key_label":"Q","mods":""},"ChartZoomOut"],)"
                       R"([{"key_label":"J","mods":""},"ChartZoomIn"],[{"key_label":"L","mods":""},"ChartZoomOut"]]})");
  snap.window_geometries = tree(R"({"Dom":{"fullscreen":false,"height":3.0,"pos_x":1.0,"pos_y":2.0,"width":4.0},)"
                                R"("Tape":{"fullscreen":false,"height":3.0,"pos_x":5.0,"pos_y":2.0,"width":4.0}})");
  std::string text = write_settings_snapshot(snap);
  // Inserts a second member right behind the first occurrence of the given one. A member that is
  // not found fails the check and leaves the text unchanged.
  const auto repeat = [&text](std::string_view member, std::string_view again) {
    const size_t at = text.find(member);
    ASSERT_NE(at, std::string::npos) << member;
    text.insert(at + member.size(), std::string(", ") + std::string(again));
  };
  // The text must be spelled as in the file, with a space after the colon. J belongs to the second
  // binding, so that is the one spoiled, and it is expected at place 1 further down.
  repeat(R"("key_label": "J")", R"("key_label": "Nope")");
  // Tape has its pos_x at 5.0, so a search for 1.0 finds that of Dom. Dom is then the geometry set
  // aside.
  repeat(R"("pos_x": 1.0)", R"("pos_x": "left")");
  testing::TempDir dir;
  const auto path = dir.path() / "app_state.json";
  testing::spit(path, text);

  auto loaded = load_app_state(path);
  ASSERT_TRUE(loaded && loaded->keybinds && loaded->window_geometries);
  auto keys = read_keybind_map(*loaded->keybinds, Src::Tree);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->set_aside.size(), 1u);
  EXPECT_EQ(keys->set_aside[0].at, 1u);
  auto geo = read_window_geometries(*loaded->window_geometries, Src::Tree);
  ASSERT_TRUE(geo);
  ASSERT_EQ(geo->set_aside.count("Dom"), 1u);
  // Both sections are replaced by what the readers made of them. Saving `loaded` as it came would
  // test the file functions alone and pass by the records.
  loaded->keybinds = keybind_map_to_value(*keys);
  loaded->window_geometries = window_geometries_to_value(*geo);
  ASSERT_TRUE(save_app_state(path, *loaded));
  EXPECT_EQ(testing::slurp(path), text);
}

// Covers the small records inside the sections. The bounds of Between are kept in the order given,
// 80 before 20, and are not swapped.
TEST(StateRecords, FilterOperatorsDateRangesAndGeometryKeys) {
  EXPECT_EQ(read_filter_op_value(tree(R"({"Between": [80, 20]})"), Src::Tree),
            (FilterOp{FilterOp::Kind::Between, 80, 20}));
  // Between needs both bounds, and an operator name alone is refused because its value is missing.
  EXPECT_FALSE(read_filter_op_value(tree(R"({"Between": [20]})"), Src::Tree));
  EXPECT_FALSE(read_filter_op_value(tree(R"("GreaterThan")"), Src::Tree));
  // A filter that cannot be read costs itself alone. positions lacks start_ms, so it stays unset
  // with its name put before the error, while the other two are read. The unknown `label` is
  // passed over.
  auto f = read_filters(tree(R"({"history": "Weekly", "positions": {"Custom": {"end_ms": 5}},
                                 "working_orders": {"Custom": {"start_ms": 5, "end_ms": 9, "label": 1}}})"),
                        Src::Tree);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->history, FilterDateRange{FilterDateRange::Kind::Weekly});
  EXPECT_EQ(f->working_orders, (FilterDateRange{FilterDateRange::Kind::Custom, 5, 9}));
  EXPECT_FALSE(f->positions);
  ASSERT_EQ(f->errors.size(), 1u);
  EXPECT_EQ(f->errors[0], "positions: missing field `start_ms`");
  // A geometry is stored under the panel's name without a number, and Dom leads to the panel with
  // id 0. Charts have no such key in either direction.
  EXPECT_EQ(geometry_key_panel("Dom"), docking::panel(docking::PanelKind::Dom, 0));
  EXPECT_FALSE(geometry_key_panel("Chart"));
  EXPECT_EQ(geometry_key(docking::chart_panel(3)), std::nullopt);
}

TEST(StateRecords, ChartIdKeysWithSignOrLeadingZerosRead) {
  // A chart id is a decimal number of 32 bits with an optional plus sign. 4294967295 is the
  // largest that fits and 4294967296 is one too many. Spaces, a minus sign, a fraction and
  // trailing letters are refused.
  EXPECT_EQ(parse_chart_id_key("+12"), std::optional<uint32_t>(12));
  EXPECT_EQ(parse_chart_id_key("007"), std::optional<uint32_t>(7));
  EXPECT_EQ(parse_chart_id_key("4294967295"), std::optional<uint32_t>(4294967295u));
  for (std::string_view bad : {"", "+", "-1", "1.0", "12a", "4294967296", " 7"})
    EXPECT_FALSE(parse_chart_id_key(bad)) << bad;
  const auto chart = persisted_chart_state_to_value(testing::sample_chart(1, 0, 0));
  ASSERT_TRUE(chart);
  kit::JsonValue charts = kit::JsonValue::object();
  // The two spellings are used as keys of a whole map. Both charts must be readable; neither may
  // be set aside for its sign or its zeros.
  charts.set("+12", *chart);
  charts.set("007", *chart);
  auto map = read_chart_state_map(charts);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->entries.size(), 2u);
  EXPECT_TRUE(map->set_aside.empty());
}

TEST(StateRecords, ArrayFormsAndTheirErrors) {
  // A geometry of four numbers is not fullscreen; a non-finite size written as null reads back;
  // a size beyond the float range (which could only be written as null) is out of range at once,
  // and its entry goes back as it was, read after read.
  auto geo = read_window_geometries(tree(R"({"Dom": [10, 20, 300, 1e39], "Tape": {"pos_x": null, "pos_y": 1,
                                              "width": 2, "height": 3}, "Watchlist": [1, 2, 3, 4]})"),
                                    Src::Tree);
  ASSERT_TRUE(geo);
  ASSERT_EQ(geo->entries.count("Watchlist"), 1u);
  EXPECT_FALSE(geo->entries.at("Watchlist").fullscreen);
  ASSERT_EQ(geo->set_aside.count("Dom"), 1u);
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The error is raised
  // while reading, before a rounded infinity could be stored.
  EXPECT_EQ(geo->set_aside.at("Dom").error, "number out of range");
  ASSERT_EQ(geo->entries.count("Tape"), 1u);
  // A null position is read as NaN, which is written as null again, so the geometry stays among
  // the readable ones.
  EXPECT_TRUE(std::isnan(geo->entries.at("Tape").pos_x));
  const std::string saved = text_of(window_geometries_to_value(*geo));
  // The entry returns as the array it was, with its numbers spelled as before. A readable geometry
  // given as an array is instead written as an object.
  EXPECT_NE(saved.find(R"("Dom":[10,20,300,1e39])"), std::string::npos) << saved;
  auto again = read_window_geometries(tree(saved), Src::Tree);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->entries.size(), 2u);
  EXPECT_EQ(again->set_aside.size(), 1u);
  // A second read and write must not change anything more: two readable, one set aside, the same
  // text.
  EXPECT_EQ(text_of(window_geometries_to_value(*again)), saved);
  // The four numbers themselves would read; it is the key that has no saved geometry. The error is
  // the same one that geometry_key_panel gives for this name.
  auto chart_key = read_window_geometries(tree(R"({"Chart": [1, 2, 3, 4]})"), Src::Tree);
  ASSERT_TRUE(chart_key);
  ASSERT_EQ(chart_key->set_aside.count("Chart"), 1u);
  EXPECT_EQ(chart_key->set_aside.at("Chart").error, "unknown panel variant: Chart");
  EXPECT_EQ(geometry_key_panel("Chart").error().to_string(), "unknown panel variant: Chart");

  // The array form goes by position: history, working orders, positions. A null leaves its range
  // unset, and the length has to be exactly three, so both one and four elements are refused.
  auto filters = read_filters(tree(R"(["Weekly", null, {"Custom": {"start_ms": 1, "end_ms": 2}}])"), Src::Tree);
  ASSERT_TRUE(filters);
  EXPECT_EQ(filters->history, FilterDateRange{FilterDateRange::Kind::Weekly});
  EXPECT_FALSE(filters->working_orders);
  EXPECT_EQ(filters->positions, (FilterDateRange{FilterDateRange::Kind::Custom, 1, 2}));
  EXPECT_EQ(read_filters(tree(R"(["Weekly"])"), Src::Tree).error().to_string(),
            "invalid length 1, expected struct Filters with 3 elements");
  EXPECT_FALSE(read_filters(tree(R"([null, null, null, null])"), Src::Tree));

  // The panel bundle: 8 to 15 fields in order, the rest as if absent.
  const std::string eight = R"([null, [], null, [], null, [], [], null])";
  auto bundle = read_panel_bundle(tree(eight), testing::record_formats());
  ASSERT_TRUE(bundle) << bundle.error().to_string();
  EXPECT_TRUE(panel_bundle_errors(*bundle).empty());
  // The ninth element is the language and the twelfth the default for email alerts; the two
  // expectations below check that the later positions are not shifted.
  auto fifteen =
      read_panel_bundle(tree(R"([null, [], null, [], null, [], [], null, "German", "Utc", {}, true, {}, [], []])"),
                        testing::record_formats());
  ASSERT_TRUE(fifteen) << fifteen.error().to_string();
  EXPECT_EQ(fifteen->lang, std::optional<Language>(Language::German));
  EXPECT_EQ(fifteen->default_email_alerts, std::optional<bool>(true));
  // Seven elements fall short of the required eight, and the sixteen further down are one more
  // than the bundle has fields.
  EXPECT_EQ(
      read_panel_bundle(tree(R"([null, [], null, [], null, [], []])"), testing::record_formats()).error().to_string(),
      "invalid length 7, expected struct PanelBundle with at least 8 elements");
  EXPECT_FALSE(
      read_panel_bundle(tree(R"([null, [], null, [], null, [], [], null, null, null, null, null, {}, [], [], 1])"),
                        testing::record_formats()));
}

TEST(StateRecords, OrderBookSettingsFormsAndBounds) {
  windows::PersistedOrderBookSettings s;
  // 1,073,741,824 levels must come back as they are; the reader sets no upper limit below that.
  s.levels = 1u << 30;
  auto v = windows::orderbook_settings_to_value(s);
  EXPECT_EQ(v.size(), 21u);
  auto back = windows::orderbook_settings_from_value(tree(text_of(v)), Src::Tree);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->levels, 1u << 30);
  // Leaves out the colour overrides, the quantity presets and the two members for group sizes. A
  // record stored without them has to read, with the presets then at 0.01, 0.05, 0.1 and 0.5.
  kit::JsonValue minimal = kit::JsonValue::object();
  for (size_t i = 0; i < v.size(); ++i)
    if (v.keys()[i].find("override") == std::string::npos && v.keys()[i] != "qty_presets" &&
        v.keys()[i] != "group_size" && v.keys()[i] != "custom_group_sizes")
      minimal.set(v.keys()[i], v.items()[i]);
  auto m = windows::orderbook_settings_from_value(minimal, Src::Tree);
  ASSERT_TRUE(m) << m.error().to_string();
  EXPECT_EQ(m->qty_presets, (std::array<double, 4>{0.01, 0.05, 0.1, 0.5}));
  // 300 does not fit in eight bits. It is refused with the range error and is neither cut down nor
  // replaced by a default.
  minimal.set("decimals", 300);
  EXPECT_EQ(windows::orderbook_settings_from_value(minimal, Src::Tree).error().to_string(),
            "invalid value: integer `300`, expected u8");
  EXPECT_EQ(windows::orderbook_settings_from_value(tree("true"), Src::Tree).error().to_string(),
            "invalid type: boolean `true`, expected struct PersistedOrderBookSettings");
}

}  // namespace
}  // namespace korvane::state

namespace korvane::state {
namespace {

TEST(ChartTemplate, KeepsUnreadableIndicatorsAndUnknownKeys) {
  const auto id = kit::Uuid::v4();
  // The payload carries an id and a name that differ from those of the row. It also has a member
  // the template does not know, an indicator with an unknown kind, and pane guides in array form:
  // visible, low, high, style, width.
  auto payload = tree(R"({"id": "not used", "name": "old", "future_key": {"x": [1, 2]},
      "indicators": [{"params": {"Sma": {"period": 9}}, "id": 1, "color": [1, 2, 3], "line_width": 1.0,
                      "visible": true, "in_pane": false, "pane_id": null,
                      "pane_guides": [true, 30, 70, "Solid", 1]},
                     {"params": {"Supertrend2": {}}, "id": 2}],
      "timeframe": "H4", "chart_colors": null})");
  // The id and name given beside the payload take precedence, so the text "not used" does not have
  // to be a valid id.
  auto t = chart_template_from_row(id, "Swing", payload);
  ASSERT_TRUE(t) << t.error().to_string();
  EXPECT_EQ(t->id, id);
  EXPECT_EQ(t->name, "Swing");
  EXPECT_EQ(t->indicators.entries.size(), 1u);
  ASSERT_EQ(t->indicators.set_aside.size(), 1u);
  EXPECT_EQ(t->timeframe, market::Timeframe(market::TimeframeKind::H4));
  auto written = chart_template_to_value(*t);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->find("id"), nullptr);
  EXPECT_EQ(*written->find("future_key"), *payload.find("future_key"));
  // The unknown indicator was second in the list and returns to index 1, equal to what was stored.
  EXPECT_EQ(written->find("indicators")->items()[1], payload.find("indicators")->items()[1]);

  // A payload that is not an object gives a template of defaults instead of an error, here with a
  // brick size of 10. chart_template_from_value is stricter: a null name, indicators given as a
  // map, or an array in place of the object is refused.
  auto empty = chart_template_from_row(id, "E", kit::JsonValue(5));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->renko_params.brick_size, 10.0f);
  EXPECT_FALSE(chart_template_from_value(tree(R"({"name": null})")));
  EXPECT_FALSE(chart_template_from_value(tree(R"({"indicators": {}})")));
  EXPECT_EQ(chart_template_from_value(tree("[]")).error().to_string(),
            "invalid type: sequence, expected struct IndicatorTemplate");
}

// The payload keeps its stored keys, and every member comes back as it was written.
TEST(ChartTemplate, EveryMemberTravelsUnderItsStoredKey) {
  // Sets members away from what an empty template would have, so that a value lost on the way
  // shows up as a default.
  IndicatorTemplate t;
  t.name = "Scalp";
  t.panes = {{2, 120.5f}};
  t.timeframe = market::Timeframe(market::TimeframeKind::H1);
  t.chart_type = chart_types::ChartType::Renko;
  t.renko_params.brick_size = 5.0f;
  t.tpo_enabled = true;
  t.vpvr_enabled = true;
  // Members without a field of their own live in `extra` and are written beside the known ones, as
  // future_key in the list below shows.
  t.extra.emplace("future_key", kit::JsonValue(7));
  auto payload = chart_template_to_value(t);
  ASSERT_TRUE(payload);
  std::vector<std::string> keys(payload->keys().begin(), payload->keys().end());
  // The order of the members is not under test, so the keys are sorted before they are compared.
  // Neither id nor name is among them; they are handed in again from outside when the payload is
  // read.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"chart_colors", "chart_type", "drawings", "drawings_timestamps",
                                            "footprint_settings", "future_key", "heatmap_settings", "indicators",
                                            "panes", "renko_params", "timeframe", "tpo_enabled", "tpo_settings",
                                            "vpvr_enabled", "vpvr_settings"}));
  EXPECT_EQ(*payload->find("chart_type"), kit::JsonValue("Renko"));

  auto back = chart_template_from_row(t.id, t.name, *payload);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->id, t.id);
  EXPECT_EQ(back->timeframe, t.timeframe);
  EXPECT_EQ(back->chart_type, t.chart_type);
  ASSERT_EQ(back->panes.size(), 1u);
  EXPECT_EQ(back->panes[0].height, 120.5f);
  EXPECT_TRUE(back->tpo_enabled && back->vpvr_enabled);
  EXPECT_FALSE(back->chart_colors) << "written as null";
  EXPECT_EQ(back->extra, t.extra);
  // Compares the two templates as complete texts, which covers the members not checked one by one
  // above.
  EXPECT_EQ(text_of(*chart_template_to_value(*back, true)), text_of(*chart_template_to_value(t, true)));
}

}  // namespace
}  // namespace korvane::state

namespace korvane::state {
namespace {

TEST(PanelEntries, BothFormsIdFirst) {
  const std::string dom = text_of(windows::dom_settings_to_value({}));
  // Five entries: an object with its settings before its id, a pair of id and settings, a pair
  // without settings, an id of 4294967296 that is one beyond 32 bits, and an object whose settings
  // are null. The first two read, and the unknown `note` does no harm.
  auto b = read_panel_bundle(
      tree(R"({"dom_by_id": [{"settings": )" + dom + R"(, "id": 3, "note": 1}, [4, )" + dom +
           R"(], [5], {"id": 4294967296, "settings": )" + dom + R"(}, {"id": 6, "settings": null}]})"),
      testing::record_formats());
  ASSERT_TRUE(b);
  const auto& doms = b->records_of(docking::PanelKind::Dom)->by_id;
  ASSERT_EQ(doms.entries.size(), 2u);
  EXPECT_EQ(doms.entries[0].id, 3u);
  EXPECT_EQ(doms.entries[1].id, 4u);
  // The three failures keep their input order, so index 0 is the [5] and index 1 the id that is
  // too large. Unlike a single bad member inside the settings, these cost the whole entry.
  ASSERT_EQ(doms.set_aside.size(), 3u);
  EXPECT_EQ(doms.set_aside[0].error, "invalid length 1, expected struct DomEntry with 2 elements");
  EXPECT_EQ(doms.set_aside[1].error, "invalid value: integer `4294967296`, expected u32");
}

}  // namespace
}  // namespace korvane::state

namespace korvane::state {
namespace {

// Reads a record from a value and writes it again as compact text, or gives the error text.
using RoundTrip = std::function<std::string(const kit::JsonValue&)>;

// Joins a reader and a writer into one function from value to string. Both are copied into the
// result, so it stays usable after this call. The "error: " prefix keeps a failure from being
// mistaken for written text.
template <class Read, class Write>
RoundTrip round_trip(Read read, Write write) {
  return [read, write](const kit::JsonValue& v) -> std::string {
    auto r = read(v, Src::Tree);
    if (!r) return "error: " + r.error().to_string();
    return text_of(write(*r));
  };
}

TEST(GoldenRecords, ObjectAndArrayFormsWriteTheSameTextAndBadInputsTheirErrors) {
  // These have to be named objects because the cases below point at them; they must outlive the
  // loop that calls through those pointers.
  const auto sync = round_trip(deserialize_sync_options, sync_options_to_value);
  const auto watch = round_trip(windows::watchlist_settings_from_value, windows::watchlist_settings_to_value);
  const auto guides = round_trip(read_indicator_pane_guides, indicator_pane_guides_to_value);
  const auto news = round_trip(read_news_state, news_state_to_value);
  const auto screener = round_trip(read_screener_state, screener_state_to_value);
  const auto tz = round_trip(timezone_mode_from_value, timezone_mode_to_value);
  const auto range = round_trip(date_range_from_value, date_range_to_value);
  const auto live = round_trip(read_live_workspace, live_workspace_to_value);
  const auto geo = round_trip(read_window_geometries, window_geometries_to_value);
  struct Case {
    const RoundTrip* read;
    const char* input;
    const char* want;  // written text, or "error: ..."
  };
  // Serves as input and as wanted text in the cases below. They hold pointers from c_str(), so the
  // string has to stay alive and unchanged until the loop is done.
  const std::string watch_text =
      R"({"down_color_override":null,"row_height":36.5,"show_change_strip":false,"show_exchange_label":true,)"
      R"("show_hover_tooltip":true,"strip_max_alpha":80,"strip_max_pct":5.0,"up_color_override":[1,2,3,4]})";
  // Array inputs follow the record's own order and not the alphabetical one of the written text:
  // in the watchlist the up colour is fifth and the down colour sixth, yet down is written first.
  // Array lengths, exact names (`Utc`, not `UTC`) and whole numbers (1.0 is no index) are checked,
  // and the unit forms accept null alone.
  const Case cases[] = {
      {&sync,
       R"({"symbol":true,"timeframe":false,"crosshair":true,"viewport":false,"drawings":false,"indicators":true})",
       R"({"crosshair":true,"drawings":false,"indicators":true,"symbol":true,"timeframe":false,"viewport":false})"},
      {&sync, "[true,false,true,false,false,true]",
       R"({"crosshair":true,"drawings":false,"indicators":true,"symbol":true,"timeframe":false,"viewport":false})"},
      {&sync, R"({"symbol":true})", "error: missing field `timeframe`"},
      {&watch, watch_text.c_str(), watch_text.c_str()},
      {&watch, "[true,false,36.5,true,[1,2,3,4],null,5,80]", watch_text.c_str()},
      {&watch, "[true,false,36.5,true,null,null,5]",
       "error: invalid length 7, expected struct PersistedWatchlistSettings with 8 elements"},
      {&watch, "5", "error: invalid type: integer `5`, expected struct PersistedWatchlistSettings"},
      {&guides, "[true,30,70,\"Dotted\",1]",
       R"({"high":70.0,"line_style":"Dotted","line_width":1.0,"low":30.0,"visible":true})"},
      {&guides, R"({"visible":true,"high":70,"line_style":"Dashed","line_width":1})", "error: missing field `low`"},
      {&news, R"(["BTC",true])", R"({"follow_active_chart":true,"symbol_filter":"BTC"})"},
      {&news, R"({"symbol_filter":5,"follow_active_chart":true})",
       "error: invalid type: integer `5`, expected a string"},
      {&screener, R"({"universe":"CryptoTop50","conditions":[],"sort_metric":null,"sort_desc":true})",
       R"({"conditions":[],"sort_desc":true,"sort_metric":null,"universe":"CryptoTop50"})"},
      // A condition without `enabled` or as [metric, op(, enabled)] is enabled unless it says
      // otherwise; a metric may be {"Name": null}; `sort_metric` may be missing.
      {&screener,
       R"({"universe":"SP500Sample","conditions":[["Rsi14",{"LessThan":30}],{"metric":"Price","op":{"GreaterThan":5}},)"
       R"([{"Volume":null},{"Between":[1,2]},false]],"sort_desc":false})",
       R"({"conditions":[{"enabled":true,"metric":"Rsi14","op":{"LessThan":30.0}},)"
       R"({"enabled":true,"metric":"Price","op":{"GreaterThan":5.0}},)"
       R"({"enabled":false,"metric":"Volume","op":{"Between":[1.0,2.0]}}],)"
       R"("sort_desc":false,"sort_metric":null,"universe":"SP500Sample"})"},
      {&screener, R"(["CryptoTop50",[],{"PERatio":null},true])",
       R"({"conditions":[],"sort_desc":true,"sort_metric":"PERatio","universe":"CryptoTop50"})"},
      {&screener, R"({"universe":"CryptoTop50","conditions":[],"sort_metric":{"PERatio":1},"sort_desc":true})",
       "error: invalid type: integer `1`, expected unit"},
      {&screener, R"({"universe":"CryptoTop50","conditions":[],"sort_metric":{},"sort_desc":true})",
       "error: invalid value: map, expected map with a single key"},
      {&screener, R"({"universe":"Nasdaq","conditions":[],"sort_metric":null,"sort_desc":true})",
       "error: unknown variant `Nasdaq`, expected `SP500Sample` or `CryptoTop50`"},
      {&tz, R"({"Iana":"Asia/Tokyo"})", R"({"Iana":"Asia/Tokyo"})"},
      {&tz, R"("UTC")", "error: unknown variant `UTC`, expected one of `System`, `Utc`, `Iana`"},
      {&tz, R"("Iana")", "error: invalid type: unit variant, expected newtype variant"},
      {&range, R"({"Custom":{"start_ms":-5,"end_ms":9}})", R"({"Custom":{"end_ms":9,"start_ms":-5}})"},
      {&range, R"({"Weekly":7})", "error: invalid type: integer `7`, expected unit"},
      {&range, R"({"Custom":[1,2]})", "error: invalid type: sequence, expected struct Custom"},
      {&live, "{}", "error: missing field `tabs`"},
      {&live, R"({"tabs":[],"active":1.0})", "error: invalid type: floating point `1.0`, expected u64"},
      {&live, R"({"tabs":[]})", R"({"active":0,"floating":[],"tabs":[]})"},
      {&geo, R"({"Positions":[1,2,3,4,true]})",
       R"({"Positions":{"fullscreen":true,"height":4.0,"pos_x":1.0,"pos_y":2.0,"width":3.0}})"},
  };
  // Calls through the pointer of the case and compares one string, be it a text or an error. The
  // input is printed to tell the cases apart.
  for (const auto& c : cases) EXPECT_EQ((*c.read)(tree(c.input)), c.want) << c.input;
}

}  // namespace
}  // namespace korvane::state
