#pragma once
// A window's header row and header controls, drawn through the dock's chrome when the panel
// is docked or floating, else the title alone (a panel drawn outside a dock, as in tests).
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

// The title in upper case, the count when not 0, and the dock's controls at the right end.
void panel_header_row(panels::PanelContext& ctx, std::string_view title, std::size_t count, std::string_view id_text);

// The dock's controls alone at the cursor, left to right: link group, pop-out, fullscreen.
void panel_header_controls(panels::PanelContext& ctx, std::string_view id_text);
float panel_header_controls_width(const panels::PanelContext& ctx);

// Local x just after the last item plus a gap, for right-aligned items that must not overlap it.
float after_last_item(float gap);
// The right edge of the window's content, a few points in, in the local x of SameLine and
// SetCursorPosX.
float content_right();
// Places the next item, `width` wide, at the right edge of the last item's line when it fits
// there after `gap`, else at the right edge of the next line (at its start in a narrower window).
void same_line_at_right(float width, float gap = 8.0f);
// Keeps the next item, `width` wide, on the last item's line after `gap` when it fits there;
// else it starts the next line.
void same_line_if_fits(float width, float gap = 8.0f);

// The items of a market panel's title bar (DOM, order book, tape, order entry): the dock's
// controls, the symbol button and the settings gear ("{id_text}_settings_gear").
enum class TitleItem { PopOut, Fullscreen, LinkGroup, SymbolPin, Settings };

// The title at the left; `from_right` lays out the items from the right edge leftwards, each
// kind in its own order. True when the gear was clicked.
struct MarketTitleBar {
  std::string_view title;
  std::string_view symbol;
  std::string_view id_text;
  std::span<const TitleItem> from_right;
  bool gear_tooltip = true;  // "Settings" while the gear is hovered
};
bool market_panel_title_bar(panels::PanelContext& ctx, const MarketTitleBar& bar,
                            const std::function<void()>& symbol_button = {});

}  // namespace korvane::windows
