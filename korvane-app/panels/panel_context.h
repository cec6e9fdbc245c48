#pragma once
// What a tool window's body gets for one draw: which panel it is, the theme and language, the
// services it may read, its own state (kept across frames), and the sink for its requests.
#include "korvane-app/docking/panel_id.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/panels/services.h"
#include "korvane-app/panels/window_states.h"
#include "korvane-app/ui/language.h"

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::panels {

class PanelChrome;

struct PanelContext {
  docking::PanelId id;
  const ui::ThemeColors& theme;
  ui::Language language = ui::Language::English;
  const Services& services;
  WindowStates& states;
  RequestSink& requests;
  // The dock's header controls for this panel; null where a panel is drawn without a dock (tests).
  PanelChrome* chrome = nullptr;

  // This panel's own state, made with its defaults on first use.
  template <class T>
  T& state() {
    return states.get<T>(id);
  }
};

}  // namespace korvane::panels
