/*
 * Tries the normalizer on the whole record first and, if that fails, merges an object's members
 * one at a time over a base record. What does not fit lands in a map beside the record, together
 * with the value the record holds in its place. On writing, that remembered value decides whether
 * the stored text or the record's current value goes out.
 */
#include "korvane-app/state/kept_members.h"

#include "korvane-app/kept/kept_entries.h"

namespace korvane::state {

std::expected<MemberRead, kit::JsonError> read_members(MemberNormalizer normalize,
                                                       const std::function<kit::JsonValue()>& base,
                                                       const kit::JsonValue& v, kit::JsonSource src) {
  MemberRead out;
  auto whole = normalize(v, src);
  if (!whole && !v.is_object()) return std::unexpected(std::move(whole.error()));
  if (whole) {
    out.record = std::move(*whole);
  } else {
    // Each stored member over the base on its own: one that does not read costs itself alone.
    out.record = base();
    if (!out.record.is_object()) return std::unexpected(std::move(whole.error()));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string& key = v.keys()[i];
      // Testing on a copy leaves the record intact when a member fails. Each success replaces the
      // record, so a later member is judged together with the earlier ones that read.
      kit::JsonValue trial = out.record;
      trial.set(key, v.items()[i]);
      auto one = normalize(trial, kit::JsonSource::Tree);
      if (one)
        out.record = std::move(*one);
      else
        out.kept.insert_or_assign(key, KeptMember{kept_as_stored(v.items()[i], "").raw,
                                                  std::string(key) + ": " + one.error().to_string(), std::nullopt});
    }
    // The members it lacks are left out again while they keep their built-in values.
    for (const std::string& key : out.record.keys())
      if (!v.find(key))
        out.kept.insert_or_assign(key, KeptMember{{}, "missing field `" + key + "`", std::nullopt, true});
  }
  keep_later_members(out.record, v, out.kept);
  // Filled once the record is final, since normalizing a later member may still change an earlier
  // value.
  for (auto& [key, m] : out.kept)
    if (const kit::JsonValue* took = out.record.find(key)) m.took = *took;
  return out;
}

void keep_later_members(const kit::JsonValue& record, const kit::JsonValue& v, KeptMembers& kept) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!record.find(v.keys()[i]))
      kept.insert_or_assign(v.keys()[i], KeptMember{kept_as_stored(v.items()[i], "").raw,
                                                    "unknown member `" + v.keys()[i] + "`", std::nullopt});
}

kit::JsonValue with_kept_members(kit::JsonValue record, const KeptMembers& kept) {
  if (!record.is_object() || kept.empty()) return record;
  auto as_stored = [&](const std::string& key, const KeptMember& m) {
    const kit::JsonValue* now = record.find(key);
    // If a member took 5 and the record still holds 5, the stored text goes back; once the record
    // holds 7, 7 is written.
    return !m.took ? now == nullptr : now && *now == *m.took;
  };
  kit::JsonValue out = kit::JsonValue::object();
  out.reserve(record.size() + kept.size());
  for (std::size_t i = 0; i < record.size(); ++i) {
    const std::string& key = record.keys()[i];
    const auto m = kept.find(key);
    if (m == kept.end() || !as_stored(key, m->second))
      out.set(key, std::move(record.items()[i]));
    else if (!m->second.absent)
      out.set(key, m->second.raw);
  }
  // One the record lacked goes back unless the record now holds a value of its own.
  for (const auto& [key, m] : kept)
    if (!m.took && !out.find(key)) out.set(key, m.raw);
  return out;
}

}  // namespace korvane::state
