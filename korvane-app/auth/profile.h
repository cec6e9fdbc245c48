#pragma once
// The signed-in user's profile row and the administration console's records: what the
// backend's `profiles`, `admin_list_user_activity`, `admin_audit_log`,
// `account_commission_overrides` and `accounts` replies hold, read strictly (a repeated key,
// a wrong type or a missing required key fails the whole reply).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::auth {

// The backend's bounds in bytes on the texts of these rows (backend/schema.sql).
inline constexpr std::size_t kMaxDisplayNameBytes = 256;
inline constexpr std::size_t kMaxAccountNameBytes = 256;
inline constexpr std::size_t kMaxSuspendedReasonBytes = 1024;

struct UserProfile {
  kit::Uuid id;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::string role = "user";
  bool suspended = false;
  std::optional<std::string> suspended_reason;
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

// Exactly "admin": "Admin" or "admin " is an ordinary user.
inline bool is_admin_role(std::string_view role) { return role == "admin"; }
inline bool profile_is_admin(const std::optional<UserProfile>& p) { return p && is_admin_role(p->role); }

struct AdminUserActivity {
  kit::Uuid user_id;
  std::optional<std::int64_t> last_sign_in_at_ms;
  std::int64_t trades_count = 0;
  std::int64_t scripts_count = 0;
};

struct AdminAuditEntry {
  std::int64_t id = 0;
  std::optional<kit::Uuid> actor_id;
  std::string action;
  std::optional<kit::Uuid> target_user_id;
  std::optional<kit::Uuid> target_account_id;
  kit::JsonValue details;  // null when absent
  std::int64_t at_ms = 0;
};

struct AdminAccountCommissionRow {
  kit::Uuid account_id;
  std::string asset_class;
  double flat_usd = 0;
  std::string charge_mode;
};

// One row of `accounts` and one of `profiles` as the accounts list reads them.
struct AccRow {
  kit::Uuid id;
  kit::Uuid user_id;
  std::string name;
  double balance = 0;
  std::optional<double> commission_taker_bps;
  std::optional<double> commission_maker_bps;
  std::optional<double> leverage;
  std::optional<std::string> position_mode;
};
struct ProfRow {
  kit::Uuid id;
  std::optional<std::string> display_name;
};

// RFC 3339 text on the wire, UTC milliseconds in the record.
struct ProfileTime {
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src);
};

}  // namespace korvane::auth

KORVANE_ROW_FIELDS(korvane::auth::UserProfile, "UserProfile") {
  v(column("id"), row.id), v(nullable("email"), row.email), v(nullable("display_name"), row.display_name),
      v(defaulted("role"), row.role), v(defaulted("suspended"), row.suspended),
      v(nullable("suspended_reason"), row.suspended_reason);
}

KORVANE_ROW_FIELDS(korvane::auth::AdminUserActivity, "AdminUserActivity") {
  v(column("user_id"), row.user_id), v(lenient("last_sign_in_at"), row.last_sign_in_at_ms, auth::ProfileTime{}),
      v(defaulted("trades_count"), row.trades_count), v(defaulted("scripts_count"), row.scripts_count);
}

KORVANE_ROW_FIELDS(korvane::auth::AdminAuditEntry, "AdminAuditEntry") {
  v(column("id"), row.id), v(nullable("actor_id"), row.actor_id), v(column("action"), row.action),
      v(nullable("target_user_id"), row.target_user_id), v(nullable("target_account_id"), row.target_account_id),
      v(defaulted("details"), row.details), v(column("at"), row.at_ms, auth::ProfileTime{});
}

KORVANE_ROW_FIELDS(korvane::auth::AdminAccountCommissionRow, "AdminAccountCommissionRow") {
  v(column("account_id"), row.account_id), v(column("asset_class"), row.asset_class),
      v(column("flat_usd"), row.flat_usd), v(column("charge_mode"), row.charge_mode);
}

KORVANE_ROW_FIELDS(korvane::auth::AccRow, "AccRow") {
  v(column("id"), row.id), v(column("user_id"), row.user_id), v(column("name"), row.name),
      v(column("balance"), row.balance), v(nullable("commission_taker_bps"), row.commission_taker_bps),
      v(nullable("commission_maker_bps"), row.commission_maker_bps), v(nullable("leverage"), row.leverage),
      v(nullable("position_mode"), row.position_mode);
}

KORVANE_ROW_FIELDS(korvane::auth::ProfRow, "ProfRow") {
  v(column("id"), row.id), v(nullable("display_name"), row.display_name);
}

namespace korvane::auth {

std::expected<UserProfile, kit::JsonError> json_decode(std::type_identity<UserProfile>, const kit::JsonValue& v,
                                                       kit::JsonSource src);
std::expected<AdminUserActivity, kit::JsonError> json_decode(std::type_identity<AdminUserActivity>,
                                                             const kit::JsonValue& v, kit::JsonSource src);
std::expected<AdminAuditEntry, kit::JsonError> json_decode(std::type_identity<AdminAuditEntry>, const kit::JsonValue& v,
                                                           kit::JsonSource src);
std::expected<AdminAccountCommissionRow, kit::JsonError> json_decode(std::type_identity<AdminAccountCommissionRow>,
                                                                     const kit::JsonValue& v, kit::JsonSource src);
std::expected<AccRow, kit::JsonError> json_decode(std::type_identity<AccRow>, const kit::JsonValue& v,
                                                  kit::JsonSource src);
std::expected<ProfRow, kit::JsonError> json_decode(std::type_identity<ProfRow>, const kit::JsonValue& v,
                                                   kit::JsonSource src);

// A select's reply: a JSON array of rows; one bad row fails it all.
template <class T>
std::expected<std::vector<T>, kit::JsonError> read_rows(std::string_view body) {
  return kit::read_json_text<std::vector<T>>(body);
}

// The profile the program uses when the backend cannot deliver the row: the session's user
// id (nil when it is not a UUID) and e-mail, role "user".
UserProfile fallback_profile(std::string_view user_id, const std::optional<std::string>& email);

// Records carried by background events, and back.
kit::JsonValue profile_to_record(const UserProfile& p);
std::expected<UserProfile, kit::JsonError> profile_from_record(const kit::JsonValue& v);

}  // namespace korvane::auth
