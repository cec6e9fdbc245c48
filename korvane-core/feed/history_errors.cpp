#include "korvane-core/feed/history_errors.h"

#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/http_error.h"

#include <fmt/format.h>

#include <array>
#include <initializer_list>

namespace korvane::feed {

namespace {

bool mentions_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

// Status numbers count only as numbers of their own: a URL's millisecond time or id that
// holds "403" or "429" says nothing about the failure.
bool mentions_status(std::string_view text, std::initializer_list<int> codes) {
  for (int c : codes)
    if (net::text_mentions_status(text, c)) return true;
  return false;
}

}  // namespace

std::string history_error_text(std::string_view symbol, std::string_view error) {
  // Only A-Z fold; the order of the checks decides between overlapping words.
  const std::string lower = kit::ascii_lower(error);
  if (mentions_any(lower, {"upgrade", "not available on your", "api credit", "plan", "subscription"}))
    return fmt::format(
        "{}: not available on your data plan.\nTry a different ticker, or upgrade Twelvedata for more markets.",
        symbol);
  if (mentions_status(lower, {401, 403}) || mentions_any(lower, {"permission"}))
    return fmt::format("{}: API key missing or plan too low for this endpoint.", symbol);
  if (mentions_status(lower, {429}))
    return fmt::format("{}: rate limit reached. Pause a few seconds and retry.", symbol);
  if (mentions_status(lower, {404}) || mentions_any(lower, {"data not found"}))
    return fmt::format("{}: no data returned for this symbol / range.", symbol);
  return fmt::format("{}: {}", symbol, error);
}

}  // namespace korvane::feed
