#pragma once
// The vendor's company profile ("/profile"): texts and one plain integer head count.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

struct CompanyProfile {
  Text symbol, name, exchange, mic_code, sector, industry;
  std::optional<uint64_t> employees;
  Text website, description, type, CEO, address, city, zip, state, country, phone;
  friend bool operator==(const CompanyProfile&, const CompanyProfile&) = default;
};

// A whole answer body: one profile and nothing but white space after it.
std::expected<CompanyProfile, JsonError> read_company_profile(std::string_view body);

std::expected<CompanyProfile, JsonError> json_decode(std::type_identity<CompanyProfile>, const JsonValue&, JsonSource);

}  // namespace korvane::twelvedata
