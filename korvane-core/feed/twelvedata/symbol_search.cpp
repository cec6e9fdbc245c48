/*
 * Reads a symbol search body into a SymbolSearchResp through the field lists, then hands the
 * caller the bare list of hits.
 */
#include "korvane-core/feed/twelvedata/symbol_search.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::SymbolSearchResult, "SymbolSearchResult") {
  // The symbol is a required column stored as a plain string; the other seven fields may be null.
  v(column("symbol"), row.symbol), v(nullable("instrument_name"), row.instrument_name),
      v(nullable("exchange"), row.exchange), v(nullable("mic_code"), row.mic_code),
      v(nullable("exchange_timezone"), row.exchange_timezone), v(nullable("instrument_type"), row.instrument_type),
      v(nullable("country"), row.country), v(nullable("currency"), row.currency);
}
KORVANE_ROW_FIELDS(td::SymbolSearchResp, "SymbolSearchResp") { v(column("data"), row.data); }

namespace korvane::twelvedata {

KORVANE_TWELVEDATA_READ_BY_LIST(SymbolSearchResult)
KORVANE_TWELVEDATA_READ_BY_LIST(SymbolSearchResp)

std::expected<std::vector<SymbolSearchResult>, JsonError> read_symbol_search_resp(std::string_view body) {
  auto resp = kit::read_json_text<SymbolSearchResp>(body);
  if (!resp) return std::unexpected(std::move(resp.error()));
  // A member of a local is not moved implicitly on return, so without std::move the whole list
  // would be copied.
  return std::move(resp->data);
}

}  // namespace korvane::twelvedata
