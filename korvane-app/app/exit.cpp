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
  // One snapshot for the file and the upload: building it is most of the exit's work. The App
  // ends here, so its kept sections go into it rather than being copied.
  const state::SettingsSnapshot snapshot = take_settings_snapshot(app);
  save_local_state(app, snapshot);
  kit::logger("korvane_app::app")->info("exit: local state written");
  // The one place the GUI thread waits on the network: the final upload.
  settings_exit_sync(app, snapshot);
}

}  // namespace korvane::app
