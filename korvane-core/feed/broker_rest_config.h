#pragma once
// The process-wide relay REST setting: when installed with a non-blank token, market-data
// REST requests go to the relay's "/v1/" paths with the token as a bearer credential.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::feed {

// The relay token, shared by every copy of one installed configuration so that a token
// replaced later is seen by copies taken earlier.
struct RelayToken {
  mutable std::mutex mu;
  std::string text;
};

struct BrokerRestConfig {
  std::string base;  // scheme and host, maybe with trailing "/"
  std::shared_ptr<RelayToken> token;

  static BrokerRestConfig make(std::string base, std::string token);

  // The token copied under its lock; never log it.
  std::string token_text() const;
  // base without its trailing "/" characters, then `path_and_query` (which starts with "/").
  std::string url(std::string_view path_and_query) const;
};

// The relay token travels only over TLS (wss, https), or in the clear to this machine.
bool broker_url_may_carry_token(std::string_view url);

// A copy of the installed configuration when its token, trimmed, is not empty and its base
// may carry the token (otherwise requests go direct and an error is logged).
std::optional<BrokerRestConfig> broker_rest_config();
void set_broker_rest_config(BrokerRestConfig config);
// Replaces the installed token's text in place; dropped when nothing is installed.
void set_broker_rest_token(std::string text);
// Empties the slot again; only tests need this.
void clear_broker_rest_config();

}  // namespace korvane::feed
