#pragma once
// The body of the "Profile" window: e-mail, display name, language, time zone, the e-mail
// default of new alerts, and the two destructive actions behind a second click. It edits
// the values it is given and returns what the application must carry out.
#include <array>
#include <optional>
#include <string>

#include "korvane-app/state/names.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

// Where the page drew its buttons in the last frame (x0, y0, x1, y1); the reset button only
// when shown.
struct AccountPageLayout {
  std::array<float, 4> save_name{};
  std::optional<std::array<float, 4>> reset;
  std::array<float, 4> delete_account{};
  std::string reset_label, delete_label;
};

struct AccountPageContext {
  const ui::ThemeColors* theme = nullptr;
  std::string email_line;  // the e-mail, or "Offline"
  bool is_admin = false;   // the profile's role is exactly "admin"
  std::string* display_name_input = nullptr;
  ui::Language* language = nullptr;
  state::TimezoneMode* timezone = nullptr;
  bool* default_email_alerts = nullptr;
  bool* reset_armed = nullptr;
  bool* delete_armed = nullptr;
  AccountPageLayout* layout = nullptr;  // optional
};

struct AccountPageRequests {
  bool save_display_name = false;
  bool settings_changed = false;  // language, time zone or e-mail default: save soon
  bool language_picked = false;   // a language chosen from the list, the one shown too
  bool reset_paper = false;       // confirmed
  bool delete_account = false;    // confirmed
};

struct AccountPageSizes {
  float spacing = 8, heading = 13, label = 11, small = 10.5f;
};
AccountPageSizes account_page_sizes(ui::Language lang);

AccountPageRequests draw_account_page(const AccountPageContext& ctx);

// The window around it: "Profile", 420 x 360 (480 x 420 in Arabic). Closing it disarms both
// buttons; `open` is cleared.
AccountPageRequests profile_window(const AccountPageContext& ctx, bool& open);

}  // namespace korvane::windows
