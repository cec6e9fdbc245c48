#include "korvane-core/feed/twelvedata/catalog.h"

#include <array>

namespace korvane::twelvedata {
namespace {

constexpr std::array<std::string_view, 7> kStockKeys = {"symbol",   "name",    "currency", "exchange",
                                                        "mic_code", "country", "type"};
constexpr std::array<std::string_view, 6> kEtfKeys = {"symbol", "name", "currency", "exchange", "mic_code", "country"};
constexpr std::array<std::string_view, 4> kCommodityKeys = {"symbol", "name", "category", "description"};
constexpr std::array<std::string_view, 4> kForexKeys = {"symbol", "currency_group", "currency_base", "currency_quote"};

// Every catalog row: a required symbol, then optional texts that the array form must hold.
template <class Row, size_t N, class Fill>
std::expected<Row, JsonError> read_row(const JsonValue& v, JsonSource src, std::string_view name,
                                       const std::array<std::string_view, N>& keys, Fill fill) {
  kit::RecordReader r(v, src, name, N);
  Row row;
  row.symbol = r.field<std::string>(keys[0]);
  std::array<Text, N> rest;
  for (size_t i = 1; i < N; ++i) rest[i] = text(r, keys[i]);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  fill(row, rest);
  return row;
}

template <class Resp>
std::expected<Resp, JsonError> read_resp(const JsonValue& v, JsonSource src, std::string_view name) {
  kit::RecordReader r(v, src, name, 1);
  Resp resp;
  resp.data = r.field<decltype(resp.data)>("data");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

template <class Resp>
auto body_data(std::string_view body) -> std::expected<decltype(Resp{}.data), JsonError> {
  auto resp = kit::read_json_text<Resp>(body);
  if (!resp) return std::unexpected(std::move(resp.error()));
  return std::move(resp->data);
}

template <class Row, size_t N, class Values>
std::string write_rows(const std::vector<Row>& rows, const std::array<std::string_view, N>& keys, Values values) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    const std::array<const std::string*, N> v = values(rows[i]);
    append_text_object(out, keys, v);
  }
  out.push_back(']');
  return out;
}

}  // namespace

std::expected<StockRow, JsonError> json_decode(std::type_identity<StockRow>, const JsonValue& v, JsonSource src) {
  return read_row<StockRow>(v, src, "StockRow", kStockKeys, [](StockRow& r, auto& t) {
    r.name = std::move(t[1]);
    r.currency = std::move(t[2]);
    r.exchange = std::move(t[3]);
    r.mic_code = std::move(t[4]);
    r.country = std::move(t[5]);
    r.type = std::move(t[6]);
  });
}

std::expected<EtfRow, JsonError> json_decode(std::type_identity<EtfRow>, const JsonValue& v, JsonSource src) {
  return read_row<EtfRow>(v, src, "EtfRow", kEtfKeys, [](EtfRow& r, auto& t) {
    r.name = std::move(t[1]);
    r.currency = std::move(t[2]);
    r.exchange = std::move(t[3]);
    r.mic_code = std::move(t[4]);
    r.country = std::move(t[5]);
  });
}

std::expected<CommodityRow, JsonError> json_decode(std::type_identity<CommodityRow>, const JsonValue& v,
                                                   JsonSource src) {
  return read_row<CommodityRow>(v, src, "CommodityRow", kCommodityKeys, [](CommodityRow& r, auto& t) {
    r.name = std::move(t[1]);
    r.category = std::move(t[2]);
    r.description = std::move(t[3]);
  });
}

std::expected<ForexPairRow, JsonError> json_decode(std::type_identity<ForexPairRow>, const JsonValue& v,
                                                   JsonSource src) {
  return read_row<ForexPairRow>(v, src, "ForexPairRow", kForexKeys, [](ForexPairRow& r, auto& t) {
    r.currency_group = std::move(t[1]);
    r.currency_base = std::move(t[2]);
    r.currency_quote = std::move(t[3]);
  });
}

std::expected<StocksResp, JsonError> json_decode(std::type_identity<StocksResp>, const JsonValue& v, JsonSource src) {
  return read_resp<StocksResp>(v, src, "StocksResp");
}
std::expected<EtfsResp, JsonError> json_decode(std::type_identity<EtfsResp>, const JsonValue& v, JsonSource src) {
  return read_resp<EtfsResp>(v, src, "EtfsResp");
}
std::expected<CommoditiesResp, JsonError> json_decode(std::type_identity<CommoditiesResp>, const JsonValue& v,
                                                      JsonSource src) {
  return read_resp<CommoditiesResp>(v, src, "CommoditiesResp");
}
std::expected<ForexResp, JsonError> json_decode(std::type_identity<ForexResp>, const JsonValue& v, JsonSource src) {
  return read_resp<ForexResp>(v, src, "ForexResp");
}

std::expected<std::vector<StockRow>, JsonError> read_stock_row(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<StockRow>>(v, src);
}
std::expected<std::vector<EtfRow>, JsonError> read_etf_row(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<EtfRow>>(v, src);
}
std::expected<std::vector<CommodityRow>, JsonError> read_commodity_row(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<CommodityRow>>(v, src);
}
std::expected<std::vector<ForexPairRow>, JsonError> read_forex_pair_row(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<ForexPairRow>>(v, src);
}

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

std::string write_stock_rows(const std::vector<StockRow>& rows) {
  return write_rows(rows, kStockKeys, [](const StockRow& r) {
    return std::array<const std::string*, 7>{
        &r.symbol,           text_ptr(r.name), text_ptr(r.currency), text_ptr(r.exchange), text_ptr(r.mic_code),
        text_ptr(r.country), text_ptr(r.type)};
  });
}
std::string write_etf_rows(const std::vector<EtfRow>& rows) {
  return write_rows(rows, kEtfKeys, [](const EtfRow& r) {
    return std::array<const std::string*, 6>{
        &r.symbol,          text_ptr(r.name), text_ptr(r.currency), text_ptr(r.exchange), text_ptr(r.mic_code),
        text_ptr(r.country)};
  });
}
std::string write_commodity_rows(const std::vector<CommodityRow>& rows) {
  return write_rows(rows, kCommodityKeys, [](const CommodityRow& r) {
    return std::array<const std::string*, 4>{&r.symbol, text_ptr(r.name), text_ptr(r.category),
                                             text_ptr(r.description)};
  });
}
std::string write_forex_pair_rows(const std::vector<ForexPairRow>& rows) {
  return write_rows(rows, kForexKeys, [](const ForexPairRow& r) {
    return std::array<const std::string*, 4>{&r.symbol, text_ptr(r.currency_group), text_ptr(r.currency_base),
                                             text_ptr(r.currency_quote)};
  });
}

}  // namespace korvane::twelvedata
