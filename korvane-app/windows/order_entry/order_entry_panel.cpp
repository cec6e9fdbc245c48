/*
 * Draws the paper order form from top to bottom each frame and turns clicks into requests. The
 * account is only read here; orders and cancels leave as entries pushed to ctx.requests. Typed
 * texts and choices live in the OrderEntryForm kept for the panel, which the form and the
 * open-order list both reach through ctx.state. A frame first settles the reply to a pending
 * order, then lets the widgets change the form, and only then builds a placement from it.
 */
#include "korvane-app/windows/order_entry/order_entry_panel.h"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/fitted_text.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_entry/order_entry_form.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/trading_format.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/kit/color.h"

namespace korvane::windows {

namespace {

using trading::Side;
using trading::TimeInForce;

// Leaves the cursor on the caption's line, so the caller has to draw the field that belongs to it
// next.
void entry_caption(std::string_view text, float size, ui::Color color) {
  ui::text_at_size(text, size, color);
  ImGui::SameLine();
}

// A caption above a monospace value, both cut with "…" to the column's `width`.
void entry_stat_cell(const ui::ThemeColors& c, std::string_view caption, const std::string& value, ui::Color color,
                     float width) {
  // The group makes the two texts one item. Without it, the SameLine that follows in the summary
  // would put the next cell beside the value alone.
  ImGui::BeginGroup();
  ui::text_fitted(caption, width, 9.0f, c.text3);
  ui::text_fitted(value, width, 10.5f, color, ui::FontFamily::Monospace);
  ImGui::EndGroup();
}

void entry_account_summary(const ui::ThemeColors& c, const trading::SimAccount& a, ui::Language lang) {
  const AccountFigures f = account_figures(a);
  // Three columns, each at least 70 wide: a width of 300 gives columns of 100 with cells of 94,
  // which leaves a gap of 6. SameLine counts its offset from the window's start, so x0 has to be
  // part of every column position.
  const float col = std::max(ImGui::GetContentRegionAvail().x / 3.0f, 70.0f);
  const float x0 = ImGui::GetCursorPosX();
  const float cell_w = col - 6.0f;
  entry_stat_cell(c, ui::tr_text("Balance", lang), money(a.balance), c.text0, cell_w);
  ImGui::SameLine(x0 + col);
  entry_stat_cell(c, ui::tr(ui::TextKey{264}, lang), money(f.equity), c.text0, cell_w);
  ImGui::SameLine(x0 + 2 * col);
  // A negative balance shows as zero available, while the Balance cell keeps its sign.
  entry_stat_cell(c, ui::tr_text("Avail.", lang), money(std::max(a.balance, 0.0)), c.text0, cell_w);
  entry_stat_cell(c, "uP&L", signed_fixed2(f.unrealized), f.unrealized >= 0 ? c.bull : c.bear, cell_w);
  ImGui::SameLine(x0 + col);
  entry_stat_cell(c, "rP&L", signed_fixed2(f.realized), f.realized >= 0 ? c.bull : c.bear, cell_w);
  ImGui::SameLine(x0 + 2 * col);
  entry_stat_cell(c, ui::tr_text("Pos", lang), std::to_string(a.positions.size()), c.text0, cell_w);
}

void entry_open_orders(panels::PanelContext& ctx, const trading::SimAccount& a) {
  const ui::ThemeColors& c = ctx.theme;
  const std::vector<WorkingOrderLine>& lines = ctx.state<OrderEntryForm>().open_order_lines.update(a);
  ui::text_at_size(fmt::format("{} ({})", ui::tr_text("OPEN ORDERS", ctx.language), lines.size()), 9.5f, c.text2);
  if (!lines.empty()) {
    const std::string cancel_all(ui::tr_text("Cancel all", ctx.language));
    // SmallButton drops only the vertical frame padding, so the horizontal padding on both sides
    // still counts towards the width used for right alignment.
    const float w = ImGui::CalcTextSize(cancel_all.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    same_line_at_right(w);
    if (ImGui::SmallButton(cancel_all.c_str())) ctx.requests.push(panels::CancelAllOrders{});
  }
  if (lines.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text3));
    const std::string none(ui::tr_text("No open orders.", ctx.language));
    ImGui::TextUnformatted(none.c_str());
    ImGui::PopStyleColor();
    return;
  }
  // The click is remembered as a copy of the id and queued once the list is closed, so a frame
  // sends one cancel at most.
  std::optional<trading::Uuid> cancel;
  const float row_h = 18.0f;
  // Room for 18 pixels a row plus 4, capped at 140: three orders take 58, seven take 130, and from
  // eight (148) on the list scrolls.
  const float h = std::min(140.0f, row_h * static_cast<float>(lines.size()) + 4.0f);
  if (ImGui::BeginChild("entry_open_orders", ImVec2(0, h))) {
    const std::string tip(ui::tr_text("Cancel order", ctx.language));
    for (const WorkingOrderLine& l : lines) {
      // All rows share the same button label, so the order's id keeps their widget ids apart.
      // Using the id rather than the row index also keeps a press tied to its order when the list
      // shifts.
      ImGui::PushID(l.id.to_string().c_str());
      // The line gives way to the cancel button: cut with "…", whole in a tooltip.
      ui::text_fitted(l.text, ImGui::GetContentRegionAvail().x - 30.0f, 10.0f, c.text0, ui::FontFamily::Monospace);
      same_line_at_right(22.0f);
      if (ImGui::SmallButton("\xC3\x97")) cancel = l.id;
      // The "%s" keeps a percent sign in a translated text from being read as a format.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild after every BeginChild, also when that returned false and the rows were
  // skipped.
  ImGui::EndChild();
  if (cancel) ctx.requests.push(panels::CancelOrder{*cancel});
}

bool entry_side_button(const char* label, float w, ui::Color color, bool on) {
  // The side not chosen keeps its colour at alpha 40 of 255; hovering or pressing shows it in
  // full. The four pushes below match PopStyleColor(4).
  const ui::Color fill = on ? color : kit::at_alpha(kit::unmultiply(color), 40);
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(color));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(color));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  const bool clicked = ImGui::Button(label, ImVec2(w, 30));
  ImGui::PopStyleColor(4);
  return clicked;
}

}  // namespace

void draw_order_entry_panel(panels::PanelContext& ctx) {
  OrderEntryForm& form = ctx.state<OrderEntryForm>();
  const PaperTrading& paper = paper_trading(ctx);
  const trading::SimAccount& account = paper.account;
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // A pending number of 0 means nothing is awaited. The reply is looked up by panel id and number,
  // and is applied before any field is drawn, so its effect on the form is visible in this same
  // frame.
  if (form.pending_seq != 0)
    if (const OrderReply* r = order_reply(paper, ctx.id, form.pending_seq)) apply_entry_reply(form, r->error);

  // 1. The last price of the symbol exactly as typed.
  double last = 0.0;
  // An unknown symbol leaves `last` at 0, which the code below reads as "no price": a dash is
  // shown and the bid and ask buttons fill in nothing.
  if (auto it = account.last_prices.find(form.symbol); it != account.last_prices.end()) last = it->second;

  ImGui::PushID("order_entry");
  // 2-3. Header.
  constexpr TitleItem kFromRight[] = {TitleItem::Fullscreen, TitleItem::LinkGroup};
  market_panel_title_bar(ctx, {"ORDER ENTRY", {}, "order_entry", kFromRight});
  trading_separator();
  // 4. Symbol and its last price.
  entry_caption(ui::tr(ui::TextKey{217}, lang), 10.0f, c.text2);
  ui::text_input("symbol", form.symbol, {"BTCUSDT", 100.0f, 12.0f});
  {
    const std::string px = last > 0 ? fmt::format("{:.2f}", last) : std::string("\xE2\x80\x94");
    // Measured with the size and face of the draw that follows, as the right alignment depends on
    // the two being equal.
    same_line_at_right(std::ceil(ui::measure_text(px, 13.0f, ui::FontFamily::Monospace).x));
    ui::text_at_size(px, 13.0f, c.text0, ui::FontFamily::Monospace);
  }
  // 5-6. Side.
  ImGui::Dummy(ImVec2(0, 4));
  // Two equal buttons with the 4 pixel gap taken off first: a width of 304 gives 150 each.
  const float half = std::max((ImGui::GetContentRegionAvail().x - 4.0f) * 0.5f, 40.0f);
  // ImGui shows only what stands before "##" but hashes the whole label into the id.
  const std::string buy_label = std::string(ui::tr_text("BUY / LONG", lang)) + "##side_buy";
  const std::string sell_label = std::string(ui::tr_text("SELL / SHORT", lang)) + "##side_sell";
  if (entry_side_button(buy_label.c_str(), half, c.bull, form.side == Side::Buy)) form.side = Side::Buy;
  ImGui::SameLine(0, 4);
  if (entry_side_button(sell_label.c_str(), half, c.bear, form.side == Side::Sell)) form.side = Side::Sell;
  // 7. Order type.
  ImGui::Dummy(ImVec2(0, 4));
  for (std::uint8_t i = 0; i < 5; ++i) {
    // The cast relies on FormOrderType running from 0 to 4 without gaps; a new type also needs a
    // higher loop bound.
    const auto t = static_cast<FormOrderType>(i);
    const std::string_view label = form_order_type_label(t);
    // The label is a string_view without a promised terminator, so its end is passed along.
    if (i > 0) same_line_if_fits(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x, 8.0f);
    if (trading_selectable(form_order_type_label(t), form.form_order_type == t)) form.form_order_type = t;
  }
  // 8. Time in force.
  ImGui::Dummy(ImVec2(0, 2));
  entry_caption("TIF", 10.0f, c.text2);
  const std::pair<const char*, TimeInForce> tifs[] = {
      {"GTC", TimeInForce::Gtc}, {"IOC", TimeInForce::Ioc}, {"FOK", TimeInForce::Fok}};
  for (std::size_t i = 0; i < std::size(tifs); ++i) {
    if (i > 0) ImGui::SameLine();
    if (trading_selectable(tifs[i].first, form.time_in_force == tifs[i].second)) form.time_in_force = tifs[i].second;
  }
  trading_separator();
  // 10-11. Quantity and size shortcuts.
  entry_caption(ui::tr(ui::TextKey{153}, lang), 10.0f, c.text2);
  ui::text_input("quantity", form.quantity, {"0.0000", 140.0f, 12.0f});
  for (std::uint32_t p : {10u, 25u, 50u, 75u, 100u}) {
    if (p != 10) ImGui::SameLine();
    // An empty size_percent equals no entry, so nothing is highlighted. The quantity is worked out
    // at the click from the balance and price of that moment: 25 % of 10000 at a price of 50000
    // gives "0.050000".
    if (trading_selectable(fmt::format("{}%", p), form.size_percent == p)) {
      form.quantity = size_percent_quantity(p, account.balance, last);
      form.size_percent = p;
    }
  }
  // 12-14. The prices the order type needs.
  const FormOrderType ft = form.form_order_type;
  // A stop-limit order passes this test and the next one, so it gets both price rows; a market
  // order gets none. The type is read after its buttons, so a new choice changes the rows at once.
  if (ft == FormOrderType::Limit || ft == FormOrderType::StopLimit) {
    entry_caption(ui::tr_text("Limit", lang), 10.0f, c.text2);
    ui::text_input("limit", form.limit_price, {ui::tr_text("Price", lang), 110.0f, 12.0f});
    ImGui::SameLine();
    const std::string bid = std::string(ui::tr(ui::TextKey{213}, lang)) + "##entry_bid";
    const std::string ask = std::string(ui::tr(ui::TextKey{214}, lang)) + "##entry_ask";
    // The shortcut is the last price less 0.05 %, not a quoted bid: 60000 gives 59970.00, and the
    // ask button gives 60030.00. The button call stands first in the condition, since && would
    // otherwise skip drawing it while there is no price.
    if (ImGui::SmallButton(bid.c_str()) && last > 0) form.limit_price = fmt::format("{:.2f}", last * 0.9995);
    ImGui::SameLine();
    if (ImGui::SmallButton(ask.c_str()) && last > 0) form.limit_price = fmt::format("{:.2f}", last * 1.0005);
  }
  if (ft == FormOrderType::Stop || ft == FormOrderType::StopLimit) {
    entry_caption(ui::tr_text("Stop", lang), 10.0f, c.text2);
    ui::text_input("stop", form.stop_price, {ui::tr_text("trigger", lang), 110.0f, 12.0f});
  }
  if (ft == FormOrderType::Trailing) {
    entry_caption(ui::tr_text("TRAIL %", lang), 10.0f, c.text2);
    ui::text_input("trail", form.trail_percent, {"1.0", 80.0f, 12.0f});
  }
  // 15-16. Bracket.
  trading_separator();
  const std::string bracket_label = std::string(ui::tr_text("Bracket (TP + SL)", lang)) + "##bracket";
  ImGui::Checkbox(bracket_label.c_str(), &form.bracket);
  // Switching the bracket off only hides the two fields; their texts stay in the form.
  if (form.bracket) {
    entry_caption(ui::tr(ui::TextKey{291}, lang), 10.0f, c.bull);
    ui::text_input("tp", form.take_profit_price, {ui::tr_text("Take profit", lang), 110.0f, 12.0f});
    entry_caption(ui::tr_text("SL", lang), 10.0f, c.bear);
    ui::text_input("sl", form.stop_loss_price, {ui::tr_text("Stop loss", lang), 110.0f, 12.0f});
  }
  // 17. Note.
  entry_caption(ui::tr_text("Note", lang), 10.0f, c.text2);
  ui::text_input("note", form.note,
                 {ui::tr_text("optional note", lang), std::max(ImGui::GetContentRegionAvail().x, 80.0f), 12.0f});
  // 18. Account summary.
  trading_separator();
  entry_account_summary(c, account, lang);
  // 19. The last refusal.
  if (form.status_message) {
    ImGui::Dummy(ImVec2(0, 2));
    // The corner is taken before Dummy reserves the strip and moves the cursor on; the fill and
    // the text are then painted over the reserved space.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(w, 18));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, ImVec2(min.x + w, min.y + 18), ui::im(kit::at_alpha(kit::unmultiply(c.bear), 35)), 2.0f);
    const std::string msg = "\xE2\x9A\xA0  " + *form.status_message;
    ui::paint_cell_text(dl, min, ImVec2(min.x + w, min.y + 18), msg, 10.5f, c.bear, 0);
  }
  // 20. Place.
  trading_separator();
  const std::string place = fmt::format("{}  {}  {}##place", form.side == Side::Buy ? "BUY" : "SELL",
                                        form_order_type_label(form.form_order_type), form.symbol);
  const ui::Color side_fill = form.side == Side::Buy ? c.bull : c.bear;
  if (ui::solid_button(place, ImVec2(std::max(ImGui::GetContentRegionAvail().x, 60.0f), 36), side_fill, side_fill,
                       ui::Color{255, 255, 255, 255}, 12.0f)) {
    // Built after all the fields, so edits made in this frame count. A refusal lands in
    // status_message after the strip above was drawn and therefore shows from the next frame on.
    auto req = entry_form_placement(form, ctx.id, form.next_seq, ctx.services.clock);
    queue_placement(ctx.requests, std::move(req), form.pending_seq, form.next_seq, form.status_message);
  }
  // 21. Open orders.
  ImGui::Dummy(ImVec2(0, 8));
  entry_open_orders(ctx, account);
  ImGui::PopID();
}

}  // namespace korvane::windows
