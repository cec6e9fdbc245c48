#pragma once
// The alert editor's form and what it builds: one text per input of every condition form (so
// switching kinds never loses what was typed), the readers that turn a text into a number of
// exactly its field's type, the per-field rules the editor shows beside a field, and the
// builders that turn the form into a named alert record. No GUI here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_record.h"

namespace korvane::windows {

using alerts::AlertCondition;
using alerts::AlertRecord;
using alerts::Uuid;

enum class AlertCategory : std::uint8_t {
  Price,
  Indicator,
  Drawing,
  Custom,
  Composite,
  Orderflow,
  CrossFeed,
  Position,
  MarketState,
  Time,
  Pattern,
};
inline constexpr std::uint8_t kAlertCategoryCount = 11;

// The sub-kinds of the categories that have them, numbered as the form keeps them.
enum class OrderflowKind : std::uint8_t {
  DeltaCross,
  CvdDivergence,
  Absorption,
  StackedImbalance,
  IcebergRefresh,
  LiquidityWall,
  Spoofing,
  Sweep,
  PocMigration,
};
enum class CrossFeedKind : std::uint8_t { Spread, LeadLag, CrossAsset, StablecoinDepeg, FundingRate };
enum class PositionKind : std::uint8_t {
  StopProximity,
  PositionPnl,
  DailyPnl,
  TotalPnl,
  PositionAge,
  DailyLossLimit,
  WinRateDrop,
  OrderUnfilled,
  MarginLevel,
};
enum class MarketStateKind : std::uint8_t {
  VolatilityRegime,
  LiquidityDryUp,
  SessionBoundary,
  OpenInterestSpike,
  FundingFlip
};
enum class TimeKind : std::uint8_t { Schedule, EconomicCalendar, BarClose };
enum class PatternKind : std::uint8_t { StructureBreak, OrderBlockTouch, FvgFill, LiquiditySweep };

// One sub-kind of a category, at the index of its number: its pill label and what its form
// shows besides its own fields.
template <class Kind>
struct AlertKindRow {
  Kind kind;
  std::string_view label;
  bool timeframe = false;         // the order-flow timeframe pills
  bool watches_position = false;  // the open-position picker
};

inline constexpr AlertKindRow<OrderflowKind> kOrderflowKinds[] = {
    {OrderflowKind::DeltaCross, "Delta cross", true},
    {OrderflowKind::CvdDivergence, "CVD divergence", true},
    {OrderflowKind::Absorption, "Absorption"},
    {OrderflowKind::StackedImbalance, "Stacked imbalance", true},
    {OrderflowKind::IcebergRefresh, "Iceberg refresh"},
    {OrderflowKind::LiquidityWall, "Liquidity wall"},
    {OrderflowKind::Spoofing, "Spoofing"},
    {OrderflowKind::Sweep, "Sweep"},
    {OrderflowKind::PocMigration, "POC migration", true},
};
inline constexpr AlertKindRow<CrossFeedKind> kCrossFeedKinds[] = {
    {CrossFeedKind::Spread, "Spread"},
    {CrossFeedKind::LeadLag, "Lead / lag"},
    {CrossFeedKind::CrossAsset, "Cross-asset"},
    {CrossFeedKind::StablecoinDepeg, "Stablecoin depeg"},
    {CrossFeedKind::FundingRate, "Funding rate"},
};
inline constexpr AlertKindRow<PositionKind> kPositionKinds[] = {
    {PositionKind::StopProximity, "Stop proximity", false, true},
    {PositionKind::PositionPnl, "Position P&L", false, true},
    {PositionKind::DailyPnl, "Daily P&L"},
    {PositionKind::TotalPnl, "Total P&L"},
    {PositionKind::PositionAge, "Position age", false, true},
    {PositionKind::DailyLossLimit, "Daily loss limit"},
    {PositionKind::WinRateDrop, "Win-rate drop"},
    {PositionKind::OrderUnfilled, "Order unfilled"},
    {PositionKind::MarginLevel, "Margin level"},
};
inline constexpr AlertKindRow<MarketStateKind> kMarketStateKinds[] = {
    {MarketStateKind::VolatilityRegime, "Volatility regime"},
    {MarketStateKind::LiquidityDryUp, "Liquidity dry-up"},
    {MarketStateKind::SessionBoundary, "Session boundary"},
    {MarketStateKind::OpenInterestSpike, "Open-interest spike"},
    {MarketStateKind::FundingFlip, "Funding flip"},
};
inline constexpr AlertKindRow<TimeKind> kTimeKinds[] = {
    {TimeKind::Schedule, "Schedule (cron)"},
    {TimeKind::EconomicCalendar, "Economic calendar"},
    {TimeKind::BarClose, "Bar close"},
};
inline constexpr AlertKindRow<PatternKind> kPatternKinds[] = {
    {PatternKind::StructureBreak, "Break of structure"},
    {PatternKind::OrderBlockTouch, "Order block touch"},
    {PatternKind::FvgFill, "FVG fill"},
    {PatternKind::LiquiditySweep, "Liquidity sweep"},
};

// The row of a sub-kind as the form keeps it; none past the table.
template <class Kind, std::size_t N>
constexpr const AlertKindRow<Kind>* alert_kind_row(const AlertKindRow<Kind> (&rows)[N], std::uint8_t stored) {
  return stored < N ? &rows[stored] : nullptr;
}
// Whether every row of a table sits at the index of its number.
template <class Kind, std::size_t N>
constexpr bool alert_kinds_in_order(const AlertKindRow<Kind> (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(rows[i].kind) != i) return false;
  return true;
}
static_assert(alert_kinds_in_order(kOrderflowKinds) && alert_kinds_in_order(kCrossFeedKinds) &&
              alert_kinds_in_order(kPositionKinds) && alert_kinds_in_order(kMarketStateKinds) &&
              alert_kinds_in_order(kTimeKinds) && alert_kinds_in_order(kPatternKinds));

// One leg of a composite alert.
struct AlertLeg {
  std::string symbol_text;
  std::string timeframe_text = "1h";
  std::string price_text;
  std::string rsi_period_text = "14";
  std::string rsi_level_text = "70";
  std::string macd_fast_text = "12";
  std::string macd_slow_text = "26";
  std::string macd_signal_text = "9";
  std::uint8_t kind = 0;       // 0 price, 1 RSI, 2 MACD
  std::uint8_t direction = 0;  // 0 above / bullish, 1 below / bearish, 2 either
};

AlertLeg new_alert_leg(std::string_view form_symbol);

struct NewAlertForm {
  std::string symbol_text = "BTCUSDT";
  std::uint8_t alert_category = 0;
  std::string price_text;
  // Indicator
  std::uint8_t indicator_choice = 0;  // 0 RSI, 1 MACD
  std::string rsi_timeframe_text = "5m", rsi_period_text = "14", rsi_level_text = "70";
  std::string macd_timeframe_text = "1h", macd_fast_text = "12", macd_slow_text = "26", macd_signal_text = "9";
  // Drawing
  std::uint8_t drawing_shape = 0;  // 0 horizontal, 1 trendline
  std::string hline_price_text;
  std::string anchor1_hours_text = "24", anchor1_price_text, anchor2_hours_text = "0", anchor2_price_text;
  std::string tolerance_text = "0.2";
  // Custom
  std::string custom_timeframe_text = "5m";
  std::string script_text = "// output rsi(close, 14) > 70\noutput close > 0";
  // Composite
  std::vector<AlertLeg> legs;
  std::uint8_t combinator = 0;
  // Order flow
  std::uint8_t orderflow_kind = 0;
  std::string orderflow_timeframe_text = "5m";
  std::string delta_threshold_text = "25";
  std::uint8_t delta_direction = 0;
  std::string cvd_lookback_text = "10";
  std::uint8_t cvd_direction = 0;
  std::string absorption_volume_text = "100", absorption_max_move_text = "5", absorption_window_text = "1000";
  std::string imbalance_cells_text = "3", imbalance_ratio_text = "300";
  std::string iceberg_price_text, iceberg_refills_text = "4", iceberg_window_text = "30000";
  std::uint8_t wall_side = 0, wall_event = 0;
  std::string wall_multiplier_text = "5";
  std::string spoof_min_size_text = "50", spoof_lifetime_text = "500";
  std::uint8_t sweep_side = 0;
  std::string sweep_levels_text = "3";
  std::string poc_shift_text = "10";
  // Cross-feed
  std::uint8_t cross_feed_kind = 0;
  std::string pair_first_text = "BTCUSDT", pair_second_text = "ETHUSDT";
  std::string spread_threshold_text = "0.5";
  std::uint8_t spread_direction = 0;
  std::string leader_move_text = "0.5", follower_window_text = "30000";
  std::string trigger_price_text;
  std::uint8_t trigger_direction = 0;
  std::string peg_text = "1.0", deviation_text = "0.5";
  std::string funding_threshold_text = "30";
  std::uint8_t funding_direction = 0;
  // Position
  std::uint8_t position_kind = 0;
  std::optional<Uuid> selected_position_id;
  std::string stop_distance_text = "5";
  std::string pnl_threshold_text = "100";
  std::uint8_t pnl_direction = 0;
  std::string position_age_text = "3600";
  std::string loss_limit_text = "500";
  std::string winrate_trades_text = "10", winrate_threshold_text = "50";
  std::optional<Uuid> selected_order_id;
  std::string order_wait_text = "300";
  std::string margin_threshold_text = "150";
  std::uint8_t margin_direction = 1;
  // Market state
  std::uint8_t market_state_kind = 0;
  std::string vol_timeframe_text = "5m", atr_period_text = "14", atr_multiplier_text = "2.0";
  std::uint8_t vol_direction = 0;
  std::string baseline_depth_text = "0", drop_pct_text = "50";
  std::uint8_t session = 0;
  std::string session_offset_text = "0";
  std::string oi_lookback_text = "15", oi_spike_text = "5";
  // Time
  std::uint8_t time_kind = 0;
  std::string cron_text = "0 9 * * 1-5";
  std::uint8_t cron_preset = 1;
  std::uint8_t calendar_min_importance = 3;
  std::optional<Uuid> selected_event_id;
  std::string calendar_offset_text = "-15";
  std::string bar_timeframe_text = "1h", bar_price_text;
  std::uint8_t bar_direction = 0;
  // Pattern
  std::uint8_t pattern_kind = 0;
  std::string pattern_timeframe_text = "1h";
  std::uint8_t break_type = 2, break_direction = 2;
  std::uint8_t block_direction = 2;
  std::string block_lookback_text = "50";
  std::uint8_t fvg_direction = 2;
  std::string fvg_lookback_text = "50";
  std::uint8_t swing_side = 2;
  std::string swing_lookback_text = "5";
  // Footer
  bool auto_rearm = false;
};

// ---- Reading typed text ----

enum class NumberKind : std::uint8_t { U32, U64, I32, F32, F64 };

// What a field accepts. Floating values must always be finite: the backend stores a
// non-finite number as null and then refuses the row.
struct FieldRule {
  NumberKind kind = NumberKind::F64;
  bool trimmed = false;
  std::optional<double> min;  // inclusive unless min_exclusive
  std::optional<double> max;  // inclusive
  bool min_exclusive = false;
};

// The field's number, when the text reads as its type (whatever the range).
std::optional<std::uint32_t> read_u32(std::string_view text, bool trimmed = false);
std::optional<std::uint64_t> read_u64(std::string_view text, bool trimmed = false);
std::optional<std::int32_t> read_i32(std::string_view text, bool trimmed = false);
std::optional<float> read_f32(std::string_view text, bool trimmed = false);
std::optional<double> read_f64(std::string_view text, bool trimmed = false);

// Why a text does not satisfy its rule: an English UI text whose "{}" take the bounds.
struct FieldProblem {
  std::string_view english;
  std::string first, second;
  // The message in a translated form of `english`.
  std::string text(std::string_view translated) const;
  std::string text() const { return text(english); }
};
// None when the text satisfies the rule.
std::optional<FieldProblem> field_problem(std::string_view text, const FieldRule& rule);

// The symbol as the editor reads it: trimmed and upper-cased.
std::string read_symbol(std::string_view text);

// The rules of the editor's number fields; the forms draw a field's problem beside it.
namespace field_rules {
using K = NumberKind;
constexpr FieldRule rule(K kind, bool trimmed, std::optional<double> min = std::nullopt,
                         std::optional<double> max = std::nullopt, bool min_exclusive = false) {
  return FieldRule{kind, trimmed, min, max, min_exclusive};
}
inline constexpr FieldRule kFinite = rule(K::F64, false);
inline constexpr FieldRule kFiniteTrimmed = rule(K::F64, true);
// A level to cross may lie at or below zero (a spread, a basis, a rate).
inline constexpr FieldRule kPrice = kFiniteTrimmed;
inline constexpr FieldRule kPositive = rule(K::F64, false, 0.0, std::nullopt, true);
inline constexpr FieldRule kPositiveF32 = rule(K::F32, false, 0.0, std::nullopt, true);
inline constexpr FieldRule kNonNegative = rule(K::F64, false, 0.0);
inline constexpr FieldRule kTolerance = rule(K::F64, true, 0.0);
inline constexpr FieldRule kU32 = rule(K::U32, false);
inline constexpr FieldRule kU64 = rule(K::U64, false);
inline constexpr FieldRule kU32AtLeast1 = rule(K::U32, false, 1.0);
inline constexpr FieldRule kU32AtLeast2 = rule(K::U32, false, 2.0);
inline constexpr FieldRule kRsiPeriod = rule(K::U64, true, 2.0, 200.0);
inline constexpr FieldRule kMacdFast = rule(K::U64, true, 2.0, 200.0);
inline constexpr FieldRule kMacdSlow = rule(K::U64, true, 2.0, 400.0);
inline constexpr FieldRule kMacdSignal = rule(K::U64, true, 2.0, 200.0);
inline constexpr FieldRule kCvdLookback = rule(K::U64, false, 2.0, 200.0);
inline constexpr FieldRule kWallMultiplier = rule(K::F32, false, 1.0);
inline constexpr FieldRule kFollowerWindow = rule(K::U64, false, 100.0, 3'600'000.0);
inline constexpr FieldRule kSeconds30Days = rule(K::U64, false, 1.0, 2'592'000.0);
inline constexpr FieldRule kWinrateTrades = rule(K::U32, false, 2.0, 100.0);
inline constexpr FieldRule kWinrateThreshold = rule(K::F32, false, 1.0, 99.0);
inline constexpr FieldRule kMarginThreshold = rule(K::F32, false, 1.0, 10'000.0);
inline constexpr FieldRule kAtrPeriod = rule(K::U32, false, 2.0, 200.0);
inline constexpr FieldRule kDropPct = rule(K::F32, false, 1.0, 99.0);
inline constexpr FieldRule kSessionOffset = rule(K::I32, false, -720.0, 720.0);
inline constexpr FieldRule kOiLookback = rule(K::U32, false, 1.0, 60.0);
inline constexpr FieldRule kOiSpike = rule(K::F32, false, 0.1, 10'000.0);
inline constexpr FieldRule kCalendarOffset = rule(K::I32, true, -1440.0, 1440.0);
inline constexpr FieldRule kBlockLookback = rule(K::U32, false, 1.0, 4096.0);
inline constexpr FieldRule kSwingLookback = rule(K::U32, false, 2.0, 64.0);
inline constexpr FieldRule kHoursAgo = rule(K::F64, true);
}  // namespace field_rules

// ---- Building ----

struct FormBuild {
  std::optional<AlertCondition> condition;
  bool ready = false;
};

// The condition of the chosen category and sub-kind; `direction` is the direction of the
// clicked button for the categories whose buttons carry one (price, indicator, drawing: 0
// above / bullish, 1 below / bearish). `now_ms` dates trendline anchors.
FormBuild build_form_condition(const NewAlertForm& form, std::uint8_t direction, std::int64_t now_ms);

// A composite leg's condition, or none when a field does not read or is out of range.
std::optional<AlertCondition> leg_to_condition(const AlertLeg& leg);

// The name the editor gives an alert of this category and condition.
std::string editor_alert_name(AlertCategory category, const AlertCondition& condition);

// What every new alert takes from the user's settings.
struct NewAlertDefaults {
  bool auto_rearm = false;
  bool email = false;                  // the global e-mail default
  std::vector<Uuid> enabled_channels;  // every enabled notification channel, in list order
};

// A new alert: fresh random id, the name, condition and message given, the delivery defaults.
AlertRecord new_alert_record(std::string name, AlertCondition condition, std::string message,
                             const NewAlertDefaults& defaults);

// The alert the editor creates from its form for a click on a button of `direction`; none
// while the form is not ready. Empties the price text (price alerts) and the legs (composites)
// after a creation, as the editor keeps every other text for the next alert.
std::optional<AlertRecord> create_from_form(NewAlertForm& form, std::uint8_t direction, std::int64_t now_ms,
                                            const NewAlertDefaults& defaults);

}  // namespace korvane::windows
