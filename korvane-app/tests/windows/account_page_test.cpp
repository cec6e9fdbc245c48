// The account page headless: the reset only for the exact "admin" role, the click-again
// confirmations (the other button disarms, closing disarms both), and the preferences.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "korvane-app/windows/account_page/account_page.h"
#include "korvane-app/windows/preference_rows.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Holds the state the page edits through pointers: the context is rebuilt in each frame, while the
// name, language and armed flags live here and carry over to the next one.
class AccountPage : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(900, 900)};
  ui::ThemeColors theme = ui::default_theme();
  std::string name = "Ann";
  ui::Language lang = ui::Language::English;
  state::TimezoneMode tz;
  bool email = false, reset_armed = false, delete_armed = false, open = true;
  AccountPageLayout layout;
  AccountPageRequests all;
  bool admin = false;

  void frame() {
    gui.run_frame([&] {
      AccountPageContext ctx;
      ctx.theme = &theme;
      ctx.email_line = "Offline";
      ctx.is_admin = admin;
      ctx.display_name_input = &name;
      ctx.language = &lang;
      ctx.timezone = &tz;
      ctx.default_email_alerts = &email;
      ctx.reset_armed = &reset_armed;
      ctx.delete_armed = &delete_armed;
      ctx.layout = &layout;
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      // Once the page has closed itself, later frames run without it.
      if (!open) return;
      const AccountPageRequests r = profile_window(ctx, open);
      // Requests are gathered with OR because click() draws several frames, and a request returned
      // by one of them would be lost if the next overwrote it.
      all.save_display_name |= r.save_display_name;
      all.reset_paper |= r.reset_paper;
      all.delete_account |= r.delete_account;
      all.settings_changed |= r.settings_changed;
    });
  }
  // Takes a rectangle as left, top, right, bottom and clicks its centre. Press and release go into
  // separate frames, since an ImGui button normally acts on the release. The reference may point
  // into the layout, which later frames rewrite, so the position is worked out before the first
  // one.
  void click(const std::array<float, 4>& r) {
    gui.mouse_move(ImVec2((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f));
    gui.mouse_button(0, true);
    frame();
    gui.mouse_button(0, false);
    frame();
    frame();  // drawn once more with the new state
  }
};

TEST_F(AccountPage, OnlyAnAdministratorSeesTheResetAndEveryoneTheDelete) {
  frame();
  // The rectangle is optional and stays empty when the button is not drawn, so the other tests set
  // admin before they dereference it.
  EXPECT_FALSE(layout.reset);
  EXPECT_EQ(layout.delete_label, "Delete account");
  admin = true;
  frame();
  ASSERT_TRUE(layout.reset);
  EXPECT_EQ(layout.reset_label, "Reset paper account");
}

TEST_F(AccountPage, SecondClickActsAndTheOtherButtonDisarms) {
  admin = true;
  frame();
  // The second frame lets the window settle at its size, so the rectangles to be clicked are the
  // final ones.
  frame();
  ASSERT_TRUE(layout.reset);
  click(*layout.reset);
  EXPECT_TRUE(reset_armed);
  EXPECT_EQ(layout.reset_label, "Click again to confirm reset");
  // One click does two things here: it disarms the reset and arms the delete, and neither request
  // is made yet.
  click(layout.delete_account);
  EXPECT_FALSE(reset_armed);
  EXPECT_TRUE(delete_armed);
  EXPECT_EQ(layout.delete_label, "Click again to permanently delete");
  EXPECT_FALSE(all.reset_paper);
  click(layout.delete_account);
  EXPECT_TRUE(all.delete_account);
  // Acting also disarms, so a further click would have to start the confirmation again.
  EXPECT_FALSE(delete_armed);

  click(*layout.reset);
  click(*layout.reset);
  EXPECT_TRUE(all.reset_paper);

  click(layout.save_name);
  EXPECT_TRUE(all.save_display_name);
  // Covers all the clicks so far: neither the confirmations nor saving the name reports a changed
  // setting.
  EXPECT_FALSE(all.settings_changed);
}

TEST_F(AccountPage, AnAdministratorsWholePageFitsTheWindowInEveryLanguage) {
  // The window is opened in English and then switched to Arabic, whose page is larger: the
  // delete button stays inside the window without scrolling either way.
  admin = true;
  for (ui::Language l : {ui::Language::English, ui::Language::Arabic}) {
    lang = l;
    frame();
    frame();
    // ImGui takes the window's identity from the part after ###, so this finds the same window
    // whatever title the language gives it.
    ImGuiWindow* w = ImGui::FindWindowByName("###profile_window");
    ASSERT_NE(w, nullptr);
    EXPECT_LE(layout.delete_account[3], w->Pos.y + w->Size.y - w->WindowPadding.y) << static_cast<int>(l);
    // A scrolled window could also bring the button inside the edge, so the scroll position has to
    // be zero as well.
    EXPECT_EQ(w->Scroll.y, 0.0f);
  }
}

TEST_F(AccountPage, ArabicRowsRunFromTheRightEdge) {
  admin = true;
  for (ui::Language l : {ui::Language::English, ui::Language::Arabic}) {
    lang = l;
    frame();
    frame();
    const ImGuiWindow* w = ImGui::FindWindowByName("###profile_window");
    ASSERT_NE(w, nullptr);
    const float left = w->ContentRegionRect.Min.x, right = w->ContentRegionRect.Max.x;
    for (const std::array<float, 4>& r : {layout.save_name, *layout.reset, layout.delete_account}) {
      if (l == ui::Language::Arabic) {
        EXPECT_NEAR(r[2], right, 1.0f);
        // Without this a button stretched over the full width would pass as right-aligned.
        EXPECT_GT(r[0], left + 20.0f);
      } else {
        EXPECT_NEAR(r[0], left, 1.0f);
      }
    }
  }
}

// A click on a language is the user's pick, on the one shown too (a later build's stored language
// shows as English: picking English there is a choice to write).
TEST(LanguageChooser, AClickOnAnyLanguageIsAPick) {
  korvane::testing::HeadlessGui gui{ImVec2(400, 400)};
  // Rows 0 and 3 of the chooser are English and French. Since the language starts as English, the
  // first case leaves it unchanged and only the returned flag shows the pick.
  for (const auto& [at, pick] : {std::pair{0, ui::Language::English}, {3, ui::Language::French}}) {
    SCOPED_TRACE(at);
    ui::Language lang = ui::Language::English;
    bool picked = false;
    ImVec2 first;
    float row = 0;
    const auto body = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 400));
      ImGui::Begin("chooser");
      first = ImGui::GetCursorScreenPos();
      row = ImGui::GetTextLineHeightWithSpacing();
      picked |= language_chooser(lang);
      ImGui::End();
    };
    gui.run_frame(body);
    gui.run_frame(body);
    // Drawing the list must not count as a pick.
    EXPECT_FALSE(picked);
    // Aims 0.4 of a line into the wanted row: for French that is 3.4 line heights below the first
    // row's top.
    gui.click(ImVec2(first.x + 20, first.y + row * (static_cast<float>(at) + 0.4f)), body);
    EXPECT_TRUE(picked);
    EXPECT_EQ(lang, pick);
  }
}

}  // namespace
}  // namespace korvane::windows
