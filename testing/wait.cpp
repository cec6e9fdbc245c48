/*
 * Polls a condition against a steady-clock deadline, and counts the process's threads through
 * /proc.
 */
#include "testing/wait.h"

#include <filesystem>
#include <thread>

namespace korvane::testing {

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look, so a condition met during the final sleep, or tested with a zero limit, still
  // counts.
  return pred();
}

std::size_t process_thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace korvane::testing
