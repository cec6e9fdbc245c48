/*
 * Works out the account's summary figures, places them and the trade lists on a page, and renders
 * that page to a PDF file. The export asks report_layout for the positioned texts, which in turn
 * takes its numbers from report_summary; only the export touches the disk. The account is read and
 * never changed. Vertical positions run down from the top in millimetres, with each block starting
 * where the one before it ended.
 */
#include "korvane-app/export/trading_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvane-app/export/pdf_writer.h"

namespace korvane::exports {

namespace {

constexpr double kReportPageWmm = 210.0, kReportPageHmm = 297.0;

// Zero and positive values get a plus, so 0 reads "+0.00" and infinity "+inf"; negative values
// bring their own sign and NaN stays bare.
std::string report_signed(double v, int decimals) {
  std::string s = fixed_text(v, decimals);
  if (!s.empty() && s[0] != '-' && s != "NaN") s.insert(s.begin(), '+');
  return s;
}

// Pads but never cuts: a longer value keeps all its characters and pushes the rest of the line to
// the right.
std::string report_pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string report_trade_line(const trading::ClosedTrade& t) {
  return report_pad(t.symbol, 10) + "  " + report_pad(t.side == trading::Side::Buy ? "LONG" : "SHORT", 5) + "  qty " +
         report_pad(fixed_text(t.quantity, 4), 8) + "  entry " + report_pad(fixed_text(t.entry_price, 4), 10) +
         "  exit " + report_pad(fixed_text(t.exit_price, 4), 10) + "  net $" + report_signed(t.net_pnl, 2);
}

}  // namespace

// Ratios whose divisor is zero are reported as 0, so an account without trades gives plain zeros;
// the profit factor has a case of its own.
ReportSummary report_summary(const trading::SimAccount& account) {
  ReportSummary s;
  s.initial_balance = account.initial_balance;
  double equity = account.initial_balance, peak = account.initial_balance;
  double gross_profit = 0, gross_loss = 0;
  std::uint64_t losses = 0;
  // Equity is rebuilt trade by trade from the initial balance, so the drawdown depends on the
  // order of closed_trades.
  for (const trading::ClosedTrade& t : account.closed_trades) {
    equity += t.net_pnl;
    peak = std::max(peak, equity);
    const double drop = peak - equity;
    // The largest drop in money decides, and the percentage is the one that belongs to that drop.
    // Starting at 1000 with results +200 and -300, the peak is 1200 and equity 900: a drop of 300,
    // or 25%.
    if (drop > s.max_drawdown) {
      s.max_drawdown_pct = peak > 0 ? drop / peak * 100.0 : 0.0;
      s.max_drawdown = drop;
    }
    if (t.net_pnl > 0) {
      ++s.wins;
      gross_profit += t.net_pnl;
    } else if (t.net_pnl < 0) {
      ++losses;
      gross_loss += std::abs(t.net_pnl);
    }
    s.net_pnl += t.net_pnl;
  }
  s.trades = account.closed_trades.size();
  s.return_pct = account.initial_balance > 0 ? s.net_pnl / account.initial_balance * 100.0 : 0.0;
  s.win_rate = s.trades > 0 ? static_cast<double>(s.wins) / static_cast<double>(s.trades) * 100.0 : 0.0;
  s.avg_win = s.wins > 0 ? gross_profit / static_cast<double>(s.wins) : 0.0;
  s.avg_loss = losses > 0 ? gross_loss / static_cast<double>(losses) : 0.0;
  // With no losses there is nothing to divide by: any profit then gives infinity, which
  // report_layout tests for, and no profit gives 0.
  s.profit_factor =
      gross_loss > 0 ? gross_profit / gross_loss : (gross_profit > 0 ? std::numeric_limits<double>::infinity() : 0.0);
  const double w = s.win_rate / 100.0;
  s.expectancy = w * s.avg_win - (1.0 - w) * s.avg_loss;
  double open = 0;
  for (const trading::SimPosition& p : account.positions) {
    const double move = (p.current_price - p.entry_price) * p.quantity;
    // A short gains when the price falls: entry 100, current 90, quantity 2 makes a move of -20,
    // counted as +20.
    open += p.side == trading::Side::Buy ? move : -move;
  }
  // Starts from the account's own balance, not from the equity summed above, and adds the open
  // positions' unrealised result.
  s.final_equity = account.balance + open;
  return s;
}

std::vector<ReportText> report_layout(const trading::SimAccount& account, std::chrono::system_clock::time_point now) {
  using F = ReportFont;
  std::vector<ReportText> out;
  // Floor rounds towards the past on both sides of the epoch, where a plain duration cast would
  // round towards zero.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  out.push_back({"KORVANE TERMINAL", F::Bold, 20, 15, 275});
  out.push_back({"Trading Performance Report", F::Regular, 14, 15, 268});
  out.push_back({"Generated: " + iso_time_text(ms), F::Regular, 8.5, 15, 263});
  out.push_back({"\xE2\x80\x94 SUMMARY \xE2\x80\x94", F::Bold, 11, 15, 253});

  const ReportSummary s = report_summary(account);
  const std::string pf = std::isinf(s.profit_factor) ? std::string("\xE2\x88\x9E") : fixed_text(s.profit_factor, 2);
  const std::pair<std::string, std::string> rows[] = {
      {"Initial Balance", "$" + fixed_text(s.initial_balance, 2)},
      {"Final Equity", "$" + fixed_text(s.final_equity, 2)},
      {"Net P&L", "$" + report_signed(s.net_pnl, 2)},
      {"Return", report_signed(s.return_pct, 2) + "%"},
      {"Trades", std::to_string(s.trades)},
      {"Win Rate", fmt::format("{}% ({}/{})", fixed_text(s.win_rate, 1), s.wins, s.trades)},
      {"Profit Factor", pf},
      {"Avg Win / Avg Loss", "$" + fixed_text(s.avg_win, 2) + " / $" + fixed_text(s.avg_loss, 2)},
      {"Max Drawdown", "-$" + fixed_text(s.max_drawdown, 2) + " (" + fixed_text(s.max_drawdown_pct, 2) + "%)"},
      {"Expectancy", "$" + report_signed(s.expectancy, 2)},
  };
  double y = 246;
  for (const auto& [label, value] : rows) {
    out.push_back({label, F::Regular, 10, 15, y});
    out.push_back({value, F::Bold, 10, 85, y});
    y -= 5.5;
  }

  // 191 is where the loop above leaves y: 246 less ten rows of 5.5. Adding or removing a row means
  // changing it too.
  y = 191 - 5;
  // Shares y by reference, so each call carries on below the last. With ten trades each, the
  // headings land at 186 and 133 and the last line at 89.2, still on the page.
  auto list = [&](std::string heading, bool best_first) {
    out.push_back({std::move(heading), F::Bold, 11, 15, y});
    std::vector<const trading::ClosedTrade*> sorted;
    for (const trading::ClosedTrade& t : account.closed_trades) sorted.push_back(&t);
    // Sorts pointers, which leaves the account's list untouched; being stable, it keeps trades
    // with equal results in their stored order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const trading::ClosedTrade* a, const trading::ClosedTrade* b) {
      return best_first ? a->net_pnl > b->net_pnl : a->net_pnl < b->net_pnl;
    });
    y -= 6;
    for (std::size_t i = 0; i < std::min<std::size_t>(10, sorted.size()); ++i) {
      out.push_back({report_trade_line(*sorted[i]), F::Regular, 8.5, 15, y});
      y -= 4.2;
    }
  };
  list("\xE2\x80\x94 TOP 10 WINNERS \xE2\x80\x94", true);
  y -= 5;
  list("\xE2\x80\x94 TOP 10 LOSERS \xE2\x80\x94", false);
  return out;
}

ExportResult export_trading_report_pdf(const trading::SimAccount& account, const std::filesystem::path& path,
                                       std::chrono::system_clock::time_point now) {
  PdfDocument doc("Korvane Trading Report", kReportPageWmm, kReportPageHmm, "Main");
  const PdfFontRef regular = doc.add_standard_font(PdfStandardFont::Helvetica);
  const PdfFontRef bold = doc.add_standard_font(PdfStandardFont::HelveticaBold);
  for (const ReportText& t : report_layout(account, now))
    doc.add_text(t.text, t.font == ReportFont::Bold ? bold : regular, t.size_pt, t.x_mm, t.y_mm);
  // The PDF is complete in memory before the target file is touched, and a write error goes back
  // to the caller as it is.
  return write_export_file(path, doc.bytes(), ExportError::Kind::Io);
}

}  // namespace korvane::exports
