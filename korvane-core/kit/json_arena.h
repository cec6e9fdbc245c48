#pragma once
// The blocks a parsed document carves its containers from. Each chunk counts the blocks
// still alive in it and is freed with the last one, so a value moved out of its document
// (a settings section, say) keeps its memory, whichever thread lets go of it last.
#include <atomic>
#include <cstddef>
#include <new>

namespace korvane::kit {

struct alignas(16) JsonArenaChunk {
  std::atomic<size_t> live;
};
// A block's header keeps a mark in the lowest bit of its chunk's address.
static_assert(alignof(JsonArenaChunk) >= 2);

// Gives back `count` of the chunk's blocks; the last one frees it.
inline void json_chunk_release(JsonArenaChunk* c, size_t count) noexcept {
  if (c->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    c->~JsonArenaChunk();
    ::operator delete(c);
  }
}

// One parse's allocator: bumps through a chunk, then a larger one. Not thread-safe; the
// blocks it hands out are.
class JsonArena {
 public:
  explicit JsonArena(size_t expected_bytes) : chunk_bytes_(expected_bytes) {}
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  ~JsonArena() { retire(); }

  // bytes: a multiple of 8. `chunk` is set to the chunk holding the memory, or null for
  // a block too large to share one (freed on its own).
  void* allocate(size_t bytes, JsonArenaChunk*& chunk) {
    if (static_cast<size_t>(end_ - next_) < bytes) {
      if (bytes > kMaxChunk / 4) {
        chunk = nullptr;
        return ::operator new(bytes);
      }
      refill(bytes);
    }
    void* p = next_;
    next_ += bytes;
    ++handed_;
    chunk = cur_;
    return p;
  }

 private:
  static constexpr size_t kMinChunk = 1024;
  // Small enough that a value kept from a large document (one settings section of many)
  // holds little beyond its own blocks.
  static constexpr size_t kMaxChunk = size_t(256) << 10;
  // While the parser fills a chunk it holds this many counts on it, so blocks freed
  // before it moves on (a parse that fails half-way) cannot free the chunk under it.
  static constexpr size_t kHeld = size_t(1) << 62;

  void refill(size_t bytes) {
    retire();
    size_t n = chunk_bytes_ < kMinChunk ? kMinChunk : chunk_bytes_ > kMaxChunk ? kMaxChunk : chunk_bytes_;
    chunk_bytes_ = n * 2;
    if (n < bytes + sizeof(JsonArenaChunk)) n = bytes + sizeof(JsonArenaChunk);
    void* raw = ::operator new(n);
    cur_ = new (raw) JsonArenaChunk{kHeld};
    next_ = static_cast<char*>(raw) + sizeof(JsonArenaChunk);
    end_ = static_cast<char*>(raw) + n;
    handed_ = 0;
  }

  void retire() {
    if (!cur_) return;
    json_chunk_release(cur_, kHeld - handed_);
    cur_ = nullptr;
    next_ = end_ = nullptr;
  }

  JsonArenaChunk* cur_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t handed_ = 0;
  size_t chunk_bytes_;
};

}  // namespace korvane::kit
