// The chart toolbar's pure rules: widths, timeframe pills and pins, the custom timeframe editor,
// the timeframe switch, label helpers and the order forms' symbol rows.
#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/chart/toolbar/context_menu.h"
#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/toolbar/symbol_picker.h"
#include "korvane-app/chart/toolbar/timeframe_controls.h"

namespace korvane::chart::toolbar {
namespace {

using K = TimeframeKind;

// Checks the toolbar's calculations on plain values and a chart state, without drawing a frame.
// Timeframe lists are joined into one string of labels, so a single comparison covers their
// members and their order. Editor input passes through parsing, normalising and committing to a
// result, which is then applied to the pinned list and the shown timeframe. Several tests carry
// one state through successive steps, so the order of those steps matters.
std::string labels(const std::vector<Timeframe>& v) {
  std::string out;
  for (const auto& tf : v) out += (out.empty() ? "" : " ") + market::timeframe_label(tf);
  return out;
}

TEST(ToolbarRules, WidthClassesAndRightPart) {
  struct Case {
    float w;
    int cls;
    float right, left;
  };
  // Each limit is tried at its value and just below it: 860, 560 and 340 belong to the wider
  // class. The left part is what the right one leaves, so 859.9 - 116 = 743.9.
  for (const Case& c : std::vector<Case>{{860, 0, 116, 744},
                                         {859.9f, 1, 116, 743.9f},
                                         {560, 1, 116, 444},
                                         {559.9f, 2, 86, 473.9f},
                                         {400, 2, 86, 314},
                                         {340, 2, 86, 254},
                                         {339.9f, 3, 0, 339.9f},
                                         {100, 3, 0, 100}}) {
    const ToolbarWidths w = toolbar_widths(c.w);
    EXPECT_EQ(w.width_class, c.cls) << c.w;
    EXPECT_FLOAT_EQ(w.right, c.right) << c.w;
    EXPECT_FLOAT_EQ(w.left, c.left) << c.w;
  }
  const ToolbarWidths narrow = toolbar_widths(100);
  // The flags are cumulative: a width of 100 is below every limit. The next check shows that 132
  // itself is not below 132.
  EXPECT_TRUE(narrow.lt132 && narrow.lt220 && narrow.lt860);
  EXPECT_FALSE(toolbar_widths(132).lt132);
}

TEST(ToolbarRules, PillsTakeTheThreeShortestPinnedAndTheCurrent) {
  const std::vector<Timeframe> pinned{Timeframe::custom_seconds(45), K::M3, K::H2, K::H6};
  // The six fixed pills come first, then three extra places. 1h has a fixed pill, so the three
  // shortest pinned ones fill them and 6h is left out.
  EXPECT_EQ(labels(toolbar_timeframe_pills(K::H1, pinned)), "1m 5m 15m 1h 4h 1d 45s 3m 2h");
  // The shown timeframe must have a pill, so 6h takes the last extra place from the shorter 2h.
  EXPECT_EQ(labels(toolbar_timeframe_pills(K::H6, pinned)), "1m 5m 15m 1h 4h 1d 45s 3m 6h");
  // A shown timeframe that is not pinned gets a pill as well.
  EXPECT_EQ(labels(toolbar_timeframe_pills(K::M30, {})), "1m 5m 15m 1h 4h 1d 30m");
  // A custom 60 minutes is a different timeframe from 1h despite the equal length, so both have a
  // pill.
  const std::vector<Timeframe> sixty{Timeframe::custom_minutes(60)};
  EXPECT_EQ(labels(toolbar_timeframe_pills(K::H1, sixty)), "1m 5m 15m 1h 4h 1d 60m");

  std::vector<Timeframe> list;
  pin_toolbar_timeframe(list, K::H6);
  pin_toolbar_timeframe(list, K::M1);  // always shown: never pinned
  pin_toolbar_timeframe(list, Timeframe::custom_seconds(45));
  // Pinning again adds nothing. The list is kept by length, so 45s precedes 6h although it was
  // pinned later.
  pin_toolbar_timeframe(list, K::H6);
  EXPECT_EQ(labels(list), "45s 6h");
  EXPECT_TRUE(timeframe_on_toolbar(K::D1, list));
  EXPECT_FALSE(timeframe_on_toolbar(Timeframe::custom_seconds(46), list));
}

TEST(ToolbarRules, EditorNormalisesCountsAndUnits) {
  struct Case {
    std::string text;
    std::uint8_t unit;
    std::string label;  // empty: no timeframe
  };
  // Seconds that make whole minutes become minutes, so 120 gives 2m, while 90 gives nothing.
  // 5000000000 does not fit 32 bits and is refused, not wrapped.
  for (const Case& c : std::vector<Case>{{"1", 0, "1s"},
                                         {"1", 1, "1m"},
                                         {"1", 2, "1h"},
                                         {"1", 3, "1d"},
                                         {"1", 4, "1w"},
                                         {"1", 5, "1M"},
                                         {"120", 0, "2m"},
                                         {"300", 0, "5m"},
                                         {"90", 0, ""},
                                         {"60", 1, "60m"},
                                         {"+7", 1, "7m"},
                                         {"3", 4, "3w"},
                                         {"0", 1, ""},
                                         {"-3", 1, ""},
                                         {"1.5", 1, ""},
                                         {"5000000000", 1, ""},
                                         {"  12 ", 2, "12h"}}) {
    const auto n = parse_timeframe_count(c.text);
    // Text that does not parse and a count that the unit cannot take both end as an empty label.
    const auto tf = n ? normalize_custom_timeframe(*n, c.unit) : std::nullopt;
    EXPECT_EQ(tf ? market::timeframe_label(*tf) : std::string(), c.label) << c.text << " unit " << int(c.unit);
  }
  // A label cannot tell a standard timeframe from a custom one, so equality is checked too: 300
  // seconds is the standard 5m, but 60 minutes stays custom.
  EXPECT_TRUE(normalize_custom_timeframe(300, 0) == Timeframe(K::M5));
  EXPECT_FALSE(normalize_custom_timeframe(60, 1) == Timeframe(K::H1));
  // The way back, from a timeframe to the editor's unit and count, works for custom and standard
  // ones alike.
  EXPECT_EQ(editor_unit_and_count(Timeframe::custom_hours(3)), (std::pair<std::uint8_t, std::uint32_t>{2, 3}));
  EXPECT_EQ(editor_unit_and_count(K::M30), (std::pair<std::uint8_t, std::uint32_t>{1, 30}));
}

TEST(ToolbarRules, EditorStatusCommitAndApplication) {
  TimeframeEditorValues v;
  std::vector<Timeframe> pinned{Timeframe::custom_seconds(45)};
  // Blank text is neither an error nor a timeframe, so an untouched field shows no complaint.
  v.count_text = "   ";
  auto s = timeframe_editor_status(v, pinned);
  EXPECT_FALSE(s.error);
  EXPECT_FALSE(s.candidate);
  v.count_text = "abc";
  EXPECT_TRUE(timeframe_editor_status(v, pinned).error);
  choose_editor_unit(v, 0);
  EXPECT_EQ(v.count_text, "5") << "a count that does not read becomes 5 for seconds";
  v.count_text = "7";
  choose_editor_unit(v, 2);
  EXPECT_EQ(v.count_text, "7") << "a valid count stays";

  v.unit = 0, v.count_text = "300";
  EXPECT_TRUE(timeframe_editor_status(v, pinned).already_pinned) << "5m always has a pill";

  // Editing 45s and saving 45s again is a plain switch.
  load_editor_for_edit(v, pinned[0]);
  EXPECT_EQ(v.count_text, "45");
  EXPECT_EQ(v.unit, 0);
  EXPECT_FALSE(timeframe_editor_status(v, pinned).already_pinned) << "the edited entry does not count";
  TimeframeEditorResults r;
  // Committing fills the result and leaves the edit mode; the pinned list itself changes when the
  // result is applied.
  ASSERT_TRUE(commit_timeframe_editor(v, pinned, r));
  ASSERT_TRUE(r.replacement);
  // The replacement is a pair of old and new timeframe.
  EXPECT_TRUE(r.replacement->first == r.replacement->second);
  EXPECT_FALSE(v.edited);

  ChartWindowState w = new_chart_window_state();
  w.view.custom_timeframes = pinned;
  w.view.timeframe = Timeframe::custom_seconds(45);
  // The replaced entry is also the one shown, so the pinned list and the chart both move from 45s
  // to 3m.
  apply_timeframe_editor_results(
      w, TimeframeEditorResults{std::nullopt, std::pair{Timeframe::custom_seconds(45), Timeframe(K::M3)}, std::nullopt,
                                false});
  EXPECT_EQ(labels(w.view.custom_timeframes), "3m");
  EXPECT_TRUE(w.view.timeframe == Timeframe(K::M3));
  apply_timeframe_editor_results(w, TimeframeEditorResults{Timeframe(K::M3), std::nullopt, std::nullopt, false});
  EXPECT_TRUE(w.view.custom_timeframes.empty());
  EXPECT_TRUE(w.view.timeframe == Timeframe(K::M1)) << "removing the shown timeframe goes back to 1m";
  // With the last flag set, the applied timeframe is pinned as well as shown.
  apply_timeframe_editor_results(
      w, TimeframeEditorResults{std::nullopt, std::nullopt, Timeframe::custom_minutes(90), true});
  EXPECT_EQ(labels(w.view.custom_timeframes), "90m");
  EXPECT_TRUE(w.view.timeframe == Timeframe::custom_minutes(90));
}

TEST(ToolbarRules, TimeframeSwitchResetsTheView) {
  ChartWindowState w = new_chart_window_state();
  ChartViewport& v = w.view.viewport;
  v.total = 100, v.right_margin = 10, v.width = 384;  // 384 x 0.125 + 2 = 50 bars
  w.data.date_range_window_open = true;
  w.view.auto_scroll = false;
  switch_chart_timeframe(w, K::H1);
  EXPECT_EQ(v.visible_count, 50u);
  // The view ends at the last bar plus the right margin: 100 + 10 - 50 = 60.
  EXPECT_EQ(v.first_index, 60u);
  EXPECT_EQ(v.bar_spacing, 8.0f);
  EXPECT_TRUE(w.view.auto_scroll && v.auto_scale);
  EXPECT_FALSE(w.data.date_range_window_open);
  v.total = 40;
  switch_chart_timeframe(w, K::H4);
  // 40 + 10 - 50 = 0, so the view starts at the first bar.
  EXPECT_EQ(v.first_index, 0u);
  // A width of 0 or 1 still gives 2 bars; 400 gives 400 x 0.125 + 2 = 52.
  for (auto [width, count] : std::vector<std::pair<float, std::uint64_t>>{{1, 2}, {0, 2}, {400, 52}}) {
    v.width = width;
    // Alternates between 5m and 15m, because a switch to the timeframe already shown would leave
    // the count as it was.
    switch_chart_timeframe(w, w.view.timeframe == Timeframe(K::M5) ? Timeframe(K::M15) : Timeframe(K::M5));
    EXPECT_EQ(v.visible_count, count) << width;
  }
  // The same timeframe again changes nothing.
  w.view.auto_scroll = false;
  switch_chart_timeframe(w, w.view.timeframe);
  EXPECT_FALSE(w.view.auto_scroll);
  // A heatmap keeps its bars and asks for a fit.
  w.view.chart_type = 9;
  v.visible_count = 77;
  w.view.heatmap_fit_pending = false;
  switch_chart_timeframe(w, K::D1);
  EXPECT_EQ(v.visible_count, 77u);
  EXPECT_TRUE(w.view.heatmap_fit_pending);
  // 1m drops an applied date range.
  w.menus.custom_range_shown = true;
  switch_chart_timeframe(w, K::M1);
  EXPECT_FALSE(w.menus.custom_range_shown);
}

TEST(ToolbarRules, LabelHelpers) {
  // The number of decimals is chosen before rounding: 999.96 is below 1000 and keeps one decimal,
  // while 1000 itself has none.
  EXPECT_EQ(format_axis_price(999.96f), "1000.0");
  EXPECT_EQ(format_axis_price(1000.0f), "1000");
  EXPECT_EQ(format_axis_price(0.5f), "0.5000");
  // The axis text drops the sign.
  EXPECT_EQ(format_axis_price(-12.5f), "12.50");
  EXPECT_EQ(format_axis_price(std::nanf("")), "NaN");
  EXPECT_EQ(format_signed_compact(0.0f), "+0");
  // Negative zero must not show as -0.
  EXPECT_EQ(format_signed_compact(-0.0f), "+0");
  EXPECT_EQ(format_signed_compact(1500.0f), "+1.5K");
  EXPECT_EQ(format_signed_compact(-1500.0f), "-1.5K");
  // From the two values in thousands: 1500 keeps a decimal, 12345 is cut to whole thousands.
  EXPECT_EQ(format_signed_compact(12345.0f), "+12K");
  EXPECT_EQ(format_signed_compact(2500000.0f), "+2.5M");
  EXPECT_EQ(format_signed_compact(0.25f), "+0.250");
  // The colour depends on the symbol alone, so an overlay keeps it between calls.
  EXPECT_EQ(overlay_colour("ETHUSDT"), overlay_colour("ETHUSDT"));
  EXPECT_EQ(price_text("BTC", 101.25), "101.25");       // the built-in step of a well-known pair
  EXPECT_EQ(price_text("ATOMUSDT", 101.25), "101.25");  // two decimals while no step is known
  EXPECT_EQ(qty_text(0.5), "0.5000");
}

}  // namespace
}  // namespace korvane::chart::toolbar
