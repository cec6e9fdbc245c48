/*
 * Maps plan and error values to names, a per-minute credit count, printed text and a retry
 * verdict, and reads a plan from text. The functions keep no state, and those that take an enum
 * value have a fallback for one outside the enumerators. A plan that is not recognised is treated
 * as Grow in all three plan functions.
 */
#include "korvane-core/feed/twelvedata/vendor_error.h"

#include "korvane-core/kit/utf8.h"

#include <fmt/core.h>

namespace korvane::twelvedata {

std::string_view plan_name(TwelvedataPlan plan) {
  switch (plan) {
    case TwelvedataPlan::Basic:
      return "Basic";
    case TwelvedataPlan::Grow:
      return "Grow";
    case TwelvedataPlan::Pro:
      return "Pro";
    case TwelvedataPlan::Ultra:
      return "Ultra";
  }
  return "Grow";
}

std::uint32_t plan_credits_per_minute(TwelvedataPlan plan) {
  static constexpr std::uint32_t table[4] = {8, 144, 1597, 10946};
  const auto i = static_cast<std::uint8_t>(plan);
  // The enumerator's number is the row, so the table must keep the enum's order: Pro is 2 and
  // gives 1597. A value above 3 takes Grow's 144.
  return i < 4 ? table[i] : table[1];
}

TwelvedataPlan parse_plan(std::string_view text) {
  const std::string lower = kit::to_lower(text);
  if (lower == "basic") return TwelvedataPlan::Basic;
  if (lower == "pro") return TwelvedataPlan::Pro;
  if (lower == "ultra") return TwelvedataPlan::Ultra;
  return TwelvedataPlan::Grow;
}

std::string TwelvedataError::to_string() const {
  switch (kind) {
    case TwelvedataErrorKind::MissingApiKey:
      return "missing TWELVEDATA_API_KEY";
    case TwelvedataErrorKind::Http:
      return fmt::format("http error: {}", text);
    case TwelvedataErrorKind::Api:
      return fmt::format("twelvedata api error {}: {}", code, text);
    case TwelvedataErrorKind::Decode:
      return fmt::format("decode error: {}", text);
    case TwelvedataErrorKind::RateLimitExhausted:
      return "rate limit exceeded after retries";
    case TwelvedataErrorKind::PlanExcludesEndpoint:
      return fmt::format("plan {} does not include this endpoint", plan_name(plan));
  }
  return text;
}

bool is_final_vendor_error(const TwelvedataError& e) {
  switch (e.kind) {
    case TwelvedataErrorKind::MissingApiKey:
      return true;
    case TwelvedataErrorKind::Http:
      return false;
    case TwelvedataErrorKind::Api:
      // A 429 or a 5xx leaves room for another attempt: 503 gives false here, 404 gives true.
      return !(e.code == 429 || (e.code >= 500 && e.code <= 599));
    case TwelvedataErrorKind::Decode:
      return true;
    case TwelvedataErrorKind::RateLimitExhausted:
      return false;
    case TwelvedataErrorKind::PlanExcludesEndpoint:
      return true;
  }
  return true;
}

}  // namespace korvane::twelvedata
