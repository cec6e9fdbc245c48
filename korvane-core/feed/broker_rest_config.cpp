#include "korvane-core/feed/broker_rest_config.h"

#include "korvane-core/kit/utf8.h"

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
  return copy;
}

void set_broker_rest_config(BrokerRestConfig config) {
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
  slot().config.reset();
}

}  // namespace korvane::feed
