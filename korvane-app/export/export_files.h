#pragma once
// The export files of the paper account and the charts: time-stamped default names, the closed
// trades and a candle series as CSV. Writers build the whole file in memory and replace the
// target in one step, so a failed export never leaves a partial file behind.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "korvane-core/market/candle_series.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::exports {

struct ExportError {
  enum class Kind : std::uint8_t { Io, Csv, Pdf };
  Kind kind = Kind::Io;
  std::string message;  // the underlying error's own text

  // "IO error: ...", "CSV error: ...", "PDF error: ...".
  std::string text() const;
};

using ExportResult = std::expected<void, ExportError>;

// prefix + "_" + UTC "%Y%m%d_%H%M%S" + "." + extension. Characters that would make a folder
// or are not allowed in file names on either desktop system ("EUR/USD") become "_".
std::string export_file_name(std::string_view prefix, std::string_view extension,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The file-name part with unsafe characters replaced (also what the File menu offers).
std::string safe_file_name(std::string_view name);

// RFC 3339 in UTC with "+00:00", a fraction only when not whole seconds; empty out of range.
std::string iso_time_text(std::int64_t unix_ms);
// Fixed-point with `decimals` digits; "NaN", "inf", "-inf" for the non-finite.
std::string fixed_text(double v, int decimals);
// One CSV field, quoted only when it holds a comma, a quote, CR or LF.
std::string csv_field(std::string_view text);

// The file's bytes, for the writers and their tests.
std::string trades_csv_text(std::span<const trading::ClosedTrade> trades);
std::string candles_csv_text(const market::CandleSeries& series);

// Writes the file whole; on failure the old file (if any) stays and no partial file is left.
ExportResult export_trades_csv(std::span<const trading::ClosedTrade> trades, const std::filesystem::path& path);
// The caller holds the series' lock for the call.
ExportResult export_candles_csv(const market::CandleSeries& series, const std::filesystem::path& path);

// Replaces the file at path with the bytes; Io carries the path and the system's error.
ExportResult write_export_file(const std::filesystem::path& path, std::string_view bytes, ExportError::Kind kind);

}  // namespace korvane::exports
