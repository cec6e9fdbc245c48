#include "korvane-core/feed/twelvedata/symbol_search.h"

namespace korvane::twelvedata {

std::expected<SymbolSearchResult, JsonError> json_decode(std::type_identity<SymbolSearchResult>, const JsonValue& v,
                                                         JsonSource src) {
  kit::RecordReader r(v, src, "SymbolSearchResult", 8);
  SymbolSearchResult s;
  s.symbol = r.field<std::string>("symbol");
  s.instrument_name = text(r, "instrument_name");
  s.exchange = text(r, "exchange");
  s.mic_code = text(r, "mic_code");
  s.exchange_timezone = text(r, "exchange_timezone");
  s.instrument_type = text(r, "instrument_type");
  s.country = text(r, "country");
  s.currency = text(r, "currency");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

std::expected<SymbolSearchResp, JsonError> json_decode(std::type_identity<SymbolSearchResp>, const JsonValue& v,
                                                       JsonSource src) {
  kit::RecordReader r(v, src, "SymbolSearchResp", 1);
  SymbolSearchResp resp;
  resp.data = r.field<std::vector<SymbolSearchResult>>("data");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<std::vector<SymbolSearchResult>, JsonError> read_symbol_search_results(const JsonValue& v,
                                                                                     JsonSource src) {
  return kit::decode<std::vector<SymbolSearchResult>>(v, src);
}

std::expected<std::vector<SymbolSearchResult>, JsonError> read_symbol_search_resp(std::string_view body) {
  auto resp = kit::read_json_text<SymbolSearchResp>(body);
  if (!resp) return std::unexpected(std::move(resp.error()));
  return std::move(resp->data);
}

}  // namespace korvane::twelvedata
