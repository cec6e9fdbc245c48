#pragma once
// The Order Entry form: its state (kept per panel, never stored) and the placement that turns
// it into an order request or a refusal message. No account is touched here.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/docking/panel_id.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

enum class FormOrderType : std::uint8_t { Market = 0, Limit = 1, Stop = 2, StopLimit = 3, Trailing = 4 };
std::string_view form_order_type_label(FormOrderType t);

struct OrderEntryForm {
  std::string symbol = "BTCUSDT";
  std::string quantity;
  std::string limit_price;
  std::string stop_price;
  std::string trail_percent = "1.0";
  std::string take_profit_price;
  std::string stop_loss_price;
  std::string note;
  std::optional<std::string> status_message;
  std::optional<std::uint32_t> size_percent;
  trading::Side side = trading::Side::Buy;
  bool bracket = false;
  trading::TimeInForce time_in_force = trading::TimeInForce::Gtc;
  FormOrderType form_order_type = FormOrderType::Market;
  // The order request waiting for its outcome (0: none), and the next number to give.
  std::uint64_t pending_seq = 0;
  std::uint64_t next_seq = 1;
  // The open-order lines shown under the form.
  KeptWorkingOrderLines open_order_lines;
};

// The order the form describes for `side` and `quantity`, or the message of the first price
// that does not read.
std::expected<trading::SimOrder, std::string> order_from_entry_form(const OrderEntryForm& form, trading::Side side,
                                                                    double quantity, const kit::Clock* clock = nullptr);
std::string_view rejection_text(trading::SimError e);

// The place button: a request for the apply step (the form then waits for its outcome) or a
// refusal, which becomes the status message with nothing sent.
std::expected<panels::PlaceOrder, std::string> entry_form_placement(const OrderEntryForm& form,
                                                                    const docking::PanelId& from, std::uint64_t seq,
                                                                    const kit::Clock* clock = nullptr);
// The outcome of the form's pending request: a refusal shows its text; an acceptance clears
// the message, the quantity, the note and the size shortcut.
void apply_entry_reply(OrderEntryForm& form, const std::optional<trading::SimError>& error);

// The size shortcut: p % of the balance at the last price, six decimals ("0.000000" without
// a price).
std::string size_percent_quantity(std::uint32_t percent, double balance, double last);

}  // namespace korvane::windows
