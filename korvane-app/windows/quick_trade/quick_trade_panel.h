#pragma once
// The Quick Trade panel: one paper order per click for the panel's symbol, with its quote,
// quantity presets, Market or Limit, and the symbol's open positions with a close button.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/trading/paper_trading.h"

namespace korvane::windows {

struct QuickTradeState {
  std::string symbol_text;
  std::string quantity_text;  // starts at the terminal's default quantity on the first draw
  bool quantity_started = false;
  std::string limit_price_text;
  std::optional<std::string> trade_message;
  bool limit_mode = false;
  std::uint64_t pending_seq = 0;
  std::uint64_t next_seq = 1;
};

// The BUY / SELL click: an order request, or the message that refuses it.
std::expected<panels::PlaceOrder, std::string> quick_trade_placement(const QuickTradeState& st, const PanelQuote& q,
                                                                     trading::Side side, const docking::PanelId& from,
                                                                     std::uint64_t seq,
                                                                     const kit::Clock* clock = nullptr);

void draw_quick_trade_panel(panels::PanelContext& ctx);

}  // namespace korvane::windows
