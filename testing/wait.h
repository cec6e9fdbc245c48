#pragma once
// Waiting on an event in a test: poll a condition until it holds, bounded only against a hang.
#include <chrono>
#include <cstddef>
#include <functional>

namespace korvane::testing {

// Far beyond what the slowest loaded machine takes: only a hang reaches it.
inline constexpr std::chrono::milliseconds kHangBound{60'000};

// Polls pred every few milliseconds; false when `limit` passes first.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHangBound);

// Threads of this process now (Linux: the entries of /proc/self/task).
std::size_t process_thread_count();

}  // namespace korvane::testing
