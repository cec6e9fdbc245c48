// The account menu headless: its button names the account, the administration entry only for
// the exact "admin" role, and the destructive sign-out only on a second click.
#include <gtest/gtest.h>

#include "korvane-app/menus/account_menu.h"
#include "korvane-app/tests/menus/menu_driver.h"
#include "testing/gui/headless_gui.h"

namespace korvane::menus {
namespace {

// Holds what the menu needs from one frame to the next. account keeps pointers to theme and armed
// in the same object, so an AccountBar must stay where it was built: a copy would still point into
// the first one.
struct AccountBar {
  test::MenuDriver driver;
  ui::ThemeColors theme = ui::default_theme();
  SavedThemesState saved;
  bool armed = false;
  AccountMenuContext account;
  AccountMenuRequests all;

  explicit AccountBar(std::string text, bool admin) {
    account.theme = &theme;
    account.account_text = std::move(text);
    account.show_admin = admin;
    account.reset_sign_out_armed = &armed;
  }
  // Each call of the returned function builds a new bar context, while the requests are ORed into
  // all. A click reported in one frame is thus still seen after later frames report nothing. The
  // function captures this, so it must not outlive the AccountBar.
  std::function<void()> body() {
    return [this] {
      MenuBarContext ctx;
      ctx.theme = &theme;
      ctx.saved_themes = &saved;
      ctx.account_area = [this] {
        const AccountMenuRequests r = account_menu(account);
        all.open_profile |= r.open_profile;
        all.open_admin |= r.open_admin;
        all.sign_out |= r.sign_out;
        all.reset_and_sign_out |= r.reset_and_sign_out;
        all.export_data |= r.export_data;
      };
      draw_menu_bar(ctx);
    };
  }
  // The frame before the click draws the button once, which records its box in driver.seen.
  void open() {
    driver.frame(body());
    driver.click("account_menu", body());
  }
};

TEST(AccountMenu, ButtonAtItsOwnSizeAndTheMenuAtTheBars) {
  AccountBar bar("trader@desk.io", false);
  bar.open();
  auto by_size = korvane::testing::drawn_text_by_size();
  EXPECT_NE(by_size[11.5f].find("trader@desk.io"), std::string::npos);  // the button
  EXPECT_NE(by_size[10.0f].find("trader@desk.io"), std::string::npos);  // the menu's first line
  EXPECT_NE(by_size[12.0f].find("Profile"), std::string::npos);
}

TEST(AccountMenu, OfflineButtonAndAdministrationOnlyForTheExactRole) {
  EXPECT_EQ(account_menu_text(nullptr), "Offline");
  const std::string mail = "a@x.io";
  EXPECT_EQ(account_menu_text(&mail), "a@x.io");
  for (bool admin : {false, true}) {
    AccountBar bar("Offline", admin);
    bar.open();
    // Labels are matched as UTF-8 bytes: E2 80 A6 is the ellipsis, C2 B7 the middle dot. Finding
    // Profile first proves the menu is open, so a missing Admin entry can't come from a closed
    // menu.
    ASSERT_TRUE(bar.driver.has("Profile\xE2\x80\xA6"));
    EXPECT_EQ(bar.driver.has("Admin \xC2\xB7 Users\xE2\x80\xA6"), admin);
    if (admin) {
      bar.driver.click("Admin \xC2\xB7 Users\xE2\x80\xA6", bar.body());
      EXPECT_TRUE(bar.all.open_admin);
    }
  }
}

TEST(AccountMenu, SignOutIsOneClickAndTheResetAsksAgain) {
  AccountBar bar("a@x.io", false);
  bar.open();
  // ImGui takes the id from the part after ###, so the entry remains the same item when the first
  // click changes its wording. The driver's key holds the wording too, hence the two strings.
  const std::string reset = "Reset workspaces & sign out###reset_sign_out";
  bar.driver.click(reset, bar.body());
  EXPECT_TRUE(bar.armed);
  EXPECT_FALSE(bar.all.reset_and_sign_out);
  ASSERT_TRUE(bar.driver.has("Click again to reset workspaces & sign out###reset_sign_out"));
  bar.driver.click("Click again to reset workspaces & sign out###reset_sign_out", bar.body());
  EXPECT_TRUE(bar.all.reset_and_sign_out);
  // The reset raises its own request only; code that handles sign_out alone would miss it.
  EXPECT_FALSE(bar.all.sign_out);

  AccountBar plain("a@x.io", false);
  plain.open();
  plain.driver.click("Sign out", plain.body());
  EXPECT_TRUE(plain.all.sign_out);
  EXPECT_FALSE(plain.all.reset_and_sign_out);
}

TEST(AccountMenu, ButtonEndsInsideTheBarsRightEdge) {
  // A long address, as the drawn label is measured: its arrow must not run into the edge.
  for (const char* text : {"Offline", "a.rather.long.address@example-brokerage.test"}) {
    AccountBar bar(text, false);
    bar.driver.frame(bar.body());
    ASSERT_TRUE(bar.driver.has("account_menu"));
    // The button's right edge must lie above 1240 and at most at 1276 on a bar 1280 wide, whatever
    // the length of the text.
    const test::Rect4 r = bar.driver.seen.at("account_menu");
    EXPECT_LE(r.x1, 1280.0f - 4.0f) << text;
    EXPECT_GT(r.x1, 1280.0f - 40.0f) << text << ": at the right end of the bar";
  }
}

}  // namespace
}  // namespace korvane::menus
