// One condition of every kind, in kind order, with values that survive a round trip.
#pragma once

#include <vector>

#include "korvane-app/alerts/alert_record.h"

namespace korvane::alerts::testing {

// The text must be a well-formed UUID, since the parse result is dereferenced without a check.
inline Uuid uuid(std::string_view text) { return *Uuid::parse(text); }

// Inline constants, so the sources that include this header share one object per name. Tests
// compare against them and also spell the same ids out in JSON, so both must change together.
inline const Uuid kPosition = uuid("11111111-2222-4333-8444-555555555555");
inline const Uuid kUser = uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
inline const Uuid kOrder = uuid("01234567-89ab-4cde-8f01-23456789abcd");
inline const Uuid kEvent = uuid("fedcba98-7654-4321-8fed-cba987654321");

// The order is part of the contract: the expected table of the field test is matched by position,
// and change_member picks the composite by index 7. Values are chosen to show losses: optional
// counts differ from the reader's fallbacks (60 against 50 bars, 7 against 5 swings), and signed
// fields include negative numbers.
inline std::vector<AlertCondition> one_of_each_kind() {
  using market::TimeframeKind;
  // Two different timeframes, so that a swapped or hard-coded one would not compare equal.
  const Timeframe h1(TimeframeKind::H1), m5(TimeframeKind::M5);
  return {
      PriceCross{"BTCUSDT", 50000.5, CrossDirection::Above},
      IndicatorCross{"ETHUSDT", h1, "rsi:14", "level_below:30"},
      PercentChange{"SOLUSDT", -2.5, 12},
      VolumeSpike{"BTCUSDT", 1.1f},
      DrawingTouch{"ETHUSDT", TouchTrendline{-1000, 1.5, 1700000000000, 2.25}, CrossDirection::Either, 0.5},
      Expression{"BTCUSDT", m5, "script-7", "close > open"},
      IndicatorScriptCross{"BTCUSDT", h1, "my_ind", 2, 70.5, CrossDirection::Below},
      Composite{CompositeMode::Sequence,
                {PriceCross{"BTCUSDT", 1, CrossDirection::Above},
                 IndicatorCross{"ETHUSDT", m5, "macd:12,26,9", "signal_bearish"}},
                60000},
      DeltaCross{"BTCUSDT", m5, -150.25, CrossDirection::Below},
      CvdDivergence{"BTCUSDT", h1, 20, DivergenceKind::Bearish},
      Absorption{"BTCUSDT", 1000.5, 4, 30000},
      StackedImbalance{"BTCUSDT", m5, 3, 300.0f},
      IcebergRefresh{"BTCUSDT", 64000.25, 5, 10000},
      LiquidityWall{"BTCUSDT", BookSide::Ask, 3.5f, WallEvent::Vanishes},
      SpoofingPattern{"BTCUSDT", 25.5, 1500},
      Sweep{"BTCUSDT", BookSide::Either, 6},
      PocMigration{"BTCUSDT", h1, 8},
      DepthAtLevel{"BTCUSDT", 64000, BookSide::Bid, 12.5, CrossDirection::Below, 3},
      SpreadAlert{"BTCUSDT", "ETHUSDT", 1.25, CrossDirection::Above},
      LeadLag{"BTCUSDT", "ETHUSDT", 0.75, 2500},
      CrossAssetTrigger{"BTCUSDT", PriceCross{"BTCUSDT", 70000, CrossDirection::Above}, "SOLUSDT"},
      StablecoinDepeg{"USDCUSDT", 1.0, 0.5},
      FundingRateCross{"BTCUSDT", 7.5, CrossDirection::Above},
      StopProximity{kPosition, 10},
      PnlThreshold{PnlScope::position(kPosition), -250, CrossDirection::Below},
      PositionAge{kPosition, 3600},
      DailyLossLimit{kUser, 500},
      WinRateDrop{kUser, 20, 45.5f},
      OrderUnfilled{kOrder, 120},
      MarginLevel{kUser, 150.0f, CrossDirection::Below},
      VolatilityRegime{"BTCUSDT", h1, 14, 1.5f, CrossDirection::Above},
      LiquidityDryUp{"BTCUSDT", 500000, 40.0f},
      SessionBoundary{SessionEdge::LondonOpen, -30},
      OpenInterestSpike{"BTCUSDT", 15, 5.0f},
      FundingFlip{"BTCUSDT"},
      CronAlert{"0 9 * * 1-5"},
      CalendarEvent{kEvent, -15},
      BarClose{"BTCUSDT", h1, PriceCross{"BTCUSDT", 65000, CrossDirection::Below}},
      StructureBreak{"BTCUSDT", h1, StructureKind::Choch, TrendBias::Bearish},
      OrderBlockTouch{"BTCUSDT", h1, TrendBias::Bullish, 40},
      FvgFill{"BTCUSDT", m5, TrendBias::Either, 60},
      LiquiditySweep{"BTCUSDT", h1, SwingSide::SwingLows, 7},
  };
}

// A value other than the record's default, one per member type of `AlertRecord`.
inline void change_member(Uuid& v) { v = kEvent; }
// Appends, so the result differs from whatever the string held. The quotes and the non-ASCII
// letter make a JSON writer and reader prove their escaping.
inline void change_member(std::string& v) { v += "line \"two\" \u00e9"; }
// Flips the flag, which works for defaults of true and false alike.
inline void change_member(bool& v) { v = !v; }
inline void change_member(std::optional<std::string>& v) { v = "bell"; }
// Two different ids, so a dropped or reordered entry is visible.
inline void change_member(std::vector<Uuid>& v) { v = {kOrder, kPosition}; }
// The last three digits are milliseconds; a conversion to whole seconds would lose the 123.
inline void change_member(std::optional<std::int64_t>& v) { v = 1714566600123; }
// Exercises nesting, an enum mode and the optional window at once.
inline void change_member(AlertCondition& v) { v = one_of_each_kind()[7]; }  // a composite

}  // namespace korvane::alerts::testing
