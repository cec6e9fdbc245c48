#pragma once
// The News panel: headlines for the symbols in its filter (or the market indices), following
// the active chart on request, refreshed every five minutes while shown; a title opens the
// article, "Jump" moves the linked charts to the article's symbol.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/twelvedata/news.h"
#include "korvane-core/kit/job.h"

namespace korvane::twelvedata {
struct TwelvedataRuntime;
}

namespace korvane::windows {

using twelvedata::NewsItem;

struct NewsState {
  std::string symbol_filter;
  bool follow_active_chart = false;
  std::uint32_t headline_count = 50;
  std::optional<std::chrono::steady_clock::time_point> last_fetch;
  std::vector<NewsItem> items;
  // The running fetch; its failure is the panel's error line, kept until a fetch succeeds.
  kit::JobSlot<std::vector<NewsItem>> fetch;
  std::optional<std::string> last_followed_symbol;
  std::optional<std::string> pending_follow_symbol;
  std::chrono::steady_clock::time_point pending_follow_since{};
  // The saved section last read, and the filter and follow flag as last read or stored.
  std::optional<kit::JsonValue> saved_seen;
  std::optional<std::pair<std::string, bool>> saved_values;
};

// Bring the charts chosen for a headline (the news panel's group, else the active chart, else
// every chart) to its symbol when one is given, and its time into view.
struct NewsJump {
  std::int64_t time_ms = 0;
  std::optional<std::string> symbol;
};

inline constexpr const char* kNewsNotConfigured = "Twelvedata API not configured.";

// The filter's symbols: split at commas, trimmed, upper-cased, empty pieces dropped.
std::vector<std::string> news_filter_symbols(std::string_view filter);
// "12s ago", "5m ago", "3h ago", "2d ago", "just now", or "—" without a time.
std::string news_age_text(std::optional<std::int64_t> published_ms, std::int64_t now_ms);
// The fetch: the items, or the failure "News: {}" (the panel keeps its items).
net::Task<void> news_fetch_task(std::vector<std::string> symbols, std::uint32_t total,
                                kit::JobReporter<std::vector<NewsItem>> job);
// Takes what the fetch sent.
void poll_news_fetch(NewsState& st);
// Starts a fetch unless one runs; without a vendor runtime the fetch fails "not configured".
void start_news_fetch(NewsState& st, const twelvedata::TwelvedataRuntime* vendor,
                      std::chrono::steady_clock::time_point now);

void draw_news_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
