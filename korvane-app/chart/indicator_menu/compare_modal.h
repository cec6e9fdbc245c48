#pragma once
// The compare-symbol modal: a search field, the two overlay modes and the built-in suggestions,
// picked with the pointer or the arrow keys and Enter. A pick closes the modal and adds the
// comparison overlay (once per symbol).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::indicator_menu {

bool compare_modal_narrow(float screen_w);
ImVec2 compare_modal_size(ImVec2 screen);

// Indices into toolbar::suggested_symbols() kept for the typed text (upper-cased, spaces kept),
// without the chart's own symbol.
std::vector<std::size_t> compare_suggestions(std::string_view input, std::string_view chart_symbol_upper);

// The body; returns the symbol picked this frame, if any (the modal is then closed).
std::optional<std::string> draw_compare_modal(ChartWindowState& w, const ui::ThemeColors& theme, ImVec2 size,
                                              bool narrow, std::uint32_t chart_id);
// Backdrop, window, body and the overlay added for a pick.
void compare_modal_host(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id);

}  // namespace korvane::chart::indicator_menu
