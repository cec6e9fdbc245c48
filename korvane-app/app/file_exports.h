#pragma once
// The File menu's exports: closed trades and the focused chart's candles as CSV, the trading
// report as PDF, each to a path chosen in a save dialog. Outcomes go to the log.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::app {

struct App;

// Asks where to save: title, filter name, extension, proposed file name; none when cancelled.
using ExportSaveDialog = std::function<std::optional<std::filesystem::path>(
    std::string_view title, std::string_view filter_name, std::string_view extension, std::string_view proposed)>;
ExportSaveDialog default_export_save_dialog();

// The active chart's symbol: the chart the candles export takes.
std::optional<std::string> focused_chart_symbol(const App& app);

// Each returns the path written, or none (cancelled, nothing to export, or failed: logged).
std::optional<std::filesystem::path> export_trades_from_menu(App& app, const ExportSaveDialog& dialog);
std::optional<std::filesystem::path> export_candles_from_menu(App& app, const ExportSaveDialog& dialog);
std::optional<std::filesystem::path> export_report_from_menu(App& app, const ExportSaveDialog& dialog);

}  // namespace korvane::app
