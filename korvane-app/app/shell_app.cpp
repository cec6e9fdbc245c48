#include "korvane-app/app/shell_app.h"

#include <chrono>
#include <utility>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-app/shell/quit.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/style.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

struct AppShell::Icons {
  ui::IconRegistry registry;
};

AppShell::AppShell(std::unique_ptr<App> app, shell::CreationContext* creation) : app_(std::move(app)) {
  if (creation == nullptr || creation->gui == nullptr || creation->gpu.gl_context == nullptr) return;
  // Missing icon files leave their entries empty; painting falls back to vector drawings.
  icons_ = std::make_unique<Icons>(Icons{ui::load_custom_icons(creation->gui, ui::icon_dir())});
  ui::store_icon_registry(icons_->registry, creation->gui);
}

AppShell::~AppShell() = default;

void AppShell::setup_context(ImGuiContext* gui) {
  ui::store_current_language(gui, app_->ui.language);
  ui::apply_theme_style(app_->ui.theme, app_->ui.language, gui);
  if (icons_) ui::store_icon_registry(icons_->registry, gui);
}

void AppShell::before_render(shell::RenderContext& render) {
  if (app_->charts.before_render) app_->charts.before_render(render);
  // After the bakes, so the chart's texture holds this frame's picture.
  take_chart_screenshot(*app_);
  if (first_full_frame_began_) {
    const auto took = std::chrono::steady_clock::now() - *first_full_frame_began_;
    first_full_frame_began_.reset();
    kit::logger("korvane_app")
        ->info("first terminal frame drawn in {} ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  }
}

void AppShell::update(shell::FrameContext& frame) {
  FrameContext ctx(frame.gui(), frame.now(), &frame);
  const auto began = std::chrono::steady_clock::now();
  app_update(*app_, ctx);
  if (std::exchange(app_->chrome.quit_requested, false)) shell::request_quit();
  if (!first_frame_logged_) {
    first_frame_logged_ = true;
    kit::logger("korvane_app")->info("first frame drawn {} ms after start", kit::since_process_start().count());
  }
  // The first frame past the sign-in and loading screens draws every restored window at once;
  // its time is logged once the bakes ran.
  if (!first_full_frame_logged_ && ctx.kind() == kFullFrame) {
    first_full_frame_logged_ = true;
    first_full_frame_began_ = began;
  }
}

void AppShell::on_exit() {
  if (exited_) return;
  exited_ = true;
  exit_handler(*app_);
}

std::array<float, 4> AppShell::clear_color() const {
  return {9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f};
}

std::unique_ptr<shell::Application> make_app_shell(shell::CreationContext& ctx,
                                                   std::optional<shell::IconData> about_mark,
                                                   std::shared_ptr<StateReadAhead> state_ahead) {
  AppDeps deps = standard_app_deps(&ctx);
  deps.state_read_ahead = std::move(state_ahead);
  auto app = std::make_unique<App>(std::move(deps));
  kit::log_startup_phase("app state made");
  auto shell = std::make_unique<AppShell>(std::move(app), &ctx);
  kit::log_startup_phase("icons loaded");
  if (about_mark && ctx.gpu.gl_context != nullptr) {
    // Uploaded on the first showing and kept for the run; a failed upload is tried again.
    auto texture = std::make_shared<ui::TextureHandle>();
    shell->app().chrome.about_logo_loader = [mark = std::move(*about_mark), texture]() -> std::optional<ImTextureID> {
      if (!*texture) *texture = ui::upload_gl_texture(mark, "korvane_about_mark");
      if (!*texture) return std::nullopt;
      return (*texture)->id;
    };
  }
  return shell;
}

}  // namespace korvane::app
