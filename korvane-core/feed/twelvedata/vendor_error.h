#pragma once
// The vendor plan and the error of every vendor operation.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::twelvedata {

enum class TwelvedataPlan : std::uint8_t { Basic = 0, Grow = 1, Pro = 2, Ultra = 3 };

std::string_view plan_name(TwelvedataPlan plan);
std::uint32_t plan_credits_per_minute(TwelvedataPlan plan);
// "basic", "pro", "ultra" after Unicode lower-casing (no trimming); anything else is Grow.
TwelvedataPlan parse_plan(std::string_view text);

enum class TwelvedataErrorKind : std::uint8_t {
  MissingApiKey,
  Http,
  Api,
  Decode,
  RateLimitExhausted,
  PlanExcludesEndpoint,
};

struct TwelvedataError {
  TwelvedataErrorKind kind = TwelvedataErrorKind::Http;
  std::string text;                            // Http / Decode payload, Api message
  std::uint16_t code = 0;                      // Api
  TwelvedataPlan plan = TwelvedataPlan::Grow;  // PlanExcludesEndpoint

  static TwelvedataError missing_api_key() { return {TwelvedataErrorKind::MissingApiKey, {}, 0, {}}; }
  static TwelvedataError http(std::string t) { return {TwelvedataErrorKind::Http, std::move(t), 0, {}}; }
  static TwelvedataError api(std::uint16_t c, std::string m) { return {TwelvedataErrorKind::Api, std::move(m), c, {}}; }
  static TwelvedataError decode(std::string t) { return {TwelvedataErrorKind::Decode, std::move(t), 0, {}}; }
  static TwelvedataError plan_excludes(TwelvedataPlan p) {
    return {TwelvedataErrorKind::PlanExcludesEndpoint, {}, 0, p};
  }

  // The printed text callers log or show.
  std::string to_string() const;
  friend bool operator==(const TwelvedataError&, const TwelvedataError&) = default;
};

// Whether the error ends a request (true) or is worth another attempt.
bool is_final_vendor_error(const TwelvedataError& e);

}  // namespace korvane::twelvedata
