/*
 * Turns closed trades and candle series into CSV text and writes it to files. The two text
 * builders hold the whole table in memory, formatting numbers, times and symbols through the small
 * helpers; the export functions then hand the text to write_export_file, which refuses a path
 * without a file name and labels failures with the caller's error kind. File names are made
 * separately by export_file_name. The export functions use the path they are given as it stands.
 */
#include "korvane-app/export/export_files.h"

#include <cmath>

#include <fmt/format.h>

#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::exports {

std::string ExportError::text() const {
  switch (kind) {
    case Kind::Io:
      return "IO error: " + message;
    case Kind::Csv:
      return "CSV error: " + message;
    case Kind::Pdf:
      return "PDF error: " + message;
  }
  // Reached only by a kind outside the enumerators; the message then goes out without a prefix.
  return message;
}

// Swaps characters one for one, so the length stays the same: a/b:c becomes a_b_c. An empty name
// stays empty, and a name made only of dots becomes underscores.
std::string safe_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    // Unsigned, so that UTF-8 bytes are not mistaken for control characters where char is signed.
    const auto u = static_cast<unsigned char>(ch);
    const bool unsafe = u < 0x20 || u == 0x7F || ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' ||
                        ch == '"' || ch == '<' || ch == '>' || ch == '|';
    out.push_back(unsafe ? '_' : ch);
  }
  // "." and ".." would name a folder.
  if (out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
  return out;
}

// The stamp is in UTC. The finished name is cleaned as a whole, so a slash in the prefix or the
// extension cannot add a folder.
std::string export_file_name(std::string_view prefix, std::string_view extension,
                             std::chrono::system_clock::time_point now) {
  const std::int64_t secs = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  // Rounds down for times before 1970 too, which keeps the second of the day within 0 to 86399.
  // For secs = -1 the day is -1 and the second is 86399, that is 23:59:59 on the day before.
  const std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const std::int64_t sod = secs - days * 86400;
  const kit::CivilDate d = kit::civil_from_days(days);
  // A second of the day of 3661 gives 3661 / 3600 = 1, 61 % 60 = 1 and 3661 % 60 = 1, written as
  // 010101.
  return safe_file_name(fmt::format("{}_{:04}{:02}{:02}_{:02}{:02}{:02}.{}", prefix, d.year, d.month, d.day, sod / 3600,
                                    sod / 60 % 60, sod % 60, extension));
}

// A time that cannot be formatted gives an empty string, so the CSV row keeps its column.
std::string iso_time_text(std::int64_t unix_ms) {
  return kit::format_rfc3339_ms(unix_ms, kit::Rfc3339Fraction::Auto).value_or(std::string());
}

std::string fixed_text(double v, int decimals) {
  // Non-finite values are spelled out here so that their text does not depend on the formatter;
  // the sign of a NaN is dropped.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fmt::format("{:.{}f}", v, decimals);
}

// Quotes the text only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b,c becomes "a""b,c".
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
  return out;
}

std::string trades_csv_text(std::span<const trading::ClosedTrade> trades) {
  // The 13 headings must stay in step with the 13 arguments of the row format below.
  std::string out = "#,Symbol,Side,Qty,Entry,Exit,P&L,P&L%,Net P&L,Commission,Duration(s),EntryTimeISO,ExitTimeISO\n";
  std::size_t n = 0;
  for (const trading::ClosedTrade& t : trades) {
    // Rows are numbered from 1. Only the symbol is free text, so it alone goes through csv_field.
    out += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{}\n", ++n, csv_field(t.symbol),
                       t.side == trading::Side::Buy ? "LONG" : "SHORT", fixed_text(t.quantity, 6),
                       fixed_text(t.entry_price, 4), fixed_text(t.exit_price, 4), fixed_text(t.pnl, 4),
                       fixed_text(t.pnl_pct, 4), fixed_text(t.net_pnl, 4), fixed_text(t.commission, 6),
                       t.duration_ms / 1000, iso_time_text(t.entry_time), iso_time_text(t.exit_time));
  }
  return out;
}

std::string candles_csv_text(const market::CandleSeries& s) {
  std::string out = "Timestamp,TimestampISO,Open,High,Low,Close,Volume\n";
  // The columns are kept equal in length; a short one is not read past.
  const std::size_t n =
      std::min({s.time.size(), s.open.size(), s.high.size(), s.low.size(), s.close.size(), s.volume.size()});
  // Rows stop at the shortest column; if any column is empty, only the heading line is returned.
  for (std::size_t i = 0; i < n; ++i)
    out += fmt::format("{},{},{},{},{},{},{}\n", s.time[i], iso_time_text(s.time[i]), fixed_text(s.open[i], 6),
                       fixed_text(s.high[i], 6), fixed_text(s.low[i], 6), fixed_text(s.close[i], 6),
                       fixed_text(s.volume[i], 6));
  return out;
}

ExportResult write_export_file(const std::filesystem::path& path, std::string_view bytes, ExportError::Kind kind) {
  // A path that ends in a separator, such as out/, has no file name and is refused before anything
  // is written.
  if (path.empty() || !path.has_filename()) return std::unexpected(ExportError{kind, "no file name given"});
  if (auto ok = kit::write_file_atomic(path, bytes); !ok)
    return std::unexpected(ExportError{kind, fmt::format("{}: {}", path.string(), ok.error())});
  return {};
}

// With no trades this still writes a file, holding just the heading line.
ExportResult export_trades_csv(std::span<const trading::ClosedTrade> trades, const std::filesystem::path& path) {
  return write_export_file(path, trades_csv_text(trades), ExportError::Kind::Csv);
}

ExportResult export_candles_csv(const market::CandleSeries& series, const std::filesystem::path& path) {
  return write_export_file(path, candles_csv_text(series), ExportError::Kind::Csv);
}

}  // namespace korvane::exports
