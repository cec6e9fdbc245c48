/*
 * Answers the vendor's REST routes from maps that tests fill. A request passes the key check, then
 * the credit count, then any injected reply, and only then reaches the stored answers. The setters
 * and answer() share mu_, so a test can change answers while the server is running.
 */
#include "testing/vendor_fake.h"

#include <chrono>
#include <sstream>

namespace korvane::testing {

namespace {

std::string error_body(int code, const std::string& message) {
  return "{\"code\":" + std::to_string(code) + ",\"message\":\"" + message + "\",\"status\":\"error\"}";
}

// Empty pieces are kept: "AAPL,,KO" gives three symbols and an empty string gives one, so a quote
// request costs at least one credit.
std::vector<std::string> split_symbols(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

FakeVendorRest::FakeVendorRest(std::string api_key) : api_key_(std::move(api_key)) {
  server_.fallback([this](const RecordedRequest& req) { return answer(req); });
}

void FakeVendorRest::set_quote(const std::string& symbol, std::string quote_json) {
  std::lock_guard lk(mu_);
  quotes_[symbol] = std::move(quote_json);
}

// The text is built from the two prices: close 200 and previous close 190 give a change of 10 and
// a year's range of 100 to 300. percent_change stays "N/A" whatever the prices.
std::string FakeVendorRest::quote_json(const std::string& symbol, double close, double previous_close,
                                       bool market_open) {
  std::ostringstream o;
  // 17 significant digits let a double survive the trip through text unchanged.
  o.precision(17);
  o << "{\"symbol\":\"" << symbol << "\",\"name\":\"" << symbol << " Inc\",\"exchange\":\"NASDAQ\","
    << "\"currency\":\"USD\",\"datetime\":\"2023-11-14\",\"timestamp\":1700000000,"
    << "\"open\":\"" << previous_close << "\",\"high\":\"" << close * 1.01 << "\",\"low\":\"" << close * 0.99
    << "\",\"close\":\"" << close << "\",\"volume\":\"1000\",\"previous_close\":\"" << previous_close
    << "\",\"change\":\"" << close - previous_close << "\",\"percent_change\":\"N/A\","
    << "\"average_volume\":\"900\",\"is_market_open\":" << (market_open ? "true" : "false")
    << ",\"fifty_two_week\":{\"low\":\"" << close * 0.5 << "\",\"high\":\"" << close * 1.5 << "\",\"range\":\"x\"}}";
  return o.str();
}

void FakeVendorRest::set_time_series(const std::string& symbol, std::string body) {
  std::lock_guard lk(mu_);
  series_[symbol] = std::move(body);
}

void FakeVendorRest::set_body(const std::string& path, std::string body) {
  std::lock_guard lk(mu_);
  bodies_[path] = std::move(body);
}

void FakeVendorRest::inject(const std::string& path, Reply reply, std::size_t n) {
  std::lock_guard lk(mu_);
  auto& q = injected_[path];
  // Replies are appended, so several calls for one path play back in the order they were made.
  for (std::size_t i = 0; i < n; ++i) q.push_back(reply);
}

void FakeVendorRest::clear_injected() {
  std::lock_guard lk(mu_);
  injected_.clear();
}

void FakeVendorRest::set_clock(std::shared_ptr<const kit::Clock> clock) {
  std::lock_guard lk(mu_);
  clock_ = std::move(clock);
}

void FakeVendorRest::set_credit_limit(std::uint32_t per_minute) {
  std::lock_guard lk(mu_);
  // The current window is kept. Credits asked for while the limit is 0 count in the total but not
  // in the window.
  credit_limit_ = per_minute;
}

// Either place is enough: a wrong query parameter still passes if the header matches.
bool FakeVendorRest::authorised(const RecordedRequest& req) const {
  if (auto k = req.param("apikey"); k && *k == api_key_) return true;
  if (auto h = req.header("Authorization"); h && *h == "apikey " + api_key_) return true;
  return false;
}

Reply FakeVendorRest::answer(const RecordedRequest& req) {
  if (!authorised(req)) {
    // This happens before the lock, hence the atomic counter. A rejected request costs no credits
    // and uses up no injected reply.
    ++unauthorized_;
    return Reply::json(error_body(401, "**apikey** parameter is incorrect or not specified."), 401);
  }
  std::lock_guard lk(mu_);
  std::uint64_t cost = 1;
  // Quotes are charged per symbol, so "AAPL,MSFT,KO" costs 3 while other requests cost 1.
  if (req.path == "/quote") cost = split_symbols(req.param("symbol").value_or("")).size();
  // The total also counts requests that the limit then refuses.
  credits_ += cost;
  if (credit_limit_ != 0) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now_mono().time_since_epoch()).count();
    // A window opens with a request, not on the clock's minute, and the first request 60000 ms or
    // more later opens the next. A start of -1 means none has opened yet.
    if (window_start_ms_ < 0 || now - window_start_ms_ >= 60000) {
      window_start_ms_ = now;
      window_credits_ = 0;
    }
    // Refused credits stay counted: with a limit of 5 and 4 spent, a two-symbol quote reaches 6
    // and is refused, and so is everything after it in that window.
    window_credits_ += cost;
    if (window_credits_ > credit_limit_)
      return Reply::json(error_body(429, "You have run out of API credits for the current minute."), 429);
  }
  // Coming after the credit check, an injected reply is not used up by a request that the limit
  // refuses.
  if (auto it = injected_.find(req.path); it != injected_.end() && !it->second.empty()) {
    Reply r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
  }
  if (req.path == "/quote") {
    const auto symbols = split_symbols(req.param("symbol").value_or(""));
    auto one = [&](const std::string& s) {
      auto q = quotes_.find(s);
      return q != quotes_.end() ? q->second : error_body(404, "symbol " + s + " not found");
    };
    // One symbol gives the bare object, several an object keyed by symbol. In the keyed form an
    // unknown symbol gets its own error entry and the others still answer.
    if (symbols.size() == 1) return Reply::json(one(symbols.front()));
    std::string body = "{";
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      if (i) body += ',';
      body += "\"" + symbols[i] + "\":" + one(symbols[i]);
    }
    return Reply::json(body + "}");
  }
  if (req.path == "/time_series") {
    auto s = series_.find(req.param("symbol").value_or(""));
    if (s == series_.end()) return Reply::json(error_body(400, "symbol not found"));
    return Reply::json(s->second);
  }
  // The path must match exactly. Stored quotes and series are served above, so a body stored for
  // those two paths is not reached.
  if (auto b = bodies_.find(req.path); b != bodies_.end()) return Reply::json(b->second);
  return Reply::json(error_body(404, "endpoint not found"), 404);
}

// Unlike the REST quote, price and volume are bare JSON numbers here. The timestamp is written as
// passed in.
std::string vendor_price_event(const std::string& symbol, double price, double day_volume, std::int64_t ts_s) {
  std::ostringstream o;
  o.precision(17);
  o << "{\"event\":\"price\",\"symbol\":\"" << symbol << "\",\"currency\":\"USD\",\"exchange\":\"NASDAQ\","
    << "\"type\":\"Common Stock\",\"timestamp\":" << ts_s << ",\"price\":" << price << ",\"day_volume\":" << day_volume
    << "}";
  return o.str();
}

}  // namespace korvane::testing
