#include "korvane-app/auth/profile.h"

namespace korvane::auth {

namespace {

// RFC 3339 text as UTC milliseconds.
std::expected<std::int64_t, kit::JsonError> decode_profile_time(const kit::JsonValue& v, kit::JsonSource src) {
  auto text = kit::decode_string(v, src);
  if (!text) return std::unexpected(std::move(text.error()));
  auto t = kit::parse_rfc3339(*text);
  if (!t) return std::unexpected(kit::custom_error(v, src, "invalid date-time: " + t.error()));
  return t->unix_ms();
}

}  // namespace

std::expected<UserProfile, kit::JsonError> json_decode(std::type_identity<UserProfile>, const kit::JsonValue& v,
                                                       kit::JsonSource src) {
  kit::RecordReader r(v, src, "UserProfile", 6);
  UserProfile p;
  p.id = r.field<kit::Uuid>("id");
  p.email = r.optional_field<std::string>("email");
  p.display_name = r.optional_field<std::string>("display_name");
  p.role = r.field_or<std::string>("role", "user");
  p.suspended = r.field_or<bool>("suspended", false);
  p.suspended_reason = r.optional_field<std::string>("suspended_reason");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

std::expected<AdminUserActivity, kit::JsonError> json_decode(std::type_identity<AdminUserActivity>,
                                                             const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "AdminUserActivity", 4);
  AdminUserActivity a;
  a.user_id = r.field<kit::Uuid>("user_id");
  if (const kit::JsonValue* t = r.peek("last_sign_in_at"); t && !t->is_null()) {
    if (auto ms = decode_profile_time(*t, src))
      a.last_sign_in_at_ms = *ms;
    else
      r.fail(std::move(ms.error()));
  }
  a.trades_count = r.field_or<std::int64_t>("trades_count", 0);
  a.scripts_count = r.field_or<std::int64_t>("scripts_count", 0);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return a;
}

std::expected<AdminAuditEntry, kit::JsonError> json_decode(std::type_identity<AdminAuditEntry>, const kit::JsonValue& v,
                                                           kit::JsonSource src) {
  kit::RecordReader r(v, src, "AdminAuditEntry", 7);
  AdminAuditEntry e;
  e.id = r.field<std::int64_t>("id");
  e.actor_id = r.optional_field<kit::Uuid>("actor_id");
  e.action = r.field<std::string>("action");
  e.target_user_id = r.optional_field<kit::Uuid>("target_user_id");
  e.target_account_id = r.optional_field<kit::Uuid>("target_account_id");
  e.details = r.field_or<kit::JsonValue>("details", kit::JsonValue());
  e.at_ms = r.field_with("at", decode_profile_time);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return e;
}

std::expected<AdminAccountCommissionRow, kit::JsonError> json_decode(std::type_identity<AdminAccountCommissionRow>,
                                                                     const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "AdminAccountCommissionRow", 4);
  AdminAccountCommissionRow c;
  c.account_id = r.field<kit::Uuid>("account_id");
  c.asset_class = r.field<std::string>("asset_class");
  c.flat_usd = r.field<double>("flat_usd");
  c.charge_mode = r.field<std::string>("charge_mode");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return c;
}

std::expected<AccRow, kit::JsonError> json_decode(std::type_identity<AccRow>, const kit::JsonValue& v,
                                                  kit::JsonSource src) {
  kit::RecordReader r(v, src, "AccRow", 8);
  AccRow a;
  a.id = r.field<kit::Uuid>("id");
  a.user_id = r.field<kit::Uuid>("user_id");
  a.name = r.field<std::string>("name");
  a.balance = r.field<double>("balance");
  a.commission_taker_bps = r.optional_field<double>("commission_taker_bps");
  a.commission_maker_bps = r.optional_field<double>("commission_maker_bps");
  a.leverage = r.optional_field<double>("leverage");
  a.position_mode = r.optional_field<std::string>("position_mode");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return a;
}

std::expected<ProfRow, kit::JsonError> json_decode(std::type_identity<ProfRow>, const kit::JsonValue& v,
                                                   kit::JsonSource src) {
  kit::RecordReader r(v, src, "ProfRow", 2);
  ProfRow p;
  p.id = r.field<kit::Uuid>("id");
  p.display_name = r.optional_field<std::string>("display_name");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

UserProfile fallback_profile(std::string_view user_id, const std::optional<std::string>& email) {
  UserProfile p;
  if (auto id = kit::Uuid::parse(user_id)) p.id = *id;
  p.email = email;
  return p;
}

kit::JsonValue profile_to_record(const UserProfile& p) {
  auto opt = [](const std::optional<std::string>& s) { return s ? kit::JsonValue(*s) : kit::JsonValue(); };
  kit::JsonValue o = kit::JsonValue::object();
  o.set("id", kit::JsonValue(p.id.to_string()));
  o.set("email", opt(p.email));
  o.set("display_name", opt(p.display_name));
  o.set("role", kit::JsonValue(p.role));
  o.set("suspended", kit::JsonValue(p.suspended));
  o.set("suspended_reason", opt(p.suspended_reason));
  return o;
}

std::expected<UserProfile, kit::JsonError> profile_from_record(const kit::JsonValue& v) {
  return kit::decode<UserProfile>(v, kit::JsonSource::Tree);
}

}  // namespace korvane::auth
