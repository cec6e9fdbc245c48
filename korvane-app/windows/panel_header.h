#pragma once
// A window's header row and header controls, drawn through the dock's chrome when the panel
// is docked or floating, else the title alone (a panel drawn outside a dock, as in tests).
#include <cstddef>
#include <string_view>

#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

// The title in upper case, the count when not 0, and the dock's controls at the right end.
void panel_header_row(panels::PanelContext& ctx, std::string_view title, std::size_t count, std::string_view id_text);

// The dock's controls alone at the cursor, for windows with a title bar of their own.
void panel_header_controls(panels::PanelContext& ctx, std::string_view id_text);
float panel_header_controls_width(const panels::PanelContext& ctx);

}  // namespace korvane::windows
