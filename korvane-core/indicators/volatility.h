// Volatility and trend-strength indicators.
#pragma once

#include <cstdint>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

Line compute_atr(const market::CandleSeries& series, std::uint64_t period);
// std_dev is a count of standard deviations between the middle line and each outer band, not a
// deviation in price units.
IndicatorOutput::Bands compute_bollinger(const market::CandleSeries& series, std::uint64_t period, float std_dev);
// The two windows are independent: period smooths the middle line, atr_period the average true
// range, which multiplier scales into the distance of the bands.
IndicatorOutput::Bands compute_keltner(const market::CandleSeries& series, std::uint64_t period,
                                       std::uint64_t atr_period, float multiplier);
IndicatorOutput::Bands compute_donchian(const market::CandleSeries& series, std::uint64_t period);
Line compute_hist_volatility(const market::CandleSeries& series, std::uint64_t period);
// Serves both the ADX and the DMI kinds.
IndicatorOutput::Adx compute_adx(const market::CandleSeries& series, std::uint64_t period);
// Up first, down second.
IndicatorOutput::Pair compute_aroon(const market::CandleSeries& series, std::uint64_t period);

}  // namespace korvane::indicators
