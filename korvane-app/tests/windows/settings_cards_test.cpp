// The one settings card under the DOM and tape, order book and watchlist windows: each sits
// where the card figures put it, in wide and narrow windows, its navigation switches tabs and
// "Done" closes it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/settings_modal.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "testing/display.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// One card seen through callbacks, so the same steps can run on three windows that keep their
// settings in different types. The callbacks refer to the test's local variables and must not
// outlive them. open returns a reference because the test also opens the card through it, while
// tab only reads.
struct CardUnderTest {
  const char* name;
  std::function<void()> draw;
  std::function<bool&()> open;
  std::function<std::uint8_t()> tab;
};

// The card window drawn this frame, if any.
ImGuiWindow* shown_card() {
  // ImGui keeps a window in this list after it stops being drawn, so the name alone would also
  // find a closed card. Active limits the match to windows submitted in the latest frame.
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
  // The lambdas for open spell out their bool& return type; without it they would return a copy,
  // and the test could not set the flag.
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
    // Each screen size gets a fresh GUI, but the settings objects live outside the loop and carry
    // over, which is why the tabs are reset at the end of each card's pass.
    korvane::testing::HeadlessGui gui(screen);
    // The expected rectangle comes from the same function the cards share, so the positions can be
    // compared exactly. It also decides whether this screen counts as narrow.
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
      // Clicks walk down the sidebar in steps of 4 until the tab changes. Hits on the first entry
      // leave the tab at 0 and the walk goes on, so the first change has to come from the entry
      // below it; landing on tab 2 would fail the check that follows.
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
      // One more frame is needed, because the card may still have been submitted in the frame that
      // handled the click.
      gui.run_frame(card.draw);
      EXPECT_EQ(shown_card(), nullptr);
      // Back to the first tab for the next screen size.
      dom_tab = book.settings_tab = 0;
      list.dialog_tab = static_cast<WatchlistTab>(0);
    }
  }
}

// The three cards on a real GL surface: the same backdrop, footer and "Done" button at the
// places the card figures give. The pictures are kept in the test's temporary folder.
struct CardProbe final : shell::Application {
  // Swapped by the test to choose which card the next frames show; while it is empty, nothing is
  // drawn.
  std::function<void()> draw;
  // Holds the last image read back, so it shows the previous card until a frame with the new one
  // arrives.
  shell::Image pixels;
  void setup_context(ImGuiContext* gui) override { ui::init_fonts(gui, korvane::testing::test_font_cache_dir()); }
  void update(shell::FrameContext& frame) override {
    if (draw) draw();
    // The callback stores into this object, so the probe has to stay alive until the read-back is
    // delivered.
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

// Compares red, green and blue separately and ignores alpha. ImGui packs red in the lowest byte,
// so 0xFF281E14 unpacks to 20, 30, 40. With a tolerance of 6 a red of 26 still passes and 27 does
// not.
bool near_colour(std::array<std::uint8_t, 4> px, ImU32 want, int tolerance) {
  const int r = static_cast<int>(want & 0xFF), g = static_cast<int>((want >> 8) & 0xFF),
            b = static_cast<int>((want >> 16) & 0xFF);
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

TEST(SettingsCardsScreens, TheThreeCardsLookAlikeOnScreen) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const ui::ThemeColors theme = ui::default_theme();
  bool dom_open = true;
  std::uint8_t dom_tab = 0;
  static constexpr std::array<std::string_view, 3> kDomTabs = {"Display", "Colors", "Trading"};
  OrderBookPanelSettings book;
  // All three cards are marked open from the start; which one appears depends only on the function
  // held by the probe.
  book.settings_open = true;
  WatchlistSettings list;
  list.dialog_open = true;
  const std::array<std::pair<const char*, std::function<void()>>, 3> cards = {{
      {"dom",
       [&] {
         settings_modal({"dom_settings", "DOM Settings", kDomTabs, ui::Language::English}, dom_open, dom_tab, theme,
                        [] { ImGui::TextUnformatted("rows"); });
       }},
      {"order-book", [&] { orderbook_settings_window(ui::Language::English, book, theme); }},
      {"watchlist", [&] { draw_watchlist_settings(list, theme, ui::Language::English); }},
  }};
  const int w = 1000, h = 700;
  shell::WindowOptions options;
  options.title = "Settings cards";
  options.inner_size = {static_cast<float>(w), static_cast<float>(h)};
  // The window opens after LIBGL_ALWAYS_SOFTWARE has been set, since Mesa reads that variable
  // while it sets up its driver.
  auto opened = shell::Shell::open("korvane-settings-cards", options);
  ASSERT_TRUE(opened) << opened.error();
  auto probe_owned = std::make_unique<CardProbe>();
  // The reference is taken before ownership moves to the shell. The object itself does not move,
  // so it stays valid for as long as the shell keeps the probe.
  CardProbe& probe = *probe_owned;
  (*opened)->adopt(std::move(probe_owned));
  const SettingsCard card = settings_card(static_cast<float>(w), static_cast<float>(h));
  // Drops the fraction to get a pixel index, so the coordinates passed in must not be negative.
  const auto at = [](float x, float y) {
    return std::pair(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  };
  // Six pixels inside the button's left edge, at half the footer's height, to sample its fill
  // rather than its middle.
  const auto done = at(card.x + card.w - 20 - 96 + 6, card.y + card.h - 56 + 28);
  const auto footer = at(card.x + 30, card.y + card.h - 20);
  // 80 above the bottom edge is 24 above the 56 high footer, so this samples the sidebar and not
  // the footer.
  const auto sidebar = at(card.x + 100, card.y + card.h - 80);
  // Halfway between the screen's left edge and the card, near the top, where only the backdrop
  // covers the window.
  const auto outside = at(card.x / 2, 5);
  for (const auto& [name, draw] : cards) {
    SCOPED_TRACE(name);
    probe.draw = draw;
    // Several frames run before sampling, so that the pixels belong to this card and not to the
    // one before.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE((*opened)->step());
    // The card figures are used directly as pixel indexes, which holds only if the image is as
    // wide as the requested window. A mismatch stops here, before any pixel is read.
    ASSERT_EQ(probe.pixels.width, static_cast<std::uint32_t>(w));
    EXPECT_TRUE(near_colour(probe.pixels.pixel(done.first, done.second), ui::im(theme.accent), 6));
    EXPECT_TRUE(near_colour(probe.pixels.pixel(footer.first, footer.second), ui::im(theme.bg0), 6));
    EXPECT_TRUE(near_colour(probe.pixels.pixel(sidebar.first, sidebar.second), ui::im(theme.bg0), 6));
    // The backdrop dims what is behind the card.
    const auto behind = probe.pixels.pixel(outside.first, outside.second);
    // The three channels together must stay under 180, an average of 60 each; 50, 55 and 60 sum to
    // 165 and pass.
    EXPECT_LT(behind[0] + behind[1] + behind[2], 3 * 60);
    const auto file = std::filesystem::path(::testing::TempDir()) / ("settings-card-" + std::string(name) + ".png");
    EXPECT_TRUE(ui::write_png(file, probe.pixels)) << file;
    // The picture is deleted as soon as its writing has been checked.
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace korvane::windows
