/*
 * Turns alert conditions and records into the JSON the `alerts` row carries. columns_of visits the
 * condition's variant and picks symbol, timeframe and payload for its kind; encode_condition adds
 * the kind tag and the timeframe label, and ConditionColumns::write lays the four results into a
 * row. Composite, CrossAssetTrigger and BarClose hold further conditions, so encoding and symbol
 * collection both recurse through the same public functions. The record-level functions filter the
 * record's field list and leave the condition to that path. No state is kept between calls.
 */
#include "korvane-app/alerts/alert_payload_writer.h"

#include "korvane-app/alerts/alert_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::alerts {

using kit::JsonValue;

namespace {

JsonValue u64(std::uint64_t v) { return JsonValue::from_u64(v); }
JsonValue i64(std::int64_t v) { return JsonValue::from_i64(v); }
JsonValue text(std::string_view v) { return JsonValue(v); }
JsonValue id(const Uuid& v) { return JsonValue(v.to_string()); }
template <class E>
JsonValue enum_value(E v) {
  return JsonValue(row_text(v));
}

// Linear search that keeps the order of first appearance, which the joined symbol text depends on.
void add_unique(std::vector<std::string>& out, const std::string& s) {
  if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
}

void add_unique(std::vector<std::string>& out, const std::vector<std::string>& more) {
  for (const auto& s : more) add_unique(out, s);
}

// Digits only, one optional leading '+', no overflow.
std::optional<std::uint64_t> parse_count(std::string_view s) {
  // Only one '+' is taken off: "+14" gives 14, "+" alone is then empty, and "++5" fails at the
  // digit loop.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value beyond 64 bits, such as 18446744073709551616, sets ec and gives none instead of
  // wrapping.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Decimal or exponent form, or inf / infinity / nan in any case; no hexadecimal, no blanks.
std::optional<double> parse_number_text(std::string_view s) {
  // from_chars takes no leading '+', so it is removed here. The second test stops "+-5" from being
  // read as -5.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  // from_chars would accept the "nan(...)" form; any '(' rules it out beforehand.
  if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The end check does much of the refusing: in general format "0x10" stops after the "0", and "5
  // " stops before the blank. A number out of range, such as 1e400, fails through ec.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Prefix of the level text and the direction word written for it. No prefix begins another, so at
// most one entry matches a text and the order does not matter.
constexpr std::pair<std::string_view, std::string_view> kLevels[] = {
    {"level_above:", "above"}, {"level_below:", "below"}, {"level_either:", "either"}};

// A level the alert can be checked against: finite, as the editor takes it.
std::optional<double> parse_level(std::string_view s) {
  auto v = parse_number_text(s);
  // parse_number_text accepts "inf" and "nan" as numbers, so finiteness needs its own test.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The symbol column of a composite: legs on A, B and A give "A+B". A spread leg adds its two
// symbols separately, not its "A/B" text. "MULTI" stands in when the legs yield no symbols at all,
// as with an empty leg list.
std::string joined_symbol(const Composite& c) {
  std::vector<std::string> kept;
  for (const auto& leg : c.conditions) add_unique(kept, condition_symbols(leg));
  if (kept.empty()) return "MULTI";
  std::string out = kept.front();
  for (std::size_t i = 1; i < kept.size(); ++i) out += "+" + kept[i];
  return out;
}

struct Columns {
  std::string symbol;
  std::optional<Timeframe> tf;
  // Starts as an object so that the branches of columns_of can set members on it directly.
  JsonValue payload = JsonValue::object();
};

JsonValue touch_payload(const DrawingTouch& c) {
  JsonValue p = JsonValue::object();
  if (const auto* h = std::get_if<TouchHorizontal>(&c.shape)) {
    p.set("shape", "horizontal");
    p.set("price", h->price);
  } else {
    // std::get throws if the shape holds neither alternative tested here, so a third shape needs
    // its own branch.
    const auto& t = std::get<TouchTrendline>(c.shape);
    p.set("shape", "trendline");
    p.set("a1_ts", i64(t.a1_ts));
    p.set("a1_price", t.a1_price);
    p.set("a2_ts", i64(t.a2_ts));
    p.set("a2_price", t.a2_price);
  }
  p.set("direction", enum_value(c.direction));
  p.set("tolerance_pct", c.tolerance_pct);
  return p;
}

// position_id is read only for the Position kind. The return after the switch is reached only by a
// kind value outside the three cases.
std::string pnl_scope_text(const PnlScope& s) {
  switch (s.kind) {
    case PnlScopeKind::Position:
      return "position:" + s.position_id.to_string();
    case PnlScopeKind::Daily:
      return "daily";
    case PnlScopeKind::Total:
      return "total";
  }
  return "daily";
}

// The payload of a kind whose payload is its plain fields: every field but the two that are
// columns of the row (symbol, timeframe), counts as integers, enumerations as row texts.
struct PayloadFieldWriter {
  // Refers to the caller's payload, so the writer can be passed as a temporary and its results
  // still land in the row.
  JsonValue& p;

  void operator()(std::string_view k, const std::string& v) {
    // The symbol is recognised by its field name; a string field under another name goes into the
    // payload. A Timeframe is skipped by its type instead, whatever it is called.
    if (k != "symbol") p.set(k, text(v));
  }
  void operator()(std::string_view, const Timeframe&) {}  // the row's timeframe column
  void operator()(std::string_view k, double v) { p.set(k, v); }
  void operator()(std::string_view k, float v) { p.set(k, v); }
  void operator()(std::string_view k, std::uint32_t v) { p.set(k, u64(v)); }
  void operator()(std::string_view k, std::uint64_t v) { p.set(k, u64(v)); }
  void operator()(std::string_view k, std::int32_t v) { p.set(k, i64(v)); }
  void operator()(std::string_view k, const Uuid& v) { p.set(k, id(v)); }
  template <class E>
  requires std::is_enum_v<E>
  void operator()(std::string_view k, E v) { p.set(k, enum_value(v)); }
  // Fields listed with an extra Or argument come here. The argument is ignored, so the value is
  // written just as it would be without it.
  template <class T, class F>
  void operator()(std::string_view k, const T& v, Or<F>) {
    (*this)(k, v);
  }
};

// The symbol column of kinds that watch no single instrument of their own.
template <class T>
std::optional<std::string> column_symbol(const T& c) {
  // A text returned here replaces the condition's own symbol in columns_of; nullopt leaves that
  // one standing. The separator tells the pair kinds apart: legs A and B give "A/B" for a spread,
  // leader A and follower B give "A>B", and watching A with trigger B gives "A@B".
  if constexpr (std::is_same_v<T, SpreadAlert>)
    return c.leg_a + "/" + c.leg_b;
  else if constexpr (std::is_same_v<T, LeadLag>)
    return c.leader + ">" + c.follower;
  else if constexpr (std::is_same_v<T, CrossAssetTrigger>)
    return c.watch_sym + "@" + c.trigger_sym;
  else if constexpr (std::is_same_v<T, Composite>)
    return joined_symbol(c);
  else if constexpr (std::is_same_v<T, StopProximity> || std::is_same_v<T, PnlThreshold> ||
                     std::is_same_v<T, PositionAge> || std::is_same_v<T, DailyLossLimit> ||
                     std::is_same_v<T, WinRateDrop> || std::is_same_v<T, OrderUnfilled> ||
                     std::is_same_v<T, MarginLevel>)
    return std::string("PORTFOLIO");
  else if constexpr (std::is_same_v<T, SessionBoundary>)
    return std::string("SESSION");
  else if constexpr (std::is_same_v<T, CronAlert>)
    return std::string("SCHEDULE");
  else if constexpr (std::is_same_v<T, CalendarEvent>)
    return std::string("CALENDAR");
  else
    return std::nullopt;
}

// Builds symbol, timeframe and payload in one visit. The branches are chosen at compile time by
// the condition's type, so each may name members that other kinds lack.
Columns columns_of(const AlertCondition& condition) {
  Columns col;
  JsonValue& p = col.payload;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        // Taken only from kinds that have such a member; otherwise the symbol stays empty and the
        // timeframe unset. This must come before column_symbol, whose result takes precedence.
        if constexpr (requires { c.symbol; }) col.symbol = c.symbol;
        if constexpr (requires { c.tf; }) col.tf = c.tf;

        if (auto symbol = column_symbol(c)) col.symbol = std::move(*symbol);
        if constexpr (kPayloadIsPlainFields<T>) {
          fields(c, PayloadFieldWriter{p});
          // This constant and the one below are set after the plain fields and do not depend on
          // the condition's values.
          if constexpr (std::is_same_v<T, Expression>) p.set("spec_version", 1);
          if constexpr (std::is_same_v<T, LeadLag>) p.set("leader_window_ms", 5000);
        } else if constexpr (std::is_same_v<T, PriceCross>) {
          p.set("target", c.price);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, IndicatorCross>) {
          // Replaces the whole payload object through the reference. Texts that parse become a
          // structured payload; the rest are kept word for word, so nothing of an unknown form is
          // lost.
          p = parse_indicator_cross(c.ind_a, c.ind_b).value_or(raw_indicator_cross_payload(c.ind_a, c.ind_b));
        } else if constexpr (std::is_same_v<T, DrawingTouch>) {
          p = touch_payload(c);
        } else if constexpr (std::is_same_v<T, Composite>) {
          p.set("mode", enum_value(c.mode));
          JsonValue legs = JsonValue::array();
          // Each leg is a full set of four columns, and a leg may itself be a composite, which
          // recurses back into this function.
          for (const auto& leg : c.conditions) legs.push(encode_condition_leg(leg));
          p.set("conditions", std::move(legs));
          // An unset window is written as null, so the member is present either way.
          p.set("window_ms", c.window_ms ? u64(*c.window_ms) : JsonValue());
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          p.set("trigger_sym", text(c.trigger_sym));
          p.set("watch_sym", text(c.watch_sym));
          // trigger_cond is dereferenced without a test, so it must be set before a condition is
          // encoded. The same holds for the condition inside a BarClose below.
          EncodedCondition inner = encode_condition(*c.trigger_cond);
          p.set("inner", std::move(inner.payload));
          p.set("inner_kind", text(inner.kind));
        } else if constexpr (std::is_same_v<T, PnlThreshold>) {
          p.set("scope", pnl_scope_text(c.scope));
          p.set("threshold_usd", c.threshold_usd);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, BarClose>) {
          EncodedCondition inner = encode_condition(*c.condition);
          p.set("inner_kind", text(inner.kind));
          p.set("inner_tf", inner.timeframe ? JsonValue(*inner.timeframe) : JsonValue());
          p.set("inner_payload", std::move(inner.payload));
        } else {
          // The test depends on T, so it fails only when a kind reaches this branch: a new kind
          // without a payload stops the build.
          static_assert(sizeof(T) == 0, "every kind has a payload");
        }
      },
      condition.value);
  return col;
}

}  // namespace

// For example "rsi:14" with "level_below:30" gives indicator "rsi", period 14, level 30 and
// direction "below". Once the first text has matched a prefix, a bad remainder gives none at once
// and no other form is tried.
std::optional<JsonValue> parse_indicator_cross(std::string_view ind_a, std::string_view ind_b) {
  if (ind_a.starts_with("rsi:")) {
    auto period = parse_count(ind_a.substr(4));
    if (!period) return std::nullopt;
    for (const auto& [prefix, direction] : kLevels) {
      if (!ind_b.starts_with(prefix)) continue;
      auto level = parse_level(ind_b.substr(prefix.size()));
      if (!level) return std::nullopt;
      JsonValue p = JsonValue::object();
      p.set("indicator", "rsi");
      p.set("period", JsonValue::from_u64(*period));
      p.set("level", *level);
      p.set("direction", direction);
      return p;
    }
    return std::nullopt;
  }
  if (ind_a.starts_with("macd:")) {
    std::string_view rest = ind_a.substr(5);
    std::uint64_t lengths[3];
    // For "macd:12,26,9" the passes read 12, then 26, then 9, with rest shrinking to "26,9" and
    // "9". The last number has no comma after it, so substr runs to the end. "macd:12,26" gives
    // none on the second pass.
    for (int i = 0; i < 3; ++i) {
      std::size_t comma = rest.find(',');
      if (i < 2 && comma == std::string_view::npos) return std::nullopt;
      auto n = parse_count(rest.substr(0, comma));
      if (!n) return std::nullopt;
      lengths[i] = *n;
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    std::string_view direction;
    if (ind_b == "signal_bullish")
      direction = "above";
    else if (ind_b == "signal_bearish")
      direction = "below";
    else if (ind_b == "signal_either")
      direction = "either";
    else
      return std::nullopt;
    JsonValue p = JsonValue::object();
    p.set("indicator", "macd");
    p.set("fast", JsonValue::from_u64(lengths[0]));
    p.set("slow", JsonValue::from_u64(lengths[1]));
    p.set("signal", JsonValue::from_u64(lengths[2]));
    p.set("direction", direction);
    return p;
  }
  return std::nullopt;
}

// True also for a level text with an empty or unreadable number, since parse_level gives none for
// these too. A text without a level prefix, such as "signal_bullish", gives false.
bool indicator_level_not_finite(std::string_view text) {
  for (const auto& [prefix, direction] : kLevels) {
    if (text.starts_with(prefix)) return !parse_level(text.substr(prefix.size()));
  }
  return false;
}

JsonValue raw_indicator_cross_payload(std::string_view ind_a, std::string_view ind_b) {
  JsonValue p = JsonValue::object();
  p.set("raw_a", ind_a);
  p.set("raw_b", ind_b);
  return p;
}

// Nested conditions come back through here from columns_of, so the recursion goes as deep as the
// conditions are nested.
EncodedCondition encode_condition(const AlertCondition& condition) {
  Columns col = columns_of(condition);
  EncodedCondition out;
  out.symbol = std::move(col.symbol);
  if (col.tf) out.timeframe = market::timeframe_label(*col.tf);
  out.kind = std::string(kind_tag(condition.kind()));
  out.payload = std::move(col.payload);
  return out;
}

JsonValue encode_condition_leg(const AlertCondition& condition) {
  JsonValue leg = JsonValue::object();
  ConditionColumns::write(condition, leg);
  return leg;
}

// All four members are set on every call, with null for a missing timeframe. The names must match
// ConditionColumns::columns, by which the values are read back.
void ConditionColumns::write(const AlertCondition& condition, JsonValue& row) {
  EncodedCondition cond = encode_condition(condition);
  row.set("kind", cond.kind);
  row.set("symbol", cond.symbol);
  row.set("timeframe", cond.timeframe ? JsonValue(*cond.timeframe) : JsonValue());
  row.set("payload", std::move(cond.payload));
}

JsonValue UuidsKept::write(const std::vector<Uuid>& ids) {
  JsonValue a = JsonValue::array();
  for (const Uuid& c : ids) a.push(id(c));
  return a;
}

JsonValue RowTime::write(std::int64_t ms) {
  auto t = kit::format_rfc3339_ms(ms, kit::Rfc3339Fraction::Millis, false);
  return t ? text(*t) : JsonValue();
}

// A column must carry all the flags asked for, not just one. With kAlertEdited | kAlertShared
// (24), "auto_reset" passes because it has both marks, while "name" has only the shared one (16)
// and is left out.
JsonValue encode_alert_columns(const AlertRecord& record, unsigned uses) {
  JsonValue row = JsonValue::object();
  kit::write_members_into(record, row, [uses](const auto& c) { return (alert_uses(c) & uses) == uses; });
  return row;
}

JsonValue encode_alert_columns(const AlertRecord& record, std::initializer_list<std::string_view> members) {
  JsonValue row = JsonValue::object();
  // The captured list does not own its names; they last because the filter is used only during
  // this call. A name that matches no column adds nothing and raises no error.
  kit::write_members_into(record, row, [members](const kit::Column& c) {
    return std::find(members.begin(), members.end(), c.name) != members.end();
  });
  return row;
}

std::string alert_patch_json(const AlertRecord& record, std::initializer_list<std::string_view> members) {
  return kit::to_json_text(encode_alert_columns(record, members));
}

JsonValue encode_alert_payload(const AlertRecord& record, const Uuid& user_id) {
  JsonValue row = kit::write_row(record);
  // Added by hand because the record has no such field.
  row.set("user_id", id(user_id));
  return row;
}

// Repeats are dropped only where symbols of nested conditions are merged in: a BarClose on A
// around a condition on A gives A once, but a spread whose legs are both A gives it twice.
std::vector<std::string> condition_symbols(const AlertCondition& condition) {
  return std::visit(
      [](const auto& c) -> std::vector<std::string> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Composite>) {
          std::vector<std::string> out;
          for (const auto& leg : c.conditions) add_unique(out, condition_symbols(leg));
          return out;
        } else if constexpr (std::is_same_v<T, SpreadAlert>) {
          return {c.leg_a, c.leg_b};
        } else if constexpr (std::is_same_v<T, LeadLag>) {
          return {c.leader, c.follower};
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          // The trigger comes before the watched symbol here, the reverse of their order in the
          // symbol column.
          std::vector<std::string> out{c.trigger_sym, c.watch_sym};
          add_unique(out, condition_symbols(*c.trigger_cond));
          return out;
        } else if constexpr (std::is_same_v<T, BarClose>) {
          // This branch has to stand before the general test for a symbol member, which BarClose
          // would also satisfy, losing the symbols of its inner condition.
          std::vector<std::string> out{c.symbol};
          add_unique(out, condition_symbols(*c.condition));
          return out;
        } else if constexpr (requires { c.symbol; }) {
          return {c.symbol};
        } else {
          return {};
        }
      },
      condition.value);
}

}  // namespace korvane::alerts
