// Per-symbol append-only log of heatmap columns ("KVL2" files), its writer thread and replay.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "korvane-core/market/heatmap.h"

namespace korvane::market {

inline constexpr std::uint32_t kHeatmapLogMarker = 0xAABBCCDD;
inline constexpr std::uint32_t kHeatmapLogMaxRows = 500000;
inline constexpr std::size_t kHeatmapLogHeaderSize = 32;
inline constexpr std::size_t kHeatmapLogRecordHead = 32;
// Live samples at their largest (256 rows, one record a second) write about 11 MB an hour, so
// a day of running passes a quarter of a gigabyte while the replay reads two hours back. Past
// this bound the writer keeps the newest half (two hours and more of those samples).
inline constexpr std::uint64_t kHeatmapLogMaxBytes = std::uint64_t{48} << 20;

// $HOME/.korvane/heatmap, or ./.korvane/heatmap when HOME is unset or not valid UTF-8.
std::filesystem::path heatmap_dir();

// dir / "{SYMBOL}.log" with the symbol upper-cased. A name that could leave the folder or is not a
// plain file name ("EUR/USD", "..", a name holding '%') is percent-encoded instead, so it stays
// inside dir and never collides with a plain name. An empty symbol is refused.
std::expected<std::filesystem::path, std::error_code> heatmap_log_path(const std::filesystem::path& dir,
                                                                       std::string_view symbol);

struct HeatmapHeaderError {
  enum class Kind { Io, BadMagic, BadVersion, SymbolMismatch, BadRowHeight };
  Kind kind = Kind::Io;
  std::error_code io;        // for Io
  bool end_of_file = false;  // Io because the file is shorter than a header

  std::string text() const;  // "BadMagic", "Io(...)"
};

// Reads exactly 32 bytes; returns the header's row height.
std::expected<float, HeatmapHeaderError> check_heatmap_log_header(std::istream& in, std::string_view symbol);

// Moves path to "{SYMBOL}.log.bak", replacing an older backup.
std::expected<void, std::error_code> rotate_heatmap_log(const std::filesystem::path& path, std::string_view reason);

namespace detail {
struct HeatmapLogChannel;
}

// A sending end of a writer's channel. Copies are further sending ends; the writer thread ends
// once every sending end is gone.
class HeatmapLogSender {
 public:
  HeatmapLogSender() = default;
  explicit HeatmapLogSender(std::shared_ptr<detail::HeatmapLogChannel> ch);
  HeatmapLogSender(const HeatmapLogSender& other);
  HeatmapLogSender& operator=(const HeatmapLogSender& other);
  HeatmapLogSender(HeatmapLogSender&& other) noexcept = default;
  HeatmapLogSender& operator=(HeatmapLogSender&& other) noexcept;
  ~HeatmapLogSender();

  // Never blocks on the disk. False once the writer has stopped (the column is dropped).
  bool send(HeatmapColumn column) const;
  void reset();
  explicit operator bool() const { return channel_ != nullptr; }

 private:
  std::shared_ptr<detail::HeatmapLogChannel> channel_;
};

class HeatmapLogWriter {
 public:
  HeatmapLogSender sender;
  std::filesystem::path path;
  std::thread thread;

  HeatmapLogWriter() = default;
  HeatmapLogWriter(HeatmapLogWriter&&) noexcept = default;
  HeatmapLogWriter& operator=(HeatmapLogWriter&&) noexcept;
  // Drops this sending end and waits for the thread, which ends once every other end is gone too.
  ~HeatmapLogWriter();
  void finish();
};

using HeatmapReplay = std::expected<std::vector<HeatmapColumn>, std::error_code>;

struct HeatmapLogOptions {
  // Called on the writer thread before it writes anything, with the records at or after
  // `replay_since_ms` in ascending time (as `load_heatmap_log` gives them); none: no replay.
  std::function<void(HeatmapReplay)> replay;
  std::int64_t replay_since_ms = 0;
  // Past this many bytes the file is cut to its newest records within half of it.
  std::uint64_t max_bytes = kHeatmapLogMaxBytes;
};

// Creates the folder, sets aside what is no regular file under the log's name and starts the
// writer thread, which does the rest off the caller's thread: the replay, the header check
// (rotating an incompatible file), cutting a torn tail or a file past its bound, a header for
// a new file; then it appends what it is sent. When that preparation fails the writer logs it
// and ends, and later sends fail.
std::expected<HeatmapLogWriter, std::error_code> open_heatmap_log(const std::filesystem::path& dir,
                                                                  std::string_view symbol, float row_height,
                                                                  HeatmapLogOptions options = {});

// Columns with time >= since_ms in ascending time (file order among equal times). A missing file,
// an incompatible header or a torn tail end the replay quietly.
std::expected<std::vector<HeatmapColumn>, std::error_code> load_heatmap_log(const std::filesystem::path& path,
                                                                            std::string_view symbol,
                                                                            std::int64_t since_ms);

std::optional<HeatmapLogSender> heatmap_log_sender(const HeatmapLogWriter* writer);

// What the calling thread has read of heatmap logs since it started: bytes and records.
struct HeatmapLogReads {
  std::uint64_t bytes = 0;
  std::uint64_t records = 0;
};
HeatmapLogReads heatmap_log_reads_on_this_thread();

}  // namespace korvane::market
