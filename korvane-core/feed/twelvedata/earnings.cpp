#include "korvane-core/feed/twelvedata/earnings.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::EarningsMeta, "EarningsMeta") {
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("currency"), row.currency);
}
KORVANE_ROW_FIELDS(td::EarningsRow, "EarningsRow") {
  using td::RawFigure;
  v(nullable("date"), row.date), v(nullable("time"), row.time),
      v(defaulted("eps_estimate"), row.eps_estimate, RawFigure{}),
      v(defaulted("eps_actual"), row.eps_actual, RawFigure{}), v(defaulted("difference"), row.difference, RawFigure{}),
      v(defaulted("surprise_prc"), row.surprise_prc, RawFigure{});
}
KORVANE_ROW_FIELDS(td::EarningsResp, "EarningsResp") {
  v(nullable("meta"), row.meta), v(column("earnings"), row.earnings);
}

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(EarningsMeta)
KORVANE_TWELVEDATA_READ_BY_LIST(EarningsRow)
KORVANE_TWELVEDATA_READ_BY_LIST(EarningsResp)

std::expected<EarningsResp, JsonError> read_earnings_resp(std::string_view body) {
  return kit::read_json_text<EarningsResp>(body);
}

}  // namespace korvane::twelvedata
