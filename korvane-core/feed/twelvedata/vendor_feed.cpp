/*
 * Serves candle history and quote snapshots on request and runs the live tasks that keep one
 * symbol's shared structures current. Spawning a symbol starts a quote poll, a forwarder that
 * turns streamed prices into trades when a price socket is available, and a volume refresh for
 * indices and stocks. The poll and the forwarder both write the last price, so they share a
 * LiveSymbolState whose tick time decides which of them wins. The tasks keep weak references to
 * the targets, lock them only for a write and end once they are gone.
 */
#include "korvane-core/feed/twelvedata/vendor_feed.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/channel_async.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvane::twelvedata {

using namespace std::chrono_literals;

namespace {

auto& vendor_feed_log() {
  static auto l = kit::logger("korvane_core::feed::twelvedata::feed");
  return l;
}

constexpr std::size_t kPriceChannelCapacity = 512;

}  // namespace

feed::Ticker24h ticker_from_quote(std::string symbol, const Quote& q) {
  feed::Ticker24h t;
  t.symbol = std::move(symbol);
  const double c = q.close.value_or(0.0);
  t.last_price = c;
  // A missing or zero previous close cannot be divided by, so the vendor's own percentage is used
  // then. With a close of 110 and a previous close of 100 the result is 10.0.
  if (q.previous_close && *q.previous_close != 0) {
    t.price_change_percent = (c - *q.previous_close) / *q.previous_close * 100.0;
  } else {
    t.price_change_percent = q.percent_change.value_or(0.0);
  }
  const auto& w = q.fifty_two_week;
  // High and low fall back separately: a 52-week range with only a high still takes its low from
  // the quote's own figure.
  t.high_price = (w && w->high) ? *w->high : q.high.value_or(0.0);
  t.low_price = (w && w->low) ? *w->low : q.low.value_or(0.0);
  t.volume = q.volume.value_or(0.0);
  return t;
}

std::int64_t LiveSymbolState::tick_guard_for_poll() {
  const std::int64_t tick = last_tick_ms.load();
  const bool fresh = tick != tick_at_last_poll;
  tick_at_last_poll = tick;
  // The minimum value lets through every later quote time. If the newest tick is at 5000, the
  // first poll gets 5000 and the next one, with no tick in between, gets the minimum; before any
  // tick both fields are 0, which also gives the minimum.
  return fresh ? tick : std::numeric_limits<std::int64_t>::min();
}

void apply_polled_ticker(feed::SharedQuote& slot, feed::Ticker24h ticker, std::int64_t quote_ms,
                         std::int64_t last_tick_ms) {
  slot->write([&](std::optional<feed::Ticker24h>& held) {
    // Only the price is kept from the held ticker; the change, range and volume still come from
    // the quote. With a guard of 5000, a quote stamped 5000 or earlier loses its price and one
    // stamped 5001 keeps it. An empty slot or a held price of 0 takes the quote's price in any
    // case.
    if (held && held->last_price > 0 && quote_ms <= last_tick_ms) ticker.last_price = held->last_price;
    held = std::move(ticker);
  });
}

bool forward_price_tick(PriceForwardState& st, const PriceTick& tick, market::TradeRing& ring,
                        feed::Locked<feed::TradeTape>& tape,
                        feed::Locked<std::optional<feed::Ticker24h>, std::shared_mutex>& ticker) {
  if (tick.symbol != st.symbol && tick.symbol != st.bare_symbol) return false;
  const auto p = static_cast<float>(tick.price);
  // Written as a negated test so that NaN is refused along with zero and negative prices.
  if (!(p > 0)) return false;
  const double v = tick.day_volume;
  float size = 0;
  // The tick carries a running day total, so the trade's size is the growth since the last one:
  // 1000 then 1250 gives 250. The first tick has no baseline (-1) and gives 0, as does a total
  // that went down.
  if (st.last_day_volume >= 0 && v >= st.last_day_volume) size = static_cast<float>(v - st.last_day_volume);
  // The baseline only rises: after 1250, a late 1200 leaves it alone, and 1300 then counts as 50
  // rather than 100. The floor of 0 keeps a negative total from being stored.
  if (v >= std::max(st.last_day_volume, 0.0)) st.last_day_volume = v;
  // The first tick is compared with itself and so counts as a buy; later an unchanged or higher
  // price is a buy and a lower one a sell.
  const float r = st.previous_price > 0 ? st.previous_price : p;
  const bool buy = p >= r;
  market::trade_ring_push(ring,
                          market::Trade{tick.ts_ms, p, size, buy ? market::kTradeSideBuy : market::kTradeSideSell});
  // The ring gets every accepted tick, the tape just the first one and those that move the price.
  if (std::fabs(p - r) > std::numeric_limits<float>::epsilon() || st.previous_price == 0) {
    feed::TapeTrade t;
    t.time_ms = tick.ts_ms;
    t.trade_id = static_cast<std::uint64_t>(st.next_trade_id++);
    t.price = p;
    // A tape row without a known size shows 1, while the ring keeps the 0.
    t.size = size > 0 ? size : 1.0f;
    t.is_buy = buy;
    tape.write([&](feed::TradeTape& held) { feed::trade_tape_push(held, t); });
  }
  st.previous_price = p;
  ticker.write([&](std::optional<feed::Ticker24h>& held) {
    // An empty slot stays empty until a poll fills it, since a tick has no range or daily change
    // to offer.
    if (held) held->last_price = tick.price;
  });
  return true;
}

// Only rows already in the series change: a fresh bar whose time has no match is dropped, not
// appended.
void merge_refreshed_volumes(market::CandleSeries& series, const market::CandleSeries& fresh) {
  if (series.empty()) return;
  for (std::size_t b = 0; b < fresh.size(); ++b) {
    const float vol = fresh.volume[b];
    if (!(vol > 0)) continue;
    const std::int64_t t = fresh.time[b];
    // The search runs from the newest row and stops at the first older one, so it relies on
    // ascending times and stays short for recent bars.
    for (std::size_t i = series.size(); i-- > 0;) {
      if (series.time[i] < t) break;
      if (series.time[i] == t) {
        float& cur = series.volume[i];
        // NaN needs its own case because std::max(NaN, vol) would return NaN and the row would
        // never get a volume.
        cur = std::isnan(cur) ? vol : std::max(cur, vol);
        break;
      }
    }
  }
}

namespace {

net::Task<std::expected<feed::Ticker24h, std::string>> fetch_ticker_body(TwelvedataClient client, std::string symbol) {
  auto op = fetch_quote(std::move(client), symbol);
  auto q = co_await std::move(op);
  if (!q) co_return std::unexpected(q.error().to_string());
  co_return ticker_from_quote(std::move(symbol), *q);
}

net::Task<void> quote_poll_task(std::string symbol, TwelvedataClient client,
                                std::weak_ptr<feed::SharedQuote::element_type> weak_slot,
                                std::shared_ptr<LiveSymbolState> state) {
  for (;;) {
    // Checked before the request so that a dropped symbol costs no further call, and again after
    // it because the slot may vanish during the wait.
    if (weak_slot.expired()) co_return;
    auto op = fetch_quote(client, symbol);
    auto q = co_await std::move(op);
    // The long pause also holds after a failed request; only a quote that reports an open market
    // shortens it.
    std::chrono::seconds pause = 300s;
    auto slot = weak_slot.lock();
    if (!slot) co_return;
    if (q) {
      // The quote's stamp is in seconds and ticks are in milliseconds: 1700000000 becomes
      // 1700000000000. Without a stamp the quote counts as made now.
      const std::int64_t quote_ms = q->timestamp ? *q->timestamp * 1000 : client.time.clock->now_unix_ms();
      // The guard is taken only for a successful quote, so a failed poll does not use up the news
      // of a fresh tick.
      apply_polled_ticker(slot, ticker_from_quote(symbol, *q), quote_ms, state->tick_guard_for_poll());
      if (q->is_market_open.value_or(false)) pause = 10s;
    } else {
      vendor_feed_log()->warn("twelvedata quote refresh {}: {}", symbol, q.error().to_string());
    }
    // Released before the sleep; otherwise this task would itself keep the slot alive for up to
    // 300 s.
    slot.reset();
    auto nap = client.time.sleep(pause);
    co_await std::move(nap);
  }
}

net::Task<void> subscribe_task(net::Sender<SymbolSet> tx, std::string symbol) {
  auto op = net::async_send(tx, SymbolSet{symbol});
  co_await std::move(op);
}

net::Task<void> price_forward_task(PriceForwardState st, net::Receiver<PriceTick> rx,
                                   std::weak_ptr<market::TradeRing> weak_ring,
                                   std::weak_ptr<feed::Locked<feed::TradeTape>> weak_tape,
                                   std::weak_ptr<feed::SharedQuote::element_type> weak_ticker,
                                   std::shared_ptr<LiveSymbolState> state) {
  for (;;) {
    auto op = net::async_receive(rx);
    auto tick = co_await std::move(op);
    if (!tick) co_return;
    auto ring = weak_ring.lock();
    auto tape = weak_tape.lock();
    auto ticker = weak_ticker.lock();
    if (!ring || !tape || !ticker) co_return;  // the symbol is gone; dropping rx ends the socket's sends
    if (forward_price_tick(st, *tick, *ring, *tape, *ticker)) {
      std::int64_t prev = state->last_tick_ms.load();
      // Raises the shared time to the newest tick and never lowers it. A failed exchange reloads
      // prev, so the comparison is repeated against the current value; a tick at 4000 leaves a
      // held 5000 untouched.
      while (tick->ts_ms > prev && !state->last_tick_ms.compare_exchange_weak(prev, tick->ts_ms)) {
      }
    }
  }
}

net::Task<void> candle_refresh_task(TwelvedataClient client, std::string symbol,
                                    std::weak_ptr<feed::Locked<market::CandleSeries>> weak_series) {
  auto first = client.time.sleep(15s);
  co_await std::move(first);
  auto next = client.time.clock->now_mono();
  for (;;) {
    if (weak_series.expired()) co_return;
    auto op = fetch_time_series(client, symbol, Interval::Min1, 3, true, std::nullopt);
    auto ts = co_await std::move(op);
    if (!ts) {
      vendor_feed_log()->debug("td volume refresh {}: {}", symbol, ts.error().to_string());
    } else {
      const auto fresh = time_series_to_bars(*ts);
      auto series = weak_series.lock();
      if (!series) co_return;
      if (!fresh.empty()) {
        series->write([&](market::CandleSeries& held) { merge_refreshed_volumes(held, fresh); });
      }
    }
    // Keep to the 60 s grid; missed ticks are skipped, not made up.
    const auto now = client.time.clock->now_mono();
    // Stepping at least once and then past now keeps the sleep positive. If next was 0 s and the
    // work ended at 130 s, next goes to 180 s and the sleep is 50 s.
    do next += 60s;
    while (next <= now);
    auto nap = client.time.sleep(next - now);
    co_await std::move(nap);
  }
}

}  // namespace

TwelvedataFeed::TwelvedataFeed(std::string api_key, TwelvedataClient client, PriceSocketTiming timing)
    : api_key_(std::move(api_key)), client_(std::move(client)), timing_(std::move(timing)) {}

std::shared_ptr<TwelvedataFeed> TwelvedataFeed::from_env(TwelvedataClient client) {
  const char* v = std::getenv("TWELVEDATA_API_KEY");
  // An unset variable and one that is not valid UTF-8 both give an empty key.
  std::string key = v && kit::is_valid_utf8(v) ? std::string(v) : std::string{};
  return std::make_shared<TwelvedataFeed>(std::move(key), std::move(client));
}

feed::FeedResult<market::CandleSeries> TwelvedataFeed::fetch_candles(std::string symbol, market::Timeframe timeframe,
                                                                     std::uint64_t limit,
                                                                     std::optional<std::int64_t> end) const {
  return td_history_request(end, std::move(symbol), timeframe, client_, limit);
}

feed::FeedResult<market::CandleSeries> TwelvedataFeed::fetch_candles_via(std::string symbol,
                                                                         market::Timeframe timeframe,
                                                                         std::uint64_t limit,
                                                                         std::optional<std::int64_t> end, bool) const {
  return td_history_request(end, std::move(symbol), timeframe, client_, limit);
}

feed::FeedResult<feed::Ticker24h> TwelvedataFeed::fetch_ticker(std::string symbol) const {
  return fetch_ticker_body(client_, std::move(symbol));
}

void TwelvedataFeed::spawn_live(std::string symbol, feed::LiveTargets targets, net::Runtime& runtime) const {
  auto state = std::make_shared<LiveSymbolState>();
  std::weak_ptr<feed::SharedQuote::element_type> weak_ticker = targets.latest_quote;
  std::weak_ptr<market::TradeRing> weak_ring = targets.trade_ring;
  std::weak_ptr<feed::Locked<feed::TradeTape>> weak_tape = targets.trade_tape;
  std::weak_ptr<feed::Locked<market::CandleSeries>> weak_series = targets.series;

  auto [price_tx, price_rx] = net::make_bounded<PriceTick>(kPriceChannelCapacity);
  // Losing any one of the three targets makes this false, the same condition that ends the
  // forwarding task.
  auto alive = [weak_ticker, weak_ring, weak_tape] {
    return !weak_ticker.expired() && !weak_ring.expired() && !weak_tape.expired();
  };
  auto wanted = td_ws_spawn(api_key_, std::move(price_tx), runtime, timing_, alive);
  // Without a socket no tick is ever recorded, so the guard stays at its minimum and the poll
  // alone drives the price.
  if (wanted) {
    runtime.spawn(subscribe_task(std::move(*wanted), symbol), "td subscribe");
    PriceForwardState st;
    st.symbol = symbol;
    st.bare_symbol = strip_index_prefix(symbol);
    runtime.spawn(price_forward_task(std::move(st), std::move(price_rx), weak_ring, weak_tape, weak_ticker, state),
                  "td price forward");
  }
  runtime.spawn(quote_poll_task(symbol, client_, weak_ticker, state), "td quote poll");
  const auto cls = market::asset_class_of_symbol(symbol);
  if (cls == "Index" || cls == "Stock/ETF")
    runtime.spawn(candle_refresh_task(client_, symbol, weak_series), "td volume refresh");
  // `targets` goes out of scope here: the tasks hold only weak references.
}

}  // namespace korvane::twelvedata
