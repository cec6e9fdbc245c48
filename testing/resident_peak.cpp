/*
 * Measures peak resident memory growth: the constructor resets the kernel's mark and stores a
 * first reading, and growth() subtracts it from a fresh one. Both readings use the same parser,
 * and a failure at any step ends in nullopt.
 */
#include "testing/resident_peak.h"

#include "korvane-core/kit/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace korvane::testing {

namespace {

// VmHWM of /proc/self/status, in bytes.
std::optional<std::size_t> high_water_mark() {
  auto status = kit::read_file_bytes("/proc/self/status");
  if (!status) return std::nullopt;
  constexpr std::string_view kKey = "VmHWM:";
  const auto at = status->find(kKey);
  if (at == std::string::npos) return std::nullopt;
  // The number ends at the first non-digit, so "2048 kB" gives kb = 2048 and a result of 2097152
  // bytes.
  const char* p = status->data() + at + kKey.size();
  const char* end = status->data() + status->size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  std::size_t kb = 0;
  if (std::from_chars(p, end, kb).ec != std::errc()) return std::nullopt;
  return kb * 1024;
}

}  // namespace

ResidentPeak::ResidentPeak() {
  // "5" resets the peak to the resident size now (a kernel interface, not a file to read).
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const bool reset = ::write(fd, "5", 1) == 1;
  ::close(fd);
  // Without a successful reset start_ stays empty, since an older, higher peak would hide the
  // growth.
  if (reset) start_ = high_water_mark();
}

std::optional<std::size_t> ResidentPeak::growth() const {
  if (!start_) return std::nullopt;
  const auto now = high_water_mark();
  if (!now) return std::nullopt;
  // The sizes are unsigned, so a lower mark must give 0 here instead of wrapping to a huge number.
  return *now > *start_ ? *now - *start_ : 0;
}

}  // namespace korvane::testing
