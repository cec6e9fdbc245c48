#pragma once
// The administration console's state: the lists the background loads deliver, the edit
// buffers of the broker terms and commission overrides, and what one frame of the window
// asks for. Pure data and the rules the window applies to it; no drawing here.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/auth/profile.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::windows {

inline constexpr double kDefaultCommissionBps = 10.0;

struct AdminAccountRow {
  kit::Uuid id;
  kit::Uuid user_id;
  std::string name;
  std::optional<std::string> owner_display_name;
  double balance = 0;
  double commission_taker_bps = kDefaultCommissionBps;
  double commission_maker_bps = kDefaultCommissionBps;
  double leverage = 1;
  std::string position_mode = "Netted";  // "Netted" or "Hedged", as last saved
  std::string taker_bps_text, maker_bps_text, leverage_text;
  std::string position_mode_edit = "Netted";
};

struct CommissionKey {
  kit::Uuid account_id;
  std::string asset_class;
  friend auto operator<=>(const CommissionKey&, const CommissionKey&) = default;
  friend bool operator==(const CommissionKey&, const CommissionKey&) = default;
};
struct CommissionEdit {
  std::string flat_text;
  std::string charge_mode = "per_side";
};

inline constexpr std::array<std::string_view, 6> kAdminAssetClasses = {"crypto", "stock",     "etf",
                                                                       "forex",  "commodity", "index"};

struct BrokerTermsSave {
  kit::Uuid account_id;
  double taker_bps = 0;
  double maker_bps = 0;
  double leverage = 1;
  std::string position_mode;
};
struct AccountCommissionSave {
  kit::Uuid account_id;
  std::string asset_class;
  double flat_usd = 0;
  std::string charge_mode;
};

// What one frame of the console asks for; carried out after the window is drawn.
struct AdminConsoleRequests {
  std::optional<std::pair<kit::Uuid, std::string>> role_change;
  std::optional<kit::Uuid> force_signout;
  std::optional<std::pair<kit::Uuid, bool>> suspension;
  std::optional<AccountCommissionSave> account_commission;
  std::vector<BrokerTermsSave> broker_terms;
  bool load_accounts = false;
  bool refresh = false;  // the top bar's "Refresh"
};

struct AdminConsoleState {
  bool open = false;
  std::string search;
  std::vector<auth::UserProfile> users;  // e-mail ascending, as loaded
  std::unordered_map<kit::Uuid, auth::AdminUserActivity> activity;
  std::vector<auth::AdminAuditEntry> audit;  // newest first
  std::map<CommissionKey, CommissionEdit> commission_edits;
  std::vector<AdminAccountRow> accounts;
  bool accounts_loaded = false;
  // A list that failed says so where it is; the rows it left out are named under it.
  std::optional<std::string> users_error, accounts_error;
  std::vector<std::string> users_refused, accounts_refused;
  // Where the last frame drew each row's buttons ("Suspend#<user id>", "Save#<account id>",
  // "Save#<account id>/<asset>"): x0, y0, x1, y1, and whether it was enabled.
  struct DrawnButton {
    std::array<float, 4> rect{};
    bool enabled = true;
  };
  std::map<std::string, DrawnButton, std::less<>> drawn_buttons;
};

// Shortest decimal text that reads back to the same value, without exponent or ".0".
std::string admin_number_text(double v);
// "Hedged" for any case of "hedged" (white space around ignored), otherwise "Netted": the
// form the backend stores.
std::string normalise_position_mode(std::string_view text);
// An account row with its edit buffers, from the backend's row and the owners' names.
AdminAccountRow make_admin_account_row(const auth::AccRow& row,
                                       const std::unordered_map<kit::Uuid, std::optional<std::string>>& owner_names);
// A decimal number (optional sign, digits, optional point, optional exponent) after trimming
// white space; none for anything else.
std::optional<double> parse_admin_decimal(std::string_view text);

// The users whose e-mail or display name contains the search text (full lower-casing).
std::vector<auth::UserProfile> filter_admin_users(const std::vector<auth::UserProfile>& users, std::string_view search);

// The parsed terms of a row when they are valid (taker and maker 0..1000, leverage 1..500)
// and differ from the stored ones.
std::optional<BrokerTermsSave> broker_terms_to_save(const AdminAccountRow& row);
// The fee text may be saved: empty, or a finite number not below zero.
bool commission_fee_acceptable(std::string_view text);
// The fee with two decimals ("1.50").
std::string commission_fee_text(double flat_usd);

// The lists arriving from the loads.
void set_admin_activity(AdminConsoleState& st, std::vector<auth::AdminUserActivity> rows);
void set_admin_commissions(AdminConsoleState& st, const std::vector<auth::AdminAccountCommissionRow>& rows);
// A broker-terms save shows in its row at once, before the backend answers.
void apply_broker_terms_locally(AdminConsoleState& st, const BrokerTermsSave& save);

}  // namespace korvane::windows
