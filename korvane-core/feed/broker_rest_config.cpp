/*
 * Holds one relay configuration for the process and decides when callers may use it. Readers get a
 * copy whose token is shared with the slot, so a token replaced in place reaches copies handed out
 * earlier. Where both locks are held, the slot's is taken before the token's.
 */
#include "korvane-core/feed/broker_rest_config.h"

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

#include <spdlog/logger.h>
#include <boost/asio/ip/address.hpp>

#include <atomic>

namespace korvane::feed {

namespace {

struct Slot {
  std::mutex mu;
  std::optional<BrokerRestConfig> config;
};

Slot& slot() {
  static Slot s;
  return s;
}

}  // namespace

bool broker_url_may_carry_token(std::string_view url) {
  if (url.starts_with("wss://") || url.starts_with("https://")) return true;
  if (url.starts_with("ws://"))
    url.remove_prefix(5);
  else if (url.starts_with("http://"))
    url.remove_prefix(7);
  else
    return false;
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (authority.starts_with("[")) {
    // Brackets are handled before the port, since an IPv6 address contains colons itself. Without
    // a closing bracket the host is empty and the URL is refused.
    host = authority.substr(1, authority.find(']') == std::string_view::npos ? 0 : authority.find(']') - 1);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
  }
  const std::string h = kit::ascii_lower(host);
  if (h == "localhost") return true;
  boost::system::error_code ec;
  // Names are not resolved: apart from localhost, only a literal loopback address passes, and the
  // error code turns other names into false without an exception.
  const auto addr = boost::asio::ip::make_address(h, ec);
  return !ec && addr.is_loopback();
}

BrokerRestConfig BrokerRestConfig::make(std::string base, std::string token) {
  BrokerRestConfig c;
  c.base = std::move(base);
  c.token = std::make_shared<RelayToken>();
  c.token->text = std::move(token);
  return c;
}

std::string BrokerRestConfig::token_text() const {
  if (!token) return {};
  std::lock_guard lk(token->mu);
  return token->text;
}

std::string BrokerRestConfig::url(std::string_view path_and_query) const {
  std::string_view b = base;
  while (!b.empty() && b.back() == '/') b.remove_suffix(1);
  std::string out(b);
  out.append(path_and_query);
  return out;
}

std::optional<BrokerRestConfig> broker_rest_config() {
  std::optional<BrokerRestConfig> copy;
  {
    std::lock_guard lk(slot().mu);
    copy = slot().config;
  }
  // The slot's lock is released before the token's is taken.
  if (!copy || !copy->token) return std::nullopt;
  bool blank = false;
  {
    std::lock_guard lk(copy->token->mu);
    blank = kit::trim(copy->token->text).empty();
  }
  if (blank) return std::nullopt;
  if (!broker_url_may_carry_token(copy->base)) {
    // Requests may ask for the configuration often, so the error is logged once per process.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      kit::logger("korvane_core::broker_rest")
          ->error("the relay REST base is neither https nor this machine: requests go direct");
    return std::nullopt;
  }
  return copy;
}

void set_broker_rest_config(BrokerRestConfig config) {
  // An empty token gives set_broker_rest_token a place to write later; until then
  // broker_rest_config returns nothing.
  if (!config.token) config.token = std::make_shared<RelayToken>();
  std::lock_guard lk(slot().mu);
  slot().config = std::move(config);
}

void set_broker_rest_token(std::string text) {
  std::lock_guard lk(slot().mu);
  if (!slot().config || !slot().config->token) return;
  std::lock_guard tk(slot().config->token->mu);
  slot().config->token->text = std::move(text);
}

void clear_broker_rest_config() {
  std::lock_guard lk(slot().mu);
  // Copies handed out earlier keep their base and token.
  slot().config.reset();
}

}  // namespace korvane::feed
