/*
 * Connects the profile and administration rows to the kit's JSON decoder and builds the stand-by
 * profile. Each json_decode overload hands its type to read_row, which follows the column list
 * declared for that type in the header. The std::type_identity argument is what tells the
 * overloads apart, since they could not differ by return type alone.
 */
#include "korvane-app/auth/profile.h"

#include "korvane-core/kit/row_io.h"

namespace korvane::auth {

// Fails in two steps with an error tied to the value: first when it is not a string, then when the
// string is not an RFC 3339 time.
std::expected<std::int64_t, kit::JsonError> ProfileTime::read(const kit::JsonValue& v, kit::JsonSource src) {
  auto text = kit::decode_string(v, src);
  if (!text) return std::unexpected(std::move(text.error()));
  auto t = kit::parse_rfc3339(*text);
  if (!t) return std::unexpected(kit::custom_error(v, src, "invalid date-time: " + t.error()));
  return t->unix_ms();
}

std::expected<UserProfile, kit::JsonError> json_decode(std::type_identity<UserProfile>, const kit::JsonValue& v,
                                                       kit::JsonSource src) {
  return kit::read_row<UserProfile>(v, src);
}

std::expected<AdminUserActivity, kit::JsonError> json_decode(std::type_identity<AdminUserActivity>,
                                                             const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<AdminUserActivity>(v, src);
}

std::expected<AdminAuditEntry, kit::JsonError> json_decode(std::type_identity<AdminAuditEntry>, const kit::JsonValue& v,
                                                           kit::JsonSource src) {
  return kit::read_row<AdminAuditEntry>(v, src);
}

std::expected<AdminAccountCommissionRow, kit::JsonError> json_decode(std::type_identity<AdminAccountCommissionRow>,
                                                                     const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<AdminAccountCommissionRow>(v, src);
}

std::expected<AccRow, kit::JsonError> json_decode(std::type_identity<AccRow>, const kit::JsonValue& v,
                                                  kit::JsonSource src) {
  return kit::read_row<AccRow>(v, src);
}

std::expected<ProfRow, kit::JsonError> json_decode(std::type_identity<ProfRow>, const kit::JsonValue& v,
                                                   kit::JsonSource src) {
  return kit::read_row<ProfRow>(v, src);
}

UserProfile fallback_profile(std::string_view user_id, const std::optional<std::string>& email) {
  UserProfile p;
  // A user id that does not parse is not an error here. The fields not set keep the struct's
  // defaults, so profile_is_admin is false for this profile.
  if (auto id = kit::Uuid::parse(user_id)) p.id = *id;
  p.email = email;
  return p;
}

kit::JsonValue profile_to_record(const UserProfile& p) { return kit::write_row(p); }

// Uses the same column list as backend rows, so whatever profile_to_record writes must satisfy
// those rules to come back.
std::expected<UserProfile, kit::JsonError> profile_from_record(const kit::JsonValue& v) {
  return kit::decode<UserProfile>(v, kit::JsonSource::Tree);
}

}  // namespace korvane::auth
