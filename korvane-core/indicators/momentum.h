// Momentum oscillators and the signal-line oscillators.
#pragma once

#include <cstdint>
#include <span>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

// Runs on the series' closes. The first value is at index period; a period of 0, or one not below
// the bar count, gives NaN throughout.
Line compute_rsi(const market::CandleSeries& series, std::uint64_t period);
Line compute_rsi_values(std::span<const float> close, std::uint64_t period);
// %K first, %D second.
IndicatorOutput::Pair compute_stochastic(const market::CandleSeries& series, std::uint64_t k_period,
                                         std::uint64_t d_period, std::uint64_t smooth);
// Works on bare columns so that derived lines can be used as input; the stochastic RSI passes one
// line for all three. high and low must be at least as long as close.
IndicatorOutput::Pair compute_stochastic_columns(std::span<const float> high, std::span<const float> low,
                                                 std::span<const float> close, std::uint64_t k_period,
                                                 std::uint64_t d_period, std::uint64_t smooth);
// k smooths the first line and d averages it into the second, the reverse of the parameter order
// above.
IndicatorOutput::Pair compute_stoch_rsi(const market::CandleSeries& series, std::uint64_t rsi_period,
                                        std::uint64_t stoch_period, std::uint64_t k, std::uint64_t d);
Line compute_cci(const market::CandleSeries& series, std::uint64_t period);
Line compute_williams_r(const market::CandleSeries& series, std::uint64_t period);
Line compute_roc(const market::CandleSeries& series, std::uint64_t period);
// The first value is at index period - 1, one bar earlier than in RSI, ROC and CMO.
Line compute_mfi(const market::CandleSeries& series, std::uint64_t period);
Line compute_cmo(const market::CandleSeries& series, std::uint64_t period);
IndicatorOutput::Macd compute_macd(const market::CandleSeries& series, std::uint64_t fast, std::uint64_t slow,
                                   std::uint64_t signal);
// Same steps as compute_macd, but the difference is a percentage of the slow average, with NaN
// where that average is close to zero.
IndicatorOutput::Macd compute_ppo(const market::CandleSeries& series, std::uint64_t fast, std::uint64_t slow,
                                  std::uint64_t signal);

}  // namespace korvane::indicators
