#pragma once
// Strict JSON record reading: parse text into a JsonValue tree (with positions), then
// decode records from it with the exact error texts the stored and exchanged records
// promise ("missing field `x` at line 1 column 12", "duplicate field `x`", ...).
//
// Two sources behave differently, like the records they serve:
//  - JsonSource::Text: the record was read straight from text. Errors end with
//    " at line L column C"; a known key given twice is refused; members are met in
//    document order; extra array elements give "trailing characters".
//  - JsonSource::Tree: the record is read from a value tree already parsed. No
//    positions; a repeated key keeps its last value; members are met in key byte
//    order; extra array elements give "invalid length N, expected fewer elements in array".
//
// Usage:
//   RecordReader r(v, src, "WorldPoint", 2);
//   double idx = r.field<double>("candle_idx");
//   double price = r.field<double>("price");
//   if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
//   return WorldPoint{idx, price};
//
// Decoding a type of your own: declare, in its namespace,
//   std::expected<MyRec, kit::JsonError> json_decode(std::type_identity<MyRec>,
//                                                    const kit::JsonValue&, kit::JsonSource);
// and field<MyRec>(...), decode<std::vector<MyRec>>(...) and read_json_text<MyRec>(...) find it.

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::kit {

enum class JsonSource : uint8_t { Text, Tree };

struct JsonError {
  std::string message;  // without position
  JsonPos pos;          // line 0: no position
  // message, plus " at line L column C" when there is a position.
  std::string to_string() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

inline constexpr uint32_t kJsonDepthLimit = 128;

// Parses one JSON value; only white space may follow. Error texts: "EOF while parsing
// a value", "expected value", "trailing characters", "recursion limit exceeded", ...
std::expected<JsonValue, JsonError> parse_json(std::string_view text);
// The same for a document whose top-level members are each wanted as a value tree: the
// document and its members keep their positions and order for a strict reader, and what lies
// inside each member is read straight into the tree form. take_tree_member() finishes a member
// into what to_tree(holds_out_of_range) gives.
std::expected<JsonValue, JsonError> parse_json_members_as_trees(std::string_view text);
JsonValue take_tree_member(JsonValue&& member, bool& holds_out_of_range);

// Descriptions used in error texts.
// The "found" part: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"a\"", "sequence", "map".
std::string describe_found(const JsonValue& v);
// Where an error about this value is reported in text: the last character of a
// scalar, the character before the opening bracket of a container.
JsonPos error_pos(const JsonValue& v, JsonSource src);
JsonError invalid_type(const JsonValue& v, JsonSource src, std::string_view expected);
JsonError invalid_value(const JsonValue& v, JsonSource src, std::string_view expected);
JsonError invalid_length(size_t len, std::string_view expected, JsonPos pos = {});
JsonError missing_field(std::string_view name, JsonPos pos = {});
JsonError duplicate_field(std::string_view name, JsonPos pos = {});
// "unknown variant `x`, expected one of `A`, `B`" (one name: "expected `A`";
// two: "expected `A` or `B`").
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> listed, JsonPos pos = {});
JsonError unknown_field(std::string_view name, std::span<const std::string_view> listed, JsonPos pos = {});
// A message of the record's own, placed at the value's position in text mode.
JsonError custom_error(const JsonValue& v, JsonSource src, std::string message);

// Scalar decoders with the standard expectations ("u8", "u32", "i64", "f32", "f64",
// "a boolean", "a string", "a formatted UUID string").
std::expected<bool, JsonError> decode_bool(const JsonValue& v, JsonSource src);
std::expected<uint64_t, JsonError> decode_unsigned(const JsonValue& v, JsonSource src, uint64_t max,
                                                   std::string_view expected);
std::expected<int64_t, JsonError> decode_signed(const JsonValue& v, JsonSource src, int64_t min, int64_t max,
                                                std::string_view expected);
std::expected<double, JsonError> decode_f64(const JsonValue& v, JsonSource src);
std::expected<float, JsonError> decode_f32(const JsonValue& v, JsonSource src);
// Floats that the writer may have stored as null (it writes non-finite numbers so): null
// reads as `fallback`, any number as itself.
std::expected<float, JsonError> decode_f32_or_null(const JsonValue& v, JsonSource src, float fallback);
std::expected<std::string, JsonError> decode_string(const JsonValue& v, JsonSource src);
std::expected<Uuid, JsonError> decode_uuid(const JsonValue& v, JsonSource src);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class T>
std::expected<T, JsonError> decode(const JsonValue& v, JsonSource src);

namespace detail {
template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long long>)
    return "u64";
  else if constexpr (std::is_same_v<T, int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "i32";
  else
    return "i64";
}
std::string array_len_expectation(size_t n);  // "an array of length N"
}  // namespace detail

// Decodes one value as T: the built-in scalars, std::string, Uuid, std::optional<T>
// (null gives nullopt), std::vector<T> ("a sequence"), std::array<T, N> ("an array of
// length N"), else the json_decode overload found for T.
template <class T>
std::expected<T, JsonError> decode(const JsonValue& v, JsonSource src) {
  if constexpr (std::is_same_v<T, bool>) {
    return decode_bool(v, src);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    auto r = decode_unsigned(v, src, std::numeric_limits<T>::max(), detail::int_name<T>());
    if (!r) return std::unexpected(std::move(r.error()));
    return static_cast<T>(*r);
  } else if constexpr (std::is_integral_v<T>) {
    auto r = decode_signed(v, src, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), detail::int_name<T>());
    if (!r) return std::unexpected(std::move(r.error()));
    return static_cast<T>(*r);
  } else if constexpr (std::is_same_v<T, double>) {
    return decode_f64(v, src);
  } else if constexpr (std::is_same_v<T, float>) {
    return decode_f32(v, src);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decode_string(v, src);
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return decode_uuid(v, src);
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return v;
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) return T{};
    auto r = decode<typename T::value_type>(v, src);
    if (!r) return std::unexpected(std::move(r.error()));
    return T{std::move(*r)};
  } else if constexpr (is_vector<T>::value) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, src, "a sequence"));
    T out;
    out.reserve(v.size());
    for (const JsonValue& e : v.items()) {
      auto r = decode<typename T::value_type>(e, src);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  } else if constexpr (is_std_array<T>::value) {
    constexpr size_t n = std::tuple_size_v<T>;
    const std::string exp = detail::array_len_expectation(n);
    if (!v.is_array()) return std::unexpected(invalid_type(v, src, exp));
    T out{};
    for (size_t i = 0; i < n; ++i) {
      if (i >= v.size())
        return std::unexpected(invalid_length(i, exp, src == JsonSource::Text ? v.end_pos() : JsonPos{}));
      auto r = decode<typename T::value_type>(v.items()[i], src);
      if (!r) return std::unexpected(std::move(r.error()));
      out[i] = std::move(*r);
    }
    if (v.size() > n) {
      if (src == JsonSource::Text) {
        JsonError e{"trailing characters", v.items()[n].begin_pos()};
        return std::unexpected(std::move(e));
      }
      return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
    }
    return out;
  } else {
    return json_decode(std::type_identity<T>{}, v, src);
  }
}

// Parses text and decodes it as T in text mode.
template <class T>
std::expected<T, JsonError> read_json_text(std::string_view text) {
  auto v = parse_json(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return decode<T>(*v, JsonSource::Text);
}

// How many records this thread has read in object form that held a member the reader never
// asked for (a later build's member, which a tolerant read ignores). A caller that keeps such
// members compares the count before and after a read to learn whether there were any.
std::uint64_t records_with_unasked_members();

// Walks one record in object or array (positional) form. Declare fields in record
// order; each field call returns the value (or a default-constructed one after an
// error); finish() gives the first error by the order the source meets it.
class RecordReader {
 public:
  enum class Unknown : uint8_t { Ignore, Refuse };

  // record_name: "WorldPoint" gives the expectations "struct WorldPoint" and
  // "struct WorldPoint with N elements", N = field_count.
  RecordReader(const JsonValue& v, JsonSource src, std::string_view record_name, size_t field_count,
               Unknown unknown = Unknown::Ignore);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool array_form() const { return array_form_; }
  bool ok() const { return !error_.has_value(); }
  JsonSource source() const { return src_; }

  // Required field (T = std::optional<U> accepts null but the key must be there).
  template <class T>
  T field(std::string_view name) {
    return field_with(name, [](const JsonValue& v, JsonSource s) { return decode<T>(v, s); });
  }
  // Missing key, or array ending before it: fallback.
  template <class T>
  T field_or(std::string_view name, T fallback) {
    return field_with_or(name, std::move(fallback), [](const JsonValue& v, JsonSource s) { return decode<T>(v, s); });
  }
  // Missing key or null: nullopt. In array form the element must be there.
  template <class T>
  std::optional<T> optional_field(std::string_view name) {
    const JsonValue* v = locate(name, Need::OptionalKey);
    if (!v || v->is_null()) return std::nullopt;
    auto r = decode<T>(*v, src_);
    if (!r) {
      record(std::move(r.error()));
      return std::nullopt;
    }
    return std::move(*r);
  }
  // Required field read by `read(const JsonValue&, JsonSource) -> std::expected<T, JsonError>`.
  template <class F>
  auto field_with(std::string_view name, F&& read) {
    using R = std::invoke_result_t<F, const JsonValue&, JsonSource>;
    using T = typename R::value_type;
    const JsonValue* v = locate(name, Need::Required);
    if (!v) return T{};
    R r = read(*v, src_);
    if (!r) {
      record(std::move(r.error()));
      return T{};
    }
    return std::move(*r);
  }
  template <class T, class F>
  T field_with_or(std::string_view name, T fallback, F&& read) {
    const JsonValue* v = locate(name, Need::Defaulted);
    if (!v) return fallback;
    auto r = read(*v, src_);
    if (!r) {
      record(std::move(r.error()));
      return fallback;
    }
    return T(std::move(*r));
  }
  // The raw value of a field, or nullptr when absent (no error). Marks it as known.
  const JsonValue* peek(std::string_view name);

  // Records an error of the caller's own about the value just read.
  void fail(JsonError e) { record(std::move(e)); }
  // Ends the read: too many elements, unknown keys (Refuse) and the first error.
  std::expected<void, JsonError> finish();

 private:
  enum class Need : uint8_t { Required, Defaulted, OptionalKey };
  const JsonValue* locate(std::string_view name, Need need);
  void record(JsonError e);

  const JsonValue& v_;
  JsonSource src_;
  std::string record_name_;
  size_t field_count_;
  Unknown unknown_;
  bool array_form_ = false;
  size_t next_index_ = 0;
  size_t current_rank_ = 0;
  size_t cursor_ = 0;            // tree mode: the member after the last one found
  std::vector<uint32_t> order_;  // tree mode: member indices in key byte order, last duplicate kept
  std::vector<std::string_view> known_;
  // The members asked for (by index), for records_with_unasked_members.
  void mark_asked(size_t index);
  uint64_t asked_mask_ = 0;
  std::vector<bool> asked_beyond_;
  size_t asked_ = 0;
  std::optional<JsonError> error_;
  size_t error_rank_ = 0;
};

// Externally tagged enumerations: a string names a variant without data; an object
// with exactly one member names the variant and carries its data (from a value tree,
// one key repeated counts as one member: its last occurrence).
struct EnumTag {
  std::string_view name;
  const JsonValue* data = nullptr;  // nullptr for the string form
};
std::expected<EnumTag, JsonError> read_enum_tag(const JsonValue& v, JsonSource src);

struct EnumAlias {
  std::string_view name;
  size_t variant;
};
// Reads a variant without data: its index in `variants` (or an alias's index).
// `listed` is the name list of the unknown-variant error (defaults to `variants`).
std::expected<size_t, JsonError> read_unit_enum(const JsonValue& v, JsonSource src,
                                                std::span<const std::string_view> variants,
                                                std::span<const EnumAlias> aliases = {},
                                                std::span<const std::string_view> listed = {});
// Index of a name (or alias), else the unknown-variant error.
std::expected<size_t, JsonError> match_variant(std::string_view name, const JsonValue& at, JsonSource src,
                                               std::span<const std::string_view> variants,
                                               std::span<const EnumAlias> aliases = {},
                                               std::span<const std::string_view> listed = {});
// Data checks: unit variant given data other than null ("expected unit"); newtype
// variant given as a plain string ("invalid type: unit variant, expected newtype variant").
std::expected<void, JsonError> expect_unit_data(const EnumTag& tag, const JsonValue& at, JsonSource src);
std::expected<const JsonValue*, JsonError> expect_newtype_data(const EnumTag& tag, const JsonValue& at, JsonSource src);

// Colour records {r, g, b, a} (or [r, g, b, a]) of unsigned 8-bit components.
struct Rgba8Record {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};
std::expected<Rgba8Record, JsonError> read_rgba8_record(const JsonValue& v, JsonSource src,
                                                        std::string_view record_name);

// Tolerant readers of a value tree: a missing key or a value of another type gives the fallback.
double get_f64(const JsonValue& obj, std::string_view key, double fallback);
int64_t get_i64(const JsonValue& obj, std::string_view key, int64_t fallback);
std::string get_string(const JsonValue& obj, std::string_view key, std::string_view fallback);
std::optional<std::string> get_opt_string(const JsonValue& obj, std::string_view key);

// Small value readers over JSON text (white space around the value is allowed).
// Optional ones give nullopt for null.
std::expected<std::optional<Uuid>, JsonError> read_optional_uuid_text(std::string_view text);
std::expected<std::optional<int32_t>, JsonError> read_optional_i32_text(std::string_view text);
std::expected<uint64_t, JsonError> read_u64_text(std::string_view text);
// RFC 3339 date-time with an offset, converted to UTC; the parser's reason on a bad text,
// "invalid type: {found}, expected an RFC 3339 formatted date and time string" otherwise.
std::expected<UtcInstant, JsonError> decode_datetime(const JsonValue& v, JsonSource src);
std::expected<std::optional<UtcInstant>, JsonError> read_optional_datetime_text(std::string_view text);

}  // namespace korvane::kit
