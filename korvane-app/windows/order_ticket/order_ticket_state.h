#pragma once
// The Order Ticket's record (per panel, never stored), the quote it derives each frame, its
// reference price and the placement of an order with its optional take-profit and stop-loss.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

enum class TicketOrderType : std::uint8_t { Market = 0, Limit = 1, Stop = 2 };
enum class TicketTimeInForce : std::uint8_t { Gtc = 0, Day = 1, Ioc = 2, Fok = 3 };

struct OrderTicketState {
  std::string symbol_text;
  std::string quantity_text;
  std::string limit_price_text;
  std::string stop_price_text;
  std::string take_profit_text;
  std::string stop_loss_text;
  std::optional<std::string> ticket_message;
  trading::Side side_choice = trading::Side::Buy;
  bool take_profit_on = false;
  bool stop_loss_on = false;
  TicketOrderType type_choice = TicketOrderType::Market;
  TicketTimeInForce tif_choice = TicketTimeInForce::Gtc;
  std::uint64_t pending_seq = 0;
  std::uint64_t next_seq = 1;
};

struct TicketQuote {
  std::string symbol;
  std::string asset_class;
  double last = 0, change = 0, bid = 0, ask = 0, tick_size = 0, leverage = 1;
};
TicketQuote ticket_quote(const PaperTrading& paper, const OrderTicketState& st, const docking::PanelId& panel);

trading::TimeInForce ticket_time_in_force(TicketTimeInForce t);
std::string_view ticket_tif_name(TicketTimeInForce t);
double ticket_reference_price(const OrderTicketState& st, double last, double bid, double ask);
// The typed limit price of a Limit ticket does not read (empty is fine: it takes the quote).
bool ticket_limit_text_invalid(const OrderTicketState& st);

// The place button: a request or the message that refuses it.
std::expected<panels::PlaceOrder, std::string> ticket_placement(const OrderTicketState& st, const TicketQuote& q,
                                                                const docking::PanelId& from, std::uint64_t seq,
                                                                const kit::Clock* clock = nullptr);

}  // namespace korvane::windows
