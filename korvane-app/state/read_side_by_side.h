#pragma once
// Reads the entries of a large stored list or map on the data-parallel pool; the caller keeps
// them in stored order, so the outcome is the one a read one at a time gives.
#include <tbb/parallel_for.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace korvane::state {

// read(i) for each i < count, in any order and on any thread; result i at index i.
template <class Read>
auto read_side_by_side(size_t count, const Read& read) {
  std::vector<std::optional<decltype(read(size_t{0}))>> out(count);
  tbb::parallel_for(size_t{0}, count, [&](size_t i) { out[i].emplace(read(i)); });
  return out;
}

}  // namespace korvane::state
