#include "korvane-app/startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "korvane-app/app/app_deps.h"
#include "korvane-app/app/shell_app.h"
#include "korvane-app/app/state_read_ahead.h"
#include "korvane-app/platform/input_method_bus.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-app/platform/session_bus.h"
#include "korvane-app/script_indicator/script_indicator_runner.h"
#include "korvane-app/shell/gl_warm_up.h"
#include "korvane-app/shell/quit.h"
#include "korvane-app/startup/crash_report.h"
#include "korvane-app/startup/dotenv.h"
#include "korvane-app/startup/logging.h"
#include "korvane-app/startup/panic.h"
#include "korvane-app/startup/panic_log.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/shared_library.h"

extern "C" const unsigned char korvane_icon_png[];
extern "C" const unsigned long long korvane_icon_png_size;

namespace korvane::app {

shell::WindowOptions main_window_options() {
  shell::WindowOptions o;
  if (auto icon = shell::decode_icon(korvane_icon_png, static_cast<std::size_t>(korvane_icon_png_size)))
    o.icon = std::move(*icon);
  o.title = "Korvane Terminal";
  o.inner_size = {1920.0f, 1080.0f};
  o.min_inner_size = shell::Size{1024.0f, 600.0f};
  return o;
}

std::unique_ptr<shell::Application> app_creator(shell::CreationContext& ctx, std::optional<shell::IconData> icon,
                                                std::shared_ptr<StateReadAhead> state_ahead) {
  kit::log_startup_phase("window, GL and GUI context ready");
  // Charts compute custom-script indicators through the script runtime.
  install_custom_indicator_runner();
  return make_app_shell(ctx, std::move(icon), std::move(state_ahead));
}

int run_startup() {
  install_fatal_handlers();
  shell::install_quit_signals();
  const std::vector<std::string> env_warnings = load_startup_env_files();
  // Before any other thread reads the environment: a bus that never answers would hold the
  // video subsystem's start for ever, so without an answer the process goes without it.
  const platform::BusProbeResult bus = platform::settle_session_bus();
  const auto input_method_bus = platform::settle_input_method_bus();
  // Loading the GL driver is the longest step before the window: it starts first.
  shell::GlDriverWarmUp::start_early();

  if (!install_logging()) panic("Unable to install global subscriber");
  for (const auto& w : env_warnings) logger("korvane_app")->warn("{}", w);
  platform::log_session_bus(bus);
  platform::log_input_method_bus(input_method_bus);
  kit::log_startup_phase("environment and log ready");

  if (std::getenv("KORVANE_BACKTRACE") == nullptr) ::setenv("KORVANE_BACKTRACE", "1", 0);

  std::filesystem::path panic_path = panic_log_path();
  std::error_code ec;
  std::filesystem::create_directories(panic_path.parent_path(), ec);
  logger("korvane_app")->info("korvane: panic log \u2192 {}", panic_path.string());
  set_panic_hook(make_panic_log_hook(panic_path, take_panic_hook()));

  std::optional<CrashReportGuard> crash_reports;
  auto settings = crash_report_settings_from_env();
  if (!settings) panic(settings.error());
  if (*settings) {
    std::string env = (*settings)->environment;
    double sample = (*settings)->sample_rate;
    crash_reports.emplace(init_crash_reporting(std::move(**settings)));
    logger("korvane_app")->info("sentry: enabled (env={}, sample={})", env, sample);
  }

  kit::log_startup_phase("crash reporting ready");
  // The HTTP clients' threads open libcurl once the first frame is shown (the crash reports'
  // worker, above, at once: a crash during start-up is worth its report).
  kit::defer_library_opens();
  // Reading and parsing a large state file takes as long as making the window and its GL
  // context: both at once on more than one core; on one, the sign-in screen's part of it first.
  std::shared_ptr<StateReadAhead> state_ahead = StateReadAhead::start_standard();
  // So is reading back the baked font atlas (the App's cache folder).
  if (auto roaming = platform::roaming_app_data_dir()) ui::start_fonts_ahead(font_cache_dir(*roaming / "korvane"));
  shell::WindowOptions window = main_window_options();
  std::optional<shell::IconData> icon = window.icon;
  auto ran = shell::run(
      "korvane", std::move(window),
      [&state_ahead, &icon](shell::CreationContext& ctx) {
        return app_creator(ctx, std::move(icon), std::move(state_ahead));
      },
      [&crash_reports] {
#if !defined(__SANITIZE_ADDRESS__)
        // The state is saved and the App is gone. What is left (the GL context and its worker
        // threads, the windows, the display connection, the libraries' own teardown) the
        // operating system frees at once; torn down here it cost a good part of the exit.
        // Sanitizer builds tear down in full so that their leak check sees everything.
        crash_reports.reset();
        std::fflush(nullptr);
        std::_Exit(0);
#else
        (void)crash_reports;
#endif
      });
  kit::allow_library_opens();  // a start that failed never showed a frame
  if (!ran) panic("Failed to start Korvane Terminal: " + ran.error());

  crash_reports.reset();
  return 0;
}

}  // namespace korvane::app
