/*
 * Defines a search hit, the wrapper that mirrors the answer's outer object, and the function that
 * reads a body and returns the hits without the wrapper.
 */
#pragma once
// Hits of the vendor's symbol search ("/symbol_search").

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct SymbolSearchResult {
  std::string symbol;
  // These may be empty. symbol_search_entries turns a missing name or exchange into an empty
  // string and a missing type into "OTHER".
  Text instrument_name, exchange, mic_code, exchange_timezone, instrument_type, country, currency;
  friend bool operator==(const SymbolSearchResult&, const SymbolSearchResult&) = default;
};

struct SymbolSearchResp {
  std::vector<SymbolSearchResult> data;
};

// A whole answer body: the "data" list alone.
std::expected<std::vector<SymbolSearchResult>, JsonError> read_symbol_search_resp(std::string_view body);

std::expected<SymbolSearchResult, JsonError> json_decode(std::type_identity<SymbolSearchResult>, const JsonValue&,
                                                         JsonSource);
std::expected<SymbolSearchResp, JsonError> json_decode(std::type_identity<SymbolSearchResp>, const JsonValue&,
                                                       JsonSource);

}  // namespace korvane::twelvedata
