// The one settings card under the DOM and tape, order book and watchlist windows: each sits
// where the card figures put it, in wide and narrow windows, its navigation switches tabs and
// "Done" closes it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <string_view>

#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/settings_modal.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

struct CardUnderTest {
  const char* name;
  std::function<void()> draw;
  std::function<bool&()> open;
  std::function<std::uint8_t()> tab;
};

// The card window drawn this frame, if any.
ImGuiWindow* shown_card() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && std::string_view(w->Name).find("_card") != std::string_view::npos) return w;
  return nullptr;
}

TEST(SettingsCards, EveryWindowsCardSitsAlikeSwitchesTabsAndCloses) {
  const ui::ThemeColors theme = ui::default_theme();
  bool dom_open = false;
  std::uint8_t dom_tab = 0;
  static constexpr std::array<std::string_view, 3> kDomTabs = {"Display", "Colors", "Trading"};
  OrderBookPanelSettings book;
  WatchlistSettings list;
  const std::array<CardUnderTest, 3> cards = {
      CardUnderTest{"dom",
                    [&] {
                      settings_modal({"dom_settings", "DOM Settings", kDomTabs, ui::Language::English}, dom_open,
                                     dom_tab, theme, [] { ImGui::TextUnformatted("rows"); });
                    },
                    [&]() -> bool& { return dom_open; }, [&] { return dom_tab; }},
      CardUnderTest{"order book", [&] { orderbook_settings_window(ui::Language::English, book, theme); },
                    [&]() -> bool& { return book.settings_open; }, [&] { return book.settings_tab; }},
      CardUnderTest{"watchlist", [&] { draw_watchlist_settings(list, theme, ui::Language::English); },
                    [&]() -> bool& { return list.dialog_open; },
                    [&] { return static_cast<std::uint8_t>(list.dialog_tab); }},
  };
  for (const ImVec2 screen : {ImVec2(1280, 800), ImVec2(560, 700)}) {
    korvane::testing::HeadlessGui gui(screen);
    const SettingsCard want = settings_card(screen.x, screen.y);
    for (const CardUnderTest& card : cards) {
      SCOPED_TRACE(::testing::Message() << card.name << " at " << screen.x << "x" << screen.y);
      card.open() = true;
      gui.run_frame(card.draw);
      ImGuiWindow* win = shown_card();
      ASSERT_NE(win, nullptr);
      EXPECT_EQ(win->Pos.x, want.x);
      EXPECT_EQ(win->Pos.y, want.y);
      EXPECT_EQ(win->Size.x, want.w);
      EXPECT_EQ(win->Size.y, want.h);
      // The second tab: in the sidebar of a wide card, among the chips of a narrow one.
      EXPECT_EQ(card.tab(), 0);
      if (!want.narrow) {
        for (float y = want.y + 60; y < want.y + 200 && card.tab() == 0; y += 4)
          gui.click(ImVec2(want.x + 60, y), card.draw);
      } else {
        for (float x = want.x + 12; x < want.x + want.w - 12 && card.tab() == 0; x += 6)
          gui.click(ImVec2(x, want.y + 56 + 20), card.draw);
      }
      EXPECT_EQ(card.tab(), 1);
      EXPECT_TRUE(card.open());
      // "Done" at the footer's right closes it and keeps the tab.
      gui.click(ImVec2(want.x + want.w - 20 - 48, want.y + want.h - 56 + 28), card.draw);
      EXPECT_FALSE(card.open());
      EXPECT_EQ(card.tab(), 1);
      gui.run_frame(card.draw);
      EXPECT_EQ(shown_card(), nullptr);
      // Back to the first tab for the next screen size.
      dom_tab = book.settings_tab = 0;
      list.dialog_tab = static_cast<WatchlistTab>(0);
    }
  }
}

}  // namespace
}  // namespace korvane::windows
