// The relay trade frames the relay benchmarks and their simdjson peer decode alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace relay_bench {

std::vector<std::string> trade_frames(std::size_t n);

}  // namespace relay_bench
