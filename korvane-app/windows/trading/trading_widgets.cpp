/*
 * Draws the shared pieces of the trading windows with Dear ImGui and follows a panel's order from
 * request to reply. Long tables reserve the space of hidden rows, so the scroll range stays that
 * of the full list while the caller builds the visible ones. Cards and row ranges come as begin
 * and end calls that must be paired in the same window, and open cards are kept on a static stack.
 * For orders, queue_placement sets the pending number, and take_order_reply, called again until a
 * reply is there, clears it and sets the message that order_message_text translates.
 */
#include "korvane-app/windows/trading/trading_widgets.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

const PaperTrading& paper_trading(const panels::PanelContext& ctx) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const PaperTrading none;
  return ctx.services.trading ? *ctx.services.trading : none;
}

std::int64_t trading_now_ms(const panels::PanelContext& ctx) { return trading::now_unix_ms(ctx.services.clock); }

bool trading_selectable(std::string_view text, bool selected) {
  // ImGui needs a terminated string, which a string_view does not promise. The label is also the
  // item's ID, so equal texts in one ID scope need a pushed ID to tell them apart.
  const std::string label(text);
  const ImVec2 size = ImGui::CalcTextSize(label.c_str());
  const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, size);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

void trading_cell(float width, float height, std::string_view text, float size, ui::Color color, int align,
                  ui::FontFamily family, float pad, std::string_view whole) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The painted text is no ImGui item; this Dummy takes the cell's space and is what IsItemHovered
  // tests below.
  ImGui::Dummy(ImVec2(width, height));
  ui::paint_cell_text(ImGui::GetWindowDrawList(), min, ImVec2(min.x + width, min.y + height), text, size, color, align,
                      family, pad);
  if (!whole.empty() && whole != text && ImGui::IsItemHovered())
    ImGui::SetTooltip("%.*s", static_cast<int>(whole.size()), whole.data());
}

float table_rows_width(float columns_width) {
  return std::max(columns_width + ImGui::GetStyle().ScrollbarSize, ImGui::GetContentRegionAvail().x);
}

ui::Color signed_color(const ui::ThemeColors& colors, double v) {
  if (v > 0) return colors.bull;
  if (v < 0) return colors.bear;
  return colors.text1;
}

void push_row_id(const kit::Uuid& id) {
  // The hash is seeded with the ID on top of the stack, so the same record in two tables gets
  // different IDs. The caller ends the scope with PopID.
  ImGui::PushOverrideID(ImHashData(id.bytes.data(), id.bytes.size(), ImGui::GetCurrentWindow()->IDStack.back()));
}

bool skip_row_out_of_view(float height) {
  const float top = ImGui::GetCursorScreenPos().y;
  const ImRect& view = ImGui::GetCurrentWindow()->ClipRect;
  // Rows that just touch an edge of the view count as visible. On false nothing has been laid out
  // and the caller draws the row; on true its height is already taken.
  if (top <= view.Max.y && top + height >= view.Min.y) return false;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));  // exactly the row's own height
  ImGui::Dummy(ImVec2(1, height));
  ImGui::PopStyleVar();
  return true;
}

namespace {
void take_rows_space(std::size_t rows, float height) {
  // No item at all for zero rows, so the layout is left untouched.
  if (rows == 0) return;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(1, static_cast<float>(rows) * height));
  ImGui::PopStyleVar();
}
}  // namespace

// The caller draws rows first up to but not including last, each exactly `height` tall, then calls
// end_shown_rows. With height 20, the list's top at -50 and a view from 0 to 100, above =
// ceil(1.5) = 2 and through = floor(7.5) + 1 = 8, so rows 2 to 7 are drawn.
ShownRows begin_shown_rows(std::size_t count, float height) {
  ShownRows rows{0, count, count, height};
  // Without a positive height there is nothing to divide by, so the whole list counts as shown and
  // no space is reserved.
  if (count == 0 || height <= 0) return rows;
  const float top = ImGui::GetCursorScreenPos().y;
  const ImRect& view = ImGui::GetCurrentWindow()->ClipRect;
  // Row i shows when its top is at or above the view's bottom and its bottom at or below the view's top.
  const double above = std::ceil((view.Min.y - top) / height - 1.0);
  const double through = std::floor((view.Max.y - top) / height) + 1.0;
  // Clamped while still a double, since converting a negative value to size_t is undefined.
  // Keeping last between first and count gives an empty range for a list outside the view and
  // keeps count - last from wrapping.
  rows.first = static_cast<std::size_t>(std::clamp(above, 0.0, static_cast<double>(count)));
  rows.last =
      static_cast<std::size_t>(std::clamp(through, static_cast<double>(rows.first), static_cast<double>(count)));
  take_rows_space(rows.first, height);
  return rows;
}

void end_shown_rows(const ShownRows& rows) { take_rows_space(rows.count - rows.last, rows.height); }

void trading_separator(float spacing) {
  ImGui::Dummy(ImVec2(0, spacing * 0.5f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, spacing * 0.5f));
}

namespace {

// What a card's end needs from its begin: where the card started, its full width, and the window's
// right edges to put back.
struct TradingCardFrame {
  ImVec2 origin;
  float width;
  float work_max_x, content_max_x;
};
std::vector<TradingCardFrame>& trading_card_stack() {
  static std::vector<TradingCardFrame> stack;
  return stack;
}

}  // namespace

void begin_trading_card(float pad_x, float pad_top) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The right edges are saved before the lines below narrow them.
  trading_card_stack().push_back({origin, width, w->WorkRect.Max.x, w->ContentRegionRect.Max.x});
  // Content inside (right-aligned items included) ends at the card's inner right edge.
  w->WorkRect.Max.x = origin.x + width - pad_x;
  w->ContentRegionRect.Max.x = origin.x + width - pad_x;
  // The card's height is known only after its body, yet the fill must lie beneath it. The body
  // therefore goes to channel 1, and end_trading_card paints the background into channel 0 before
  // merging.
  ImGui::GetWindowDrawList()->ChannelsSplit(2);
  ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + pad_x, origin.y + pad_top));
  // The group turns the body into one item, whose rectangle later gives the card's bottom.
  ImGui::BeginGroup();
}

void end_trading_card(ui::Color fill, ui::Color stroke, float pad_x, float pad_bottom, float rounding) {
  ImGui::EndGroup();
  // Needs a matching begin_trading_card, as back() on an empty stack is undefined.
  const TradingCardFrame f = trading_card_stack().back();
  trading_card_stack().pop_back();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->WorkRect.Max.x = f.work_max_x;
  w->ContentRegionRect.Max.x = f.content_max_x;
  // Must be read before another item is submitted, while the group is still the last item. With
  // the origin at y 100, a top margin of 8, a body 40 tall and a bottom margin of 8, bottom is
  // 156.
  const float bottom = ImGui::GetItemRectMax().y + pad_bottom;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSetCurrent(0);
  const ImVec2 max(f.origin.x + f.width, bottom);
  dl->AddRectFilled(f.origin, max, ui::im(fill), rounding);
  dl->AddRect(f.origin, max, ui::im(stroke), rounding, 0, 1.0f);
  dl->ChannelsMerge();
  // Goes back to the card's corner and lays one item over the whole card, so the layout continues
  // below the frame and not just below the body.
  ImGui::SetCursorScreenPos(f.origin);
  ImGui::Dummy(ImVec2(f.width, bottom - f.origin.y));
  (void)pad_x;
}

std::string order_message_text(const std::string& english, ui::Language lang) {
  constexpr std::string_view prefix = "Rejected: ";
  if (english.starts_with(prefix)) {
    std::string t(ui::tr_text("Rejected: {reason}", lang));
    // 8 is the length of "{reason}". The reason is inserted as it was kept, untranslated; a
    // translation without the placeholder is returned as it is.
    if (auto at = t.find("{reason}"); at != std::string::npos) t.replace(at, 8, english.substr(prefix.size()));
    return t;
  }
  return std::string(ui::tr_text(english, lang));
}

void take_order_reply(const PaperTrading& paper, const docking::PanelId& panel, std::uint64_t& pending_seq,
                      std::optional<std::string>& message) {
  // 0 means no order is pending, so the message stays as it is.
  if (pending_seq == 0) return;
  const OrderReply* r = order_reply(paper, panel, pending_seq);
  // No reply yet: the number is kept and looked up again on the next call.
  if (!r) return;
  pending_seq = 0;
  if (r->error)
    message = "Rejected: " + std::string(trading::sim_error_text(*r->error));
  else
    message.reset();
}

void queue_placement(panels::RequestSink& requests, std::expected<panels::PlaceOrder, std::string> placement,
                     std::uint64_t& pending_seq, std::uint64_t& next_seq, std::optional<std::string>& message) {
  if (!placement) {
    // A placement that could not be built uses up no number and leaves an earlier pending order
    // pending.
    message = std::move(placement.error());
    return;
  }
  // next_seq must start above 0, because take_order_reply reads 0 as nothing pending. A new number
  // replaces an earlier pending one, whose reply is then no longer looked for.
  pending_seq = next_seq++;
  requests.push(std::move(*placement));
}

void trading_pill(const ui::ThemeColors& colors, const std::string& text, ui::Color ink, ui::Color fill) {
  ui::tinted_frame(colors, fill, [&] { ui::text_at_size(text, 11.0f, ink, ui::FontFamily::Monospace); });
}

void trading_last_price(const ui::ThemeColors& colors, const std::string& last, double change, float size) {
  // Grouped so that a SameLine after the call continues beside the whole column, not just beside
  // the price.
  ImGui::BeginGroup();
  if (change != 0)
    trading_pill(colors, signed_percent(change), change >= 0 ? colors.bull : colors.bear,
                 change >= 0 ? colors.bull_bg : colors.bear_bg);
  ui::text_at_size(last, size, colors.text0, ui::FontFamily::Bold);
  ImGui::EndGroup();
}

void trading_title_price_and_controls(panels::PanelContext& ctx, const std::string& last, double change, float size,
                                      std::string_view id_text) {
  constexpr float kGap = 6.0f;
  const float controls = panel_header_controls_width(ctx);
  const float price_w = std::ceil(ui::measure_text(last, size, ui::FontFamily::Bold).x) + 4;
  // The width must be known before anything is drawn: a price 75.3 wide gives 76 + 4 = 80, and
  // controls of 50 bring the reserved width to 80 + 6 + 50 = 136.
  same_line_at_right(price_w + (controls > 0 ? kGap + controls : 0.0f));
  trading_last_price(ctx.theme, last, change, size);
  if (controls <= 0) return;
  ImGui::SameLine(0, kGap);
  panel_header_controls(ctx, id_text);
}

void trading_bid_ask_pills(const ui::ThemeColors& colors, double bid, double ask, ui::Language lang) {
  trading_pill(colors, fmt::format("{} {}", ui::tr(ui::TextKey{1143}, lang), ui::format_order_price(bid)), colors.bear,
               colors.bg3);
  ImGui::SameLine();
  trading_pill(colors, fmt::format("{} {}", ui::tr(ui::TextKey{1144}, lang), ui::format_order_price(ask)), colors.bull,
               colors.bg3);
}

void trading_centred_text(std::string_view text, ui::Color color) {
  const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Text wider than the space starts at the cursor, as a negative offset would move it left; 80 in
  // 200 moves 60 right.
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(color));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace korvane::windows
