// The first-run tour's card: its title in the proportional face, and a wrapped Arabic body whose
// first line is the one read first.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/onboarding.h"
#include "korvane-app/ui/style.h"
#include "testing/gui/headless_gui.h"

namespace korvane::ui {
namespace {

void draw_card(korvane::testing::HeadlessGui& gui, Language lang) {
  const ThemeColors theme = default_theme();
  apply_theme_style(theme, lang, gui.ctx());
  OnboardingState s;  // the first step; no button is pressed, so nothing is saved
  for (int frame = 0; frame < 2; ++frame) gui.run_frame([&] { onboarding_tour_overlay(s, lang, theme); });
}

bool card_uses_glyph(korvane::testing::HeadlessGui& gui, FontFamily family, float size, ImWchar c) {
  ImGui::SetCurrentContext(gui.ctx());
  const ImFont* font = find_font(family, size);
  const ImFontGlyph* g = font ? font->FindGlyphNoFallback(c) : nullptr;
  if (g == nullptr) return false;
  const ImGuiWindow* card = ImGui::FindWindowByName("##onboarding_card");
  if (card == nullptr) return false;
  for (const ImDrawVert& v : card->DrawList->VtxBuffer)
    if (v.uv.x == g->U0 && v.uv.y == g->V0) return true;
  return false;
}

TEST(OnboardingCard, TitleStandsInTheProportionalFace) {
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  draw_card(gui, Language::English);
  // "Your chart": its capital Y is only in the title.
  EXPECT_TRUE(card_uses_glyph(gui, FontFamily::Proportional, 16.0f, 'Y'));
  EXPECT_FALSE(card_uses_glyph(gui, FontFamily::Bold, 16.0f, 'Y'));
}

TEST(OnboardingCard, WrappedArabicBodyReadsFromTheTopLine) {
  for (const ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)}) {
    korvane::testing::HeadlessGui gui{screen};
    draw_card(gui, Language::Arabic);
    // Drawn top to bottom; a line's own glyphs sit at uneven heights, so its place in the list
    // tells its line.
    const auto lines = korvane::testing::drawn_texts(gui.ctx(), "##onboarding_card");
    const std::string_view body = raw_text(TextKey{134}, Language::Arabic);
    const std::string first = shape_arabic_uncached(body.substr(0, body.find(' ')));
    std::string_view last_word = body.substr(body.rfind(' ') + 1);
    last_word.remove_suffix(1);  // its full stop
    const std::string last = shape_arabic_uncached(last_word);
    const auto line_of = [&](const std::string& word) {
      return std::find_if(lines.begin(), lines.end(),
                          [&](const auto& l) { return l.text.find(word) != std::string::npos; });
    };
    ASSERT_NE(line_of(first), lines.end()) << screen.x;
    ASSERT_NE(line_of(last), lines.end()) << screen.x;
    // The paragraph takes several lines, its first word on the upper one.
    EXPECT_LT(line_of(first), line_of(last)) << screen.x;
  }
}

}  // namespace
}  // namespace korvane::ui
