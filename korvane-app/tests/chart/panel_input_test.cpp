// The chart panel driven headless: frames of a GUI context with no window, input set on ImGuiIO.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

// Holds everything that must outlive a frame: two chart states, the link group, the queues and the
// GUI. Each test sets the input, runs a frame and then reads the chart state, since input only
// counts once a frame has been drawn.
class PanelInput : public ::testing::Test {
 protected:
  PanelInput() {
    auto s = std::make_shared<market::CandleSeries>();
    // The remainders give known prices: lows run from 98 to 104 and highs from 104 to 110. The
    // last bar, i = 499, closes at 101 + 499 % 5 = 105, which the badge test relies on.
    for (int i = 0; i < 500; ++i)
      market::candle_series_push(*s, {1'700'000'000'000LL + i * 60000LL, 100.0f + i % 7, 104.0f + i % 7, 98.0f + i % 7,
                                      101.0f + i % 5, 10.0f});
    series = s;
    link.groups = &groups;
    // Ids are 1-based and the array is 0-based. Any other id gives null, and the pointers stay
    // valid as long as the fixture does.
    link.find = [this](std::uint32_t id) -> ChartViewState* {
      return id == 1 ? &charts[0] : id == 2 ? &charts[1] : nullptr;
    };
    link.updates = &updates;
  }

  // Built anew for each frame, so results the panel writes into it, such as repaint_after_ms and
  // toggle_fullscreen, never carry over. The renderer is left unset, so no baked texture is
  // available in these tests.
  ChartPanelContext context() {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    ctx.link = link;
    ctx.bakes = &bakes;
    // Bar 499 opens at minute 499, so the clock stands one minute after the last bar's open.
    ctx.now_unix_ms = 1'700'000'000'000LL + 500 * 60000LL;
    return ctx;
  }

  // One frame with chart 1 filling the test window; returns the context after the frame.
  ChartPanelContext frame_one() {
    ChartPanelContext ctx = context();
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &charts[0]); });
    return ctx;
  }

  // One frame with the two charts side by side.
  void frame_two() {
    // Chart 1 is drawn before chart 2 and updates are applied after both, so a change pushed by
    // one chart shows in the other's state on return but is drawn only in the next frame. The
    // queue is emptied as it is taken, so no update is applied twice.
    gui.frame([&](ImDrawList*) {
      ChartPanelContext a = context(), b = context();
      ImGui::BeginChild("c1", ImVec2(390, 560));
      draw_chart_panel(a, 1, &charts[0]);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginChild("c2", ImVec2(390, 560));
      draw_chart_panel(b, 2, &charts[1]);
      ImGui::EndChild();
    });
    // Once both are drawn, what each pushed to the other is carried out.
    for (const LinkedChartUpdate& u : std::exchange(updates, {}))
      if (u.to == 1 || u.to == 2) apply_linked_chart_update(charts[u.to - 1], u);
  }

  // Position and button stay as set until the next call, so a drag is a row of calls with down
  // true and a frame after each. The tests pass (-1, -1) to keep the pointer off the panel.
  void mouse(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
  }

  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  std::shared_ptr<const market::CandleSeries> series;
  AssetClassPrefsMap prefs;
  LinkGroupMembers groups;
  // Copied into each context, yet both charts still work on the same group and queue, because it
  // holds pointers to them.
  LinkContext link;
  std::vector<LinkedChartUpdate> updates;
  // The fixture never runs or clears these requests, so a test can inspect them after the frame.
  std::vector<renderer::ChartPaintCallback> bakes;
  ChartViewState charts[2];
};

TEST_F(PanelInput, FirstFrameFitsAndRequestsABake) {
  mouse(-1, -1, false);
  ChartPanelContext ctx = frame_one();
  const ChartViewState& st = charts[0];
  EXPECT_TRUE(st.initial_fit_done);
  EXPECT_TRUE(st.auto_scroll);
  EXPECT_EQ(st.viewport.total, 500u);
  ASSERT_EQ(bakes.size(), 1u);
  const auto& cb = bakes[0];
  EXPECT_EQ(cb.chart_id, 1u);
  // The bake width is the plot width rounded up to a multiple of 32: a plot 686 points wide would
  // get a target of 704.
  EXPECT_EQ(cb.target_width % 32, 0u);
  EXPECT_GE(static_cast<float>(cb.target_width), st.viewport.width);
  EXPECT_LT(static_cast<float>(cb.target_width), st.viewport.width + 32);
  EXPECT_EQ(cb.series, series);
  EXPECT_EQ(cb.viewport, st.viewport);
  EXPECT_EQ(ctx.repaint_after_ms, std::optional<int>(0));  // no texture yet: next frame at once
}

TEST_F(PanelInput, DragPansInStepsAboveFourPointsThenFlings) {
  mouse(-1, -1, false);
  frame_one();
  // A copy, because the frames that follow rewrite the viewport in place.
  const ChartViewport before = charts[0].viewport;
  mouse(300, 200, true);
  frame_one();
  ASSERT_TRUE(charts[0].pan_anchor);
  // Three points of travel stay under the threshold, so the view must not move yet.
  mouse(303, 200, true);
  frame_one();
  EXPECT_EQ(charts[0].viewport.first_index, before.first_index);
  // Travel is counted from the press at 300, not from the last position: 308 - 300 = 8 points.
  // That moves the view back by one bar and gives the velocity of 8.
  mouse(308, 200, true);
  frame_one();
  EXPECT_FALSE(charts[0].auto_scroll);
  EXPECT_DOUBLE_EQ(renderer::viewport_position(charts[0].viewport), renderer::viewport_position(before) - 1.0);
  EXPECT_FLOAT_EQ(charts[0].pan_velocity, 8.0f);
  mouse(308, 200, false);
  frame_one();  // release: the fling moves one more step of 8 points and decays
  EXPECT_DOUBLE_EQ(renderer::viewport_position(charts[0].viewport), renderer::viewport_position(before) - 2.0);
  // The decay comes after the move, so the fling step still covers the full 8 points and leaves
  // 6.56 for the next one.
  EXPECT_FLOAT_EQ(charts[0].pan_velocity, 8.0f * 0.82f);
}

TEST_F(PanelInput, WheelZoomsAroundThePointer) {
  mouse(-1, -1, false);
  frame_one();
  // The plot starts after the window padding (8) and the drawing sidebar (40).
  const float left = 48.0f;
  // The pointer gets a frame of its own before the wheel turns, so the viewport copied below is
  // the one the zoom starts from.
  mouse(400, 200, false);
  frame_one();
  ChartViewport v = charts[0].viewport;
  ASSERT_TRUE(charts[0].hover_pos);
  // Only the bar half of the result is used, so the zeros for the vertical arguments do not
  // matter.
  double bar_before = pixel_to_bar_price(left, 0, 400, 0, v).first;
  ImGui::GetIO().MouseWheel = 1.0f;
  frame_one();
  ImGui::GetIO().MouseWheel = 0.0f;
  const ChartViewport& z = charts[0].viewport;
  EXPECT_FLOAT_EQ(z.bar_spacing, v.bar_spacing * 1.07f);
  EXPECT_FALSE(charts[0].auto_scroll);
  // The same pixel is converted with the new spacing. An equal bar position means the first
  // visible position was shifted to make up for the wider bars.
  double bar_after = pixel_to_bar_price(left, 0, 400, 0, z).first;
  EXPECT_NEAR(bar_after, bar_before, 1e-6);
}

TEST_F(PanelInput, PriceAxisDragZoomsAndDoubleClickRestoresAutoScale) {
  mouse(-1, -1, false);
  frame_one();
  const float axis_x = 792.0f - 20.0f;  // inside the 58-point axis at the window's right
  mouse(axis_x, 200, true);
  frame_one();
  // Measured after the press but before any movement, so the difference below comes from the drag
  // alone.
  float span = charts[0].viewport.price_max - charts[0].viewport.price_min;
  mouse(axis_x, 230, true);
  frame_one();
  EXPECT_FALSE(charts[0].viewport.auto_scale);
  EXPECT_NE(charts[0].viewport.price_max - charts[0].viewport.price_min, span);
  mouse(axis_x, 230, false);
  frame_one();
  // This press is 30 points from the one that began the drag, too far for ImGui to pair them as a
  // double click. It counts as a first click, and the press after the next release, at the same
  // spot, completes the pair.
  mouse(axis_x, 230, true);
  frame_one();
  mouse(axis_x, 230, false);
  frame_one();
  mouse(axis_x, 230, true);
  frame_one();
  EXPECT_TRUE(charts[0].viewport.auto_scale);
}

TEST_F(PanelInput, TimeAxisDragToTheRightNarrowsTheBars) {
  mouse(-1, -1, false);
  frame_one();
  const float spacing = charts[0].viewport.bar_spacing;
  mouse(300, 580, false);  // the 24-point strip at the bottom of the window
  frame_one();
  mouse(300, 580, true);
  frame_one();
  mouse(310, 580, true);
  frame_one();
  // Ten points to the right divide the spacing by 1.2, so more bars fit in the same width.
  EXPECT_FLOAT_EQ(charts[0].viewport.bar_spacing, spacing / 1.2f);
  EXPECT_FALSE(charts[0].auto_scroll);
  // While this request is pending the axis drag is ignored: the pointer goes another 20 points
  // with the button held and the spacing stays as it was.
  charts[0].indicator_settings_requested = true;
  mouse(330, 580, true);
  frame_one();
  EXPECT_FLOAT_EQ(charts[0].viewport.bar_spacing, spacing / 1.2f);
}

// The last-price and crosshair badges print by magnitude (four decimals from 1), not by the
// instrument's step, so they read the same before and after the venue's list.
TEST_F(PanelInput, PriceBadgesPrintByMagnitude) {
  charts[0].symbol = "BTC";  // a built-in step of a cent
  mouse(400, 300, false);
  frame_one();
  frame_one();
  ASSERT_TRUE(charts[0].hover_pos);
  // The size-10 texts of the price axis: glyphs within a few points of each other in height
  // are one badge, read left to right. The axis's own texts are smaller.
  const std::vector<korvane::testing::DrawnGlyph> drawn = korvane::testing::drawn_glyphs();
  std::vector<std::size_t> glyphs;
  std::size_t last_axis_text = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const korvane::testing::DrawnGlyph& g = drawn[i];
    // The axis begins at 792 - 58 = 734. Codes from 128 up are dropped so that the later cast to
    // char is exact.
    if (g.pos.x <= 792.0f - 58.0f || g.code >= 128) continue;
    if (std::abs(g.size - 10.0f) < 0.25f)
      glyphs.push_back(i);
    else if (g.size < 10.0f)
      last_axis_text = i;
  }
  // The sort lets one pass group the rows from top to bottom, but it loses the order of drawing.
  // The indices into drawn are kept for that reason.
  std::sort(glyphs.begin(), glyphs.end(),
            [&](std::size_t a, std::size_t b) { return drawn[a].pos.y < drawn[b].pos.y; });
  std::vector<std::map<float, char>> rows;
  std::vector<std::size_t> first_glyph;
  float row_top = -1e9f;
  for (std::size_t i : glyphs) {
    // The distance is taken from the row's first glyph, not the previous one. With a row opened at
    // 100, a glyph at 107 joins it and one at 109 starts another.
    if (drawn[i].pos.y - row_top > 8.0f) {
      rows.emplace_back();
      first_glyph.push_back(i);
      row_top = drawn[i].pos.y;
    }
    // The map orders the characters by x, whatever order they were drawn in. Two glyphs at the
    // same x in a row count once.
    rows.back()[drawn[i].pos.x] = static_cast<char>(drawn[i].code);
    first_glyph.back() = std::min(first_glyph.back(), i);
  }
  std::vector<std::string> badges;
  for (const auto& row : rows) {
    std::string text;
    for (const auto& [x, c] : row) text += c;
    badges.push_back(text);
  }
  ASSERT_EQ(badges.size(), 2u);
  // Rows run from top to bottom, so index 0 is the last close and index 1 the crosshair. A higher
  // index in drawn means drawn later, hence on top.
  EXPECT_GT(first_glyph[1], last_axis_text) << "the crosshair's badge is drawn over the axis";
  EXPECT_EQ(badges[0], "105.0000") << "the last close";
  // The crosshair's price depends on the layout, so only its form is checked.
  EXPECT_TRUE(std::regex_match(badges[1], std::regex(R"(\d{2,3}\.\d{4})"))) << badges[1];
}

TEST_F(PanelInput, ShiftClickOnThePriceAxisOpensTheQuickAlert) {
  charts[0].symbol = "BTC";
  mouse(-1, -1, false);
  frame_one();
  ImGui::GetIO().KeyShift = true;
  // A height of 60 is near the top of the axis, where prices lie above the last close of 105, so
  // the alert is not a "below" one.
  mouse(772, 60, true);
  frame_one();
  ImGui::GetIO().KeyShift = false;
  EXPECT_TRUE(charts[0].alert_popup_open);
  EXPECT_FALSE(charts[0].alert_popup_below);  // near the top: above the last close
  // Four decimals whatever the instrument's step.
  EXPECT_TRUE(std::regex_match(charts[0].alert_price_text, std::regex(R"(\d+\.\d{4})"))) << charts[0].alert_price_text;
}

TEST_F(PanelInput, RightClickRecordsTheContextMenuAndPrice) {
  mouse(-1, -1, false);
  frame_one();
  mouse(300, 200, false);
  // Set directly because mouse() only handles the left button.
  ImGui::GetIO().MouseDown[1] = true;
  frame_one();
  ImGui::GetIO().MouseDown[1] = false;
  ASSERT_TRUE(charts[0].context_menu);
  EXPECT_FLOAT_EQ(charts[0].context_menu->anchor.x, 300.0f);
  ASSERT_TRUE(charts[0].context_price);
  // The lowest low is 98, so 90 leaves room for the margin of the price scale. The check is for a
  // plausible price, not an exact one.
  EXPECT_GT(*charts[0].context_price, 90.0);
}

TEST_F(PanelInput, TooSmallPanelDrawsNoChart) {
  mouse(-1, -1, false);
  ChartPanelContext ctx = context();
  gui.frame([&](ImDrawList*) {
    // Of 120 points, the 40-point sidebar and the 58-point axis would leave 22 for the plot.
    ImGui::BeginChild("tiny", ImVec2(120, 300));
    draw_chart_panel(ctx, 1, &charts[0]);
    ImGui::EndChild();
  });
  EXPECT_TRUE(bakes.empty());
  EXPECT_FALSE(ctx.repaint_after_ms);
  // The fit is still to be done, so a later frame with enough room can do it.
  EXPECT_FALSE(charts[0].initial_fit_done);
}

TEST_F(PanelInput, ErrorBannerPushesTheChartDownAndFullscreenRequestIsTaken) {
  mouse(-1, -1, false);
  frame_one();
  const float full = charts[0].viewport.height;
  charts[0].error_message = "History load failed";
  // A one-shot request: the panel moves it from the chart state to the context and clears it. If
  // it stayed set, each frame would toggle fullscreen again.
  charts[0].fullscreen_toggle_request = true;
  ChartPanelContext ctx = frame_one();
  EXPECT_LT(charts[0].viewport.height, full - 20.0f);
  EXPECT_TRUE(ctx.toggle_fullscreen);
  EXPECT_FALSE(charts[0].fullscreen_toggle_request);
  EXPECT_FALSE(frame_one().toggle_fullscreen);
  charts[0].error_message.reset();
  frame_one();
  EXPECT_FLOAT_EQ(charts[0].viewport.height, full);
}

// A history error of two lines shows both: the banner grows to hold them and the chart starts
// below it.
TEST_F(PanelInput, ATwoLineErrorBannerShowsBothLines) {
  mouse(-1, -1, false);
  auto height_with = [&](std::optional<std::string> message) {
    charts[0].error_message = std::move(message);
    frame_one();
    return charts[0].viewport.height;
  };
  const float none = height_with(std::nullopt);
  const float one = height_with("BINANCE:BTCUSDT: history request failed");
  const float two = height_with("BINANCE:BTCUSDT: history request failed\nHTTP 503 from the exchange");
  EXPECT_LT(one, none);
  EXPECT_LT(two, one);
  // The bound is 34 points.
  EXPECT_GE(none - two, 2 * 11.0f + 12.0f);  // two lines of 11-point text and the banner's margins
}

TEST_F(PanelInput, BracketKeysStepThroughTpoSessionsOnlyUnderThePointer) {
  mouse(-1, -1, false);
  frame_one();
  // Ranges of bar indices, each starting where the last one ends, so that together they cover all
  // 500 bars.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sessions{{0, 200}, {200, 400}, {400, 500}};
  auto frame_with_key = [&](ImWchar key) {
    ChartPanelContext ctx = context();
    ctx.tpo_sessions = sessions;
    ImGui::GetIO().AddInputCharacter(key);
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &charts[0]); });
  };
  mouse(700, 590, false);  // over the time axis, not the plot
  // The key is consumed by a frame in which the pointer is off the plot, so the view must keep
  // following the last bar.
  frame_with_key('[');
  EXPECT_TRUE(charts[0].auto_scroll);
  mouse(300, 200, false);
  frame_with_key('[');
  EXPECT_FALSE(charts[0].auto_scroll);
  const std::uint64_t half = charts[0].viewport.visible_count / 2;
  // From the newest bars the key goes back to the session 200 to 400 and centres its middle, bar
  // 300. With 100 bars visible the first would be 300 - 50 = 250.
  EXPECT_EQ(charts[0].viewport.first_index, 300 - half);
}

TEST_F(PanelInput, MissingChartDrawsNothing) {
  ChartPanelContext ctx = context();
  // A null state must be accepted, and no bake may be queued for it.
  gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 9, nullptr); });
  EXPECT_TRUE(bakes.empty());
}

TEST_F(PanelInput, LinkedChartsShareCrosshairAndFollowPans) {
  for (ChartViewState& c : charts) {
    // Joining is only requested here; the panel carries it out when drawn. Group 1 is then found
    // at index 0 of groups.
    c.pending_link_group = std::optional<std::uint8_t>(1);
    c.sync_options.crosshair = c.sync_options.viewport = true;
  }
  mouse(-1, -1, false);
  frame_two();
  // Chart 1 is drawn before chart 2 has joined, so it takes a second frame for both to see the
  // full group.
  frame_two();
  ASSERT_EQ(groups[0].size(), 2u);
  mouse(200, 200, false);
  frame_two();
  EXPECT_TRUE(charts[0].hover_pos);
  EXPECT_TRUE(charts[1].linked_crosshair);
  mouse(200, 200, true);
  frame_two();
  mouse(240, 200, true);
  frame_two();
  EXPECT_FALSE(charts[0].auto_scroll);
  EXPECT_FALSE(charts[1].auto_scroll);
  // Linked charts are matched by their right edges, so that is compared rather than the first
  // index.
  EXPECT_DOUBLE_EQ(right_edge(charts[1].viewport), right_edge(charts[0].viewport));
  // Leaving the plot must also clear the crosshair that was passed to the other chart.
  mouse(700, 590, false);  // off both plots
  frame_two();
  EXPECT_FALSE(charts[1].linked_crosshair);
}

}  // namespace
}  // namespace korvane::chart
