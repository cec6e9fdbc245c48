#pragma once
// Pieces every trading window draws: the paper account it reads, the header line, selectable
// labels, painted table cells and the colour of a signed figure.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::windows {

// The paper account of the services (an empty one when the services have none).
const PaperTrading& paper_trading(const panels::PanelContext& ctx);
std::int64_t trading_now_ms(const panels::PanelContext& ctx);

// A selectable label as wide as its text with the pointing hand on hover; true when clicked.
bool trading_selectable(std::string_view text, bool selected);
// A painted cell of exactly `width` x `height`: align 0 left (`pad` in), 2 right (`pad` in), 1 centre.
// A `whole` text other than `text` (a figure's short form) shows in a tooltip while hovered.
void trading_cell(float width, float height, std::string_view text, float size, ui::Color color, int align,
                  ui::FontFamily family = ui::FontFamily::Monospace, float pad = 6.0f, std::string_view whole = {});
// bull above 0, bear below, text1 at 0 (and for NaN).
ui::Color signed_color(const ui::ThemeColors& colors, double v);
// The width of a table's rows area inside its sideways-scrolling area: the columns' `columns_width`
// and room for the rows' own vertical scroll bar, or all the width there is when that is more.
float table_rows_width(float columns_width);
// Pushes the ID scope of a table row from its record's id: the id's 16 bytes hashed, no text made.
void push_row_id(const kit::Uuid& id);
// A row of horizontal space then a separator with `spacing` above and below.
void trading_separator(float spacing = 6.0f);
// A table row of `height` at the cursor that lies outside the window's view: it only takes its
// height (true), so long tables build the cells of the rows that show.
bool skip_row_out_of_view(float height);
// The rows of a list of `count` rows of `height` that meet the window's view, from the cursor
// down. The rows above take their space here in one go and those below in end_shown_rows.
struct ShownRows {
  std::size_t first = 0, last = 0, count = 0;
  float height = 0;
};
ShownRows begin_shown_rows(std::size_t count, float height);
void end_shown_rows(const ShownRows& rows);
// A frame the full available width around `body`: fill, 1-point stroke, inner margins.
void begin_trading_card(float pad_x, float pad_top);
void end_trading_card(ui::Color fill, ui::Color stroke, float pad_x, float pad_bottom, float rounding);
template <class F>
void trading_card(ui::Color fill, ui::Color stroke, float pad_x, float pad_top, float pad_bottom, F&& body,
                  float rounding = 0.0f) {
  begin_trading_card(pad_x, pad_top);
  body();
  end_trading_card(fill, stroke, pad_x, pad_bottom, rounding);
}
// A refusal kept in English, shown in the UI language ("Rejected: {reason}" keeps its reason).
std::string order_message_text(const std::string& english, ui::Language lang);
// Takes the outcome of a panel's pending order: a refusal becomes "Rejected: {reason}", an
// acceptance clears the message.
void take_order_reply(const PaperTrading& paper, const docking::PanelId& panel, std::uint64_t& pending_seq,
                      std::optional<std::string>& message);
// Queues a built placement as the panel's pending order (numbered `next_seq`), or keeps the
// reason it could not be built as the panel's message.
void queue_placement(panels::RequestSink& requests, std::expected<panels::PlaceOrder, std::string> placement,
                     std::uint64_t& pending_seq, std::uint64_t& next_seq, std::optional<std::string>& message);
// A small tinted pill with monospace text.
void trading_pill(const ui::ThemeColors& colors, const std::string& text, ui::Color ink, ui::Color fill);
// A quote's last price in bold at `size` points, with its change pill above it when it moved.
void trading_last_price(const ui::ThemeColors& colors, const std::string& last, double change, float size);
// At the right end of a ticket's title row: the last price column, 6 points, then the dock's
// controls (`id_text` keeps the link-group chooser apart); on the next line when no room is left.
void trading_title_price_and_controls(panels::PanelContext& ctx, const std::string& last, double change, float size,
                                      std::string_view id_text);
// The quote's "Bid" and "Ask" pills side by side.
void trading_bid_ask_pills(const ui::ThemeColors& colors, double bid, double ask, ui::Language lang);
// Text centred in the available width.
void trading_centred_text(std::string_view text, ui::Color color);

}  // namespace korvane::windows
