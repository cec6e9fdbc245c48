/*
 * Decodes the relay's JSON text into typed server frames and snapshot items, or returns an error
 * text. A frame is first tried as a trade by two quick readers; what they decline is parsed into a
 * document, where its tag picks a field table whose setters convert the values through the conv
 * overloads. A tagged record may be an object or an array with the tag first, and both shapes
 * share one table, so table order matters. The parsers and the copy buffer are per thread, and
 * document elements point into the parser, so a result must be fully converted before that thread
 * parses again.
 */
#include "korvane-core/feed/relay/broker_frames.h"
#include "korvane-core/feed/frame_scan.h"
#include "korvane-core/kit/number_text.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace korvane::relay {

namespace {

using El = simdjson::dom::element;
using Kind = simdjson::dom::element_type;
using Err = std::string;

// ---- error texts ---------------------------------------------------------------------------

std::string found(El e) {
  // The unchecked getters are valid because each case has just established the element's type.
  switch (e.type()) {
    case Kind::ARRAY:
      return "sequence";
    case Kind::OBJECT:
      return "map";
    case Kind::INT64:
      return fmt::format("integer `{}`", e.get_int64().value_unsafe());
    case Kind::UINT64:
      return fmt::format("integer `{}`", e.get_uint64().value_unsafe());
    case Kind::DOUBLE:
      return fmt::format("floating point `{}`", e.get_double().value_unsafe());
    case Kind::STRING:
      return fmt::format("string \"{}\"", e.get_string().value_unsafe());
    case Kind::BOOL:
      return fmt::format("boolean `{}`", e.get_bool().value_unsafe());
    case Kind::NULL_VALUE:
      return "null";
  }
  return "value";
}

// For a value of the wrong JSON kind, such as a string where a number belongs.
Err invalid_type(El e, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found(e), expected);
}
// For a value of an accepted kind that is out of range: 300 for a u8 gives "invalid value", while
// the string "300" gives "invalid type".
Err invalid_value(El e, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found(e), expected);
}
// What n counts is the caller's choice: from_elements counts the tag when there are too many
// elements and leaves it out when there are too few.
Err invalid_length(std::size_t n, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", n, expected);
}
Err missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
Err duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

// Lists the names in table order, so the text of the error changes when a tag table is reordered.
template <std::size_t N>
Err unknown_variant(std::string_view tag, const std::array<std::string_view, N>& names) {
  std::string list;
  for (std::size_t i = 0; i < N; ++i) list += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return fmt::format("unknown variant `{}`, expected one of {}", tag, list);
}

// ---- value conversions ---------------------------------------------------------------------

bool conv(double& out, El e, Err& err) {
  // Integers are accepted for a double and rounded to the nearest one: 9007199254740993 becomes
  // 9007199254740992.
  switch (e.type()) {
    case Kind::DOUBLE:
      out = e.get_double().value_unsafe();
      return true;
    case Kind::INT64:
      out = static_cast<double>(e.get_int64().value_unsafe());
      return true;
    case Kind::UINT64:
      out = static_cast<double>(e.get_uint64().value_unsafe());
      return true;
    default:
      err = invalid_type(e, "f64");
      return false;
  }
}

// Takes integers only: 5.0 is a floating point element and is refused, although its value is
// whole.
bool conv(std::int64_t& out, El e, Err& err) {
  switch (e.type()) {
    case Kind::INT64:
      out = e.get_int64().value_unsafe();
      return true;
    // simdjson reports an integer as UINT64 only when it is above the signed maximum, so this kind
    // can't fit and needs no comparison.
    case Kind::UINT64:
      err = invalid_value(e, "i64");
      return false;
    default:
      err = invalid_type(e, "i64");
      return false;
  }
}

bool conv(std::uint64_t& out, El e, Err& err) {
  switch (e.type()) {
    case Kind::UINT64:
      out = e.get_uint64().value_unsafe();
      return true;
    // Non-negative values up to the signed maximum arrive as INT64, so this is the usual case. The
    // sign is tested before the cast, which would turn -1 into 18446744073709551615.
    case Kind::INT64: {
      const auto v = e.get_int64().value_unsafe();
      if (v < 0) {
        err = invalid_value(e, "u64");
        return false;
      }
      out = static_cast<std::uint64_t>(v);
      return true;
    }
    default:
      err = invalid_type(e, "u64");
      return false;
  }
}

bool conv(std::uint8_t& out, El e, Err& err) {
  std::int64_t v = 0;
  switch (e.type()) {
    case Kind::INT64:
      v = e.get_int64().value_unsafe();
      break;
    // A UINT64 element is already above the signed 64-bit maximum, hence far above 255.
    case Kind::UINT64:
      err = invalid_value(e, "u8");
      return false;
    default:
      err = invalid_type(e, "u8");
      return false;
  }
  // 0 and 255 pass; -1 and 256 are refused before the narrowing cast could wrap them.
  if (v < 0 || v > 255) {
    err = invalid_value(e, "u8");
    return false;
  }
  out = static_cast<std::uint8_t>(v);
  return true;
}

// No coercion: 0, 1 and "true" are type errors.
bool conv(bool& out, El e, Err& err) {
  if (e.type() != Kind::BOOL) {
    err = invalid_type(e, "a boolean");
    return false;
  }
  out = e.get_bool().value_unsafe();
  return true;
}

bool conv(std::string& out, El e, Err& err) {
  if (e.type() != Kind::STRING) {
    err = invalid_type(e, "a string");
    return false;
  }
  // Copies the characters, since the element's text lives in the parser and is overwritten by that
  // thread's next parse.
  out = e.get_string().value_unsafe();
  return true;
}

bool conv(BrokerChannel& out, El e, Err& err) {
  if (e.type() != Kind::STRING) {
    err = invalid_type(e, "a string");
    return false;
  }
  // An unknown channel keeps the wording that read_broker_channel gives it.
  auto ch = read_broker_channel(e.get_string().value_unsafe());
  if (!ch) {
    err = std::move(ch.error());
    return false;
  }
  out = *ch;
  return true;
}

// Appends to out without clearing it, which relies on a freshly built record and on each field
// being set at most once. After a failure out may hold the levels read so far; the callers discard
// the whole record then.
bool conv(std::vector<BookLevel>& out, El e, Err& err) {
  if (e.type() != Kind::ARRAY) {
    err = invalid_type(e, "a sequence");
    return false;
  }
  const simdjson::dom::array levels = e.get_array().value_unsafe();
  for (El lv : levels) {
    if (lv.type() != Kind::ARRAY) {
      err = invalid_type(lv, "a price and size pair");
      return false;
    }
    double vals[2] = {0, 0};
    std::size_t n = 0;
    const simdjson::dom::array pair = lv.get_array().value_unsafe();
    for (El x : pair) {
      // Elements past the second are counted but not converted, so [1, 2, "x"] is reported as
      // length 3 and not as a bad third value. A bad first or second value is reported before the
      // length is known.
      if (n < 2 && !conv(vals[n], x, err)) return false;
      ++n;
    }
    if (n != 2) {
      err = invalid_length(n, "a price and size pair of 2 elements");
      return false;
    }
    out.push_back({vals[0], vals[1]});
  }
  return true;
}

// Declared early because the item list below needs it, while its definition needs the field
// tables, which in turn need the conv overloads.
std::expected<SnapshotItem, Err> decode_item(El e);

// One bad item fails the whole list, and with it the snapshot frame; the items before it are not
// delivered.
bool conv(std::vector<SnapshotItem>& out, El e, Err& err) {
  if (e.type() != Kind::ARRAY) {
    err = invalid_type(e, "a sequence");
    return false;
  }
  const simdjson::dom::array items = e.get_array().value_unsafe();
  for (El it : items) {
    auto item = decode_item(it);
    if (!item) {
      err = std::move(item.error());
      return false;
    }
    out.push_back(std::move(*item));
  }
  return true;
}

// An explicit null means empty. Other values are converted into a local first, so out is untouched
// on failure. An overload for a new T has to stand above this template: lookup at instantiation
// adds only the argument types' own namespaces, not this unnamed one.
template <class T>
bool conv(std::optional<T>& out, El e, Err& err) {
  if (e.type() == Kind::NULL_VALUE) {
    out.reset();
    return true;
  }
  T v{};
  if (!conv(v, e, err)) return false;
  out = std::move(v);
  return true;
}

// ---- records -------------------------------------------------------------------------------

// required: an object without the member fails. trailing: the positional form may leave it out.
template <class Rec>
struct Field {
  std::string_view name;
  bool required;
  bool trailing;
  // A plain function pointer hides the member's type, so fields of different types can share one
  // constexpr array.
  bool (*set)(Rec&, El, Err&);
};

// The member pointer is a template argument, so each field gets its own function, and the member's
// declared type selects the conv overload.
template <auto M, class Rec>
bool set_member(Rec& r, El e, Err& err) {
  return conv(r.*M, e, err);
}

// Must be given in both the object and the positional form.
template <class Rec, auto M>
constexpr Field<Rec> req(std::string_view name) {
  return {name, true, false, &set_member<M, Rec>};
}
// Absent from an object: its default. In the positional form it must still be given.
template <class Rec, auto M>
constexpr Field<Rec> opt(std::string_view name) {
  return {name, false, false, &set_member<M, Rec>};
}
// Absent anywhere: its default.
template <class Rec, auto M>
constexpr Field<Rec> tail(std::string_view name) {
  return {name, false, true, &set_member<M, Rec>};
}

// The size of the largest table, kCandle; from_members refuses to compile for a longer one, so
// raise this together with the table.
constexpr std::size_t kMaxFields = 9;

// Members other than the tag, in document order.
struct Members {
  // The first 16 members need no heap allocation. The keys and elements only refer to the parsed
  // document, so this must not outlive it.
  std::array<std::pair<std::string_view, El>, 16> small;
  std::vector<std::pair<std::string_view, El>> more;
  // Counts the members of both stores. With 18 members, 16 are in small and the last two are
  // more[0] and more[1].
  std::size_t n = 0;
  void push(std::string_view k, El v) {
    if (n < small.size())
      small[n] = {k, v};
    else
      more.emplace_back(k, v);
    ++n;
  }
  // Visits the members in document order and stops at the first call that returns false, which is
  // also the result; an empty list gives true.
  template <class F>
  bool each(F&& f) const {
    for (std::size_t i = 0; i < n; ++i) {
      const auto& kv = i < small.size() ? small[i] : more[i - small.size()];
      if (!f(kv.first, kv.second)) return false;
    }
    return true;
  }
};

// Builds a record from object members. Errors come out in a fixed order: the first bad or repeated
// member in document order, and only then the first absent required field in table order. Members
// that match no field are ignored, even when repeated.
template <class Rec, std::size_t N>
std::expected<Rec, Err> from_members(const std::array<Field<Rec>, N>& fields, const Members& members) {
  static_assert(N <= kMaxFields);
  Rec rec{};
  std::array<bool, N> seen{};
  Err err;
  const bool ok = members.each([&](std::string_view key, El value) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].name != key) continue;
      // Tested before the conversion, so a repeated field is reported as a duplicate whatever its
      // second value is.
      if (seen[i]) {
        err = duplicate_field(key);
        return false;
      }
      seen[i] = true;
      // False from the setter ends the walk, with err already worded by conv.
      return fields[i].set(rec, value, err);
    }
    return true;  // not a field of this variant
  });
  if (!ok) return std::unexpected(std::move(err));
  // Fields that are not required keep the value that Rec{} gave them.
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i].required && !seen[i]) return std::unexpected(missing_field(fields[i].name));
  return rec;
}

// Builds a record from array elements, where element i fills field i. For kItemTrade, three
// elements give p, v and ts and leave the two trailing fields at their defaults; with two, index 2
// is absent and not trailing, so the result is "invalid length 2" with 5 expected.
template <class Rec, std::size_t N>
std::expected<Rec, Err> from_elements(const std::array<Field<Rec>, N>& fields, std::span<const El> elems,
                                      std::string_view variant) {
  Rec rec{};
  Err err;
  // Extra elements are an error here, unlike extra object members. The added 1 stands for the tag,
  // which was cut off before: six elements for a table of five report length 7.
  if (elems.size() > N)
    return std::unexpected(invalid_length(elems.size() + 1, fmt::format("fewer elements in {} array", variant)));
  for (std::size_t i = 0; i < N; ++i) {
    if (i < elems.size()) {
      if (!fields[i].set(rec, elems[i], err)) return std::unexpected(std::move(err));
    } else if (!fields[i].trailing) {
      return std::unexpected(invalid_length(elems.size(), fmt::format("{} with {} elements", variant, N)));
    }
  }
  return rec;
}

namespace si = snapshot_item;
namespace sf = server_frame;

// Declared field order is part of the wire format (positional form, first missing field).
constexpr std::array<Field<si::Trade>, 5> kItemTrade{
    req<si::Trade, &si::Trade::p>("p"), req<si::Trade, &si::Trade::v>("v"), req<si::Trade, &si::Trade::ts>("ts"),
    tail<si::Trade, &si::Trade::is_buy>("is_buy"), tail<si::Trade, &si::Trade::venue>("venue")};
// In the positional form a candle without closed has six elements; all the others have to be
// there.
constexpr std::array<Field<si::Candle>, 7> kItemCandle{
    req<si::Candle, &si::Candle::o>("o"),           req<si::Candle, &si::Candle::h>("h"),
    req<si::Candle, &si::Candle::l>("l"),           req<si::Candle, &si::Candle::c>("c"),
    req<si::Candle, &si::Candle::v>("v"),           req<si::Candle, &si::Candle::ts>("ts"),
    tail<si::Candle, &si::Candle::closed>("closed")};
// An object may hold ts alone, but the positional form needs all four elements, because ts comes
// last and opt fields can't be left out there.
constexpr std::array<Field<si::Quote>, 4> kItemQuote{
    opt<si::Quote, &si::Quote::bid>("bid"), opt<si::Quote, &si::Quote::ask>("ask"),
    opt<si::Quote, &si::Quote::last>("last"), req<si::Quote, &si::Quote::ts>("ts")};
// last_id comes before the levels, so in the positional form the id is the first element after the
// tag.
constexpr std::array<Field<si::DepthSnapshot>, 4> kItemDepth{
    req<si::DepthSnapshot, &si::DepthSnapshot::last_id>("last_id"),
    req<si::DepthSnapshot, &si::DepthSnapshot::bids>("bids"), req<si::DepthSnapshot, &si::DepthSnapshot::asks>("asks"),
    req<si::DepthSnapshot, &si::DepthSnapshot::ts>("ts")};

// The position is both the number by which an item may name its kind and the case in item_body: 2
// and "quote" both lead to kItemQuote. Reordering changes what numeric tags mean.
constexpr std::array<std::string_view, 4> kItemTags{"trade", "candle", "quote", "depth_snapshot"};

constexpr std::array<Field<sf::Welcome>, 4> kWelcome{
    req<sf::Welcome, &sf::Welcome::user_id>("user_id"), req<sf::Welcome, &sf::Welcome::tier>("tier"),
    req<sf::Welcome, &sf::Welcome::server_ts_ms>("server_ts_ms"), req<sf::Welcome, &sf::Welcome::protocol>("protocol")};
// tf may be absent from an object, but items follows it, so the positional form needs something in
// its place: three elements would be read as ch, sym and tf, and then fail for want of items.
constexpr std::array<Field<sf::Snapshot>, 4> kSnapshot{
    req<sf::Snapshot, &sf::Snapshot::ch>("ch"), req<sf::Snapshot, &sf::Snapshot::sym>("sym"),
    tail<sf::Snapshot, &sf::Snapshot::tf>("tf"), req<sf::Snapshot, &sf::Snapshot::items>("items")};
// The item table with sym in front. Snapshot items carry no symbol of their own, as the snapshot
// frame names it once for all of them.
constexpr std::array<Field<sf::Trade>, 6> kTrade{req<sf::Trade, &sf::Trade::sym>("sym"),
                                                 req<sf::Trade, &sf::Trade::p>("p"),
                                                 req<sf::Trade, &sf::Trade::v>("v"),
                                                 req<sf::Trade, &sf::Trade::ts>("ts"),
                                                 tail<sf::Trade, &sf::Trade::is_buy>("is_buy"),
                                                 tail<sf::Trade, &sf::Trade::venue>("venue")};
// Adds both sym and tf to the item's fields.
constexpr std::array<Field<sf::Candle>, 9> kCandle{
    req<sf::Candle, &sf::Candle::sym>("sym"),       req<sf::Candle, &sf::Candle::tf>("tf"),
    req<sf::Candle, &sf::Candle::o>("o"),           req<sf::Candle, &sf::Candle::h>("h"),
    req<sf::Candle, &sf::Candle::l>("l"),           req<sf::Candle, &sf::Candle::c>("c"),
    req<sf::Candle, &sf::Candle::v>("v"),           req<sf::Candle, &sf::Candle::ts>("ts"),
    tail<sf::Candle, &sf::Candle::closed>("closed")};
constexpr std::array<Field<sf::Quote>, 5> kQuote{
    req<sf::Quote, &sf::Quote::sym>("sym"), opt<sf::Quote, &sf::Quote::bid>("bid"),
    opt<sf::Quote, &sf::Quote::ask>("ask"), opt<sf::Quote, &sf::Quote::last>("last"),
    req<sf::Quote, &sf::Quote::ts>("ts")};
constexpr std::array<Field<sf::DepthSnapshot>, 5> kDepthSnapshot{
    req<sf::DepthSnapshot, &sf::DepthSnapshot::sym>("sym"),
    req<sf::DepthSnapshot, &sf::DepthSnapshot::last_id>("last_id"),
    req<sf::DepthSnapshot, &sf::DepthSnapshot::bids>("bids"), req<sf::DepthSnapshot, &sf::DepthSnapshot::asks>("asks"),
    req<sf::DepthSnapshot, &sf::DepthSnapshot::ts>("ts")};
// Both ends of the id range are required, whereas a depth snapshot carries only last_id.
constexpr std::array<Field<sf::DepthDelta>, 6> kDepthDelta{req<sf::DepthDelta, &sf::DepthDelta::sym>("sym"),
                                                           req<sf::DepthDelta, &sf::DepthDelta::first_id>("first_id"),
                                                           req<sf::DepthDelta, &sf::DepthDelta::last_id>("last_id"),
                                                           req<sf::DepthDelta, &sf::DepthDelta::bids>("bids"),
                                                           req<sf::DepthDelta, &sf::DepthDelta::asks>("asks"),
                                                           req<sf::DepthDelta, &sf::DepthDelta::ts>("ts")};
// Only sym is required, and the rest are trailing, so a two-element array of tag and symbol is a
// complete frame.
constexpr std::array<Field<sf::DepthUnavailable>, 4> kDepthUnavailable{
    req<sf::DepthUnavailable, &sf::DepthUnavailable::sym>("sym"),
    tail<sf::DepthUnavailable, &sf::DepthUnavailable::reason>("reason"),
    tail<sf::DepthUnavailable, &sf::DepthUnavailable::msg>("msg"),
    tail<sf::DepthUnavailable, &sf::DepthUnavailable::retry_at_ms>("retry_at_ms")};
// nonce stands before the required server_ts_ms, so a positional pong with one element would take
// it as the nonce and fail. An object may leave nonce out.
constexpr std::array<Field<sf::Pong>, 2> kPong{tail<sf::Pong, &sf::Pong::nonce>("nonce"),
                                               req<sf::Pong, &sf::Pong::server_ts_ms>("server_ts_ms")};
constexpr std::array<Field<sf::Error>, 2> kError{req<sf::Error, &sf::Error::code>("code"),
                                                 req<sf::Error, &sf::Error::msg>("msg")};

// Positions must match the cases of frame_body. A name appended here without its own case would
// fall to the default there and be decoded as an error frame.
constexpr std::array<std::string_view, 10> kFrameTags{"welcome", "snapshot",       "trade",       "candle",
                                                      "quote",   "depth_snapshot", "depth_delta", "depth_unavailable",
                                                      "pong",    "error"};

// Fields given either as object members or as array elements after the tag.
struct Body {
  // Non-null selects the object form; otherwise elems is used, and it may be empty. Both refer to
  // locals of decode_tagged and hold only during the body call.
  const Members* members = nullptr;
  std::span<const El> elems;
};

// Picks the form, then wraps the record in the variant Out. The variant text appears only in
// length errors, so only the positional form uses it.
template <class Out, class Rec, std::size_t N>
std::expected<Out, Err> decode_body(const std::array<Field<Rec>, N>& fields, const Body& b, std::string_view variant) {
  auto r = b.members ? from_members(fields, *b.members) : from_elements(fields, b.elems, variant);
  if (!r) return std::unexpected(std::move(r.error()));
  return Out(std::move(*r));
}

// idx comes from resolve_tag and is below the number of tags, so the default stands for exactly
// the last one, index 3.
std::expected<SnapshotItem, Err> item_body(std::size_t idx, const Body& b) {
  switch (idx) {
    case 0:
      return decode_body<SnapshotItem>(kItemTrade, b, "variant SnapshotItem::Trade");
    case 1:
      return decode_body<SnapshotItem>(kItemCandle, b, "variant SnapshotItem::Candle");
    case 2:
      return decode_body<SnapshotItem>(kItemQuote, b, "variant SnapshotItem::Quote");
    default:
      return decode_body<SnapshotItem>(kItemDepth, b, "variant SnapshotItem::DepthSnapshot");
  }
}

// Same contract as item_body: the cases follow kFrameTags, and the default is its last entry,
// index 9.
std::expected<ServerFrame, Err> frame_body(std::size_t idx, const Body& b) {
  switch (idx) {
    case 0:
      return decode_body<ServerFrame>(kWelcome, b, "variant ServerFrame::Welcome");
    case 1:
      return decode_body<ServerFrame>(kSnapshot, b, "variant ServerFrame::Snapshot");
    case 2:
      return decode_body<ServerFrame>(kTrade, b, "variant ServerFrame::Trade");
    case 3:
      return decode_body<ServerFrame>(kCandle, b, "variant ServerFrame::Candle");
    case 4:
      return decode_body<ServerFrame>(kQuote, b, "variant ServerFrame::Quote");
    case 5:
      return decode_body<ServerFrame>(kDepthSnapshot, b, "variant ServerFrame::DepthSnapshot");
    case 6:
      return decode_body<ServerFrame>(kDepthDelta, b, "variant ServerFrame::DepthDelta");
    case 7:
      return decode_body<ServerFrame>(kDepthUnavailable, b, "variant ServerFrame::DepthUnavailable");
    case 8:
      return decode_body<ServerFrame>(kPong, b, "variant ServerFrame::Pong");
    default:
      return decode_body<ServerFrame>(kError, b, "variant ServerFrame::Error");
  }
}

// Items may name their kind by index too; frames only by text.
template <std::size_t N>
std::expected<std::size_t, Err> resolve_tag(El tag, const std::array<std::string_view, N>& names, bool by_index) {
  // Names are compared exactly, so "Trade" does not match "trade".
  if (tag.type() == Kind::STRING) {
    const std::string_view s = tag.get_string().value_unsafe();
    for (std::size_t i = 0; i < N; ++i)
      if (s == names[i]) return i;
    return std::unexpected(unknown_variant(s, names));
  }
  // With four kinds, 0 to 3 are taken and 4 gives an invalid value error naming the range. A
  // negative number skips the inner block and ends as an invalid type, as does any number when
  // by_index is false.
  if (by_index && (tag.type() == Kind::INT64 || tag.type() == Kind::UINT64)) {
    const bool neg = tag.type() == Kind::INT64 && tag.get_int64().value_unsafe() < 0;
    if (!neg) {
      const std::uint64_t i = tag.type() == Kind::INT64 ? static_cast<std::uint64_t>(tag.get_int64().value_unsafe())
                                                        : tag.get_uint64().value_unsafe();
      if (i < N) return static_cast<std::size_t>(i);
      return std::unexpected(invalid_value(tag, fmt::format("variant index 0 <= i < {}", N)));
    }
  }
  return std::unexpected(invalid_type(tag, "variant identifier"));
}

// Reads either shape of a tagged record, for example {"ev":"error","code":"a","msg":"b"} or
// ["error","a","b"], and hands what remains after the tag to body.
template <class Out, std::size_t N, class BodyFn>
std::expected<Out, Err> decode_tagged(El e, std::string_view tag_name, const std::array<std::string_view, N>& names,
                                      bool by_index, std::string_view what, BodyFn body) {
  if (e.type() == Kind::OBJECT) {
    // The tag may come after other members, and until it is known there is no table to convert
    // them with, so they are collected first.
    Members members;
    std::optional<std::size_t> idx;
    const simdjson::dom::object obj = e.get_object().value_unsafe();
    for (auto kv : obj) {
      if (kv.key == tag_name) {
        // A second tag is refused even when it repeats the same value.
        if (idx) return std::unexpected(duplicate_field(tag_name));
        auto r = resolve_tag(kv.value, names, by_index);
        // A bad tag ends the decoding at once, so errors in other members are not reported
        // alongside it.
        if (!r) return std::unexpected(std::move(r.error()));
        idx = *r;
      } else {
        members.push(kv.key, kv.value);
      }
    }
    if (!idx) return std::unexpected(missing_field(tag_name));
    return body(*idx, Body{&members, {}});
  }
  if (e.type() == Kind::ARRAY) {
    // Up to 16 elements, tag included, stay on the stack. The seventeenth moves the first 16 into
    // the vector, so that the span below always covers one contiguous run.
    std::array<El, 16> small;
    std::vector<El> all;
    std::size_t n = 0;
    const simdjson::dom::array arr = e.get_array().value_unsafe();
    for (El x : arr) {
      if (n < small.size())
        small[n] = x;
      else {
        if (all.empty()) all.assign(small.begin(), small.end());
        all.push_back(x);
      }
      ++n;
    }
    // The vector is non-empty exactly when there were more than 16 elements, and then it holds all
    // of them.
    std::span<const El> elems = all.empty() ? std::span<const El>(small.data(), n) : std::span<const El>(all);
    // An empty array has no tag, which is worded as in the object form. This also guards the
    // elems[0] access that follows.
    if (elems.empty()) return std::unexpected(missing_field(tag_name));
    auto r = resolve_tag(elems[0], names, by_index);
    if (!r) return std::unexpected(std::move(r.error()));
    return body(*r, Body{nullptr, elems.subspan(1)});
  }
  // A bare scalar or null can't carry a tag.
  return std::unexpected(invalid_type(e, what));
}

// The true lets an item name its kind by number, which frames may not do.
std::expected<SnapshotItem, Err> decode_item(El e) {
  return decode_tagged<SnapshotItem>(e, "kind", kItemTags, true, "enum SnapshotItem", item_body);
}

// One parser per thread, kept between calls to reuse its memory. Each parse replaces the document
// before it, so elements from an earlier call must no longer be used.
simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser = [] {
    simdjson::dom::parser p;
    if (p.allocate(4096, kFrameMaxDepth) != simdjson::SUCCESS) {
      // Left unallocated: the first parse allocates with the default depth limit.
    }
    return p;
  }();
  return parser;
}

// The text with every integer beyond 64 bits (outside strings) written as its nearest double,
// which the document reader then takes like any float; nothing when it holds none.
std::optional<std::string> widen_big_integers(std::string_view text) {
  std::string out;
  // The number of input bytes already carried over to out. A rewritten token ends past position 0,
  // so 0 at the end means nothing was rewritten.
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Steps over the escaped character, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    // From here the whole token is consumed, so the digits of a fraction or exponent are not
    // mistaken for a new integer.
    std::size_t end = i + (c == '-' ? 1 : 0);
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Decided at the first character after the leading digits: 1.5 and 1e30 are already floats to
    // the reader and stay as they are.
    const bool integer = end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    while (end < text.size() && std::strchr("0123456789.eE+-", text[end]) != nullptr) ++end;
    const std::string_view token = text.substr(i, end - i);
    // The loop's own increment then lands on the first character after the token.
    i = end - 1;
    if (!integer) continue;
    // Below 20 digits every integer fits one of the two 64-bit kinds but those below the signed
    // range; at 20 digits only unsigned values up to 18446744073709551615 do.
    const std::string_view digits = token.substr(token[0] == '-' ? 1 : 0);
    // Between texts of equal length, text order equals numeric order, so no overflowing conversion
    // is needed. 18446744073709551615 fits; 18446744073709551616 has 20 digits too but compares
    // greater and is widened.
    const bool fits = token[0] == '-'
                          ? (digits.size() < 19 || (digits.size() == 19 && digits <= "9223372036854775808"))
                          : (digits.size() < 20 || (digits.size() == 20 && digits <= "18446744073709551615"));
    // A lone minus sign or a leading zero is not valid JSON. It is left as it stands, so that the
    // reader still refuses the text and the rewrite does not make it acceptable.
    if (fits || digits.empty() || (digits.size() > 1 && digits[0] == '0')) continue;
    char buf[32];
    const double d = kit::parse_decimal_double(token);
    // The scientific form guarantees an exponent. The shortest form would print
    // 18446744073709551616 as plain digits again, which the reader would refuse once more; here it
    // becomes 1.8446744073709552e+19.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // i + 1 is the token's end, so subtracting its size gives its start; this appends the
    // untouched text between the previous rewrite and this token.
    out.append(text.substr(copied, i + 1 - token.size() - copied));
    out.append(buf, res.ptr);
    copied = end;
  }
  if (copied == 0) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

// The returned element belongs to this thread's parser and is valid until the next parse on the
// thread.
std::expected<El, Err> parse(std::string_view text) {
  // The last argument lets simdjson copy the text into a padded buffer, since a string_view
  // promises no readable bytes beyond its end.
  auto r = thread_parser().parse(text.data(), text.size(), true);
  if (r.error()) {
    // The document reader refuses integers beyond 64 bits, which are valid numbers.
    if (std::optional<std::string> widened = widen_big_integers(text)) {
      // The widened text dies with this block, but the element refers to the parser's own storage,
      // not to that text.
      auto w = thread_parser().parse(widened->data(), widened->size(), true);
      if (!w.error()) return w.value_unsafe();
    }
    // Words the error of the first parse, so the message concerns the text as received, even when
    // a widened version was tried as well.
    return std::unexpected(std::string(simdjson::error_message(r.error())));
  }
  return r.value_unsafe();
}

// ---- trade frames, one forward pass --------------------------------------------------------

// Trades are nearly all of the traffic and come in one shape. They are read with the on-demand
// API; anything unusual (another order, an unknown or escaped key, a type the fast path does not
// take, an error) goes to the whole-document decoder, which words the errors.
namespace od = simdjson::ondemand;

// Kept per thread, so that a trade normally needs no allocation for parsing. The on-demand parser
// reads directly from buf, which must therefore stay unchanged while a document on it is in use.
struct TradeFastPath {
  od::parser parser;
  std::unique_ptr<char[]> buf;
  std::size_t cap = 0;
};

TradeFastPath& trade_fast_path() {
  thread_local TradeFastPath fp;
  return fp;
}

// A plain key (no escape), without copying.
bool relay_plain_key(od::field& f, std::string_view& key) {
  // Points just past the opening quote, so the scan ends at the closing one.
  const char* raw = f.key().raw();
  std::size_t n = 0;
  while (raw[n] != '"') {
    // An escaped key may still spell a known name, so it is left to the whole-document decoder,
    // which compares unescaped keys.
    if (raw[n] == '\\') return false;
    ++n;
  }
  key = std::string_view(raw, n);
  return true;
}

// Integers read as the nearest double, as the whole-document reader converts them; "-0" is the
// one text where parsing as a double differs (it keeps the sign), so it takes the slow path.
// Past 19 digits the on-demand conversion is not always the nearest double: those take the
// slow path too.
bool relay_fast_number(od::value v, double& out) {
  // Counts the digits before and after the point, leading zeros included, but not those of the
  // exponent. Looking at the raw token does not consume the value, so it can still be read as a
  // double afterwards.
  std::size_t digits = 0;
  for (const char c : v.raw_json_token()) {
    if (c == 'e' || c == 'E' || c == ',' || c == '}' || c == ']') break;
    digits += c >= '0' && c <= '9';
  }
  return digits <= 19 && v.get_double().get(out) == simdjson::SUCCESS && !(out == 0 && std::signbit(out));
}

bool relay_fast_optional_string(od::value v, std::optional<std::string>& out) {
  bool null = false;
  // Null is tested first because a string read would fail on it, and null is a legal value meaning
  // no text.
  if (v.is_null().get(null)) return false;
  if (null) {
    out.reset();
    return true;
  }
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out.emplace(s);
  return true;
}

// True only for a complete trade. False is not an error, just a refusal, and t may then be partly
// filled, so the caller must not use it.
bool relay_fast_trade(std::string_view text, server_frame::Trade& t) {
  TradeFastPath& fp = trade_fast_path();
  // simdjson may read up to SIMDJSON_PADDING bytes past the text, so the text is copied into a
  // buffer with that much room.
  const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
  if (fp.cap < need) {
    // The buffer only grows, starting at 4096 bytes or more. Its old contents need not be kept, as
    // every call copies its text anew.
    fp.cap = std::max<std::size_t>(need, 4096);
    fp.buf = std::make_unique<char[]>(fp.cap);
  }
  std::memcpy(fp.buf.get(), text.data(), text.size());
  od::document doc;
  od::object obj;
  if (fp.parser.iterate(fp.buf.get(), text.size(), fp.cap).get(doc) || doc.get_object().get(obj)) return false;
  // One bit per field: the required sym, p, v and ts add up to 1 + 2 + 4 + 8 = 15, and the
  // optional is_buy and venue are 16 and 32. The final test with 15 thus ignores the optional
  // ones.
  unsigned seen = 0;
  bool first = true;
  for (auto fr : obj) {
    if (fr.error()) return false;
    od::field& f = fr.value_unsafe();  // in place: a copy of the field costs a store-forwarding stall
    std::string_view k;
    if (!relay_plain_key(f, k)) return false;
    od::value v = f.value();
    if (first) {
      std::string_view tag;
      // Another tag, or a tag that is not the first member, is declined here, before any field is
      // read.
      if (k != "ev" || v.get_string().get(tag) || tag != "trade") return false;
      first = false;
      continue;
    }
    // These stay as they are for an unknown key or a second "ev", so such a frame is declined
    // below.
    unsigned bit = 0;
    bool ok = false;
    if (k.size() == 3 && k[0] == 's' && k[1] == 'y' && k[2] == 'm') {
      std::string_view s;
      bit = 1;
      ok = v.get_string().get(s) == simdjson::SUCCESS;
      if (ok) t.sym.assign(s);
    } else if (k.size() == 1 && k[0] == 'p') {
      bit = 2;
      ok = relay_fast_number(v, t.p);
    } else if (k.size() == 1 && k[0] == 'v') {
      bit = 4;
      ok = relay_fast_number(v, t.v);
    } else if (k.size() == 2 && k[0] == 't' && k[1] == 's') {
      bit = 8;
      ok = v.get_int64().get(t.ts) == simdjson::SUCCESS;  // beyond i64 or a float: the slow path words it
    } else if (k == "is_buy") {
      bit = 16;
      bool null = false;
      if (v.is_null().get(null)) {
        ok = false;
      } else if (null) {
        t.is_buy.reset();
        ok = true;
      } else {
        bool b = false;
        ok = v.get_bool().get(b) == simdjson::SUCCESS;
        t.is_buy = b;
      }
    } else if (k == "venue") {
      bit = 32;
      ok = relay_fast_optional_string(v, t.venue);
    }
    // A repeated field is declined too; the whole-document decoder then words the duplicate error.
    if (!ok || (seen & bit)) return false;
    seen |= bit;
  }
  // Only white space may follow the value: the iterator stands at the end.
  return !first && (seen & 15) == 15 && doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// The relay writes trades one compact way, "ev" first: those are read straight from the
// socket's bytes. Anything this reader does not take goes to the on-demand reader above.
namespace relay_scan = korvane::feed::frame_scan;

// Same contract as relay_fast_trade: true only for a complete trade, and t may be partly written
// on false.
bool relay_plain_trade(std::string_view text, server_frame::Trade& t) {
  relay_scan::Cursor c(text);
  std::string_view k;
  if (!relay_scan::eat(c, '{') || !relay_scan::key(c, k) || !relay_scan::same(k, "ev") ||
      !relay_scan::text_is(c, "trade"))
    return false;
  // The same bits as in relay_fast_trade, with 15 for the four required fields.
  unsigned seen = 0;
  while (relay_scan::eat(c, ',')) {
    if (!relay_scan::key(c, k)) return false;
    // An unknown name keeps bit 0, so it may repeat, as it may in from_members. A second "ev"
    // matches no branch, leaves ok false and ends the attempt, so the duplicate is reported by the
    // general decoder.
    unsigned bit = 0;
    bool ok = false;
    relay_scan::Number n;
    if (relay_scan::same(k, "sym")) {
      bit = 1;
      std::string_view s;
      ok = relay_scan::text(c, s);
      if (ok) t.sym.assign(s);
    } else if (relay_scan::same(k, "p")) {
      bit = 2;
      ok = relay_scan::number(c, n) && relay_scan::to_f64(n, t.p);
    } else if (relay_scan::same(k, "v")) {
      bit = 4;
      ok = relay_scan::number(c, n) && relay_scan::to_f64(n, t.v);
    } else if (relay_scan::same(k, "ts")) {
      bit = 8;
      ok = relay_scan::number(c, n) && relay_scan::to_i64(n, t.ts);
    } else if (relay_scan::same(k, "is_buy")) {
      bit = 16;
      bool b = false;
      if (relay_scan::null_next(c)) {
        ok = relay_scan::literal(c, "null");
        t.is_buy.reset();
      } else {
        ok = relay_scan::boolean(c, b);
        t.is_buy = b;
      }
    } else if (relay_scan::same(k, "venue")) {
      bit = 32;
      std::string_view s;
      if (relay_scan::null_next(c)) {
        ok = relay_scan::literal(c, "null");
        t.venue.reset();
      } else {
        ok = relay_scan::text(c, s);
        if (ok) t.venue.emplace(s);
      }
    } else if (!relay_scan::same(k, "ev")) {
      ok = relay_scan::skip_scalar(c, true);  // numbers that may be out of range: the general reader
    }
    if (!ok || (seen & bit)) return false;
    seen |= bit;
  }
  // Anything after the closing brace, or an absent required field, also sends the frame on to the
  // next reader.
  return relay_scan::eat(c, '}') && relay_scan::at_end(c) && (seen & 15) == 15;
}

}  // namespace

// Tries the readers from the narrowest to the most general. The first two only accept or decline,
// so every error text a caller sees comes from parse or decode_tagged.
std::expected<ServerFrame, std::string> decode_server_frame(std::string_view text) {
  {
    // Built in place, so the usual answer is returned without a move.
    std::expected<ServerFrame, std::string> out(std::in_place, std::in_place_type<server_frame::Trade>);
    auto& trade = std::get<server_frame::Trade>(*out);
    if (relay_plain_trade(text, trade)) return out;
    // The first reader may have stored some members before giving up; the reset lets the second
    // start from defaults, as it writes only the members it meets.
    trade = server_frame::Trade{};
    if (relay_fast_trade(text, trade)) return out;
  }
  auto root = parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  // The false means that a frame tag must be text. The conversion finishes before returning, so
  // the result does not depend on the parser.
  return decode_tagged<ServerFrame>(*root, "ev", kFrameTags, false, "enum ServerFrame", frame_body);
}

// Decodes a single item by the same rules as an entry of a snapshot's list: object or array, with
// its kind as text or number.
std::expected<SnapshotItem, std::string> decode_snapshot_item(std::string_view text) {
  auto root = parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  return decode_item(*root);
}

}  // namespace korvane::relay
