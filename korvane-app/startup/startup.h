#pragma once
// Process start-up: environment files, logging, panic log and hook, crash reporting, main
// window, then the GUI shell for the rest of the run.
#include <memory>
#include <optional>

#include "korvane-app/shell/shell.h"

namespace korvane::app {

class StateReadAhead;

// Title, sizes and the embedded icon (left out when it does not decode).
shell::WindowOptions main_window_options();

// The one-shot creator handed to the shell. `icon`: the window's, decoded once for both;
// `state_ahead`: the state file being read meanwhile.
std::unique_ptr<shell::Application> app_creator(shell::CreationContext& ctx, std::optional<shell::IconData> icon,
                                                std::shared_ptr<StateReadAhead> state_ahead = nullptr);

// The whole start-up and run; returns the exit status (0) or ends the process through the
// fatal-error path.
int run_startup();

}  // namespace korvane::app
