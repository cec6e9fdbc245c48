#pragma once
// Headlines from the public finance search service: one request per symbol (or three market
// indices), merged without repeated links, cut at the requested total, newest first.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_error.h"
#include "korvane-core/net/task.h"

namespace korvane::twelvedata {

struct NewsItem {
  std::string title;
  std::string link;
  std::vector<std::string> related_tickers;
  std::optional<std::string> publisher;
  std::optional<std::string> published;  // RFC 3339, UTC, whole seconds, "+00:00"
  friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

// One item of the answer as read, before the link check.
struct NewsAnswerItem {
  std::string title;
  std::optional<std::string> publisher, link;
  std::optional<std::int64_t> provider_publish_time;
  std::vector<std::string> related_tickers;
};
// The "news" array of an answer body; a missing "news" is an empty list.
std::expected<std::vector<NewsAnswerItem>, std::string> read_news_answer(std::string_view body);

// The search service's scheme and host; tests point it at a double.
std::string news_search_base();
void set_news_search_base(std::string base);

// Milliseconds of "%Y-%m-%d %H:%M:%S" (UTC) or of an RFC 3339 date-time; none otherwise.
std::optional<std::int64_t> news_time_key_ms(std::string_view text);
// The RFC 3339 text of a publish time in seconds; none beyond the calendar's range.
std::optional<std::string> news_published_text(std::int64_t unix_seconds);
// Letters, digits and - . _ ~ stay; every other byte becomes %XX.
std::string percent_encode_query_value(std::string_view text);

// The headlines, sorted newest first. Single failed requests are logged and skipped; when
// every request failed the fetch fails, so a dead service never reads as "no news".
net::Task<std::expected<std::vector<NewsItem>, TwelvedataError>> news_fetch(std::vector<std::string> symbols,
                                                                            std::uint32_t total);

}  // namespace korvane::twelvedata
