#include "korvane-app/auth/realtime_task.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <charconv>
#include <deque>
#include <optional>

#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"
#include "korvane-core/net/wake_signal.h"
#include "korvane-core/net/websocket.h"

namespace asio = boost::asio;

namespace korvane::auth {

namespace {

auto rt_task_log() { return kit::logger("korvane_app::auth::realtime"); }

using RtWake = net::WakeSignal;

}  // namespace

struct RealtimeStopState {
  std::mutex mu;
  bool stopped = false;
  std::shared_ptr<RtWake> wake;  // the running task's

  void set() {
    std::shared_ptr<RtWake> w;
    {
      std::lock_guard lk(mu);
      stopped = true;
      w = wake;
    }
    if (w) w->notify();
  }
  bool is_set() {
    std::lock_guard lk(mu);
    return stopped;
  }
};

RealtimeStop::RealtimeStop() : state_(std::make_shared<RealtimeStopState>()) {}
RealtimeStop::~RealtimeStop() { stop(); }
RealtimeStop::RealtimeStop(RealtimeStop&&) noexcept = default;
RealtimeStop& RealtimeStop::operator=(RealtimeStop&& o) noexcept {
  if (this != &o) {
    stop();
    state_ = std::move(o.state_);
  }
  return *this;
}
void RealtimeStop::stop() {
  if (state_) state_->set();
}

RealtimeTiming RealtimeTiming::standard() {
  RealtimeTiming t;
  t.sleep = [](std::chrono::milliseconds d) { return net::sleep_for(d); };
  return t;
}

namespace {

using RtRead = std::expected<net::WsMessage, net::WsError>;

struct RtConnection {
  explicit RtConnection(net::WebSocket s) : ws(std::move(s)) {}
  net::WebSocket ws;
  std::shared_ptr<RtWake> wake;
  std::mutex mu;
  std::deque<RtRead> inbox;
  std::atomic<bool> tick{false};
  std::atomic<bool> ended{false};
  asio::cancellation_signal cancel_reader, cancel_ticker;

  std::optional<RtRead> take() {
    std::lock_guard lk(mu);
    if (inbox.empty()) return std::nullopt;
    auto r = std::move(inbox.front());
    inbox.pop_front();
    return r;
  }
};

net::Task<void> rt_reader(std::shared_ptr<RtConnection> c) {
  for (;;) {
    auto op = c->ws.read();
    auto r = co_await std::move(op);
    if (c->ended.load()) co_return;
    const bool failed = !r.has_value();
    {
      std::lock_guard lk(c->mu);
      c->inbox.push_back(std::move(r));
    }
    c->wake->notify();
    if (failed) co_return;
  }
}

net::Task<void> rt_ticker(std::shared_ptr<RtConnection> c, RealtimeTiming timing) {
  for (;;) {
    auto op = timing.sleep(timing.heartbeat);
    co_await std::move(op);
    if (c->ended.load()) co_return;
    c->tick.store(true);
    c->wake->notify();
  }
}

net::Task<void> rt_wait(std::shared_ptr<RtWake> wake) {
  auto op = net::wait_for_wake([wake](std::function<void()> w) { return wake->arm(std::move(w)); });
  co_await std::move(op);
}

struct RtEnd {
  std::optional<std::string> error;  // none: stopped
  bool refused = false;              // a join was refused: the back-off keeps growing
};

net::Task<RtEnd> realtime_connection(const RealtimeInputs& in, std::shared_ptr<RtConnection> c) {
  // Joins, each written before the next; refs count from 1 on every connection.
  const std::string token = in.token ? in.token->get() : std::string();
  for (std::uint32_t i = 0; i < kRealtimeTables.size(); ++i) {
    auto op = c->ws.send_text(build_phx_join(kRealtimeTables[i], in.user_id, token, i + 1));
    auto r = co_await std::move(op);
    if (!r) co_return RtEnd{fmt::format("send phx_join: {}", r.error().text)};
  }
  auto ex = co_await asio::this_coro::executor;
  asio::co_spawn(ex, rt_reader(c), asio::bind_cancellation_slot(c->cancel_reader.slot(), [c](std::exception_ptr) {}));
  asio::co_spawn(ex, rt_ticker(c, in.timing),
                 asio::bind_cancellation_slot(c->cancel_ticker.slot(), [c](std::exception_ptr) {}));

  // Subscribed only once the server accepted all nine joins: a refused join must not look live.
  std::size_t accepted = 0;
  bool subscribed = false;
  std::uint32_t heartbeat = 0;
  for (;;) {
    if (in.stop->is_set()) {
      auto op = c->ws.close();
      (void)co_await std::move(op);
      co_return RtEnd{};
    }
    if (c->tick.exchange(false)) {
      ++heartbeat;
      auto op = c->ws.send_text(build_heartbeat(heartbeat));
      auto r = co_await std::move(op);
      if (!r) co_return RtEnd{fmt::format("heartbeat: {}", r.error().text)};
      continue;
    }
    if (auto msg = c->take()) {
      if (!msg->has_value()) {
        const auto& e = msg->error();
        if (e.kind == net::WsErrorKind::closed) co_return RtEnd{e.close_code != 0 ? "server closed" : "ws closed"};
        co_return RtEnd{fmt::format("ws read: {}", e.text)};
      }
      if ((*msg)->binary) continue;
      const std::string& text = (*msg)->data;
      if (auto reply = read_phx_reply(text)) {
        std::uint32_t ref = 0;
        const auto [p, ec] = std::from_chars(reply->ref.data(), reply->ref.data() + reply->ref.size(), ref);
        const bool join_reply = ec == std::errc{} && p == reply->ref.data() + reply->ref.size() && ref >= 1 &&
                                ref <= kRealtimeTables.size();
        if (join_reply) {
          if (reply->status != "ok") {
            co_return RtEnd{fmt::format("join refused: {}: {}", reply->topic,
                                        reply->reason.empty() ? reply->status : reply->reason),
                            true};
          }
          if (++accepted == kRealtimeTables.size() && !subscribed) {
            subscribed = true;
            if (in.emit && *in.emit) (*in.emit)(realtime_event::Subscribed{});
          }
        }
        continue;
      }
      dispatch_realtime_frame(text, in.user_id, in.emit);
      continue;
    }
    auto op = rt_wait(c->wake);
    co_await std::move(op);
  }
}

net::Task<void> realtime_task_body(RealtimeInputs in) {
  auto wake = std::make_shared<RtWake>();
  {
    std::lock_guard lk(in.stop->mu);
    in.stop->wake = wake;
  }
  auto log = rt_task_log();
  int backoff = 1;
  for (;;) {
    if (in.stop->is_set()) co_return;
    const std::string url = realtime_ws_url(in.base_url, in.anon_key);
    auto cop = net::WebSocket::connect(url);
    auto socket = co_await std::move(cop);
    if (!socket) {
      log->warn("realtime: connect failed: {}", socket.error().text);
    } else {
      const int before = backoff;
      backoff = 1;
      log->info("realtime: connected");
      auto conn = std::make_shared<RtConnection>(std::move(*socket));
      conn->wake = wake;
      auto op = realtime_connection(in, conn);
      RtEnd end = co_await std::move(op);
      conn->ended.store(true);
      conn->cancel_reader.emit(asio::cancellation_type::terminal);
      conn->cancel_ticker.emit(asio::cancellation_type::terminal);
      if (end.error) log->warn("realtime: session ended: {}", *end.error);
      if (end.refused) backoff = before;
      if (in.emit && *in.emit) (*in.emit)(realtime_event::Disconnected{end.error.value_or("")});
    }
    if (in.stop->is_set()) co_return;
    // Pause: the back-off elapsing or the stop, whichever comes first.
    auto paused = std::make_shared<std::atomic<bool>>(false);
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [](RealtimeTiming timing, int seconds, std::shared_ptr<std::atomic<bool>> done,
           std::shared_ptr<RtWake> w) -> net::Task<void> {
          auto op = timing.sleep(std::chrono::seconds(seconds));
          co_await std::move(op);
          done->store(true);
          w->notify();
        }(in.timing, backoff, paused, wake),
        [](std::exception_ptr) {});
    while (!paused->load() && !in.stop->is_set()) {
      auto op = rt_wait(wake);
      co_await std::move(op);
    }
    if (in.stop->is_set()) co_return;
    backoff = std::min(backoff * 2, kRealtimeBackoffMaxSeconds);
  }
}

}  // namespace

void spawn_realtime_task(net::Runtime& runtime, RealtimeInputs inputs) {
  asio::co_spawn(asio::make_strand(runtime.executor()), realtime_task_body(std::move(inputs)),
                 [](std::exception_ptr e) {
                   if (e) rt_task_log()->error("realtime: task failed: {}", net::describe_exception(e));
                 });
}

}  // namespace korvane::auth
