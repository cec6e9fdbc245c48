#pragma once
// The one-page PDF trading report of the paper account: title block, ten summary figures
// worked out from the closed trades' net results, and the ten best and ten worst trades.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "korvane-app/export/export_files.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::exports {

struct ReportSummary {
  double initial_balance = 0, final_equity = 0, net_pnl = 0, return_pct = 0;
  std::uint64_t trades = 0, wins = 0;
  double win_rate = 0, profit_factor = 0, avg_win = 0, avg_loss = 0;
  double max_drawdown = 0, max_drawdown_pct = 0, expectancy = 0;
};
ReportSummary report_summary(const trading::SimAccount& account);

enum class ReportFont : std::uint8_t { Regular, Bold };
// One text placed on the page; x and y in millimetres from the bottom-left corner.
struct ReportText {
  std::string text;
  ReportFont font = ReportFont::Regular;
  double size_pt = 10;
  double x_mm = 0, y_mm = 0;
};
// Every text of the page in drawing order, generated at `now`.
std::vector<ReportText> report_layout(const trading::SimAccount& account, std::chrono::system_clock::time_point now);

// Renders the layout as an A4 PDF and replaces the file at path with it.
ExportResult export_trading_report_pdf(const trading::SimAccount& account, const std::filesystem::path& path,
                                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace korvane::exports
