#pragma once
// The account menu at the right end of the menu bar: the signed-in account's name, the
// Profile window, the export of the user's data, the administration console for
// administrators, and the two ways of signing out.
#include <string>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::menus {

struct AccountMenuContext {
  ui::Language lang = ui::Language::English;
  const ui::ThemeColors* theme = nullptr;
  std::string account_text;              // the e-mail, or "Offline"
  bool show_admin = false;               // the profile's role is exactly "admin"
  bool can_export = false;               // the export of all user data exists in this build
  bool* reset_sign_out_armed = nullptr;  // the destructive sign-out asks for a second click
};

struct AccountMenuRequests {
  bool open_profile = false;
  bool export_data = false;
  bool open_admin = false;
  bool sign_out = false;            // keeps the local state
  bool reset_and_sign_out = false;  // confirmed: deletes the local state
  bool any() const { return open_profile || export_data || open_admin || sign_out || reset_and_sign_out; }
};

// "Offline" when there is no e-mail.
std::string account_menu_text(const std::string* email);

// Draws the menu button right-aligned in the current menu bar, and its menu while open.
AccountMenuRequests account_menu(const AccountMenuContext& ctx);
// The open menu's items (tests call it inside a popup of their own).
void account_menu_items(const AccountMenuContext& ctx, AccountMenuRequests& out);

}  // namespace korvane::menus
