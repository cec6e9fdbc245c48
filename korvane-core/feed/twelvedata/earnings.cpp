#include "korvane-core/feed/twelvedata/earnings.h"

namespace korvane::twelvedata {

std::expected<EarningsMeta, JsonError> json_decode(std::type_identity<EarningsMeta>, const JsonValue& v,
                                                   JsonSource src) {
  kit::RecordReader r(v, src, "EarningsMeta", 3);
  EarningsMeta m;
  m.symbol = text(r, "symbol");
  m.name = text(r, "name");
  m.currency = text(r, "currency");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

std::expected<EarningsRow, JsonError> json_decode(std::type_identity<EarningsRow>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "EarningsRow", 6);
  EarningsRow row;
  row.date = text(r, "date");
  row.time = text(r, "time");
  row.eps_estimate = raw(r, "eps_estimate");
  row.eps_actual = raw(r, "eps_actual");
  row.difference = raw(r, "difference");
  row.surprise_prc = raw(r, "surprise_prc");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<EarningsResp, JsonError> json_decode(std::type_identity<EarningsResp>, const JsonValue& v,
                                                   JsonSource src) {
  kit::RecordReader r(v, src, "EarningsResp", 2);
  EarningsResp resp;
  resp.meta = r.optional_field<EarningsMeta>("meta");
  resp.earnings = r.field<std::vector<EarningsRow>>("earnings");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<std::optional<EarningsMeta>, JsonError> read_earnings_meta(const JsonValue& v, JsonSource src) {
  return kit::decode<std::optional<EarningsMeta>>(v, src);
}
std::expected<std::vector<EarningsRow>, JsonError> read_earnings_rows(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<EarningsRow>>(v, src);
}
std::expected<EarningsResp, JsonError> read_earnings_resp(std::string_view body) {
  return kit::read_json_text<EarningsResp>(body);
}

}  // namespace korvane::twelvedata
