#pragma once
// The App behind the GUI shell's application interface.
#include <chrono>
#include <memory>
#include <optional>

#include "korvane-app/shell/shell.h"

namespace korvane::app {

struct App;
class StateReadAhead;

class AppShell final : public shell::Application {
 public:
  // With a creation context that has a GL context, the icon images are uploaded once and
  // shared by every window's GUI context.
  explicit AppShell(std::unique_ptr<App> app, shell::CreationContext* creation = nullptr);
  ~AppShell() override;

  void setup_context(ImGuiContext* gui) override;
  void update(shell::FrameContext& frame) override;
  void before_render(shell::RenderContext& render) override;
  void on_exit() override;
  std::array<float, 4> clear_color() const override;

  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  struct Icons;
  std::unique_ptr<Icons> icons_;
  bool exited_ = false;
  bool first_frame_logged_ = false;
  bool first_full_frame_logged_ = false;
  std::optional<std::chrono::steady_clock::time_point> first_full_frame_began_;
};

// The application creator of the real program: builds the App from the standard deps.
// `about_mark`: the application mark the About window shows (the window icon's image).
// `state_ahead`: the state file as read on another thread meanwhile.
std::unique_ptr<shell::Application> make_app_shell(shell::CreationContext& ctx,
                                                   std::optional<shell::IconData> about_mark = std::nullopt,
                                                   std::shared_ptr<StateReadAhead> state_ahead = nullptr);

}  // namespace korvane::app
