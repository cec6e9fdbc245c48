#pragma once
// Memory the allocator keeps after a burst of short-lived allocations (a parse done by threads
// that have ended since, say) stays resident, and the process end releases it page by page.
#include <cstddef>

namespace korvane::kit {

// Gives the free memory of every allocator arena back to the operating system. Costs a walk
// over the free lists; call it off the GUI thread, after the burst.
void return_free_memory();

// A thread's own allocator heap grows a page at a time, one mprotect call for each page (the
// process's first heap grows in large steps), and each call holds the address space's lock
// against every other thread's page faults and mappings. A thread about to allocate some
// megabytes in small pieces (the static constructors of libraries it loads) grows it here in a
// few large steps instead and leaves the space free for them. The block at the top stays
// allocated while the reserve lives, so that the free space below it is not given back.
class ThreadHeapReserve {
 public:
  explicit ThreadHeapReserve(std::size_t bytes);
  ~ThreadHeapReserve();
  ThreadHeapReserve(const ThreadHeapReserve&) = delete;
  ThreadHeapReserve& operator=(const ThreadHeapReserve&) = delete;

 private:
  void* top_ = nullptr;
};

}  // namespace korvane::kit
