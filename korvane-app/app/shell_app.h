#pragma once
// The App behind the GUI shell's application interface.
#include <memory>

#include "korvane-app/shell/shell.h"

namespace korvane::app {

struct App;

class AppShell final : public shell::Application {
 public:
  explicit AppShell(std::unique_ptr<App> app);
  ~AppShell() override;

  void setup_context(ImGuiContext* gui) override;
  void update(shell::FrameContext& frame) override;
  void before_render(shell::RenderContext& render) override;
  void on_exit() override;
  std::array<float, 4> clear_color() const override;

  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  bool exited_ = false;
  bool first_frame_logged_ = false;
};

// The application creator of the real program: builds the App from the standard deps.
std::unique_ptr<shell::Application> make_app_shell(shell::CreationContext& ctx);

}  // namespace korvane::app
