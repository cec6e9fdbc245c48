/*
 * Reads instrument catalogs from JSON text into typed rows and writes such rows back as compact
 * JSON. The field tables serve both directions, so a key written is the key read. A response body
 * is an object whose rows sit under data, and body_data unwraps it; cached text is the bare list
 * and is read straight into a vector. The public functions only pick the row type for these shared
 * paths.
 */
#include "korvane-core/feed/twelvedata/catalog.h"

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

// Every catalog row: a required symbol, then optional texts that the array form must hold.
KORVANE_ROW_FIELDS(td::StockRow, "StockRow") {
  v(column("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("currency"), row.currency),
      v(nullable("exchange"), row.exchange), v(nullable("mic_code"), row.mic_code), v(nullable("country"), row.country),
      v(nullable("type"), row.type);
}
KORVANE_ROW_FIELDS(td::EtfRow, "EtfRow") {
  v(column("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("currency"), row.currency),
      v(nullable("exchange"), row.exchange), v(nullable("mic_code"), row.mic_code), v(nullable("country"), row.country);
}
KORVANE_ROW_FIELDS(td::CommodityRow, "CommodityRow") {
  v(column("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("category"), row.category),
      v(nullable("description"), row.description);
}
KORVANE_ROW_FIELDS(td::ForexPairRow, "ForexPairRow") {
  v(column("symbol"), row.symbol), v(nullable("currency_group"), row.currency_group),
      v(nullable("currency_base"), row.currency_base), v(nullable("currency_quote"), row.currency_quote);
}
// The wrapper's data is declared with column, as symbol is in the rows, so a body without it is an
// error and not an empty catalog.
KORVANE_ROW_FIELDS(td::StocksResp, "StocksResp") { v(column("data"), row.data); }
KORVANE_ROW_FIELDS(td::EtfsResp, "EtfsResp") { v(column("data"), row.data); }
KORVANE_ROW_FIELDS(td::CommoditiesResp, "CommoditiesResp") { v(column("data"), row.data); }
KORVANE_ROW_FIELDS(td::ForexResp, "ForexResp") { v(column("data"), row.data); }

namespace korvane::twelvedata {
namespace {

// The return type follows the wrapper's data member, so one template serves all four catalogs. The
// list is moved out and the rest of the wrapper is dropped.
template <class Resp>
auto body_data(std::string_view body) -> std::expected<decltype(Resp{}.data), JsonError> {
  auto resp = kit::read_json_text<Resp>(body);
  if (!resp) return std::unexpected(std::move(resp.error()));
  return std::move(resp->data);
}

// [{"key":"text",...},...] in the list's order without white space; an absent text as null.
template <class Row>
std::string write_rows(const std::vector<Row>& rows) {
  // An empty list gives []. One commodity with symbol XAU, name Gold and nothing else gives
  // [{"symbol":"XAU","name":"Gold","category":null,"description":null}].
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('{');
    bool first = true;
    // The visit follows the row's field table, so the order there is the order of the keys in the
    // text. A field added to the table is written with no change here, provided it is a Text or a
    // std::string.
    kit::RowFields<Row>::visit(rows[i], [&](const kit::Column& c, const auto& m) {
      if (!first) out.push_back(',');
      first = false;
      kit::append_json_string(out, c.name);
      out.push_back(':');
      const std::string* text = nullptr;
      // The choice must be made at compile time: an optional Text is dereferenced, which would not
      // compile for the plain string symbol. A null pointer afterwards means an absent text; an
      // empty but present one is still written as a string.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, Text>)
        text = m ? &*m : nullptr;
      else
        text = &m;
      if (text)
        kit::append_json_string(out, *text);
      else
        out += "null";
    });
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace

KORVANE_TWELVEDATA_READ_BY_LIST(StockRow)
KORVANE_TWELVEDATA_READ_BY_LIST(EtfRow)
KORVANE_TWELVEDATA_READ_BY_LIST(CommodityRow)
KORVANE_TWELVEDATA_READ_BY_LIST(ForexPairRow)
KORVANE_TWELVEDATA_READ_BY_LIST(StocksResp)
KORVANE_TWELVEDATA_READ_BY_LIST(EtfsResp)
KORVANE_TWELVEDATA_READ_BY_LIST(CommoditiesResp)
KORVANE_TWELVEDATA_READ_BY_LIST(ForexResp)

std::expected<std::vector<StockRow>, JsonError> read_stocks_resp(std::string_view body) {
  return body_data<StocksResp>(body);
}
std::expected<std::vector<EtfRow>, JsonError> read_etfs_resp(std::string_view body) {
  return body_data<EtfsResp>(body);
}
std::expected<std::vector<CommodityRow>, JsonError> read_commodities_resp(std::string_view body) {
  return body_data<CommoditiesResp>(body);
}
std::expected<std::vector<ForexPairRow>, JsonError> read_forex_resp(std::string_view body) {
  return body_data<ForexResp>(body);
}

// The four cache readers take what the matching write functions give. A response body does not fit
// here, since its top level is an object and not a list.
std::expected<std::vector<StockRow>, JsonError> read_stock_rows(std::string_view text) {
  return kit::read_json_text<std::vector<StockRow>>(text);
}
std::expected<std::vector<EtfRow>, JsonError> read_etf_rows(std::string_view text) {
  return kit::read_json_text<std::vector<EtfRow>>(text);
}
std::expected<std::vector<CommodityRow>, JsonError> read_commodity_rows(std::string_view text) {
  return kit::read_json_text<std::vector<CommodityRow>>(text);
}
std::expected<std::vector<ForexPairRow>, JsonError> read_forex_pair_rows(std::string_view text) {
  return kit::read_json_text<std::vector<ForexPairRow>>(text);
}

// Absent texts are written as null, which the nullable fields read back as absent, so a list
// survives the round trip.
std::string write_stock_rows(const std::vector<StockRow>& rows) { return write_rows(rows); }
std::string write_etf_rows(const std::vector<EtfRow>& rows) { return write_rows(rows); }
std::string write_commodity_rows(const std::vector<CommodityRow>& rows) { return write_rows(rows); }
std::string write_forex_pair_rows(const std::vector<ForexPairRow>& rows) { return write_rows(rows); }

}  // namespace korvane::twelvedata
