#include "korvane-core/feed/twelvedata/time_series.h"

namespace korvane::twelvedata {

std::expected<TimeSeriesMeta, JsonError> json_decode(std::type_identity<TimeSeriesMeta>, const JsonValue& v,
                                                     JsonSource src) {
  kit::RecordReader r(v, src, "TimeSeriesMeta", 7);
  TimeSeriesMeta m;
  m.symbol = r.field<std::string>("symbol");
  m.interval = r.field<std::string>("interval");
  m.currency = text(r, "currency");
  m.exchange = text(r, "exchange");
  m.mic_code = text(r, "mic_code");
  m.exchange_timezone = text(r, "exchange_timezone");
  m.type = text(r, "type");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

std::expected<TimeSeriesBar, JsonError> json_decode(std::type_identity<TimeSeriesBar>, const JsonValue& v,
                                                    JsonSource src) {
  kit::RecordReader r(v, src, "TimeSeriesBar", 6);
  TimeSeriesBar b;
  b.datetime = r.field<std::string>("datetime");
  b.open = raw(r, "open");
  b.high = raw(r, "high");
  b.low = raw(r, "low");
  b.close = raw(r, "close");
  b.volume = raw(r, "volume");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return b;
}

std::expected<TimeSeries, JsonError> json_decode(std::type_identity<TimeSeries>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "TimeSeries", 3);
  TimeSeries ts;
  ts.meta = r.field<TimeSeriesMeta>("meta");
  ts.values = r.field<std::vector<TimeSeriesBar>>("values");
  ts.status = trailing_text(r, "status");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return ts;
}

std::expected<TimeSeriesMeta, JsonError> read_time_series_meta(const JsonValue& v, JsonSource src) {
  return kit::decode<TimeSeriesMeta>(v, src);
}
std::expected<std::vector<TimeSeriesBar>, JsonError> read_time_series_bars(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<TimeSeriesBar>>(v, src);
}
std::expected<TimeSeries, JsonError> read_time_series(std::string_view body) {
  return kit::read_json_text<TimeSeries>(body);
}

}  // namespace korvane::twelvedata
