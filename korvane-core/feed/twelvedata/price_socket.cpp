/*
 * Keeps a price websocket open and passes its ticks to the feed. td_ws_spawn starts one session on
 * a strand; the session runs one connection after another, with a growing pause between them.
 * Within a connection, a reader and two timers post events to one channel, and a single loop
 * consumes them, so that loop alone handles subscriptions and idle times. The wanted symbols
 * arrive on another channel and are stored in a shared cell that outlives each connection, which
 * lets a new connection subscribe to the latest set. Any failed send, read or watchdog check ends
 * the connection and leads to a reconnect.
 */
#include "korvane-core/feed/twelvedata/price_socket.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/channel_async.h"
#include "korvane-core/net/websocket.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>
#include <variant>
#include <vector>

namespace korvane::twelvedata {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

auto& ws_log() {
  static auto l = kit::logger("korvane_core::feed::twelvedata::ws");
  return l;
}

// Builds one message for all symbols, without their leading '$': "$SPX" and "AAPL" give
// {"action":"subscribe","params":{"symbols":"SPX,AAPL"}}.
std::string symbols_message(std::string_view action, const std::vector<std::string>& symbols) {
  std::string joined;
  for (const auto& s : symbols) {
    if (!joined.empty()) joined += ',';
    joined += (!s.empty() && s.front() == '$') ? s.substr(1) : s;
  }
  // Keys in the order the vendor documents; nlohmann's ordered_json keeps insertion order.
  nlohmann::ordered_json j;
  j["action"] = action;
  j["params"]["symbols"] = joined;
  return j.dump();
}

// Accepts 12.5 and "12.5" alike. A text must be a number to its last character, so "12.5x" and ""
// give nothing.
std::optional<double> number_or_text(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc{} && r.ptr == s.data() + s.size() && !s.empty()) return d;
  }
  return std::nullopt;
}

// For messages: 10000 ms reads "10s", 1500 ms stays "1500ms".
std::string short_duration(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

}  // namespace

std::int64_t now_unix_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A system clock set before 1970 gives 0 rather than a negative time.
  return ms < 0 ? 0 : ms;
}

std::string td_ws_subscribe_message(const std::vector<std::string>& symbols) {
  return symbols_message("subscribe", symbols);
}
std::string td_ws_unsubscribe_message(const std::vector<std::string>& symbols) {
  return symbols_message("unsubscribe", symbols);
}
std::string td_ws_heartbeat_message() { return R"({"action":"heartbeat"})"; }

// Gives nothing for every frame that is not a usable price, including broken JSON. The connection
// loop then hands the same frame to td_ws_handle_event, so an empty result is not an error.
std::optional<PriceTick> td_ws_parse_price(std::string_view frame) {
  // The last argument turns exceptions off; a broken frame comes back as a discarded value.
  auto j = nlohmann::json::parse(frame, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto ev = j.find("event");
  if (ev == j.end() || !ev->is_string() || ev->get_ref<const std::string&>() != "price") return std::nullopt;
  auto sym = j.find("symbol");
  if (sym == j.end() || !sym->is_string()) return std::nullopt;
  auto pr = j.find("price");
  if (pr == j.end()) return std::nullopt;
  auto price = number_or_text(*pr);
  // Written as a negated comparison so that NaN is refused together with zero and negative prices.
  if (!price || !(*price > 0)) return std::nullopt;
  PriceTick t;
  t.symbol = sym->get<std::string>();
  t.price = *price;
  // A volume that is present but unreadable counts 0 and does not cost the tick.
  if (auto dv = j.find("day_volume"); dv != j.end()) t.day_volume = number_or_text(*dv).value_or(0.0);
  auto ts = j.find("timestamp");
  // The vendor sends whole seconds: 1700000000 becomes 1700000000000 ms. Unsigned values beyond
  // the int64 range are kept out because the signed read below could not hold them; they take the
  // local clock, as do missing or fractional timestamps.
  if (ts != j.end() && ts->is_number_integer() &&
      (ts->is_number_unsigned() ? ts->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX) : true)) {
    // Saturate rather than overflow on absurd seconds.
    const std::int64_t s = ts->get<std::int64_t>();
    t.ts_ms = s > INT64_MAX / 1000 ? INT64_MAX : s < INT64_MIN / 1000 ? INT64_MIN : s * 1000;
  } else {
    t.ts_ms = now_unix_ms();
  }
  return t;
}

// Only logs; no connection state depends on these frames. A price event that failed to parse also
// ends up here, in the debug line.
void td_ws_handle_event(std::string_view frame) {
  auto j = nlohmann::json::parse(frame, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("event") || !j["event"].is_string()) {
    ws_log()->debug("td ws non-event frame: {}", frame);
    return;
  }
  const std::string name = j["event"].get<std::string>();
  if (name == "subscribe-status" || name == "unsubscribe-status") {
    ws_log()->info("td ws {}: {}", name, j.dump());
  } else if (name == "heartbeat") {
    ws_log()->trace("td ws heartbeat ack");
  } else {
    ws_log()->debug("td ws event {}: {}", name, j.dump());
  }
}

namespace {

net::Task<std::expected<void, std::string>> send_timed_impl(WsSendFn send, std::string text, std::string label,
                                                            std::chrono::milliseconds limit) {
  // The timer starts before the send, so the limit covers the whole operation.
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto sending = send(std::move(text));
  auto waiting = timer.async_wait(asio::use_awaitable);
  // The || operator ends with the first side to finish and cancels the other. Index 0 means the
  // send finished, with or without an error; index 1 means the timer did. A send cut off this way
  // may have been under way, so run_connection gives up the socket on every failed send.
  auto race = std::move(sending) || std::move(waiting);
  auto r = co_await std::move(race);
  if (r.index() == 0) co_return std::get<0>(std::move(r));
  co_return std::unexpected(fmt::format("td ws {} send timeout after {}", label, short_duration(limit)));
}

// Sends just the differences: with {A, B} subscribed and {B, C} wanted it subscribes C, then
// unsubscribes A. Equal sets send nothing, so a needless call is harmless. The caller may take
// wanted as the new state only after success.
net::Task<std::expected<void, std::string>> sync_impl(WsSendFn send, SymbolSet subscribed, SymbolSet wanted,
                                                      std::chrono::milliseconds limit) {
  std::vector<std::string> add, drop;
  for (const auto& s : wanted)
    if (!subscribed.contains(s)) add.push_back(s);
  for (const auto& s : subscribed)
    if (!wanted.contains(s)) drop.push_back(s);
  if (!add.empty()) {
    ws_log()->info("td ws SUBSCRIBE {} symbols", add.size());
    auto op = send_timed_impl(send, td_ws_subscribe_message(add), "SUBSCRIBE", limit);
    auto r = co_await std::move(op);
    // After a failed SUBSCRIBE the UNSUBSCRIBE is not attempted.
    if (!r) co_return r;
  }
  if (!drop.empty()) {
    ws_log()->info("td ws UNSUBSCRIBE {} symbols", drop.size());
    auto op = send_timed_impl(send, td_ws_unsubscribe_message(drop), "UNSUBSCRIBE", limit);
    auto r = co_await std::move(op);
    if (!r) co_return r;
  }
  co_return std::expected<void, std::string>{};
}

}  // namespace

net::Task<std::expected<void, std::string>> td_ws_send_timed(WsSendFn send, std::string text, std::string label,
                                                             std::chrono::milliseconds limit) {
  return send_timed_impl(std::move(send), std::move(text), std::move(label), limit);
}

net::Task<std::expected<void, std::string>> td_ws_sync_subscriptions(WsSendFn send, SymbolSet subscribed,
                                                                     SymbolSet wanted) {
  // The limit is fixed at ten seconds here, while a live connection calls sync_impl with its own
  // configured send limit.
  return sync_impl(std::move(send), std::move(subscribed), std::move(wanted), std::chrono::seconds(10));
}

// Returns the pause to use now and prepares the next one. With first = 1 s and longest = 30 s the
// pauses are 1, 2, 4, 8, 16, 30, 30 s, and a stable connection starts the row again at 1 s.
std::chrono::milliseconds ReconnectBackoff::next(bool was_stable) {
  if (was_stable) current = first;
  const auto pause = current;
  current = std::min(current * 2, longest);
  return pause;
}

// The key is part of the URL, so error texts from the connection may contain it. That is why
// run_connection passes them through mask_secrets.
std::string td_ws_url(std::string_view key) {
  return fmt::format("{}/v1/quotes/price?apikey={}", twelvedata_hosts().ws, key);
}

// --- the connection ---------------------------------------------------------------------

namespace {

// Holds the latest wanted set across reconnects. mu guards all the other members; version rises
// with each published set, so a connection can tell whether it missed one.
struct WantedCell {
  std::mutex mu;
  SymbolSet value;
  std::uint64_t version = 0;
  std::function<void()> notify;  // the live connection's wake-up
};

struct FrameEvent {
  net::WsMessage msg;
};
struct ReadFailed {
  net::WsError error;
};
// The empty types carry no data; their place in the variant is the message. ControlSeen stands for
// any control frame and counts as a sign of life.
struct ControlSeen {};
struct HeartbeatTick {};
struct HealthTick {};
struct WantedChanged {};
using Event = std::variant<FrameEvent, ReadFailed, ControlSeen, HeartbeatTick, HealthTick, WantedChanged>;

// Runs for the whole session, not per connection. When the sender is gone it ends, and the last
// set stays in the cell for later connections.
net::Task<void> forward_wanted(net::Receiver<SymbolSet> rx, std::shared_ptr<WantedCell> cell) {
  for (;;) {
    auto op = net::async_receive(rx);
    auto set = co_await std::move(op);
    if (!set) co_return;
    std::function<void()> notify;
    {
      std::lock_guard lk(cell->mu);
      cell->value = std::move(*set);
      ++cell->version;
      // Copied under the lock but called after it is released, so the callback never runs while mu
      // is held.
      notify = cell->notify;
    }
    // Empty between connections. The set is then simply stored, and the next connection reads it
    // at its start.
    if (notify) notify();
  }
}

// Holds its own reference to the socket, so the socket lives as long as a read is pending. A read
// error is posted as the last event, and a closed event channel also ends the loop.
net::Task<void> read_frames(std::shared_ptr<net::WebSocket> ws, net::Sender<Event> events) {
  for (;;) {
    auto op = ws->read();
    auto m = co_await std::move(op);
    if (!m) {
      events.send(ReadFailed{std::move(m.error())});
      co_return;
    }
    if (!events.send(FrameEvent{std::move(*m)})) co_return;
  }
}

// Ticks on a grid from the first tick; a late tick fires once and missed ones are skipped.
net::Task<void> tick_every(std::chrono::milliseconds period, Event what, net::Sender<Event> events) {
  // The first tick comes after one full period, not at once.
  auto next = Clock::now() + period;
  for (;;) {
    auto op = net::sleep_for(next - Clock::now());
    co_await std::move(op);
    if (!events.send(what)) co_return;
    const auto now = Clock::now();
    // With a 10 s period, a tick due at 10 s that fires at 25 s moves the next one to 30 s: the
    // one at 20 s is skipped and the grid is kept.
    do next += period;
    while (next <= now);
  }
}

// Without a code and a reason the text says None. The doubled braces are fmt's escape for single
// ones in the output.
std::string close_text(const net::WsError& e) {
  if (e.close_code == 0 && e.close_reason.empty()) return "td ws close frame: None";
  return fmt::format("td ws close frame: CloseFrame {{ code: {}, reason: \"{}\" }}", e.close_code, e.close_reason);
}

struct Session {
  std::string key;
  net::Sender<PriceTick> prices;
  std::shared_ptr<WantedCell> wanted;
  PriceSocketTiming timing;
  std::function<bool()> alive;
  // Without an alive callback the session never counts as stopped and reconnects for as long as it
  // runs.
  bool stopped() const { return alive && !alive(); }
};

// One connection; returns the error that ended it and whether it had become stable.
net::Task<std::pair<std::string, bool>> run_connection(Session& s) {
  const auto ex = co_await asio::this_coro::executor;
  net::WsOptions opts;
  opts.connect_timeout = s.timing.connect_limit;
  opts.ca_file = s.timing.ca_file;
  // This timer bounds the whole connect call from outside, in addition to the limit handed over in
  // the options.
  asio::steady_timer limit(ex, s.timing.connect_limit);
  auto connecting = net::WebSocket::connect(td_ws_url(s.key), opts);
  auto waiting = limit.async_wait(asio::use_awaitable);
  auto race = std::move(connecting) || std::move(waiting);
  auto raced = co_await std::move(race);
  if (raced.index() == 1)
    co_return std::pair{fmt::format("td ws connect timeout after {}", short_duration(s.timing.connect_limit)), false};
  auto opened = std::get<0>(std::move(raced));
  if (!opened) co_return std::pair{mask_secrets(opened.error().text, s.key), false};
  ws_log()->info("twelvedata ws connected");
  // Shared because the send function and the reader child each keep the socket alive on their own.
  auto ws = std::make_shared<net::WebSocket>(std::move(*opened));

  WsSendFn send = [ws](std::string text) -> net::Task<std::expected<void, std::string>> {
    auto op = ws->send_text(std::move(text));
    auto r = co_await std::move(op);
    if (!r) co_return std::unexpected(r.error().text);
    co_return std::expected<void, std::string>{};
  };

  // Unbounded, so the reader, the timers and the control callback can post without waiting for the
  // loop.
  auto [events_tx, events_rx] = net::make_unbounded<Event>();
  SymbolSet subscribed;
  SymbolSet wanted;
  std::uint64_t seen_version = 0;
  {
    // Reading the set and installing the wake-up under one lock leaves no gap: a set published
    // before is in the snapshot, and one published after posts WantedChanged.
    std::lock_guard lk(s.wanted->mu);
    wanted = s.wanted->value;
    seen_version = s.wanted->version;
    net::Sender<Event> tx = events_tx;
    s.wanted->notify = [tx]() mutable { tx.send(WantedChanged{}); };
  }
  // Runs on every way out of this coroutine. It detaches the wake-up from the cell and cancels the
  // children; without that, the reader's pending read would keep the old socket open beside the
  // next one.
  struct Cleanup {
    std::shared_ptr<WantedCell> cell;
    std::vector<std::shared_ptr<asio::cancellation_signal>> signals;
    ~Cleanup() {
      {
        std::lock_guard lk(cell->mu);
        cell->notify = nullptr;
      }
      for (auto& sig : signals) sig->emit(asio::cancellation_type::terminal);
    }
  } cleanup{s.wanted, {}};
  // Starts a task on the same executor and records its cancellation signal for Cleanup. The
  // completion handler ignores the exception that cancellation raises in the child.
  auto start_child = [&](net::Task<void> task) {
    auto sig = std::make_shared<asio::cancellation_signal>();
    cleanup.signals.push_back(sig);
    // The completion keeps the signal alive: the child clears its slot when it ends.
    asio::co_spawn(ex, std::move(task), asio::bind_cancellation_slot(sig->slot(), [sig](std::exception_ptr) {}));
  };

  // subscribed is still empty, so the whole wanted set is sent. This happens before the reader
  // starts, and an empty set sends nothing.
  auto sync = sync_impl(send, subscribed, wanted, s.timing.send_limit);
  if (auto r = co_await std::move(sync); !r) co_return std::pair{mask_secrets(r.error(), s.key), false};
  subscribed = wanted;

  const auto connected_at = Clock::now();
  auto last_frame_at = connected_at;
  // Has a value only while symbols are subscribed; otherwise the health line reports 0.
  std::optional<Clock::time_point> last_tick_at;
  if (!subscribed.empty()) last_tick_at = connected_at;
  bool stable = false;

  ws->on_control([tx = events_tx](bool, std::string_view) mutable { tx.send(ControlSeen{}); });
  start_child(read_frames(ws, events_tx));
  start_child(tick_every(s.timing.heartbeat, HeartbeatTick{}, events_tx));
  start_child(tick_every(s.timing.health, HealthTick{}, events_tx));
  {
    // A set published while subscribing is picked up at once.
    std::lock_guard lk(s.wanted->mu);
    // The wake-up may already have posted the same event. The second one finds equal sets and
    // sends nothing.
    if (s.wanted->version != seen_version) events_tx.send(WantedChanged{});
  }

  for (;;) {
    // Tested once per event. The heartbeat and health ticks bring one even when the vendor is
    // silent, so a stop does not depend on incoming prices.
    if (s.stopped()) co_return std::pair{std::string("td ws stopped"), stable};
    // Once set it stays set for this connection. It tells the session to start its pauses again
    // from the shortest.
    if (!stable && Clock::now() - connected_at >= s.timing.stable_after) stable = true;
    auto recv = net::async_receive(events_rx);
    auto ev = co_await std::move(recv);
    if (!ev) co_return std::pair{std::string("td ws closed"), stable};
    if (std::holds_alternative<HeartbeatTick>(*ev)) {
      auto op = send_timed_impl(send, td_ws_heartbeat_message(), "HEARTBEAT", s.timing.send_limit);
      if (auto r = co_await std::move(op); !r) co_return std::pair{mask_secrets(r.error(), s.key), stable};
    } else if (std::holds_alternative<HealthTick>(*ev)) {
      const auto now = Clock::now();
      // Whole seconds, for the texts only. The watchdog below compares the exact time, so with a
      // limit of 30 s a gap of 30.4 s trips it and is reported as 30s.
      const auto frame_idle = std::chrono::duration_cast<std::chrono::seconds>(now - last_frame_at);
      const auto tick_idle = last_tick_at ? std::chrono::duration_cast<std::chrono::seconds>(now - *last_tick_at)
                                          : std::chrono::seconds(0);
      ws_log()->info("td ws health subs={} frame_idle={}s tick_idle={}s", subscribed.size(), frame_idle.count(),
                     tick_idle.count());
      // With no symbols subscribed, silence is expected and does not end the connection. The time
      // since the last price is logged but never trips anything.
      if (!subscribed.empty() && now - last_frame_at > s.timing.watchdog)
        co_return std::pair{fmt::format("td ws frame watchdog tripped: no frames for {}s", frame_idle.count()), stable};
    } else if (std::holds_alternative<ControlSeen>(*ev)) {
      last_frame_at = Clock::now();
    } else if (auto* f = std::get_if<FrameEvent>(&*ev)) {
      last_frame_at = Clock::now();
      // Binary frames count as a sign of life but are not parsed.
      if (f->msg.binary) continue;
      if (auto tick = td_ws_parse_price(f->msg.data)) {
        last_tick_at = Clock::now();
        // Waits while the feed is behind; a gone receiver just drops the tick.
        auto op = net::async_send(s.prices, std::move(*tick));
        co_await std::move(op);
      } else {
        td_ws_handle_event(f->msg.data);
      }
    } else if (auto* e = std::get_if<ReadFailed>(&*ev)) {
      if (e->error.kind == net::WsErrorKind::closed) co_return std::pair{close_text(e->error), stable};
      // An end of stream is recognised by its message text and reported under one fixed wording;
      // other errors keep their text, masked.
      const bool eof = e->error.text.find("End of file") != std::string::npos ||
                       e->error.text.find("end of stream") != std::string::npos;
      co_return std::pair{eof ? std::string("td ws closed") : mask_secrets(e->error.text, s.key), stable};
    } else if (std::holds_alternative<WantedChanged>(*ev)) {
      {
        std::lock_guard lk(s.wanted->mu);
        // Reads the newest set, not the one that caused the event, so several quick changes are
        // covered by the first event handled.
        wanted = s.wanted->value;
      }
      auto op = sync_impl(send, subscribed, wanted, s.timing.send_limit);
      if (auto r = co_await std::move(op); !r) co_return std::pair{mask_secrets(r.error(), s.key), stable};
      // Reached only after both messages went out. On failure the connection ends, and the next
      // one starts again from an empty subscribed set.
      subscribed = wanted;
      // Going to no symbols clears the price clock, and the first symbols after that start it at
      // the present time. Otherwise a change of symbols leaves it running.
      if (subscribed.empty())
        last_tick_at.reset();
      else if (!last_tick_at)
        last_tick_at = Clock::now();
    }
  }
}

net::Task<void> td_ws_session(Session s, net::Receiver<SymbolSet> wanted_rx) {
  const auto ex = co_await asio::this_coro::executor;
  // Spawned once, outside the loop, so sets published during a pause or a connect are not lost.
  asio::co_spawn(ex, forward_wanted(std::move(wanted_rx), s.wanted), asio::detached);
  ReconnectBackoff backoff{s.timing.first_backoff, s.timing.longest_backoff, s.timing.first_backoff};
  for (;;) {
    auto op = run_connection(s);
    auto [error, stable] = co_await std::move(op);
    // A stop is the only way out of this loop; failures lead to another attempt, with no limit on
    // their number.
    if (s.stopped()) {
      ws_log()->info("td ws stopped: no live symbol left");
      co_return;
    }
    const auto pause = backoff.next(stable);
    ws_log()->warn("td ws disconnected: {}; reconnecting in {}ms", error, pause.count());
    auto nap = net::sleep_for(pause);
    co_await std::move(nap);
  }
}

}  // namespace

// Returns the sender on which the caller publishes complete wanted sets, not changes. Without a
// key no session is started and nothing is returned.
std::optional<net::Sender<SymbolSet>> td_ws_spawn(std::string api_key, net::Sender<PriceTick> prices,
                                                  net::Runtime& runtime, PriceSocketTiming timing,
                                                  std::function<bool()> alive) {
  if (api_key.empty()) return std::nullopt;  // `prices` is dropped here, closing the feed's channel
  // Room for 32 sets not yet taken over. forward_wanted empties the channel and keeps just the
  // newest.
  auto [tx, rx] = net::make_bounded<SymbolSet>(32);
  Session s{std::move(api_key), std::move(prices), std::make_shared<WantedCell>(), std::move(timing), std::move(alive)};
  // One strand per connection: the reader and the writers of one socket never run at once.
  asio::co_spawn(asio::make_strand(runtime.executor()), td_ws_session(std::move(s), std::move(rx)), asio::detached);
  return std::move(tx);
}

}  // namespace korvane::twelvedata
