/*
 * Builds and fires warm-up requests at the relay, and turns exchange instrument lists into
 * VenueSymbol rows. prefetch_popular_symbols spawns one task per URL; the tasks share one HTTP
 * client and their outcome reaches only the debug log. The decoders are independent of that: each
 * walks its rows in order, skips those it cannot use and returns the rest, so a bad row shortens
 * the list instead of failing it.
 */
#include "korvane-core/feed/prefetch.h"

#include "korvane-core/net/runtime.h"

#include <spdlog/spdlog.h>
#include "korvane-core/kit/http_status.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/http_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace korvane::feed {

namespace {

std::shared_ptr<spdlog::logger> prefetch_log() {
  static auto l = kit::logger("korvane::prefetch");
  return l;
}

net::HttpClient& prefetch_http_client() {
  static net::HttpClient client;
  return client;
}

// Both texts are taken by value because the spawned coroutine can outlive the loop that started
// it. A failed request ends at debug level, as nothing waits for the answer.
net::Task<void> warmup_coro(std::string url, std::string token) {
  std::vector<net::HttpHeader> headers{{"Authorization", fmt::format("Bearer {}", token)}};
  auto op = prefetch_http_client().get(url, std::move(headers));
  auto res = co_await std::move(op);
  if (!res) {
    prefetch_log()->debug("warmup {} skipped: {}", url, res.error().text);
    co_return;
  }
  prefetch_log()->debug("warmup {} -> {}", url, kit::http_status_text(res->status));
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

std::vector<std::string> prefetch_urls(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::vector<std::string> out;
  // The pair is the outer loop, so the order is BTCUSDT 1h, BTCUSDT 5m, ETHUSDT 1h and so on.
  for (const char* pair : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT"})
    for (const char* iv : {"1h", "5m"})
      out.push_back(fmt::format("{}/v1/klines?symbol={}&interval={}&limit=500&market={}", base, pair, iv, "spot"));
  return out;
}

void prefetch_popular_symbols(net::Runtime& runtime, std::string base, std::string token) {
  if (base.empty() || token.empty()) return;
  for (auto& url : prefetch_urls(base)) {
    // Each task gets its own copy of the token, since the next turn of the loop needs it again.
    std::string t = token;
    runtime.spawn(prefetch_warmup_task(std::move(url), std::move(t)), "prefetch warmup");
  }
}

net::Task<void> prefetch_warmup_task(std::string url, std::string token) {
  return warmup_coro(std::move(url), std::move(token));
}

double decode_tick_size(const kit::JsonValue* v) {
  if (v == nullptr) return 0;
  double tick = 0;
  if (v->is_number()) {
    tick = v->as_f64();
  } else if (v->is_string()) {
    const std::string& text = v->as_string();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), tick);
    // The whole text must be consumed: "0.01" gives 0.01, while "0.01x", a text without digits and
    // an out-of-range number give 0.
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
  }
  // NaN fails the first test and infinity the second.
  return tick > 0 && std::isfinite(tick) ? tick : 0;
}

std::vector<market::VenueSymbol> decode_bybit_instruments(std::span<const kit::JsonValue> elements, bool is_perp) {
  std::vector<market::VenueSymbol> out;
  for (const auto& e : elements) {
    if (!e.is_object()) continue;
    auto symbol = kit::get_opt_string(e, "symbol");
    if (!symbol) continue;
    std::string base = kit::get_opt_string(e, "baseCoin").value_or("");
    auto quote = kit::get_opt_string(e, "quoteCoin");
    if (!quote || base.empty() || !one_of(*quote, {"BTC", "ETH", "USD", "USDT", "USDC"})) continue;
    // A missing status is accepted; only one that is present and not "Trading" drops the row.
    if (auto status = kit::get_opt_string(e, "status"); status && *status != "Trading") continue;
    const kit::JsonValue* price_filter = e.find("priceFilter");
    const double tick =
        price_filter && price_filter->is_object() ? decode_tick_size(price_filter->find("tickSize")) : 0;
    out.push_back({std::move(*symbol), std::move(base), std::move(*quote), is_perp, tick});
  }
  return out;
}

std::vector<market::VenueSymbol> decode_okx_instruments(std::span<const kit::JsonValue> elements, bool is_perp) {
  std::vector<market::VenueSymbol> out;
  for (const auto& e : elements) {
    if (!e.is_object()) continue;
    auto inst = kit::get_opt_string(e, "instId");
    if (!inst) continue;
    // Swaps are read from the contract-value and settlement currencies; each key falls back to its
    // spot field on its own when the swap field is absent.
    const char* base_key = is_perp && e.find("ctValCcy") ? "ctValCcy" : "baseCcy";
    const char* quote_key = is_perp && e.find("settleCcy") ? "settleCcy" : "quoteCcy";
    auto base = kit::get_opt_string(e, base_key);
    auto quote = kit::get_opt_string(e, quote_key);
    // An inverse swap ("BTC-USD-SWAP") is valued in the quote and settles in the base.
    if (is_perp && kit::get_opt_string(e, "ctType") == "inverse" && e.find("ctValCcy") && e.find("settleCcy"))
      std::swap(base, quote);
    // The filter must follow the exchange of base and quote above. For BTC-USD-SWAP, ctValCcy USD
    // and settleCcy BTC are first read as base and quote; after the swap this line sees base BTC
    // and quote USD and judges the right one.
    if (!base || !quote || base->empty() || quote->empty() || market::quote_outside_main_set(*quote)) continue;
    out.push_back({std::move(*inst), std::move(*base), std::move(*quote), is_perp, decode_tick_size(e.find("tickSz"))});
  }
  return out;
}

std::vector<market::VenueSymbol> decode_bitfinex_instruments(std::span<const kit::JsonValue> elements, bool is_perp) {
  std::vector<market::VenueSymbol> out;
  for (const auto& e : elements) {
    if (!e.is_object()) continue;
    auto symbol = kit::get_opt_string(e, "symbol");
    if (!symbol) continue;
    std::string base = kit::get_opt_string(e, "base").value_or("");
    auto quote = kit::get_opt_string(e, "quote");
    if (!quote || base.empty() || !one_of(*quote, {"USD", "UST", "BTC", "ETH", "EUR", "USDC"})) continue;
    // No price step is passed, unlike in the other two decoders.
    out.push_back({std::move(*symbol), std::move(base), std::move(*quote), is_perp});
  }
  return out;
}

}  // namespace korvane::feed
