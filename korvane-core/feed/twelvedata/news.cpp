#include "korvane-core/feed/twelvedata/news.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "korvane-core/kit/http_status.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/net/http_client.h"
#include "korvane-core/net/runtime.h"

namespace korvane::twelvedata {

namespace {

std::mutex g_news_base_mu;
std::string g_news_base = "https://query1.finance.yahoo.com";

auto news_log() { return kit::logger("korvane_core::feed::twelvedata::news"); }

std::expected<std::vector<std::string>, kit::JsonError> news_read_tickers(const kit::JsonValue& v,
                                                                          kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<std::string> out;
  for (const kit::JsonValue& e : v.items()) {
    if (!e.is_string()) return std::unexpected(kit::invalid_type(e, src, "a string"));
    out.push_back(e.as_string());
  }
  return out;
}

std::expected<std::optional<std::int64_t>, kit::JsonError> news_read_opt_i64(const kit::JsonValue& v,
                                                                             kit::JsonSource src) {
  if (v.is_null()) return std::optional<std::int64_t>{};
  if (v.kind() == kit::JsonKind::Int) return std::optional<std::int64_t>(v.as_i64());
  if (v.kind() == kit::JsonKind::UInt && v.as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
    return std::optional<std::int64_t>(static_cast<std::int64_t>(v.as_u64()));
  return std::unexpected(kit::invalid_type(v, src, "i64"));
}

struct NewsTickers {
  static auto read(const kit::JsonValue& v, kit::JsonSource src) { return news_read_tickers(v, src); }
};
struct NewsPublishTime {
  static auto read(const kit::JsonValue& v, kit::JsonSource src) { return news_read_opt_i64(v, src); }
};

std::expected<std::vector<NewsAnswerItem>, kit::JsonError> news_read_items(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<NewsAnswerItem> out;
  for (const kit::JsonValue& e : v.items()) {
    auto item = kit::read_record<NewsAnswerItem>(e, src);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

struct NewsItems {
  static auto read(const kit::JsonValue& v, kit::JsonSource src) { return news_read_items(v, src); }
};

// The search service's answer: only its "news" is read.
struct SearchAnswer {
  std::vector<NewsAnswerItem> news;
};

}  // namespace
}  // namespace korvane::twelvedata

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::NewsAnswerItem, "NewsItem") {
  v(defaulted("title"), row.title), v(nullable("publisher"), row.publisher), v(nullable("link"), row.link),
      v(defaulted("provider_publish_time"), row.provider_publish_time, td::NewsPublishTime{}),
      v(defaulted("related_tickers"), row.related_tickers, td::NewsTickers{});
}
KORVANE_ROW_FIELDS(td::SearchAnswer, "SearchAnswer") { v(defaulted("news"), row.news, td::NewsItems{}); }

namespace korvane::twelvedata {

std::expected<std::vector<NewsAnswerItem>, std::string> read_news_answer(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  auto answer = kit::read_record<SearchAnswer>(*v, kit::JsonSource::Text);
  if (!answer) return std::unexpected(answer.error().to_string());
  return std::move(answer->news);
}

std::string news_search_base() {
  std::lock_guard lk(g_news_base_mu);
  return g_news_base;
}

void set_news_search_base(std::string base) {
  std::lock_guard lk(g_news_base_mu);
  g_news_base = std::move(base);
}

std::optional<std::int64_t> news_time_key_ms(std::string_view text) {
  // "YYYY-MM-DD HH:MM:SS" without an offset is UTC.
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':') {
    if (auto t = kit::parse_rfc3339(std::string(text) + "Z")) return t->unix_ms();
  }
  auto t = kit::parse_rfc3339(text);
  if (!t) return std::nullopt;
  return t->unix_ms();
}

std::optional<std::string> news_published_text(std::int64_t unix_seconds) {
  constexpr std::int64_t kLimit = INT64_MAX / 1000;
  if (unix_seconds > kLimit || unix_seconds < -kLimit) return std::nullopt;
  return kit::format_rfc3339_ms(unix_seconds * 1000, kit::Rfc3339Fraction::None, false);
}

std::string percent_encode_query_value(std::string_view text) { return kit::percent_encode(text); }

net::Task<std::expected<std::vector<NewsItem>, TwelvedataError>> news_fetch(std::vector<std::string> symbols,
                                                                            std::uint32_t total) {
  if (symbols.empty()) symbols = {"^GSPC", "^DJI", "^IXIC"};
  const std::uint32_t limit = std::clamp<std::uint32_t>(total, 1, 200);
  const std::uint32_t per_request = std::clamp<std::uint32_t>(limit, 20, 50);
  std::unique_ptr<net::HttpClient> http;
  std::string setup_error;
  try {
    net::HttpClientOptions opts;
    opts.timeout = std::chrono::seconds(10);
    http = std::make_unique<net::HttpClient>(opts);
  } catch (const std::exception& e) {
    setup_error = e.what();
  }
  if (!http) co_return std::unexpected(TwelvedataError::http(setup_error));
  const std::string base = news_search_base();
  std::vector<NewsItem> out;
  std::vector<std::string> taken;
  std::size_t answered = 0;
  std::optional<std::string> last_failure;
  for (const std::string& symbol : symbols) {
    if (out.size() >= limit) break;
    const std::string url = fmt::format("{}/v1/finance/search?q={}&newsCount={}&lang=en-US&region=US", base,
                                        percent_encode_query_value(symbol), per_request);
    std::vector<net::HttpHeader> headers;
    headers.push_back(net::HttpHeader{"User-Agent", "Mozilla/5.0 korvane-terminal/1.0"});
    auto resp = co_await http->get(url, std::move(headers));
    if (!resp) {
      last_failure = resp.error().text;
      news_log()->warn("yahoo news GET {}: {}", symbol, *last_failure);
      continue;
    }
    if (!resp->is_success()) {
      last_failure = kit::http_status_text(resp->status);
      news_log()->warn("yahoo news non-2xx for {}: {}", symbol, *last_failure);
      continue;
    }
    auto items = read_news_answer(resp->body);
    if (!items) {
      last_failure = items.error();
      news_log()->warn("yahoo news decode {}: {}", symbol, items.error());
      continue;
    }
    ++answered;
    for (NewsAnswerItem& it : *items) {
      if (!it.link || std::find(taken.begin(), taken.end(), *it.link) != taken.end()) continue;
      taken.push_back(*it.link);
      NewsItem n{std::move(it.title), *it.link, std::move(it.related_tickers), std::move(it.publisher), std::nullopt};
      if (it.provider_publish_time) n.published = news_published_text(*it.provider_publish_time);
      out.push_back(std::move(n));
      if (out.size() >= limit) break;
    }
  }
  if (answered == 0 && last_failure)
    co_return std::unexpected(TwelvedataError::http("every headline request failed, last: " + *last_failure));
  std::stable_sort(out.begin(), out.end(), [](const NewsItem& a, const NewsItem& b) {
    const std::int64_t ka = a.published ? news_time_key_ms(*a.published).value_or(0) : 0;
    const std::int64_t kb = b.published ? news_time_key_ms(*b.published).value_or(0) : 0;
    return ka > kb;
  });
  co_return out;
}

}  // namespace korvane::twelvedata
