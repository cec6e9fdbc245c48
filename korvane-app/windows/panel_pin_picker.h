#pragma once
// The "Pin symbol" picker of the market panels that carry their own symbol (DOM, tape): the
// pin button opens it, a row pins that symbol, "Auto" returns the panel to its link group.
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

// The pin button in a header; a click opens the panel's picker.
void panel_pin_button(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view symbol, bool pinned);
// Draws the picker while it is open and applies the choice to `pin`; true when it changed.
bool panel_pin_picker(panels::PanelContext& ctx, linking::PickerStates& pickers, std::optional<std::string>& pin,
                      std::string_view auto_symbol);

}  // namespace korvane::windows
