#pragma once
// The Watchlist panel: one row per symbol the terminal keeps 24-hour statistics for, with
// last price, change, a tint strip, a hover tooltip and a row menu; each panel has its own
// display settings, edited in the "Watchlist Settings" dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"

namespace korvane::windows {

enum class WatchlistTab : std::uint8_t { Display = 0, Colors = 1, Strip = 2 };

// The live settings of one watchlist panel: the stored fields and the dialog's state.
struct WatchlistSettings {
  PersistedWatchlistSettings stored;
  WatchlistTab dialog_tab = WatchlistTab::Display;
  bool dialog_open = false;
};

struct WatchlistPanelState {
  WatchlistSettings settings;
  // The saved entry last read (this panel's, else the template) and the stored fields as
  // last read or stored.
  std::optional<kit::JsonValue> saved_seen;
  std::optional<kit::JsonValue> saved_value;
};

// This panel's saved settings: its "watchlist_by_id" entry, else the "watchlist" template.
std::optional<kit::JsonValue> watchlist_saved_entry(const kit::JsonValue* panel_bundle,
                                                    const std::optional<kit::JsonValue>& template_section,
                                                    std::uint32_t instance);

// Texts of one row; pure so the number forms can be checked without drawing.
std::string watchlist_price_text(double last_price);
std::string watchlist_change_text(double change_pct);
std::string watchlist_volume_text(double volume);
std::string watchlist_high_low_text(double value);
// Alpha of the tint strip for a change, 0 at no change up to `strip_max_alpha`.
std::uint8_t watchlist_strip_alpha(double change_pct, float strip_max_pct, std::uint8_t strip_max_alpha);
// The venue a row's symbol trades on ("BINANCE", "BYBIT", "OKX-SWAP", "STOCK/ETF"...).
std::string watchlist_venue_label(std::string_view symbol);
// The direction colours of a frame: the overrides when set, else the theme's.
ui::Color watchlist_up_color(const PersistedWatchlistSettings& s, const ui::ThemeColors& theme);
ui::Color watchlist_down_color(const PersistedWatchlistSettings& s, const ui::ThemeColors& theme);

void draw_watchlist_panel(panels::PanelContext& ctx);

// The "Max alpha (0-255)" field's value as stored: limited to 0..255 and truncated.
std::uint8_t watchlist_alpha_from_field(float value);

// The modal dialog over the whole window while `settings.dialog_open` is set; edits the record
// in place and closes on Escape, the close button, "Done" or a click on the backdrop.
void draw_watchlist_settings(WatchlistSettings& settings, const ui::ThemeColors& theme, ui::Language lang);

}  // namespace korvane::windows
