/*
 * Formats trade and depth messages and a depth snapshot as JSON text from the caller's values. The
 * functions keep no state, so ids, their continuity and the order of frames are up to the test.
 */
#include "testing/fake_binance_stream.h"

#include <fmt/format.h>

#include <cctype>

namespace korvane::testing {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Prices and sizes go in exactly as given, so trailing zeros survive; no levels give "[]".
std::string levels(const std::vector<DepthLevelText>& ls) {
  std::string out = "[";
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (i) out += ',';
    out += fmt::format(R"(["{}","{}"])", ls[i].first, ls[i].second);
  }
  return out + "]";
}

}  // namespace

std::string binance_trade_frame(const std::string& pair, std::uint64_t id, const std::string& price,
                                const std::string& qty, std::int64_t time_ms, bool buyer_is_maker) {
  const auto p = lower(pair);
  // The event time "E" is set one millisecond after the trade time "T".
  return fmt::format(
      R"({{"stream":"{}@trade","data":{{"e":"trade","E":{},"s":"{}","t":{},"p":"{}","q":"{}","T":{},"m":{},"M":true}}}})",
      p, time_ms + 1, pair, id, price, qty, time_ms, buyer_is_maker ? "true" : "false");
}

std::string binance_depth_frame(const std::string& pair, std::uint64_t first_id, std::uint64_t final_id,
                                const std::vector<DepthLevelText>& bids, const std::vector<DepthLevelText>& asks,
                                std::optional<std::uint64_t> prev_final_id) {
  const auto p = lower(pair);
  // Brings its own leading comma because it is spliced in right after "u"; without a value the key
  // is absent rather than null.
  std::string pu = prev_final_id ? fmt::format(R"(,"pu":{})", *prev_final_id) : std::string();
  return fmt::format(
      R"({{"stream":"{}@depth@100ms","data":{{"e":"depthUpdate","E":1700000000000,"s":"{}","U":{},"u":{}{},"b":{},"a":{}}}}})",
      p, pair, first_id, final_id, pu, levels(bids), levels(asks));
}

std::string binance_depth_snapshot_body(std::uint64_t last_update_id, const std::vector<DepthLevelText>& bids,
                                        const std::vector<DepthLevelText>& asks) {
  return fmt::format(R"({{"lastUpdateId":{},"bids":{},"asks":{}}})", last_update_id, levels(bids), levels(asks));
}

// Drops trailing slashes so that a path starting with "/" can be appended without doubling it.
std::string binance_stream_base(const TestWsServer& server) {
  auto u = server.url("");
  while (!u.empty() && u.back() == '/') u.pop_back();
  return u;
}

}  // namespace korvane::testing
