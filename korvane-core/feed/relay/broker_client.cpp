/*
 * Keeps a websocket to the relay running and turns its frames into events for one sink. Callers
 * hold a shared client handle and queue commands; a task on its own strand takes them, owns the
 * subscription table and loops through connect, auth, resubscribe, stream and back-off. For each
 * connection a reader fills an inbox and two timers set flags, all notifying one signal, and the
 * stream coroutine handles whatever is ready. Table, token and back-off outlive a connection, so a
 * reconnect restores the subscriptions. The task ends once the command channel is closed.
 */
#include "korvane-core/feed/relay/broker_client.h"

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/wake_signal.h"
#include "korvane-core/net/websocket.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <unordered_map>

namespace asio = boost::asio;

namespace korvane::relay {

namespace {

std::shared_ptr<spdlog::logger> log() { return kit::logger("korvane::broker_client"); }

// An unset variable and invalid UTF-8 both give nothing, so callers fall back to their default; a
// variable set to empty text comes back as empty text.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  if (!kit::is_valid_utf8(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace

// ---- frames to events ----------------------------------------------------------------------

void dispatch_server_frame(ServerFrame frame, const BrokerEventSink& sink) {
  namespace sf = server_frame;
  namespace si = snapshot_item;
  namespace be = broker_event;
  std::visit(
      [&](auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, sf::Welcome>) {
          sink(be::Connected{std::move(f.user_id), std::move(f.tier)});
        } else if constexpr (std::is_same_v<T, sf::Snapshot>) {
          // Consecutive trades of a snapshot are gathered into one event. The items trade, trade,
          // quote, trade give Trades with two entries, Quote, then Trades with one, so the order
          // of the items is kept.
          be::Trades run{f.sym, {}};
          auto flush = [&] {
            if (run.trades.empty()) return;
            sink(std::move(run));
            run = be::Trades{f.sym, {}};
          };
          for (auto& item : f.items) {
            if (auto* it = std::get_if<si::Trade>(&item)) {
              // The symbol is copied, not moved, because later items of the snapshot need it too.
              // The final true sets these apart from live trades, which leave that field at its
              // default.
              run.trades.push_back(be::Trade{f.sym, it->p, it->v, it->ts, it->is_buy, std::move(it->venue), true});
              continue;
            }
            flush();
            std::visit(
                [&](auto& it) {
                  using I = std::decay_t<decltype(it)>;
                  if constexpr (std::is_same_v<I, si::Trade>) {
                    // Gathered into the run above.
                  } else if constexpr (std::is_same_v<I, si::Candle>) {
                    sink(be::Candle{f.sym, f.tf.value_or(std::string()), it.o, it.h, it.l, it.c, it.v, it.ts,
                                    it.closed});
                  } else if constexpr (std::is_same_v<I, si::Quote>) {
                    sink(be::Quote{f.sym, it.bid, it.ask, it.last, it.ts});
                  } else {
                    sink(be::DepthSnapshot{f.sym, std::move(it.bids), std::move(it.asks), it.last_id, it.ts});
                  }
                },
                item);
          }
          // Sends a run that reaches the end of the snapshot; without this call trailing trades
          // would be lost.
          flush();
        } else if constexpr (std::is_same_v<T, sf::Trade>) {
          sink(be::Trade{std::move(f.sym), f.p, f.v, f.ts, f.is_buy, std::move(f.venue)});
        } else if constexpr (std::is_same_v<T, sf::Candle>) {
          sink(be::Candle{std::move(f.sym), std::move(f.tf), f.o, f.h, f.l, f.c, f.v, f.ts, f.closed});
        } else if constexpr (std::is_same_v<T, sf::Quote>) {
          sink(be::Quote{std::move(f.sym), f.bid, f.ask, f.last, f.ts});
        } else if constexpr (std::is_same_v<T, sf::DepthSnapshot>) {
          sink(be::DepthSnapshot{std::move(f.sym), std::move(f.bids), std::move(f.asks), f.last_id, f.ts});
        } else if constexpr (std::is_same_v<T, sf::DepthDelta>) {
          sink(be::DepthDelta{std::move(f.sym), std::move(f.bids), std::move(f.asks), f.first_id, f.last_id, f.ts});
        } else if constexpr (std::is_same_v<T, sf::DepthUnavailable>) {
          sink(be::DepthUnavailable{std::move(f.sym), std::move(f.reason), std::move(f.msg), f.retry_at_ms});
        } else if constexpr (std::is_same_v<T, sf::Pong>) {
          // Only proof of life; the task notes it when the message arrives.
        } else {
          sink(be::Error{std::move(f.code), std::move(f.msg)});
        }
      },
      frame);
}

// ---- configuration -------------------------------------------------------------------------

std::optional<BrokerClientConfig> broker_client_config_from_env(std::string_view session_token) {
  BrokerClientConfig c;
  c.ws_url = env_text(kBrokerUrlEnv).value_or(kDefaultBrokerWsUrl);
  // A URL variable set to blank text does not fall back to the default: it yields no configuration
  // at all.
  if (kit::trim(c.ws_url).empty()) return std::nullopt;
  c.rest_url = env_text(kBrokerRestEnv).value_or(kDefaultBrokerRestUrl);
  while (!c.rest_url.empty() && c.rest_url.back() == '/') c.rest_url.pop_back();
  // A session token wins over the environment; with neither, the token is empty.
  if (!session_token.empty())
    c.token = std::string(session_token);
  else
    c.token = env_text(kBrokerTokenEnv).value_or(std::string());
  c.client_label = kBrokerClientLabel;
  return c;
}

BrokerTiming BrokerTiming::standard() {
  BrokerTiming t;
  t.clock = kit::system_clock();
  t.sleep = [](std::chrono::milliseconds d) { return net::sleep_for(d); };
  return t;
}

// ---- commands ------------------------------------------------------------------------------

namespace {

void queue(const BrokerClient& client, BrokerCommand cmd) {
  if (!client) return;
  (void)client->commands.try_send(cmd);
}

}  // namespace

void broker_send_subscribe(const BrokerClient& client, BrokerStreamKey key) {
  queue(client, broker_command::Subscribe{std::move(key)});
}
void broker_send_refresh(const BrokerClient& client, BrokerStreamKey key) {
  queue(client, broker_command::Refresh{std::move(key)});
}
void broker_send_unsubscribe(const BrokerClient& client, BrokerStreamKey key) {
  queue(client, broker_command::Unsubscribe{std::move(key)});
}
void broker_rotate_token(const BrokerClient& client, std::string token) {
  if (!client) return;
  {
    // The client state keeps its own copy of the token beside the task's, guarded by this mutex.
    // It is updated first; the command then carries the token to the task, which reconnects with
    // it.
    std::lock_guard lk(client->token_mu);
    client->token = token;
  }
  queue(client, broker_command::RotateToken{std::move(token)});
}

// ---- the task ------------------------------------------------------------------------------

namespace {

using Signal = net::WakeSignal;

using ReadResult = std::expected<net::WsMessage, net::WsError>;

// One working connection: the socket, what its reader has received, its ping ticks.
struct Connection {
  explicit Connection(net::WebSocket s) : ws(std::move(s)) {}
  net::WebSocket ws;
  // The signal belongs to the task state and is reused by the next connection. A late notify from
  // an old helper only causes one more pass through the stream loop.
  std::shared_ptr<Signal> signal;
  std::mutex mu;
  std::deque<ReadResult> inbox;
  std::atomic<bool> tick{false};
  std::atomic<bool> watch{false};
  std::optional<std::int64_t> last_probe_ns;  // stream task only
  std::atomic<bool> stopped{false};
  std::atomic<std::int64_t> last_heard_ns{0};
  asio::cancellation_signal cancel_reader;
  asio::cancellation_signal cancel_ticker;
  asio::cancellation_signal cancel_watch;

  // Nothing means an empty inbox. A failed read is a value that holds an error, so callers have to
  // tell the two apart.
  std::optional<ReadResult> take() {
    std::lock_guard lk(mu);
    if (inbox.empty()) return std::nullopt;
    auto r = std::move(inbox.front());
    inbox.pop_front();
    return r;
  }
};

// State of the one client task; what is held here survives a reconnect. The token starts as a copy
// of config.token and is the one that rotation replaces and auth sends.
struct TaskState {
  BrokerClientConfig config;
  net::Receiver<BrokerCommand> commands;
  BrokerEventSink sink;
  BrokerTiming timing;
  std::string token;
  std::uint64_t backoff_ms = kBrokerBackoffStartMs;
  bool refusal_logged = false;  // one error line per refused token, not one per attempt
  std::unordered_map<BrokerSubscription, std::uint32_t, BrokerSubscriptionHash> table;
  std::shared_ptr<Signal> signal = std::make_shared<Signal>();
  // Shared separately so that the waker left in the command channel can hold it without holding
  // the task state, which owns that channel's receiver.
  std::shared_ptr<std::atomic<bool>> commands_armed = std::make_shared<std::atomic<bool>>(false);
};

std::int64_t mono_ns(const kit::Clock& c) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(c.now_mono().time_since_epoch()).count();
}

net::Task<void> sleep_ms(const BrokerTiming& t, std::uint64_t ms) {
  auto op = t.sleep(std::chrono::milliseconds(ms));
  co_await std::move(op);
}

net::Task<bool> send_text(std::shared_ptr<Connection> conn, std::string text) {
  auto op = conn->ws.send_text(std::move(text));
  auto r = co_await std::move(op);
  co_return r.has_value();
}

template <class F>
ClientFrame stream_frame(const BrokerSubscription& s) {
  return F{s.channel, s.symbol, s.timeframe};
}

// Moves messages from the socket to the inbox until a read fails. The failure is queued last, so
// the stream first handles what arrived before it.
net::Task<void> reader(std::shared_ptr<Connection> conn, std::shared_ptr<const kit::Clock> clock) {
  for (;;) {
    auto op = conn->ws.read();
    auto r = co_await std::move(op);
    if (conn->stopped.load()) co_return;
    const bool failed = !r.has_value();
    if (!failed) conn->last_heard_ns.store(mono_ns(*clock));
    {
      std::lock_guard lk(conn->mu);
      conn->inbox.push_back(std::move(r));
    }
    // The notify follows the push: a stream woken earlier could find the inbox empty and go back
    // to waiting.
    conn->signal->notify();
    if (failed) co_return;
  }
}

// Sets the flag before its first sleep, so a ping is due as soon as streaming starts; the watchdog
// sleeps first.
net::Task<void> ticker(std::shared_ptr<Connection> conn, BrokerTiming timing) {
  for (;;) {
    if (conn->stopped.load()) co_return;
    conn->tick.store(true);
    conn->signal->notify();
    auto op = timing.sleep(timing.ping_interval);
    co_await std::move(op);
  }
}

// Wakes the stream every watch interval to look at how long the link has been silent.
net::Task<void> watchdog(std::shared_ptr<Connection> conn, BrokerTiming timing) {
  for (;;) {
    auto op = timing.sleep(timing.watch_interval);
    co_await std::move(op);
    if (conn->stopped.load()) co_return;
    conn->watch.store(true);
    conn->signal->notify();
  }
}

std::string silence_reason(const BrokerTiming& t) {
  return fmt::format("ws err: nothing received for {} s", t.silence_limit.count() / 1000);
}

std::string read_failure_reason(const net::WsError& e) {
  if (e.kind == net::WsErrorKind::closed) return "server close";
  const std::string lower = kit::ascii_lower(e.text);
  if (lower.find("end of file") != std::string::npos || lower.find("end of stream") != std::string::npos)
    return "ws ended";
  return "ws err: " + e.text;
}

// Only the welcome proves that the relay took the token: a connection that is refused right
// after the handshake must not reset the back-off, or a bad token reconnects twice a second.
void note_auth_outcome(TaskState& st, const ServerFrame& frame) {
  if (std::holds_alternative<server_frame::Welcome>(frame)) {
    st.backoff_ms = kBrokerBackoffStartMs;
    st.refusal_logged = false;
    return;
  }
  const auto* error = std::get_if<server_frame::Error>(&frame);
  if (!error || error->code != kBrokerUnauthorized) return;
  // The same token will be refused again: try it seldom until it changes.
  st.backoff_ms = kBrokerBackoffMaxMs;
  if (!st.refusal_logged) {
    st.refusal_logged = true;
    log()->error("the relay refused the access token; retrying every {} s until it changes",
                 kBrokerBackoffMaxMs / 1000);
  }
}

// Outcome of the streaming phase: a reason to reconnect, or nothing when the channel closed.
net::Task<std::optional<std::string>> stream(std::shared_ptr<TaskState> st, std::shared_ptr<Connection> conn) {
  // One source is handled per turn and the loop then starts again at the commands, so these go
  // ahead of ticks, watches and messages. The wait at the bottom is reached only when none of them
  // had anything.
  for (;;) {
    // (a) commands
    if (auto cmd = st->commands.try_receive()) {
      std::optional<std::string> leave;
      if (auto* c = std::get_if<broker_command::Subscribe>(&*cmd)) {
        auto key = BrokerSubscription::from_key(c->key);
        // An unknown key starts at 0, so only the first of several subscribers sends a frame: two
        // Subscribes and one Unsubscribe leave the count at 1 and the relay subscribed. The count
        // changes before the send, so after a failed send the key is still in the table and is
        // subscribed again on reconnect.
        auto& count = st->table[key];
        const bool fresh = count == 0;
        ++count;
        if (fresh) {
          auto op = send_text(conn, serialize_client_frame(stream_frame<client_frame::Subscribe>(key)));
          if (!co_await std::move(op)) leave = "send subscribe";
        }
      } else if (auto* c = std::get_if<broker_command::Refresh>(&*cmd)) {
        auto key = BrokerSubscription::from_key(c->key);
        // Keeps an existing count, so refreshing a known key adds no holder; an unknown key is
        // entered with 1. The frame is sent either way.
        st->table.try_emplace(key, 1u);
        auto op = send_text(conn, serialize_client_frame(stream_frame<client_frame::Subscribe>(key)));
        if (!co_await std::move(op)) leave = "send refresh subscribe";
      } else if (auto* c = std::get_if<broker_command::Unsubscribe>(&*cmd)) {
        auto key = BrokerSubscription::from_key(c->key);
        auto it = st->table.find(key);
        if (it != st->table.end()) {
          if (it->second <= 1) {
            // Erased before the send is awaited, so a reconnect does not bring the subscription
            // back even if this frame never gets out.
            st->table.erase(it);
            auto op = send_text(conn, serialize_client_frame(stream_frame<client_frame::Unsubscribe>(key)));
            (void)co_await std::move(op);
          } else {
            --it->second;
          }
        }
      } else if (auto* c = std::get_if<broker_command::RotateToken>(&*cmd)) {
        st->token = std::move(c->token);
        st->refusal_logged = false;
        leave = "token rotation";
      }
      if (leave) co_return leave;
      continue;
    }
    // Tested only after try_receive found nothing, so commands still queued at that point are
    // handled before the stream ends.
    if (st->commands.is_closed()) co_return std::nullopt;

    // (b) the ping tick
    if (conn->tick.exchange(false)) {
      // The limit is tested before the ping, since a send can still succeed on a dead link and
      // would not reveal it.
      const auto silent = std::chrono::nanoseconds(mono_ns(*st->timing.clock) - conn->last_heard_ns.load());
      if (silent >= st->timing.silence_limit) co_return silence_reason(st->timing);
      auto op = send_text(conn, serialize_client_frame(client_frame::Ping{}));
      if (!co_await std::move(op)) co_return std::string("send ping");
      continue;
    }

    // The watch: a quiet link is probed with the relay's own ping, whose pong frame comes
    // from the same stream as the data; one that stays silent past the limit is dead, though no
    // read or send has failed.
    if (conn->watch.exchange(false)) {
      const std::int64_t now = mono_ns(*st->timing.clock);
      const auto silent = std::chrono::nanoseconds(now - conn->last_heard_ns.load());
      if (silent >= st->timing.silence_limit) co_return silence_reason(st->timing);
      // Spaces the probes at least probe_after apart. With a watch every 5 s and a probe_after of
      // 10 s, a link silent since 0 s is probed at 10 s and 20 s but not at 15 s, provided the
      // silence limit has not been reached.
      const bool probed_lately =
          conn->last_probe_ns && std::chrono::nanoseconds(now - *conn->last_probe_ns) < st->timing.probe_after;
      if (silent >= st->timing.probe_after && !probed_lately) {
        conn->last_probe_ns = now;
        auto op = send_text(conn, serialize_client_frame(client_frame::Ping{}));
        if (!co_await std::move(op)) co_return std::string("send ping");
      }
      continue;
    }

    // (c) the next message
    if (auto msg = conn->take()) {
      if (!msg->has_value()) co_return read_failure_reason(msg->error());
      if (!(*msg)->binary) {
        if (auto frame = decode_server_frame((*msg)->data)) {
          // Has to precede the dispatch, which moves the frame's contents away.
          note_auth_outcome(*st, *frame);
          dispatch_server_frame(std::move(*frame), st->sink);
        }
      }
      continue;
    }

    // Nothing ready: wait for any source. The command channel keeps at most one waker of ours.
    if (!st->commands_armed->exchange(true)) {
      // The waker clears the flag before it notifies, so the woken loop can arm again. In the
      // other order the loop could see the flag still set and wait without a waker in the channel.
      auto flag = st->commands_armed;
      auto sig = st->signal;
      if (!st->commands.arm_ready([flag, sig] {
            flag->store(false);
            sig->notify();
          })) {
        // No waker was left in the channel, so the flag is taken back and the sources are looked
        // at again instead of waiting.
        st->commands_armed->store(false);
        continue;
      }
    }
    auto sig = st->signal;
    auto op = net::wait_for_wake([sig](std::function<void()> w) { return sig->arm(std::move(w)); });
    co_await std::move(op);
  }
}

// The flag stops a helper that is between waits; the cancellations end one that is inside a wait.
void stop_connection(Connection& conn) {
  conn.stopped.store(true);
  conn.cancel_reader.emit(asio::cancellation_type::terminal);
  conn.cancel_ticker.emit(asio::cancellation_type::terminal);
  conn.cancel_watch.emit(asio::cancellation_type::terminal);
}

net::Task<void> broker_client_task(std::shared_ptr<TaskState> st) {
  namespace be = broker_event;
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    // The last handle may have gone during a back-off or a connect: end quietly, with no
    // event and no further connection (the owner may be freeing what the sink uses).
    if (st->commands.is_closed()) co_return;
    // connect
    std::optional<net::WebSocket> socket;
    // Tested before each connect, so a URL that fails it gets no socket. It is reported and
    // retried with the same growing back-off as a failed connect.
    if (!broker_url_may_carry_token(st->config.ws_url)) {
      st->sink(be::Disconnected{"connect: the relay token is sent only over wss or to this machine"});
    } else {
      auto op = net::WebSocket::connect(st->config.ws_url);
      auto r = co_await std::move(op);
      if (st->commands.is_closed()) co_return;
      if (r)
        socket.emplace(std::move(*r));
      else
        st->sink(be::Disconnected{"connect: " + r.error().text});
    }
    if (!socket) {
      auto op = sleep_ms(st->timing, st->backoff_ms);
      co_await std::move(op);
      st->backoff_ms = std::min<std::uint64_t>(st->backoff_ms * 2, kBrokerBackoffMaxMs);
      continue;
    }
    // The back-off is reset by the relay's welcome, not by the handshake (see note_auth_outcome).
    auto conn = std::make_shared<Connection>(std::move(*socket));
    conn->signal = st->signal;
    // Only messages count as heard: a relay's websocket library answers control pings even
    // when its stream has stopped, so a pong proves nothing about the data.
    conn->last_heard_ns.store(mono_ns(*st->timing.clock));

    // authenticate
    {
      auto op = send_text(conn, serialize_client_frame(client_frame::Auth{st->token, 1, st->config.client_label}));
      if (!co_await std::move(op)) {
        st->sink(be::Disconnected{"send auth"});
        conn.reset();
        auto sop = sleep_ms(st->timing, st->backoff_ms);
        co_await std::move(sop);
        continue;
      }
    }

    // resubscribe what the table holds
    for (const auto& [key, count] : st->table) {
      // One frame per key whatever its count, as for a first subscriber. Only the stream phase
      // changes the table and it has not begun, so the loop can suspend here without its iterators
      // going stale.
      auto op = send_text(conn, serialize_client_frame(stream_frame<client_frame::Subscribe>(key)));
      (void)co_await std::move(op);
    }

    // reader and ping ticks, on this task's strand
    asio::co_spawn(ex, reader(conn, st->timing.clock),
                   asio::bind_cancellation_slot(conn->cancel_reader.slot(), [conn](std::exception_ptr) {}));
    // The handler's copy of conn keeps the connection, and with it the cancellation signal behind
    // the slot, alive until the helper has ended. It ignores the exception, as cancellation is an
    // expected end.
    asio::co_spawn(ex, ticker(conn, st->timing),
                   asio::bind_cancellation_slot(conn->cancel_ticker.slot(), [conn](std::exception_ptr) {}));
    asio::co_spawn(ex, watchdog(conn, st->timing),
                   asio::bind_cancellation_slot(conn->cancel_watch.slot(), [conn](std::exception_ptr) {}));

    // stream until the connection fails or the last handle is dropped
    auto sop = stream(st, conn);
    auto reason = co_await std::move(sop);
    stop_connection(*conn);
    // Releases this task's hold before the back-off, so that it does not keep the socket through
    // the wait.
    conn.reset();
    // No reason means that the command channel closed: the task ends without a Disconnected event.
    if (!reason) co_return;

    // report, wait, then back off further
    st->sink(be::Disconnected{std::move(*reason)});
    auto bop = sleep_ms(st->timing, st->backoff_ms);
    co_await std::move(bop);
    st->backoff_ms = std::min<std::uint64_t>(st->backoff_ms * 2, kBrokerBackoffMaxMs);
  }
}

}  // namespace

BrokerClient broker_client_new(net::Runtime& runtime, BrokerClientConfig config, BrokerEventSink sink,
                               BrokerTiming timing) {
  auto [tx, rx] = net::make_bounded<BrokerCommand>(kBrokerCommandCapacity);
  auto client = std::make_shared<BrokerClientState>();
  // Only the address is kept, so the runtime has to outlive any use of it through the client.
  client->runtime = &runtime;
  client->rest_url = config.rest_url;
  client->commands = std::move(tx);
  net::HttpClientOptions http;
  http.timeout = kBrokerRestTimeout;
  client->rest_client = std::make_unique<net::HttpClient>(std::move(http));
  client->token = config.token;

  auto st = std::make_shared<TaskState>();
  st->token = config.token;
  // The config is moved only here, after its rest_url and token have been copied out above.
  st->config = std::move(config);
  st->commands = std::move(rx);
  st->sink = std::move(sink);
  // Fills only the gaps, so a caller can supply its own clock or sleep and leave the other unset.
  if (!timing.clock) timing.clock = kit::system_clock();
  if (!timing.sleep) timing.sleep = [](std::chrono::milliseconds d) { return net::sleep_for(d); };
  st->timing = std::move(timing);

  // The task holds its state but not the client, so it does not itself keep the command sender
  // alive after the last handle is dropped. The strand keeps the task and its helpers from running
  // at the same time.
  asio::co_spawn(asio::make_strand(runtime.executor()), broker_client_task(std::move(st)), [](std::exception_ptr e) {
    if (e) log()->error("relay client task failed: {}", net::describe_exception(e));
  });
  return client;
}

}  // namespace korvane::relay
