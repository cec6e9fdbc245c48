#include "korvane-core/kit/free_memory.h"

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane::kit {

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

ThreadHeapReserve::ThreadHeapReserve(std::size_t bytes) {
  // Below the smallest size at which malloc maps a block of its own, so each comes from the heap.
  constexpr std::size_t kBlock = std::size_t(96) << 10;
  std::vector<void*> blocks(bytes / kBlock + 1);
  for (void*& b : blocks) b = std::malloc(kBlock);
  top_ = blocks.back();
  blocks.pop_back();
  for (void* b : blocks) std::free(b);
}

ThreadHeapReserve::~ThreadHeapReserve() { std::free(top_); }

}  // namespace korvane::kit
