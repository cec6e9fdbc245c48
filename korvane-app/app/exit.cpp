#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

void exit_handler(App& app) {
  // An exit from the sign-in screen saves the whole state file, not the part it showed.
  finish_local_state(app);
  // Local files first: nothing before them can wait, so a slow exit never costs them.
  ui::save_theme(app.ui.theme);
  // One snapshot for the file and the upload. The App ends here, so its kept sections go into it
  // rather than being copied; the charts unchanged since the last save keep that save's text,
  // and only an upload needs them as values again.
  state::StateDocument doc = take_state_document(app);
  if (save_local_state(app, doc))
    kit::logger("korvane_app::app")->info("exit: local state written");
  else if (auto failure = settings_save_failure(app))
    kit::logger("korvane_app::app")->error("exit: local state not written: {}", *failure);
  else
    kit::logger("korvane_app::app")->info("exit: no local state folder");
  // The one place the GUI thread waits on the network: the final upload.
  if (settings_exit_sync_due(app)) settings_exit_sync(app, state::full_snapshot(std::move(doc)));
}

}  // namespace korvane::app
