#pragma once
// A stored record where one unreadable member or list entry costs that alone: the record is
// read with each unreadable part taken out (a member back to its default, an entry of a list
// left out), and each part is kept as stored to be written back at its place. A member's text
// goes back while the record still writes the value the member took at the read (the user has
// not set it); an entry goes back at its place in its list.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/kept/kept_entries.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

// One step from a record down to a part: a member by key, or an entry of a list by its id
// member where it has one (so that entries removed before it do not move it), else its place.
// Entries that share an id are told apart by their order among those of that id (`nth`).
struct KeptStep {
  std::string key;
  std::optional<std::size_t> index;
  std::optional<kit::JsonValue> id;
  std::size_t nth = 0;
  friend bool operator==(const KeptStep&, const KeptStep&) = default;
};

struct KeptPart {
  std::vector<KeptStep> path;  // to the member; to the list for an entry
  bool entry = false;
  SetAside stored;                     // an entry's place in `stored.at`
  std::optional<kit::JsonValue> took;  // what the record wrote for the member at the read
  friend bool operator==(const KeptPart&, const KeptPart&) = default;
};
using KeptParts = std::vector<KeptPart>;

// The error of a value read as one part of a record, or none when it reads.
using PartError = std::function<std::optional<std::string>(const kit::JsonValue&)>;

struct RecordShape {
  // The written form of the record's defaults: a member that cannot be read takes its value.
  kit::JsonValue defaults;
  // Whether a whole record reads.
  std::function<std::optional<std::string>(const kit::JsonValue&)> error;
  // The defaults of an entry of the list at `list` whose members may be kept one by one (the
  // entry's own identifying members in place), or none: the entry is kept whole.
  std::function<std::optional<kit::JsonValue>(const std::string& list, const kit::JsonValue& entry)> entry_defaults;
  // The value an unreadable entry at `at` of the list at `list` takes in its place, kept as a
  // member at that index (a list of slots), or none: the entry is left out and kept as an entry.
  std::function<std::optional<kit::JsonValue>(const std::string& list, std::size_t at)> slot_default;
  // The reader of the member at `keys` (from the record down through objects) on its own, where
  // it errs exactly as `error` does over the defaults with that member in place: a part then
  // costs its own size, not the record's. Empty (or none given): the record is read around it.
  std::function<PartError(std::span<const std::string> keys)> member_error;
};

struct Salvaged {
  kit::JsonValue readable;
  KeptParts kept;
};
// `v` with its unreadable parts taken out, so that it reads; none when no such form reads.
std::optional<Salvaged> salvage_record(const kit::JsonValue& v, const RecordShape& shape);
// Notes as kept each member of `v` that `written` (the record read from it) lacks, a later
// build's, at every depth where both are objects, in list entries too (met by their id, a
// tagged record's included, so that such a member travels with its entry); each goes back under
// its key while the record has none.
void keep_unknown_members(const kit::JsonValue& v, const kit::JsonValue& written, KeptParts& kept);
// Notes in each member part what `written` (the record read from the salvaged form) holds there.
void note_taken_values(KeptParts& kept, const kit::JsonValue& written);
// Puts the kept parts back into the record's written form.
void put_back_kept_parts(kit::JsonValue& written, const KeptParts& kept);

// A text naming the place a path leads to: the same for two paths exactly when they lead to the
// same place (a list entry by its id and `nth` where it has an id, else by its index).
std::string kept_path_key(std::span<const KeptStep> path);
// The id of a list entry: its own member, or that of the one record it tags (a shape's); nullptr
// for none.
const kit::JsonValue* kept_entry_id(const kit::JsonValue& entry);

}  // namespace korvane::state
