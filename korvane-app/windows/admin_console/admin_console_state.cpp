#include "korvane-app/windows/admin_console/admin_console_state.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

std::string admin_number_text(double v) {
  if (!std::isfinite(v)) return fmt::format("{}", v);
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string normalise_position_mode(std::string_view text) {
  return kit::ascii_lower(kit::trim(text)) == "hedged" ? "Hedged" : "Netted";
}

AdminAccountRow make_admin_account_row(const auth::AccRow& row,
                                       const std::unordered_map<kit::Uuid, std::optional<std::string>>& owner_names) {
  AdminAccountRow a;
  a.id = row.id;
  a.user_id = row.user_id;
  a.name = row.name;
  if (auto it = owner_names.find(row.user_id); it != owner_names.end()) a.owner_display_name = it->second;
  a.balance = row.balance;
  a.commission_taker_bps = row.commission_taker_bps.value_or(kDefaultCommissionBps);
  a.commission_maker_bps = row.commission_maker_bps.value_or(kDefaultCommissionBps);
  a.leverage = row.leverage && std::isfinite(*row.leverage) ? std::max(*row.leverage, 1.0) : 1.0;
  a.position_mode = normalise_position_mode(row.position_mode.value_or(""));
  a.position_mode_edit = a.position_mode;
  a.taker_bps_text = admin_number_text(a.commission_taker_bps);
  a.maker_bps_text = admin_number_text(a.commission_maker_bps);
  a.leverage_text = admin_number_text(a.leverage);
  return a;
}

std::optional<double> parse_admin_decimal(std::string_view text) {
  const std::string_view t = kit::trim(text);
  if (t.empty()) return std::nullopt;
  // Digits, point, sign and exponent only: no "inf", "nan" or hexadecimal forms.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  std::string_view body = t;
  if (body.front() == '+') body.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
  return v;
}

std::vector<auth::UserProfile> filter_admin_users(const std::vector<auth::UserProfile>& users,
                                                  std::string_view search) {
  if (search.empty()) return users;
  const std::string needle = kit::to_lower(search);
  std::vector<auth::UserProfile> out;
  for (const auto& u : users) {
    const bool by_email = u.email && kit::to_lower(*u.email).find(needle) != std::string::npos;
    const bool by_name = u.display_name && kit::to_lower(*u.display_name).find(needle) != std::string::npos;
    if (by_email || by_name) out.push_back(u);
  }
  return out;
}

std::optional<BrokerTermsSave> broker_terms_to_save(const AdminAccountRow& row) {
  auto taker = parse_admin_decimal(row.taker_bps_text);
  auto maker = parse_admin_decimal(row.maker_bps_text);
  auto lev = parse_admin_decimal(row.leverage_text);
  if (!taker || !maker || !lev) return std::nullopt;
  const bool valid = *taker >= 0 && *taker <= 1000 && *maker >= 0 && *maker <= 1000 && *lev >= 1 && *lev <= 500;
  const bool changed = *taker != row.commission_taker_bps || *maker != row.commission_maker_bps ||
                       *lev != row.leverage || row.position_mode_edit != row.position_mode;
  if (!valid || !changed) return std::nullopt;
  return BrokerTermsSave{row.id, *taker, *maker, *lev, row.position_mode_edit};
}

bool commission_fee_acceptable(std::string_view text) {
  if (kit::trim(text).empty()) return true;
  auto v = parse_admin_decimal(text);
  return v && std::isfinite(*v) && *v >= 0;
}

std::string commission_fee_text(double flat_usd) { return fmt::format("{:.2f}", flat_usd); }

void set_admin_activity(AdminConsoleState& st, std::vector<auth::AdminUserActivity> rows) {
  st.activity.clear();
  for (auto& r : rows) st.activity.insert_or_assign(r.user_id, std::move(r));
}

void set_admin_commissions(AdminConsoleState& st, const std::vector<auth::AdminAccountCommissionRow>& rows) {
  st.commission_edits.clear();
  for (const auto& r : rows)
    st.commission_edits[CommissionKey{r.account_id, r.asset_class}] = {commission_fee_text(r.flat_usd), r.charge_mode};
}

void apply_broker_terms_locally(AdminConsoleState& st, const BrokerTermsSave& save) {
  for (auto& row : st.accounts) {
    if (row.id != save.account_id) continue;
    row.commission_taker_bps = save.taker_bps;
    row.commission_maker_bps = save.maker_bps;
    row.leverage = save.leverage;
    row.position_mode = save.position_mode;
    return;
  }
}

}  // namespace korvane::windows
