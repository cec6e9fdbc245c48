#include "korvane-app/alerts/alert_payload_writer.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "korvane-core/kit/rfc3339.h"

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

void add_unique(std::vector<std::string>& out, const std::string& s) {
  if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
}

void add_unique(std::vector<std::string>& out, const std::vector<std::string>& more) {
  for (const auto& s : more) add_unique(out, s);
}

// Digits only, one optional leading '+', no overflow.
std::optional<std::uint64_t> parse_count(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Decimal or exponent form, or inf / infinity / nan in any case; no hexadecimal, no blanks.
std::optional<double> parse_level(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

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
  JsonValue payload = JsonValue::object();
};

JsonValue touch_payload(const DrawingTouch& c) {
  JsonValue p = JsonValue::object();
  if (const auto* h = std::get_if<TouchHorizontal>(&c.shape)) {
    p.set("shape", "horizontal");
    p.set("price", h->price);
  } else {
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

std::string pnl_scope_text(const PnlScope& s) {
  switch (s.kind) {
    case PnlScopeKind::Position: return "position:" + s.position_id.to_string();
    case PnlScopeKind::Daily: return "daily";
    case PnlScopeKind::Total: return "total";
  }
  return "daily";
}

Columns columns_of(const AlertCondition& condition) {
  Columns col;
  JsonValue& p = col.payload;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (requires { c.symbol; }) col.symbol = c.symbol;
        if constexpr (requires { c.tf; }) col.tf = c.tf;

        if constexpr (std::is_same_v<T, PriceCross>) {
          p.set("target", c.price);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, IndicatorCross>) {
          p = parse_indicator_cross(c.ind_a, c.ind_b)
                  .value_or(raw_indicator_cross_payload(c.ind_a, c.ind_b));
        } else if constexpr (std::is_same_v<T, PercentChange>) {
          p.set("pct", c.pct);
          p.set("lookback_bars", u64(c.lookback_bars));
        } else if constexpr (std::is_same_v<T, VolumeSpike>) {
          p.set("multiplier", c.multiplier);
        } else if constexpr (std::is_same_v<T, DrawingTouch>) {
          p = touch_payload(c);
        } else if constexpr (std::is_same_v<T, Expression>) {
          p.set("script_id", text(c.script_id));
          p.set("source", text(c.source));
          p.set("spec_version", 1);
        } else if constexpr (std::is_same_v<T, IndicatorScriptCross>) {
          p.set("indicator_id", text(c.indicator_id));
          p.set("output_index", u64(c.output_index));
          p.set("level", c.level);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, Composite>) {
          col.symbol = joined_symbol(c);
          p.set("mode", enum_value(c.mode));
          JsonValue legs = JsonValue::array();
          for (const auto& leg : c.conditions) legs.push(encode_condition_leg(leg));
          p.set("conditions", std::move(legs));
          p.set("window_ms", c.window_ms ? u64(*c.window_ms) : JsonValue());
        } else if constexpr (std::is_same_v<T, DeltaCross>) {
          p.set("threshold", c.threshold);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, CvdDivergence>) {
          p.set("lookback_bars", u64(c.lookback_bars));
          p.set("kind", enum_value(c.kind));
        } else if constexpr (std::is_same_v<T, Absorption>) {
          p.set("volume_threshold", c.volume_threshold);
          p.set("max_price_move_ticks", u64(c.max_price_move_ticks));
          p.set("window_ms", u64(c.window_ms));
        } else if constexpr (std::is_same_v<T, StackedImbalance>) {
          p.set("min_cells", u64(c.min_cells));
          p.set("ratio_pct", c.ratio_pct);
        } else if constexpr (std::is_same_v<T, IcebergRefresh>) {
          p.set("level_price", c.level_price);
          p.set("refill_count", u64(c.refill_count));
          p.set("window_ms", u64(c.window_ms));
        } else if constexpr (std::is_same_v<T, LiquidityWall>) {
          p.set("side", enum_value(c.side));
          p.set("multiplier", c.multiplier);
          p.set("event", enum_value(c.event));
        } else if constexpr (std::is_same_v<T, SpoofingPattern>) {
          p.set("min_size", c.min_size);
          p.set("max_lifetime_ms", u64(c.max_lifetime_ms));
        } else if constexpr (std::is_same_v<T, Sweep>) {
          p.set("side", enum_value(c.side));
          p.set("min_levels", u64(c.min_levels));
        } else if constexpr (std::is_same_v<T, PocMigration>) {
          p.set("min_shift_ticks", u64(c.min_shift_ticks));
        } else if constexpr (std::is_same_v<T, DepthAtLevel>) {
          p.set("price", c.price);
          p.set("side", enum_value(c.side));
          p.set("min_depth", c.min_depth);
          p.set("direction", enum_value(c.direction));
          p.set("tolerance_ticks", u64(c.tolerance_ticks));
        } else if constexpr (std::is_same_v<T, SpreadAlert>) {
          col.symbol = c.leg_a + "/" + c.leg_b;
          p.set("leg_a", text(c.leg_a));
          p.set("leg_b", text(c.leg_b));
          p.set("threshold_pct", c.threshold_pct);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, LeadLag>) {
          col.symbol = c.leader + ">" + c.follower;
          p.set("leader", text(c.leader));
          p.set("follower", text(c.follower));
          p.set("leader_move_pct", c.leader_move_pct);
          p.set("follower_window_ms", u64(c.follower_window_ms));
          p.set("leader_window_ms", 5000);
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          col.symbol = c.watch_sym + "@" + c.trigger_sym;
          p.set("trigger_sym", text(c.trigger_sym));
          p.set("watch_sym", text(c.watch_sym));
          EncodedCondition inner = encode_condition(*c.trigger_cond);
          p.set("inner", std::move(inner.payload));
          p.set("inner_kind", text(inner.kind));
        } else if constexpr (std::is_same_v<T, StablecoinDepeg>) {
          p.set("peg", c.peg);
          p.set("deviation_pct", c.deviation_pct);
        } else if constexpr (std::is_same_v<T, FundingRateCross>) {
          p.set("threshold_bps", c.threshold_bps);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, StopProximity>) {
          col.symbol = "PORTFOLIO";
          p.set("position_id", id(c.position_id));
          p.set("distance_ticks", u64(c.distance_ticks));
        } else if constexpr (std::is_same_v<T, PnlThreshold>) {
          col.symbol = "PORTFOLIO";
          p.set("scope", pnl_scope_text(c.scope));
          p.set("threshold_usd", c.threshold_usd);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, PositionAge>) {
          col.symbol = "PORTFOLIO";
          p.set("position_id", id(c.position_id));
          p.set("max_age_seconds", u64(c.max_age_seconds));
        } else if constexpr (std::is_same_v<T, DailyLossLimit>) {
          col.symbol = "PORTFOLIO";
          p.set("user_id", id(c.user_id));
          p.set("limit_usd", c.limit_usd);
        } else if constexpr (std::is_same_v<T, WinRateDrop>) {
          col.symbol = "PORTFOLIO";
          p.set("user_id", id(c.user_id));
          p.set("lookback_trades", u64(c.lookback_trades));
          p.set("threshold_pct", c.threshold_pct);
        } else if constexpr (std::is_same_v<T, OrderUnfilled>) {
          col.symbol = "PORTFOLIO";
          p.set("order_id", id(c.order_id));
          p.set("max_wait_seconds", u64(c.max_wait_seconds));
        } else if constexpr (std::is_same_v<T, MarginLevel>) {
          col.symbol = "PORTFOLIO";
          p.set("user_id", id(c.user_id));
          p.set("threshold_pct", c.threshold_pct);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, VolatilityRegime>) {
          p.set("atr_period", u64(c.atr_period));
          p.set("multiplier", c.multiplier);
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, LiquidityDryUp>) {
          p.set("baseline_depth", c.baseline_depth);
          p.set("drop_pct", c.drop_pct);
        } else if constexpr (std::is_same_v<T, SessionBoundary>) {
          col.symbol = "SESSION";
          p.set("session", enum_value(c.session));
          p.set("offset_minutes", i64(c.offset_minutes));
        } else if constexpr (std::is_same_v<T, OpenInterestSpike>) {
          p.set("lookback_minutes", u64(c.lookback_minutes));
          p.set("spike_pct", c.spike_pct);
        } else if constexpr (std::is_same_v<T, FundingFlip>) {
          // empty payload
        } else if constexpr (std::is_same_v<T, CronAlert>) {
          col.symbol = "SCHEDULE";
          p.set("schedule_cron", text(c.schedule_cron));
        } else if constexpr (std::is_same_v<T, CalendarEvent>) {
          col.symbol = "CALENDAR";
          p.set("event_id", id(c.event_id));
          p.set("offset_minutes", i64(c.offset_minutes));
        } else if constexpr (std::is_same_v<T, BarClose>) {
          EncodedCondition inner = encode_condition(*c.condition);
          p.set("inner_kind", text(inner.kind));
          p.set("inner_tf", inner.timeframe ? JsonValue(*inner.timeframe) : JsonValue());
          p.set("inner_payload", std::move(inner.payload));
        } else if constexpr (std::is_same_v<T, StructureBreak>) {
          p.set("kind", enum_value(c.kind));
          p.set("direction", enum_value(c.direction));
        } else if constexpr (std::is_same_v<T, OrderBlockTouch> || std::is_same_v<T, FvgFill>) {
          p.set("direction", enum_value(c.direction));
          p.set("lookback_bars", u64(c.lookback_bars));
        } else if constexpr (std::is_same_v<T, LiquiditySweep>) {
          p.set("side", enum_value(c.side));
          p.set("lookback_swings", u64(c.lookback_swings));
        } else {
          static_assert(sizeof(T) == 0, "every kind has an encoder");
        }
      },
      condition.value);
  return col;
}

}  // namespace

std::optional<JsonValue> parse_indicator_cross(std::string_view ind_a, std::string_view ind_b) {
  if (ind_a.starts_with("rsi:")) {
    auto period = parse_count(ind_a.substr(4));
    if (!period) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> kLevels[] = {
        {"level_above:", "above"}, {"level_below:", "below"}, {"level_either:", "either"}};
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
    for (int i = 0; i < 3; ++i) {
      std::size_t comma = rest.find(',');
      if (i < 2 && comma == std::string_view::npos) return std::nullopt;
      auto n = parse_count(rest.substr(0, comma));
      if (!n) return std::nullopt;
      lengths[i] = *n;
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    std::string_view direction;
    if (ind_b == "signal_bullish") direction = "above";
    else if (ind_b == "signal_bearish") direction = "below";
    else if (ind_b == "signal_either") direction = "either";
    else return std::nullopt;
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

JsonValue raw_indicator_cross_payload(std::string_view ind_a, std::string_view ind_b) {
  JsonValue p = JsonValue::object();
  p.set("raw_a", ind_a);
  p.set("raw_b", ind_b);
  return p;
}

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
  EncodedCondition e = encode_condition(condition);
  JsonValue leg = JsonValue::object();
  leg.set("kind", e.kind);
  leg.set("symbol", e.symbol);
  leg.set("timeframe", e.timeframe ? JsonValue(*e.timeframe) : JsonValue());
  leg.set("payload", std::move(e.payload));
  return leg;
}

JsonValue encode_alert_payload(const AlertRecord& record, const Uuid& user_id) {
  EncodedCondition cond = encode_condition(record.condition);
  JsonValue row = JsonValue::object();
  row.set("id", record.id.to_string());
  row.set("user_id", user_id.to_string());
  row.set("name", record.name);
  row.set("kind", cond.kind);
  row.set("symbol", cond.symbol);
  row.set("timeframe", cond.timeframe ? JsonValue(*cond.timeframe) : JsonValue());
  row.set("payload", std::move(cond.payload));
  row.set("active", record.active);
  row.set("triggered", record.triggered);
  row.set("auto_reset", record.auto_reset);
  row.set("notify_in_app", record.notify_in_app);
  row.set("notify_email", record.notify_email);
  std::optional<std::string> expires;
  if (record.expires_at) {
    expires = kit::format_rfc3339_ms(*record.expires_at, kit::Rfc3339Fraction::Millis, false);
  }
  row.set("expires_at", expires ? JsonValue(*expires) : JsonValue());
  row.set("message", record.message);
  row.set("notify_sound", record.notify_sound);
  row.set("notify_popup_os", record.notify_popup_os);
  row.set("sound_id", record.sound_id ? JsonValue(*record.sound_id) : JsonValue());
  JsonValue optouts = JsonValue::array();
  for (const Uuid& c : record.channel_optouts) optouts.push(c.to_string());
  row.set("channel_optouts", std::move(optouts));
  return row;
}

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
          std::vector<std::string> out{c.trigger_sym, c.watch_sym};
          add_unique(out, condition_symbols(*c.trigger_cond));
          return out;
        } else if constexpr (std::is_same_v<T, BarClose>) {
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
