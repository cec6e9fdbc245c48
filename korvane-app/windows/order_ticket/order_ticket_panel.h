#pragma once
// The Order Ticket panel: a one-symbol order form with a derived quote, four collapsible
// sections (Side, Order, Risk, Review), the place button and the last refusal.
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/order_ticket/order_ticket_state.h"

namespace korvane::windows {

void draw_order_ticket_panel(panels::PanelContext& ctx);

// The section bodies; each edits the state in place.
void ticket_side_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang);
void ticket_order_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang,
                       double reference);
void ticket_risk_body(const ui::ThemeColors& c, OrderTicketState& st, const TicketQuote& q, ui::Language lang);
void ticket_review_body(const ui::ThemeColors& c, const OrderTicketState& st, const TicketQuote& q, ui::Language lang,
                        double quantity, double reference, double notional, double margin,
                        const trading::SimAccount& account);

}  // namespace korvane::windows
