#pragma once
// The relay's own REST requests: a quote batch and one symbol's statistics, both answered as
// JSON that the callers decode.
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/kit/json_value.h"

#include <expected>
#include <string>
#include <vector>

namespace korvane::relay {

using BrokerJsonResult = std::expected<kit::JsonValue, std::string>;

// URLs are built here so callers and tests see exactly what is requested.
std::string broker_quote_batch_url(const std::string& rest_url, const std::vector<std::string>& symbols);
std::string broker_statistics_url(const std::string& rest_url, const std::string& symbol);

// GETs with "Authorization: Bearer <token>"; a 2xx body that is not JSON is an error.
net::Task<BrokerJsonResult> broker_quote_batch(BrokerClient client, std::vector<std::string> symbols);
net::Task<BrokerJsonResult> broker_statistics(BrokerClient client, std::string symbol);

}  // namespace korvane::relay
