#pragma once
// Whole-file replacement that a crash cannot tear: the bytes go to a temporary file in the
// same folder, are flushed to the disk, and the temporary file is renamed over the target.
// A reader therefore always finds either the old file or the new one, complete.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::kit {

struct AtomicWrite {
  // Where the name went when it was not a regular file once links were followed.
  std::optional<std::filesystem::path> set_aside;
};

// A symbolic link is followed where it ends at a regular file or at nothing: that file is
// replaced (the temporary file beside it) and the link stays. A link to a device, a FIFO, a
// socket or a folder is never written through: the name itself (the link, never what it names)
// is renamed to "<name>.not-a-file-<unix ms>", logged at error level, and a regular file is
// written under the name. Error: "<what failed>: <system error text>".
// `mode`: the permission bits a new file takes (less the umask), 0600 for a file only its user
// may read.
std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                          std::uint32_t mode = 0644);
// The same for a text given as its pieces, written in order.
std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path,
                                                          std::span<const std::string_view> pieces,
                                                          std::uint32_t mode = 0644);

// At most this many set-aside copies of one kind are kept beside a file.
inline constexpr std::size_t kSetAsideCopies = 3;

// "<name>.<kind>-<unix ms>": the name a file set aside takes beside `path` (a later number where
// that one is taken, so no copy replaces another).
std::filesystem::path set_aside_name(const std::filesystem::path& path, std::string_view kind);

// Renames the name `path` (a link itself, not what it names) to its set-aside name of `kind`,
// then prunes the copies of that kind, never the new one.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path, std::string_view kind);

// Copies the regular file at `path` (its bytes and permission bits) to its set-aside name of
// `kind`, leaving the file in place, then prunes the copies of that kind, never the new one.
std::expected<std::filesystem::path, std::string> copy_aside(const std::filesystem::path& path, std::string_view kind);

// Keeps at most `keep_at_most` set-aside copies of `kind` beside `path`. A copy is a regular file
// (links not followed) named "<name>.<kind>-<digits>"; the oldest by their time on disk go first,
// whatever their number says (a clock that was ahead names copies from the future), and `spare`
// never goes. Anything else named like a copy (a link, a FIFO, a socket, a device, a folder) is
// left alone.
void prune_set_aside(const std::filesystem::path& path, std::string_view kind, const std::filesystem::path& spare,
                     std::size_t keep_at_most = kSetAsideCopies);

// True when `path`, links followed, is something other than a regular file (a device, a FIFO, a
// socket, a folder); false for a regular file or nothing.
bool names_other_than_a_file(const std::filesystem::path& path);

// The file a path names once its symbolic links are followed: a save replaces that file, so a
// linked file stays linked. A target that does not exist yet is still the one to write.
std::expected<std::filesystem::path, std::string> link_target(const std::filesystem::path& path);

// Removes the temporary files that write_file_atomic left beside `path` in processes no
// longer running (a save killed half-way): "<name>.<pid>.<n>.tmp". A running process's file
// is left alone. Returns how many were removed; a folder that cannot be read removes none.
std::size_t remove_stale_temporaries(const std::filesystem::path& path);

// Files past this are not read unless the caller allows more: a user's file that size is a
// fault, and it would be held whole in memory.
inline constexpr std::uintmax_t kMaxReadFileBytes = 256ull << 20;

struct ReadFileError {
  enum class Kind : std::uint8_t {
    unreadable,  // cannot be opened or read
    not_a_file,  // a device, a FIFO, a socket or a folder, with links followed
    too_large,   // more than the bytes allowed
  };
  Kind kind = Kind::unreadable;
  std::string text;      // "<what failed>: <reason>"
  int system_error = 0;  // the system's error number where one failed (ENOENT: nothing there)
};

// Sets aside a file that a bounded read refused, so that the next save cannot replace it
// unseen: past its bound (`too_large`) the file itself, what a link names (the save writes
// through the link again), goes to "<file>.oversized-<unix ms>"; what is no regular file
// (`not_a_file`) goes by its own name, never what a link names (which may be /dev/zero), to
// "<name>.not-a-file-<unix ms>". An `unreadable` refusal sets nothing aside and gives an error.
std::expected<std::filesystem::path, std::string> set_aside_refused(const std::filesystem::path& path,
                                                                    ReadFileError::Kind refusal);

// Says at error level, under the log target `target`, where a file set aside went ("<what>: kept
// the file this build cannot read as <name>") or why it could not go ("<what>: could not set it
// aside: <error>"); gives the name it went to.
std::optional<std::filesystem::path> log_set_aside(std::expected<std::filesystem::path, std::string> kept,
                                                   std::string_view target, std::string_view what);

// A regular file open for reading: the one road by which the program opens a file to read it
// in pieces. What is not a regular file (a FIFO would block the open, a device reads without
// end) is refused before any open, and again on the descriptor opened without blocking, so a
// name swapped in between is refused too.
class ReadableFile {
 public:
  struct Options {
    bool follow_links = true;  // false: a symbolic link itself is refused as not a file
  };
  static std::expected<ReadableFile, ReadFileError> open(const std::filesystem::path& path, Options options);
  static std::expected<ReadableFile, ReadFileError> open(const std::filesystem::path& path) { return open(path, {}); }

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  // As the file was when opened.
  std::uintmax_t size() const { return size_; }
  std::uint32_t permissions() const { return permissions_; }  // the mode's permission bits
  std::uint32_t owner() const { return owner_; }              // the user id
  // Changes the file's permission bits; false (errno set) when the system refuses.
  bool set_permissions(std::uint32_t mode);

  // Up to `n` bytes from where the last read ended; 0 at the end. Error: the system's number.
  std::expected<std::size_t, int> read_some(void* dst, std::size_t n);
  // Up to `n` bytes at `offset` (fewer only at the end), leaving the reading place alone.
  std::expected<std::size_t, int> read_at(std::uint64_t offset, void* dst, std::size_t n);
  // The rest of the file, at most `max_bytes` whatever size it gives (a file without a size, as
  // in /proc, is read to its end).
  std::expected<std::string, ReadFileError> read_rest(std::uintmax_t max_bytes = kMaxReadFileBytes);

 private:
  ReadableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  std::uintmax_t size_ = 0;
  std::uint32_t permissions_ = 0, owner_ = 0;
};

// A regular file open for appending, made when missing: for logs that grow record by record,
// which a whole-file replace cannot keep. Refuses what is not a regular file as ReadableFile
// does, so nothing is written into a device or waits on a FIFO.
class AppendFile {
 public:
  static std::expected<AppendFile, ReadFileError> open(const std::filesystem::path& path, std::uint32_t mode = 0644);

  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  std::uintmax_t size() const { return size_; }  // when opened
  // All of `bytes` at the end of the file. Error: the system's number.
  std::expected<void, int> write(std::string_view bytes);

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

// The whole file. Only a regular file is read, with links followed: a FIFO would block the
// open and a device (/dev/zero) reads without end; these are refused unopened. At most
// `max_bytes` are read, whatever size the file gives.
std::expected<std::string, ReadFileError> read_file_bytes(const std::filesystem::path& path,
                                                          std::uintmax_t max_bytes = kMaxReadFileBytes);

}  // namespace korvane::kit
