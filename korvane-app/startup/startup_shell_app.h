#pragma once
// The application the shell runs until the full application object exists: an empty frame in
// the terminal's clear colour with a status line, and an exit handler that logs the close.
// The start-up creator switches to the application object once it lands.
#include "korvane-app/shell/shell.h"

namespace korvane::app {

class StartupShellApp final : public shell::Application {
 public:
  void update(shell::FrameContext& frame) override;
  void on_exit() override;
  std::array<float, 4> clear_color() const override;
};

}  // namespace korvane::app
