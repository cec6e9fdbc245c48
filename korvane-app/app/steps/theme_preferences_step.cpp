// Theme preferences: its own step, so a change of the theme reaches every panel drawn after it.
#include "korvane-app/app/dialogs.h"
#include "korvane-app/app/steps/steps.h"

namespace korvane::app {

void step_theme_preferences(App& app, FrameContext& frame) { dialog_row(Dialog::ThemePreferences).draw(app, frame); }

}  // namespace korvane::app
