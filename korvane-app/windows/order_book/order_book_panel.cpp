/*
 * Draws one order book panel per call and turns what the user does in it into queued requests.
 * Each frame copies the stored settings, groups the shared book into the panel state's view, and
 * then lays out group pills, statistics, ladder, depth chart and order strip from that view.
 * Widgets write to the live settings while the rows read the frame's copy, so most edits show from
 * the next frame on. Ladder clicks are carried out of the row drawing in RowsContext and become
 * limit orders only after the ladder's child region has ended. The default quantity is shared with
 * the order strip, and a change to it is reported once at the end of the frame.
 */
#include "korvane-app/windows/order_book/order_book_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/depth_notices.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/panel_pin_picker.h"
#include "korvane-app/windows/trading/trading_widgets.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

namespace korvane::windows {

namespace {

using ui::Color;
using ui::FontFamily;

// Serves as both the painted height and the click height of a row, so the two cannot drift apart.
constexpr float kRowHeight = 16.0f;

// A stored override is four channels and is premultiplied here before use; the theme colour is
// returned untouched.
ui::Color override_or(const std::optional<state::Rgba8>& o, ui::Color theme) {
  if (!o) return theme;
  return kit::premultiply(kit::rgba((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
}

// ---- title bar and context menu ----

void ob_menu_items(ui::Language lang, OrderBookPanelSettings& live) {
  // The numbers are settings tab indices, matching Display, Colors and Heatmap in
  // OrderBookSettingsTab.
  const std::pair<const char*, std::uint8_t> entries[] = {{"Settings…", 0}, {"Colors…", 1}, {"Heatmap…", 2}};
  for (const auto& [text, tab] : entries)
    if (ImGui::Selectable(ui::tr_string(text, lang).c_str(), false, 0, ImVec2(ImGui::GetContentRegionAvail().x, 0))) {
      live.settings_open = true;
      live.settings_tab = tab;
    }
}

void ob_title_bar(panels::PanelContext& ctx, OrderBookPanelState& st, const std::string& symbol) {
  constexpr TitleItem kFromRight[] = {TitleItem::PopOut, TitleItem::Settings, TitleItem::Fullscreen,
                                      TitleItem::LinkGroup, TitleItem::SymbolPin};
  // The callback draws the pin button when the title bar asks for it. A true result opens the
  // settings on the first tab.
  if (market_panel_title_bar(ctx, {"Order Book", symbol, "orderbook", kFromRight},
                             [&] { panel_pin_button(ctx, st.pickers, symbol); })) {
    st.settings.settings_open = true;
    st.settings.settings_tab = 0;
  }
}

// ---- notices and statistics ----

// `value_first`: laid out from the right edge, so the caption ends the row.
void ob_caption_value(const ui::ThemeColors& c, std::string_view caption, std::string_view value, Color color,
                      bool value_first = false) {
  // Grouping makes caption and value count as one item, so a following same-line placement starts
  // after the pair rather than between its parts.
  ImGui::BeginGroup();
  if (value_first) {
    ui::text_at_size(value, 10.5f, color, FontFamily::Monospace);
    ImGui::SameLine(0, 4);
    ui::text_at_size(caption, 9.5f, c.text2);
  } else {
    ui::text_at_size(caption, 9.5f, c.text2);
    ImGui::SameLine(0, 4);
    ui::text_at_size(value, 10.5f, color, FontFamily::Monospace);
  }
  ImGui::EndGroup();
}

void ob_ticker_stats(panels::PanelContext& ctx, const feed::Ticker24h& t, std::optional<double> price_step) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  const bool up = t.price_change_percent >= 0;  // NaN counts as down
  // Left non-const because its strings are moved into the table below; prices must not be read
  // after that.
  TickerPriceTexts prices = ticker_price_texts(t, price_step);
  struct Stat {
    std::string_view caption;
    std::string value;
    Color color;
  };
  const Stat stats[] = {
      {ui::tr_text("Last:", lang), std::move(prices.last), c.text0},
      {ui::tr_text("Chg %:", lang), fmt::format("{:+.2f}%", t.price_change_percent), up ? c.bull : c.bear},
      {ui::tr_text("High:", lang), std::move(prices.high), c.text1},
      {ui::tr_text("Low:", lang), std::move(prices.low), c.text1},
      {ui::tr_text("Vol:", lang), format_compact_size(t.volume), c.text1},
  };
  // A pair that does not fit the row starts the next one; Vol keeps to the right edge.
  for (std::size_t i = 0; i < std::size(stats); ++i) {
    // The measured width includes the 4-point gap that ob_caption_value puts between its two
    // texts, so the two places must agree.
    const Stat& s = stats[i];
    // Laid-out texts take whole points (ImGui rounds their widths up).
    const float w = std::ceil(ui::measure_text(s.caption, 9.5f).x) + 4 +
                    std::ceil(ui::measure_text(s.value, 10.5f, FontFamily::Monospace).x);
    const bool last = i + 1 == std::size(stats);
    if (last)
      same_line_at_right(w, 10);
    else if (i > 0)
      same_line_if_fits(w, 10);
    ob_caption_value(c, s.caption, s.value, s.color, last);
  }
}

// ---- grouping row ----

void ob_group_row(panels::PanelContext& ctx, OrderBookPanelSettings& live, double frame_group,
                  const std::vector<double>& suggested) {
  // Pills are highlighted from frame_group, the size this frame's rows were grouped by, while
  // clicks change live.stored. A newly clicked pill therefore lights up on the next frame.
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
  ui::text_at_size(ui::tr(ui::TextKey{1351}, ctx.language), 9.0f, c.text3);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Pills wrap to the next line when the row is full.
  auto place = [&](std::string_view label) {
    // ImGui hides everything from "##" on and uses it only for the widget's identity, so it is cut
    // before measuring. The extra 18 points allow for the pill around the text.
    const float w = ui::measure_text(label.substr(0, label.find("##")), 10.0f).x + 18;
    // SameLine comes first so that the cursor position tested next is where the pill would start;
    // NewLine then undoes it if the pill would cross the right edge.
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + w > right) ImGui::NewLine();
  };
  const std::string auto_text = ui::tr_string("Auto", ctx.language) + "##ob_group_auto";
  place(auto_text);
  if (ui::pill_button(auto_text, frame_group == 0, c).clicked) live.stored.group_size = 0;
  auto& custom = live.stored.custom_group_sizes;
  int i = 0;
  for (double v : suggested) {
    // Counted before the skip below, so hiding one suggestion does not renumber the identities of
    // the pills after it.
    ++i;
    // A suggestion that matches a custom size is left out, because the custom pill already offers
    // it and also carries the Remove menu.
    const bool shadowed =
        std::any_of(custom.begin(), custom.end(), [v](double s) { return std::abs(s - v) < v * 1e-6; });
    if (shadowed) continue;
    const std::string label = group_size_label(v) + "##ob_group_s" + std::to_string(i);
    place(label);
    if (ui::pill_button(label, group_size_selected(frame_group, v), c).clicked) live.stored.group_size = v;
  }
  // Removal waits until the loop is over, since erasing from the vector while iterating over it
  // would invalidate the iteration.
  std::optional<double> remove;
  i = 0;
  for (double v : custom) {
    ++i;
    const std::string label = group_size_label(v) + "##ob_group_c" + std::to_string(i);
    place(label);
    if (ui::pill_button(label, group_size_selected(frame_group, v), c).clicked) live.stored.group_size = v;
    const std::string menu = "ob_group_menu" + std::to_string(i);
    // IsItemClicked refers to the last submitted item, so this check has to follow the pill
    // directly.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(menu.c_str());
    if (ImGui::BeginPopup(menu.c_str())) {
      if (ImGui::Selectable(ui::tr_string("Remove", ctx.language).c_str())) {
        // v is the entry's exact value, but the removal also takes out any entry within one
        // millionth of it.
        remove = v;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  if (remove) remove_custom_group_size(custom, *remove);
  // Pairs with the push at the top; a return added in between would leave ImGui's style stack
  // unbalanced.
  ImGui::PopStyleVar();
}

// ---- imbalance bar and headers ----

void ob_imbalance_bar(panels::PanelContext& ctx, const market::BookView& v, const OrderBookColors& col, float alpha) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 6));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The clamp keeps the boundary inside the bar. A share of 0.6 on a 200-point bar puts it 120
  // points from the left, under a text that reads 60%.
  const float split = p.x + w * std::clamp(v.bid_share, 0.0f, 1.0f);
  dl->AddRectFilled(p, ImVec2(split, p.y + 6), ui::im(kit::fade(col.bid, alpha)));
  dl->AddRectFilled(ImVec2(split, p.y), ImVec2(p.x + w, p.y + 6), ui::im(kit::fade(col.ask, alpha)));
  const std::string text =
      fmt::format("{:.0f}% {}", static_cast<double>(v.bid_share) * 100, ui::tr_text("bid", ctx.language));
  const ImVec2 ts = ui::measure_text(text, 9.0f, FontFamily::Monospace);
  ui::paint_text(dl, ImVec2(p.x + (w - ts.x) / 2, p.y + (6 - ts.y) / 2), text, 9.0f,
                 kit::at_alpha(kit::rgba(239, 239, 239), 220), FontFamily::Monospace);
}

void ob_column_headers(panels::PanelContext& ctx) {
  const ui::ThemeColors& c = ctx.theme;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 14));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The headings mirror each other around the centre line, with prices innermost, and use the same
  // 6-point insets as the ladder's texts.
  const float mid = p.x + w / 2;
  const std::string_view size = ui::tr_text("SIZE", ctx.language), price = ui::tr_text("PRICE", ctx.language);
  const float ty = p.y + (14 - ui::measure_text(size, 9.0f).y) / 2;
  ui::paint_text(dl, ImVec2(p.x + 6, ty), size, 9.0f, c.text2);
  ui::paint_text(dl, ImVec2(mid - 6 - ui::measure_text(price, 9.0f).x, ty), price, 9.0f, c.text2);
  ui::paint_text(dl, ImVec2(mid + 6, ty), price, 9.0f, c.text2);
  ui::paint_text(dl, ImVec2(p.x + w - 6 - ui::measure_text(size, 9.0f).x, ty), size, 9.0f, c.text2);
  dl->AddLine(ImVec2(mid, p.y), ImVec2(mid, p.y + 14), ui::im(c.text3), 1.0f);
}

// ---- the ladder ----

struct LadderClick {
  // The side is that of the order to place, not the half of the ladder that was clicked by name:
  // the bid half gives Buy and the ask half gives Sell.
  trading::Side side = trading::Side::Buy;
  double price = 0;
};

// Input and result of one orderbook_rows call. It holds references to the view, the settings copy
// and the theme, so it must not outlive the frame that built it.
struct RowsContext {
  const market::BookView& view;
  const PersistedOrderBookSettings& snap;
  int decimals;  // of the row prices
  double scale;
  OrderBookColors colors;
  const ui::ThemeColors& theme;
  bool stale = false;  // a stale book's prices are greyed
  // Written by orderbook_rows and read by the panel afterwards; it stays empty when no filled half
  // was clicked.
  std::optional<LadderClick> click;
};

// Large sizes take the highlight colour whatever the background. Otherwise the weighted brightness
// of the background decides: channels of 40 each give 40 and light text, channels of 200 each give
// 200 and the side's own colour.
Color level_text_color(const RowsContext& r, double q, Color side) {
  if (q >= r.snap.highlight_large_size) return r.colors.large;
  const Color bg = r.theme.bg0;
  const float lum = 0.299f * bg.r + 0.587f * bg.g + 0.114f * bg.b;
  return lum < 170 ? kit::rgba(235, 240, 245) : side;
}

void orderbook_rows(RowsContext& r) {
  // The row count follows the longer side, up to the configured number of levels. With 16 levels
  // configured, 10 bids and 12 asks, 12 rows are drawn and the last two have an empty bid half.
  const std::size_t n = std::min<std::size_t>(r.snap.levels, std::max(r.view.bids.size(), r.view.asks.size()));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < n; ++i) {
    const float w = std::max(ImGui::GetContentRegionAvail().x, 2.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Rounding down leaves any odd point to the ask half, whose width is computed as the remainder
    // so that both halves fill the row.
    const float mid = p.x + std::floor(w / 2);
    // Rows lie 16 points apart because the caller sets the item spacing to zero, so the truncated
    // vertical position differs for each row of a frame.
    const int key = static_cast<int>(p.y);
    const bool has_bid = i < r.view.bids.size(), has_ask = i < r.view.asks.size();
    // Two halves; they take clicks only with click-to-trade on, but always show the hover fill.
    ImGui::PushID(key);
    bool bid_clicked = false, ask_clicked = false, bid_hover = false, ask_hover = false;
    if (r.snap.click_to_trade) {
      bid_clicked = ImGui::InvisibleButton("ob_bid_row", ImVec2(mid - p.x, kRowHeight));
      bid_hover = ImGui::IsItemHovered();
      // Zero spacing makes the two halves touch, leaving no strip along the centre line that takes
      // no click.
      ImGui::SameLine(0, 0);
      ask_clicked = ImGui::InvisibleButton("ob_ask_row", ImVec2(p.x + w - mid, kRowHeight));
      ask_hover = ImGui::IsItemHovered();
    } else {
      ImGui::Dummy(ImVec2(w, kRowHeight));
      // Here one item spans the row, so the pointer's position relative to the centre decides
      // which half is lit.
      if (ImGui::IsItemHovered()) {
        const float mx = ImGui::GetIO().MousePos.x;
        bid_hover = mx < mid;
        ask_hover = !bid_hover;
      }
    }
    ImGui::PopID();
    const ImVec2 end(p.x + w, p.y + kRowHeight);
    // Paint order matters: background, hover fill, heat colour, texts, then the centre line. The
    // heat colour is faded, so the hover fill still shows through it.
    dl->AddRectFilled(p, end, ui::im(r.theme.bg0));
    if (bid_hover) dl->AddRectFilled(p, ImVec2(mid, end.y), ui::im(r.theme.bg2));
    if (ask_hover) dl->AddRectFilled(ImVec2(mid, p.y), end, ui::im(r.theme.bg2));
    // The threshold is the one level_text_color uses, so a level gets its stronger fill and its
    // highlight text together.
    auto alpha_of = [&](double q) {
      return q >= r.snap.highlight_large_size ? r.snap.heatmap_large_alpha : r.snap.heatmap_normal_alpha;
    };
    if (has_bid) {
      const double q = r.view.bids[i].size;
      dl->AddRectFilled(p, ImVec2(mid, end.y),
                        ui::im(kit::fade(r.colors.bid, level_intensity(q, r.scale, alpha_of(q)))));
    }
    if (has_ask) {
      const double q = r.view.asks[i].size;
      dl->AddRectFilled(ImVec2(mid, p.y), end,
                        ui::im(kit::fade(r.colors.ask, level_intensity(q, r.scale, alpha_of(q)))));
    }
    // The height of a single digit centres all four texts of the row, which share one font and
    // size.
    const float th = ui::measure_text("0", 10.5f, FontFamily::Monospace).y;
    const float ty = p.y + (kRowHeight - th) / 2;
    const int dec = r.decimals;
    if (has_bid) {
      const auto& l = r.view.bids[i];
      const Color tc = level_text_color(r, l.size, r.colors.bid);
      ui::paint_text(dl, ImVec2(p.x + 6, ty), format_compact_size(l.size), 10.5f, tc, FontFamily::Monospace);
      const std::string pr = fmt::format("{:.{}f}", l.price, dec);
      ui::paint_text(dl, ImVec2(mid - 6 - ui::measure_text(pr, 10.5f, FontFamily::Monospace).x, ty), pr, 10.5f,
                     r.stale ? r.theme.text3 : tc, FontFamily::Monospace);
    }
    if (has_ask) {
      const auto& l = r.view.asks[i];
      const Color tc = level_text_color(r, l.size, r.colors.ask);
      ui::paint_text(dl, ImVec2(mid + 6, ty), fmt::format("{:.{}f}", l.price, dec), 10.5f, r.stale ? r.theme.text3 : tc,
                     FontFamily::Monospace);
      const std::string sz = format_compact_size(l.size);
      ui::paint_text(dl, ImVec2(end.x - 6 - ui::measure_text(sz, 10.5f, FontFamily::Monospace).x, ty), sz, 10.5f, tc,
                     FontFamily::Monospace);
    }
    dl->AddLine(ImVec2(mid, p.y), ImVec2(mid, end.y), ui::im(r.theme.bg2), 1.0f);
    // Only the first click is kept. A click on an empty half is ignored because there is no level
    // to take a price from.
    if (!r.click && r.snap.click_to_trade) {
      if (bid_clicked && has_bid)
        r.click = LadderClick{trading::Side::Buy, r.view.bids[i].price};
      else if (ask_clicked && has_ask)
        r.click = LadderClick{trading::Side::Sell, r.view.asks[i].price};
    }
  }
}

}  // namespace

OrderBookColors order_book_colors(const PersistedOrderBookSettings& s, const ui::ThemeColors& theme) {
  return {override_or(s.bid_color_override, theme.orderbook_bid),
          override_or(s.ask_color_override, theme.orderbook_ask),
          override_or(s.large_color_override, theme.orderbook_large)};
}

// Runs once per frame for a panel. The ID pushed at the start covers the panel's widgets and its
// context menu, and is popped before the settings window is drawn, so an early return between the
// two would unbalance ImGui's ID stack.
void draw_order_book_panel(panels::PanelContext& ctx) {
  OrderBookPanelState& st = ctx.state<OrderBookPanelState>();
  OrderBookPanelSettings& live = st.settings;
  // A copy rather than a reference: edits to live during the frame must not change the rows
  // halfway through, and the quantity check at the end needs the starting value.
  const PersistedOrderBookSettings snap = live.stored;  // this frame's rows and switches
  const ui::ThemeColors& c = ctx.theme;
  ImGui::PushID("orderbook");
  // The whole visible panel area answers a secondary click no widget takes with the menu.
  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  // Taken before any widget moves the cursor, so the rectangle covers the title bar as well as the
  // content.
  const ImVec2 area_avail = ImGui::GetContentRegionAvail();
  const ImVec2 area_max(area_min.x + area_avail.x, area_min.y + area_avail.y);

  const std::string symbol = panel_symbol(ctx);
  ob_title_bar(ctx, st, symbol);
  ImGui::Separator();

  feed::SharedOrderBook book = ctx.services.market ? ctx.services.market->order_book(symbol) : nullptr;
  // Remembering the symbol limits this to one request per symbol instead of one in every frame
  // without a book; switching symbols sends a new one.
  if (!book && st.subscribed != symbol) {
    ctx.requests.push(panels::SubscribeSymbol{symbol, true});
    st.subscribed = symbol;
  }
  if (!book) {
    const std::optional<std::int64_t> retry =
        ctx.services.market ? ctx.services.market->depth_unavailable(symbol) : std::nullopt;
    if (retry)
      depth_unavailable_notice(ctx, symbol, *retry);
    else
      depth_not_available_notice(ctx, symbol);
  } else {
    const std::size_t n = static_cast<std::size_t>(snap.levels);
    // The grouped view and the fingerprint are produced in the same read call. The view is written
    // into the panel state, and only the fingerprint is returned.
    const std::uint64_t fingerprint = book->read([&](const market::OrderBook& b) {
      market::order_book_grouped_levels_into(st.view, b, snap.group_size, n);
      return book_fingerprint(b);
    });
    const market::BookView& view = st.view;
    if (view.empty) {
      centred_in_area(ui::tr_text("Connecting to order book…", ctx.language), c.text2);
    } else {
      const OrderBookColors colors = order_book_colors(snap, c);
      const std::optional<double> price_step = feed::instrument_price_step(symbol);
      ob_group_row(ctx, live, snap.group_size, suggested_group_sizes(view, price_step));
      const double now = ImGui::GetTime();
      // A negative scale_time marks a scale that has not been timed yet and counts as no elapsed
      // time. scale_time must be updated after this call, or the elapsed time would be zero in
      // every frame.
      st.depth_scale = next_depth_scale(st.depth_scale, view.max_size, st.scale_time < 0 ? 0.0 : now - st.scale_time);
      st.scale_time = now;
      if (ctx.services.market)
        if (feed::SharedQuote q = ctx.services.market->quote(symbol))
          if (std::optional<feed::Ticker24h> t = q->get()) {
            ob_ticker_stats(ctx, *t, price_step);
            ImGui::Separator();
          }
      const bool stale = window_book_stale(ctx, st.pulse, symbol, fingerprint);
      if (stale) stale_book_notice(ctx);
      if (snap.show_imbalance_bar) ob_imbalance_bar(ctx, view, colors, snap.imbalance_bar_alpha);
      ob_column_headers(ctx);
      // The chart needs both sides, as depth_axis does; testing that here also avoids reserving
      // ladder height for an empty chart.
      const bool chart = snap.show_depth_chart && !view.bids.empty() && !view.asks.empty();
      const float strip =
          snap.click_to_trade ? strip_reserve(st.strip.order_type, ImGui::GetContentRegionAvail().x) : 0;
      // The ladder takes what the strip and the chart leave: 500 points with a 118-point strip and
      // a chart give 500 - 118 - 116 - 4 = 262. Below 60 it stops shrinking.
      const float height = std::max(ImGui::GetContentRegionAvail().y - strip - (chart ? 116.0f : 0.0f) - 4.0f, 60.0f);
      const int decimals = book_price_decimals(view, snap.group_size, price_step, snap.decimals);
      RowsContext rows{view, snap, decimals, std::max(st.depth_scale, 1e-9), colors, c, stale, std::nullopt};
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      // ImGui requires EndChild even when BeginChild returns false, so only the rows are
      // conditional.
      if (ImGui::BeginChild("ob_ladder", ImVec2(0, height), false)) orderbook_rows(rows);
      ImGui::EndChild();
      ImGui::PopStyleVar();
      // The live quantity is used, and no order is queued unless it is above zero.
      if (rows.click && live.stored.default_qty > 0) {
        trading::SimOrder o = trading::new_order(symbol, rows.click->side, live.stored.default_qty, ctx.services.clock);
        o.order_type = trading::OrderType::Limit;
        o.price = rows.click->price;
        // The post-increment gives each order queued here its own sequence number.
        ctx.requests.push(panels::PlaceOrder{ctx.id, st.next_seq++, std::move(o), {}, std::nullopt});
      }
      if (chart) {
        ImGui::Separator();
        order_book_depth_chart(view, price_step, colors, c, ctx.language);
      }
      if (snap.click_to_trade) {
        ImGui::Separator();
        // The default quantity is copied into the strip before drawing and back afterwards, so an
        // edit in either place reaches the other. Swapping the two steps would overwrite changes
        // made elsewhere with the strip's old value.
        if (std::abs(live.stored.default_qty - st.strip.quantity) > 1e-12) st.strip.quantity = live.stored.default_qty;
        // A stale book's best prices are no price to trade at.
        order_book_order_strip(ctx, st, symbol, stale ? std::nullopt : view.best_bid,
                               stale ? std::nullopt : view.best_ask);
        live.stored.default_qty = st.strip.quantity;
      }
    }
  }
  panel_pin_picker(ctx, st.pickers, symbol);

  const ImVec2 m = ImGui::GetIO().MousePos;
  // The right and bottom bounds are exclusive, so a pointer exactly on a border shared with a
  // neighbour belongs to just one of them.
  const bool in_area = m.x >= area_min.x && m.x < area_max.x && m.y >= area_min.y && m.y < area_max.y;
  if (in_area && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !ImGui::IsAnyItemActive())
    ImGui::OpenPopup("ob_context_menu");
  // Must run under the same pushed ID as OpenPopup above, because ImGui derives the popup's
  // identity from the ID stack.
  if (ImGui::BeginPopup("ob_context_menu")) {
    ob_menu_items(ctx.language, live);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  orderbook_settings_window(ctx.language, live, c);
  // Comparing with the copy from the start of the frame catches changes from the strip and the
  // settings window alike, and sends one request however many edits occurred. This is why it comes
  // after both have been drawn.
  if (std::abs(live.stored.default_qty - snap.default_qty) > 1e-12)
    ctx.requests.push(OrderBookQuantityEdited{live.stored.default_qty});
}

}  // namespace korvane::windows
