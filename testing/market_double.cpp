#include "testing/market_double.h"

#include <httplib.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "testing/fake_binance.h"
#include "testing/http_server.h"
#include "testing/relay_ws.h"

namespace korvane::testing {

namespace {

using namespace std::chrono_literals;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The price the exchange double's history ends near, by the symbol's base asset.
double base_price(const std::string& symbol) {
  static const std::vector<std::pair<std::string, double>> kBases = {
      {"BTC", 42000.0}, {"ETH", 2200.0}, {"SOL", 100.0}, {"BNB", 300.0}, {"XRP", 0.6}, {"DOGE", 0.08}};
  for (const auto& [prefix, price] : kBases)
    if (symbol.rfind(prefix, 0) == 0) return price;
  return 100.0;
}

// The exchange double's price at t (its history wanders with the minute).
double history_price(double base, std::int64_t t) { return base * (1.0 + 0.001 * static_cast<double>((t / 60'000) % 7)); }

std::string field(const std::string& msg, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  auto at = msg.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  auto end = msg.find('"', at);
  return end == std::string::npos ? std::string() : msg.substr(at, end - at);
}

// Relay REST paths and the exchange paths that answer them.
const std::map<std::string, std::string> kRestPaths = {{"/v1/klines", "klines"},
                                                       {"/v1/agg_trades", "aggTrades"},
                                                       {"/v1/ticker_24h", "ticker/24hr"},
                                                       {"/v1/exchange_info", "exchangeInfo"}};

struct Stream {
  double price = 0;
  double base = 0;
  std::uint64_t depth_id = 1;
};

}  // namespace

struct MarketDouble::Impl {
  FakeBinanceRest exchange;
  TestHttpServer relay_rest;
  FakeRelayWs relay{"tok"};
};

MarketDouble::MarketDouble() : impl_(std::make_unique<Impl>()) {
  FakeBinanceRest& exchange = impl_->exchange;
  exchange.set_now(now_ms());
  for (const char* pair : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT", "XRPUSDT", "DOGEUSDT"})
    exchange.add_symbol(pair, base_price(pair));
  // The relay's REST answers what the exchange double answers.
  impl_->relay_rest.fallback([exchange_base = exchange.base_url()](const RecordedRequest& r) {
    auto path = kRestPaths.find(r.path);
    if (path == kRestPaths.end()) return Reply::json("{}", 404);
    const bool futures = r.param("market").value_or("spot") == "futures";
    httplib::Client client(exchange_base);
    const std::string target = std::string(futures ? "/fapi/v1/" : "/api/v3/") + path->second + "?" + r.query;
    auto res = client.Get(target);
    if (!res) return Reply::json(R"({"error":"exchange double unreachable"})", 502);
    return Reply::json(res->body, res->status);
  });
  player_ = std::thread([this] { play(); });
}

MarketDouble::~MarketDouble() {
  stop_.store(true);
  if (player_.joinable()) player_.join();
}

std::vector<std::pair<std::string, std::string>> MarketDouble::environment() const {
  return {{"KORVANE_EXCHANGE_BASE", impl_->exchange.base_url()},
          {"KORVANE_BROKER_URL", impl_->relay.url()},
          {"KORVANE_BROKER_REST", impl_->relay_rest.base_url()},
          {"KORVANE_BROKER_TOKEN", "tok"}};
}

void MarketDouble::play() {
  FakeBinanceRest& exchange = impl_->exchange;
  FakeRelayWs& relay = impl_->relay;
  TestHttpServer& relay_rest = impl_->relay_rest;
  std::atomic<bool>& stop = stop_;
  std::mt19937_64 rng(7);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::map<std::string, Stream> trades, depth;  // subscribed symbols
  std::vector<std::size_t> seen;                // messages read per connection
  std::int64_t last_depth = 0, last_clear = now_ms();
  std::int64_t last_ts = 0;

  while (!stop.load()) {
    // Subscriptions, from every connection's new messages.
    const std::size_t conns = relay.connections();
    seen.resize(conns, 0);
    for (std::size_t c = 0; c < conns; ++c) {
      const std::vector<std::string> got = relay.received(c);
      for (std::size_t i = seen[c]; i < got.size(); ++i) {
        const std::string op = field(got[i], "op"), ch = field(got[i], "ch"), sym = field(got[i], "sym");
        if (sym.empty() || (ch != "trade" && ch != "depth")) continue;
        auto& set = ch == "trade" ? trades : depth;
        if (op == "subscribe" && !set.contains(sym)) {
          const double base = base_price(sym);
          set[sym] = Stream{history_price(base, now_ms()), base, 1};
        } else if (op == "unsubscribe") {
          set.erase(sym);
        }
      }
      seen[c] = got.size();
    }

    const std::int64_t now = now_ms();
    exchange.set_now(now);
    for (auto& [sym, s] : trades) {
      // A walk held near the history's price, a few prints per tick.
      const double anchor = history_price(s.base, now);
      s.price += 0.00012 * s.base * step(rng) + 0.05 * (anchor - s.price);
      const int prints = 1 + static_cast<int>(unit(rng) * 3);
      for (int k = 0; k < prints; ++k) {
        const std::int64_t ts = std::max(now, last_ts + 1);
        last_ts = ts;
        const bool buy = unit(rng) < 0.5;
        const double size = 0.002 + 0.2 * unit(rng) * unit(rng);
        relay.push(fmt::format(R"({{"ev":"trade","sym":"{}","p":{:.10g},"v":{:.4f},"ts":{},"is_buy":{}}})", sym,
                               s.price + (buy ? 0.01 : -0.01) * s.base / 1000.0, size, ts, buy ? "true" : "false"));
      }
      // Now and then a sweep: quick same-side prints through several levels.
      if (unit(rng) < 0.01) {
        const bool buy = unit(rng) < 0.5;
        const double tick = s.base * 0.00005;
        for (int k = 0; k < 6; ++k) {
          const std::int64_t ts = std::max(now, last_ts + 1);
          last_ts = ts;
          relay.push(fmt::format(R"({{"ev":"trade","sym":"{}","p":{:.10g},"v":{:.4f},"ts":{},"is_buy":{}}})", sym,
                                 s.price + (buy ? k : -k) * tick, 60000.0 / s.base, ts, buy ? "true" : "false"));
        }
      }
    }
    if (now - last_depth >= 250) {
      last_depth = now;
      for (auto& [sym, s] : depth) {
        const double mid = trades.contains(sym) ? trades[sym].price : history_price(s.base, now);
        const double gap = s.base * 0.00003;  // between levels
        std::string bids, asks;
        for (int i = 0; i < 150; ++i) {
          const double off = gap * (i + 1);
          // Resting walls at fixed prices, thinner liquidity in between.
          auto size_at = [&](double price) {
            const double wall = std::fmod(std::floor(price / (gap * 20)), 5.0) == 0.0 ? 6.0 : 0.0;
            return 0.2 + 0.8 * unit(rng) + wall * (0.8 + 0.4 * unit(rng));
          };
          const double bp = mid - off, ap = mid + off;
          bids += fmt::format("{}[{:.10g},{:.4f}]", i ? "," : "", bp, size_at(bp));
          asks += fmt::format("{}[{:.10g},{:.4f}]", i ? "," : "", ap, size_at(ap));
        }
        relay.push(fmt::format(R"({{"ev":"depth_snapshot","sym":"{}","last_id":{},"bids":[{}],"asks":[{}],"ts":{}}})",
                               sym, s.depth_id++, bids, asks, now));
      }
    }
    if (now - last_clear > 60'000) {
      last_clear = now;
      relay_rest.clear_log();
      exchange.server().clear_log();
    }
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace korvane::testing
