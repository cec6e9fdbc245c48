#pragma once
// Binance candle history: native timeframes in concurrent pages of 1000, any other timeframe
// fetched at a native base interval and resampled.
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-core/net/task.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvane::feed {

inline constexpr std::uint64_t kline_page_size = 1000;

bool binance_native_timeframe(market::Timeframe tf);

// Native base and multiple of a non-native timeframe; nothing for native ones and a count of 0.
std::optional<std::pair<market::Timeframe, std::uint64_t>> binance_base_interval(market::Timeframe tf);

// Epoch-aligned buckets of `tf`; only the last output row is merged into.
market::CandleSeries candle_series_resample(const market::CandleSeries& series, market::Timeframe tf);

// A klines reply body (array of arrays) as candles; odd rows read as zeros.
std::expected<market::CandleSeries, std::string> decode_klines(std::string_view body);

net::Task<std::expected<market::CandleSeries, std::string>> binance_klines_page(std::string pair, std::string interval,
                                                                                std::uint64_t limit,
                                                                                std::optional<std::int64_t> end,
                                                                                bool is_futures);

// Up to `limit` candles ending at `end` (or the current bar), oldest first.
net::Task<std::expected<market::CandleSeries, std::string>> binance_klines_paged(std::string symbol,
                                                                                 market::Timeframe tf,
                                                                                 std::uint64_t limit,
                                                                                 std::optional<std::int64_t> end);

// History of any timeframe: native ones paged directly, others resampled from their base.
net::Task<std::expected<market::CandleSeries, std::string>> binance_fetch_candles(std::string symbol,
                                                                                  market::Timeframe tf,
                                                                                  std::uint64_t limit,
                                                                                  std::optional<std::int64_t> end);

}  // namespace korvane::feed
