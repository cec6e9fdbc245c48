/*
 * Checks the shared widgets, mostly through their pure helpers: hex colours, number and price
 * texts, history periods, popup placement, hover colours and swipes. These take plain values and
 * return results, so boundary values are passed in directly without drawing. The final test is
 * different: it runs ImGui frames headless to see that a drop-down list opened in a window kept in
 * front is stacked above that window.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/hex_color.h"
#include "korvane-app/ui/widgets/hover_animation.h"
#include "korvane-app/ui/widgets/order_widgets.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "testing/gui/headless_gui.h"

namespace korvane::ui {
namespace {

TEST(HexColor, ParsesTheThreeFormsAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<Color> expected;
  };
  // Three, six or eight digits are accepted in either case, with blanks and leading hashes
  // stripped. Three digits are doubled, so "abc" is aabbcc = 170, 187, 204. Eight digits carry
  // alpha, and the colour comes back premultiplied.
  const std::vector<Case> cases = {
      {"#fff", Color{255, 255, 255, 255}},
      {"FFF", Color{255, 255, 255, 255}},
      {"abc", Color{170, 187, 204, 255}},
      {"  ##1e90ff ", Color{30, 144, 255, 255}},
      {"#FF000080", premultiply(Color{255, 0, 0, 128})},
      {"#12345", std::nullopt},
      {"#GGGGGG", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},  // six bytes, three letters
      {"12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.expected) << c.text;
}

TEST(HexColor, CanonicalTextRoundTrips) {
  EXPECT_EQ(hex_color_text(Color{30, 144, 255, 255}), "#1E90FF");
  // Writing a colour undoes the premultiplication, so the digits typed come back. Alpha is written
  // only when it is below 255.
  EXPECT_EQ(hex_color_text(*parse_hex_color("#FF000080")), "#FF000080");
  EXPECT_EQ(hex_color_text(Color{0, 0, 0, 0}), "#00000000");
  // A low alpha (0x1C = 28) leaves few distinct premultiplied levels, which makes rounding loss
  // likely; the text must still read back to the same colour.
  const Color bull_bg = premultiply(Color{0x23, 0xC5, 0x5E, 0x1C});
  EXPECT_EQ(parse_hex_color(hex_color_text(bull_bg)), bull_bg);
}

TEST(CommonWidgets, TrimmedNumbers) {
  // Values are rounded to six decimals and trailing zeros are cut, but one decimal stays: 2 gives
  // "2.0" and 0.0000001 gives "0.0". Negative zero keeps its sign.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.5, "1.5"},     {2, "2.0"},   {0.1234567, "0.123457"},    {0.0000001, "0.0"},   {-0.0, "-0.0"},
      {12.25, "12.25"}, {10, "10.0"}, {100.000001, "100.000001"}, {std::nan(""), "NaN"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(format_number_trimmed(v), text) << v;
}

TEST(CommonWidgets, HistoryPeriods) {
  const std::int64_t now = 1'715'000'000'000;
  // A day is 24 hours back from now, or 86,400,000 ms, and the far edge still counts; one
  // millisecond more is outside. A month is a flat 30 days, or 2,592,000,000 ms.
  EXPECT_TRUE(period_contains({HistoryPeriod::Kind::Daily}, now - 86'400'000, now));
  EXPECT_FALSE(period_contains({HistoryPeriod::Kind::Daily}, now - 86'400'001, now));
  EXPECT_TRUE(period_contains({HistoryPeriod::Kind::Monthly}, now - 2'592'000'000, now));
  // 10 May then 1 May: the bounds swap.
  HistoryPeriod p{HistoryPeriod::Kind::Custom, 1'713'571'200'000, 1'716'163'200'000};  // 20 Apr .. 20 May
  // Replaces only the start: 10 May still lies before 20 May, so nothing swaps yet.
  p = custom_period_from_texts(p, std::string("2024-05-10"), std::nullopt);
  p = custom_period_from_texts(p, std::nullopt, std::string("2024-05-01"));
  // An end date means the last second of its day, so "2024-05-01" became 1 May 23:59:59. As that
  // lies before 10 May 00:00 the two instants trade places unchanged, which is why the start
  // carries the extra 86,399,000 ms.
  EXPECT_EQ(p.from_ms, 1'714'521'600'000 + 86'399'000);
  EXPECT_EQ(p.to_ms, 1'715'299'200'000);
  // Month 13 and plain letters are not dates, so both bounds stay as they were.
  EXPECT_EQ(custom_period_from_texts(p, std::string("2024-13-01"), std::string("letters")), p);
  EXPECT_EQ(history_period_label(p), "05-01 \xE2\x86\x92 05-10");
}

TEST(SettingsWidgets, DetachedPickerStaysOnScreen) {
  // With room on the right, the popup starts 12 past the right edge: 132 + 12 = 144. Near the
  // screen's right edge it moves to the left side instead, 1800 - 292 = 1508.
  EXPECT_EQ(color_popup_x(100, 132, 0, 1920), 144);
  EXPECT_EQ(color_popup_x(1800, 1832, 0, 1920), 1800 - 292);
  // Vertically the popup is held on the screen: close to the bottom it stops at 1080 - 372 = 708,
  // and close to the top at 12.
  EXPECT_EQ(color_popup_y(1000, 0, 1080), 1080 - 372);
  EXPECT_EQ(color_popup_y(50, 0, 1080), 12);
}

TEST(HoverAnimation, ColourMathAndSwipe) {
  ThemeColors c = default_theme();
  const auto idle = toolbar_button_colors(c, 0, 0);
  EXPECT_EQ(idle.fill, (Color{0, 0, 0, 0}));
  EXPECT_EQ(idle.text, c.text2);
  // Active at or below 0.01 leaves the fill alone; the text still moves toward white.
  const auto barely = toolbar_button_colors(c, 0, 0.01f);
  EXPECT_EQ(barely.fill, idle.fill);
  EXPECT_NE(toolbar_button_colors(c, 0, 0.02f).fill, idle.fill);

  // A swipe needs 60 across, in either direction. At exactly 60 across, 39 down still passes and
  // 40 down does not.
  EXPECT_FALSE(swipe_dismisses({0, 0}, {59, 0}));
  EXPECT_TRUE(swipe_dismisses({0, 0}, {60, 39}));
  EXPECT_FALSE(swipe_dismisses({0, 0}, {60, 40}));
  EXPECT_TRUE(swipe_dismisses({100, 0}, {40, 0}));
}

TEST(OrderWidgets, LabelsPricesAndTicks) {
  EXPECT_EQ(order_type_label(6, Language::French), "Stop suiveur");
  EXPECT_EQ(order_type_label(4, Language::Spanish), "Take-Profit");
  EXPECT_EQ(order_type_label(1, Language::German), "Limit");
  // The number of decimals falls as the price grows: six for 0.5, four around 100 and two for
  // 2500. A zero price is shown as a dash.
  EXPECT_EQ(format_entry_price(102), "102.0000");
  EXPECT_EQ(format_entry_price(99.995), "99.9950");
  EXPECT_EQ(format_entry_price(2500), "2500.00");
  EXPECT_EQ(format_entry_price(0.5), "0.500000");
  EXPECT_EQ(format_entry_price(0), "\xE2\x80\x94");
  // The distance is counted in ticks: (101.25 - 100) / 0.25 = 5. For 99.9 it is 0.1 / 0.25 = 0.4,
  // which gives 0.
  EXPECT_EQ(tick_distance_text("101.25", 100, 0.25, Language::English), "5 ticks");
  EXPECT_EQ(tick_distance_text("99.9", 100, 0.25, Language::English), "0 ticks");
  EXPECT_EQ(tick_distance_text("101.25", 100, 0.25, Language::German), "5 Ticks");
  EXPECT_EQ(tick_distance_text("", 100, 0.25, Language::English), "");
  // Arabic is shaped as one line: the number stands at the right end, where the line begins.
  const std::string ar = tick_distance_text("101.25", 100, 0.25, Language::Arabic);
  EXPECT_TRUE(ar.ends_with(" 5")) << ar;
}

// A window kept in front every frame (a modal) still lets the list of a drop-down opened in it
// show above it.
TEST(KeepWindowInFront, ADropDownListOpenedInTheWindowShowsAboveIt) {
  korvane::testing::HeadlessGui gui{ImVec2(800, 600)};
  ImVec2 at;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    // Called between Begin and End because it acts on the window being drawn, and on each frame,
    // as a modal would do.
    keep_window_in_front();
    ImGui::SetNextItemWidth(120);
    if (ImGui::BeginCombo("##choice", "One")) {
      ImGui::Selectable("One");
      ImGui::Selectable("Two");
      ImGui::EndCombo();
    }
    at = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, ImGui::GetItemRectMin().y + 5);
    ImGui::End();
  };
  // The first frame only serves to learn where the combo box is; `at` is empty until then.
  gui.run_frame(draw);
  gui.mouse_move(at);
  gui.run_frame(draw);
  gui.click(at, draw);
  // Further frames let the opened list be laid out and sorted before the window order is read.
  gui.run_frame(draw);
  gui.run_frame(draw);
  ImGuiContext& g = *GImGui;
  ASSERT_EQ(g.OpenPopupStack.Size, 1) << "the list is open";
  const ImGuiWindow* list = g.OpenPopupStack[0].Window;
  ASSERT_NE(list, nullptr);
  const ImGuiWindow* host = ImGui::FindWindowByName("host");
  // ImGui keeps its windows in back to front order, so a higher index is drawn on top. A list that
  // is not active counts as -1 and fails the comparison.
  EXPECT_GT(list->Active ? g.Windows.index_from_ptr(g.Windows.find(const_cast<ImGuiWindow*>(list))) : -1,
            g.Windows.index_from_ptr(g.Windows.find(const_cast<ImGuiWindow*>(host))))
      << "the list is drawn under the window";
}

}  // namespace
}  // namespace korvane::ui
