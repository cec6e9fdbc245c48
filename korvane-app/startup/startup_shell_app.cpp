/*
 * Draws a fixed title on the background draw list and logs when the window closes.
 */
#include "korvane-app/startup/startup_shell_app.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "korvane-app/startup/logging.h"

namespace korvane::app {

void StartupShellApp::update(shell::FrameContext&) {
  ImGui::GetBackgroundDrawList()->AddText(ImVec2(16.0f, 16.0f), IM_COL32(220, 220, 220, 255),
                                          "Korvane Terminal");
}

void StartupShellApp::on_exit() { logger("korvane_app")->info("korvane: main window closed"); }

// Channels run from 0 to 1: the grey is about 0.035 and the alpha about 0.71.
std::array<float, 4> StartupShellApp::clear_color() const {
  return {9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f};
}

}  // namespace korvane::app
