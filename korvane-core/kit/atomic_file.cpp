/*
 * Replaces files by writing a temporary beside the target and renaming it over the name, so a save
 * that fails before the rename leaves the old content in place. Entries that cannot be used are
 * moved or copied to stamped sibling names, and older siblings are pruned. On POSIX systems reads
 * and appends share open_regular, which refuses whatever is not a regular file, and pass the
 * descriptor to a move-only owner; Windows reads through a stream. The temporary's name is built
 * in write_file_atomic and parsed in remove_stale_temporaries, so the two must change together.
 */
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
#include <tuple>
#include <utility>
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
  // Empty pieces are left out. The const_cast is needed because iovec has no const form; writev
  // only reads from the buffers.
  std::vector<iovec> io;
  io.reserve(pieces.size());
  for (std::string_view piece : pieces)
    if (!piece.empty()) io.push_back({const_cast<char*>(piece.data()), piece.size()});
  size_t at = 0;
  while (at < io.size()) {
    // The system refuses a call with more than IOV_MAX entries, so longer lists go out in several
    // rounds.
    const int count = static_cast<int>(std::min<size_t>(io.size() - at, IOV_MAX));
    ssize_t n = ::writev(fd, io.data() + at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Past the pieces written whole, into the one written in part.
    while (at < io.size() && static_cast<size_t>(n) >= io[at].iov_len) n -= static_cast<ssize_t>(io[at++].iov_len);
    // With pieces of 4 and 6 bytes and 7 written, the loop above drops the first piece and leaves
    // n = 3, so the second resumes at its byte 3 with 3 left.
    if (at < io.size()) {
      io[at].iov_base = static_cast<char*>(io[at].iov_base) + n;
      io[at].iov_len -= static_cast<size_t>(n);
    }
  }
  return 0;
}
#endif

}  // namespace

// Follows the links by hand to the final name, which need not exist: a dangling link gives the
// missing path it points to, so a save can create the file there. A name that is not a link comes
// back unchanged.
std::expected<std::filesystem::path, std::string> link_target(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as the system's own lookup allows
  fs::path at = path;
  // Forty links can be followed; the last pass is there to find that the fortieth led to something
  // other than a link.
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    fs::path next = fs::read_symlink(at, ec);
    if (ec) return std::unexpected(sys_error("read link " + at.string(), ec.value()));
    // A relative link counts from the folder holding the link, not from the working directory.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(sys_error("follow link " + path.string(), ELOOP));
}

// Builds names such as prefs.json.oversized-1700000000000. prune_set_aside recognises copies by
// this exact form, a kind, a dash and digits, so both must agree.
std::filesystem::path set_aside_name(const std::filesystem::path& path, std::string_view kind) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // When the name is taken the stamp is raised by one until it is free. symlink_status makes a
  // dangling link count as taken.
  for (;; ++ms) {
    auto aside = path;
    aside += "." + std::string(kind) + "-" + std::to_string(ms);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) return aside;
  }
}

// Renames the entry itself, so a link is moved and what it names stays where it is. The new name
// is passed to the pruning as the copy to spare.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path, std::string_view kind) {
  auto aside = set_aside_name(path, kind);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return std::unexpected(sys_error("rename " + path.string() + " to " + aside.string(), ec.value()));
  prune_set_aside(path, kind, aside);
  return aside;
}

// Leaves the original in place and writes its bytes to a new sibling, asking for the same
// permissions. The permissions come from the opened descriptor, so they belong to the file that
// was read.
std::expected<std::filesystem::path, std::string> copy_aside(const std::filesystem::path& path, std::string_view kind) {
  auto file = ReadableFile::open(path);
  if (!file) return std::unexpected(std::move(file.error().text));
  auto bytes = file->read_rest();
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  auto aside = set_aside_name(path, kind);
  if (auto written = write_file_atomic(aside, *bytes, file->permissions()); !written)
    return std::unexpected(std::move(written.error()));
  prune_set_aside(path, kind, aside);
  return aside;
}

std::expected<std::filesystem::path, std::string> set_aside_refused(const std::filesystem::path& path,
                                                                    ReadFileError::Kind refusal) {
  switch (refusal) {
    case ReadFileError::Kind::too_large:
      // The link is resolved first, so the oversized file itself moves, within its own folder. If
      // the links cannot be followed, the given name is moved instead.
      return move_aside(link_target(path).value_or(path), "oversized");
    case ReadFileError::Kind::not_a_file:
      // Not resolved here: for a link to a device, the link must move and the device must stay.
      return move_aside(path, "not-a-file");
    // A failed open or read says nothing about the content, so the file stays and the caller gets
    // an error.
    case ReadFileError::Kind::unreadable:
      break;
  }
  return std::unexpected("set aside " + path.string() + ": the file was not refused for what it is");
}

// Passes on the outcome of a set-aside as an optional path, logging both success and failure as
// errors, since either way the file was not usable.
std::optional<std::filesystem::path> log_set_aside(std::expected<std::filesystem::path, std::string> kept,
                                                   std::string_view target, std::string_view what) {
  auto log = logger(target);
  if (!kept) {
    log->error("{}: could not set it aside: {}", what, kept.error());
    return std::nullopt;
  }
  log->error("{}: kept the file this build cannot read as {}", what, kept->string());
  return std::move(*kept);
}

// Looks through links. A missing name or a failed lookup gives false, so callers go on and meet
// the real error when they open or create.
bool names_other_than_a_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                          std::uint32_t mode) {
  return write_file_atomic(path, std::span<const std::string_view>(&bytes, 1), mode);
}

std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& link,
                                                          std::span<const std::string_view> pieces,
                                                          std::uint32_t mode) {
  // set_aside stays empty unless something had to be moved out of the way.
  AtomicWrite done;
  auto target = link_target(link);
  if (!target) return std::unexpected(target.error());
  // A rename over a device's or a FIFO's name replaces that entry for every program (a link to
  // /dev/zero would make /dev/zero a file): such a name is set aside and a file takes its place.
  if (names_other_than_a_file(*target)) {
    // The name given by the caller is moved, not the resolved target, so a link to a device is
    // renamed and the device is untouched.
    auto aside = move_aside(link, "not-a-file");
    if (!aside) return std::unexpected(aside.error());
    logger("korvane_core::files")
        ->error("file save: {} is not a regular file; moved aside as {}", link.string(), aside->string());
    done.set_aside = std::move(*aside);
    // The given name is free now, so the new file is created there and no longer at the end of the
    // old link.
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
  // Beside the target, hence on the same file system, where a rename can replace the name in one
  // step. The result looks like prefs.json.4242.0.tmp.
  auto tmp = path;
  tmp += "." + std::to_string(pid) + "." + std::to_string(serial.fetch_add(1)) + ".tmp";
#ifdef _WIN32
  (void)mode;
  {
    // The inner block closes the stream before the move, which could otherwise fail on a file
    // still open.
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
  // O_EXCL makes an existing file or link of this name an error instead of writing into it. The
  // mode is still narrowed by the process's umask.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(sys_error("create " + tmp.string(), errno));
  int err = write_all(fd, pieces);
  std::string what = "write " + tmp.string();
  // The data must be on the disk before the rename, or a crash could leave the final name pointing
  // at a file with missing content.
  if (err == 0 && ::fsync(fd) != 0) {
    err = errno;
    what = "flush " + tmp.string();
  }
  // close runs whatever happened before, but its error is reported only when no earlier one
  // explains the failure.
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
  // Best effort: the new file is already in place, so a folder that cannot be opened or flushed
  // does not turn the save into a failure.
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return done;
#endif
}

namespace {

// An empty string is refused as well, so a name with nothing after its prefix is not taken for
// ours.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Deletes the oldest set-aside copies of one file and one kind until keep_at_most remain. The
// spare counts towards that number but is never deleted, even when keep_at_most is 0.
void prune_set_aside(const std::filesystem::path& path, std::string_view kind, const std::filesystem::path& spare,
                     std::size_t keep_at_most) {
  namespace fs = std::filesystem;
  const std::string prefix = path.filename().string() + "." + std::string(kind) + "-";
  struct Copy {
    fs::file_time_type written;
    std::uint64_t number = 0;
    fs::path path;
    // Oldest first by modification time; the stamp in the name, then the path, settle ties and
    // keep the order fixed.
    bool operator<(const Copy& o) const {
      return std::tie(written, number, path) < std::tie(o.written, o.number, o.path);
    }
  };
  std::vector<Copy> copies;
  std::size_t kept = 0;
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // substr throws when its start lies past the end, so the start is capped for names shorter
    // than the prefix.
    const std::string_view digits = std::string_view(name).substr(std::min(prefix.size(), name.size()));
    if (!name.starts_with(prefix) || !all_digits(digits)) continue;
    // Not through a link: what a link names is not a copy of ours, wherever it is.
    std::error_code stat_ec;
    if (!fs::is_regular_file(it->symlink_status(stat_ec))) continue;
    // A rename keeps the modification time, so the copy just made may look like the oldest; it is
    // counted here and kept out of the sort.
    if (it->path().filename() == spare.filename()) {
      ++kept;
      continue;
    }
    Copy copy{fs::last_write_time(it->path(), stat_ec), 0, it->path()};
    // The copy may have vanished since the listing; without a time it cannot be ranked.
    if (stat_ec) continue;
    // A number too long for 64 bits leaves the field at 0, and the path then decides among equal
    // times.
    std::from_chars(digits.data(), digits.data() + digits.size(), copy.number);
    copies.push_back(std::move(copy));
  }
  const std::size_t room = keep_at_most > kept ? keep_at_most - kept : 0;
  if (copies.size() <= room) return;
  std::sort(copies.begin(), copies.end());
  // With keep_at_most 3 and the spare found, room is 2; of five other copies, indices 0 to 2 go
  // and the two newest stay. A failed removal does not stop the rest.
  for (std::size_t i = 0; i + room < copies.size(); ++i) fs::remove(copies[i].path, ec);
}

namespace {

bool process_running(unsigned long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Access denied means the process exists but may not be queried, so it counts as running.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
#else
  // A larger value could turn negative in the cast, and kill reads zero and negative numbers as
  // process groups.
  if (pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and only checks the target; EPERM means it exists under another
  // user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

// Removes temporaries whose writing process is gone and returns how many. Files of live processes,
// this one included, are left, as a save may be under way.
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
    // prefs.json.4242.7.tmp gives 4242.7. For prefs.json.tmp the length wraps to a huge value,
    // substr cuts it to the remaining "tmp", and the missing dot rejects it.
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !all_digits(middle.substr(0, dot)) || !all_digits(middle.substr(dot + 1)))
      continue;
    unsigned long pid = 0;
    const auto digits = middle.substr(0, dot);
    // A number that overflows, or pid 0, cannot come from a writer here, so the file is left
    // alone.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc() || pid == 0) continue;
    // If the system has given the number to another process, the file merely waits for a later
    // call.
    if (process_running(pid)) continue;
    std::error_code rm;
    if (fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

#ifndef _WIN32
namespace {

std::string read_error_text(std::string_view what, const std::filesystem::path& path, int err) {
  return sys_error(std::string(what) + " " + path.string(), err);
}

ReadFileError unreadable(std::string_view what, const std::filesystem::path& path, int err) {
  return ReadFileError{ReadFileError::Kind::unreadable, read_error_text(what, path, err), err};
}

// `what`: "read" or "append".
ReadFileError not_a_file(std::string_view what, const std::filesystem::path& path) {
  return ReadFileError{ReadFileError::Kind::not_a_file,
                       std::string(what) + " " + path.string() + ": not a regular file", 0};
}

// Looked at before opening (opening a FIFO waits for a peer that may never come, opening some
// devices acts on them), then opened without blocking, so a FIFO put in its place since the
// look opens at once and fails the check on the descriptor. Blocking again once it is a file.
std::expected<int, ReadFileError> open_regular(std::string_view what, const std::filesystem::path& path, int flags,
                                               std::uint32_t mode, bool follow_links, struct stat& st) {
  std::error_code ec;
  // Without follow_links the link itself is examined and refused as not regular. A missing path
  // passes, so that open can create it or report the error.
  const auto status = follow_links ? std::filesystem::status(path, ec) : std::filesystem::symlink_status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return std::unexpected(not_a_file(what, path));
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW),
                        static_cast<mode_t>(mode));
  if (fd < 0) {
    // Saved at once, since later calls may overwrite errno.
    const int err = errno;
    // A FIFO without a reader refuses a non-blocking open for writing; a link refuses O_NOFOLLOW.
    if (err == ENXIO || (err == ELOOP && !follow_links)) return std::unexpected(not_a_file(what, path));
    return std::unexpected(unreadable("open", path, err));
  }
  // Asks the descriptor, not the path, so the answer holds for what was actually opened even if
  // the name has changed since.
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(unreadable("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(not_a_file(what, path));
  }
  if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// Size, permissions and owner are a snapshot from the moment of opening; a file that grows later
// does not update size_.
std::expected<ReadableFile, ReadFileError> ReadableFile::open(const std::filesystem::path& path, Options options) {
  struct stat st {};
  auto fd = open_regular("read", path, O_RDONLY, 0, options.follow_links, st);
  if (!fd) return std::unexpected(std::move(fd.error()));
  ReadableFile file(*fd, path);
  file.size_ = static_cast<std::uintmax_t>(st.st_size);
  file.permissions_ = static_cast<std::uint32_t>(st.st_mode & 07777);
  file.owner_ = static_cast<std::uint32_t>(st.st_uid);
  return file;
}

// Leaves -1 in the source, so its destructor does not close the descriptor that now belongs here.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      size_(other.size_),
      permissions_(other.permissions_),
      owner_(other.owner_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  // Without this check a self-assignment would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    permissions_ = other.permissions_;
    owner_ = other.owner_;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadableFile::set_permissions(std::uint32_t mode) {
  // Works on the open descriptor, so a renamed or replaced path does not matter. The remembered
  // value changes only on success.
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return false;
  permissions_ = mode & 07777;
  return true;
}

// One read, which may return fewer bytes than asked; 0 means the end of the file when n is not 0.
// An interrupted call is repeated.
std::expected<std::size_t, int> ReadableFile::read_some(void* dst, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, dst, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// Reads at an absolute offset without moving the position read_some uses. Loops over short reads,
// so fewer than n bytes means the file ended: 20 bytes asked at offset 90 of a 100-byte file give
// 10.
std::expected<std::size_t, int> ReadableFile::read_at(std::uint64_t offset, void* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(dst) + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::expected<std::string, ReadFileError> ReadableFile::read_rest(std::uintmax_t max_bytes) {
  auto too_large = [&] {
    return std::unexpected(
        ReadFileError{ReadFileError::Kind::too_large,
                      "read " + path_.string() + ": more than " + std::to_string(max_bytes) + " bytes", 0});
  };
  // Refuses by the size at opening, before any memory is taken; the check after the loop covers
  // files that hold more than they reported.
  if (size_ > max_bytes) return too_large();
  std::string bytes;
  // One read of the size the file has now (a character at a time took 3 ms a megabyte), then
  // whatever a file that grew, or one without a size (/proc), still holds, up to the bound.
  const std::size_t bound = static_cast<std::size_t>(std::min<std::uintmax_t>(max_bytes, bytes.max_size() - 1));
  // A byte past the size leaves room for the read that finds the end.
  bytes.resize(std::min(bound + 1, std::max<std::size_t>(static_cast<std::size_t>(size_) + 1, 1 << 16)));
  std::size_t at = 0;
  for (;;) {
    // A full buffer may mean more data. A 100-byte file never gets here: its 64 KiB buffer takes
    // 100 bytes, and the next read returns 0.
    if (at == bytes.size()) {
      // The buffer may hold one byte past the bound, and filling that byte proves the file too
      // large without reading on.
      if (at > bound) break;
      // Growing by half, and by at least 64 KiB, keeps the number of reallocations small.
      bytes.resize(std::min(bound + 1, at + std::max<std::size_t>(at / 2, 1 << 16)));
    }
    auto n = read_some(bytes.data() + at, bytes.size() - at);
    if (!n) return std::unexpected(unreadable("read", path_, n.error()));
    if (*n == 0) break;
    at += *n;
  }
  if (at > bound) return too_large();
  bytes.resize(at);
  return bytes;
}

std::expected<AppendFile, ReadFileError> AppendFile::open(const std::filesystem::path& path, std::uint32_t mode) {
  struct stat st {};
  // Creates the file if it is missing, and mode matters only then. Links are followed, and
  // O_APPEND places each write at the current end, even with other writers.
  auto fd = open_regular("append", path, O_WRONLY | O_APPEND | O_CREAT, mode, true, st);
  if (!fd) return std::unexpected(std::move(fd.error()));
  AppendFile file(*fd);
  file.size_ = static_cast<std::uintmax_t>(st.st_size);
  return file;
}

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

// An error can come after part of the bytes has been written; that part stays in the file.
std::expected<void, int> AppendFile::write(std::string_view bytes) {
  const std::string_view piece[] = {bytes};
  if (const int err = write_all(fd_, piece); err != 0) return std::unexpected(err);
  return {};
}
#endif

std::expected<std::string, ReadFileError> read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes) {
#ifndef _WIN32
  auto file = ReadableFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->read_rest(max_bytes);
#else
  using Kind = ReadFileError::Kind;
  if (names_other_than_a_file(path))
    return std::unexpected(ReadFileError{Kind::not_a_file, "read " + path.string() + ": not a regular file"});
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::unexpected(ReadFileError{Kind::unreadable, sys_error("open " + path.string(), errno), errno});
  std::string bytes;
  std::array<char, 1 << 16> chunk;
  // The read that meets the end also sets the fail state, which ends the loop; gcount still gives
  // the bytes of that last partial chunk.
  while (f) {
    f.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    bytes.append(chunk.data(), static_cast<std::size_t>(f.gcount()));
    if (bytes.size() > max_bytes)
      return std::unexpected(ReadFileError{
          Kind::too_large, "read " + path.string() + ": more than " + std::to_string(max_bytes) + " bytes"});
  }
  // The fail state is the normal end here, so only bad marks a real read error.
  if (f.bad())
    return std::unexpected(ReadFileError{Kind::unreadable, sys_error("read " + path.string(), errno), errno});
  return bytes;
#endif
}

}  // namespace korvane::kit
