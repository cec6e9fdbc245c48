/*
 * Runs the exports by one shared path: work out a file name, ask the user where to save, write,
 * then log the outcome. Each menu function supplies its texts and a writer callback to
 * run_menu_export, which handles cancelling and errors alike for all of them. The dialog is passed
 * in as a callable, so callers can replace the default one.
 */
#include "korvane-app/app/file_exports.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/export/export_files.h"
#include "korvane-app/export/trading_report.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/ui/screenshot.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// The name offered: the default's last path component, else the fixed fallback.
std::string offered_export_name(std::string_view prefix, std::string_view extension, std::string_view fallback) {
  const std::filesystem::path name = exports::export_file_name(prefix, extension);
  const std::string last = name.filename().string();
  // A default of "reports/a.csv" is offered as "a.csv". A path ending in a separator has no file
  // name, and then the fallback is used.
  return last.empty() ? exports::safe_file_name(fallback) : last;
}

// Write takes the chosen path and returns an ExportResult. It runs after the dialog returns, so it
// exports the data as it is at that moment, not as it was when the menu was clicked.
template <class Write>
std::optional<std::filesystem::path> run_menu_export(const ExportSaveDialog& dialog, std::string_view title,
                                                     std::string_view filter, std::string_view ext,
                                                     const std::string& proposed, std::string_view what_ok,
                                                     std::string_view what_failed, Write&& write) {
  const auto path = dialog(title, filter, ext, proposed);
  // Cancelling is not an error and leaves no log line, though the caller gets the same empty
  // result as for a failed write.
  if (!path) return std::nullopt;
  const auto log = kit::logger("korvane_app::app");
  if (exports::ExportResult ok = write(*path); !ok) {
    log->error("{}: {}", what_failed, ok.error().text());
    return std::nullopt;
  }
  log->info("{}: {}", what_ok, path->string());
  return path;
}

}  // namespace

ExportSaveDialog default_export_save_dialog() {
  return [](std::string_view title, std::string_view filter, std::string_view ext, std::string_view proposed) {
    // ui::save_dialog returns a callable, which is invoked at once with the proposed name.
    return ui::save_dialog(std::string(title), std::string(filter), std::string(ext))(proposed);
  };
}

std::optional<std::string> focused_chart_symbol(const App& app) {
  if (!app.charts.active_chart) return std::nullopt;
  auto it = app.charts.windows.find(*app.charts.active_chart);
  // The active id may have no matching window, so the end check has to come before the symbol is
  // read. A chart with an empty symbol counts as no chart.
  if (it == app.charts.windows.end() || it->second.view.symbol.empty()) return std::nullopt;
  return it->second.view.symbol;
}

std::optional<std::filesystem::path> export_trades_from_menu(App& app, const ExportSaveDialog& dialog) {
  return run_menu_export(
      dialog, "Save trades as CSV", "CSV", "csv", offered_export_name("korvane-trades", "csv", "korvane-trades.csv"),
      "Trades exported", "Trades CSV export failed",
      [&](const std::filesystem::path& p) { return exports::export_trades_csv(app.paper.account.closed_trades, p); });
}

std::optional<std::filesystem::path> export_candles_from_menu(App& app, const ExportSaveDialog& dialog) {
  const std::optional<std::string> symbol = focused_chart_symbol(app);
  // Both the symbol and its series are checked before the dialog appears, so the user is not asked
  // for a path when there is nothing to write.
  if (!symbol) return std::nullopt;
  const feed::SharedCandleSeries series = app.market->series_of(*symbol);
  if (!series) return std::nullopt;
  // For the symbol EURUSD this gives "korvane-EURUSD-candles", and the fallback name adds ".csv".
  const std::string prefix = "korvane-" + *symbol + "-candles";
  return run_menu_export(
      dialog, "Save candles as CSV", "CSV", "csv", offered_export_name(prefix, "csv", prefix + ".csv"),
      "Candles exported", "Candles CSV export failed", [&](const std::filesystem::path& p) {
        // Live ingestion of this symbol waits while the file is written.
        return series->read([&](const market::CandleSeries& s) { return exports::export_candles_csv(s, p); });
      });
}

// Works like the trades export, but its writer receives the whole paper account rather than just
// the closed trades.
std::optional<std::filesystem::path> export_report_from_menu(App& app, const ExportSaveDialog& dialog) {
  return run_menu_export(
      dialog, "Save trading report as PDF", "PDF", "pdf",
      offered_export_name("korvane-report", "pdf", "korvane-report.pdf"), "Report exported", "PDF report export failed",
      [&](const std::filesystem::path& p) { return exports::export_trading_report_pdf(app.paper.account, p); });
}

}  // namespace korvane::app
