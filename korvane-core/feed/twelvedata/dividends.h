#pragma once
// The vendor's dividend history ("/dividends") and stock splits ("/splits") of one symbol.
// Read from the answer text; no writer.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct DividendsMeta {
  Text symbol, name, currency, exchange;
  friend bool operator==(const DividendsMeta&, const DividendsMeta&) = default;
};

struct DividendRow {
  Text ex_date;
  Figure amount;
  friend bool operator==(const DividendRow&, const DividendRow&) = default;
};

struct DividendsResp {
  std::optional<DividendsMeta> meta;
  std::vector<DividendRow> dividends;
};

struct SplitsMeta {
  Text symbol, name, exchange;
  friend bool operator==(const SplitsMeta&, const SplitsMeta&) = default;
};

struct SplitRow {
  Text date;
  // The two sides of the ratio, as text whether the vendor sent a number or a text.
  Text from_factor, to_factor;
  Figure split_factor;
  friend bool operator==(const SplitRow&, const SplitRow&) = default;
};

struct SplitsResp {
  std::optional<SplitsMeta> meta;
  std::vector<SplitRow> splits;
};

// A whole answer body.
std::expected<DividendsResp, JsonError> read_dividends_resp(std::string_view body);
std::expected<SplitsResp, JsonError> read_splits_resp(std::string_view body);

std::expected<DividendsMeta, JsonError> json_decode(std::type_identity<DividendsMeta>, const JsonValue&, JsonSource);
std::expected<DividendRow, JsonError> json_decode(std::type_identity<DividendRow>, const JsonValue&, JsonSource);
std::expected<DividendsResp, JsonError> json_decode(std::type_identity<DividendsResp>, const JsonValue&, JsonSource);
std::expected<SplitsMeta, JsonError> json_decode(std::type_identity<SplitsMeta>, const JsonValue&, JsonSource);
std::expected<SplitRow, JsonError> json_decode(std::type_identity<SplitRow>, const JsonValue&, JsonSource);
std::expected<SplitsResp, JsonError> json_decode(std::type_identity<SplitsResp>, const JsonValue&, JsonSource);

}  // namespace korvane::twelvedata
