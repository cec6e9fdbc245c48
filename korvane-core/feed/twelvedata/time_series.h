#pragma once
// The vendor's time series answer ("/time_series"): meta, bars and status. Bar times stay
// text here; turning bars into candles is the client's business.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct TimeSeriesMeta {
  std::string symbol;
  std::string interval;
  Text currency, exchange, mic_code, exchange_timezone, type;
  friend bool operator==(const TimeSeriesMeta&, const TimeSeriesMeta&) = default;
};

struct TimeSeriesBar {
  std::string datetime;
  Figure open, high, low, close, volume;
  friend bool operator==(const TimeSeriesBar&, const TimeSeriesBar&) = default;
};

struct TimeSeries {
  TimeSeriesMeta meta;
  std::vector<TimeSeriesBar> values;
  Text status;
};

// A whole answer body.
std::expected<TimeSeries, JsonError> read_time_series(std::string_view body);

std::expected<TimeSeriesMeta, JsonError> json_decode(std::type_identity<TimeSeriesMeta>, const JsonValue&, JsonSource);
std::expected<TimeSeriesBar, JsonError> json_decode(std::type_identity<TimeSeriesBar>, const JsonValue&, JsonSource);
std::expected<TimeSeries, JsonError> json_decode(std::type_identity<TimeSeries>, const JsonValue&, JsonSource);

}  // namespace korvane::twelvedata
