/*
 * Turns the texts and choice bytes of an alert form into a typed condition, and that condition
 * into a named record. create_from_form runs the whole path: build_form_condition picks a builder
 * by category, the builder reads each text into its number type and tests it against its field
 * rule, then editor_alert_name and new_alert_record finish the job. A builder has two ways to say
 * no: an empty FormBuild when something needed can't be read or chosen, or a condition with ready
 * set to false when the values are readable but break a rule. The indicator strings written by the
 * builders, such as "rsi:14", are taken apart again by the naming code, so both sides must change
 * together. The form is passed as const until create_from_form has its record, and is partly
 * cleared after that.
 */
#include "korvane-app/windows/alerts/alert_form.h"

#include <charconv>
#include <cmath>
#include <expected>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "korvane-app/alerts/time_alert_conditions.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

// Named, not anonymous: unity batches share one translation unit, and the directive below
// must not reach the files batched with this one.
namespace alert_form_detail {

using namespace alerts;
using market::timeframe_label;

// Keeps "not a number" apart from "a number too big for the type", so that rule_value can word the
// two differently. read_opt drops the distinction for callers that just need a value.
enum class ReadFailure : std::uint8_t { NotANumber, OutOfRange };

// One optional "+" (never followed by another sign), then what from_chars takes whole.
template <class N>
std::expected<N, ReadFailure> read_number(std::string_view s, bool trimmed) {
  // Without trimming, a blank on either side makes the read fail: from_chars does not skip leading
  // white space, and a trailing blank stops it before the end of the text.
  if (trimmed) s = kit::trim(s);
  // from_chars does not accept a leading plus, so one is removed by hand. The sign test after it
  // is needed because "+-5" would otherwise become "-5" and read as a valid number.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-') || s.starts_with('+')) return std::unexpected(ReadFailure::NotANumber);
  }
  // Also catches a lone "+", which is empty by now. It has to come before the end-pointer test,
  // since on an empty text a failed parse leaves the pointer at the end as well.
  if (s.empty()) return std::unexpected(ReadFailure::NotANumber);
  N v{};
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<N>)
    r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  else
    r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // The whole text must be consumed, so "12abc" fails although 12 was parsed, and "1.5" fails for
  // a whole-number type. This runs before the range test on purpose: a long digit run followed by
  // a letter is reported as not a number, while from_chars moves past all the digits of a pure
  // overflow, which therefore reaches the next line as out of range. For unsigned types "-5" stops
  // at the minus and ends here too.
  if (r.ptr != s.data() + s.size()) return std::unexpected(ReadFailure::NotANumber);
  if (r.ec == std::errc::result_out_of_range) return std::unexpected(ReadFailure::OutOfRange);
  if (r.ec != std::errc{}) return std::unexpected(ReadFailure::NotANumber);
  return v;
}

template <class N>
std::optional<N> read_opt(std::string_view s, bool trimmed) {
  // The optional holds whatever from_chars accepts, which for floating types includes "inf" and
  // "nan". Finiteness is checked in field_problem, so a builder needs passes as well as a value.
  auto v = read_number<N>(s, trimmed);
  return v ? std::optional<N>(*v) : std::nullopt;
}

std::string plain_number(double v) { return kit::format_f64_plain(v); }

// The value of a text under its rule, as a double for the range test.
std::expected<double, std::string_view> rule_value(std::string_view text, NumberKind kind, bool trimmed) {
  // The messages are views of string literals, which live as long as the program, so they can be
  // handed on inside a FieldProblem without a copy.
  auto fail = [](ReadFailure f, bool whole) -> std::unexpected<std::string_view> {
    if (f == ReadFailure::OutOfRange) return std::unexpected(std::string_view("Out of range for this field"));
    return std::unexpected(std::string_view(whole ? "Enter a whole number" : "Enter a number"));
  };
  // Each kind is parsed as its own type first, so the type's limits apply before the rule's:
  // 4294967296 is out of range for U32 even under a rule with no maximum. The widening to double
  // is exact for the 32-bit kinds but may round a U64 above 2^53. That touches the range test
  // alone, because builders read the text again for the value they store.
  switch (kind) {
    case NumberKind::U32:
      if (auto v = read_number<std::uint32_t>(text, trimmed))
        return static_cast<double>(*v);
      else
        return fail(v.error(), true);
    case NumberKind::U64:
      if (auto v = read_number<std::uint64_t>(text, trimmed))
        return static_cast<double>(*v);
      else
        return fail(v.error(), true);
    case NumberKind::I32:
      if (auto v = read_number<std::int32_t>(text, trimmed))
        return static_cast<double>(*v);
      else
        return fail(v.error(), true);
    case NumberKind::F32:
      if (auto v = read_number<float>(text, trimmed))
        return static_cast<double>(*v);
      else
        return fail(v.error(), false);
    case NumberKind::F64:
      if (auto v = read_number<double>(text, trimmed))
        return *v;
      else
        return fail(v.error(), false);
  }
  // Reached when kind matches none of the enumerators above.
  return std::unexpected(std::string_view("Enter a number"));
}

// Readiness rests on the same test that words the message for a field, so a field that shows a
// problem can't count as passed here.
bool passes(std::string_view text, const FieldRule& rule) { return !field_problem(text, rule); }

// Maps a choice byte to a direction: 0 is Above, 1 is Below, and 2 or more becomes Either, so no
// byte is rejected. trend_bias and book_side follow the same scheme.
CrossDirection cross_direction(std::uint8_t b) {
  return b == 0 ? CrossDirection::Above : b == 1 ? CrossDirection::Below : CrossDirection::Either;
}
TrendBias trend_bias(std::uint8_t b) {
  return b == 0 ? TrendBias::Bullish : b == 1 ? TrendBias::Bearish : TrendBias::Either;
}
BookSide book_side(std::uint8_t b) { return b == 0 ? BookSide::Bid : b == 1 ? BookSide::Ask : BookSide::Either; }

// Anchor time: now less the hours, whole milliseconds toward zero, held inside int64.
std::int64_t hours_ago_ms(std::int64_t now_ms, double hours) {
  // With now_ms at 10,000,000 and 1.5 hours, the result is 10,000,000 - 5,400,000 = 4,600,000. The
  // sum is done in double, so a huge hour count can't overflow an integer before the cast limits
  // it.
  return kit::saturating_cast<std::int64_t>(static_cast<double>(now_ms) - hours * 3'600'000.0);
}

// Takes the condition by value and moves it in, so callers can pass a temporary or a std::move
// without copying strings or nested conditions.
FormBuild built(AlertCondition c, bool ready) { return {std::move(c), ready}; }

// The shape shared by most builders: return an empty build if a value can't be read, else build
// the condition and put the remaining tests into ready. An empty symbol or a price outside its
// rule still gives a condition, just one that is not ready.
FormBuild build_price(const NewAlertForm& f, std::uint8_t dir) {
  const std::string sym = read_symbol(f.symbol_text);
  auto price = read_f64(f.price_text, true);
  if (!price) return {};
  // This direction has two outcomes, and any dir other than 0 means Below. Composite legs go
  // through cross_direction instead, where 2 gives Either.
  return built(PriceCross{sym, *price, dir == 0 ? CrossDirection::Above : CrossDirection::Below},
               !sym.empty() && passes(f.price_text, field_rules::kPrice));
}

FormBuild build_indicator(const NewAlertForm& f, std::uint8_t dir) {
  const std::string sym = read_symbol(f.symbol_text);
  // Choice 0 is RSI and any other value falls through to MACD. Each reads its own timeframe and
  // number fields, so leftovers in the fields of the other can't block the build.
  if (f.indicator_choice == 0) {
    auto tf = timeframe_from_alert_tf(f.rsi_timeframe_text);
    auto period = read_u64(f.rsi_period_text, true);
    auto level = read_f64(f.rsi_level_text, true);
    if (!tf || !period || !level) return {};
    // The indicator and its trigger are stored as text. Period 14 and level 70 with dir 0 give
    // "rsi:14" and a second text starting with "level_above:". editor_alert_name relies on the
    // "rsi:" prefix, the two level prefixes and the colon before the number.
    IndicatorCross c{sym, *tf, fmt::format("rsi:{}", *period),
                     fmt::format("level_{}:{}", dir == 0 ? "above" : "below", plain_number(*level))};
    return built(std::move(c), !sym.empty() && passes(f.rsi_period_text, field_rules::kRsiPeriod) &&
                                   passes(f.rsi_level_text, field_rules::kFiniteTrimmed));
  }
  auto tf = timeframe_from_alert_tf(f.macd_timeframe_text);
  auto fast = read_u64(f.macd_fast_text, true);
  auto slow = read_u64(f.macd_slow_text, true);
  auto signal = read_u64(f.macd_signal_text, true);
  if (!tf || !fast || !slow || !signal) return {};
  // Fast 12, slow 26 and signal 9 are stored as "macd:12,26,9". The signal texts are compared
  // whole in editor_alert_name, so their spelling matters there.
  IndicatorCross c{sym, *tf, fmt::format("macd:{},{},{}", *fast, *slow, *signal),
                   dir == 0 ? "signal_bullish" : "signal_bearish"};
  const bool ranges = passes(f.macd_fast_text, field_rules::kMacdFast) &&
                      passes(f.macd_slow_text, field_rules::kMacdSlow) &&
                      passes(f.macd_signal_text, field_rules::kMacdSignal);
  // Besides each field's own rule, ready needs fast to be strictly below slow and signal to be at
  // least 2. A field rule sees one text at a time, so the comparison of fast with slow has to be
  // made here.
  return built(std::move(c), !sym.empty() && ranges && *fast<*slow&& * signal> 1);
}

FormBuild build_drawing(const NewAlertForm& f, std::uint8_t dir, std::int64_t now_ms) {
  const std::string sym = read_symbol(f.symbol_text);
  auto tol = read_f64(f.tolerance_text, true);
  const CrossDirection d = dir == 0 ? CrossDirection::Above : CrossDirection::Below;
  // The tolerance is common to both shapes, so an unreadable one stops the build before the shape
  // is looked at.
  if (!tol) return {};
  const bool tol_ok = passes(f.tolerance_text, field_rules::kTolerance);
  // Shape 0 is a horizontal line with one price. Other values mean a trendline through two
  // anchors, each given as hours before now and a price.
  if (f.drawing_shape == 0) {
    auto price = read_f64(f.hline_price_text, true);
    if (!price) return {};
    return built(DrawingTouch{sym, TouchHorizontal{*price}, d, *tol},
                 !sym.empty() && tol_ok && passes(f.hline_price_text, field_rules::kPrice));
  }
  auto h1 = read_f64(f.anchor1_hours_text, true), p1 = read_f64(f.anchor1_price_text, true);
  auto h2 = read_f64(f.anchor2_hours_text, true), p2 = read_f64(f.anchor2_price_text, true);
  if (!h1 || !p1 || !h2 || !p2) return {};
  // Both anchors are measured from the same now_ms, so the time between them depends on the two
  // hour texts and not on when each was converted. A larger hour count lies further in the past.
  TouchTrendline line{hours_ago_ms(now_ms, *h1), *p1, hours_ago_ms(now_ms, *h2), *p2};
  const bool ok = passes(f.anchor1_hours_text, field_rules::kHoursAgo) &&
                  passes(f.anchor2_hours_text, field_rules::kHoursAgo) &&
                  passes(f.anchor1_price_text, field_rules::kPrice) &&
                  passes(f.anchor2_price_text, field_rules::kPrice) && *h1 != *h2;
  return built(DrawingTouch{sym, line, d, *tol}, !sym.empty() && tol_ok && ok);
}

FormBuild build_custom(const NewAlertForm& f) {
  const std::string sym = read_symbol(f.symbol_text);
  auto tf = timeframe_from_alert_tf(f.custom_timeframe_text);
  const std::string_view source = kit::trim(f.script_text);
  if (!tf) return {};
  // The script is not parsed here. Ready means just that the symbol and the trimmed script are not
  // empty; a timeframe that can't be read has already ended the build.
  return built(Expression{sym, *tf, std::string(), std::string(source)}, !sym.empty() && !source.empty());
}

FormBuild build_composite(const NewAlertForm& f) {
  std::vector<AlertCondition> conditions;
  // A leg that can't be converted is left out, not treated as an error at this point. The size
  // comparison below notices it: three legs with one bad give two conditions, 2 differs from 3,
  // and the build is not ready even though two conditions would be enough. The order of the legs
  // is kept.
  for (const AlertLeg& leg : f.legs)
    if (auto c = leg_to_condition(leg)) conditions.push_back(std::move(*c));
  const bool ready = f.legs.size() >= 2 && conditions.size() == f.legs.size();
  // 1 is AnyOf, 2 is Sequence, and 0 or any other value falls back to AllOf.
  const CompositeMode mode = f.combinator == 1   ? CompositeMode::AnyOf
                             : f.combinator == 2 ? CompositeMode::Sequence
                                                 : CompositeMode::AllOf;
  return built(Composite{mode, std::move(conditions), std::nullopt}, ready);
}

FormBuild build_orderflow(const NewAlertForm& f) {
  namespace R = field_rules;
  const std::string sym = read_symbol(f.symbol_text);
  const bool has = !sym.empty();
  // Read once up front but tested just in the cases that store it: DeltaCross, CvdDivergence,
  // StackedImbalance and PocMigration. The other kinds build even when the timeframe text is
  // unreadable, so a new case that dereferences tf must test it first.
  auto tf = timeframe_from_alert_tf(f.orderflow_timeframe_text);
  switch (static_cast<OrderflowKind>(f.orderflow_kind)) {
    case OrderflowKind::DeltaCross: {
      auto t = read_f64(f.delta_threshold_text);
      if (!t || !tf) return {};
      return built(DeltaCross{sym, *tf, *t, cross_direction(f.delta_direction)},
                   has && passes(f.delta_threshold_text, R::kFinite));
    }
    case OrderflowKind::CvdDivergence: {
      auto n = read_u64(f.cvd_lookback_text);
      if (!n || !tf) return {};
      return built(
          CvdDivergence{sym, *tf, *n, f.cvd_direction == 0 ? DivergenceKind::Bullish : DivergenceKind::Bearish},
          has && passes(f.cvd_lookback_text, R::kCvdLookback));
    }
    case OrderflowKind::Absorption: {
      auto vol = read_f64(f.absorption_volume_text);
      auto move = read_u32(f.absorption_max_move_text);
      auto win = read_u64(f.absorption_window_text);
      if (!vol || !move || !win) return {};
      return built(Absorption{sym, *vol, *move, *win}, has && passes(f.absorption_volume_text, R::kPositive));
    }
    case OrderflowKind::StackedImbalance: {
      auto cells = read_u32(f.imbalance_cells_text);
      // The ratio is read as float to match the stored type, and its rule is the F32 variant, so
      // the value tested is rounded in the same way as the value kept.
      auto ratio = read_f32(f.imbalance_ratio_text);
      if (!cells || !ratio || !tf) return {};
      return built(StackedImbalance{sym, *tf, *cells, *ratio}, has && passes(f.imbalance_cells_text, R::kU32AtLeast2) &&
                                                                   passes(f.imbalance_ratio_text, R::kPositiveF32));
    }
    case OrderflowKind::IcebergRefresh: {
      auto price = read_f64(f.iceberg_price_text);
      auto refills = read_u32(f.iceberg_refills_text);
      auto win = read_u64(f.iceberg_window_text);
      if (!price || !refills || !win) return {};
      return built(IcebergRefresh{sym, *price, *refills, *win}, has && passes(f.iceberg_price_text, R::kPositive) &&
                                                                    passes(f.iceberg_refills_text, R::kU32AtLeast1));
    }
    case OrderflowKind::LiquidityWall: {
      auto mult = read_f32(f.wall_multiplier_text);
      if (!mult) return {};
      // 0 is Appears, 1 is Vanishes, and larger values mean Either. The side goes through
      // book_side, which falls back to Either in the same way.
      const WallEvent ev = f.wall_event == 0   ? WallEvent::Appears
                           : f.wall_event == 1 ? WallEvent::Vanishes
                                               : WallEvent::Either;
      return built(LiquidityWall{sym, book_side(f.wall_side), *mult, ev},
                   has && passes(f.wall_multiplier_text, R::kWallMultiplier));
    }
    case OrderflowKind::Spoofing: {
      auto size = read_f64(f.spoof_min_size_text);
      auto life = read_u64(f.spoof_lifetime_text);
      if (!size || !life) return {};
      return built(SpoofingPattern{sym, *size, *life}, has && passes(f.spoof_min_size_text, R::kPositive));
    }
    case OrderflowKind::Sweep: {
      auto levels = read_u32(f.sweep_levels_text);
      if (!levels) return {};
      return built(Sweep{sym, book_side(f.sweep_side), *levels}, has && passes(f.sweep_levels_text, R::kU32AtLeast1));
    }
    case OrderflowKind::PocMigration: {
      auto shift = read_u32(f.poc_shift_text);
      if (!shift || !tf) return {};
      return built(PocMigration{sym, *tf, *shift}, has && passes(f.poc_shift_text, R::kU32AtLeast1));
    }
    // Covers a kind byte that matches no case above, and gives an empty build.
    default:
      return {};
  }
}

FormBuild build_cross_feed(const NewAlertForm& f) {
  namespace R = field_rules;
  // Spread, LeadLag and CrossAsset use this pair of symbols, while StablecoinDepeg and FundingRate
  // use the form's main symbol. All are read here, but each case tests just those it uses, so an
  // empty pair does not hold up a funding alert. The order within the pair matters, because it is
  // stored as first and second.
  const std::string first = read_symbol(f.pair_first_text), second = read_symbol(f.pair_second_text);
  const bool pair = !first.empty() && !second.empty();
  const std::string sym = read_symbol(f.symbol_text);
  switch (static_cast<CrossFeedKind>(f.cross_feed_kind)) {
    case CrossFeedKind::Spread: {
      auto t = read_f64(f.spread_threshold_text);
      if (!t) return {};
      return built(SpreadAlert{first, second, *t, cross_direction(f.spread_direction)},
                   pair && passes(f.spread_threshold_text, R::kFinite));
    }
    case CrossFeedKind::LeadLag: {
      auto move = read_f64(f.leader_move_text);
      auto win = read_u64(f.follower_window_text);
      if (!move || !win) return {};
      return built(LeadLag{first, second, *move, *win}, pair && passes(f.leader_move_text, R::kPositive) &&
                                                            passes(f.follower_window_text, R::kFollowerWindow));
    }
    case CrossFeedKind::CrossAsset: {
      auto price = read_f64(f.trigger_price_text);
      if (!price) return {};
      // The trigger is a complete PriceCross on the first symbol, nested inside the outer
      // condition. The first symbol therefore appears twice, and both copies come from the same
      // text so that they agree.
      PriceCross inner{first, *price, cross_direction(f.trigger_direction)};
      return built(CrossAssetTrigger{first, AlertCondition(std::move(inner)), second},
                   pair && passes(f.trigger_price_text, R::kFinite));
    }
    case CrossFeedKind::StablecoinDepeg: {
      auto peg = read_f64(f.peg_text);
      auto dev = read_f64(f.deviation_text);
      if (!peg || !dev) return {};
      return built(StablecoinDepeg{sym, *peg, *dev},
                   !sym.empty() && passes(f.peg_text, R::kPositive) && passes(f.deviation_text, R::kPositive));
    }
    case CrossFeedKind::FundingRate: {
      auto t = read_f64(f.funding_threshold_text);
      if (!t) return {};
      return built(FundingRateCross{sym, *t, cross_direction(f.funding_direction)},
                   !sym.empty() && passes(f.funding_threshold_text, R::kFinite));
    }
    default:
      return {};
  }
}

FormBuild build_position(const NewAlertForm& f) {
  namespace R = field_rules;
  // Stands in the id field of DailyLossLimit, WinRateDrop and MarginLevel, which do not depend on
  // a position or order picked in the form.
  const Uuid nil{};
  switch (static_cast<PositionKind>(f.position_kind)) {
    case PositionKind::StopProximity: {
      auto d = read_u32(f.stop_distance_text);
      // The selected id is an optional and must be tested before it is dereferenced below. With
      // nothing selected there is no condition at all, not one that is merely not ready.
      if (!d || !f.selected_position_id) return {};
      return built(StopProximity{*f.selected_position_id, *d}, passes(f.stop_distance_text, R::kU32AtLeast1));
    }
    // Three kinds share one threshold and one direction and differ just in scope. Daily and total
    // work with no position selected; PositionPnl needs one and replaces the scope set up here,
    // which starts as total for it.
    case PositionKind::PositionPnl:
    case PositionKind::DailyPnl:
    case PositionKind::TotalPnl: {
      auto t = read_f64(f.pnl_threshold_text);
      if (!t) return {};
      const auto kind = static_cast<PositionKind>(f.position_kind);
      PnlScope scope = kind == PositionKind::DailyPnl ? PnlScope::daily() : PnlScope::total();
      if (kind == PositionKind::PositionPnl) {
        if (!f.selected_position_id) return {};
        scope = PnlScope::position(*f.selected_position_id);
      }
      return built(PnlThreshold{scope, *t, cross_direction(f.pnl_direction)}, passes(f.pnl_threshold_text, R::kFinite));
    }
    case PositionKind::PositionAge: {
      auto age = read_u64(f.position_age_text);
      if (!age || !f.selected_position_id) return {};
      return built(PositionAge{*f.selected_position_id, *age}, passes(f.position_age_text, R::kSeconds30Days));
    }
    case PositionKind::DailyLossLimit: {
      auto limit = read_f64(f.loss_limit_text);
      if (!limit) return {};
      return built(DailyLossLimit{nil, *limit}, passes(f.loss_limit_text, R::kPositive));
    }
    case PositionKind::WinRateDrop: {
      auto trades = read_u32(f.winrate_trades_text);
      auto pct = read_f32(f.winrate_threshold_text);
      if (!trades || !pct) return {};
      return built(WinRateDrop{nil, *trades, *pct}, passes(f.winrate_trades_text, R::kWinrateTrades) &&
                                                        passes(f.winrate_threshold_text, R::kWinrateThreshold));
    }
    case PositionKind::OrderUnfilled: {
      auto wait = read_u64(f.order_wait_text);
      if (!wait || !f.selected_order_id) return {};
      return built(OrderUnfilled{*f.selected_order_id, *wait}, passes(f.order_wait_text, R::kSeconds30Days));
    }
    case PositionKind::MarginLevel: {
      auto pct = read_f32(f.margin_threshold_text);
      if (!pct) return {};
      return built(MarginLevel{nil, *pct, cross_direction(f.margin_direction)},
                   passes(f.margin_threshold_text, R::kMarginThreshold));
    }
    default:
      return {};
  }
}

FormBuild build_market_state(const NewAlertForm& f) {
  namespace R = field_rules;
  const std::string sym = read_symbol(f.symbol_text);
  const bool has = !sym.empty();
  switch (static_cast<MarketStateKind>(f.market_state_kind)) {
    case MarketStateKind::VolatilityRegime: {
      // Trimmed before the lookup, as in the bar-close and pattern builders; the indicator, custom
      // and order-flow builders pass their timeframe text as it is.
      auto tf = timeframe_from_alert_tf(kit::trim(f.vol_timeframe_text));
      auto period = read_u32(f.atr_period_text);
      auto mult = read_f32(f.atr_multiplier_text);
      if (!tf || !period || !mult) return {};
      return built(VolatilityRegime{sym, *tf, *period, *mult, cross_direction(f.vol_direction)},
                   has && passes(f.atr_period_text, R::kAtrPeriod) && passes(f.atr_multiplier_text, R::kPositiveF32));
    }
    case MarketStateKind::LiquidityDryUp: {
      auto base = read_f64(f.baseline_depth_text);
      auto drop = read_f32(f.drop_pct_text);
      if (!base || !drop) return {};
      return built(LiquidityDryUp{sym, *base, *drop},
                   has && passes(f.baseline_depth_text, R::kNonNegative) && passes(f.drop_pct_text, R::kDropPct));
    }
    case MarketStateKind::SessionBoundary: {
      auto offset = read_i32(f.session_offset_text);
      // session is a raw byte that is cast to SessionEdge below, so values above 5 are turned away
      // first. If SessionEdge gains a value, this bound must move with it. The condition carries
      // no symbol, so an empty symbol text does not affect readiness here.
      if (!offset || f.session > 5) return {};
      return built(SessionBoundary{static_cast<SessionEdge>(f.session), *offset},
                   passes(f.session_offset_text, R::kSessionOffset));
    }
    case MarketStateKind::OpenInterestSpike: {
      auto look = read_u32(f.oi_lookback_text);
      auto spike = read_f32(f.oi_spike_text);
      if (!look || !spike) return {};
      return built(OpenInterestSpike{sym, *look, *spike},
                   has && passes(f.oi_lookback_text, R::kOiLookback) && passes(f.oi_spike_text, R::kOiSpike));
    }
    // There is no number to read, so the symbol is the sole input. An empty one gives an empty
    // build, where the neighbouring cases would give a condition that is not ready.
    case MarketStateKind::FundingFlip:
      if (!has) return {};
      return built(FundingFlip{sym}, true);
    default:
      return {};
  }
}

FormBuild build_time(const NewAlertForm& f) {
  // Schedule and calendar texts are judged by their own functions, and the condition and ready
  // flag they return are passed on unchanged. Bar close is put together here.
  switch (static_cast<TimeKind>(f.time_kind)) {
    case TimeKind::Schedule: {
      TimeConditionBuild b = schedule_condition(f.cron_text);
      return {std::move(b.condition), b.ready};
    }
    case TimeKind::EconomicCalendar: {
      TimeConditionBuild b = calendar_condition(f.selected_event_id, f.calendar_offset_text);
      return {std::move(b.condition), b.ready};
    }
    case TimeKind::BarClose: {
      const std::string sym = read_symbol(f.symbol_text);
      auto tf = timeframe_from_alert_tf(kit::trim(f.bar_timeframe_text));
      auto price = read_f64(f.bar_price_text, true);
      if (!tf || sym.empty() || !price) return {};
      // The bar-close condition wraps a price cross on the same symbol. A missing symbol,
      // timeframe or price has already ended the build, so the price rule is all that is left to
      // decide readiness.
      PriceCross inner{sym, *price, f.bar_direction == 0 ? CrossDirection::Above : CrossDirection::Below};
      return built(BarClose{sym, *tf, AlertCondition(std::move(inner))}, passes(f.bar_price_text, field_rules::kPrice));
    }
    default:
      return {};
  }
}

// Stricter than most builders: a missing symbol, an unknown timeframe or a lookback outside its
// rule gives an empty build. Whatever does come back with a condition is therefore ready, which is
// why the flag is the constant true below.
FormBuild build_pattern(const NewAlertForm& f) {
  namespace R = field_rules;
  const std::string sym = read_symbol(f.symbol_text);
  auto tf = timeframe_from_alert_tf(kit::trim(f.pattern_timeframe_text));
  if (!tf || sym.empty()) return {};
  switch (static_cast<PatternKind>(f.pattern_kind)) {
    case PatternKind::StructureBreak: {
      const StructureKind k = f.break_type == 0   ? StructureKind::Bos
                              : f.break_type == 1 ? StructureKind::Choch
                                                  : StructureKind::Either;
      return built(StructureBreak{sym, *tf, k, trend_bias(f.break_direction)}, true);
    }
    case PatternKind::OrderBlockTouch:
    case PatternKind::FvgFill: {
      // The two kinds share their steps and their lookback rule but keep separate text and
      // direction fields, so switching between them does not carry a lookback or direction over.
      const bool block = static_cast<PatternKind>(f.pattern_kind) == PatternKind::OrderBlockTouch;
      const std::string& text = block ? f.block_lookback_text : f.fvg_lookback_text;
      auto look = read_u32(text);
      if (!look || !passes(text, R::kBlockLookback)) return {};
      const TrendBias dir = trend_bias(block ? f.block_direction : f.fvg_direction);
      if (block) return built(OrderBlockTouch{sym, *tf, dir, *look}, true);
      return built(FvgFill{sym, *tf, dir, *look}, true);
    }
    case PatternKind::LiquiditySweep: {
      auto look = read_u32(f.swing_lookback_text);
      if (!look || !passes(f.swing_lookback_text, R::kSwingLookback)) return {};
      const SwingSide side = f.swing_side == 0   ? SwingSide::SwingHighs
                             : f.swing_side == 1 ? SwingSide::SwingLows
                                                 : SwingSide::Either;
      return built(LiquiditySweep{sym, *tf, side, *look}, true);
    }
    default:
      return {};
  }
}

std::string_view mark(CrossDirection d) {
  return d == CrossDirection::Above ? "▲" : d == CrossDirection::Below ? "▼" : "↕";
}

std::string composite_leg_label(const AlertCondition& c) {
  if (const auto* p = c.get_if<PriceCross>()) return p->symbol;
  if (const auto* i = c.get_if<IndicatorCross>()) {
    // The part before the colon names the indicator: "rsi:14" gives "RSI" and "macd:12,26,9" gives
    // "MACD". If there is no colon, find returns npos and the whole text is used.
    const std::string_view a = i->ind_a;
    return fmt::format("{} {} {}", i->symbol, kit::ascii_upper(a.substr(0, a.find(':'))), timeframe_label(i->tf));
  }
  return condition_symbol(c);
}

// Tries each condition type in turn; get_if gives null for a type the condition does not hold.
// Dollar and percent values are rounded to whole numbers for display, so two alerts with close
// thresholds can get the same name. The last line serves a condition of some other type.
std::string position_name(const AlertCondition& c) {
  if (const auto* s = c.get_if<StopProximity>()) return fmt::format("Stop ≤ {} ticks", s->distance_ticks);
  if (const auto* p = c.get_if<PnlThreshold>()) {
    const std::string_view scope = p->scope.kind == PnlScopeKind::Position ? "Position"
                                   : p->scope.kind == PnlScopeKind::Daily  ? "Daily"
                                                                           : "Total";
    return fmt::format("{} P&L {:.0f}", scope, p->threshold_usd);
  }
  if (const auto* a = c.get_if<PositionAge>()) return fmt::format("Position age ≥ {}s", a->max_age_seconds);
  if (const auto* l = c.get_if<DailyLossLimit>()) return fmt::format("Daily loss ≥ ${:.0f}", l->limit_usd);
  if (const auto* w = c.get_if<WinRateDrop>())
    return fmt::format("Win-rate < {:.0f}% / {} trades", w->threshold_pct, w->lookback_trades);
  if (const auto* o = c.get_if<OrderUnfilled>()) return fmt::format("Order unfilled ≥ {}s", o->max_wait_seconds);
  if (const auto* m = c.get_if<MarginLevel>()) return fmt::format("Margin {:.0f}%", m->threshold_pct);
  return "Position alert";
}

std::string market_state_name(const AlertCondition& c) {
  if (const auto* v = c.get_if<VolatilityRegime>())
    return fmt::format("{} vol {}×ATR({})", v->symbol, kit::format_f32_plain(v->multiplier), v->atr_period);
  if (const auto* d = c.get_if<LiquidityDryUp>()) return fmt::format("{} liquidity −{:.0f}%", d->symbol, d->drop_pct);
  if (const auto* s = c.get_if<SessionBoundary>()) return fmt::format("Session {}", row_text(s->session));
  if (const auto* o = c.get_if<OpenInterestSpike>()) return fmt::format("{} OI ≥{:.0f}%", o->symbol, o->spike_pct);
  if (const auto* f = c.get_if<FundingFlip>()) return fmt::format("{} funding flip", f->symbol);
  return "Market-state alert";
}

std::string time_name(const AlertCondition& c) {
  if (const auto* cr = c.get_if<CronAlert>()) return fmt::format("Cron · {}", cr->schedule_cron);
  if (const auto* e = c.get_if<alerts::CalendarEvent>()) {
    if (e->offset_minutes == 0) return "Calendar @ event";
    // An offset of -15 reads "Calendar 15m before". It is widened to 64 bits before the sign is
    // flipped, because the lowest 32-bit value has no positive counterpart in 32 bits.
    if (e->offset_minutes < 0) return fmt::format("Calendar {}m before", -static_cast<std::int64_t>(e->offset_minutes));
    return fmt::format("Calendar {}m after", e->offset_minutes);
  }
  if (const auto* b = c.get_if<BarClose>()) return fmt::format("{} {} close", b->symbol, timeframe_label(b->tf));
  return "Time alert";
}

std::string pattern_name(const AlertCondition& c) {
  if (const auto* s = c.get_if<StructureBreak>()) {
    const std::string_view k = s->kind == StructureKind::Bos     ? "BOS"
                               : s->kind == StructureKind::Choch ? "CHoCH"
                                                                 : "BOS/CHoCH";
    return fmt::format("{} {} {}", s->symbol, timeframe_label(s->tf), k);
  }
  if (const auto* o = c.get_if<OrderBlockTouch>())
    return fmt::format("{} {} OB touch", o->symbol, timeframe_label(o->tf));
  if (const auto* v = c.get_if<FvgFill>()) return fmt::format("{} {} FVG fill", v->symbol, timeframe_label(v->tf));
  if (const auto* l = c.get_if<LiquiditySweep>())
    return fmt::format("{} {} liquidity sweep", l->symbol, timeframe_label(l->tf));
  return "Pattern alert";
}

std::string filed_symbol(const AlertCondition& c) {
  std::string s = condition_symbol(c);
  // A composite is filed as "MULTI" even if condition_symbol finds a symbol for it, and so is any
  // condition without one.
  return s.empty() || c.kind() == AlertKind::Composite ? std::string("MULTI") : s;
}

}  // namespace alert_form_detail

std::optional<std::uint32_t> read_u32(std::string_view t, bool trimmed) {
  return alert_form_detail::read_opt<std::uint32_t>(t, trimmed);
}
std::optional<std::uint64_t> read_u64(std::string_view t, bool trimmed) {
  return alert_form_detail::read_opt<std::uint64_t>(t, trimmed);
}
std::optional<std::int32_t> read_i32(std::string_view t, bool trimmed) {
  return alert_form_detail::read_opt<std::int32_t>(t, trimmed);
}
std::optional<float> read_f32(std::string_view t, bool trimmed) {
  return alert_form_detail::read_opt<float>(t, trimmed);
}
std::optional<double> read_f64(std::string_view t, bool trimmed) {
  return alert_form_detail::read_opt<double>(t, trimmed);
}

// Fills the "{}" slots of an already translated template from left to right: "Must be from {} to
// {}" with "1" and "50" becomes "Must be from 1 to 50". Each search starts at the beginning again,
// which works because the slot filled before is gone. An argument with no slot left is ignored, so
// messages with one slot or none use the same loop. A translation must keep the lower bound ahead
// of the upper one.
std::string FieldProblem::text(std::string_view translated) const {
  std::string out(translated);
  for (const std::string* arg : {&first, &second})
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, *arg);
  return out;
}

// Returns nothing when the text is acceptable. The tests run from basic to specific (readable,
// finite, lower bound, upper bound), and the first failure decides the message. Numbers stay out
// of the template as separate arguments so that the template can be translated first.
std::optional<FieldProblem> field_problem(std::string_view text, const FieldRule& rule) {
  using namespace alert_form_detail;
  auto v = rule_value(text, rule.kind, rule.trimmed);
  if (!v) return FieldProblem{v.error(), {}, {}};
  // Must come before the bounds: comparisons with NaN are false, so a NaN would slip through both
  // range tests below. An infinity would likewise pass a rule that has no bound on its side.
  if (!std::isfinite(*v)) return FieldProblem{"Enter a finite number", {}, {}};
  const std::string lo = rule.min ? plain_number(*rule.min) : std::string();
  const std::string hi = rule.max ? plain_number(*rule.max) : std::string();
  // An exclusive minimum refuses the bound itself, so with a minimum of 0 the text "0" fails and
  // is told "Must be above 0". An inclusive minimum accepts it, and its message names both ends
  // when a maximum exists.
  if (rule.min && (rule.min_exclusive ? *v <= *rule.min : *v < *rule.min)) {
    if (rule.min_exclusive) return FieldProblem{"Must be above {}", lo, {}};
    if (rule.max) return FieldProblem{"Must be from {} to {}", lo, hi};
    return FieldProblem{"Must be at least {}", lo, {}};
  }
  if (rule.max && *v > *rule.max) {
    if (rule.min) return FieldProblem{"Must be from {} to {}", lo, hi};
    return FieldProblem{"Must be at most {}", hi, {}};
  }
  return std::nullopt;
}

// Trims and upper-cases, so " abc " and "ABC" give the same symbol. A blank text gives an empty
// string, which the callers test for.
std::string read_symbol(std::string_view text) { return kit::to_upper(kit::trim(text)); }

// Starts the leg with the form's symbol and leaves the other fields at the defaults of AlertLeg.
AlertLeg new_alert_leg(std::string_view form_symbol) {
  using namespace alert_form_detail;
  AlertLeg leg;
  leg.symbol_text = read_symbol(form_symbol);
  return leg;
}

// All or nothing: a missing symbol or any unreadable or out-of-range field gives nullopt.
// build_composite depends on this, as it has no ready flag per leg and judges the set by counting
// the conditions it got.
std::optional<AlertCondition> leg_to_condition(const AlertLeg& leg) {
  using namespace alert_form_detail;
  const std::string sym = read_symbol(leg.symbol_text);
  if (sym.empty()) return std::nullopt;
  // Limits the direction to 0, 1 or 2. The value is used below as an index into tables of three
  // names, so a larger byte would read past their end.
  const std::uint8_t dir = leg.direction > 1 ? 2 : leg.direction;
  // Kind 0 is a price, 1 is RSI, and any other value is read as MACD. A price leg returns before
  // the timeframe is looked at, so it does not need one.
  if (leg.kind == 0) {
    auto price = read_f64(leg.price_text, true);
    if (!price || !passes(leg.price_text, field_rules::kPrice)) return std::nullopt;
    return PriceCross{sym, *price, cross_direction(dir)};
  }
  auto tf = timeframe_from_alert_tf(leg.timeframe_text);
  if (!tf) return std::nullopt;
  if (leg.kind == 1) {
    auto period = read_u64(leg.rsi_period_text, true);
    auto level = read_f64(leg.rsi_level_text, true);
    if (!period || !level || !passes(leg.rsi_period_text, field_rules::kRsiPeriod) ||
        !passes(leg.rsi_level_text, field_rules::kFiniteTrimmed))
      return std::nullopt;
    // The order must match the direction numbers: 0 above, 1 below, 2 either. Unlike the single
    // RSI alert, a leg can produce "level_either:", which matches neither of the two prefixes
    // known to editor_alert_name.
    static constexpr std::string_view kDir[] = {"above", "below", "either"};
    return IndicatorCross{sym, *tf, fmt::format("rsi:{}", *period),
                          fmt::format("level_{}:{}", kDir[dir], plain_number(*level))};
  }
  auto fast = read_u64(leg.macd_fast_text, true);
  auto slow = read_u64(leg.macd_slow_text, true);
  auto signal = read_u64(leg.macd_signal_text, true);
  if (!fast || !slow || !signal || !passes(leg.macd_fast_text, field_rules::kMacdFast) ||
      !passes(leg.macd_slow_text, field_rules::kMacdSlow) || !passes(leg.macd_signal_text, field_rules::kMacdSignal))
    return std::nullopt;
  static constexpr std::string_view kBias[] = {"bullish", "bearish", "either"};
  return IndicatorCross{sym, *tf, fmt::format("macd:{},{},{}", *fast, *slow, *signal),
                        fmt::format("signal_{}", kBias[dir])};
}

// Sends the form to the builder for its category. direction matters to price, indicator and
// drawing alerts, and now_ms just to drawing; the other builders take what they need from the
// form.
FormBuild build_form_condition(const NewAlertForm& f, std::uint8_t direction, std::int64_t now_ms) {
  using namespace alert_form_detail;
  switch (static_cast<AlertCategory>(f.alert_category)) {
    case AlertCategory::Price:
      return build_price(f, direction);
    case AlertCategory::Indicator:
      return build_indicator(f, direction);
    case AlertCategory::Drawing:
      return build_drawing(f, direction, now_ms);
    case AlertCategory::Custom:
      return build_custom(f);
    case AlertCategory::Composite:
      return build_composite(f);
    case AlertCategory::Orderflow:
      return build_orderflow(f);
    case AlertCategory::CrossFeed:
      return build_cross_feed(f);
    case AlertCategory::Position:
      return build_position(f);
    case AlertCategory::MarketState:
      return build_market_state(f);
    case AlertCategory::Time:
      return build_time(f);
    case AlertCategory::Pattern:
      return build_pattern(f);
  }
  // Reached when the category byte matches no enumerator. The switch has no default label, so a
  // compiler that checks enum switches can point out a new category that has no builder yet.
  return {};
}

// The name depends on both the category and the type the condition really holds. If the two don't
// fit, the first five categories leave the switch and use the kind's tag at the end, while the
// order-flow and cross-feed names need nothing beyond a symbol.
std::string editor_alert_name(AlertCategory category, const AlertCondition& c) {
  using namespace alert_form_detail;
  switch (category) {
    case AlertCategory::Price:
      if (const auto* p = c.get_if<PriceCross>())
        return fmt::format("{} {} {:.2f}", p->symbol, p->direction == CrossDirection::Above ? ">" : "<", p->price);
      break;
    case AlertCategory::Indicator:
      if (const auto* i = c.get_if<IndicatorCross>()) {
        const std::string_view a = i->ind_a, b = i->ind_b;
        if (a.starts_with("rsi:")) {
          const std::string_view cmp = b.starts_with("level_above:") ? ">" : b.starts_with("level_below:") ? "<" : "↕";
          // Takes the number after the colon. Were there no colon, npos + 1 wraps to 0 and the
          // whole text would be read; a text that can't be read shows as 0. The level is rounded
          // for the name, so 29.6 appears as 30.
          const auto level = read_f64(b.substr(b.find(':') + 1)).value_or(0.0);
          return fmt::format("{} RSI({}) {} {:.0f} on {}", i->symbol, a.substr(4), cmp, level, timeframe_label(i->tf));
        }
        // Whatever does not start with "rsi:" is taken to start with "macd:", and substr(5) below
        // skips that prefix. ind_a must have at least five characters, because substr throws if
        // the start lies beyond the end. A third indicator would need its own branch before this
        // one.
        const std::string_view m = b == "signal_bullish" ? "▲" : b == "signal_bearish" ? "▼" : "↕";
        return fmt::format("{} MACD({}) {} on {}", i->symbol, a.substr(5), m, timeframe_label(i->tf));
      }
      break;
    case AlertCategory::Drawing:
      if (const auto* d = c.get_if<DrawingTouch>()) {
        if (const auto* h = std::get_if<TouchHorizontal>(&d->shape))
          return fmt::format("{} H-line {} {:.2f}", d->symbol, mark(d->direction), h->price);
        return fmt::format("{} trendline {}", d->symbol, mark(d->direction));
      }
      break;
    case AlertCategory::Custom:
      if (const auto* e = c.get_if<Expression>()) return fmt::format("{} DSL [{}]", e->symbol, timeframe_label(e->tf));
      break;
    case AlertCategory::Composite:
      if (const auto* m = c.get_if<Composite>()) {
        // Joins the leg labels in order with " / " between them and puts the mode last in
        // brackets, so two price legs on ABC and XYZ under AllOf read "ABC / XYZ [AND]".
        std::string labels;
        for (std::size_t i = 0; i < m->conditions.size(); ++i) {
          if (i > 0) labels += " / ";
          labels += composite_leg_label(m->conditions[i]);
        }
        const std::string_view mode = m->mode == CompositeMode::AnyOf      ? "OR"
                                      : m->mode == CompositeMode::Sequence ? "SEQ"
                                                                           : "AND";
        return fmt::format("{} [{}]", labels, mode);
      }
      break;
    case AlertCategory::Orderflow:
      return fmt::format("{} · orderflow", filed_symbol(c));
    case AlertCategory::CrossFeed:
      return fmt::format("{} · cross-feed", filed_symbol(c));
    case AlertCategory::Position:
      return position_name(c);
    case AlertCategory::MarketState:
      return market_state_name(c);
    case AlertCategory::Time:
      return time_name(c);
    case AlertCategory::Pattern:
      return pattern_name(c);
  }
  return std::string(kind_tag(c.kind()));
}

// Gives the record a fresh random id and starts it active and not yet triggered. Re-arming, email
// and channels come from the defaults, while the in-app, sound and system popup flags are fixed
// here.
AlertRecord new_alert_record(std::string name, AlertCondition condition, std::string message,
                             const NewAlertDefaults& defaults) {
  using namespace alert_form_detail;
  AlertRecord r;
  r.id = Uuid::v4();
  r.name = std::move(name);
  r.condition = std::move(condition);
  r.message = std::move(message);
  r.active = true;
  r.triggered = false;
  r.auto_reset = defaults.auto_rearm;
  r.notify_in_app = true;
  r.notify_email = defaults.email;
  r.notify_sound = true;
  r.notify_popup_os = false;
  r.channel_ids = defaults.enabled_channels;
  return r;
}

// Returns nullopt and leaves the form untouched unless the build has a condition and is ready. On
// success it changes the form, so a caller that still needs the old price text or legs must copy
// them first.
std::optional<AlertRecord> create_from_form(NewAlertForm& form, std::uint8_t direction, std::int64_t now_ms,
                                            const NewAlertDefaults& defaults) {
  using namespace alert_form_detail;
  FormBuild b = build_form_condition(form, direction, now_ms);
  if (!b.condition || !b.ready) return std::nullopt;
  const auto category = static_cast<AlertCategory>(form.alert_category);
  // The name and the message are both read out of the condition, so they have to be made before
  // the condition is moved into the record.
  std::string name = editor_alert_name(category, *b.condition);
  std::string message;
  // Only a price alert gets a message; for the other categories it stays empty. The wording tests
  // direction against 0 just as build_price does, so the text and the stored direction agree.
  if (const auto* p = b.condition->get_if<PriceCross>(); p && category == AlertCategory::Price)
    message = fmt::format("{} crossed {} {:.2f}", p->symbol, direction == 0 ? "above" : "below", p->price);
  AlertRecord r = new_alert_record(std::move(name), std::move(*b.condition), std::move(message), defaults);
  // Clears the price, or the legs of a composite, once the record exists. The symbol and the other
  // fields stay as they were for the next alert.
  if (category == AlertCategory::Price) form.price_text.clear();
  if (category == AlertCategory::Composite) form.legs.clear();
  return r;
}

}  // namespace korvane::windows
