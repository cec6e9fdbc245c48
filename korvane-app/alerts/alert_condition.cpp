/*
 * Maps condition kinds and the enumerations in their fields to and from text, and holds the
 * comparisons and special members of the nested condition types. Forward lookups index a table by
 * enum value; reverse lookups scan the same table and cast the position back, so table order and
 * enum order must agree. condition_symbol visits the held kind and calls itself for a nested
 * composite. The tables are constant, so no call depends on an earlier one.
 */
#include "korvane-app/alerts/alert_condition.h"

#include <span>

namespace korvane::alerts {

namespace {

using Texts = std::span<const std::string_view>;

// Defines one overload of texts_of per enumeration; the argument's type selects it and its value
// is ignored. The array is static, so the returned span stays valid after the call.
#define KORVANE_ENUM_TEXTS(E, ...)                             \
  Texts texts_of(E) {                                          \
    static constexpr std::string_view texts[] = {__VA_ARGS__}; \
    return texts;                                              \
  }

// A text's position is its enumerator's value: CrossDirection::Below is 1 and gives "below".
// Reordering one side alone still compiles and pairs values with the wrong text.
KORVANE_ENUM_TEXTS(CrossDirection, "above", "below", "either")
KORVANE_ENUM_TEXTS(TrendBias, "bullish", "bearish", "either")
KORVANE_ENUM_TEXTS(DivergenceKind, "bullish", "bearish")
KORVANE_ENUM_TEXTS(BookSide, "bid", "ask", "either")
KORVANE_ENUM_TEXTS(WallEvent, "appears", "vanishes", "either")
KORVANE_ENUM_TEXTS(SwingSide, "swing_highs", "swing_lows", "either")
KORVANE_ENUM_TEXTS(StructureKind, "bos", "choch", "either")
KORVANE_ENUM_TEXTS(SessionEdge, "ny_open", "ny_close", "london_open", "london_close", "asia_open", "asia_close")
KORVANE_ENUM_TEXTS(CompositeMode, "all_of", "any_of", "sequence")

#undef KORVANE_ENUM_TEXTS

struct KindNames {
  std::string_view tag;
  std::string_view variant;
  // True where the kind's own struct has a tf member. It is kept by hand, so it must follow
  // changes to the struct.
  bool has_tf;
};

// Row number equals AlertKind value: "composite" sits at row 7, as AlertKind::Composite does. A
// surplus row fails to compile, but a missing or swapped one does not, so insert here and in the
// enum at the same position.
constexpr std::array<KindNames, kAlertKindCount> kKinds{{
    {"price_cross", "PriceCross", false},
    {"indicator_cross", "IndicatorCross", true},
    {"percent_change", "PercentChange", false},
    {"volume_spike", "VolumeSpike", false},
    {"drawing_touch", "DrawingTouch", false},
    {"expression", "Expression", true},
    {"indicator_script_cross", "IndicatorScriptCross", true},
    {"composite", "Composite", false},
    {"delta_cross", "DeltaCross", true},
    {"cvd_divergence", "CvdDivergence", true},
    {"absorption", "Absorption", false},
    {"stacked_imbalance", "StackedImbalance", true},
    {"iceberg_refresh", "IcebergRefresh", false},
    {"liquidity_wall", "LiquidityWall", false},
    {"spoofing_pattern", "SpoofingPattern", false},
    {"sweep", "Sweep", false},
    {"poc_migration", "PocMigration", true},
    {"depth_at_level", "DepthAtLevel", false},
    {"spread_alert", "SpreadAlert", false},
    {"lead_lag", "LeadLag", false},
    {"cross_asset_trigger", "CrossAssetTrigger", false},
    {"stablecoin_depeg", "StablecoinDepeg", false},
    {"funding_rate_cross", "FundingRateCross", false},
    {"stop_proximity", "StopProximity", false},
    {"pnl_threshold", "PnlThreshold", false},
    {"position_age", "PositionAge", false},
    {"daily_loss_limit", "DailyLossLimit", false},
    {"win_rate_drop", "WinRateDrop", false},
    {"order_unfilled", "OrderUnfilled", false},
    {"margin_level", "MarginLevel", false},
    {"volatility_regime", "VolatilityRegime", true},
    {"liquidity_dry_up", "LiquidityDryUp", false},
    {"session_boundary", "SessionBoundary", false},
    {"open_interest_spike", "OpenInterestSpike", false},
    {"funding_flip", "FundingFlip", false},
    {"cron_alert", "CronAlert", false},
    {"calendar_event", "CalendarEvent", false},
    {"bar_close", "BarClose", true},
    {"structure_break", "StructureBreak", true},
    {"order_block_touch", "OrderBlockTouch", true},
    {"fvg_fill", "FvgFill", true},
    {"liquidity_sweep", "LiquiditySweep", true},
}};

// Detects the member by name, so a new kind with a symbol string needs no branch of its own in
// condition_symbol.
template <class T>
concept HasSymbol = requires(const T& t) {
  { t.symbol } -> std::convertible_to<const std::string&>;
};

}  // namespace

// The body is visible in this source alone, so other sources can link it just for the enumerations
// that KORVANE_ROW_TEXT instantiates below.
template <class E>
std::optional<E> enum_from_row_text(std::string_view text) {
  const Texts texts = texts_of(E{});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// row_text indexes without a range check, so v must be a declared enumerator. A new enumeration
// needs its line in both macro lists and a declaration in the header.
#define KORVANE_ROW_TEXT(E)                                                           \
  std::string_view row_text(E v) { return texts_of(v)[static_cast<std::size_t>(v)]; } \
  template std::optional<E> enum_from_row_text(std::string_view);

KORVANE_ROW_TEXT(CrossDirection)
KORVANE_ROW_TEXT(TrendBias)
KORVANE_ROW_TEXT(DivergenceKind)
KORVANE_ROW_TEXT(BookSide)
KORVANE_ROW_TEXT(WallEvent)
KORVANE_ROW_TEXT(SwingSide)
KORVANE_ROW_TEXT(StructureKind)
KORVANE_ROW_TEXT(SessionEdge)
KORVANE_ROW_TEXT(CompositeMode)

#undef KORVANE_ROW_TEXT

bool operator==(const Composite& a, const Composite& b) {
  // The vectors compare element by element and recurse through nested conditions. Order counts, so
  // [A, B] differs from [B, A] even under AllOf, and an unset window differs from a window of 0.
  return a.mode == b.mode && a.conditions == b.conditions && a.window_ms == b.window_ms;
}

AlertCondition::AlertCondition(const AlertCondition&) = default;
AlertCondition::AlertCondition(AlertCondition&&) noexcept = default;
AlertCondition& AlertCondition::operator=(const AlertCondition&) = default;
AlertCondition& AlertCondition::operator=(AlertCondition&&) noexcept = default;
AlertCondition::~AlertCondition() = default;

bool operator==(const AlertCondition& a, const AlertCondition& b) { return a.value == b.value; }

bool operator==(const CrossAssetTrigger& a, const CrossAssetTrigger& b) {
  // Box compares the nested conditions by value, so two separately built triggers with the same
  // contents are equal.
  return a.trigger_sym == b.trigger_sym && a.trigger_cond == b.trigger_cond && a.watch_sym == b.watch_sym;
}

bool operator==(const BarClose& a, const BarClose& b) {
  return a.symbol == b.symbol && a.tf == b.tf && a.condition == b.condition;
}

std::string_view kind_tag(AlertKind kind) { return kKinds[static_cast<std::size_t>(kind)].tag; }

std::string_view variant_name(AlertKind kind) { return kKinds[static_cast<std::size_t>(kind)].variant; }

// The inverse of kind_tag: "cvd_divergence" matches at row 9, which casts to
// AlertKind::CvdDivergence. An unknown tag gives nullopt, which the caller must handle before
// using the kind.
std::optional<AlertKind> kind_from_tag(std::string_view tag) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i].tag == tag) return static_cast<AlertKind>(i);
  }
  return std::nullopt;
}

bool kind_has_timeframe(AlertKind kind) { return kKinds[static_cast<std::size_t>(kind)].has_tf; }

std::string condition_symbol(const AlertCondition& condition) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (HasSymbol<T>) {
          return c.symbol;
        } else if constexpr (std::is_same_v<T, Composite>) {
          // The first child decides and the later ones are ignored: a composite starting with a
          // SpreadAlert whose leg_a is "BTC" gives "BTC". The empty check is needed because
          // front() on an empty vector is undefined.
          return c.conditions.empty() ? std::string{} : condition_symbol(c.conditions.front());
        } else if constexpr (std::is_same_v<T, SpreadAlert>) {
          return c.leg_a;
        } else if constexpr (std::is_same_v<T, LeadLag>) {
          return c.leader;
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          return c.watch_sym;
        } else {
          return {};
        }
      },
      condition.value);
}

}  // namespace korvane::alerts
