#pragma once
// The vendor's instrument catalogs: stocks, ETFs, commodities and forex pairs. Rows are
// read from a response body (read_*_resp) or from the catalog cache's text (read_*_rows),
// and written back as compact text for that cache.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct StockRow {
  std::string symbol;
  Text name;
  Text currency;
  Text exchange;
  Text mic_code;
  Text country;
  Text type;
  friend bool operator==(const StockRow&, const StockRow&) = default;
};

struct EtfRow {
  std::string symbol;
  Text name;
  Text currency;
  Text exchange;
  Text mic_code;
  Text country;
  friend bool operator==(const EtfRow&, const EtfRow&) = default;
};

struct CommodityRow {
  std::string symbol;
  Text name;
  Text category;
  Text description;
  friend bool operator==(const CommodityRow&, const CommodityRow&) = default;
};

struct ForexPairRow {
  std::string symbol;
  Text currency_group;
  Text currency_base;
  Text currency_quote;
  friend bool operator==(const ForexPairRow&, const ForexPairRow&) = default;
};

struct StocksResp {
  std::vector<StockRow> data;
};
struct EtfsResp {
  std::vector<EtfRow> data;
};
struct CommoditiesResp {
  std::vector<CommodityRow> data;
};
struct ForexResp {
  std::vector<ForexPairRow> data;
};

// A whole response body: the `data` list alone.
std::expected<std::vector<StockRow>, JsonError> read_stocks_resp(std::string_view body);
std::expected<std::vector<EtfRow>, JsonError> read_etfs_resp(std::string_view body);
std::expected<std::vector<CommodityRow>, JsonError> read_commodities_resp(std::string_view body);
std::expected<std::vector<ForexPairRow>, JsonError> read_forex_resp(std::string_view body);

// A whole cached text: one list and nothing but white space after it.
std::expected<std::vector<StockRow>, JsonError> read_stock_rows(std::string_view text);
std::expected<std::vector<EtfRow>, JsonError> read_etf_rows(std::string_view text);
std::expected<std::vector<CommodityRow>, JsonError> read_commodity_rows(std::string_view text);
std::expected<std::vector<ForexPairRow>, JsonError> read_forex_pair_rows(std::string_view text);

// Compact text of a list: every field in declared order, absent ones as null.
std::string write_stock_rows(const std::vector<StockRow>& rows);
std::string write_etf_rows(const std::vector<EtfRow>& rows);
std::string write_commodity_rows(const std::vector<CommodityRow>& rows);
std::string write_forex_pair_rows(const std::vector<ForexPairRow>& rows);

std::expected<StockRow, JsonError> json_decode(std::type_identity<StockRow>, const JsonValue& v, JsonSource src);
std::expected<EtfRow, JsonError> json_decode(std::type_identity<EtfRow>, const JsonValue& v, JsonSource src);
std::expected<CommodityRow, JsonError> json_decode(std::type_identity<CommodityRow>, const JsonValue& v,
                                                   JsonSource src);
std::expected<ForexPairRow, JsonError> json_decode(std::type_identity<ForexPairRow>, const JsonValue& v,
                                                   JsonSource src);
std::expected<StocksResp, JsonError> json_decode(std::type_identity<StocksResp>, const JsonValue& v, JsonSource src);
std::expected<EtfsResp, JsonError> json_decode(std::type_identity<EtfsResp>, const JsonValue& v, JsonSource src);
std::expected<CommoditiesResp, JsonError> json_decode(std::type_identity<CommoditiesResp>, const JsonValue& v,
                                                      JsonSource src);
std::expected<ForexResp, JsonError> json_decode(std::type_identity<ForexResp>, const JsonValue& v, JsonSource src);

}  // namespace korvane::twelvedata
