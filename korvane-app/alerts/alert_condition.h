// What an alert watches: the 42 condition kinds and the small enumerations of their fields.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "korvane-core/kit/uuid.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::alerts {

using market::Timeframe;
using Uuid = kit::Uuid;

// Value-semantic owner of one heap value, so conditions can nest inside conditions and a
// copied record copies the whole tree.
template <class T>
class Box {
 public:
  // Allocates a T at once, so a default box is never null. For Box<AlertCondition> this ends
  // because the default condition is a PriceCross, which holds no box; a first alternative that
  // held one would recurse without end.
  Box() : p_(std::make_unique<T>()) {}
  // The constraint keeps Box itself out. Otherwise copying a non-const Box would prefer this
  // template, with U as Box&, over the copy constructor, which takes a const reference.
  template <class U>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Box>)Box(U&& v)
      : p_(std::make_unique<T>(std::forward<U>(v))) {}  // NOLINT: implicit wrap reads naturally
  // Copies the value into a new allocation, so the two boxes share nothing. The source is
  // dereferenced unchecked and must hold a value.
  Box(const Box& o) : p_(std::make_unique<T>(*o)) {}
  // Steals the value; a moved-from box may only be assigned to or destroyed.
  Box(Box&& o) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) {
      // p_ is null here when this box was moved from; assignment then allocates afresh. Otherwise
      // the existing allocation is reused and the value assigned in place.
      if (p_)
        *p_ = *o;
      else
        p_ = std::make_unique<T>(*o);
    }
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    // Swapping hands this box's old value to the source, which releases it when it is itself
    // destroyed or overwritten. Unlike after move construction, the source is therefore usually
    // not empty, and self-move changes nothing.
    std::swap(p_, o.p_);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  // Compares values, not addresses. If either side is empty, the pointers are compared instead:
  // two empty boxes are equal, and an empty one never equals a full one.
  friend bool operator==(const Box& a, const Box& b) { return a.p_ && b.p_ ? *a.p_ == *b.p_ : a.p_ == b.p_; }

 private:
  // Null after being the source of a move construction, or after a swap with such a box. The
  // dereferencing operators do not check for it.
  std::unique_ptr<T> p_;
};

// The numeric values of these nine enumerations index the text lists in alert_condition.cpp. A new
// enumerator therefore needs its text at the same position there.
enum class CrossDirection : std::uint8_t { Above, Below, Either };
enum class TrendBias : std::uint8_t { Bullish, Bearish, Either };
// Has no Either, unlike TrendBias with its otherwise equal names, so the text "either" gives
// nullopt for this type.
enum class DivergenceKind : std::uint8_t { Bullish, Bearish };
enum class BookSide : std::uint8_t { Bid, Ask, Either };
enum class WallEvent : std::uint8_t { Appears, Vanishes, Either };
enum class SwingSide : std::uint8_t { SwingHighs, SwingLows, Either };
enum class StructureKind : std::uint8_t { Bos, Choch, Either };
// Each session's open comes directly before its close; LondonClose is 3 and maps to
// "london_close".
enum class SessionEdge : std::uint8_t { NyOpen, NyClose, LondonOpen, LondonClose, AsiaOpen, AsiaClose };
enum class CompositeMode : std::uint8_t { AllOf, AnyOf, Sequence };

// Backend row texts of the field enumerations, in declared order.
std::string_view row_text(CrossDirection v);
std::string_view row_text(TrendBias v);
std::string_view row_text(DivergenceKind v);
std::string_view row_text(BookSide v);
std::string_view row_text(WallEvent v);
std::string_view row_text(SwingSide v);
std::string_view row_text(StructureKind v);
std::string_view row_text(SessionEdge v);
std::string_view row_text(CompositeMode v);

// Exact, case-sensitive lookup of a row text.
template <class E>
std::optional<E> enum_from_row_text(std::string_view text);

// Not among the enumerations that have a row_text overload, so row_text and enum_from_row_text
// cannot be used with it.
enum class PnlScopeKind : std::uint8_t { Position, Daily, Total };

struct PnlScope {
  PnlScopeKind kind = PnlScopeKind::Daily;
  Uuid position_id{};  // only meaningful for Position

  static PnlScope position(Uuid id) { return {PnlScopeKind::Position, id}; }
  static PnlScope daily() { return {PnlScopeKind::Daily, {}}; }
  static PnlScope total() { return {PnlScopeKind::Total, {}}; }

  friend bool operator==(const PnlScope& a, const PnlScope& b) {
    // The id counts just for Position: two Daily scopes with different leftover ids are equal.
    // Testing a.kind alone is enough because the kinds have already been found equal.
    return a.kind == b.kind && (a.kind != PnlScopeKind::Position || a.position_id == b.position_id);
  }
};

struct TouchHorizontal {
  double price = 0;
  bool operator==(const TouchHorizontal&) const = default;
};

// Two anchors of a trend line, times in ms since the epoch (UTC).
struct TouchTrendline {
  std::int64_t a1_ts = 0;
  double a1_price = 0;
  std::int64_t a2_ts = 0;
  double a2_price = 0;
  // Anchors are compared in order, so the same line with its two anchors swapped counts as a
  // different shape.
  bool operator==(const TouchTrendline&) const = default;
};

using TouchShape = std::variant<TouchHorizontal, TouchTrendline>;

// Declared early because Composite, CrossAssetTrigger and BarClose contain conditions, while
// AlertCondition's own variant needs those structs complete first.
struct AlertCondition;

// The first alternative of ConditionVariant, so a default AlertCondition is a PriceCross with an
// empty symbol and price 0. It is also the one kind that evaluate_price_alerts tests.
struct PriceCross {
  std::string symbol;
  double price = 0;
  CrossDirection direction = CrossDirection::Above;
  // Prices compare exactly: 12.5 and 12.500001 are different conditions, although a message with
  // two decimals shows 12.50 for both.
  bool operator==(const PriceCross&) const = default;
};
struct IndicatorCross {
  std::string symbol;
  Timeframe tf;
  std::string ind_a;
  std::string ind_b;
  bool operator==(const IndicatorCross&) const = default;
};
struct PercentChange {
  std::string symbol;
  double pct = 0;
  std::uint64_t lookback_bars = 0;
  bool operator==(const PercentChange&) const = default;
};
struct VolumeSpike {
  std::string symbol;
  float multiplier = 0;
  bool operator==(const VolumeSpike&) const = default;
};
struct DrawingTouch {
  std::string symbol;
  // Defaults to the variant's first alternative, a horizontal line at price 0.
  TouchShape shape;
  CrossDirection direction = CrossDirection::Above;
  double tolerance_pct = 0;
  bool operator==(const DrawingTouch&) const = default;
};
struct Expression {
  std::string symbol;
  Timeframe tf;
  // May be empty: the field list gives it an empty fallback for payloads that leave it out, while
  // source has none.
  std::string script_id;
  std::string source;
  bool operator==(const Expression&) const = default;
};
struct IndicatorScriptCross {
  std::string symbol;
  Timeframe tf;
  std::string indicator_id;
  std::uint32_t output_index = 0;
  double level = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const IndicatorScriptCross&) const = default;
};
struct Composite {
  CompositeMode mode = CompositeMode::AllOf;
  // Holds children by value, so composites nest to any depth and copying one copies its subtree. A
  // vector may be declared with an incomplete element type, as AlertCondition is at this point.
  std::vector<AlertCondition> conditions;
  // Unset is a state of its own, distinct from 0, and equality keeps them apart.
  std::optional<std::uint64_t> window_ms;
  // Defined in alert_condition.cpp, where AlertCondition is complete and the children can be
  // compared.
  friend bool operator==(const Composite& a, const Composite& b);
};
struct DeltaCross {
  std::string symbol;
  Timeframe tf;
  double threshold = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const DeltaCross&) const = default;
};
struct CvdDivergence {
  std::string symbol;
  Timeframe tf;
  std::uint64_t lookback_bars = 0;
  DivergenceKind kind = DivergenceKind::Bullish;
  bool operator==(const CvdDivergence&) const = default;
};
struct Absorption {
  std::string symbol;
  double volume_threshold = 0;
  std::uint32_t max_price_move_ticks = 0;
  std::uint64_t window_ms = 0;
  bool operator==(const Absorption&) const = default;
};
struct StackedImbalance {
  std::string symbol;
  Timeframe tf;
  std::uint32_t min_cells = 0;
  float ratio_pct = 0;
  bool operator==(const StackedImbalance&) const = default;
};
struct IcebergRefresh {
  std::string symbol;
  double level_price = 0;
  std::uint32_t refill_count = 0;
  std::uint64_t window_ms = 0;
  bool operator==(const IcebergRefresh&) const = default;
};
struct LiquidityWall {
  std::string symbol;
  BookSide side = BookSide::Bid;
  float multiplier = 0;
  WallEvent event = WallEvent::Appears;
  bool operator==(const LiquidityWall&) const = default;
};
struct SpoofingPattern {
  std::string symbol;
  double min_size = 0;
  std::uint64_t max_lifetime_ms = 0;
  bool operator==(const SpoofingPattern&) const = default;
};
// Separate from LiquiditySweep below: this one works with a book side and a number of levels and
// has no timeframe, while that one has a timeframe and a swing side. Their tags are "sweep" and
// "liquidity_sweep".
struct Sweep {
  std::string symbol;
  BookSide side = BookSide::Bid;
  std::uint32_t min_levels = 0;
  bool operator==(const Sweep&) const = default;
};
struct PocMigration {
  std::string symbol;
  Timeframe tf;
  std::uint32_t min_shift_ticks = 0;
  bool operator==(const PocMigration&) const = default;
};
struct DepthAtLevel {
  std::string symbol;
  double price = 0;
  BookSide side = BookSide::Bid;
  double min_depth = 0;
  CrossDirection direction = CrossDirection::Above;
  std::uint32_t tolerance_ticks = 0;
  bool operator==(const DepthAtLevel&) const = default;
};
// Has two instruments and no symbol member, so condition_symbol files it under leg_a. Swapping the
// legs gives an unequal condition filed under the other instrument.
struct SpreadAlert {
  std::string leg_a;
  std::string leg_b;
  double threshold_pct = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const SpreadAlert&) const = default;
};
// Filed under the leader, not the follower, by condition_symbol.
struct LeadLag {
  std::string leader;
  std::string follower;
  double leader_move_pct = 0;
  std::uint64_t follower_window_ms = 0;
  bool operator==(const LeadLag&) const = default;
};
struct CrossAssetTrigger {
  std::string trigger_sym;
  // Boxed because a condition held directly would make the type contain itself. The nested
  // condition can carry its own symbol, and nothing here ties that to trigger_sym; filing uses
  // watch_sym.
  Box<AlertCondition> trigger_cond;
  std::string watch_sym;
  friend bool operator==(const CrossAssetTrigger& a, const CrossAssetTrigger& b);
};
struct StablecoinDepeg {
  std::string symbol;
  double peg = 0;
  double deviation_pct = 0;
  bool operator==(const StablecoinDepeg&) const = default;
};
struct FundingRateCross {
  std::string symbol;
  double threshold_bps = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const FundingRateCross&) const = default;
};
// Identified by a position rather than an instrument, so condition_symbol returns an empty string.
// The same holds for the kinds below that carry a position, user or order id and no symbol.
struct StopProximity {
  Uuid position_id{};
  std::uint32_t distance_ticks = 0;
  bool operator==(const StopProximity&) const = default;
};
struct PnlThreshold {
  // Starts as Daily, the default of PnlScope, so a position scope must be set explicitly together
  // with its id.
  PnlScope scope;
  double threshold_usd = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const PnlThreshold&) const = default;
};
struct PositionAge {
  Uuid position_id{};
  // Counted in seconds, as is max_wait_seconds in OrderUnfilled, while the window and lifetime
  // fields of the order book kinds are in milliseconds.
  std::uint64_t max_age_seconds = 0;
  bool operator==(const PositionAge&) const = default;
};
struct DailyLossLimit {
  Uuid user_id{};
  double limit_usd = 0;
  bool operator==(const DailyLossLimit&) const = default;
};
struct WinRateDrop {
  Uuid user_id{};
  std::uint32_t lookback_trades = 0;
  float threshold_pct = 0;
  bool operator==(const WinRateDrop&) const = default;
};
struct OrderUnfilled {
  Uuid order_id{};
  std::uint64_t max_wait_seconds = 0;
  bool operator==(const OrderUnfilled&) const = default;
};
struct MarginLevel {
  Uuid user_id{};
  float threshold_pct = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const MarginLevel&) const = default;
};
struct VolatilityRegime {
  std::string symbol;
  Timeframe tf;
  std::uint32_t atr_period = 0;
  float multiplier = 0;
  CrossDirection direction = CrossDirection::Above;
  bool operator==(const VolatilityRegime&) const = default;
};
struct LiquidityDryUp {
  std::string symbol;
  double baseline_depth = 0;
  float drop_pct = 0;
  bool operator==(const LiquidityDryUp&) const = default;
};
struct SessionBoundary {
  SessionEdge session = SessionEdge::NyOpen;
  // Signed, unlike the counts and windows of other kinds, so negative offsets can be stored.
  std::int32_t offset_minutes = 0;
  bool operator==(const SessionBoundary&) const = default;
};
struct OpenInterestSpike {
  std::string symbol;
  std::uint32_t lookback_minutes = 0;
  float spike_pct = 0;
  bool operator==(const OpenInterestSpike&) const = default;
};
// The symbol is its whole content. As that is a column of the row, the plain-field payload of this
// kind has nothing left to carry.
struct FundingFlip {
  std::string symbol;
  bool operator==(const FundingFlip&) const = default;
};
struct CronAlert {
  // Kept as plain text; this type neither parses nor validates the schedule.
  std::string schedule_cron;
  bool operator==(const CronAlert&) const = default;
};
struct CalendarEvent {
  Uuid event_id{};
  std::int32_t offset_minutes = 0;
  bool operator==(const CalendarEvent&) const = default;
};
struct BarClose {
  std::string symbol;
  Timeframe tf;
  // The nested condition may have its own symbol and timeframe. Filing and kind_has_timeframe look
  // at the outer fields, and nothing here makes the two agree.
  Box<AlertCondition> condition;
  friend bool operator==(const BarClose& a, const BarClose& b);
};
struct StructureBreak {
  std::string symbol;
  Timeframe tf;
  // The structure kind, not the AlertKind, although both go by the name kind; the field list also
  // emits it as "kind".
  StructureKind kind = StructureKind::Bos;
  TrendBias direction = TrendBias::Bullish;
  bool operator==(const StructureBreak&) const = default;
};
struct OrderBlockTouch {
  std::string symbol;
  Timeframe tf;
  TrendBias direction = TrendBias::Bullish;
  // 0 in a freshly built struct, but a reader that finds the field absent takes 50 from the field
  // list. FvgFill behaves the same way.
  std::uint32_t lookback_bars = 0;
  bool operator==(const OrderBlockTouch&) const = default;
};
struct FvgFill {
  std::string symbol;
  Timeframe tf;
  TrendBias direction = TrendBias::Bullish;
  std::uint32_t lookback_bars = 0;
  bool operator==(const FvgFill&) const = default;
};
struct LiquiditySweep {
  std::string symbol;
  Timeframe tf;
  SwingSide side = SwingSide::SwingHighs;
  // Likewise 0 when built in code, and 5 when a stored payload leaves it out.
  std::uint32_t lookback_swings = 0;
  bool operator==(const LiquiditySweep&) const = default;
};

// Alternative index = kind number; the order is fixed.
using ConditionVariant =
    std::variant<PriceCross, IndicatorCross, PercentChange, VolumeSpike, DrawingTouch, Expression, IndicatorScriptCross,
                 Composite, DeltaCross, CvdDivergence, Absorption, StackedImbalance, IcebergRefresh, LiquidityWall,
                 SpoofingPattern, Sweep, PocMigration, DepthAtLevel, SpreadAlert, LeadLag, CrossAssetTrigger,
                 StablecoinDepeg, FundingRateCross, StopProximity, PnlThreshold, PositionAge, DailyLossLimit,
                 WinRateDrop, OrderUnfilled, MarginLevel, VolatilityRegime, LiquidityDryUp, SessionBoundary,
                 OpenInterestSpike, FundingFlip, CronAlert, CalendarEvent, BarClose, StructureBreak, OrderBlockTouch,
                 FvgFill, LiquiditySweep>;

inline constexpr std::size_t kAlertKindCount = 42;
// Catches a changed number of kinds but not a changed order. Adding one means updating the
// variant, the count, AlertKind, the kKinds table and the field list.
static_assert(std::variant_size_v<ConditionVariant> == kAlertKindCount);

// Values must match the variant's indices, since kind() casts one to the other: DepthAtLevel is 17
// in both. Two kinds swapped in one list alone would compile and be mislabelled.
enum class AlertKind : std::uint8_t {
  PriceCross,
  IndicatorCross,
  PercentChange,
  VolumeSpike,
  DrawingTouch,
  Expression,
  IndicatorScriptCross,
  Composite,
  DeltaCross,
  CvdDivergence,
  Absorption,
  StackedImbalance,
  IcebergRefresh,
  LiquidityWall,
  SpoofingPattern,
  Sweep,
  PocMigration,
  DepthAtLevel,
  SpreadAlert,
  LeadLag,
  CrossAssetTrigger,
  StablecoinDepeg,
  FundingRateCross,
  StopProximity,
  PnlThreshold,
  PositionAge,
  DailyLossLimit,
  WinRateDrop,
  OrderUnfilled,
  MarginLevel,
  VolatilityRegime,
  LiquidityDryUp,
  SessionBoundary,
  OpenInterestSpike,
  FundingFlip,
  CronAlert,
  CalendarEvent,
  BarClose,
  StructureBreak,
  OrderBlockTouch,
  FvgFill,
  LiquiditySweep,
};

// Wrapping the variant in a struct gives it a name that can be declared ahead, which a recursive
// variant alias could not have.
struct AlertCondition {
  ConditionVariant value;

  AlertCondition() = default;
  // Lets a kind be assigned directly, as in r.condition = PriceCross{...}. Excluding
  // AlertCondition itself leaves copies and moves to the members declared below.
  template <class T>
  requires std::is_constructible_v<ConditionVariant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, AlertCondition>)AlertCondition(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT: any kind converts
  // Out of line: each of these instantiates the variant's machinery for all 42 kinds, which
  // every source holding an alert would otherwise compile again.
  AlertCondition(const AlertCondition&);
  // The source keeps its kind but its contents are moved from, and a nested Box in it may be
  // empty, so assign to it before using it again.
  AlertCondition(AlertCondition&&) noexcept;
  AlertCondition& operator=(const AlertCondition&);
  AlertCondition& operator=(AlertCondition&&) noexcept;
  ~AlertCondition();

  AlertKind kind() const { return static_cast<AlertKind>(value.index()); }

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const AlertCondition& a, const AlertCondition& b);
};

// Backend kind tag ("price_cross") and share-form variant name ("PriceCross") of each kind.
std::string_view kind_tag(AlertKind kind);
std::string_view variant_name(AlertKind kind);
std::optional<AlertKind> kind_from_tag(std::string_view tag);

// Whether a kind carries a timeframe field.
bool kind_has_timeframe(AlertKind kind);

// The instrument the condition is filed under; empty for kinds that watch none.
std::string condition_symbol(const AlertCondition& condition);

}  // namespace korvane::alerts
