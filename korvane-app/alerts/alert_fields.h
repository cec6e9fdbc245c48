// The one field list of each condition kind: `fields(c, visit)` calls `visit(name, member)`
// once per field, in the order of the share form, with `Or{fallback}` as a third argument for
// the fields a stored payload may leave out. The share text, and the backend payload's writer
// and reader of the kinds whose payload is their plain fields, are made from it.
#pragma once

#include <type_traits>

#include "korvane-app/alerts/alert_condition.h"

namespace korvane::alerts {

// The value a reader takes when the field is absent.
template <class T>
struct Or {
  // Passed by the field list as a typed value, so the visitor can assign it to the member without
  // a conversion.
  T fallback;
};

// Works for reading and writing: a const condition hands the visitor const members, a mutable one
// lets it fill them in. The branch is chosen at compile time, so the visitor must accept just the
// member types of the kinds it is used with, plus the three-argument call where a fallback is
// given.
template <class C, class V>
void fields(C& c, V&& v) {
  using T = std::remove_const_t<C>;
  if constexpr (std::is_same_v<T, PriceCross>) {
    // The comma operator runs the calls left to right, which fixes the field order; arguments of a
    // single function call would have no such guarantee. Keep that in mind when regrouping them.
    v("symbol", c.symbol), v("price", c.price), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, IndicatorCross>) {
    v("symbol", c.symbol), v("tf", c.tf), v("ind_a", c.ind_a), v("ind_b", c.ind_b);
  } else if constexpr (std::is_same_v<T, PercentChange>) {
    v("symbol", c.symbol), v("pct", c.pct), v("lookback_bars", c.lookback_bars);
  } else if constexpr (std::is_same_v<T, VolumeSpike>) {
    v("symbol", c.symbol), v("multiplier", c.multiplier);
  } else if constexpr (std::is_same_v<T, DrawingTouch>) {
    // The shape arrives as a whole variant, so the visitor has to tell horizontal from trend line
    // itself.
    v("symbol", c.symbol), v("shape", c.shape), v("direction", c.direction);
    // This fallback equals the member's default, so an absent tolerance and a freshly built struct
    // agree.
    v("tolerance_pct", c.tolerance_pct, Or<double>{0.0});
  } else if constexpr (std::is_same_v<T, Expression>) {
    v("symbol", c.symbol), v("tf", c.tf), v("script_id", c.script_id, Or<std::string>{});
    v("source", c.source);
  } else if constexpr (std::is_same_v<T, IndicatorScriptCross>) {
    v("symbol", c.symbol), v("tf", c.tf), v("indicator_id", c.indicator_id);
    // The optional field sits between required ones. A fallback therefore does not mark the end of
    // the required fields, and a reader must look fields up by name rather than stop at the first
    // gap.
    v("output_index", c.output_index, Or<std::uint32_t>{0}), v("level", c.level), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, Composite>) {
    // The visitor gets the vector of child conditions, and has to recurse into each, and the
    // optional window. The window has no Or because the member type itself can express absence.
    v("mode", c.mode), v("conditions", c.conditions), v("window_ms", c.window_ms);
  } else if constexpr (std::is_same_v<T, DeltaCross>) {
    v("symbol", c.symbol), v("tf", c.tf), v("threshold", c.threshold), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, CvdDivergence>) {
    // The name "kind" stands for a DivergenceKind here and for a StructureKind under
    // StructureBreak. The member's type, not the name, must select the text table, since "bullish"
    // is valid in one and not in the other.
    v("symbol", c.symbol), v("tf", c.tf), v("lookback_bars", c.lookback_bars), v("kind", c.kind);
  } else if constexpr (std::is_same_v<T, Absorption>) {
    v("symbol", c.symbol), v("volume_threshold", c.volume_threshold);
    v("max_price_move_ticks", c.max_price_move_ticks), v("window_ms", c.window_ms);
  } else if constexpr (std::is_same_v<T, StackedImbalance>) {
    v("symbol", c.symbol), v("tf", c.tf), v("min_cells", c.min_cells), v("ratio_pct", c.ratio_pct);
  } else if constexpr (std::is_same_v<T, IcebergRefresh>) {
    v("symbol", c.symbol), v("level_price", c.level_price), v("refill_count", c.refill_count);
    v("window_ms", c.window_ms);
  } else if constexpr (std::is_same_v<T, LiquidityWall>) {
    v("symbol", c.symbol), v("side", c.side), v("multiplier", c.multiplier), v("event", c.event);
  } else if constexpr (std::is_same_v<T, SpoofingPattern>) {
    v("symbol", c.symbol), v("min_size", c.min_size), v("max_lifetime_ms", c.max_lifetime_ms);
  } else if constexpr (std::is_same_v<T, Sweep>) {
    v("symbol", c.symbol), v("side", c.side), v("min_levels", c.min_levels);
  } else if constexpr (std::is_same_v<T, PocMigration>) {
    v("symbol", c.symbol), v("tf", c.tf), v("min_shift_ticks", c.min_shift_ticks);
  } else if constexpr (std::is_same_v<T, DepthAtLevel>) {
    v("symbol", c.symbol), v("price", c.price), v("side", c.side), v("min_depth", c.min_depth);
    // Absent tolerance reads as 0 ticks, the same as the member's default.
    v("direction", c.direction), v("tolerance_ticks", c.tolerance_ticks, Or<std::uint32_t>{0});
  } else if constexpr (std::is_same_v<T, SpreadAlert>) {
    v("leg_a", c.leg_a), v("leg_b", c.leg_b), v("threshold_pct", c.threshold_pct), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, LeadLag>) {
    v("leader", c.leader), v("follower", c.follower), v("leader_move_pct", c.leader_move_pct);
    v("follower_window_ms", c.follower_window_ms);
  } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
    // trigger_cond is passed as its Box, so the visitor must dereference it and handle a full
    // condition inside.
    v("trigger_sym", c.trigger_sym), v("trigger_cond", c.trigger_cond), v("watch_sym", c.watch_sym);
  } else if constexpr (std::is_same_v<T, StablecoinDepeg>) {
    v("symbol", c.symbol), v("peg", c.peg), v("deviation_pct", c.deviation_pct);
  } else if constexpr (std::is_same_v<T, FundingRateCross>) {
    v("symbol", c.symbol), v("threshold_bps", c.threshold_bps), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, StopProximity>) {
    v("position_id", c.position_id), v("distance_ticks", c.distance_ticks);
  } else if constexpr (std::is_same_v<T, PnlThreshold>) {
    // The scope is passed as one PnlScope, whose id has meaning just for the Position kind, so a
    // visitor needs its own handling for it.
    v("scope", c.scope), v("threshold_usd", c.threshold_usd), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, PositionAge>) {
    v("position_id", c.position_id), v("max_age_seconds", c.max_age_seconds);
  } else if constexpr (std::is_same_v<T, DailyLossLimit>) {
    v("user_id", c.user_id), v("limit_usd", c.limit_usd);
  } else if constexpr (std::is_same_v<T, WinRateDrop>) {
    v("user_id", c.user_id), v("lookback_trades", c.lookback_trades), v("threshold_pct", c.threshold_pct);
  } else if constexpr (std::is_same_v<T, OrderUnfilled>) {
    v("order_id", c.order_id), v("max_wait_seconds", c.max_wait_seconds);
  } else if constexpr (std::is_same_v<T, MarginLevel>) {
    v("user_id", c.user_id), v("threshold_pct", c.threshold_pct), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, VolatilityRegime>) {
    v("symbol", c.symbol), v("tf", c.tf), v("atr_period", c.atr_period), v("multiplier", c.multiplier);
    v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, LiquidityDryUp>) {
    v("symbol", c.symbol), v("baseline_depth", c.baseline_depth), v("drop_pct", c.drop_pct);
  } else if constexpr (std::is_same_v<T, SessionBoundary>) {
    // An event with no stored offset reads as 0, exactly on the session edge. CalendarEvent uses
    // the same fallback.
    v("session", c.session), v("offset_minutes", c.offset_minutes, Or<std::int32_t>{0});
  } else if constexpr (std::is_same_v<T, OpenInterestSpike>) {
    v("symbol", c.symbol), v("lookback_minutes", c.lookback_minutes), v("spike_pct", c.spike_pct);
  } else if constexpr (std::is_same_v<T, FundingFlip>) {
    v("symbol", c.symbol);
  } else if constexpr (std::is_same_v<T, CronAlert>) {
    v("schedule_cron", c.schedule_cron);
  } else if constexpr (std::is_same_v<T, CalendarEvent>) {
    v("event_id", c.event_id), v("offset_minutes", c.offset_minutes, Or<std::int32_t>{0});
  } else if constexpr (std::is_same_v<T, BarClose>) {
    // The outer symbol and timeframe come before the nested condition, which may repeat both names
    // at its own level; a visitor must keep the two levels apart.
    v("symbol", c.symbol), v("tf", c.tf), v("condition", c.condition);
  } else if constexpr (std::is_same_v<T, StructureBreak>) {
    v("symbol", c.symbol), v("tf", c.tf), v("kind", c.kind), v("direction", c.direction);
  } else if constexpr (std::is_same_v<T, OrderBlockTouch> || std::is_same_v<T, FvgFill>) {
    v("symbol", c.symbol), v("tf", c.tf), v("direction", c.direction);
    // 50 differs from the struct's own default of 0. A condition built in code without a lookback
    // is therefore not equal to one read from a payload that omits it.
    v("lookback_bars", c.lookback_bars, Or<std::uint32_t>{50});
  } else if constexpr (std::is_same_v<T, LiquiditySweep>) {
    v("symbol", c.symbol), v("tf", c.tf), v("side", c.side),
        v("lookback_swings", c.lookback_swings, Or<std::uint32_t>{5});
  } else {
    // The test depends on T, so it fails just when an unlisted type reaches this branch. A new
    // kind thus stops the build at its first use here instead of losing its fields silently.
    static_assert(sizeof(T) == 0, "every condition kind has its field list");
  }
}

// Whether the backend payload of a kind is its plain fields (less the symbol and timeframe,
// which are columns of the row); the others rename, nest or reshape fields.
template <class T>
constexpr bool kPayloadIsPlainFields =
    !std::is_same_v<T, PriceCross> && !std::is_same_v<T, IndicatorCross> && !std::is_same_v<T, DrawingTouch> &&
    !std::is_same_v<T, Composite> && !std::is_same_v<T, CrossAssetTrigger> && !std::is_same_v<T, PnlThreshold> &&
    !std::is_same_v<T, BarClose>;

}  // namespace korvane::alerts
