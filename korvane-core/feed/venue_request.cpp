/*
 * Works out where a venue request goes, keeps the HTTP clients and number parsing that the REST
 * clients share, collects candle history page by page and merges identical requests in flight.
 * Candle paging runs a caller-supplied page function in a loop, then sorts, removes duplicates and
 * cuts the bars once at the end. Merging goes by URL: the first caller becomes the leader and
 * sends the request, while later callers wait on its Flight and copy the outcome. The map of
 * flights and each Flight have their own mutex; the code holds one at a time and runs wakers with
 * neither held.
 */
#include "korvane-core/feed/venue_request.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/broker_rest_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace korvane::feed {

std::vector<net::HttpHeader> VenueTarget::headers() const {
  if (!bearer) return {};
  return {{"Authorization", "Bearer " + *bearer}};
}

VenueTarget venue_request_target(std::string_view venue_host, std::string_view native_path_query,
                                 std::string_view relay_path_query) {
  // The relay configuration is asked for on each call and not cached here. Host and path are
  // joined as they are, so the path brings its own leading slash.
  if (auto relay = broker_rest_config()) return VenueTarget{relay->url(relay_path_query), relay->token_text()};
  std::string url(venue_host);
  url.append(native_path_query);
  return VenueTarget{std::move(url), std::nullopt};
}

net::HttpClient& venue_http_client(market::Venue venue) {
  static std::array<std::once_flag, 6> once;
  static std::array<std::unique_ptr<net::HttpClient>, 6> clients;
  // Values past the last slot share it: 7 gives min(7, 5) = 5. Each slot has its own once flag, so
  // threads racing for one venue build a single client and do not hold up the other slots.
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(venue), clients.size() - 1);
  std::call_once(once[i], [&] { clients[i] = std::make_unique<net::HttpClient>(); });
  return *clients[i];
}

std::optional<std::string_view> timeframe_code(market::Timeframe tf, TimeframeCodes codes) {
  for (const auto& [kind, code] : codes)
    if (kind == tf.kind) return code;
  return std::nullopt;
}

net::Task<std::expected<market::CandleSeries, std::string>> unsupported_timeframe(std::string_view venue,
                                                                                  market::Timeframe tf) {
  // A named local moved in: g++ 12 destroys a temporary bound to a coroutine parameter twice.
  std::string text = fmt::format("{}: unsupported timeframe {}", venue, market::timeframe_debug_text(tf));
  return venue_fail_now<market::CandleSeries>(std::move(text));
}

std::expected<kit::JsonValue, std::string> parse_venue_body(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  return std::move(*v);
}

namespace {

net::Task<std::expected<market::CandleSeries, std::string>> pages_coro(PageLoop loop, std::uint64_t limit,
                                                                       std::optional<std::int64_t> end, PageFetch page);

}  // namespace

// Coroutine entry points forward xvalues: g++ 12 destroys temporaries bound to coroutine
// parameters twice.
net::Task<std::expected<market::CandleSeries, std::string>> fetch_candle_pages(PageLoop loop, std::uint64_t limit,
                                                                               std::optional<std::int64_t> end,
                                                                               PageFetch page) {
  return pages_coro(std::move(loop), limit, end, std::move(page));
}

double parse_f64_or_zero(std::string_view text) {
  // std::from_chars does not accept a leading plus, so it is removed first: "+1.5" gives 1.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be a number: for "12.5x" ptr stops at the x and the result is 0, as it is
  // for an out-of-range value such as "1e999".
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return 0;
  return out;
}

double read_numeric_text(const kit::JsonValue& obj, std::string_view key) {
  const kit::JsonValue* v = obj.is_object() ? obj.find(key) : nullptr;
  if (!v || !v->is_string()) return 0.0;
  return parse_f64_or_zero(v->as_string());
}

namespace {

net::Task<std::expected<market::CandleSeries, std::string>> pages_coro(PageLoop loop, std::uint64_t limit,
                                                                       std::optional<std::int64_t> end,
                                                                       PageFetch page) {
  std::vector<market::Candle> bars;
  // The cap of 1048576 only bounds the memory reserved up front for a huge limit; the vector can
  // still grow past it.
  bars.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1u << 20)));
  std::size_t requests = 0;
  std::optional<std::int64_t> previous_anchor;
  while (bars.size() < limit && requests < kMaxPageRequests) {
    ++requests;
    // With page_size 200 and limit 450, full pages are asked for as 200, 200 and 50.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(loop.page_size, limit - bars.size()));
    auto op = page(n, end);
    auto rows = co_await std::move(op);
    // A failed page ends the whole call with its error and drops the bars read from earlier pages.
    if (!rows) co_return std::unexpected(std::move(rows.error()));
    if (rows->empty()) break;
    // Oldest first from here on, so that front() below is the oldest bar, from which next_end
    // works out the next page.
    if (loop.newest_first) std::reverse(rows->begin(), rows->end());
    const std::int64_t anchor = rows->front().time;
    // The same oldest time twice running means paging no longer moves back, so the remaining
    // requests are spared.
    if (previous_anchor && *previous_anchor == anchor) break;
    previous_anchor = anchor;
    bars.insert(bars.end(), rows->begin(), rows->end());
    if (bars.size() >= limit) break;
    end = loop.next_end(anchor);
  }
  // std::unique drops only neighbours, so the sort must come first, and it must be stable to keep
  // bars of equal time in the order they were fetched.
  std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  // Equal times: the first (from the earlier page) stays.
  bars.erase(std::unique(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.time == b.time; }),
             bars.end());
  const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(limit, bars.size()));
  auto series = market::candle_series_with_capacity(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1u << 20)));
  // Keeps the newest bars: with 5 bars and limit 3, i starts at 2.
  for (std::size_t i = bars.size() - keep; i < bars.size(); ++i) market::candle_series_push(series, bars[i]);
  co_return series;
}

}  // namespace

// ---- coalescing ----

struct RequestCoalesce::Flight {
  std::mutex mu;
  // Empty while the request runs, then set once; a second publish changes nothing.
  std::optional<std::expected<SharedBody, std::string>> outcome;
  std::vector<std::function<void()>> wakers;

  // Call only once outcome is set, as an empty optional must not be dereferenced. The copies share
  // one body through its pointer.
  std::expected<SharedBody, std::string> take_copy() {
    std::lock_guard lk(mu);
    return *outcome;
  }

  void publish(std::expected<SharedBody, std::string> o) {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(mu);
      if (outcome) return;
      outcome = std::move(o);
      wake.swap(wakers);
    }
    // Runs after the lock is released: a waker that resumes its follower at once leads to
    // take_copy, which locks mu and would deadlock.
    for (auto& w : wake) w();
  }
};

namespace {

// Takes the key out and tells the followers, also when the leader's task is dropped.
class LeaderGuard {
 public:
  LeaderGuard(std::mutex& mu, std::unordered_map<std::string, std::shared_ptr<RequestCoalesce::Flight>>& map,
              std::string key, std::shared_ptr<RequestCoalesce::Flight> flight)
      : mu_(mu), map_(map), key_(std::move(key)), flight_(std::move(flight)) {}
  LeaderGuard(const LeaderGuard&) = delete;
  LeaderGuard& operator=(const LeaderGuard&) = delete;
  // flight_ is null after finish, so this publishes only when the leader's coroutine ends without
  // an outcome. Without it the followers would go on waiting.
  ~LeaderGuard() {
    if (flight_) finish(std::unexpected(std::string(kLeaderDroppedText)));
  }

  void finish(std::expected<SharedBody, std::string> outcome) {
    {
      std::lock_guard lk(mu_);
      auto it = map_.find(key_);
      // The key goes before the outcome is published, so later callers start a new request. The
      // pointer check leaves a different flight under the same URL alone.
      if (it != map_.end() && it->second == flight_) map_.erase(it);
    }
    auto f = std::move(flight_);
    f->publish(std::move(outcome));
  }

 private:
  std::mutex& mu_;
  std::unordered_map<std::string, std::shared_ptr<RequestCoalesce::Flight>>& map_;
  std::string key_;
  std::shared_ptr<RequestCoalesce::Flight> flight_;
};

}  // namespace

net::Task<std::expected<SharedBody, std::string>> RequestCoalesce::fetch(net::HttpClient& client, std::string url,
                                                                         std::optional<std::string> bearer) {
  return fetch_coro(client, std::move(url), std::move(bearer));
}

net::Task<std::expected<SharedBody, std::string>> RequestCoalesce::fetch_coro(net::HttpClient& client, std::string url,
                                                                              std::optional<std::string> bearer) {
  std::shared_ptr<Flight> flight;
  bool leader = false;
  {
    std::lock_guard lk(mu_);
    // operator[] adds a null pointer for a new URL, and that null makes the caller the leader.
    // Finding and filling the slot under one lock gives each flight a single leader.
    auto& slot = flights_[url];
    if (!slot) {
      slot = std::make_shared<Flight>();
      leader = true;
    }
    flight = slot;
  }
  if (!leader) {
    auto op = net::wait_for_wake([flight](std::function<void()> wake) {
      std::lock_guard lk(flight->mu);
      // The leader may publish between the map lookup and this point. Checking outcome and adding
      // the waker under the lock that publish uses means no wake is lost.
      if (flight->outcome) return false;
      flight->wakers.push_back(std::move(wake));
      return true;
    });
    co_await std::move(op);
    auto outcome = flight->take_copy();
    co_return outcome;
  }
  // Must exist before the request is awaited, since the task can be dropped while suspended there.
  LeaderGuard guard(mu_, flights_, url, flight);
  std::vector<net::HttpHeader> headers;
  if (bearer) headers.push_back({"Authorization", "Bearer " + *bearer});
  auto op = client.get(url, std::move(headers));
  auto res = co_await std::move(op);
  // The status is passed on with the body and not judged here; only an error from the client
  // becomes an error.
  std::expected<SharedBody, std::string> outcome =
      res ? std::expected<SharedBody, std::string>(
                std::make_shared<const CoalescedBody>(CoalescedBody{res->status, std::move(res->body)}))
          : std::unexpected(res.error().text);
  guard.finish(outcome);
  co_return outcome;
}

std::size_t RequestCoalesce::in_flight() const {
  std::lock_guard lk(mu_);
  return flights_.size();
}

std::size_t RequestCoalesce::followers(const std::string& url) const {
  // Copying the pointer keeps the flight alive after mu_ is released. publish empties the waker
  // list, so the count is 0 once the outcome is out.
  std::shared_ptr<Flight> flight;
  {
    std::lock_guard lk(mu_);
    auto it = flights_.find(url);
    if (it == flights_.end()) return 0;
    flight = it->second;
  }
  std::lock_guard lk(flight->mu);
  return flight->wakers.size();
}

RequestCoalesce& request_coalesce() {
  static RequestCoalesce service;
  return service;
}

}  // namespace korvane::feed
