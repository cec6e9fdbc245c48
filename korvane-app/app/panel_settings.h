#pragma once
// The panel kinds' stored records kept with the workspace (each kind's row gives their members
// and hooks): read into the windows' own states when settings load, given to a new panel from
// its kind's default, and collected back from the open panels when settings are saved.
#include <optional>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {
struct PanelBundle;
}

namespace korvane::app {

struct App;

void load_panel_window_settings(App& app, const state::PanelBundle& bundle);
// Every panel in a dock or floating that has no window state yet (a new one, whatever put it
// there: the View menu, a preset, a layout or a start that holds no record of it) starts from
// its kind's stored default. A panel whose record was read keeps it. Runs before panels draw.
void seed_new_panels(App& app);
// The records of every open panel, and the kinds' defaults, into `out`'s slots (those of the
// kinds whose row saves them).
void collect_panel_window_settings(const App& app, state::PanelBundle& out);

// The order book's default quantity (new order book panels and the quick orders start from it):
// that of the kind's stored default, 0.01 without one.
double orderbook_default_qty(const App& app);
// Sets it, and the quantity every open order book panel orders with.
void set_orderbook_default_qty(App& app, double qty);
// An order book panel's own quantity edited: it becomes the default quantity (the chart menu,
// Quick Trade, the hotkeys and new order book panels take it); the other open panels keep theirs.
void take_orderbook_panel_qty(App& app, double qty);
// The DOM's default quantity (new DOM panels start from it): that of the kind's stored default,
// 0.01 without one. Setting it leaves the open DOM panels as they are.
double dom_default_qty(const App& app);
void set_dom_default_qty(App& app, double qty);

// The period filters of the Positions, History and Working Orders panels ("filters"): read into
// the App and the open panels; written back from the panels (else what was read).
// Whether the whole section read (a filter that does not read is kept as stored).
bool load_period_filters(App& app, const kit::JsonValue& filters);
// Nothing while no filter was read and none of the three panels is open.
std::optional<kit::JsonValue> collect_period_filters(const App& app);

}  // namespace korvane::app
