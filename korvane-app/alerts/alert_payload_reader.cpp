/*
 * Builds a typed AlertCondition from a kind tag, a JSON payload and the row's symbol and
 * timeframe, or returns a text that says what was wrong. read_condition_payload resolves the tag,
 * and read_kind sends kinds made of plain fields through their shared field list and the others to
 * a reader of their own. Composite, bar-close and cross-asset conditions contain further
 * conditions and call back into read_kind with a row context made for the inner one. PayloadReader
 * keeps the first error and hands out defaults after it, so a condition may be returned only once
 * failed() has been checked. Errors from inside a nested condition are prefixed with the field
 * that held it.
 */
#include "korvane-app/alerts/alert_payload_reader.h"

#include "korvane-app/alerts/alert_fields.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::alerts {

using json = kit::JsonValue;
using kit::JsonKind;
using market::TimeframeKind;

namespace {

// Collects the first failure; later reads return harmless defaults so a reader can be
// written as a straight list of fields and checked once at the end.
class PayloadReader {
 public:
  // Keeps a reference, so the payload must outlive the reader.
  explicit PayloadReader(const json& p) : p_(p) {}

  bool failed() const { return error_.has_value(); }
  // Dereferences the optional without a check; call it only when failed() is true.
  const std::string& error() const { return *error_; }
  // Later messages are dropped, so the reported field is the first bad one in reading order, not
  // in the order of the JSON.
  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }

  // Null means the key is absent; a key that holds a JSON null still gives a pointer, and the
  // readers treat the two differently.
  const json* member(const char* key) const { return p_.find(key); }

  // Numbers: null stands for a non-finite value, which is how the writer stores one.
  double number(const char* key) {
    const json* v = member(key);
    if (!v) return missing(key), 0.0;
    if (auto d = as_number(*v)) return *d;
    fail(fmt::format("`{}`: expected a number", key));
    return 0.0;
  }
  // An absent key or a wrong type gives the fallback without a failure. A JSON null gives NaN
  // instead, because as_number accepts it as a value.
  double opt_number(const char* key, double fallback) {
    const json* v = member(key);
    if (!v) return fallback;
    return as_number(*v).value_or(fallback);
  }
  float number_f(const char* key) { return static_cast<float>(number(key)); }

  // Takes the unsigned kind alone, so null is a failure here although number() accepts it.
  std::uint64_t count(const char* key) {
    const json* v = member(key);
    if (!v) return missing(key), 0;
    if (v->kind() == JsonKind::UInt) return v->as_u64();
    fail(fmt::format("`{}`: expected a non-negative whole number", key));
    return 0;
  }
  // When count() fails it returns 0, which passes the range check, so its own message stands.
  std::uint32_t count32(const char* key) { return narrow_count(key, count(key)); }
  // A wrong type quietly gives the fallback, but a whole number that does not fit is a failure:
  // 4294967296 is refused, not replaced.
  std::uint32_t opt_count32(const char* key, std::uint32_t fallback) {
    const json* v = member(key);
    if (!v || v->kind() != JsonKind::UInt) return fallback;
    return narrow_count(key, v->as_u64());
  }

  std::int64_t signed64(const char* key) {
    const json* v = member(key);
    if (!v) return missing(key), 0;
    if (auto i = as_signed(*v)) return *i;
    fail(fmt::format("`{}`: expected a whole number", key));
    return 0;
  }
  // The same split as opt_count32: text gives the fallback quietly, while 3000000000 fails the
  // read. The fallback returned with that failure is only a placeholder.
  std::int32_t opt_signed32(const char* key, std::int32_t fallback) {
    const json* v = member(key);
    if (!v) return fallback;
    auto i = as_signed(*v);
    if (!i) return fallback;
    if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max()) {
      fail(fmt::format("`{}`: {} is out of range for a 32-bit whole number", key, *i));
      return fallback;
    }
    return static_cast<std::int32_t>(*i);
  }

  std::string text(const char* key) {
    const json* v = member(key);
    if (!v) return missing(key), std::string{};
    if (v->is_string()) return v->as_string();
    fail(fmt::format("`{}`: expected a text", key));
    return {};
  }
  std::string opt_text(const char* key) {
    const json* v = member(key);
    return v && v->is_string() ? v->as_string() : std::string{};
  }

  // Stops after any earlier failure, not just its own, and then returns a nil id without parsing.
  Uuid uuid(const char* key) {
    std::string t = text(key);
    if (failed()) return {};
    if (auto id = Uuid::parse(t)) return *id;
    fail(fmt::format("`{}`: not a UUID", key));
    return {};
  }

  // The text must be one that enum_from_row_text knows for E. E{} comes back on failure and looks
  // like a real value, so the caller has to check failed().
  template <class E>
  E enumeration(const char* key) {
    std::string t = text(key);
    if (failed()) return E{};
    if (auto e = enum_from_row_text<E>(t)) return *e;
    fail(fmt::format("`{}`: unknown value \"{}\"", key, t));
    return E{};
  }

 private:
  void missing(const char* key) { fail(fmt::format("`{}`: missing", key)); }

  static std::optional<double> as_number(const json& v) {
    if (v.is_number()) return v.as_f64();
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
  }

  static std::optional<std::int64_t> as_signed(const json& v) {
    if (v.kind() == JsonKind::UInt) {
      auto u = v.as_u64();
      // A larger value would turn negative in the cast: 9223372036854775808 is one past the limit
      // and counts as not a whole number.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(u);
    }
    if (v.kind() == JsonKind::Int) return v.as_i64();
    return std::nullopt;
  }

  // Refused rather than cut to the low 32 bits, which would silently change the alert.
  std::uint32_t narrow_count(const char* key, std::uint64_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      fail(fmt::format("`{}`: {} is out of range for a 32-bit count", key, n));
      return 0;
    }
    return static_cast<std::uint32_t>(n);
  }

  const json& p_;
  std::optional<std::string> error_;
};

using Result = std::expected<AlertCondition, std::string>;

// Holds views only, so the strings behind it must live until the read returns. Nested reads build
// a new one instead of changing the outer row's.
struct RowContext {
  std::string_view symbol;
  std::optional<std::string_view> timeframe;
};

// A row without a timeframe and a row with an unknown label fail with different messages.
std::expected<Timeframe, std::string> row_timeframe(const RowContext& row) {
  if (!row.timeframe) return std::unexpected("the row has no timeframe");
  if (auto tf = timeframe_from_label(*row.timeframe)) return *tf;
  return std::unexpected(fmt::format("unknown timeframe \"{}\"", *row.timeframe));
}

// Shortest digits that read back the same, never an exponent: 70, 70.5, -2.
std::string plain_decimal(double v) {
  // A level stored as null arrives here as NaN, so with direction "above" the condition text
  // becomes "level_above:NaN".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return kit::format_f64_plain(v);
}

Result read_indicator_cross(PayloadReader& r, const json& p, std::string symbol, Timeframe tf) {
  IndicatorCross c{std::move(symbol), tf, {}, {}};
  const json* ind = r.member("indicator");
  // Texts in neither known form are stored raw by the writer; read them back the same way.
  if (!ind && r.member("raw_a") && r.member("raw_b")) {
    c.ind_a = r.text("raw_a");
    c.ind_b = r.text("raw_b");
    if (r.failed()) return std::unexpected(r.error());
    return c;
  }
  // Also reached when only one of the two raw texts is present; the read then fails with
  // `indicator` missing.
  std::string indicator = r.text("indicator");
  if (r.failed()) return std::unexpected(r.error());
  if (indicator == "rsi") {
    std::uint64_t period = r.count("period");
    double level = r.number("level");
    std::string direction = r.text("direction");
    if (r.failed()) return std::unexpected(r.error());
    // Period 14, level 70 and direction "above" give "rsi:14" and "level_above:70".
    c.ind_a = fmt::format("rsi:{}", period);
    c.ind_b = fmt::format("level_{}:{}", direction, plain_decimal(level));
    return c;
  }
  if (indicator == "macd") {
    std::uint64_t fast = r.count("fast");
    std::uint64_t slow = r.count("slow");
    std::uint64_t signal = r.count("signal");
    std::string direction = r.text("direction");
    if (r.failed()) return std::unexpected(r.error());
    // The payload's direction words are not the ones the condition text uses, so they are
    // translated, and an unknown word is refused.
    std::string_view word;
    if (direction == "above")
      word = "bullish";
    else if (direction == "below")
      word = "bearish";
    else if (direction == "either")
      word = "either";
    else
      return std::unexpected(fmt::format("`direction`: unknown value \"{}\"", direction));
    // 12, 26, 9 and "above" give "macd:12,26,9" and "signal_bullish".
    c.ind_a = fmt::format("macd:{},{},{}", fast, slow, signal);
    c.ind_b = fmt::format("signal_{}", word);
    return c;
  }
  return std::unexpected(fmt::format("`indicator`: unknown value \"{}\"", indicator));
}

// Only a bad `shape` comes back as an error from here. A bad price or timestamp leaves a default
// in the shape and the error in the reader, so the caller must check failed() before using the
// result.
std::expected<TouchShape, std::string> read_touch_shape(PayloadReader& r) {
  std::string shape = r.text("shape");
  if (r.failed()) return std::unexpected(r.error());
  if (shape == "horizontal") return TouchHorizontal{r.number("price")};
  if (shape == "trendline") {
    TouchTrendline t;
    t.a1_ts = r.signed64("a1_ts");
    t.a1_price = r.number("a1_price");
    t.a2_ts = r.signed64("a2_ts");
    t.a2_price = r.number("a2_price");
    return t;
  }
  return std::unexpected(fmt::format("`shape`: unknown value \"{}\"", shape));
}

// Accepts "daily", "total" or "position:" followed by a UUID. A prefix with a malformed id falls
// through to the unknown value error, which quotes the whole text.
std::expected<PnlScope, std::string> read_pnl_scope(PayloadReader& r) {
  std::string scope = r.text("scope");
  if (r.failed()) return std::unexpected(r.error());
  if (scope == "daily") return PnlScope::daily();
  if (scope == "total") return PnlScope::total();
  constexpr std::string_view kPrefix = "position:";
  if (scope.starts_with(kPrefix)) {
    if (auto id = Uuid::parse(std::string_view(scope).substr(kPrefix.size()))) {
      return PnlScope::position(*id);
    }
  }
  return std::unexpected(fmt::format("`scope`: unknown value \"{}\"", scope));
}

// Reads a field list from the payload: the symbol and timeframe come from the row, a field
// with a fallback may be absent.
struct PayloadFieldReader {
  // All three are borrowed; the object is made for a single fields() call and must not outlive it.
  PayloadReader& r;
  const std::string& symbol;
  const Timeframe& tf;

  // "symbol" is the one text key not looked up in the payload. The other keys are passed on
  // through data() as C strings, so field names must be null-terminated, as string literals are.
  void operator()(std::string_view k, std::string& v) { v = k == "symbol" ? symbol : r.text(k.data()); }
  void operator()(std::string_view k, std::string& v, Or<std::string>) { v = r.opt_text(k.data()); }
  // Takes the row's timeframe whatever the field is called; read_kind has resolved it by then.
  void operator()(std::string_view, Timeframe& v) { v = tf; }
  void operator()(std::string_view k, double& v) { v = r.number(k.data()); }
  void operator()(std::string_view k, double& v, Or<double> o) { v = r.opt_number(k.data(), o.fallback); }
  void operator()(std::string_view k, float& v) { v = r.number_f(k.data()); }
  void operator()(std::string_view k, std::uint64_t& v) { v = r.count(k.data()); }
  void operator()(std::string_view k, std::uint32_t& v) { v = r.count32(k.data()); }
  void operator()(std::string_view k, std::uint32_t& v, Or<std::uint32_t> o) {
    v = r.opt_count32(k.data(), o.fallback);
  }
  void operator()(std::string_view k, std::int32_t& v, Or<std::int32_t> o) { v = r.opt_signed32(k.data(), o.fallback); }
  void operator()(std::string_view k, Uuid& v) { v = r.uuid(k.data()); }
  template <class E>
  requires std::is_enum_v<E>
  void operator()(std::string_view k, E& v) { v = r.enumeration<E>(k.data()); }
};

// The kinds whose payload is their plain fields (a cron schedule is also trimmed and must not
// be empty; a funding flip has no payload to read); none for the others.
template <std::size_t... I>
std::optional<Result> read_plain_kind_at(AlertKind kind, PayloadReader& r, const std::string& symbol,
                                         const Timeframe& tf, std::index_sequence<I...>) {
  std::optional<Result> out;
  // Runs once for each alternative of the variant, and only the one whose index equals `kind`
  // reads anything. This turns the run-time kind into the compile-time type T.
  auto one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    using T = std::variant_alternative_t<N, ConditionVariant>;
    // Decided at compile time, so the field list is never instantiated for the excluded types.
    if constexpr (kPayloadIsPlainFields<T> && !std::is_same_v<T, CronAlert> && !std::is_same_v<T, FundingFlip>) {
      // Relies on the AlertKind values following the order of ConditionVariant's alternatives.
      // Reordering one without the other would read a payload as the wrong type.
      if (static_cast<std::size_t>(kind) != N) return;
      T c{};
      fields(c, PayloadFieldReader{r, symbol, tf});
      out = r.failed() ? Result(std::unexpected(r.error())) : Result(std::move(c));
    }
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
  // Empty means the kind is not handled here, which differs from a Result that holds an error. No
  // field has been read in that case, so the reader can still be used.
  return out;
}

std::optional<Result> read_plain_kind(AlertKind kind, PayloadReader& r, const std::string& symbol,
                                      const Timeframe& tf) {
  return read_plain_kind_at(kind, r, symbol, tf, std::make_index_sequence<kAlertKindCount>{});
}

// Declared early because the nested readers below call it and it calls them.
Result read_kind(AlertKind kind, const json& payload, const RowContext& row);

bool is_one_of(AlertKind k, std::initializer_list<AlertKind> allowed) {
  for (AlertKind a : allowed) {
    if (a == k) return true;
  }
  return false;
}

// The allowed lists also bound the recursion. None of them contains Composite, BarClose or
// CrossAssetTrigger, so a nested condition cannot nest another; adding one of these would remove
// that limit.
Result read_nested(std::string_view tag, std::initializer_list<AlertKind> allowed, const json& payload,
                   const RowContext& row) {
  auto kind = kind_from_tag(tag);
  // An unknown tag and a known kind that is not allowed get the same message.
  if (!kind || !is_one_of(*kind, allowed)) {
    return std::unexpected(fmt::format("kind \"{}\" cannot be nested here", tag));
  }
  return read_kind(*kind, payload, row);
}

Result read_composite(PayloadReader& r, const json& p) {
  Composite c;
  c.mode = r.enumeration<CompositeMode>("mode");
  if (r.failed()) return std::unexpected(r.error());
  // Any whole number keeps its 64 bits, so every window the writer stores reads back.
  if (const json* w = r.member("window_ms"); w && w->is_integer()) {
    c.window_ms = w->as_u64();  // a negative one keeps its two's-complement bits
  }
  const json* legs = r.member("conditions");
  // A missing key, another type and an empty array all end here, so a composite that was read has
  // at least one leg.
  if (!legs || !legs->is_array() || legs->size() == 0) {
    return std::unexpected("`conditions`: expected a non-empty array");
  }
  // One bad leg rejects the whole composite; no partial condition is returned.
  for (const json& leg : legs->items()) {
    if (!leg.is_object()) return std::unexpected("`conditions`: a leg is not an object");
    PayloadReader lr(leg);
    std::string tag = lr.text("kind");
    if (lr.failed()) return std::unexpected("`conditions`: " + lr.error());
    // Symbol and timeframe come from the leg, not from the composite's row. A leg without a symbol
    // gets an empty one, and a leg without a timeframe fails if its kind needs one.
    std::string symbol = lr.opt_text("symbol");
    std::optional<std::string_view> tf;
    if (const json* t = leg.find("timeframe"); t && t->is_string()) tf = t->as_string();
    // Gives an absent payload something to bind to, as read_nested takes a reference. Being
    // static, it is built once and shared by all legs.
    static const json kNull;
    const json* pl = leg.find("payload");
    auto read = read_nested(tag,
                            {AlertKind::Expression, AlertKind::PriceCross, AlertKind::DrawingTouch,
                             AlertKind::IndicatorCross, AlertKind::IndicatorScriptCross},
                            pl ? *pl : kNull, RowContext{symbol, tf});
    if (!read) return std::unexpected("`conditions`: " + read.error());
    c.conditions.push_back(std::move(*read));
  }
  return c;
}

Result read_bar_close(PayloadReader& r, const json& p, const RowContext& row) {
  // The row's timeframe is required for the bar itself, even when `inner_tf` names another for the
  // inner condition.
  auto tf = row_timeframe(row);
  if (!tf) return std::unexpected(tf.error());
  std::string inner_kind = r.text("inner_kind");
  if (r.failed()) return std::unexpected(r.error());
  static const json kNull;
  const json* inner_payload = r.member("inner_payload");
  // The inner condition follows the bar's timeframe unless the payload overrides it: a "5m" row
  // with `inner_tf` "1h" waits on 5m bars and reads the inner condition as 1h. An `inner_tf` that
  // is not text is ignored.
  std::optional<std::string_view> inner_tf = row.timeframe;
  if (const json* t = r.member("inner_tf"); t && t->is_string()) {
    inner_tf = t->as_string();
  }
  // The inner condition keeps the row's symbol; only its timeframe can differ.
  auto inner = read_nested(inner_kind,
                           {AlertKind::PriceCross, AlertKind::DeltaCross, AlertKind::PocMigration,
                            AlertKind::CvdDivergence, AlertKind::IndicatorCross, AlertKind::StackedImbalance},
                           inner_payload ? *inner_payload : kNull, RowContext{row.symbol, inner_tf});
  if (!inner) return std::unexpected("`inner_payload`: " + inner.error());
  return BarClose{std::string(row.symbol), *tf, std::move(*inner)};
}

Result read_cross_asset(PayloadReader& r) {
  CrossAssetTrigger c;
  c.trigger_sym = r.text("trigger_sym");
  c.watch_sym = r.text("watch_sym");
  const json* inner = r.member("inner");
  // Recorded only if both symbols were read, since the first failure wins. The check after it must
  // come before `inner` is dereferenced.
  if (!inner) r.fail("`inner`: missing");
  if (r.failed()) return std::unexpected(r.error());
  // The inner object is a bare price-cross payload without a kind tag, read for trigger_sym and
  // not for the row's symbol. No timeframe is passed, so this depends on price crosses not needing
  // one.
  auto trigger = read_kind(AlertKind::PriceCross, *inner, RowContext{c.trigger_sym, std::nullopt});
  if (!trigger) return std::unexpected("`inner`: " + trigger.error());
  c.trigger_cond = std::move(*trigger);
  return c;
}

Result read_kind(AlertKind kind, const json& payload, const RowContext& row) {
  // Answered before the object check because this kind reads nothing from the payload, which may
  // therefore be null.
  if (kind == AlertKind::FundingFlip) return FundingFlip{std::string(row.symbol)};
  if (!payload.is_object()) return std::unexpected("the payload is not an object");

  Timeframe tf;
  // Bar closes are left out because read_bar_close resolves the row's timeframe itself. For kinds
  // without a timeframe tf keeps its default and the row's label is not checked.
  if (kind_has_timeframe(kind) && kind != AlertKind::BarClose) {
    auto t = row_timeframe(row);
    if (!t) return std::unexpected(t.error());
    tf = *t;
  }
  std::string sym(row.symbol);
  PayloadReader r(payload);
  // Conditions are built straight from reads that may have failed, so their fields can hold
  // defaults. Going through here turns such a condition into the recorded error.
  auto done = [&r](AlertCondition c) -> Result {
    if (r.failed()) return std::unexpected(r.error());
    return c;
  };
  // The switch below handles only the kinds this leaves empty.
  if (auto plain = read_plain_kind(kind, r, sym, tf)) return std::move(*plain);

  switch (kind) {
    case AlertKind::PriceCross: {
      // Braces evaluate left to right, so when both fields are bad the error names `target`.
      PriceCross c{sym, r.number("target"), r.enumeration<CrossDirection>("direction")};
      return done(std::move(c));
    }
    case AlertKind::IndicatorCross:
      return read_indicator_cross(r, payload, sym, tf);
    case AlertKind::DrawingTouch: {
      DrawingTouch c;
      c.symbol = sym;
      c.direction = r.enumeration<CrossDirection>("direction");
      // Optional: absent or of the wrong type, it means no tolerance and is not a failure.
      c.tolerance_pct = r.opt_number("tolerance_pct", 0.0);
      if (r.failed()) return std::unexpected(r.error());
      auto shape = read_touch_shape(r);
      if (!shape) return std::unexpected(shape.error());
      // The shape may still carry default coordinates at this point; done() catches that.
      c.shape = *shape;
      return done(std::move(c));
    }
    case AlertKind::Composite:
      return read_composite(r, payload);
    case AlertKind::CrossAssetTrigger:
      return read_cross_asset(r);
    case AlertKind::PnlThreshold: {
      auto scope = read_pnl_scope(r);
      // An error return leaves before the threshold is read, so a bad scope is reported first.
      if (!scope) return std::unexpected(scope.error());
      PnlThreshold c{*scope, r.number("threshold_usd"), r.enumeration<CrossDirection>("direction")};
      return done(std::move(c));
    }
    case AlertKind::FundingFlip:
      return FundingFlip{sym};
    case AlertKind::CronAlert: {
      std::string cron(kit::trim(r.text("schedule_cron")));
      // A schedule of blanks alone trims to nothing and is refused here; the text is otherwise not
      // checked as a cron expression.
      if (!r.failed() && cron.empty()) r.fail("`schedule_cron`: empty");
      return done(CronAlert{std::move(cron)});
    }
    case AlertKind::BarClose:
      return read_bar_close(r, payload, row);
    default:  // the kinds read from their plain fields above
      break;
  }
  return std::unexpected("unknown kind");
}

}  // namespace

// Labels match exactly, and case matters: "1m" is M1 while "1M" is MN1. Any other spelling, such
// as "60m", gives nothing.
std::optional<Timeframe> timeframe_from_label(std::string_view label) {
  static constexpr std::array<std::pair<std::string_view, TimeframeKind>, 15> kLabels{{
      {"1s", TimeframeKind::S1},
      {"1m", TimeframeKind::M1},
      {"3m", TimeframeKind::M3},
      {"5m", TimeframeKind::M5},
      {"15m", TimeframeKind::M15},
      {"30m", TimeframeKind::M30},
      {"1h", TimeframeKind::H1},
      {"2h", TimeframeKind::H2},
      {"4h", TimeframeKind::H4},
      {"6h", TimeframeKind::H6},
      {"12h", TimeframeKind::H12},
      {"1d", TimeframeKind::D1},
      {"1w", TimeframeKind::W1},
      {"3w", TimeframeKind::W3},
      {"1M", TimeframeKind::MN1},
  }};
  for (const auto& [text, kind] : kLabels) {
    if (text == label) return Timeframe(kind);
  }
  return std::nullopt;
}

// The entry point for a stored row. The symbol is taken as it is, even when empty, and a missing
// timeframe is an error only for kinds that use one. The payload and both views need to live only
// for the call.
std::expected<AlertCondition, std::string> read_condition_payload(std::string_view kind_tag,
                                                                  const kit::JsonValue& payload,
                                                                  std::string_view symbol,
                                                                  std::optional<std::string_view> timeframe) {
  auto kind = kind_from_tag(kind_tag);
  if (!kind) return std::unexpected(fmt::format("unknown kind \"{}\"", kind_tag));
  return read_kind(*kind, payload, RowContext{symbol, timeframe});
}

}  // namespace korvane::alerts
