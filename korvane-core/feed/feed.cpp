/*
 * Supplies what the feeds have in common: default Feed methods, empty live structures, the trade
 * tape's running sums and the registry that picks a feed for a symbol. Routing tries the override
 * table first, then the market's rule for the symbol, then the registry's default id. The override
 * table has its own lock but the map of feeds has none, so registration must not run alongside
 * lookups.
 */
#include "korvane-core/feed/feed.h"

#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/runtime.h"

#include <cstdlib>

namespace korvane::feed {

TradeTape trade_tape_new() { return TradeTape{}; }

void trade_tape_push(TradeTape& tape, const TapeTrade& trade) {
  if (tape.trades.size() >= trade_tape_capacity) {
    // The oldest trade leaves the sum of its own side before pop_back, which ends the life of this
    // reference. On a full tape with a buy volume of 12, evicting a buy of 2 and pushing a sell of
    // 3 leaves 10 and adds 3 to the sell side.
    const TapeTrade& old = tape.trades.back();
    if (old.is_buy)
      tape.buy_volume -= old.size;
    else
      tape.sell_volume -= old.size;
    tape.trades.pop_back();
  }
  if (trade.is_buy)
    tape.buy_volume += trade.size;
  else
    tape.sell_volume += trade.size;
  tape.trades.push_front(trade);
}

LiveTargets live_targets_new() {
  LiveTargets t;
  t.series = make_locked<market::CandleSeries>();
  // The optional starts empty, meaning no quote yet; the shared mutex lets readers overlap.
  t.latest_quote = std::make_shared<Locked<std::optional<Ticker24h>, std::shared_mutex>>();
  t.trade_ring = market::trade_ring_new();
  t.order_book = make_locked<market::OrderBook>();
  t.trade_tape = make_locked<TradeTape>();
  return t;
}

namespace {

FeedResult<void> done_now() { co_return std::expected<void, std::string>{}; }

}  // namespace

FeedResult<market::CandleSeries> Feed::fetch_candles_via(std::string symbol, market::Timeframe timeframe,
                                                         std::uint64_t limit, std::optional<std::int64_t> end,
                                                         bool /*option*/) const {
  return fetch_candles(std::move(symbol), timeframe, limit, end);
}

FeedResult<void> Feed::load_recent_trades(std::string /*symbol*/, SharedTradeTape /*tape*/) const { return done_now(); }

// " btcusdt : TD ,AAPL:other" yields the single entry BTCUSDT -> twelvedata. A symbol listed twice
// keeps its last accepted feed.
FeedOverrides parse_feed_overrides(std::string_view value) {
  FeedOverrides out;
  std::size_t pos = 0;
  // The last piece sets pos to size + 1, which ends the loop. After a trailing comma pos equals
  // size, where substr is still valid and gives an empty piece.
  while (pos <= value.size()) {
    const std::size_t comma = value.find(',', pos);
    const std::string_view piece_raw =
        value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    pos = comma == std::string_view::npos ? value.size() + 1 : comma + 1;

    const std::string_view piece = kit::trim(piece_raw);
    if (piece.empty()) continue;
    // The first colon splits the piece, so "X:Y:td" has the value "Y:td" and is skipped.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = kit::to_upper(kit::trim(piece.substr(0, colon)));
    const std::string_view val_raw = kit::trim(piece.substr(colon + 1));
    if (val_raw.empty()) continue;
    const std::string val = kit::ascii_lower(val_raw);
    std::string id;
    if (val == "binance")
      id = "binance";
    else if (val == "twelvedata" || val == "td")
      id = "twelvedata";
    else
      continue;
    out[std::move(key)] = std::move(id);
  }
  return out;
}

FeedRegistry feed_registry_new(std::string_view default_feed_id) {
  FeedRegistry r;
  r.overrides = std::make_shared<Locked<FeedOverrides, std::shared_mutex>>();
  if (const char* env = std::getenv(kFeedOverridesEnv)) {
    const std::string_view v(env);
    if (kit::is_valid_utf8(v)) r.overrides->set(parse_feed_overrides(v));
  }
  r.default_feed_id = std::string(default_feed_id);
  return r;
}

void feed_registry_register(FeedRegistry& registry, std::shared_ptr<Feed> feed) {
  if (!feed) return;
  // The id is copied before the feed is moved, because the view may point into the feed.
  std::string id(feed->id());
  registry.feeds[std::move(id)] = std::move(feed);
}

// An override naming an unregistered feed falls through to the default rules. Null means the id
// finally chosen is not registered.
std::shared_ptr<Feed> feed_for_symbol(const FeedRegistry& registry, std::string_view symbol) {
  const std::string upper = kit::to_upper(symbol);
  if (registry.overrides) {
    auto chosen = registry.overrides->read([&](const FeedOverrides& table) -> std::shared_ptr<Feed> {
      if (auto it = table.find(upper); it != table.end()) {
        if (auto f = registry.feeds.find(it->second); f != registry.feeds.end()) return f->second;
      }
      return nullptr;
    });
    if (chosen) return chosen;
  }
  std::string id;
  if (auto d = market::default_feed_id_for_symbol(upper))
    id = std::string(*d);
  else
    id = registry.default_feed_id;
  if (auto f = registry.feeds.find(id); f != registry.feeds.end()) return f->second;
  return nullptr;
}

LiveOwner Feed::spawn_live_owned(std::string symbol, LiveTargets targets, net::Runtime& runtime) const {
  spawn_live(std::move(symbol), std::move(targets), runtime);
  // A null owner is the normal result here, not a sign that starting failed.
  return nullptr;
}

}  // namespace korvane::feed
