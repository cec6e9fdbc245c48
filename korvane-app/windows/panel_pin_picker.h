#pragma once
// The "Pin symbol" picker of the market panels that carry their own symbol (order book, DOM,
// tape): the pin button opens it, a row pins that symbol, "Auto" returns the panel to its link
// group. The pin itself is kept with the link groups (so it is saved and synced); the picker
// only raises the request that changes it.
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/linking/panel_symbol_picker.h"
#include "korvane-app/panels/panel_context.h"

namespace korvane::windows {

// The panel's pinned symbol, when it has one.
std::optional<std::string> panel_pin(const panels::PanelContext& ctx);
// What the panel shows: its pin, else the symbol its link group follows ("BTC" without one).
std::string panel_symbol(const panels::PanelContext& ctx);

// The pin button in a header; a click opens the panel's picker.
void panel_pin_button(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view symbol);
// What the picker offers besides its built-in tickers and the vendor's hits: the panel's own
// symbols, every symbol with live data, every chart's, the exchanges' lists in the order
// Binance, OKX, Bybit, Bitfinex, BitMEX, and the aggregated instruments.
linking::PickerSources pin_picker_sources(const panels::PanelContext& ctx, std::string_view auto_symbol,
                                          const std::optional<std::string>& pin);
// Draws the picker while it is open; a choice that changes the pin is raised as a request.
// True when one was raised.
bool panel_pin_picker(panels::PanelContext& ctx, linking::PickerStates& pickers, std::string_view auto_symbol);

}  // namespace korvane::windows
