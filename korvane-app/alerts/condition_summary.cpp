/*
 * Builds the one-line text of a condition by visiting its variant and formatting the fields of the
 * held kind. Small helpers turn enums into glyphs or short words, and indicator_cross decodes the
 * string-coded indicator pairs. Composite and bar-close conditions call condition_summary again
 * for what they contain. The glyphs take several bytes each in UTF-8, so the byte length of a
 * summary is not its display width.
 */
#include "korvane-app/alerts/condition_summary.h"

#include <cmath>

#include <fmt/format.h>

#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::alerts {

namespace {

// Shortest text that reads back as the same value, never an exponent.
std::string plain(double v) {
  // NaN and the infinities are named here, so the digit formatter gets finite values.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return kit::format_f64_plain(v);
}

// A float keeps its own shortest digits (1.1, not the widened 1.100000023841858).
std::string plain(float v) {
  // Widening changes neither NaN nor infinity, so the double overload can name them for both
  // types.
  if (!std::isfinite(v)) return plain(static_cast<double>(v));
  return kit::format_f32_plain(v);
}

std::string_view arrow(CrossDirection d) {
  switch (d) {
    case CrossDirection::Above:
      return "▲";
    case CrossDirection::Below:
      return "▼";
    case CrossDirection::Either:
      return "↕";
  }
  // No default case above, so the compiler can warn about an unhandled direction; this return
  // covers a value outside the enum.
  return "↕";
}

std::string_view arrow(TrendBias d) {
  switch (d) {
    case TrendBias::Bullish:
      return "▲";
    case TrendBias::Bearish:
      return "▼";
    case TrendBias::Either:
      return "↕";
  }
  return "↕";
}

// The next three helpers read the same enum but differ in wording, above all for a side that is
// neither bid nor ask: "±" for walls, "book" for sweeps and "depth" for depth alerts.
std::string_view wall_side(BookSide s) { return s == BookSide::Bid ? "bid" : s == BookSide::Ask ? "ask" : "±"; }
std::string_view sweep_side(BookSide s) { return s == BookSide::Bid ? "bids" : s == BookSide::Ask ? "asks" : "book"; }
std::string_view depth_side(BookSide s) { return s == BookSide::Bid ? "bid" : s == BookSide::Ask ? "ask" : "depth"; }
// Depth alerts compare a size with a minimum, so they show comparison signs where price crosses
// show arrows.
std::string_view comparison(CrossDirection d) {
  return d == CrossDirection::Above ? "≥" : d == CrossDirection::Below ? "≤" : "↔";
}
std::string_view wall_event(WallEvent e) {
  return e == WallEvent::Appears ? "+" : e == WallEvent::Vanishes ? "−" : "±";
}
std::string_view swing_side(SwingSide s) {
  return s == SwingSide::SwingHighs ? "high" : s == SwingSide::SwingLows ? "low" : "±";
}
std::string_view structure(StructureKind k) {
  return k == StructureKind::Bos ? "BOS" : k == StructureKind::Choch ? "CHoCH" : "BOS/CHoCH";
}
// The spaces belong to the joiner; the caller adds none.
std::string_view joiner(CompositeMode m) {
  return m == CompositeMode::AllOf ? " ∧ " : m == CompositeMode::AnyOf ? " ∨ " : " → ";
}
std::string_view pnl_scope(const PnlScope& s) {
  return s.kind == PnlScopeKind::Position ? "pos" : s.kind == PnlScopeKind::Daily ? "daily" : "total";
}

std::string tf_label(const Timeframe& tf) { return market::timeframe_label(tf); }

// Indicators arrive as coded strings. An "rsi:" first side with a level code, or a "macd:" first
// side, gets a readable form; other pairs print both codes unchanged around "×".
std::string indicator_cross(const IndicatorCross& c) {
  const std::string& a = c.ind_a;
  const std::string& b = c.ind_b;
  if (a.size() > 3 && a.starts_with("rsi:") && b.size() > 11) {
    // The level follows the prefix and is copied as text: "rsi:14" with "level_above:70" gives
    // "RSI(14) ▲ 70" after the symbol. An RSI paired with something else, such as "ema:9", matches
    // no prefix and falls through to the generic form.
    static constexpr std::pair<std::string_view, std::string_view> kLevels[] = {
        {"level_above:", "▲"}, {"level_below:", "▼"}, {"level_either:", "↕"}};
    for (const auto& [prefix, mark] : kLevels) {
      if (b.starts_with(prefix)) {
        return fmt::format("{} · RSI({}) {} {} [{}]", c.symbol, a.substr(4), mark, b.substr(prefix.size()),
                           tf_label(c.tf));
      }
    }
  }
  if (a.size() >= 5 && a.starts_with("macd:")) {
    // An unknown signal code shows a neutral dot, and the alert still reads as a MACD one.
    std::string_view mark = b == "signal_bullish"   ? "▲"
                            : b == "signal_bearish" ? "▼"
                            : b == "signal_either"  ? "↕"
                                                    : "·";
    return fmt::format("{} · MACD({}) {} [{}]", c.symbol, a.substr(5), mark, tf_label(c.tf));
  }
  return fmt::format("{} · {} × {} [{}]", c.symbol, a, b, tf_label(c.tf));
}

// Zero, negative and NaN tolerances add nothing; 0.25 gives " ±0.25%". The leading space is
// included so that callers can append the result directly.
std::string tolerance_suffix(double pct) { return pct > 0 ? fmt::format(" ±{:.2f}%", pct) : std::string{}; }

}  // namespace

std::string condition_summary(const AlertCondition& condition) {
  // The return type is spelled out because std::visit needs one type for all kinds, and some
  // branches return a literal while others return a string.
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, PriceCross>) {
          // Two fixed decimals: a cross above 100.5 on BTCUSDT reads "BTCUSDT ▲ 100.50".
          return fmt::format("{} {} {:.2f}", c.symbol, arrow(c.direction), c.price);
        } else if constexpr (std::is_same_v<T, IndicatorCross>) {
          return indicator_cross(c);
        } else if constexpr (std::is_same_v<T, PercentChange>) {
          return fmt::format("{} {:.2f}% / {} bars", c.symbol, c.pct, c.lookback_bars);
        } else if constexpr (std::is_same_v<T, VolumeSpike>) {
          return fmt::format("{} · vol × {:.1f}", c.symbol, c.multiplier);
        } else if constexpr (std::is_same_v<T, DrawingTouch>) {
          if (const auto* h = std::get_if<TouchHorizontal>(&c.shape)) {
            return fmt::format("{} · H-line {} {:.2f}{}", c.symbol, arrow(c.direction), h->price,
                               tolerance_suffix(c.tolerance_pct));
          }
          // The two anchor points are left out; a trendline shows its direction and tolerance.
          return fmt::format("{} · Trendline {}{}", c.symbol, arrow(c.direction), tolerance_suffix(c.tolerance_pct));
        } else if constexpr (std::is_same_v<T, Expression>) {
          return fmt::format("{} {} · DSL {}", c.symbol, kit::ascii_lower(market::timeframe_debug_text(c.tf)),
                             c.script_id);
        } else if constexpr (std::is_same_v<T, IndicatorScriptCross>) {
          // The level goes through plain, which keeps its own digits where a fixed format would
          // round them.
          return fmt::format("{} · custom[{}#{}] {} {} [{}]", c.symbol, c.indicator_id, c.output_index,
                             arrow(c.direction), plain(c.level), tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, Composite>) {
          std::string out;
          // The joiner goes before each part but the first, so a and b under AllOf give "a ∧ b". A
          // single part gives just its own text, and an empty list gives an empty string.
          for (std::size_t i = 0; i < c.conditions.size(); ++i) {
            if (i > 0) out += joiner(c.mode);
            out += condition_summary(c.conditions[i]);
          }
          return out;
        } else if constexpr (std::is_same_v<T, DeltaCross>) {
          return fmt::format("{} · Δ {} {:.2f} [{}]", c.symbol, arrow(c.direction), c.threshold, tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, CvdDivergence>) {
          // Every kind other than Bullish shows the down arrow.
          return fmt::format("{} · CVD div {} {}/{}", c.symbol, c.kind == DivergenceKind::Bullish ? "▲" : "▼",
                             c.lookback_bars, tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, Absorption>) {
          return fmt::format("{} · absorption ≥{:.1f}", c.symbol, c.volume_threshold);
        } else if constexpr (std::is_same_v<T, StackedImbalance>) {
          // The percent sign is plain text and the value is not scaled: 3 cells at 300 read
          // "3×300%".
          return fmt::format("{} · stacked imb {}×{:.0f}% [{}]", c.symbol, c.min_cells, c.ratio_pct, tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, IcebergRefresh>) {
          return fmt::format("{} · iceberg {:.2f} × {}", c.symbol, c.level_price, c.refill_count);
        } else if constexpr (std::is_same_v<T, LiquidityWall>) {
          return fmt::format("{} · wall {} {} {:.1f}×", c.symbol, wall_side(c.side), wall_event(c.event), c.multiplier);
        } else if constexpr (std::is_same_v<T, SpoofingPattern>) {
          return fmt::format("{} · spoof ≥{:.1f}", c.symbol, c.min_size);
        } else if constexpr (std::is_same_v<T, Sweep>) {
          // This sweep is told by book side and level count, as in "sweep bids ×3"; LiquiditySweep
          // below also says "sweep" but names a swing side and a timeframe.
          return fmt::format("{} · sweep {} ×{}", c.symbol, sweep_side(c.side), c.min_levels);
        } else if constexpr (std::is_same_v<T, PocMigration>) {
          return fmt::format("{} · POC ±{} [{}]", c.symbol, c.min_shift_ticks, tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, DepthAtLevel>) {
          return fmt::format("{} · {} @ {:.2f} {} {:.2f}", c.symbol, depth_side(c.side), c.price,
                             comparison(c.direction), c.min_depth);
        } else if constexpr (std::is_same_v<T, SpreadAlert>) {
          return fmt::format("{}/{} spread {} {:.2f}%", c.leg_a, c.leg_b, arrow(c.direction), c.threshold_pct);
        } else if constexpr (std::is_same_v<T, LeadLag>) {
          return fmt::format("{} →? {} ({:.2f}% / {}ms)", c.leader, c.follower, c.leader_move_pct,
                             c.follower_window_ms);
        } else if constexpr (std::is_same_v<T, CrossAssetTrigger>) {
          return fmt::format("{} ⇒ {}", c.trigger_sym, c.watch_sym);
        } else if constexpr (std::is_same_v<T, StablecoinDepeg>) {
          // The peg gets four decimals, finer than the deviation: a peg of 1 with 0.5 reads
          // "1.0000 ±0.50%".
          return fmt::format("{} depeg {:.4f} ±{:.2f}%", c.symbol, c.peg, c.deviation_pct);
        } else if constexpr (std::is_same_v<T, FundingRateCross>) {
          return fmt::format("{} funding {} {:.2f}bps", c.symbol, arrow(c.direction), c.threshold_bps);
        } else if constexpr (std::is_same_v<T, StopProximity>) {
          // There is no symbol in front here, nor in the kinds that follow up to the margin level.
          return fmt::format("Stop ≤ {} ticks", c.distance_ticks);
        } else if constexpr (std::is_same_v<T, PnlThreshold>) {
          return fmt::format("{} P&L {} ${:.0f}", pnl_scope(c.scope), arrow(c.direction), c.threshold_usd);
        } else if constexpr (std::is_same_v<T, PositionAge>) {
          return fmt::format("age ≥ {}s", c.max_age_seconds);
        } else if constexpr (std::is_same_v<T, DailyLossLimit>) {
          return fmt::format("daily loss ≥ ${:.0f}", c.limit_usd);
        } else if constexpr (std::is_same_v<T, WinRateDrop>) {
          return fmt::format("win-rate < {:.0f}% / {}", c.threshold_pct, c.lookback_trades);
        } else if constexpr (std::is_same_v<T, OrderUnfilled>) {
          return fmt::format("order unfilled ≥ {}s", c.max_wait_seconds);
        } else if constexpr (std::is_same_v<T, MarginLevel>) {
          return fmt::format("margin {} {:.0f}%", arrow(c.direction), c.threshold_pct);
        } else if constexpr (std::is_same_v<T, VolatilityRegime>) {
          return fmt::format("{} {} ATR({}) {} {}×", c.symbol, tf_label(c.tf), c.atr_period, arrow(c.direction),
                             plain(c.multiplier));
        } else if constexpr (std::is_same_v<T, LiquidityDryUp>) {
          // The minus is part of the text, so drop_pct is expected as a positive size: 40 reads
          // "−40%".
          return fmt::format("{} liquidity −{:.0f}%", c.symbol, c.drop_pct);
        } else if constexpr (std::is_same_v<T, SessionBoundary>) {
          if (c.offset_minutes == 0) return fmt::format("session {}", row_text(c.session));
          // The "+" in the format prints a sign for positive offsets too: 15 gives "(+15m)" and
          // -15 gives "(-15m)".
          return fmt::format("session {} ({:+}m)", row_text(c.session), c.offset_minutes);
        } else if constexpr (std::is_same_v<T, OpenInterestSpike>) {
          return fmt::format("{} OI ≥{:.0f}%/{}m", c.symbol, c.spike_pct, c.lookback_minutes);
        } else if constexpr (std::is_same_v<T, FundingFlip>) {
          return fmt::format("{} funding flip", c.symbol);
        } else if constexpr (std::is_same_v<T, CronAlert>) {
          return fmt::format("cron {}", c.schedule_cron);
        } else if constexpr (std::is_same_v<T, CalendarEvent>) {
          if (c.offset_minutes == 0) return "calendar @ event";
          if (c.offset_minutes > 0) return fmt::format("calendar +{}m", c.offset_minutes);
          // The minus is written by the format, so the offset is negated first: -30 gives
          // "calendar -30m". It is widened before that because the lowest 32-bit value has no
          // positive counterpart in 32 bits.
          return fmt::format("calendar -{}m", -static_cast<std::int64_t>(c.offset_minutes));
        } else if constexpr (std::is_same_v<T, BarClose>) {
          // The inner summary is added whole, including its own symbol, so the symbol can appear
          // twice in one line.
          return fmt::format("{} · {} close · {}", c.symbol, tf_label(c.tf), condition_summary(*c.condition));
        } else if constexpr (std::is_same_v<T, StructureBreak>) {
          return fmt::format("{} · {} {} [{}]", c.symbol, structure(c.kind), arrow(c.direction), tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, OrderBlockTouch>) {
          return fmt::format("{} · OB {} [{}]", c.symbol, arrow(c.direction), tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, FvgFill>) {
          return fmt::format("{} · FVG {} [{}]", c.symbol, arrow(c.direction), tf_label(c.tf));
        } else if constexpr (std::is_same_v<T, LiquiditySweep>) {
          return fmt::format("{} · sweep {} [{}]", c.symbol, swing_side(c.side), tf_label(c.tf));
        } else {
          // The condition depends on T, so it fails only when this branch is instantiated. A new
          // kind added to the variant therefore does not compile until it has a branch above.
          static_assert(sizeof(T) == 0, "every kind has a summary");
        }
      },
      condition.value);
}

}  // namespace korvane::alerts
