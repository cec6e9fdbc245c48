#pragma once
// One day of order-book snapshots from the historical dataset service: the download, the
// reading of its gzip-compressed CSV, and the conversion of each row into a heatmap column.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/market/heatmap.h"
#include "korvane-core/net/task.h"

namespace korvane::feed {

inline constexpr std::string_view kTardisDatasetBase = "https://datasets.tardis.dev";

struct TardisParams {
  std::string api_key;  // as typed, never logged
  std::string exchange;
  bool deep_book = false;  // false: 5 levels per side, true: 25
  // Scheme and host of the dataset service; tests point it at a local double.
  std::string base = std::string(kTardisDatasetBase);
  // A day of book snapshots of a busy pair runs to hundreds of megabytes compressed. The
  // download is read as it comes, never held: this bounds its length, not the memory.
  std::size_t max_download_bytes = std::size_t{2} << 30;
  // What the heatmap the day goes to would not keep is not held while reading: rows before
  // `since_ms` are skipped and only the newest `max_columns` columns kept (0: every one), one
  // a time as the heatmap takes them. A day of rows without end then holds a bounded memory.
  std::size_t max_columns = market::kLiveHeatmapColumns;
  std::int64_t since_ms = 0;
};

// A row of book_snapshot_25 holds 104 fields, about 2.5 KB (the header about 1.7 KB): a line
// past this is no row.
inline constexpr std::size_t kMaxTardisLineBytes = 64u << 10;
// The decompressed dataset is bounded by its compressed size (so far, while it downloads): CSV
// of prices and amounts packs well under 64 to 1, a stream built to inflate reaches 1,000 to 1.
// Small files get at least the floor, and nothing passes the ceiling (8 times the download
// bound).
inline constexpr std::uint32_t kTardisMaxRatio = 64;
inline constexpr std::uint64_t kMinTardisDecodedBound = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxTardisDecodedBytes = std::uint64_t{16} << 30;
// The decompressed bytes a stream of `compressed_bytes` may give.
std::uint64_t tardis_decoded_bound(std::size_t compressed_bytes);

struct TardisDate {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
};

struct TardisError {
  enum class Kind { EmptyKey, Http, Io, Unauthorized, NotFound, Server, BadHeader, BadRow };
  Kind kind = Kind::Io;
  std::uint16_t status = 0;  // Server
  std::string detail;        // the error, body, header line or row, by kind

  std::string text() const;
};

// Address of one day's dataset: {base}/v1/{exchange}/book_snapshot_{5|25}/YYYY/MM/DD/{SYMBOL}.csv.gz.
std::string tardis_dataset_url(const TardisParams& params, std::string_view symbol, TardisDate date);

// The exchange's own instrument text for a chart symbol ("BTC" -> "BTCUSDT",
// "BINANCE:ETHUSDT.P" -> "ETHUSDT"): the name the dataset files carry. Symbols that no venue
// grammar reads are upper-cased as they are.
std::string tardis_dataset_symbol(std::string_view chart_symbol);

// Reads the gzip-compressed CSV, within the line and decompressed bounds above (an Io error
// past either); a download is read the same way, piece by piece as it comes. Level columns
// are found by their header names ("asks[0].price", "bids[0].amount", ...); a header without
// those names is read in the block layout (every ask level, then every bid level). Rows before
// `since_ms` are skipped. With `max_columns` only the newest that many columns are kept, the
// first of each time.
std::expected<std::vector<market::HeatmapColumn>, TardisError> parse_tardis_book_csv(std::string_view gz_bytes,
                                                                                     bool deep_book, float row_height,
                                                                                     std::int64_t since_ms,
                                                                                     std::size_t max_columns = 0);

// Downloads and reads one day as it arrives (120 s request time-out); a failed download gives
// its own error before any reading error. `ca_file` is for tests only.
net::Task<std::expected<std::vector<market::HeatmapColumn>, TardisError>> fetch_tardis_snapshots(
    TardisParams params, std::string symbol, TardisDate date, float row_height, std::string ca_file = {});

}  // namespace korvane::feed
