#pragma once
// Candle history of the relay's aggregated instruments ("AGG:" / "AGG-PERP:" symbols).
#include "korvane-core/feed/feed.h"

#include <chrono>

namespace korvane::feed {

inline constexpr std::uint64_t agg_candles_min_limit = 50;
inline constexpr std::uint64_t agg_candles_max_limit = 1500;

// The relay's interval text of a timeframe; nothing for S1, W3, MN1 and custom kinds.
std::optional<std::string_view> agg_interval_text(market::Timeframe tf);

// A "/v1/agg/candles" body as a series; rows without an integer "t" are skipped.
std::expected<market::CandleSeries, std::string> decode_agg_candles(std::string_view body);

class AggFeed final : public Feed {
 public:
  // How long a history request waits for the relay token to appear.
  explicit AggFeed(std::chrono::milliseconds token_wait = std::chrono::seconds(10)) : token_wait_(token_wait) {}

  std::string_view id() const override { return "agg"; }
  std::string_view display_name() const override { return "Aggregated"; }
  FeedCapabilities capabilities() const override { return exchange_capabilities; }
  FeedResult<market::CandleSeries> fetch_candles(std::string symbol, market::Timeframe timeframe, std::uint64_t limit,
                                                 std::optional<std::int64_t> end) const override;
  FeedResult<Ticker24h> fetch_ticker(std::string symbol) const override;
  void spawn_live(std::string symbol, LiveTargets targets, net::Runtime& runtime) const override {}

 private:
  std::chrono::milliseconds token_wait_;
};

}  // namespace korvane::feed
