#include "korvane-core/kit/atomic_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace korvane::kit {
namespace {

std::string sys_error(std::string_view what, int err) {
  return std::string(what) + ": " + std::generic_category().message(err);
}

#ifndef _WIN32
// Writes all pieces in order, as many a call as the system takes, retrying short writes and
// interrupted calls.
int write_all(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> io;
  io.reserve(pieces.size());
  for (std::string_view piece : pieces)
    if (!piece.empty()) io.push_back({const_cast<char*>(piece.data()), piece.size()});
  size_t at = 0;
  while (at < io.size()) {
    const int count = static_cast<int>(std::min<size_t>(io.size() - at, IOV_MAX));
    ssize_t n = ::writev(fd, io.data() + at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Past the pieces written whole, into the one written in part.
    while (at < io.size() && static_cast<size_t>(n) >= io[at].iov_len) n -= static_cast<ssize_t>(io[at++].iov_len);
    if (at < io.size()) {
      io[at].iov_base = static_cast<char*>(io[at].iov_base) + n;
      io[at].iov_len -= static_cast<size_t>(n);
    }
  }
  return 0;
}
#endif

}  // namespace

std::expected<std::filesystem::path, std::string> link_target(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as the system's own lookup allows
  fs::path at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    fs::path next = fs::read_symlink(at, ec);
    if (ec) return std::unexpected(sys_error("read link " + at.string(), ec.value()));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(sys_error("follow link " + path.string(), ELOOP));
}

std::filesystem::path set_aside_name(const std::filesystem::path& path, std::string_view kind) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto aside = path;
  aside += "." + std::string(kind) + "-" + std::to_string(ms);
  return aside;
}

std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path, std::string_view kind) {
  auto aside = set_aside_name(path, kind);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return std::unexpected(sys_error("rename " + path.string() + " to " + aside.string(), ec.value()));
  return aside;
}

bool names_other_than_a_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, std::span<const std::string_view>(&bytes, 1));
}

std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& link,
                                                          std::span<const std::string_view> pieces) {
  AtomicWrite done;
  auto target = link_target(link);
  if (!target) return std::unexpected(target.error());
  // A rename over a device's or a FIFO's name replaces that entry for every program (a link to
  // /dev/zero would make /dev/zero a file): such a name is set aside and a file takes its place.
  if (names_other_than_a_file(*target)) {
    auto aside = move_aside(link, "not-a-file");
    if (!aside) return std::unexpected(aside.error());
    logger("korvane_core::files")
        ->error("file save: {} is not a regular file; moved aside as {}", link.string(), aside->string());
    done.set_aside = std::move(*aside);
    target = link;
  }
  const std::filesystem::path& path = *target;
  // Unique per process and call: two running instances (or two threads) saving the same file
  // must never write into one temporary file.
  static std::atomic<std::uint64_t> serial{0};
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const long pid = static_cast<long>(::getpid());
#endif
  auto tmp = path;
  tmp += "." + std::to_string(pid) + "." + std::to_string(serial.fetch_add(1)) + ".tmp";
#ifdef _WIN32
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    for (std::string_view bytes : pieces)
      if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (f) f.flush();
    if (!f) return std::unexpected(sys_error("write " + tmp.string(), errno));
  }
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected("rename " + tmp.string() + ": error " + std::to_string(GetLastError()));
  return done;
#else
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(sys_error("create " + tmp.string(), errno));
  int err = write_all(fd, pieces);
  std::string what = "write " + tmp.string();
  if (err == 0 && ::fsync(fd) != 0) {
    err = errno;
    what = "flush " + tmp.string();
  }
  if (::close(fd) != 0 && err == 0) {
    err = errno;
    what = "close " + tmp.string();
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(sys_error(what, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(sys_error("rename " + tmp.string() + " to " + path.string(), err));
  }
  // The rename itself is durable only once the folder's entry is on the disk.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return done;
#endif
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool process_running(unsigned long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
#else
  if (pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& link) {
  namespace fs = std::filesystem;
  // The temporaries sit beside the file a link names.
  const fs::path path = link_target(link).value_or(link);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + ".";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  std::size_t removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    // "<pid>.<n>" between the prefix and ".tmp".
    const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !all_digits(middle.substr(0, dot)) || !all_digits(middle.substr(dot + 1)))
      continue;
    unsigned long pid = 0;
    const auto digits = middle.substr(0, dot);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc() || pid == 0) continue;
    if (process_running(pid)) continue;
    std::error_code rm;
    if (fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

std::expected<std::string, ReadFileError> read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  using Kind = ReadFileError::Kind;
  auto fail = [&](Kind kind, std::string_view what, int err) {
    return std::unexpected(ReadFileError{kind, sys_error(std::string(what) + " " + path.string(), err)});
  };
  auto not_a_file = [&] {
    return std::unexpected(ReadFileError{Kind::not_a_file, "read " + path.string() + ": not a regular file"});
  };
  auto too_large = [&] {
    return std::unexpected(ReadFileError{
        Kind::too_large, "read " + path.string() + ": more than " + std::to_string(max_bytes) + " bytes"});
  };
  // Looked at before opening: opening a FIFO waits for a writer that may never come.
  if (names_other_than_a_file(path)) return not_a_file();
  std::string bytes;
#ifndef _WIN32
  // Non-blocking, so a FIFO put in its place since the look opens at once and fails the check
  // below; a regular file reads the same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(Kind::unreadable, "open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(Kind::unreadable, "stat", err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_a_file();
  }
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return too_large();
  }
  // One read of the size the file has now (a character at a time took 3 ms a megabyte), then
  // whatever a file that grew, or one without a size (/proc), still holds, up to the bound.
  const std::size_t bound = static_cast<std::size_t>(std::min<std::uintmax_t>(max_bytes, bytes.max_size() - 1));
  // A byte past the size leaves room for the read that finds the end.
  bytes.resize(std::min(bound + 1, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 1 << 16)));
  std::size_t at = 0;
  for (;;) {
    if (at == bytes.size()) {
      if (at > bound) break;
      bytes.resize(std::min(bound + 1, at + std::max<std::size_t>(at / 2, 1 << 16)));
    }
    const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(Kind::unreadable, "read", err);
    }
    if (n == 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (at > bound) return too_large();
  bytes.resize(at);
#else
  std::ifstream f(path, std::ios::binary);
  if (!f) return fail(Kind::unreadable, "open", errno);
  std::array<char, 1 << 16> chunk;
  while (f) {
    f.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    bytes.append(chunk.data(), static_cast<std::size_t>(f.gcount()));
    if (bytes.size() > max_bytes) return too_large();
  }
  if (f.bad()) return fail(Kind::unreadable, "read", errno);
#endif
  return bytes;
}

}  // namespace korvane::kit
