#pragma once
// A stored record where one member that does not read costs that member alone: the readable
// members apply, the others take their values from a base record for the run, and the next
// save writes each one's stored text back while the record still holds what it took.
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

// A member that did not read, that this build does not know, or that a record which did not read
// whole lacks (`absent`): written back as stored (or left out) while the record still holds what
// it took in its place (`took`; none for a member the record lacks), so a value the user sets wins.
struct KeptMember {
  kit::JsonValue raw;
  std::string error;
  std::optional<kit::JsonValue> took;
  bool absent = false;
  friend bool operator==(const KeptMember&, const KeptMember&) = default;
};
using KeptMembers = std::map<std::string, KeptMember>;

// The record read member by member: the readable members, the base's values of the others.
struct MemberRead {
  kit::JsonValue record;
  KeptMembers kept;
};
using MemberNormalizer = std::expected<kit::JsonValue, kit::JsonError> (*)(const kit::JsonValue&, kit::JsonSource);
// `normalize` reads a record and gives it as its writer writes it; `base` gives the written
// record the members that do not read take their values from (a non-object: none, so such a
// record fails whole). Fails only where the value is not an object or there is no base.
std::expected<MemberRead, kit::JsonError> read_members(MemberNormalizer normalize,
                                                       const std::function<kit::JsonValue()>& base,
                                                       const kit::JsonValue& v, kit::JsonSource src);
// Keeps the members of `v` that `record` (as its writer writes it) does not know: a later build's,
// to go back as they were stored.
void keep_later_members(const kit::JsonValue& record, const kit::JsonValue& v, KeptMembers& kept);
// The record with each kept member's stored text in place of what it still took.
kit::JsonValue with_kept_members(kit::JsonValue record, const KeptMembers& kept);

}  // namespace korvane::state
