#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

void exit_handler(App& app) {
  // Local files first: nothing before them can wait, so a slow exit never costs them.
  ui::save_theme(app.ui.theme);
  save_local_state(app);
  kit::logger("korvane_app::app")->info("exit: local state written");
  // The one place the GUI thread waits on the network: the final upload.
  settings_exit_sync(app, build_settings_snapshot(app));
}

}  // namespace korvane::app
