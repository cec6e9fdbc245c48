// Theme preferences: the window edits the live theme; the style is derived again afterwards
// so a change reaches every panel in this frame.
#include "korvane-app/windows/theme_preferences.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/ui/style.h"

namespace korvane::app {

void step_theme_preferences(App& app, FrameContext& frame) {
  if (!app.ui.theme.prefs_open) return;
  windows::show_theme_preferences(app.ui.theme);
  if (frame.gui() != nullptr) ui::apply_theme_style(app.ui.theme, app.ui.language, frame.gui());
}

}  // namespace korvane::app
