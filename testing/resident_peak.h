#pragma once
// How far a stretch of a test raises the process's resident memory (Linux: the kernel's
// high-water mark, reset when the stretch starts).
#include <cstddef>
#include <optional>

namespace korvane::testing {

class ResidentPeak {
 public:
  // Sets the high-water mark back to what the process holds now.
  ResidentPeak();
  // Bytes the high-water mark has risen since; none where the kernel gives no such mark.
  std::optional<std::size_t> growth() const;

 private:
  std::optional<std::size_t> start_;
};

}  // namespace korvane::testing
