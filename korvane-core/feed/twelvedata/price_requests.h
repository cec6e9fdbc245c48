#pragma once
// Quote, time series and market-state requests, and the clean-up of vendor candle history.
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/quote.h"
#include "korvane-core/feed/twelvedata/time_series.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::twelvedata {

// Index symbols carry a leading "$" in the terminal; the vendor never sees it.
std::string strip_index_prefix(std::string_view symbol);

// --- quotes -----------------------------------------------------------------------------

using QuoteMap = std::unordered_map<std::string, Quote>;

net::Task<std::expected<Quote, TwelvedataError>> fetch_quote(TwelvedataClient client, std::string symbol);
net::Task<std::expected<QuoteMap, TwelvedataError>> fetch_quote_batch(TwelvedataClient client,
                                                                      std::vector<std::string> symbols);

// The batch answer: one quote, or an object keyed by symbol whose bad entries are empty slots.
struct BatchResp {
  std::optional<Quote> single;
  std::vector<std::pair<std::string, std::optional<Quote>>> entries;  // map form, later keys win
};
std::expected<BatchResp, std::string> read_batch_resp(std::string_view body);
// Keys answer entries by the caller's symbols; drops (and logs) the bad ones.
QuoteMap batch_result(const std::vector<std::string>& symbols, BatchResp resp);

// --- time series ------------------------------------------------------------------------

enum class Interval : std::uint8_t {
  Min1,
  Min5,
  Min15,
  Min30,
  Min45,
  H1,
  H2,
  H4,
  H8,
  Day1,
  Week1,
  Month1,
};
std::string_view interval_wire(Interval i);

// Query parameters of a time-series request, in sent order.
QueryParams time_series_params(std::string_view symbol, Interval interval, std::uint32_t count, bool extended,
                               std::optional<std::int64_t> end_ms);

net::Task<std::expected<TimeSeries, TwelvedataError>> fetch_time_series(TwelvedataClient client, std::string symbol,
                                                                        Interval interval, std::uint32_t count,
                                                                        bool extended,
                                                                        std::optional<std::int64_t> end_ms);
net::Task<std::expected<TimeSeries, TwelvedataError>> time_series_request(TwelvedataClient client, std::string symbol,
                                                                          Interval interval, std::uint32_t count,
                                                                          bool extended);

// "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d" as UTC milliseconds; nothing for any other text.
std::optional<std::int64_t> parse_bar_datetime(std::string_view text);

// Bars with a readable time and prices; a bar whose time cannot be read is dropped and logged.
market::CandleSeries time_series_to_bars(const TimeSeries& ts);

// --- history and clean-up ---------------------------------------------------------------

enum class VendorSymbolClass : std::uint8_t { Forex = 0, Commodity = 1, Other = 2 };

std::optional<Interval> interval_for_timeframe(market::Timeframe tf);
VendorSymbolClass classify_vendor_symbol(std::string_view symbol);
void drop_weekend_bars(market::CandleSeries& series, VendorSymbolClass cls);
void clip_outlier_wicks(market::CandleSeries& series, float k);

net::Task<std::expected<market::CandleSeries, std::string>> td_history_request(std::optional<std::int64_t> end,
                                                                               std::string symbol,
                                                                               market::Timeframe timeframe,
                                                                               TwelvedataClient client,
                                                                               std::uint64_t limit);

// --- market state -----------------------------------------------------------------------

struct MarketState {
  std::string name;
  std::string code;
  std::optional<std::string> country;
  bool is_market_open = false;
  std::optional<std::string> time_after_open;
  std::optional<std::string> time_to_open;
  std::optional<std::string> time_to_close;
  friend bool operator==(const MarketState&, const MarketState&) = default;
};

std::expected<MarketState, kit::JsonError> json_decode(std::type_identity<MarketState>, const kit::JsonValue& v,
                                                       kit::JsonSource src);
std::expected<std::vector<MarketState>, kit::JsonError> read_market_states(std::string_view body);
net::Task<std::expected<std::vector<MarketState>, TwelvedataError>> fetch_market_state(TwelvedataClient client);

// "HH:MM:SS" to seconds, each piece with its own sign; unreadable pieces count 0.
std::int64_t parse_hms_seconds(std::string_view text);

}  // namespace korvane::twelvedata
