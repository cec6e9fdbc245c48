#include "korvane-core/feed/twelvedata/dividends.h"

namespace korvane::twelvedata {

std::expected<DividendsMeta, JsonError> json_decode(std::type_identity<DividendsMeta>, const JsonValue& v,
                                                    JsonSource src) {
  kit::RecordReader r(v, src, "DividendsMeta", 4);
  DividendsMeta m;
  m.symbol = text(r, "symbol");
  m.name = text(r, "name");
  m.currency = text(r, "currency");
  m.exchange = text(r, "exchange");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

std::expected<DividendRow, JsonError> json_decode(std::type_identity<DividendRow>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "DividendRow", 2);
  DividendRow row;
  row.ex_date = text(r, "ex_date");
  row.amount = raw(r, "amount");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<DividendsResp, JsonError> json_decode(std::type_identity<DividendsResp>, const JsonValue& v,
                                                    JsonSource src) {
  kit::RecordReader r(v, src, "DividendsResp", 2);
  DividendsResp resp;
  resp.meta = r.optional_field<DividendsMeta>("meta");
  resp.dividends = r.field<std::vector<DividendRow>>("dividends");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<SplitsMeta, JsonError> json_decode(std::type_identity<SplitsMeta>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "SplitsMeta", 3);
  SplitsMeta m;
  m.symbol = text(r, "symbol");
  m.name = text(r, "name");
  m.exchange = text(r, "exchange");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

std::expected<SplitRow, JsonError> json_decode(std::type_identity<SplitRow>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "SplitRow", 4);
  SplitRow row;
  row.date = text(r, "date");
  row.from_factor = r.field_with_or("from_factor", Text{}, kit::decode_wire_integer);
  row.to_factor = r.field_with_or("to_factor", Text{}, kit::decode_wire_integer);
  row.split_factor = raw(r, "split_factor");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<SplitsResp, JsonError> json_decode(std::type_identity<SplitsResp>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "SplitsResp", 2);
  SplitsResp resp;
  resp.meta = r.optional_field<SplitsMeta>("meta");
  resp.splits = r.field<std::vector<SplitRow>>("splits");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<std::optional<DividendsMeta>, JsonError> read_dividends_meta(const JsonValue& v, JsonSource src) {
  return kit::decode<std::optional<DividendsMeta>>(v, src);
}
std::expected<std::vector<DividendRow>, JsonError> read_dividend_row(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<DividendRow>>(v, src);
}
std::expected<std::optional<SplitsMeta>, JsonError> read_splits_meta(const JsonValue& v, JsonSource src) {
  return kit::decode<std::optional<SplitsMeta>>(v, src);
}
std::expected<std::vector<SplitRow>, JsonError> read_split_rows(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<SplitRow>>(v, src);
}

std::expected<DividendsResp, JsonError> read_dividends_resp(std::string_view body) {
  return kit::read_json_text<DividendsResp>(body);
}
std::expected<SplitsResp, JsonError> read_splits_resp(std::string_view body) {
  return kit::read_json_text<SplitsResp>(body);
}

}  // namespace korvane::twelvedata
