#pragma once
// The Scripts window's requests carried out after it is drawn: the record is taken whole and
// emptied, so no request outlives its frame.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace korvane::app {

struct App;

struct ScriptsActionsOutcome {
  bool quit = false;  // the user declined the platform disclaimer: end through the normal exit
};

// The Library's import file dialog: the one a test put in, else the platform's own.
std::function<std::optional<std::filesystem::path>()> bundle_open_dialog(const App& app);

ScriptsActionsOutcome process_scripts_ui_actions(App& app, std::chrono::steady_clock::time_point now);

}  // namespace korvane::app
