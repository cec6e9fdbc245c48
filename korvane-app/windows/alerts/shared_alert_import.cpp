/*
 * Decodes an alert link in stages: prefix and length, base64url, JSON, version, the shared members
 * and last the condition tree. Two parts call each other for that tree: read_condition picks the
 * kind, and FieldReader fills the kind's fields and goes back to read_condition for nested
 * conditions. Errors travel up as text, with the enclosing field or kind put in front, and the
 * caller gets that text in place of a record. make_own walks the finished tree before the record
 * receives its id and condition.
 */
#include "korvane-app/windows/alerts/shared_alert_import.h"

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "korvane-app/alerts/alert_fields.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::windows {

namespace shared_import_detail {

using namespace alerts;
using kit::JsonKind;
using kit::JsonValue;

// Links are short; a longer text or deeper nesting is not one this program wrote.
constexpr std::size_t kMaxLinkChars = 64 * 1024;
// Counted from 0 at the outermost condition: depths 0 to 8 are read, nine levels in all, and a
// condition at depth 9 is refused.
constexpr int kMaxConditionDepth = 8;

// Declared ahead because FieldReader calls it for nested conditions, while its own body builds a
// FieldReader.
std::expected<AlertCondition, std::string> read_condition(const JsonValue& v, int depth);

// Turns a kind known only at run time into the variant alternative with the same index. For a kind
// numbered 2, indexes 0 and 1 give false, emplace<2>() default-constructs the third alternative,
// and the || stops there. This holds only while AlertKind's numbers follow the order of the
// variant's alternatives; reordering one alone would build the wrong type.
template <std::size_t... I>
AlertCondition make_condition_of(AlertKind k, std::index_sequence<I...>) {
  AlertCondition c;
  (void)((static_cast<std::size_t>(k) == I ? (c.value.template emplace<I>(), true) : false) || ...);
  return c;
}
AlertCondition make_condition(AlertKind k) { return make_condition_of(k, std::make_index_sequence<kAlertKindCount>{}); }

// Directions are read by exact match against these words, case included, so changing one makes
// links that carry the old word fail.
std::string_view share_direction_text(CrossDirection d) {
  return d == CrossDirection::Above ? "Above" : d == CrossDirection::Below ? "Below" : "Either";
}

// Reads one JSON object into a condition's struct; overload resolution on the member's type picks
// the reader. A failed read does not stop the calls that follow and can leave members unset or
// partly filled, so test failed() before using the result. The JSON object is borrowed and has to
// outlive the reader.
struct FieldReader {
  const JsonValue& o;
  int depth;
  std::string error;

  bool failed() const { return !error.empty(); }
  // Keeps the first error, so the message names the field that failed first although reading goes
  // on.
  void fail(std::string_view key, std::string_view why) {
    if (error.empty()) error = fmt::format("\"{}\" {}", key, why);
  }
  // Treats absence as an error; the readers that allow a missing key ask o.find themselves.
  const JsonValue* member(std::string_view key) {
    const JsonValue* v = o.find(key);
    if (!v) fail(key, "is missing");
    return v;
  }

  void operator()(std::string_view k, std::string& out) {
    if (const JsonValue* v = member(k)) {
      if (v->is_string())
        out = v->as_string();
      else
        fail(k, "is not a text");
    }
  }
  void operator()(std::string_view k, double& out) {
    if (const JsonValue* v = member(k)) {
      if (!v->is_number() || v->out_of_range() || !std::isfinite(v->as_f64()))
        fail(k, "is not a finite number");
      else
        out = v->as_f64();
    }
  }
  void operator()(std::string_view k, float& out) {
    double d = 0;
    (*this)(k, d);
    if (failed()) return;
    // The range is tested on the double, before the cast: 1e39 is a finite double but lies above
    // float's maximum of about 3.4e38.
    if (std::abs(d) > std::numeric_limits<float>::max())
      fail(k, "is out of range");
    else
      out = static_cast<float>(d);
  }
  // std::is_unsigned_v is true for bool, so bool is shut out by name; otherwise a number 0 or 1
  // would be taken for a flag.
  template <class U>
  requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>) void operator()(std::string_view k, U& out) {
    if (const JsonValue* v = member(k)) {
      // Refused, never cut to the low bits.
      if (v->kind() != JsonKind::UInt || v->as_u64() > std::numeric_limits<U>::max())
        fail(k, "is out of range");
      else
        out = static_cast<U>(v->as_u64());
    }
  }
  void operator()(std::string_view k, std::int32_t& out) {
    if (const JsonValue* v = member(k)) {
      const bool integer = v->kind() == JsonKind::UInt || v->kind() == JsonKind::Int;
      // A UInt is compared while still unsigned, so 2147483648 is refused instead of wrapping to a
      // negative number in the cast.
      const bool fits = v->kind() == JsonKind::UInt ? v->as_u64() <= 2147483647u
                                                    : v->as_i64() >= std::numeric_limits<std::int32_t>::min();
      if (!integer || !fits)
        fail(k, "is out of range");
      else
        out = static_cast<std::int32_t>(v->kind() == JsonKind::UInt ? static_cast<std::int64_t>(v->as_u64())
                                                                    : v->as_i64());
    }
  }
  void operator()(std::string_view k, Uuid& out) {
    if (const JsonValue* v = member(k)) {
      auto id = v->is_string() ? Uuid::parse(v->as_string()) : std::unexpected(std::string());
      if (!id)
        fail(k, "is not an id");
      else
        out = *id;
    }
  }
  void operator()(std::string_view k, Timeframe& out) {
    const JsonValue* v = member(k);
    if (!v) return;
    // A fixed kind is written as its bare name, a custom kind as an object with that name as its
    // only key and the count as its value. A count of 0 or one above the 32-bit maximum matches
    // nothing, so the loop runs out and the field fails.
    for (std::uint32_t i = 0; i < market::kTimeframeKindCount; ++i) {
      const auto kind = static_cast<market::TimeframeKind>(i);
      const std::string_view name = market::timeframe_variant_name(kind);
      if (!market::timeframe_kind_is_custom(kind) && v->is_string() && v->as_string() == name) {
        out = Timeframe(kind);
        return;
      }
      if (market::timeframe_kind_is_custom(kind) && v->is_object() && v->size() == 1)
        if (const JsonValue* n = v->find(name); n && n->kind() == JsonKind::UInt && n->as_u64() >= 1 &&
                                                n->as_u64() <= std::numeric_limits<std::uint32_t>::max()) {
          out = Timeframe(kind, static_cast<std::uint32_t>(n->as_u64()));
          return;
        }
    }
    fail(k, "is not a timeframe");
  }
  // A plain overload wins over the enum template below when both fit, so directions are matched
  // against share_direction_text and not through enum_from_row_text.
  void operator()(std::string_view k, CrossDirection& out) {
    if (const JsonValue* v = member(k)) {
      for (CrossDirection d : {CrossDirection::Above, CrossDirection::Below, CrossDirection::Either})
        if (v->is_string() && v->as_string() == share_direction_text(d)) {
          out = d;
          return;
        }
      fail(k, "is not a direction");
    }
  }
  template <class E>
  requires std::is_enum_v<E>
  void operator()(std::string_view k, E& out) {
    if (const JsonValue* v = member(k)) {
      auto e = v->is_string() ? enum_from_row_text<E>(v->as_string()) : std::nullopt;
      if (!e)
        fail(k, "has an unknown value");
      else
        out = *e;
    }
  }
  void operator()(std::string_view k, TouchShape& out) {
    const JsonValue* v = member(k);
    if (!v) return;
    if (const JsonValue* h = v->is_object() ? v->find("Horizontal") : nullptr) {
      TouchHorizontal shape;
      FieldReader r{*h, depth, {}};
      r("price", shape.price);
      // The inner message goes behind this key: with k = "shape" and no price in the object, the
      // error reads "shape" "price" is missing.
      if (r.failed()) fail(k, r.error);
      out = shape;
    } else if (const JsonValue* t = v->is_object() ? v->find("Trendline") : nullptr) {
      TouchTrendline shape;
      FieldReader r{*t, depth, {}};
      r("a1_price", shape.a1_price), r("a2_price", shape.a2_price);
      r.signed64("a1_ts", shape.a1_ts), r.signed64("a2_ts", shape.a2_ts);
      if (r.failed()) fail(k, r.error);
      out = shape;
    } else {
      fail(k, "is not a shape");
    }
  }
  void signed64(std::string_view k, std::int64_t& out) {
    if (const JsonValue* v = member(k)) {
      // An integer may arrive as Int or as UInt; a UInt above INT64_MAX is refused, as the cast
      // would make it negative.
      if (v->kind() == JsonKind::Int)
        out = v->as_i64();
      else if (v->kind() == JsonKind::UInt && v->as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
        out = static_cast<std::int64_t>(v->as_u64());
      else
        fail(k, "is out of range");
    }
  }
  // A position scope is accepted by kind alone, its value unread. make_own refuses it later, so
  // the caller hears that the alert watches the sender's positions, not that the field is
  // malformed.
  void operator()(std::string_view k, PnlScope& out) {
    const JsonValue* v = member(k);
    if (!v) return;
    if (v->is_string() && v->as_string() == "daily")
      out = PnlScope::daily();
    else if (v->is_string() && v->as_string() == "total")
      out = PnlScope::total();
    else if (v->is_object() && v->find("position"))
      out.kind = PnlScopeKind::Position;
    else
      fail(k, "is not a scope");
  }
  void operator()(std::string_view k, Box<AlertCondition>& out) {
    if (const JsonValue* v = member(k)) {
      auto c = read_condition(*v, depth + 1);
      if (!c)
        fail(k, c.error());
      else
        *out = std::move(*c);
    }
  }
  // Appends, and so relies on the vector being empty in a freshly made condition. An empty list
  // passes here. After a bad item the earlier ones stay in out, to be dropped with the whole
  // condition.
  void operator()(std::string_view k, std::vector<AlertCondition>& out) {
    const JsonValue* v = member(k);
    if (!v) return;
    if (!v->is_array()) return fail(k, "is not a list");
    for (const JsonValue& item : v->items()) {
      auto c = read_condition(item, depth + 1);
      if (!c) return fail(k, c.error());
      out.push_back(std::move(*c));
    }
  }
  // Absent and null both leave out as it was. A wrong value sets the error, and the 0 stored after
  // it is dropped with the condition.
  void operator()(std::string_view k, std::optional<std::uint64_t>& out) {
    const JsonValue* v = o.find(k);
    if (!v || v->is_null()) return;
    std::uint64_t n = 0;
    (*this)(k, n);
    out = n;
  }
  // The fallback covers a missing key only; a key that is present goes through the normal reader,
  // so a wrong type still fails.
  template <class T, class F>
  void operator()(std::string_view k, T& out, Or<F> fallback) {
    if (!o.find(k))
      out = fallback.fallback;
    else
      (*this)(k, out);
  }
};

std::expected<AlertCondition, std::string> read_condition(const JsonValue& v, int depth) {
  if (depth > kMaxConditionDepth) return std::unexpected(std::string("the condition is nested too deeply"));
  // The size test has to come before keys()[0] and items()[0], which rely on there being exactly
  // one member.
  if (!v.is_object() || v.size() != 1) return std::unexpected(std::string("the condition is not one kind"));
  const std::string& name = v.keys()[0];
  std::optional<AlertKind> kind;
  for (std::uint8_t i = 0; i < kAlertKindCount; ++i)
    if (variant_name(static_cast<AlertKind>(i)) == name) kind = static_cast<AlertKind>(i);
  if (!kind) return std::unexpected(fmt::format("unknown condition kind \"{}\"", name));
  const JsonValue& body = v.items()[0];
  if (!body.is_object()) return std::unexpected(fmt::format("\"{}\" has no fields", name));
  AlertCondition c = make_condition(*kind);
  FieldReader r{body, depth, {}};
  // The active alternative decides which struct, and so which set of fields, is read;
  // make_condition must have chosen it by now.
  std::visit([&r](auto& x) { fields(x, r); }, c.value);
  if (r.failed()) return std::unexpected(fmt::format("{}: {}", name, r.error));
  if (const auto* x = std::get_if<IndicatorCross>(&c.value)) {
    if (alerts::indicator_level_not_finite(x->ind_a))
      return std::unexpected(fmt::format("{}: \"ind_a\" is not a finite level", name));
    if (alerts::indicator_level_not_finite(x->ind_b))
      return std::unexpected(fmt::format("{}: \"ind_b\" is not a finite level", name));
  }
  return c;
}

// The sender's account does not travel: per-user kinds get the nil user (the create
// operation fills in the signed-in user), and kinds on the sender's positions or orders are
// refused, as those ids mean nothing to the importer.
bool make_own(AlertCondition& c) {
  return std::visit(
      [](auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, DailyLossLimit> || std::is_same_v<T, WinRateDrop> ||
                      std::is_same_v<T, MarginLevel>) {
          x.user_id = Uuid{};
          return true;
        } else if constexpr (std::is_same_v<T, StopProximity> || std::is_same_v<T, PositionAge> ||
                             std::is_same_v<T, OrderUnfilled>) {
          return false;
        } else if constexpr (std::is_same_v<T, PnlThreshold>) {
          return x.scope.kind != PnlScopeKind::Position;
        } else if constexpr (std::is_same_v<T, Composite>) {
          // One refused leg refuses the whole composite. Earlier legs may already have lost their
          // user id, which does no harm because the caller drops the condition.
          for (AlertCondition& leg : x.conditions)
            if (!make_own(leg)) return false;
          return true;
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          return make_own(*x.trigger_cond);
        } else if constexpr (std::is_same_v<T, BarClose>) {
          return make_own(*x.condition);
        } else {
          // A kind not named above passes unchanged. A new kind that carries a user, position or
          // order id, or holds another condition, needs its own branch, and the compiler will not
          // ask for one.
          return true;
        }
      },
      c.value);
}

}  // namespace shared_import_detail

std::expected<alerts::AlertRecord, std::string> decode_alert_share_link(std::string_view link) {
  namespace D = shared_import_detail;
  constexpr std::string_view kPrefix = "korvane://alert/";
  if (!link.starts_with(kPrefix)) return std::unexpected(std::string("not an alert link"));
  // Tested before decoding, so an oversized text costs neither the decode nor the parse. The
  // prefix counts toward the limit.
  if (link.size() > D::kMaxLinkChars) return std::unexpected(std::string("the link is too long"));
  auto text = kit::base64url_decode_text(link.substr(kPrefix.size()));
  if (!text) return std::unexpected(std::string("the link is damaged"));
  auto doc = kit::parse_json(*text);
  if (!doc || !doc->is_object()) return std::unexpected(std::string("the link is damaged"));
  const kit::JsonValue* v = doc->find("v");
  if (!v || v->kind() != kit::JsonKind::UInt || v->as_u64() != 1)
    return std::unexpected(std::string("the link's version is not supported"));
  // Members the link does not carry keep the defaults of AlertRecord.
  alerts::AlertRecord r;
  const kit::JsonValue* condition = nullptr;
  // A flag, because a return inside the lambda below would leave only the lambda and not this
  // function.
  bool complete = true;
  kit::RowFields<alerts::AlertRecord>::visit(r, [&](const auto& c, auto& out, const auto&...) {
    if constexpr (kit::marks_of<decltype(c)> & alerts::kAlertShared) {
      const kit::JsonValue* m = doc->find(c.name);
      using T = std::decay_t<decltype(out)>;
      if constexpr (std::is_same_v<T, alerts::AlertCondition>) {
        condition = m;  // read once every member is known to be there
      } else if constexpr (std::is_same_v<T, bool>) {
        if (m && m->is_bool())
          out = m->as_bool();
        else
          complete = false;
      } else {
        // Marking a member of another type as shared stops the build here until it gets a branch
        // of its own.
        static_assert(std::is_same_v<T, std::string>, "a shared member has a reader");
        if (m && m->is_string())
          out = m->as_string();
        else
          complete = false;
      }
    }
  });
  if (!complete || !condition) return std::unexpected(std::string("the link is missing a field"));
  auto c = D::read_condition(*condition, 0);
  if (!c) return std::unexpected(c.error());
  if (!D::make_own(*c)) return std::unexpected(std::string("the alert watches its sender's own positions or orders"));
  // Importing one link twice gives two separate alerts, as the id is drawn anew each time.
  r.id = alerts::Uuid::v4();
  r.condition = std::move(*c);
  return r;
}

}  // namespace korvane::windows
