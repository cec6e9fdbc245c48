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
std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same for a text given as its pieces, written in order.
std::expected<AtomicWrite, std::string> write_file_atomic(const std::filesystem::path& path,
                                                          std::span<const std::string_view> pieces);

// "<name>.<kind>-<unix ms>": the name a file set aside takes beside `path`.
std::filesystem::path set_aside_name(const std::filesystem::path& path, std::string_view kind);

// Renames the name `path` (a link itself, not what it names) to its set-aside name of `kind`.
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& path, std::string_view kind);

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
  std::string text;  // "<what failed>: <reason>"
};

// The whole file. Only a regular file is read, with links followed: a FIFO would block the
// open and a device (/dev/zero) reads without end; these are refused unopened. At most
// `max_bytes` are read, whatever size the file gives.
std::expected<std::string, ReadFileError> read_file_bytes(const std::filesystem::path& path,
                                                          std::uintmax_t max_bytes = kMaxReadFileBytes);

}  // namespace korvane::kit
