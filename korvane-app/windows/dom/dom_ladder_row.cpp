// One row of the DOM ladder: own-buy cell, bid size, price, ask size, own-sell cell. The
// outer cells place or cancel orders, the price cell carries the level alerts.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/dom/dom_panel.h"

namespace korvane::windows {

namespace {

using kit::Color;
using ui::FontFamily;

ImU32 dom_row_at(Color c, std::uint8_t opacity) { return ui::im(kit::at_alpha(c, opacity)); }

// The width is measured first; text wider than the cell spills out equally on both sides, as
// nothing clips it here.
void dom_row_text_centred(ImDrawList* dl, float x0, float x1, float cy, std::string_view text, float size, Color color,
                          FontFamily family) {
  const ImVec2 ts = ui::measure_text(text, size, family);
  ui::paint_text(dl, ImVec2((x0 + x1 - ts.x) / 2, cy - ts.y / 2), text, size, color, family);
}

void dom_row_text_right(ImDrawList* dl, float right, float cy, std::string_view text, float size, Color color,
                        FontFamily family) {
  const ImVec2 ts = ui::measure_text(text, size, family);
  ui::paint_text(dl, ImVec2(right - ts.x, cy - ts.y / 2), text, size, color, family);
}

void dom_row_text_left(ImDrawList* dl, float left, float cy, std::string_view text, float size, Color color,
                       FontFamily family) {
  const ImVec2 ts = ui::measure_text(text, size, family);
  ui::paint_text(dl, ImVec2(left, cy - ts.y / 2), text, size, color, family);
}

// A hit area over one cell: true on a primary click.
bool dom_row_cell(const char* id, float x0, float x1, float y0) {
  // Each cell sets its own position, because ImGui would otherwise put the next item on a new
  // line.
  ImGui::SetCursorScreenPos(ImVec2(x0, y0));
  // ImGui does not accept an invisible button of zero width, hence the minimum of one point.
  return ImGui::InvisibleButton(id, ImVec2(std::max(x1 - x0, 1.0f), kDomRowHeight));
}

}  // namespace

// Adds at most one request to out per call and returns true when it did, so the caller knows to
// close its popup.
bool dom_level_alert_items(const ui::ThemeColors& c, ui::Language lang, double price, const LevelAlertData& level,
                           std::vector<LadderAlertRequest>& out) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 240.0f);
  // ImGui hides what follows ## but counts it in the item's id, so the three entries stay distinct
  // even if two translations read alike.
  const std::string touch =
      fmt::format("{} @ {:.2f}##dom_alert_touch", ui::tr_text("Alert when price touches level", lang), price);
  const std::string depth =
      fmt::format("{} {:.2f}##dom_alert_depth", ui::tr_text("Alert when depth drops below", lang), level.half_level);
  const std::string wall = fmt::format("{} (\xE2\x89\xA5 {:.2f})##dom_alert_wall",
                                       ui::tr_text("Alert when wall appears here", lang), level.wall_threshold);
  ui::text_at_size(ui::tr_text("Create alert from level", lang), 10.5f, c.text2);
  ImGui::Separator();
  if (ImGui::Selectable(touch.c_str(), false, 0, ImVec2(w, 0))) {
    // The fields are kind, side, price and quantity; a price touch has no quantity. The two depth
    // entries send the unrounded threshold, while their labels show two decimals.
    out.push_back({0, level.side, price, 0});
    return true;
  }
  if (ImGui::Selectable(depth.c_str(), false, 0, ImVec2(w, 0))) {
    out.push_back({1, level.side, price, level.half_level});
    return true;
  }
  if (ImGui::Selectable(wall.c_str(), false, 0, ImVec2(w, 0))) {
    out.push_back({2, level.side, price, level.wall_threshold});
    return true;
  }
  return false;
}

// Places the invisible hit areas first, because the painting depends on their hover state, then
// paints from back to front. Alert requests, the popup target and the hold go out through the
// references; an order or a cancel is only reported in the result, for the caller to carry out.
LadderRowOutput dom_ladder_row(const LadderRowInput& in, std::vector<LadderAlertRequest>& alert_requests,
                               std::optional<AlertMenuTarget>& menu_target, PriceHoldState& hold) {
  const ui::ThemeColors& t = in.theme;
  const DomColors& col = in.colors;
  const double price = in.row.price;
  const float x0 = ImGui::GetCursorScreenPos().x, y0 = ImGui::GetCursorScreenPos().y;
  // The cell edges from left to right. At base width and x0 = 0 they are 46, 124, 210, 288 and
  // 334.
  const float x1 = x0 + in.columns.w[0], x2 = x1 + in.columns.w[1], x3 = x2 + in.columns.w[2],
              x4 = x3 + in.columns.w[3], x5 = x4 + in.columns.w[4];
  const float y1 = y0 + kDomRowHeight, cy = (y0 + y1) / 2;

  // Row comparisons go through row keys: computed prices (100.10000000000001) never equal the
  // book's best prices bit for bit.
  const std::int64_t key = dom_row_key(price, in.tick);
  const DomRowMarks marks = dom_row_marks(price, in.best_bid, in.best_ask, in.tick);
  const bool spread_row = marks.spread;
  const bool best_bid_row = marks.best_bid;
  const bool best_ask_row = marks.best_ask;
  // False when the own column is hidden, and then a click on the cell asks for a new order instead
  // of a cancel.
  const bool buy_own = in.show_own_column && in.own && in.own->buy > 0;
  const bool sell_own = in.show_own_column && in.own && in.own->sell > 0;

  // Ids come from the row key, not the row's index, so a press or an open menu stays with its
  // price when the ladder scrolls. PushID takes an int, so the 64-bit key goes in as two parts;
  // keys exactly 2^31 apart share the low part and differ in the high one.
  ImGui::PushID(static_cast<int>(key & 0x7fffffff));
  ImGui::PushID(static_cast<int>(key >> 31));
  const bool buy_clicked = dom_row_cell("dom_buy", x0, x1, y0);
  // Hover, active and popup queries refer to the last item placed, so each has to come before the
  // next cell is added.
  const bool buy_hovered = ImGui::IsItemHovered();
  if (buy_hovered)
    ImGui::SetTooltip("%s", std::string(ui::tr_text(buy_own ? "Click to cancel your buy orders at this price"
                                                            : "BUY limit at this price",
                                                    in.language))
                                .c_str());
  dom_row_cell("dom_price", x2, x3, y0);  // a press, a hold and a secondary click, never a plain click
  const bool price_active = ImGui::IsItemActive();
  // While the button is down, the pressed item blocks hover on others. The flag lifts that, so a
  // hold dragged to another row is seen there.
  const bool price_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // Worked out whether or not the menu is open, because the hold further down uses it as well.
  const LevelAlertData level = dom_level_alert_data(in.row, in.best_bid, in.best_ask, in.largest, in.tick);
  // Attaches to the price cell just placed and opens on a secondary click, so it has to stay
  // between the price and sell cells.
  if (ImGui::BeginPopupContextItem("dom_price_menu")) {
    if (dom_level_alert_items(t, in.language, price, level, alert_requests)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  const bool sell_clicked = dom_row_cell("dom_sell", x4, x5, y0);
  const bool sell_hovered = ImGui::IsItemHovered();
  if (sell_hovered)
    ImGui::SetTooltip("%s", std::string(ui::tr_text(sell_own ? "Click to cancel your sell orders at this price"
                                                             : "SELL limit at this price",
                                                    in.language))
                                .c_str());
  ImGui::PopID();
  ImGui::PopID();
  // Puts the next row directly below this one, without ImGui's item spacing.
  ImGui::SetCursorScreenPos(ImVec2(x0, y1));

  // Press and hold on the price cell opens the level-alert popup.
  const bool held_here =
      ImGui::IsMouseDown(ImGuiMouseButton_Left) && price_hovered && (price_active || in.hold_in_progress);
  // Called for each row drawn, held or not, because the call that reports not held is what ends a
  // hold. GetTime is in seconds, matching the half-second limit in dom_hold_step.
  if (dom_hold_step(hold, price, held_here, ImGui::GetTime()))
    // The popup's corner sits under the pointer, so letting go of the hold does not dismiss it.
    menu_target = AlertMenuTarget{
        price, ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y, level.level_size, in.largest, level.side};

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Tested by coordinates because the two size cells have no hit area of their own. The right and
  // bottom edges are excluded, so a pointer on the border between two rows lights only the lower
  // one.
  const bool row_hovered = ImGui::IsWindowHovered() && mouse.x >= x0 && mouse.x < x5 && mouse.y >= y0 && mouse.y < y1;
  if (in.index % 2 == 0) dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x5, y1), dom_row_at(t.bg2, 24));
  // The draw list paints in call order: stripe, spread band and hover tint go first so that cells,
  // bars and text cover them.
  if (spread_row)
    dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x5, y1), dom_row_at(col.spread_band, in.last_trade_row ? 36 : 24));
  if (row_hovered) dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x5, y1), dom_row_at(t.accent, 18));
  // Hover outranks own orders, which outrank the faint idle fill; the sell cell follows the same
  // order.
  dl->AddRectFilled(ImVec2(x0 + 2, y0 + 1.5f), ImVec2(x1 - 2, y1 - 1.5f),
                    dom_row_at(col.buy_cell, buy_hovered ? 58
                                             : buy_own   ? 44
                                                         : 14),
                    3.0f);
  dl->AddRectFilled(ImVec2(x4 + 2, y0 + 1.5f), ImVec2(x5 - 2, y1 - 1.5f),
                    dom_row_at(col.sell_cell, sell_hovered ? 58
                                              : sell_own   ? 44
                                                           : 14),
                    3.0f);
  // The hint appears only where a click would place an order; over own orders the cell reads CXL
  // instead.
  if (buy_hovered && !buy_own)
    dom_row_text_centred(dl, x0, x1, cy, "BUY", 9.0f, col.buy_cell, FontFamily::Proportional);
  if (sell_hovered && !sell_own)
    dom_row_text_centred(dl, x4, x5, cy, "SELL", 9.0f, col.sell_cell, FontFamily::Proportional);

  // The bar is inset by 4 points on each side, so a 78 point cell leaves a track of 70.
  const float track_w = std::max(x2 - x1 - 8, 0.0f);
  // Rows inside the spread show no size even if the book reports one.
  if (in.row.bid_size > 0 && !spread_row) {
    dl->AddRectFilled(ImVec2(x1 + 4, y0 + 3), ImVec2(x2 - 4, y1 - 3), dom_row_at(col.bid_bar, 12), 3.0f);
    // A size of 25 against a largest of 100 fills 17.5 of 70 points. The size is above zero here,
    // so a largest of 0 gives infinity, which the clamp turns into a full bar and not NaN.
    const float w = track_w * static_cast<float>(std::clamp(in.row.bid_size / in.largest, 0.0, 1.0));
    // Anchored at the right edge, so bid bars grow leftwards away from the price; ask bars mirror
    // this from their left edge.
    dl->AddRectFilled(ImVec2(x2 - 4 - w, y0 + 3), ImVec2(x2 - 4, y1 - 3), dom_row_at(col.bid_bar, col.bar_alpha), 3.0f);
    dom_row_text_right(dl, x2 - 8, cy, dom_size_text(in.row.bid_size), 10.5f,
                       best_bid_row ? col.best_bid_text : t.text1, FontFamily::Monospace);
  }
  // The price cell.
  const Color cell_fill = in.last_trade_row ? kit::at_alpha(col.last_trade, 58)
                          : spread_row      ? kit::at_alpha(col.spread_band, 30)
                                            : kit::at_alpha(t.bg0, 150);
  dl->AddRectFilled(ImVec2(x2 + 1.5f, y0 + 1), ImVec2(x3 - 1.5f, y1 - 1), ui::im(cell_fill), 3.0f);
  // The first match wins: last trade, then best bid, then best ask. A row that is several of these
  // at once shows one border, though the edge strips further down can still mark both best prices.
  const Color cell_border = in.last_trade_row ? kit::at_alpha(col.last_trade, 210)
                            : best_bid_row    ? kit::at_alpha(col.best_bid_text, 170)
                            : best_ask_row    ? kit::at_alpha(col.best_ask_text, 170)
                                              : kit::at_alpha(t.border1, 95);
  dl->AddRect(ImVec2(x2 + 1.5f, y0 + 1), ImVec2(x3 - 1.5f, y1 - 1), ui::im(cell_border), 3.0f, 0, 1.0f);
  Color price_color = in.last_trade_row ? kit::rgba(255, 255, 255)
                      : best_bid_row    ? col.best_bid_text
                      : best_ask_row    ? col.best_ask_text
                      : spread_row      ? t.text2
                                        : t.text1;
  // A stale book's prices are not live: they are greyed.
  if (in.stale) price_color = t.text3;
  dom_row_text_centred(dl, x2, x3, cy, dom_price_text(price), 11.0f, price_color, FontFamily::Monospace);
  if (in.alert_count > 0) {
    const float bx = x3 - 8, by = cy - 1;
    const ImU32 mark = ui::im(col.last_trade);
    dl->AddRectFilled(ImVec2(bx - 3.5f, by - 3.5f), ImVec2(bx + 3.5f, by + 3.5f), mark, 2.0f);
    dl->AddLine(ImVec2(bx - 4, cy + 3), ImVec2(bx + 4, cy + 3), mark, 1.2f);
    dl->AddCircleFilled(ImVec2(bx, cy + 5), 1.2f, mark);
    // A single alert shows the mark alone. From two on the count stands to its left, held to two
    // digits: 150 alerts read 99.
    if (in.alert_count >= 2)
      dom_row_text_right(dl, x3 - 16, by, fmt::format("{}", std::min<std::uint32_t>(in.alert_count, 99)), 8.5f,
                         col.last_trade, FontFamily::Monospace);
  }
  if (in.row.ask_size > 0 && !spread_row) {
    dl->AddRectFilled(ImVec2(x3 + 4, y0 + 3), ImVec2(x4 - 4, y1 - 3), dom_row_at(col.ask_bar, 12), 3.0f);
    const float w =
        std::max(x4 - x3 - 8, 0.0f) * static_cast<float>(std::clamp(in.row.ask_size / in.largest, 0.0, 1.0));
    dl->AddRectFilled(ImVec2(x3 + 4, y0 + 3), ImVec2(x3 + 4 + w, y1 - 3), dom_row_at(col.ask_bar, col.bar_alpha), 3.0f);
    dom_row_text_left(dl, x3 + 8, cy, dom_size_text(in.row.ask_size), 10.5f, best_ask_row ? col.best_ask_text : t.text1,
                      FontFamily::Monospace);
  }
  // Solid fills over the faint ones painted earlier. Each side is tested separately, since a row
  // can hold buy and sell orders at once.
  if (in.show_own_column && in.own) {
    if (in.own->buy > 0) {
      dl->AddRectFilled(ImVec2(x0 + 4, y0 + 2.5f), ImVec2(x1 - 4, y1 - 2.5f), ui::im(col.buy_cell), 3.0f);
      dom_row_text_centred(dl, x0, x1, cy, buy_hovered ? std::string("CXL") : dom_size_text(in.own->buy), 9.5f,
                           kit::rgba(255, 255, 255), FontFamily::Monospace);
    }
    if (in.own->sell > 0) {
      dl->AddRectFilled(ImVec2(x4 + 4, y0 + 2.5f), ImVec2(x5 - 4, y1 - 2.5f), ui::im(col.sell_cell), 3.0f);
      dom_row_text_centred(dl, x4, x5, cy, sell_hovered ? std::string("CXL") : dom_size_text(in.own->sell), 9.5f,
                           kit::rgba(255, 255, 255), FontFamily::Monospace);
    }
  }
  // The strips sit on the outer edge of the bid and ask cells and are painted after the bars, so a
  // full bar cannot hide them.
  if (best_bid_row) dl->AddRectFilled(ImVec2(x1, y0 + 2), ImVec2(x1 + 3, y1 - 2), ui::im(col.best_bid_text), 1.0f);
  if (best_ask_row) dl->AddRectFilled(ImVec2(x4 - 3, y0 + 2), ImVec2(x4, y1 - 2), ui::im(col.best_ask_text), 1.0f);
  // Painted after the text, so the line crosses the whole row on top of prices and sizes.
  if (in.last_trade_row) dl->AddLine(ImVec2(x0 + 3, cy), ImVec2(x5 - 3, cy), dom_row_at(col.last_trade, 180), 1.0f);
  for (float x : {x1, x2, x3, x4}) dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), dom_row_at(t.border1, 88), 1.0f);
  dl->AddLine(ImVec2(x0 + 4, y1), ImVec2(x5 - 4, y1), dom_row_at(t.border0, 64), 1.0f);

  LadderRowOutput out;
  out.price = price;
  // The cells do not overlap, so one click reaches one of them. What the row shows decides its
  // meaning: with own orders on that side it cancels, otherwise it places a limit order. Without a
  // click the action keeps its default.
  if (buy_clicked)
    out.action = buy_own ? LadderRowAction::CancelAtPrice : LadderRowAction::BuyLimit;
  else if (sell_clicked)
    out.action = sell_own ? LadderRowAction::CancelAtPrice : LadderRowAction::SellLimit;
  return out;
}

}  // namespace korvane::windows
