#include "korvane-app/app/shell_app.h"

#include <chrono>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-app/ui/style.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// Taken while the program loads, before main: start-up time counts from here.
const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

AppShell::AppShell(std::unique_ptr<App> app) : app_(std::move(app)) {}

AppShell::~AppShell() = default;

void AppShell::setup_context(ImGuiContext* gui) {
  ui::store_current_language(gui, app_->ui.language);
  ui::apply_theme_style(app_->ui.theme, app_->ui.language, gui);
}

void AppShell::before_render(shell::RenderContext& render) {
  if (app_->charts.before_render) app_->charts.before_render(render);
}

void AppShell::update(shell::FrameContext& frame) {
  FrameContext ctx(frame.gui(), frame.now(), &frame);
  app_update(*app_, ctx);
  if (!first_frame_logged_) {
    first_frame_logged_ = true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart);
    kit::logger("korvane_app")->info("first frame drawn {} ms after start", ms.count());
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

std::unique_ptr<shell::Application> make_app_shell(shell::CreationContext& ctx) {
  return std::make_unique<AppShell>(std::make_unique<App>(standard_app_deps(&ctx)));
}

}  // namespace korvane::app
