#pragma once
// Binance trade history: aggregate trades of a span in concurrent time windows with retries,
// and the latest trades in one request.
#include "korvane-core/market/trade_ring.h"
#include "korvane-core/net/task.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::feed {

struct AggTradeRow {
  std::string p;
  std::uint64_t a = 0;
  std::string q;
  bool m = false;
  std::int64_t T = 0;
};

// Nothing for a price or size that does not parse or is not above zero.
std::optional<market::Trade> agg_trade_row_to_trade(AggTradeRow row);

// A JSON array of aggregate-trade rows (all five keys required, none twice).
std::expected<std::vector<AggTradeRow>, std::string> decode_agg_trade_rows(std::string_view body);

struct AggTradesProgress {
  std::atomic<std::uint32_t> total{0};
  std::atomic<std::uint32_t> done{0};
  std::atomic<std::uint32_t> retries{0};
};

inline constexpr std::size_t agg_trades_max_windows_in_flight = 10;
inline constexpr int agg_trades_attempts = 5;
inline constexpr int agg_trades_max_id_pages = 256;

// [start, end) windows of 5, 15 or 55 minutes by the span's length, the last cut at end_ms.
std::vector<std::pair<std::int64_t, std::int64_t>> agg_trade_windows(std::int64_t start_ms, std::int64_t end_ms);

// Whether a failure text is worth another attempt (rate limits, server errors, transport).
bool agg_trades_error_is_retryable(std::string_view text);

net::Task<std::expected<std::vector<market::Trade>, std::string>> binance_agg_trades_window(
    std::string pair, bool is_futures, std::int64_t start_ms, std::int64_t end_ms,
    std::shared_ptr<AggTradesProgress> progress, std::shared_ptr<std::atomic<bool>> abandoned = nullptr);

// Every aggregate trade of [start_ms, end_ms), sorted by time; partial when some windows fail.
net::Task<std::expected<std::vector<market::Trade>, std::string>> binance_agg_trades_windowed(
    std::string symbol, std::int64_t start_ms, std::int64_t end_ms, std::shared_ptr<AggTradesProgress> progress);

// One page of at most 1000 (at least 1) aggregate trades before `end_ms` (exclusive; none: the
// newest), through the relay when configured; sorted by time.
net::Task<std::expected<std::vector<market::Trade>, std::string>> binance_agg_trades_page(
    std::string symbol, std::uint64_t limit, std::optional<std::int64_t> end_ms);

struct RecentTrade {
  std::uint64_t id = 0;
  std::int64_t time = 0;
  float price = 0;
  float qty = 0;
  bool is_buy = false;
};

std::expected<std::vector<RecentTrade>, std::string> decode_recent_trades(std::string_view body);

// Always from Binance itself; the limit is capped at 1000.
net::Task<std::expected<std::vector<RecentTrade>, std::string>> binance_recent_trades(std::string symbol,
                                                                                      std::uint64_t limit);

}  // namespace korvane::feed
