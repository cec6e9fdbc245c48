#include "korvane-core/feed/twelvedata/market_movers.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::MoverRow, "MoverRow") {
  using td::RawFigure;
  v(column("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange),
      v(nullable("mic_code"), row.mic_code), v(nullable("datetime"), row.datetime),
      v(defaulted("last"), row.last, RawFigure{}), v(defaulted("high"), row.high, RawFigure{}),
      v(defaulted("low"), row.low, RawFigure{}), v(defaulted("volume"), row.volume, RawFigure{}),
      v(defaulted("change"), row.change, RawFigure{}), v(defaulted("percent_change"), row.percent_change, RawFigure{});
}
KORVANE_ROW_FIELDS(td::MarketMoversResp, "MarketMoversResp") { v(column("values"), row.values); }

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(MoverRow)
KORVANE_TWELVEDATA_READ_BY_LIST(MarketMoversResp)

std::expected<MarketMoversResp, JsonError> read_market_movers_resp(std::string_view body) {
  return kit::read_json_text<MarketMoversResp>(body);
}

}  // namespace korvane::twelvedata
