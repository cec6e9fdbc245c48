#include "korvane-core/feed/twelvedata/market_movers.h"

namespace korvane::twelvedata {

std::expected<MoverRow, JsonError> json_decode(std::type_identity<MoverRow>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "MoverRow", 11);
  MoverRow m;
  m.symbol = r.field<std::string>("symbol");
  m.name = text(r, "name");
  m.exchange = text(r, "exchange");
  m.mic_code = text(r, "mic_code");
  m.datetime = text(r, "datetime");
  m.last = raw(r, "last");
  m.high = raw(r, "high");
  m.low = raw(r, "low");
  m.volume = raw(r, "volume");
  m.change = raw(r, "change");
  m.percent_change = raw(r, "percent_change");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

std::expected<MarketMoversResp, JsonError> json_decode(std::type_identity<MarketMoversResp>, const JsonValue& v,
                                                       JsonSource src) {
  kit::RecordReader r(v, src, "MarketMoversResp", 1);
  MarketMoversResp resp;
  resp.values = r.field<std::vector<MoverRow>>("values");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<std::vector<MoverRow>, JsonError> read_mover_rows(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<MoverRow>>(v, src);
}
std::expected<MarketMoversResp, JsonError> read_market_movers_resp(std::string_view body) {
  return kit::read_json_text<MarketMoversResp>(body);
}

}  // namespace korvane::twelvedata
