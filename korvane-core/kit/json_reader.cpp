/*
 * Turns parsed JSON values into typed results or a JsonError holding a message and, for text
 * sources, a position. The decode functions handle scalars, RecordReader handles structs given as
 * an object or an array, and the enum functions split a value into a tag and its payload.
 * RecordReader is stateful: fields are asked for one by one through locate, problems are kept by
 * rank, and finish, called after the last field, yields the earliest one. JsonSource selects
 * between text rules, where order and repeats are as written, and tree rules, where members count
 * in key order and carry no positions.
 */
#include "korvane-core/kit/json_reader.h"

#include <fmt/format.h>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "korvane-core/kit/json_key_order.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/row_codecs.h"

// The comma operator fixes the visiting order as r, g, b, a. A positional reader, such as the
// array form of RecordReader, depends on the order in which fields are asked for, so reordering
// these calls would change which element goes to which channel.
KORVANE_ROW_FIELDS(korvane::kit::Rgba8Record, "Rgba8Record") {
  v(column("r"), row.r), v(column("g"), row.g), v(column("b"), row.b), v(column("a"), row.a);
}

namespace korvane::kit {

std::string JsonError::to_string() const {
  if (pos.line == 0) return message;
  return fmt::format("{} at line {} column {}", message, pos.line, pos.column);
}

namespace {
void append_debug_escaped(std::string& out, std::string_view s) {
  for (char ch : s) {
    // The cast matters where char is signed: bytes of 0x80 and above would compare as negative,
    // fall under 0x20 and be escaped. As unsigned they pass through unchanged, so UTF-8 text stays
    // readable.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(ch);
    }
  }
}

// The wording depends on the count: one name gives `a`, two give `a` or `b`, three give one of
// `a`, `b`, `c`.
std::string quoted_list(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string s = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += '`';
    s += names[i];
    s += '`';
  }
  return s;
}

// Drops the position for tree values, so callers can pass one without checking the source
// themselves.
JsonPos at(JsonSource src, JsonPos p) { return src == JsonSource::Text ? p : JsonPos{}; }
}  // namespace

std::string describe_found(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonKind::UInt:
      return fmt::format("integer `{}`", v.as_u64());
    case JsonKind::Int:
      return fmt::format("integer `{}`", v.as_i64());
    case JsonKind::Float: {
      std::string s = "floating point `";
      const double d = v.as_f64();
      // Infinity is spelled out by hand so that the shortest-digits writer is given finite numbers
      // only.
      if (std::isfinite(d))
        append_f64_shortest(s, d);
      else
        s += d > 0 ? "inf" : "-inf";
      s += '`';
      return s;
    }
    case JsonKind::String: {
      std::string s = "string \"";
      append_debug_escaped(s, v.as_string());
      s += '"';
      return s;
    }
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
  }
  return "value";
}

// Scalars are reported at their end, arrays and objects one column before their begin position.
// The test on the column keeps the subtraction from going below zero.
JsonPos error_pos(const JsonValue& v, JsonSource src) {
  if (src != JsonSource::Text) return {};
  if (v.is_array() || v.is_object()) {
    JsonPos p = v.begin_pos();
    if (p.column > 0) --p.column;
    return p;
  }
  return v.end_pos();
}

// Used when the kind of value is wrong, as with a string where a number is due; invalid_value is
// for an acceptable kind whose content does not fit.
JsonError invalid_type(const JsonValue& v, JsonSource src, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe_found(v), expected), error_pos(v, src)};
}
JsonError invalid_value(const JsonValue& v, JsonSource src, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe_found(v), expected), error_pos(v, src)};
}
JsonError invalid_length(size_t len, std::string_view expected, JsonPos pos) {
  return {fmt::format("invalid length {}, expected {}", len, expected), pos};
}
JsonError missing_field(std::string_view name, JsonPos pos) { return {fmt::format("missing field `{}`", name), pos}; }
JsonError duplicate_field(std::string_view name, JsonPos pos) {
  return {fmt::format("duplicate field `{}`", name), pos};
}
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> listed, JsonPos pos) {
  return {fmt::format("unknown variant `{}`, expected {}", name, quoted_list(listed)), pos};
}
JsonError unknown_field(std::string_view name, std::span<const std::string_view> listed, JsonPos pos) {
  // An empty list needs its own wording here, because quoted_list speaks of variants in that case.
  if (listed.empty()) return {fmt::format("unknown field `{}`, there are no fields", name), pos};
  return {fmt::format("unknown field `{}`, expected {}", name, quoted_list(listed)), pos};
}
// Unlike error_pos, this points at the end of the value for arrays and objects too.
JsonError custom_error(const JsonValue& v, JsonSource src, std::string message) {
  return {std::move(message), src == JsonSource::Text ? v.end_pos() : JsonPos{}};
}

std::string detail::array_len_expectation(size_t n) { return fmt::format("an array of length {}", n); }

std::expected<bool, JsonError> decode_bool(const JsonValue& v, JsonSource src) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, src, "a boolean"));
  return v.as_bool();
}

// Accepts UInt up to max. With max 255, 256 is an invalid value, while 1.0 is a Float and so an
// invalid type, even though it is a whole number. Every Int is refused as an invalid value,
// whatever its content.
std::expected<uint64_t, JsonError> decode_unsigned(const JsonValue& v, JsonSource src, uint64_t max,
                                                   std::string_view expected) {
  if (v.kind() == JsonKind::UInt) {
    if (v.as_u64() > max) return std::unexpected(invalid_value(v, src, expected));
    return v.as_u64();
  }
  if (v.kind() == JsonKind::Int) return std::unexpected(invalid_value(v, src, expected));
  return std::unexpected(invalid_type(v, src, expected));
}

std::expected<int64_t, JsonError> decode_signed(const JsonValue& v, JsonSource src, int64_t min, int64_t max,
                                                std::string_view expected) {
  if (v.kind() == JsonKind::UInt) {
    // The comparison is made unsigned so that values above INT64_MAX are caught before the cast
    // below. It needs max to be zero or more, since a negative max would turn into a huge bound.
    if (v.as_u64() > static_cast<uint64_t>(max)) return std::unexpected(invalid_value(v, src, expected));
    return static_cast<int64_t>(v.as_u64());
  }
  if (v.kind() == JsonKind::Int) {
    // Only the lower bound is tested, which relies on the Int kind being used for negative
    // numbers; positive ones arrive as UInt and are checked above. For an 8-bit range, 200 fails
    // there and -129 fails here.
    if (v.as_i64() < min) return std::unexpected(invalid_value(v, src, expected));
    return v.as_i64();
  }
  return std::unexpected(invalid_type(v, src, expected));
}

std::expected<double, JsonError> decode_f64(const JsonValue& v, JsonSource src) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, src, "f64"));
  if (v.out_of_range()) return std::unexpected(custom_error(v, src, "number out of range"));
  return v.as_f64();
}

std::expected<float, JsonError> decode_f32(const JsonValue& v, JsonSource src) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, src, "f32"));
  if (v.out_of_range()) return std::unexpected(custom_error(v, src, "number out of range"));
  const double d = v.as_f64();
  // Beyond FLT_MAX plus half an ulp the nearest float is infinity; the plain cast would be undefined.
  constexpr double kRoundsToInf = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  // The bound itself counts as infinity: it lies exactly halfway between FLT_MAX and 2^128, and
  // ties round to the even neighbour, which is the upper one.
  if (d >= kRoundsToInf) return std::numeric_limits<float>::infinity();
  if (d <= -kRoundsToInf) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Null gives the fallback as it is, without the range check below. A literal such as 1e39 fits a
// double but becomes infinity in decode_f32, so it is accepted there and refused here.
std::expected<float, JsonError> decode_f32_or_null(const JsonValue& v, JsonSource src, float fallback) {
  if (v.is_null()) return fallback;
  auto f = decode_f32(v, src);
  // A number beyond the float range would be written as null and read back as `fallback`: it is
  // out of range at once, as a literal beyond the double range is, so every read gives the same.
  if (f && std::isinf(*f)) return std::unexpected(custom_error(v, src, "number out of range"));
  return f;
}

std::expected<std::string, JsonError> decode_string(const JsonValue& v, JsonSource src) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, src, "a string"));
  return v.as_string();
}

std::expected<Uuid, JsonError> decode_uuid(const JsonValue& v, JsonSource src) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, src, "a formatted UUID string"));
  auto u = Uuid::parse(v.as_string());
  // A string that does not parse is a custom error carrying the parser's own reason, while a value
  // that is no string has already been reported as a type error.
  if (!u) return std::unexpected(custom_error(v, src, "UUID parsing failed: " + u.error()));
  return *u;
}

std::expected<UtcInstant, JsonError> decode_datetime(const JsonValue& v, JsonSource src) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, src, "an RFC 3339 formatted date and time string"));
  auto t = parse_rfc3339(v.as_string());
  if (!t) return std::unexpected(custom_error(v, src, t.error()));
  return *t;
}

// ---- RecordReader ----

namespace {
// Strict comparison also rejects equal neighbours, so a list that passes has no repeated key and a
// binary search can have only one hit. Empty and single-key lists pass.
bool strictly_ordered(std::span<const std::string> keys) {
  for (size_t i = 1; i < keys.size(); ++i)
    if (!(keys[i - 1] < keys[i])) return false;
  return true;
}
}  // namespace

namespace {
// Each thread has its own count, and it only ever grows. To learn about one read, compare the
// count before and after it on the same thread.
thread_local uint64_t t_records_with_unasked_members = 0;
}  // namespace

uint64_t records_with_unasked_members() { return t_records_with_unasked_members; }

RecordReader::~RecordReader() {
  // Counts objects with at least one member that no field asked for. Array records are left out
  // because their elements are taken by position and never marked.
  if (!array_form_ && v_.is_object() && asked_ < v_.size()) ++t_records_with_unasked_members;
}

// Counts each member once, however often it is asked for, so asked_ can be compared with the
// member count. The first 64 indexes live in a bit mask, and the vector is allocated only when a
// larger index turns up.
void RecordReader::mark_asked(size_t index) {
  if (index < 64) {
    const uint64_t bit = uint64_t{1} << index;
    if ((asked_mask_ & bit) == 0) ++asked_;
    asked_mask_ |= bit;
    return;
  }
  if (asked_beyond_.size() < v_.size()) asked_beyond_.resize(v_.size());
  if (!asked_beyond_[index]) ++asked_;
  asked_beyond_[index] = true;
}

RecordReader::RecordReader(const JsonValue& v, JsonSource src, std::string_view record_name, size_t field_count,
                           Unknown unknown)
    : v_(v), src_(src), record_name_(record_name), field_count_(field_count), unknown_(unknown) {
  // The fields asked for are only wanted to refuse (and list in) unknown keys.
  if (unknown_ == Unknown::Refuse) known_.reserve(field_count);
  if (v.is_array()) {
    array_form_ = true;
  } else if (v.is_object()) {
    if (src_ == JsonSource::Tree) {
      // A value tree meets members in key byte order and keeps the last of a repeated key.
      // Trees built or read by the kit already are in that order: order_ stays empty then,
      // standing for the members' own order, and fields are found by a binary search.
      // The object keeps its own order flag, so most records skip comparing their keys here.
      const auto keys = v.keys();
      if (v.keys_in_order() || strictly_ordered(keys)) return;
      order_ = json_member_order(keys);
    }
  } else {
    error_ = invalid_type(v, src, "struct " + record_name_);
    // Rank 0 is the lowest there is and record replaces an error only with a strictly lower rank,
    // so this type error cannot be displaced.
    error_rank_ = 0;
  }
}

// Keeps the error with the lowest rank, and the first one recorded among equals. This makes the
// result follow member order, not the order of asking: if text holds a bad "b" before a bad "a",
// "b" has rank 0 and wins even when "a" is asked for first.
void RecordReader::record(JsonError e) {
  if (!error_ || current_rank_ < error_rank_) {
    error_ = std::move(e);
    error_rank_ = current_rank_;
  }
}

// Finds the value for the next field and sets current_rank_, the rank under which a following
// error is recorded. A null result means the field is absent; whether that is also an error
// depends on need.
const JsonValue* RecordReader::locate(std::string_view name, Need need) {
  if (unknown_ == Unknown::Refuse) known_.push_back(name);
  if (!v_.is_array() && !v_.is_object()) return nullptr;
  // Larger than any real member index, so a missing field is reported only when no present member
  // has an error.
  constexpr size_t kAfterMembers = static_cast<size_t>(-2);
  if (array_form_) {
    // The position advances on every call, found or not, so fields must be asked for once each and
    // in declaration order.
    const size_t idx = next_index_++;
    current_rank_ = idx;
    if (idx < v_.size()) return &v_.items()[idx];
    // With four required fields and two elements, the third field records length 2 at rank 2. The
    // fourth then fails at rank 3, which is not lower, so the first report stays.
    if (need != Need::Defaulted) {
      record(invalid_length(
          idx, fmt::format("struct {} with {} element{}", record_name_, field_count_, field_count_ == 1 ? "" : "s"),
          at(src_, v_.end_pos())));
    }
    return nullptr;
  }
  const auto keys = v_.keys();
  if (src_ == JsonSource::Text) {
    size_t first = keys.size();
    size_t second = keys.size();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != name) continue;
      if (first == keys.size()) {
        first = i;
      } else {
        second = i;
        break;
      }
    }
    // The repeat is ranked at its second occurrence, then the rank returns to the first. In
    // {"a":1,"b":2,"a":3} the duplicate has rank 2, so an error in "b" at rank 1 would win over
    // it.
    if (second < keys.size()) {
      current_rank_ = second;
      record(duplicate_field(name, v_.key_end_pos(second)));
    }
    if (first == keys.size()) {
      current_rank_ = kAfterMembers;
      if (need == Need::Required) record(missing_field(name, v_.end_pos()));
      return nullptr;
    }
    current_rank_ = first;
    mark_asked(first);
    return &v_.items()[first];
  }
  if (order_.empty()) {
    // Records mostly declare their fields in key order, so the member after the last one found
    // is tried first; the binary search finds the rest.
    if (cursor_ < keys.size() && json_key_equal(keys[cursor_], name)) {
      current_rank_ = cursor_++;
      mark_asked(current_rank_);
      return &v_.items()[current_rank_];
    }
    // Lower-bound search: lo ends at the first key not less than name. With keys a, b, c, asking
    // for c after a finds b under the cursor, so the search runs and ends at lo 2, and the cursor
    // moves to 3.
    size_t lo = 0;
    size_t n = keys.size();
    while (n > 0) {
      const size_t half = n / 2;
      if (json_key_less(keys[lo + half], name)) {
        lo += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    if (lo < keys.size() && json_key_equal(keys[lo], name)) {
      current_rank_ = lo;
      cursor_ = lo + 1;
      mark_asked(lo);
      return &v_.items()[current_rank_];
    }
  }
  // Reached with entries only when the members were out of key order. The position r in sorted
  // order is the rank, while order_[r] is the index of the member itself.
  for (size_t r = 0; r < order_.size(); ++r) {
    if (keys[order_[r]] == name) {
      current_rank_ = r;
      mark_asked(order_[r]);
      return &v_.items()[order_[r]];
    }
  }
  current_rank_ = kAfterMembers;
  if (need == Need::Required) record(missing_field(name));
  return nullptr;
}

// Never reports an absent field, but is otherwise a full lookup: it adds the name to the known
// fields, marks the member as asked for and, in array form, uses up a position.
const JsonValue* RecordReader::peek(std::string_view name) { return locate(name, Need::Defaulted); }

// Must come after every field has been asked for, since known_ is complete only then and a key not
// yet asked for would be refused as unknown.
std::expected<void, JsonError> RecordReader::finish() {
  if (array_form_ && v_.size() > field_count_) {
    // Ranked just past the last field, so an error in any declared element comes first.
    current_rank_ = field_count_;
    if (src_ == JsonSource::Text)
      record(JsonError{"trailing characters", v_.items()[field_count_].begin_pos()});
    else
      record(invalid_length(v_.size(), "fewer elements in array"));
  }
  if (!array_form_ && v_.is_object() && unknown_ == Unknown::Refuse) {
    const auto keys = v_.keys();
    // i is the member's index and rank its place in the reading order. They differ only for a tree
    // whose keys needed sorting.
    auto check = [&](size_t i, size_t rank) {
      if (std::find(known_.begin(), known_.end(), std::string_view(keys[i])) != known_.end()) return;
      current_rank_ = rank;
      record(unknown_field(keys[i], known_, at(src_, v_.key_end_pos(i))));
    };
    if (src_ == JsonSource::Text) {
      for (size_t i = 0; i < keys.size(); ++i) check(i, i);
    } else if (order_.empty()) {
      for (size_t i = 0; i < keys.size(); ++i) check(i, i);
    } else {
      for (size_t r = 0; r < order_.size(); ++r) check(order_[r], r);
    }
  }
  if (error_) return std::unexpected(*error_);
  return {};
}

// ---- enumerations ----

std::expected<EnumTag, JsonError> read_enum_tag(const JsonValue& v, JsonSource src) {
  if (v.is_string()) return EnumTag{v.as_string(), nullptr};
  if (v.is_object()) {
    const auto keys = v.keys();
    // A value tree holds the last occurrence of a repeated key only, so one key written
    // several times is still a single key.
    const bool single =
        keys.size() == 1 || (src == JsonSource::Tree && !keys.empty() &&
                             std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return k == keys[0]; }));
    if (!single) return std::unexpected(invalid_value(v, src, "map with a single key"));
    // Taking the last entry matters for a tree with repeats: {"A":1,"A":2} gives A with 2, while
    // the same members from text are refused above.
    return EnumTag{keys.back(), &v.items().back()};
  }
  return std::unexpected(invalid_type(v, src, "string or map"));
}

// Returns an index into variants; an alias yields the index it maps to. Exact names are tried
// first. A non-empty listed replaces variants in the error message only and has no effect on
// matching.
std::expected<size_t, JsonError> match_variant(std::string_view name, const JsonValue& at_value, JsonSource src,
                                               std::span<const std::string_view> variants,
                                               std::span<const EnumAlias> aliases,
                                               std::span<const std::string_view> listed) {
  for (size_t i = 0; i < variants.size(); ++i)
    if (variants[i] == name) return i;
  for (const EnumAlias& a : aliases)
    if (a.name == name) return a.variant;
  // Points at the tag itself: the end of the key in the object form, or the end of the string.
  const JsonPos p = at_value.is_object() ? at_value.key_end_pos(0) : at_value.end_pos();
  return std::unexpected(unknown_variant(name, listed.empty() ? variants : listed, at(src, p)));
}

std::expected<void, JsonError> expect_unit_data(const EnumTag& tag, const JsonValue& at_value, JsonSource src) {
  // Both "A" and {"A":null} count as having no data.
  if (tag.data && !tag.data->is_null()) return std::unexpected(invalid_type(*tag.data, src, "unit"));
  return {};
}

std::expected<const JsonValue*, JsonError> expect_newtype_data(const EnumTag& tag, const JsonValue& at_value,
                                                               JsonSource src) {
  // Only an absent payload is refused. A null one, as in {"A":null}, is handed on for the caller
  // to decode.
  if (!tag.data)
    return std::unexpected(
        JsonError{"invalid type: unit variant, expected newtype variant", at(src, at_value.end_pos())});
  return tag.data;
}

std::expected<size_t, JsonError> read_unit_enum(const JsonValue& v, JsonSource src,
                                                std::span<const std::string_view> variants,
                                                std::span<const EnumAlias> aliases,
                                                std::span<const std::string_view> listed) {
  auto tag = read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // The name is checked before the payload, so an unknown variant with data is reported as unknown
  // and not as having unexpected data.
  auto idx = match_variant(tag->name, v, src, variants, aliases, listed);
  if (!idx) return idx;
  if (auto ok = expect_unit_data(*tag, v, src); !ok) return std::unexpected(std::move(ok.error()));
  return idx;
}

std::expected<Rgba8Record, JsonError> read_rgba8_record(const JsonValue& v, JsonSource src,
                                                        std::string_view record_name) {
  return read_record<Rgba8Record>(v, src, {.name = record_name});
}

// ---- tolerant readers ----

double get_f64(const JsonValue& obj, std::string_view key, double fallback) {
  const JsonValue* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_number() && !v->out_of_range() ? v->as_f64() : fallback;
}
int64_t get_i64(const JsonValue& obj, std::string_view key, int64_t fallback) {
  const JsonValue* v = obj.is_object() ? obj.find(key) : nullptr;
  if (!v) return fallback;
  if (v->kind() == JsonKind::Int) return v->as_i64();
  // An unsigned value above INT64_MAX gives the fallback instead of wrapping to a negative number.
  // Floats do too, even whole ones such as 3.0.
  if (v->kind() == JsonKind::UInt && v->as_u64() <= static_cast<uint64_t>(INT64_MAX)) return v->as_i64();
  return fallback;
}
std::string get_string(const JsonValue& obj, std::string_view key, std::string_view fallback) {
  const JsonValue* v = obj.is_object() ? obj.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string(fallback);
}
// Keeps an empty string apart from an absent one, which get_string cannot do when its fallback is
// empty.
std::optional<std::string> get_opt_string(const JsonValue& obj, std::string_view key) {
  const JsonValue* v = obj.is_object() ? obj.find(key) : nullptr;
  if (v && v->is_string()) return v->as_string();
  return std::nullopt;
}

// ---- small readers over text ----

namespace {
// There are three outcomes: an error for text that does not parse or decode, an empty optional for
// null, and otherwise the value. The parsed tree is local, so T must own its data and not refer
// into it.
template <class T>
std::expected<std::optional<T>, JsonError> read_optional_text(std::string_view text) {
  auto v = parse_json(text);
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->is_null()) return std::optional<T>{};
  auto r = decode<T>(*v, JsonSource::Text);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<T>{std::move(*r)};
}
}  // namespace

std::expected<std::optional<Uuid>, JsonError> read_optional_uuid_text(std::string_view text) {
  return read_optional_text<Uuid>(text);
}
std::expected<std::optional<int32_t>, JsonError> read_optional_i32_text(std::string_view text) {
  return read_optional_text<int32_t>(text);
}
std::expected<uint64_t, JsonError> read_u64_text(std::string_view text) { return read_json_text<uint64_t>(text); }
// Gives the same three outcomes as read_optional_text, but calls decode_datetime directly.
std::expected<std::optional<UtcInstant>, JsonError> read_optional_datetime_text(std::string_view text) {
  auto v = parse_json(text);
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->is_null()) return std::optional<UtcInstant>{};
  auto t = decode_datetime(*v, JsonSource::Text);
  if (!t) return std::unexpected(std::move(t.error()));
  return std::optional<UtcInstant>{*t};
}

}  // namespace korvane::kit
