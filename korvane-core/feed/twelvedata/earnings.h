#pragma once
// The vendor's earnings reports ("/earnings") of one symbol. Read only.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct EarningsMeta {
  Text symbol, name, currency;
  friend bool operator==(const EarningsMeta&, const EarningsMeta&) = default;
};

struct EarningsRow {
  Text date, time;
  Figure eps_estimate, eps_actual, difference, surprise_prc;
  friend bool operator==(const EarningsRow&, const EarningsRow&) = default;
};

struct EarningsResp {
  std::optional<EarningsMeta> meta;
  std::vector<EarningsRow> earnings;
};

// A whole answer body.
std::expected<EarningsResp, JsonError> read_earnings_resp(std::string_view body);

std::expected<EarningsMeta, JsonError> json_decode(std::type_identity<EarningsMeta>, const JsonValue&, JsonSource);
std::expected<EarningsRow, JsonError> json_decode(std::type_identity<EarningsRow>, const JsonValue&, JsonSource);
std::expected<EarningsResp, JsonError> json_decode(std::type_identity<EarningsResp>, const JsonValue&, JsonSource);

}  // namespace korvane::twelvedata
