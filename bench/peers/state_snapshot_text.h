// The 20-chart state file's text, read alike by the state benchmarks and their simdjson peer.
#pragma once

#include <string>

namespace state_bench {

const std::string& state_text();

}  // namespace state_bench
