#include "korvane-core/feed/twelvedata/dividends.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::DividendsMeta, "DividendsMeta") {
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("currency"), row.currency),
      v(nullable("exchange"), row.exchange);
}
KORVANE_ROW_FIELDS(td::DividendRow, "DividendRow") {
  v(nullable("ex_date"), row.ex_date), v(defaulted("amount"), row.amount, td::RawFigure{});
}
KORVANE_ROW_FIELDS(td::DividendsResp, "DividendsResp") {
  v(nullable("meta"), row.meta), v(column("dividends"), row.dividends);
}
KORVANE_ROW_FIELDS(td::SplitsMeta, "SplitsMeta") {
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("exchange"), row.exchange);
}
KORVANE_ROW_FIELDS(td::SplitRow, "SplitRow") {
  v(nullable("date"), row.date), v(defaulted("from_factor"), row.from_factor, td::WireInteger{}),
      v(defaulted("to_factor"), row.to_factor, td::WireInteger{}),
      v(defaulted("split_factor"), row.split_factor, td::RawFigure{});
}
KORVANE_ROW_FIELDS(td::SplitsResp, "SplitsResp") { v(nullable("meta"), row.meta), v(column("splits"), row.splits); }

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(DividendsMeta)
KORVANE_TWELVEDATA_READ_BY_LIST(DividendRow)
KORVANE_TWELVEDATA_READ_BY_LIST(DividendsResp)
KORVANE_TWELVEDATA_READ_BY_LIST(SplitsMeta)
KORVANE_TWELVEDATA_READ_BY_LIST(SplitRow)
KORVANE_TWELVEDATA_READ_BY_LIST(SplitsResp)

std::expected<DividendsResp, JsonError> read_dividends_resp(std::string_view body) {
  return kit::read_json_text<DividendsResp>(body);
}
std::expected<SplitsResp, JsonError> read_splits_resp(std::string_view body) {
  return kit::read_json_text<SplitsResp>(body);
}

}  // namespace korvane::twelvedata
