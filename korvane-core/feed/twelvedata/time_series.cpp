/*
 * Reads a time series body into meta, bars and status. The outer list names the members, and the
 * lists of TimeSeriesMeta and TimeSeriesBar decode what lies inside them.
 */
#include "korvane-core/feed/twelvedata/time_series.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::TimeSeriesMeta, "TimeSeriesMeta") {
  v(column("symbol"), row.symbol), v(column("interval"), row.interval), v(nullable("currency"), row.currency),
      v(nullable("exchange"), row.exchange), v(nullable("mic_code"), row.mic_code),
      v(nullable("exchange_timezone"), row.exchange_timezone), v(nullable("type"), row.type);
}
KORVANE_ROW_FIELDS(td::TimeSeriesBar, "TimeSeriesBar") {
  using td::RawFigure;
  // A bar is identified by its datetime, which is a required column. Prices and volume are
  // defaulted figures, so code that uses a bar must test each one first.
  v(column("datetime"), row.datetime), v(defaulted("open"), row.open, RawFigure{}),
      v(defaulted("high"), row.high, RawFigure{}), v(defaulted("low"), row.low, RawFigure{}),
      v(defaulted("close"), row.close, RawFigure{}), v(defaulted("volume"), row.volume, RawFigure{});
}
KORVANE_ROW_FIELDS(td::TimeSeries, "TimeSeries") {
  // Unlike meta and values, status is defaulted, so callers should not count on it being filled.
  v(column("meta"), row.meta), v(column("values"), row.values), v(defaulted("status"), row.status);
}

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(TimeSeriesMeta)
KORVANE_TWELVEDATA_READ_BY_LIST(TimeSeriesBar)
KORVANE_TWELVEDATA_READ_BY_LIST(TimeSeries)

std::expected<TimeSeries, JsonError> read_time_series(std::string_view body) {
  return kit::read_json_text<TimeSeries>(body);
}

}  // namespace korvane::twelvedata
