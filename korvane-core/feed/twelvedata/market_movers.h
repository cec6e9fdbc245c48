#pragma once
// Rows of the vendor's market movers lists ("/market_movers/...").

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct MoverRow {
  std::string symbol;
  Text name, exchange, mic_code, datetime;
  Figure last, high, low, volume, change, percent_change;
  friend bool operator==(const MoverRow&, const MoverRow&) = default;
};

struct MarketMoversResp {
  std::vector<MoverRow> values;
};

// A whole answer body.
std::expected<MarketMoversResp, JsonError> read_market_movers_resp(std::string_view body);

std::expected<MoverRow, JsonError> json_decode(std::type_identity<MoverRow>, const JsonValue&, JsonSource);
std::expected<MarketMoversResp, JsonError> json_decode(std::type_identity<MarketMoversResp>, const JsonValue&,
                                                       JsonSource);

}  // namespace korvane::twelvedata
