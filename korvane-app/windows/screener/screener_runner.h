#pragma once
// The screener's background scan: quotes the universe in batches of 120, merges them into the
// shared results, then spends daily-bar and statistics requests only on capped candidate lists
// that already pass the other conditions. All effects go through the shared records.
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/windows/screener/screener_model.h"
#include "korvane-core/kit/job.h"
#include "korvane-core/net/runtime.h"

namespace korvane::twelvedata {
struct TwelvedataClient;
}
namespace korvane::relay {
struct BrokerClientState;
}

namespace korvane::windows {

// The quote fields a scan reads.
struct ScreenerQuote {
  std::optional<double> open, close, volume, previous_close, percent_change;
};
using ScreenerQuotes = std::map<std::string, ScreenerQuote>;

// One daily bar, oldest first.
struct ScreenerDailyBar {
  std::optional<double> open, high, low, close, volume;
};

struct ScreenerDailyMetrics {
  double rsi14 = 0, dist_ma50 = 0, rel_vol = 0;
};
// RSI(14), distance from the 50-day average and 20-day relative volume of the newest bar;
// nothing for fewer than 50 bars, a bar without close, or an unusable RSI or average.
std::optional<ScreenerDailyMetrics> screener_metrics(std::span<const ScreenerDailyBar> bars);

// Where a scan gets its data. Errors are display texts.
struct ScreenerSources {
  std::function<net::Task<std::expected<ScreenerQuotes, std::string>>(std::vector<std::string>)> quote_batch;
  std::function<net::Task<std::expected<std::vector<ScreenerDailyBar>, std::string>>(std::string)> daily_bars;
  // The statistics' trailing P/E as answered (maybe absent); the scan decides whether it is usable.
  std::function<net::Task<std::expected<std::optional<double>, std::string>>(std::string)> trailing_pe;
};

struct ScreenerScanInput {
  ScreenerUniverse universe = ScreenerUniverse::SP500Sample;
  std::vector<ScreenerCondition> conditions;  // enabled and disabled
  ScreenerShared shared;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Counts its daily-bar and statistics requests against the universe's size as progress; stops
// at the next request once its job is cancelled.
net::Task<void> screener_runner(ScreenerScanInput input, ScreenerSources sources,
                                kit::JobReporter<ScreenerScanEnd> job);

// The vendor client's requests, or the relay's quote batch and statistics when a relay client
// is given.
ScreenerSources vendor_screener_sources(const twelvedata::TwelvedataClient& client,
                                        std::shared_ptr<relay::BrokerClientState> relay);
// The relay's quote-batch answer: an object of quotes (bad members skipped) or one quote.
std::expected<ScreenerQuotes, std::string> screener_quotes_from_relay(const kit::JsonValue& answer);

}  // namespace korvane::windows
