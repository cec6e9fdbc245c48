#include "korvane-app/alerts/alert_share.h"

#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {

using kit::JsonValue;

namespace {

std::string_view share_text(CrossDirection d) {
  switch (d) {
    case CrossDirection::Above: return "Above";
    case CrossDirection::Below: return "Below";
    case CrossDirection::Either: return "Either";
  }
  return "Either";
}

JsonValue timeframe_value(const Timeframe& tf) {
  JsonValue name(market::timeframe_variant_name(tf.kind));
  if (!tf.is_custom()) return name;
  JsonValue o = JsonValue::object();
  o.set(name.as_string(), JsonValue::from_u64(tf.count));
  return o;
}

JsonValue shape_value(const TouchShape& shape) {
  JsonValue o = JsonValue::object();
  JsonValue f = JsonValue::object();
  if (const auto* h = std::get_if<TouchHorizontal>(&shape)) {
    kit::put_f64(f, "price", h->price);
    o.set("Horizontal", std::move(f));
  } else {
    const auto& t = std::get<TouchTrendline>(shape);
    kit::put_f64(f, "a1_price", t.a1_price);
    kit::put_i64(f, "a1_ts", t.a1_ts);
    kit::put_f64(f, "a2_price", t.a2_price);
    kit::put_i64(f, "a2_ts", t.a2_ts);
    o.set("Trendline", std::move(f));
  }
  return o;
}

JsonValue scope_value(const PnlScope& s) {
  switch (s.kind) {
    case PnlScopeKind::Position: {
      JsonValue o = JsonValue::object();
      kit::put_str(o, "position", s.position_id.to_string());
      return o;
    }
    case PnlScopeKind::Daily: return JsonValue("daily");
    case PnlScopeKind::Total: return JsonValue("total");
  }
  return JsonValue("daily");
}

// One writer per field type; the field name picks the form.
struct FieldWriter {
  JsonValue& o;

  void operator()(std::string_view k, const std::string& v) { kit::put_str(o, k, v); }
  void operator()(std::string_view k, double v) { kit::put_f64(o, k, v); }
  void operator()(std::string_view k, float v) { kit::put_f32(o, k, v); }
  void operator()(std::string_view k, std::uint32_t v) { kit::put_u32(o, k, v); }
  void operator()(std::string_view k, std::uint64_t v) { kit::put_u64(o, k, v); }
  void operator()(std::string_view k, std::int32_t v) { kit::put_i64(o, k, v); }
  void operator()(std::string_view k, const Uuid& v) { kit::put_str(o, k, v.to_string()); }
  void operator()(std::string_view k, const Timeframe& v) { o.set(k, timeframe_value(v)); }
  void operator()(std::string_view k, CrossDirection v) { o.set(k, share_text(v)); }
  template <class E>
    requires std::is_enum_v<E>
  void operator()(std::string_view k, E v) {
    o.set(k, row_text(v));
  }
  void operator()(std::string_view k, const TouchShape& v) { o.set(k, shape_value(v)); }
  void operator()(std::string_view k, const PnlScope& v) { o.set(k, scope_value(v)); }
  void operator()(std::string_view k, const Box<AlertCondition>& v) {
    o.set(k, serialize_alert_condition(*v));
  }
  void operator()(std::string_view k, const std::vector<AlertCondition>& v) {
    JsonValue a = JsonValue::array();
    for (const auto& c : v) a.push(serialize_alert_condition(c));
    o.set(k, std::move(a));
  }
  void operator()(std::string_view k, const std::optional<std::uint64_t>& v) {
    o.set(k, v ? JsonValue::from_u64(*v) : JsonValue());
  }
};

JsonValue fields_of(const AlertCondition& condition) {
  JsonValue o = JsonValue::object();
  FieldWriter w{o};
  std::visit(
      [&w](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, PriceCross>) {
          w("symbol", c.symbol), w("price", c.price), w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, IndicatorCross>) {
          w("symbol", c.symbol), w("tf", c.tf), w("ind_a", c.ind_a), w("ind_b", c.ind_b);
        } else if constexpr (std::is_same_v<T, PercentChange>) {
          w("symbol", c.symbol), w("pct", c.pct), w("lookback_bars", c.lookback_bars);
        } else if constexpr (std::is_same_v<T, VolumeSpike>) {
          w("symbol", c.symbol), w("multiplier", c.multiplier);
        } else if constexpr (std::is_same_v<T, DrawingTouch>) {
          w("symbol", c.symbol), w("shape", c.shape), w("direction", c.direction);
          w("tolerance_pct", c.tolerance_pct);
        } else if constexpr (std::is_same_v<T, Expression>) {
          w("symbol", c.symbol), w("tf", c.tf), w("script_id", c.script_id);
          w("source", c.source);
        } else if constexpr (std::is_same_v<T, IndicatorScriptCross>) {
          w("symbol", c.symbol), w("tf", c.tf), w("indicator_id", c.indicator_id);
          w("output_index", c.output_index), w("level", c.level), w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, Composite>) {
          w("mode", c.mode), w("conditions", c.conditions), w("window_ms", c.window_ms);
        } else if constexpr (std::is_same_v<T, DeltaCross>) {
          w("symbol", c.symbol), w("tf", c.tf), w("threshold", c.threshold);
          w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, CvdDivergence>) {
          w("symbol", c.symbol), w("tf", c.tf), w("lookback_bars", c.lookback_bars);
          w("kind", c.kind);
        } else if constexpr (std::is_same_v<T, Absorption>) {
          w("symbol", c.symbol), w("volume_threshold", c.volume_threshold);
          w("max_price_move_ticks", c.max_price_move_ticks), w("window_ms", c.window_ms);
        } else if constexpr (std::is_same_v<T, StackedImbalance>) {
          w("symbol", c.symbol), w("tf", c.tf), w("min_cells", c.min_cells);
          w("ratio_pct", c.ratio_pct);
        } else if constexpr (std::is_same_v<T, IcebergRefresh>) {
          w("symbol", c.symbol), w("level_price", c.level_price);
          w("refill_count", c.refill_count), w("window_ms", c.window_ms);
        } else if constexpr (std::is_same_v<T, LiquidityWall>) {
          w("symbol", c.symbol), w("side", c.side), w("multiplier", c.multiplier);
          w("event", c.event);
        } else if constexpr (std::is_same_v<T, SpoofingPattern>) {
          w("symbol", c.symbol), w("min_size", c.min_size);
          w("max_lifetime_ms", c.max_lifetime_ms);
        } else if constexpr (std::is_same_v<T, Sweep>) {
          w("symbol", c.symbol), w("side", c.side), w("min_levels", c.min_levels);
        } else if constexpr (std::is_same_v<T, PocMigration>) {
          w("symbol", c.symbol), w("tf", c.tf), w("min_shift_ticks", c.min_shift_ticks);
        } else if constexpr (std::is_same_v<T, DepthAtLevel>) {
          w("symbol", c.symbol), w("price", c.price), w("side", c.side);
          w("min_depth", c.min_depth), w("direction", c.direction);
          w("tolerance_ticks", c.tolerance_ticks);
        } else if constexpr (std::is_same_v<T, SpreadAlert>) {
          w("leg_a", c.leg_a), w("leg_b", c.leg_b), w("threshold_pct", c.threshold_pct);
          w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, LeadLag>) {
          w("leader", c.leader), w("follower", c.follower);
          w("leader_move_pct", c.leader_move_pct), w("follower_window_ms", c.follower_window_ms);
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          w("trigger_sym", c.trigger_sym), w("trigger_cond", c.trigger_cond);
          w("watch_sym", c.watch_sym);
        } else if constexpr (std::is_same_v<T, StablecoinDepeg>) {
          w("symbol", c.symbol), w("peg", c.peg), w("deviation_pct", c.deviation_pct);
        } else if constexpr (std::is_same_v<T, FundingRateCross>) {
          w("symbol", c.symbol), w("threshold_bps", c.threshold_bps);
          w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, StopProximity>) {
          w("position_id", c.position_id), w("distance_ticks", c.distance_ticks);
        } else if constexpr (std::is_same_v<T, PnlThreshold>) {
          w("scope", c.scope), w("threshold_usd", c.threshold_usd), w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, PositionAge>) {
          w("position_id", c.position_id), w("max_age_seconds", c.max_age_seconds);
        } else if constexpr (std::is_same_v<T, DailyLossLimit>) {
          w("user_id", c.user_id), w("limit_usd", c.limit_usd);
        } else if constexpr (std::is_same_v<T, WinRateDrop>) {
          w("user_id", c.user_id), w("lookback_trades", c.lookback_trades);
          w("threshold_pct", c.threshold_pct);
        } else if constexpr (std::is_same_v<T, OrderUnfilled>) {
          w("order_id", c.order_id), w("max_wait_seconds", c.max_wait_seconds);
        } else if constexpr (std::is_same_v<T, MarginLevel>) {
          w("user_id", c.user_id), w("threshold_pct", c.threshold_pct);
          w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, VolatilityRegime>) {
          w("symbol", c.symbol), w("tf", c.tf), w("atr_period", c.atr_period);
          w("multiplier", c.multiplier), w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, LiquidityDryUp>) {
          w("symbol", c.symbol), w("baseline_depth", c.baseline_depth);
          w("drop_pct", c.drop_pct);
        } else if constexpr (std::is_same_v<T, SessionBoundary>) {
          w("session", c.session), w("offset_minutes", c.offset_minutes);
        } else if constexpr (std::is_same_v<T, OpenInterestSpike>) {
          w("symbol", c.symbol), w("lookback_minutes", c.lookback_minutes);
          w("spike_pct", c.spike_pct);
        } else if constexpr (std::is_same_v<T, FundingFlip>) {
          w("symbol", c.symbol);
        } else if constexpr (std::is_same_v<T, CronAlert>) {
          w("schedule_cron", c.schedule_cron);
        } else if constexpr (std::is_same_v<T, CalendarEvent>) {
          w("event_id", c.event_id), w("offset_minutes", c.offset_minutes);
        } else if constexpr (std::is_same_v<T, BarClose>) {
          w("symbol", c.symbol), w("tf", c.tf), w("condition", c.condition);
        } else if constexpr (std::is_same_v<T, StructureBreak>) {
          w("symbol", c.symbol), w("tf", c.tf), w("kind", c.kind), w("direction", c.direction);
        } else if constexpr (std::is_same_v<T, OrderBlockTouch> || std::is_same_v<T, FvgFill>) {
          w("symbol", c.symbol), w("tf", c.tf), w("direction", c.direction);
          w("lookback_bars", c.lookback_bars);
        } else if constexpr (std::is_same_v<T, LiquiditySweep>) {
          w("symbol", c.symbol), w("tf", c.tf), w("side", c.side);
          w("lookback_swings", c.lookback_swings);
        } else {
          static_assert(sizeof(T) == 0, "every kind has a share form");
        }
      },
      condition.value);
  return o;
}

}  // namespace

JsonValue serialize_alert_condition(const AlertCondition& condition) {
  JsonValue out = JsonValue::object();
  out.set(variant_name(condition.kind()), fields_of(condition));
  return out;
}

std::string encode_alert_share_link(const AlertRecord& alert) {
  JsonValue doc = JsonValue::object();
  doc.set("auto_reset", alert.auto_reset);
  doc.set("condition", serialize_alert_condition(alert.condition));
  doc.set("message", alert.message);
  doc.set("name", alert.name);
  doc.set("v", 1);
  std::string json;
  json.reserve(128);
  kit::write_json(json, doc, kit::JsonStyle::Compact);
  return "korvane://alert/" + kit::base64url_encode(std::string_view(json));
}

}  // namespace korvane::alerts
