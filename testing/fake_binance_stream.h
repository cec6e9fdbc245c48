#pragma once
// Binance stream double: frames in the exchange's envelope, played by TestWsServer (point
// set_binance_stream_hosts at server.url("") without the trailing "/"). Spot streams are
// combined on the root; the futures double serves its routes with script_route("/market", ...)
// for trades and script_route("/public", ...) for depth.
#include "testing/ws_server.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

using DepthLevelText = std::pair<std::string, std::string>;  // price, size

// {"stream":"{pair}@trade","data":{...}} with the pair lower-cased.
std::string binance_trade_frame(const std::string& pair, std::uint64_t id, const std::string& price,
                                const std::string& qty, std::int64_t time_ms, bool buyer_is_maker);

// {"stream":"{pair}@depth@100ms","data":{...}}; futures frames carry "pu".
std::string binance_depth_frame(const std::string& pair, std::uint64_t first_id, std::uint64_t final_id,
                                const std::vector<DepthLevelText>& bids, const std::vector<DepthLevelText>& asks,
                                std::optional<std::uint64_t> prev_final_id = std::nullopt);

// A REST depth snapshot body.
std::string binance_depth_snapshot_body(std::uint64_t last_update_id, const std::vector<DepthLevelText>& bids,
                                        const std::vector<DepthLevelText>& asks);

// "ws://127.0.0.1:{port}": the base the stream URL is built on.
std::string binance_stream_base(const TestWsServer& server);

}  // namespace korvane::testing
