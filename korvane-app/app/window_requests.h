#pragma once
// What the apply rows of the window requests do with the App, for the menus and for tests.
#include <string_view>

#include "korvane-app/docking/panel_id.h"

namespace korvane::app {

struct App;

// Adds a panel of the kind to the active workspace's dock unless it is locked (a new instance
// for kinds that may be open several times); a kind open once that the dock already holds is
// shown and focused instead. Returns whether the dock now shows it.
bool add_panel_to_active_dock(App& app, docking::PanelKind kind);
// A symbol picked in a panel goes to the charts of its link group (or the active chart).
void push_panel_symbol(App& app, const docking::PanelId& from, std::string_view symbol);
// An http(s) address without spaces or control characters.
bool is_web_url(std::string_view url);

}  // namespace korvane::app
