// The frames the combined-stream benchmarks and their simdjson peers decode alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace binance_bench {

std::vector<std::string> trade_frames(std::size_t n);
// 512 depth frames of `levels` bid and ask levels each.
std::vector<std::string> depth_frames(std::size_t levels);

}  // namespace binance_bench
