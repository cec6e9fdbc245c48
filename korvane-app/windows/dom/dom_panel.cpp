/*
 * Draws a price ladder for one symbol as immediate-mode ImGui and turns clicks on it into queued
 * requests. Each frame draw_dom_panel finds the symbol's book, settles the price step and hands
 * the best prices to dom_ladder, which builds the rows and draws the strips, buttons and rows in
 * turn. DomPanelState carries the tick size, scroll, pinned area, press state and alert target
 * from one frame to the next. Orders, cancels, closes, subscriptions and alerts are pushed to
 * ctx.requests, while the account and the book are only read here. Row keys come from a price and
 * the tick, so rows, own orders and alert counts must be keyed with the same tick within a frame.
 */
#include "korvane-app/windows/dom/dom_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <span>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/linking/link_controls.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/depth_notices.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/panel_pin_picker.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

// ---- header ----

void dom_title_bar(panels::PanelContext& ctx, DomPanelState& st, const std::string& symbol) {
  // Listed from the right edge inwards, so the first entry is the rightmost button.
  constexpr TitleItem kFromRight[] = {TitleItem::Fullscreen, TitleItem::PopOut, TitleItem::LinkGroup,
                                      TitleItem::SymbolPin, TitleItem::Settings};
  if (market_panel_title_bar(ctx, {"DOM / LADDER", symbol, "dom", kFromRight},
                             [&] { panel_pin_button(ctx, st.pickers, symbol); })) {
    // The title bar only raises this flag; dom_settings_window, called at the end of
    // draw_dom_panel, acts on it in the same frame. Tab 0 is set so that the window does not
    // reopen on the tab last used.
    st.settings_open = true;
    st.settings_tab = 0;
  }
}

void dom_symbol_picker(panels::PanelContext& ctx, DomPanelState& st, const std::string& symbol) {
  if (panel_pin_picker(ctx, st.pickers, symbol)) {
    // The offset counts rows away from the old symbol's centre price, so it means nothing for the
    // new one. The part-row remainder goes with it.
    st.scroll_offset = 0;
    st.scroll_accumulator = 0;
  }
}

// Drawn when there is no book and no report that depth is unavailable, which includes the frames
// between the subscribe request and the arrival of the book.
void dom_needs_depth_notice(panels::PanelContext& ctx, const std::string& symbol) {
  const ui::ThemeColors& c = ctx.theme;
  ui::gap(20);
  centred_label(ui::tr_text("DOM ladder needs L2 depth", ctx.language), 13.0f, c.text1, FontFamily::Bold);
  ui::gap(4);
  centred_label(fmt::format("{} \xC2\xB7 {}", symbol, market::asset_class_of_symbol(symbol)), 11.0f, c.text2,
                FontFamily::Monospace);
  ui::gap(8);
  const std::string_view hint = ui::tr_text(
      "Open the Quick Trade panel for one-click market / limit\norders, or use Order Entry for full bracket / "
      "trailing flows.",
      ctx.language);
  centred_lines(hint, 10.5f, c.text3);
}

// ---- tick strip ----

void dom_tick_strip(panels::PanelContext& ctx, DomPanelState& st, const std::vector<double>& suggested,
                    double frame_tick) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
  ui::text_at_size(ui::tr_text("Tick size", ctx.language), 9.0f, c.text3);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Lays pills out like wrapped text: it moves to the same line first, then starts a new line if
  // the pill's measured width would pass the right edge. The width is worked out here because the
  // pill has not been drawn yet.
  auto place = [&](std::string_view label) {
    const float w = ui::measure_text(label, 9.0f).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + w > right) ImGui::NewLine();
  };
  // The choice is written at once, and dom_ladder reads the stored tick again after this strip, so
  // the rows use it in the same frame. Scroll is cleared because the offset is in ticks: 20 rows
  // are 10 in price at a tick of 0.5 but 100 at a tick of 5.
  auto pick = [&](double v) {
    st.stored.tick_size = v;
    st.tick_chosen = true;
    st.scroll_offset = 0;
    st.scroll_accumulator = 0;
  };
  // A copy, so the loops below see one fixed list for the whole frame.
  const std::vector<double> custom = st.stored.custom_tick_sizes;
  int i = 0;
  for (double v : suggested) {
    ++i;
    // A suggested size that the user also keeps as a custom one is drawn once, as the custom pill,
    // which has the Remove menu. The match is relative, one part in a million, so it works alike
    // for ticks of 100 and 0.0001. The index has already moved on, so skipping does not shift the
    // IDs of the later pills.
    if (std::any_of(custom.begin(), custom.end(), [v](double x) { return std::abs(x - v) < v * 0.000001; })) continue;
    const std::string label = dom_tick_pill_text(v);
    place(label);
    ImGui::PushID(i);
    if (ui::pill_button(label, dom_tick_selected(frame_tick, v), c).clicked) pick(v);
    ImGui::PopID();
  }
  std::optional<double> remove;
  i = 0;
  for (double v : custom) {
    ++i;
    const std::string label = dom_tick_pill_text(v);
    place(label);
    // Starting from 101 keeps these IDs apart from the suggested pills, which count from 1.
    ImGui::PushID(100 + i);
    if (ui::pill_button(label, dom_tick_selected(frame_tick, v), c).clicked) pick(v);
    ImGui::PopID();
    const std::string menu = "dom_tick_menu" + std::to_string(i);
    // This asks about the item drawn last, which is the pill above, so no other item may come
    // between them.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(menu.c_str());
    if (ImGui::BeginPopup(menu.c_str())) {
      if (ImGui::Selectable(ui::tr_string("Remove", ctx.language).c_str())) {
        remove = v;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  // Removal waits until the loop is over. It takes out the size but leaves the current tick as it
  // is.
  if (remove) dom_remove_custom_tick(st.stored.custom_tick_sizes, *remove);
  ImGui::PopStyleVar();
}

// ---- position strip and quick orders ----

void dom_stat(const ui::ThemeColors& c, std::string_view caption, std::string_view value, Color color) {
  // The group makes caption and value one item, so the caller's SameLine places the next figure
  // after both. The tighter spacing of 3 applies only inside it.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(caption, 9.0f, c.text3, FontFamily::Monospace);
  ImGui::SameLine();
  ui::text_at_size(value, 10.5f, color, FontFamily::Bold);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// Filled by dom_ladder from the rows on show, so the totals cover the visible ladder and not the
// whole book. The imbalance runs from -1 (asks only) to 1 (bids only).
struct DomStripFigures {
  double quote = 0, best_bid = 0, best_ask = 0, spread = 0, spread_ticks = 0;
  double bid_total = 0, ask_total = 0, imbalance = 0, net_position = 0;
};

void dom_position_strip(panels::PanelContext& ctx, DomPanelState& st, const std::string& symbol,
                        const DomStripFigures& f) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The box height is known only once its contents are laid out. The contents therefore go to
  // channel 1 first, the background to channel 0 afterwards, and the merge puts the background
  // underneath.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(top.x + 8, top.y + 6));
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 3));
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(symbol, 13.0f, c.text0, FontFamily::Bold);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::text_at_size("@" + dom_price_text(f.quote), 11.5f, c.text1, FontFamily::Monospace);
  ImGui::SameLine();
  dom_stat(c, ui::tr_text("BID", lang), dom_price_text(f.best_bid), c.bull);
  ImGui::SameLine();
  dom_stat(c, ui::tr_text("ASK", lang), dom_price_text(f.best_ask), c.bear);
  ImGui::SameLine();
  dom_stat(c, ui::tr_text("SPR", lang), fmt::format("{:.2f} / {:.0f}t", f.spread, f.spread_ticks), c.text1);

  // No SameLine comes before this figure, so it starts the strip's second row. A position that is
  // zero or not a number fails both comparisons and gets the neutral colour.
  const double p = f.net_position;
  dom_stat(c, ui::tr_text("POSITION", lang), dom_position_text(p), p > 0 ? c.bull : p < 0 ? c.bear : c.text2);
  ImGui::SameLine();
  const double imb = f.imbalance;
  dom_stat(c, ui::tr_text("LIQ", lang),
           fmt::format("{} / {}  {:+.0f}%", dom_size_text(f.bid_total), dom_size_text(f.ask_total), imb * 100),
           imb >= 0 ? c.bull : c.bear);
  ImGui::SameLine(0, 10);
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("QTY", lang), 9.5f, c.text2, FontFamily::Monospace);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90.0f);
  // The clamp flag applies these bounds to typed values as well as to dragging. The widget writes
  // straight into the stored quantity, so the quick-order buttons drawn next already use the new
  // value.
  const double lo = 0.000001, hi = 10000;
  ImGui::DragScalar("##dom_qty", ImGuiDataType_Double, &st.stored.default_qty, 0.001f, &lo, &hi, "%.6g",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so this is the bottom of both rows plus 6
  // pixels of padding.
  const float bottom = ImGui::GetItemRectMax().y + 6;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(top, ImVec2(top.x + width, bottom), ui::im(c.bg1), 5.0f);
  dl->AddRect(top, ImVec2(top.x + width, bottom), ui::im(c.border1), 5.0f, 0, 1.0f);
  dl->ChannelsMerge();
  // The contents were indented, so the cursor goes back to the box's left edge. The empty item
  // makes ImGui count the full box in the window's layout.
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  ImGui::Dummy(ImVec2(width, 0));
}

// Raises each channel by 18% for button borders and keeps the alpha. The cap keeps the result
// within a byte: 200 becomes 236, while 230 would give 271 and becomes 255.
Color dom_brighten(Color c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * 1.18f)); };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

QuickAction dom_quick_orders(panels::PanelContext& ctx, double qty, bool has_position) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  QuickAction action = QuickAction::None;
  // The 12 is the two gaps of 6 between three buttons, so 312 pixels give 100 each. Below 64 the
  // buttons stop shrinking and may run past the edge.
  const float w = std::max((ImGui::GetContentRegionAvail().x - 12) / 3, 64.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  const Color white = kit::rgba(255, 255, 255);
  // The button stands first in the condition so that it is drawn whatever the quantity is. With a
  // quantity of zero a click is simply dropped.
  if (ui::solid_button(ui::tr_string("Buy Mkt", lang) + "##dom_buy_mkt", ImVec2(w, 30), c.bull, dom_brighten(c.bull),
                       white, 11.5f) &&
      qty > 0)
    action = QuickAction::MarketBuy;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %g", ui::tr_string("Market BUY", lang).c_str(), qty);
  ImGui::SameLine();
  // Both looks of the middle button return the same action; has_position only picks the label,
  // colours and tooltip.
  const bool mid_clicked =
      has_position ? ui::solid_button(ui::tr_string("Exit at Mkt & Cxl", lang) + "##dom_flatten", ImVec2(w, 30),
                                      kit::at_alpha(c.warning, 36), c.warning, c.warning, 10.5f)
                   : ui::solid_button(ui::tr_string("Cancel All", lang) + "##dom_flatten", ImVec2(w, 30), c.bg2,
                                      c.border1, c.text0, 10.5f);
  if (mid_clicked) action = QuickAction::CancelAllAndFlatten;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      ui::tr_string(has_position ? "Flatten position with a market order and cancel all working orders"
                                                 : "Cancel all working orders",
                                    lang)
                          .c_str());
  ImGui::SameLine();
  if (ui::solid_button(ui::tr_string("Sell Mkt", lang) + "##dom_sell_mkt", ImVec2(w, 30), c.bear, dom_brighten(c.bear),
                       white, 11.5f) &&
      qty > 0)
    action = QuickAction::MarketSell;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %g", ui::tr_string("Market SELL", lang).c_str(), qty);
  ImGui::PopStyleVar();
  return action;
}

// ---- trading ----

void dom_market_order(panels::PanelContext& ctx, DomPanelState& st, const std::string& symbol, trading::Side side,
                      double quote) {
  // Only queues the order. The sequence number comes from the counter that ladder clicks also use,
  // so orders from this panel never share one within its state.
  panels::PlaceOrder p;
  p.from = ctx.id;
  p.seq = st.next_seq++;
  p.entry = trading::new_order(symbol, side, st.stored.default_qty, ctx.services.clock);
  // Without a last price of its own the account fills at the price the strip showed.
  if (!paper_trading(ctx).account.last_prices.contains(symbol) && quote > 0) p.last_price = quote;
  ctx.requests.push(std::move(p));
}

// Cancels the ladder symbol's working orders and closes its positions; other symbols are left
// alone, as the button's label says.
void dom_cancel_and_flatten(panels::PanelContext& ctx, const std::string& symbol) {
  // The account is only read while its lists are walked; the changes go out as requests. Cancels
  // are queued ahead of the closes.
  const trading::SimAccount& a = paper_trading(ctx).account;
  for (const trading::SimOrder& o : a.orders)
    if (o.symbol == symbol && dom_order_working(o)) ctx.requests.push(panels::CancelOrder{o.id});
  for (const trading::SimPosition& p : a.positions)
    if (p.symbol == symbol) ctx.requests.push(panels::ClosePosition{p.id});
}

// Runs once per frame after the rows are drawn, with the one action dom_ladder kept. The tick must
// be the one the rows were drawn with, because it decides which orders belong to the clicked row.
void dom_row_action(panels::PanelContext& ctx, DomPanelState& st, const std::string& symbol, const LadderRowOutput& out,
                    double tick) {
  switch (out.action) {
    case LadderRowAction::BuyLimit:
    case LadderRowAction::SellLimit: {
      panels::PlaceOrder p;
      p.from = ctx.id;
      p.seq = st.next_seq++;
      p.entry =
          trading::new_order(symbol, out.action == LadderRowAction::BuyLimit ? trading::Side::Buy : trading::Side::Sell,
                             st.stored.default_qty, ctx.services.clock);
      p.entry.order_type = trading::OrderType::Limit;
      p.entry.price = out.price;
      ctx.requests.push(std::move(p));
      break;
    }
    case LadderRowAction::CancelAtPrice:
      for (const trading::Uuid& id : dom_orders_at_price(paper_trading(ctx).account, symbol, out.price, tick))
        ctx.requests.push(panels::CancelOrder{id});
      break;
    case LadderRowAction::None:
      break;
  }
}

// ---- the ladder ----

void dom_column_header(ImDrawList* dl, ImVec2 p, const LadderColumns& cols, const DomColors& col,
                       const ui::ThemeColors& c, ui::Language lang, double bid_total, double ask_total) {
  const float w = cols.total();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kDomHeaderStripHeight), ui::im(c.bg2), 5.0f);
  // The bar at the top splits by resting size: 30 bid and 10 ask give 0.75, so three quarters take
  // the bid colour. The small floor avoids dividing by zero; with no size at all the share is 0
  // and the whole bar takes the ask colour.
  const float share = static_cast<float>(std::clamp(bid_total / std::max(bid_total + ask_total, 1e-9), 0.0, 1.0));
  dl->AddRectFilled(p, ImVec2(p.x + w * share, p.y + 3), ui::im(kit::at_alpha(col.bid_bar, 170)), 1.0f);
  dl->AddRectFilled(ImVec2(p.x + w * share, p.y), ImVec2(p.x + w, p.y + 3), ui::im(kit::at_alpha(col.ask_bar, 170)),
                    1.0f);
  // Running sums of the column widths give the four inner edges; the last column ends at the total
  // width.
  const float x1 = p.x + cols.w[0], x2 = x1 + cols.w[1], x3 = x2 + cols.w[2], x4 = x3 + cols.w[3];
  const float cy = p.y + 10;
  // An align of 0 centres the text on x, a positive value ends it at x and a negative one starts
  // it there. BID ends and ASK starts 6 pixels from the price column, so the two mirror each
  // other.
  auto title = [&](std::string_view text, float x, int align, Color color) {
    const ImVec2 ts = ui::measure_text(text, 9.0f);
    const float tx = align == 0 ? x - ts.x / 2 : align > 0 ? x - ts.x : x;
    ui::paint_text(dl, ImVec2(tx, cy - ts.y / 2), text, 9.0f, color);
  };
  title(ui::tr_text("BUY", lang), (p.x + x1) / 2, 0, col.buy_cell);
  title(ui::tr_text("BID", lang), x2 - 6, 1, c.text2);
  title(ui::tr_text("PRICE", lang), (x2 + x3) / 2, 0, c.text2);
  title(ui::tr_text("ASK", lang), x3 + 6, -1, c.text2);
  title(ui::tr_text("SELL", lang), (x4 + p.x + w) / 2, 0, col.sell_cell);
  for (float x : {x1, x2, x3, x4})
    dl->AddLine(ImVec2(x, p.y + 3), ImVec2(x, p.y + kDomHeaderStripHeight), ui::im(kit::at_alpha(c.border1, 115)),
                1.0f);
  dl->AddLine(ImVec2(p.x, p.y + kDomHeaderStripHeight), ImVec2(p.x + w, p.y + kDomHeaderStripHeight), ui::im(c.border1),
              1.0f);
}

// Only paints; the click area is a separate invisible button in dom_ladder with the same corners.
// The caller skips it at offset 0, so the arrow has just two cases.
void dom_center_button_paint(ImDrawList* dl, ImVec2 a, ImVec2 b, bool hovered, std::int64_t offset,
                             const ui::ThemeColors& c, ui::Language lang) {
  const float cy = (a.y + b.y) / 2;
  dl->AddRectFilled(ImVec2(a.x, a.y + 1.5f), ImVec2(b.x, b.y + 1.5f), ui::im(kit::rgba(0, 0, 0, 90)), 13.0f);
  dl->AddRectFilled(a, b, ui::im(hovered ? c.bg3 : c.bg2), 13.0f);
  dl->AddRect(a, b, ui::im(hovered ? c.accent : c.border1), 13.0f, 0, 1.0f);
  const Color ink = hovered ? c.text0 : c.text1;
  dl->AddCircle(ImVec2(a.x + 14, cy), 5.5f, ui::im(ink), 0, 1.2f);
  dl->AddCircle(ImVec2(a.x + 14, cy), 2.5f, ui::im(ink), 0, 1.0f);
  dl->AddCircleFilled(ImVec2(a.x + 14, cy), 1.0f, ui::im(c.accent));
  const std::string_view label = ui::tr_text("Center", lang);
  ui::paint_text(dl, ImVec2(a.x + 24, cy - ui::measure_text(label, 11.0f).y / 2), label, 11.0f,
                 hovered ? c.text0 : c.text1);
  const float x = b.x - 38;
  // A positive offset puts the ladder's middle above the centre price, hence the upward arrow in
  // the bull colour and a label such as +5.
  const Color tri = offset > 0 ? c.bull : c.bear;
  if (offset > 0)
    dl->AddTriangleFilled(ImVec2(x, cy - 3), ImVec2(x - 3, cy + 2), ImVec2(x + 3, cy + 2), ui::im(tri));
  else
    dl->AddTriangleFilled(ImVec2(x, cy + 3), ImVec2(x + 3, cy - 2), ImVec2(x - 3, cy - 2), ui::im(tri));
  const std::string n = fmt::format("{:+d}", offset);
  const ImVec2 ts = ui::measure_text(n, 11.0f, FontFamily::Monospace);
  ui::paint_text(dl, ImVec2(b.x - 10 - ts.x, cy - ts.y / 2), n, 11.0f, tri, FontFamily::Monospace);
}

// The level-alert popup at the target, closed by a choice or a click outside it.
void dom_alert_popup(panels::PanelContext& ctx, DomPanelState& st, std::vector<LadderAlertRequest>& requests) {
  if (!st.alert_menu) return;
  const AlertMenuTarget t = *st.alert_menu;
  // The window name holds an ID hashed from the panel's own ID stack, which keeps the popups of
  // two ladders apart, and the price, so a target at another price gets a window of its own.
  ImGui::PushID("dom_ladder_alert_menu");
  const std::string name = fmt::format("##dom_ladder_alert_menu_{:08x}_{}", ImGui::GetID("popup"), t.price);
  ImGui::PopID();
  ui::set_next_window_pos_on_screen(ImVec2(t.x, t.y), name);
  // This is an ordinary ImGui window and not an ImGui popup, so closing on a choice or an outside
  // click has to be worked out by hand below.
  bool keep_open = true;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  // The shadow goes on the panel's list, which is drawn under the popup's own window.
  ImDrawList* panel_dl = ImGui::GetWindowDrawList();
  ImRect rect;
  bool have_rect = false;
  if (ImGui::Begin(name.c_str(), nullptr, flags)) {
    // Repeated every frame, since a click on the panel would otherwise bring the panel in front of
    // it.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const LevelAlertData level = dom_level_thresholds(t.side, t.level_size, t.largest);
    if (dom_level_alert_items(ctx.theme, ctx.language, t.price, level, requests)) keep_open = false;
    rect = ImGui::GetCurrentWindow()->Rect();
    have_rect = rect.GetWidth() > 0 && rect.GetHeight() > 0;
  }
  ImGui::End();
  ImGui::PopStyleColor();
  if (have_rect) {
    const float r = ImGui::GetStyle().PopupRounding;
    // Four see-through rectangles, 4 pixels to 1 pixel larger than the popup and shifted down by
    // 2. They overlap most next to the popup, so the shadow fades outwards. Each has an alpha of
    // 22, from the whole-number division 90 / 4.
    for (int i = 4; i >= 1; --i)
      panel_dl->AddRectFilled(ImVec2(rect.Min.x - i, rect.Min.y + 2 - i), ImVec2(rect.Max.x + i, rect.Max.y + 2 + i),
                              ui::im(kit::rgba(0, 0, 0, 90 / 4)), r + static_cast<float>(i));
  }
  // A click (not a drag) outside the popup dismisses it.
  bool clicked_outside = false;
  const ImGuiIO& io = ImGui::GetIO();
  // Checks the left, right and middle buttons on release. ImGui keeps the drag distance squared,
  // so the threshold is squared too: 6 pixels compares as 36. Without a known popup rectangle a
  // click anywhere counts as outside.
  for (int b = 0; b < 3; ++b)
    if (ImGui::IsMouseReleased(b) && io.MouseDragMaxDistanceSqr[b] < io.MouseDragThreshold * io.MouseDragThreshold &&
        ImGui::IsMousePosValid(&io.MousePos) &&
        (!have_rect || io.MousePos.x < rect.Min.x || io.MousePos.x > rect.Max.x || io.MousePos.y < rect.Min.y ||
         io.MousePos.y > rect.Max.y))
      clicked_outside = true;
  if (!keep_open || clicked_outside) st.alert_menu.reset();
}

// Built only when both sides of the book have a level, so both prices come from real levels.
struct LadderFrame {
  std::string symbol;
  double best_bid = 0, best_ask = 0;
  bool stale = false;
};

// The order of steps matters. The tick strip comes first because it can change the tick, the rows
// are read next because the strips show sums over them, and clicks are acted on only after every
// row is drawn.
void dom_ladder(panels::PanelContext& ctx, DomPanelState& st, const feed::SharedOrderBook& book,
                const LadderFrame& lf) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const std::string& symbol = lf.symbol;
  const double bb = lf.best_bid, ba = lf.best_ask;
  const double mid = (bb + ba) * 0.5;
  // The tick as it stood before the strip, used to highlight the pills, so all of them compare
  // with one value even if a click changes the stored tick halfway through.
  const double frame_tick = st.stored.tick_size;
  dom_tick_strip(ctx, st, dom_tick_candidates(bb, ba), frame_tick);

  // The tick divides prices below, so zero, negative and not-a-number values are all replaced by a
  // tiny positive step.
  const double tick = st.stored.tick_size > 1e-9 ? st.stored.tick_size : 1e-9;
  const trading::SimAccount& account = paper_trading(ctx).account;
  const auto last_it = account.last_prices.find(symbol);
  const std::optional<double> last =
      last_it != account.last_prices.end() ? std::optional(last_it->second) : std::nullopt;
  // The account's last price for the symbol comes first. Without one it is the middle of the best
  // bid and ask: 100 and 101 give 100.5.
  const double live_centre = last.value_or(mid);
  // Pinned while the pointer is over the ladder: a trade does not move the rows under it.
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  // The pinned area was stored when the ladder was last drawn, because this frame's position is
  // not known until the strips above it are laid out.
  const bool pointer_over_ladder =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && st.pin.covers(pointer.x, pointer.y);
  const double centre = dom_ladder_centre(st.pin, live_centre, symbol, tick, pointer_over_ladder);
  // Taken from the live price and not the pinned centre, so the flagged row can move with trades
  // while the rows themselves hold still.
  const std::int64_t c0 = dom_row_key(live_centre, tick);
  const std::size_t h = dom_half_rows(ImGui::GetContentRegionAvail().y);
  // Scrolling moves the middle in whole ticks: a centre of 100, an offset of 3 and a tick of 0.5
  // give 101.5.
  const double ladder_mid = centre + static_cast<double>(st.scroll_offset) * tick;
  const std::vector<market::LadderRow> rows =
      book->read([&](const market::OrderBook& b) { return market::dom_ladder_rows(b, ladder_mid, tick, h); });
  // Leaving here also skips the position strip, the quick orders and the alert popup for this
  // frame.
  if (rows.empty()) {
    centred_in_area(ui::tr_text("Configure tick size to populate ladder", lang), c.text2);
    return;
  }
  DomStripFigures f;
  // One maximum over both sides, so bid and ask sizes are measured on the same scale. The
  // self-comparison is false only for not-a-number, which is left out of the maximum.
  double largest = 0;
  for (const market::LadderRow& r : rows) {
    if (r.bid_size == r.bid_size) largest = std::max(largest, r.bid_size);
    if (r.ask_size == r.ask_size) largest = std::max(largest, r.ask_size);
    f.bid_total += r.bid_size;
    f.ask_total += r.ask_size;
  }
  f.quote = live_centre;
  f.best_bid = bb;
  f.best_ask = ba;
  // With 30 bid and 10 ask this is 20 / 40 = 0.5, shown as +50%. An empty ladder gives 0.
  f.imbalance = (f.bid_total - f.ask_total) / std::max(f.bid_total + f.ask_total, 1e-9);
  // A crossed book, with the bid above the ask, shows a spread of 0 instead of a negative one. A
  // spread of 0.5 at a tick of 0.1 reads as 5t.
  f.spread = std::max(ba - bb, 0.0);
  f.spread_ticks = std::max(f.spread / tick, 0.0);
  f.net_position = dom_net_position(account, symbol);
  const auto own = dom_own_orders(account, symbol, tick);

  if (lf.stale) {
    ui::gap(2);
    stale_book_notice(ctx);
  }
  ui::gap(3);
  dom_position_strip(ctx, st, symbol, f);
  ui::gap(5);
  // A net position that is not a number differs from itself and counts as a position, so the exit
  // button is still offered.
  const QuickAction quick =
      dom_quick_orders(ctx, st.stored.default_qty, f.net_position != 0 || f.net_position != f.net_position);
  // A stale book's mid is no price to fill at: the account then uses its own or refuses.
  const double fill_quote = lf.stale ? 0.0 : live_centre;
  switch (quick) {
    case QuickAction::MarketBuy:
      dom_market_order(ctx, st, symbol, trading::Side::Buy, fill_quote);
      break;
    case QuickAction::MarketSell:
      dom_market_order(ctx, st, symbol, trading::Side::Sell, fill_quote);
      break;
    case QuickAction::CancelAllAndFlatten:
      dom_cancel_and_flatten(ctx, symbol);
      break;
    case QuickAction::None:
      break;
  }
  ui::gap(6);

  const DomColors colors = dom_colors(st.stored);
  const LadderColumns cols = dom_ladder_columns(ImGui::GetContentRegionAvail().x);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float ladder_h = kDomHeaderStripHeight + kDomRowHeight * static_cast<float>(rows.size());
  // Stored for the pointer test near the top of the next frame. The area includes the header strip
  // as well as the rows.
  st.pin.left = top.x;
  st.pin.top = top.y;
  st.pin.right = top.x + cols.total();
  st.pin.bottom = top.y + ladder_h;
  dl->AddRectFilled(top, ImVec2(top.x + cols.total(), top.y + ladder_h), ui::im(c.dom_ladder_bg), 5.0f);
  dl->AddRect(top, ImVec2(top.x + cols.total(), top.y + ladder_h), ui::im(c.border1), 5.0f, 0, 1.0f);
  dom_column_header(dl, top, cols, colors, c, lang, f.bid_total, f.ask_total);

  // The "Center" button takes its clicks before the rows under it.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float bottom = top.y + ladder_h;
  // The button is 110 by 26 pixels and sits 10 pixels in from the right and bottom edges.
  const ImVec2 ca(right - 120, bottom - 36), cb(right - 10, bottom - 10);
  bool center_hovered = false, center_clicked = false;
  if (st.scroll_offset != 0) {
    ImGui::SetCursorScreenPos(ca);
    center_clicked = ImGui::InvisibleButton("dom_center_button", ImVec2(cb.x - ca.x, cb.y - ca.y));
    center_hovered = ImGui::IsItemHovered();
    if (center_hovered) ImGui::SetTooltip("%s", ui::tr_string("Snap back to the last-trade row", lang).c_str());
  }

  const auto counts = ctx.services.alerts ? dom_alert_counts(ctx.services.alerts->alerts, symbol, tick)
                                          : std::unordered_map<std::int64_t, std::uint32_t>{};
  std::vector<LadderAlertRequest> alert_requests;
  std::optional<AlertMenuTarget> new_target;
  // The rows work on a local copy of the press state, which is written back after the loop.
  // Whether a press is in progress is settled once beforehand, so every row in the frame gets the
  // same answer.
  PriceHoldState hold = st.hold;
  const bool hold_in_progress = ImGui::IsMouseDown(ImGuiMouseButton_Left) && hold.phase != 2;
  LadderRowOutput action;
  // With no spacing the rows touch, which makes the cursor position after the loop the exact
  // bottom of the last row.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + kDomHeaderStripHeight));
  const float rows_top = top.y + kDomHeaderStripHeight;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t key = dom_row_key(rows[i].price, tick);
    const auto own_it = own.find(key);
    const auto count_it = counts.find(key);
    // The largest size is passed as at least 1e-9, so a ladder without any size does not hand a
    // zero scale to the rows. A row without own orders gets a null pointer, and one without alerts
    // a count of 0.
    const LadderRowInput in{c,
                            cols,
                            colors,
                            rows[i],
                            bb,
                            ba,
                            std::max(largest, 1e-9),
                            tick,
                            own_it == own.end() ? nullptr : &own_it->second,
                            key == c0,
                            i,
                            st.stored.show_own_column,
                            count_it == counts.end() ? 0u : count_it->second,
                            lf.stale,
                            hold_in_progress,
                            lang};
    const LadderRowOutput out = dom_ladder_row(in, alert_requests, new_target, hold);
    // The first row that reports an action wins, so one frame yields at most one row action.
    if (action.action == LadderRowAction::None && out.action != LadderRowAction::None) action = out;
  }
  ImGui::PopStyleVar();
  const float rows_bottom = ImGui::GetCursorScreenPos().y;
  ImGui::Dummy(ImVec2(cols.total(), 0));
  st.hold = hold;
  // Replaced only when a row asked for the menu; otherwise an open popup stays as it is from frame
  // to frame.
  if (new_target) st.alert_menu = new_target;

  // Wheel over the rows scrolls the ladder by whole rows.
  const ImVec2 m = ImGui::GetIO().MousePos;
  const ImVec2 clip_min = ImGui::GetWindowDrawList()->GetClipRectMin(),
               clip_max = ImGui::GetWindowDrawList()->GetClipRectMax();
  const float area_left = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
  // The wheel works across the full content width, even beside the columns, but only where rows
  // are really visible: the top and bottom are cut to the clip rectangle, so rows scrolled out of
  // the window do not count.
  const bool over_rows = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && m.x >= area_left &&
                         m.x < right && m.y >= std::max(rows_top, clip_min.y) &&
                         m.y < std::min(rows_bottom, clip_max.y) && m.x >= clip_min.x && m.x < clip_max.x;
  // Runs every frame, with 0 when the pointer is elsewhere. One wheel notch is passed as one row
  // height in pixels.
  dom_scroll(st.scroll_offset, st.scroll_accumulator, over_rows ? ImGui::GetIO().MouseWheel * kDomRowHeight : 0.0f, h);
  // Comes after the wheel step, so a click on Center ends at exactly 0 even if the wheel turned in
  // the same frame.
  if (center_clicked) {
    st.scroll_offset = 0;
    st.scroll_accumulator = 0;
  }
  // Painted after the rows so that it lies on top of them. It uses the new offset, so it vanishes
  // in the frame it is clicked; when the wheel first moves the ladder it shows at once and takes
  // clicks from the next frame.
  if (st.scroll_offset != 0) dom_center_button_paint(dl, ca, cb, center_hovered, st.scroll_offset, c, lang);

  dom_row_action(ctx, st, symbol, action, tick);
  // The popup adds to the same request list as the rows, so it has to run before the loop that
  // sends them.
  dom_alert_popup(ctx, st, alert_requests);
  for (const LadderAlertRequest& r : alert_requests) {
    alerts::AlertRecord rec = dom_ladder_alert(r, symbol, last);
    // With an alert store the new alert takes the default email and channel settings from it;
    // without one it goes out as dom_ladder_alert built it.
    if (const alerts::AlertStore* store = ctx.services.alerts) {
      rec.notify_email = store->delivery.default_email_alerts;
      alerts::default_alert_channels(store->delivery.channels, rec);
    }
    ctx.requests.push(alerts::CreateAlert{std::move(rec)});
  }
}

// The price step a book's own levels show: the largest step every price sits on, in the
// coarsest power of ten (1 down to 1e-10) that holds their decimals; 0 when none does.
double dom_step_of_levels(std::span<const double> prices) {
  // A single price has no distance to another, so no step can be read from it.
  if (prices.size() < 2) return 0;
  // Coarser units are tried first. For 100.25, 100.50 and 101.00 the units 1 and 0.1 fail; 0.01
  // gives 10025, 10050 and 10100, whose distances from the first are 25 and 75, so the step is 25
  // * 0.01 = 0.25.
  for (int k = 0; k >= -10; --k) {
    const double unit = std::pow(10.0, k);
    std::int64_t first = 0, step = 0;
    bool fits = true;
    for (std::size_t i = 0; i < prices.size() && fits; ++i) {
      const double q = prices[i] / unit;
      // The division can leave a tiny error, so nearly whole is accepted. From 2^52 on a double
      // has no fraction left and any price would look whole, so such values are refused.
      fits = std::abs(q) < 0x1p52 && std::abs(q - std::nearbyint(q)) <= 1e-6;
      const auto m = static_cast<std::int64_t>(std::nearbyint(q));
      if (i == 0)
        first = m;
      else
        step = std::gcd(step, m - first);
    }
    if (fits) return static_cast<double>(step) * unit;
  }
  return 0;
}

}  // namespace

// Every path draws the title bar, the symbol picker and the settings window; only the middle part
// changes between a notice, a waiting text and the ladder. The symbol is read once at the top, so
// one frame never mixes two symbols.
void draw_dom_panel(panels::PanelContext& ctx) {
  DomPanelState& st = ctx.state<DomPanelState>();
  ImGui::PushID("dom");
  const std::string symbol = panel_symbol(ctx);
  dom_title_bar(ctx, st, symbol);
  ImGui::Separator();

  feed::SharedOrderBook book = ctx.services.market ? ctx.services.market->order_book(symbol) : nullptr;
  // Remembering the symbol sends the request once; otherwise it would go out again every frame
  // until the book arrives.
  if (!book && st.subscribed != symbol) {
    ctx.requests.push(panels::SubscribeSymbol{symbol, true});
    st.subscribed = symbol;
  }
  const std::optional<std::int64_t> unavailable =
      !book && ctx.services.market ? ctx.services.market->depth_unavailable(symbol) : std::nullopt;
  if (unavailable) {
    depth_unavailable_notice(ctx, symbol, *unavailable);
  } else if (!book) {
    dom_needs_depth_notice(ctx, symbol);
  } else {
    // Everything needed from the book is taken in one read, so the best prices, the fingerprint
    // and the steps describe the same state.
    struct Top {
      std::optional<double> bid, ask;
      std::uint64_t fingerprint = 0;
      double listed_step = 0;
      double level_step = 0;
    };
    const bool step_listed = feed::instrument_tick_size(symbol).has_value();
    const Top top = book->read([&](const market::OrderBook& b) {
      Top t;
      if (!b.bids.empty()) t.bid = b.bids.level(0).price;
      if (!b.asks.empty()) t.ask = b.asks.level(0).price;
      t.fingerprint = book_fingerprint(b);
      t.listed_step = b.bids.tick_hint();
      // Working the step out from levels is the last resort, so the prices are gathered only when
      // no tick was picked and neither listed source has one. Written as not greater than 0, the
      // test also catches not-a-number.
      if (!st.tick_chosen && !step_listed && !(t.listed_step > 0)) {
        std::vector<double> prices;
        for (const market::OrderBookSide* side : {&b.bids, &b.asks})
          side->for_each_best_first([&, n = 0](const market::BookLevel& l) mutable {
            prices.push_back(l.price);
            // The counter starts again for each side, and the callback returns false at the 64th
            // level, which limits the work on a deep book.
            return ++n < 64;
          });
        t.level_step = dom_step_of_levels(prices);
      }
      return t;
    });
    // Until the user picks a tick size the rows follow the instrument's listed price step (its
    // list's, else the one its book was given), else the step the book's own levels show. With
    // none of these known yet the ladder waits rather than guess one.
    double step = feed::instrument_tick_size(symbol).value_or(top.listed_step);
    if (!(step > 0)) step = top.level_step;
    // Done every frame until the user picks a tick, so the rows follow the instrument when the
    // symbol changes. After a pick the stored value is left alone.
    if (!st.tick_chosen && step > 0) st.stored.tick_size = step;
    // A picked tick lifts the need for a known step, but both sides must still have a level
    // because the ladder needs a best bid and a best ask.
    if (!top.bid || !top.ask || (!st.tick_chosen && !(step > 0))) {
      centred_in_area(ui::tr_text("Connecting to order book…", ctx.language), ctx.theme.text2);
    } else {
      const bool stale = window_book_stale(ctx, st.pulse, symbol, top.fingerprint);
      dom_ladder(ctx, st, book, LadderFrame{symbol, *top.bid, *top.ask, stale});
    }
  }
  // Comes after the ladder, so the scroll reset made on a new choice shows from the next frame.
  dom_symbol_picker(ctx, st, symbol);
  ImGui::PopID();
  // Called after PopID, so its widgets are not under the panel's "dom" ID.
  dom_settings_window(ctx.language, st, ctx.theme);
}

}  // namespace korvane::windows
