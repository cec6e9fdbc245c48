/*
 * Draws the chart's right-click menu and its three submenus, one pass per frame, and records what
 * the user picked. The target in ContextMenuEnv decides which rows appear: chart, indicator,
 * drawing or order. Picks with trading or drawing effects go into env.choice as ids, prices or
 * flags for the caller to carry out, while window flags, overlays and the pending link group are
 * written straight to the chart state. Clickable rows go through menu_item, which lays out with
 * row_rect and paints with paint_menu_row. Rows that lead to a submenu report hover and rectangle
 * instead of a click, and the submenu bodies are drawn by separate calls.
 */
#include "korvane-app/chart/toolbar/context_menu.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/drawing/display_name.h"
#include "korvane-app/drawing/shape.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::chart::toolbar {

namespace {

using ui::Icon;
constexpr ui::Color kWhite{255, 255, 255, 255};

// Copies the translation into a std::string so that callers can join it with + and pass c_str() to
// tooltips.
std::string menu_text(std::uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

// Screen rectangle and mouse state of one row in this frame. `clicked` stays false for rows laid
// out without a button.
struct RowHit {
  ImVec2 min, max;
  bool hovered = false, clicked = false;
};

// Reserves a w x h row at the layout cursor and moves the cursor past it; painting is left to the
// caller. With `click` the id must be unique within the current ImGui id scope, since all rows
// share the "##row" button name below it.
RowHit row_rect(std::string_view id, float w, float h, bool click) {
  RowHit r;
  r.min = ImGui::GetCursorScreenPos();
  ImGui::PushID(id.data(), id.data() + id.size());
  if (click)
    r.clicked = ImGui::InvisibleButton("##row", ImVec2(w, h));
  else
    ImGui::Dummy(ImVec2(w, h));
  ImGui::PopID();
  // Reads the item just submitted, so no other item may come between it and the button or Dummy.
  // The flag keeps hover working while another popup, such as an open submenu, would otherwise
  // block it.
  r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup);
  r.max = ImVec2(r.min.x + w, r.min.y + h);
  return r;
}

// `cy` is the vertical centre of the text, not its top: a text 12 high at cy 50 starts at 44.
void left_text(ImDrawList* dl, float x, float cy, std::string_view t, float size, ui::Color c) {
  const ImVec2 s = ui::measure_text(t, size);
  ui::paint_text(dl, ImVec2(x, cy - s.y * 0.5f), t, size, c);
}
// `x` is the right edge here; the measured width is subtracted so that the text ends there.
void right_text(ImDrawList* dl, float x, float cy, std::string_view t, float size, ui::Color c) {
  const ImVec2 s = ui::measure_text(t, size);
  ui::paint_text(dl, ImVec2(x - s.x, cy - s.y * 0.5f), t, size, c);
}

ui::Color times_linear(ui::Color c, float k) { return kit::fade(c, k); }

// Short code for the order header row, the same in every language.
std::string_view order_type_code(trading::OrderType t) {
  using T = trading::OrderType;
  switch (t) {
    case T::Market:
      return "MKT";
    case T::Limit:
      return "LMT";
    case T::Stop:
      return "STP";
    case T::StopLimit:
      return "STP-L";
    case T::TakeProfit:
      return "TP";
    case T::TakeProfitLimit:
      return "TP-L";
    case T::TrailingStop:
      return "TRL";
  }
  // Reached only by a value outside the cases above; the header then still has something to show.
  return "?";
}

// The limit price wins over the stop price, so a stop-limit order with limit 101 and stop 100
// gives 101. An order with neither gives 0.0, which order_entries replaces for market orders
// before it compares prices.
double order_price(const trading::SimOrder& o) { return o.price ? *o.price : o.stop_price ? *o.stop_price : 0.0; }

// The symbol's last price: the account's, else the chart's own last close.
std::optional<double> last_price_of(const ContextMenuEnv& env) {
  if (!env.account) return std::nullopt;
  auto it = env.account->last_prices.find(env.chart->view.symbol);
  if (it == env.account->last_prices.end()) return std::nullopt;
  return it->second;
}

// Offers orders at the price under the pointer. With a position in this instrument the rows are
// exits for it; with none they are entry orders. Nothing is placed here: the pick is stored in the
// choice.
void chart_trading_entries(ContextMenuEnv& env, ui::Language lang) {
  const ui::ThemeColors& th = *env.theme;
  ContextMenuChoice& c = *env.choice;
  if (!env.price) return;
  const auto m = last_price_of(env);
  // The side of the last price decides which order kinds make sense, so without one the whole
  // section, separator included, is left out.
  if (!m) return;
  const double p = *env.price;
  const std::string pt = price_text(env.chart->view.symbol, p);
  bool any = false;
  // Pointers into the account's own positions. They hold because nothing in this function changes
  // the account.
  std::vector<const trading::SimPosition*> mine;
  for (const auto& pos : env.account->positions)
    if (market::same_instrument(pos.symbol, env.chart->view.symbol)) mine.push_back(&pos);
  if (!mine.empty()) {
    for (const trading::SimPosition* pos : mine) {
      const bool is_long = pos->side == trading::Side::Buy;
      // At exactly the last price a level is neither profit nor loss, so the position gets no row.
      // The entry order branches below are skipped as well, because they need `mine` to be empty.
      if (p == *m) continue;
      // With the last price at 100, a click at 105 is a take-profit for a long and a stop-loss for
      // a short; a click at 95 is the reverse.
      const bool take_profit = is_long ? p > *m : p < *m;
      const std::string cap = menu_text(take_profit ? 773 : 774, lang) + " " + pt + "  \u2014 " +
                              menu_text(is_long ? 170 : 171, lang) + " " + qty_text(pos->quantity);
      // menu_item uses the caption as its id, and two positions of equal side and size have the
      // same caption. The address of each position's id keeps their buttons apart.
      ImGui::PushID(&pos->id);
      if (menu_item(th, Icon::Flag, cap, "", take_profit ? th.bull : th.bear)) {
        (take_profit ? c.position_take_profit : c.position_stop_loss) = IdPrice{pos->id, p};
        c.close_menu = true;
      }
      ImGui::PopID();
      any = true;
    }
  } else if (p > *m) {
    // Above the market a buy has to be a stop and a sell a limit; the branch for lower prices
    // swaps the two. With the last price at 100, a click at 105 offers buy stop and sell limit, a
    // click at 95 buy limit and sell stop, and a click at 100 neither.
    if (menu_item(th, Icon::TrendLine, menu_text(775, lang) + " " + pt, "", th.bull))
      c.buy_stop_at = p, c.close_menu = true;
    if (menu_item(th, Icon::Short, menu_text(778, lang) + " " + pt, "", th.bear))
      c.sell_limit_at = p, c.close_menu = true;
    any = true;
  } else if (p < *m) {
    if (menu_item(th, Icon::Long, menu_text(777, lang) + " " + pt, "", th.bull))
      c.buy_limit_at = p, c.close_menu = true;
    if (menu_item(th, Icon::TrendLine, menu_text(776, lang) + " " + pt, "", th.bear))
      c.sell_stop_at = p, c.close_menu = true;
    any = true;
  }
  // `any` prevents a stray line at the top of the menu when no trading row was drawn.
  if (any) menu_separator(th);
}

// Overlay section: caption, one row per overlay, "Remove all overlays" from two on.
void overlay_section(ContextMenuEnv& env, ui::Language lang) {
  const ui::ThemeColors& th = *env.theme;
  auto& overlays = env.chart->view.studies.overlays;
  if (overlays.empty()) return;
  ImGui::Dummy(ImVec2(0, 2));
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(184, ImGui::GetFrameHeight()));
    ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x + 8, at.y), menu_text(386, lang), 9.5f, th.text2);
  }
  ImGui::Dummy(ImVec2(0, 1));
  // The rows are drawn from copies and the clicks are queued, so the overlay list does not change
  // while it is being walked.
  struct Copy {
    std::string symbol;
    std::uint32_t id;
    bool line_on_top;
  };
  std::vector<Copy> rows;
  for (const auto& o : overlays) rows.push_back({o.symbol, o.id, o.line_over_chart});
  enum class Act { SetBoth, SetTop, Remove };
  std::vector<std::pair<Act, std::uint32_t>> actions;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Copy& o = rows[i];
    // The buttons have the same names in every row; the row index tells them apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight(), cy = at.y + h * 0.5f;
    // Everything in the row is placed by hand from its left edge: dot at 8, symbol from 20 to 94,
    // mode buttons at 94 and 160, remove cross from 226 to 242. The row therefore reaches beyond
    // the 184 of the plain rows.
    float x = at.x + 8;
    dl->AddCircleFilled(ImVec2(x + 4, cy), 4.0f, ui::im(overlay_colour(o.symbol)));
    x += 12;
    // A long symbol is cut at 74 points so that it can't run into the mode buttons.
    dl->PushClipRect(ImVec2(x, at.y), ImVec2(x + 74, at.y + h), true);
    left_text(dl, x, cy, o.symbol, 10.0f, th.text1);
    dl->PopClipRect();
    x += 74;
    for (int mode = 0; mode < 2; ++mode) {
      // Exactly one of the two buttons is lit: mode 0 when line_on_top is false, mode 1 when it is
      // true.
      const bool sel = (mode == 1) == o.line_on_top;
      ImGui::SetCursorScreenPos(ImVec2(x, cy - 8));
      ImGui::PushID(mode);
      const bool click = ImGui::InvisibleButton("##mode", ImVec2(64, 16));
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::PopID();
      const ImVec2 a(x, cy - 8), b(x + 64, cy + 8);
      dl->AddRectFilled(a, b, ui::im(sel ? times_linear(th.accent, 0.3f) : th.bg2), 3.0f);
      dl->AddRect(a, b, ui::im(sel ? th.accent : th.border0), 3.0f, 0, 1.0f);
      const std::string cap = menu_text(mode == 0 ? 384 : 385, lang);
      const ImVec2 ts = ui::measure_text(cap, 9.0f);
      ui::paint_text(dl, ImVec2(x + (64 - ts.x) * 0.5f, cy - ts.y * 0.5f), cap, 9.0f, sel ? th.text0 : th.text2);
      if (click) actions.push_back({mode == 0 ? Act::SetBoth : Act::SetTop, o.id});
      x += 66;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, cy - 8));
    const bool remove = ImGui::InvisibleButton("##remove_overlay", ImVec2(16, 16));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip("%s", menu_text(389, lang).c_str());
    }
    ui::paint_icon(dl, ImVec2(x + 2, cy - 6), ImVec2(x + 14, cy + 6), Icon::Close, hovered ? th.bear : th.text2);
    if (remove) actions.push_back({Act::Remove, o.id});
    ImGui::PopID();
    // The hand-placed buttons have moved the layout cursor, so it goes back to the row's left
    // edge, one row down. The Dummy then adds a gap of one point and gives ImGui an item after the
    // move.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h));
    ImGui::Dummy(ImVec2(184, 1));
  }
  // Actions name overlays by id because an erase shifts the indices. The menu stays open after
  // these, unlike after "remove all".
  for (const auto& [act, id] : actions) {
    if (act == Act::Remove) {
      // `id = id` makes a real variable for the lambda, since capturing a structured binding
      // directly is not allowed before C++20.
      overlays.erase(std::remove_if(overlays.begin(), overlays.end(), [id = id](const auto& o) { return o.id == id; }),
                     overlays.end());
    } else {
      auto it = std::find_if(overlays.begin(), overlays.end(), [id = id](const auto& o) { return o.id == id; });
      // The lookup can miss if an earlier action in the queue removed the overlay.
      if (it != overlays.end()) it->line_over_chart = act == Act::SetTop;
    }
  }
  // The count is taken after the queued removals: going from two overlays to one hides this row in
  // the same frame.
  if (overlays.size() >= 2 && menu_item(th, Icon::More, menu_text(387, lang), "", th.bear)) {
    overlays.clear();
    env.choice->close_menu = true;
  }
  ImGui::Dummy(ImVec2(0, 2));
}

// The Sync row: status dot, caption and the strip of the no-link cross and the five groups.
void sync_row(ContextMenuEnv& env, ui::Language lang) {
  const ui::ThemeColors& th = *env.theme;
  ChartViewState& st = env.chart->view;
  // The row itself is not clickable; only the six cells placed over its right part are.
  const RowHit row = row_rect("sync_row", 184, 22, false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = (row.min.y + row.max.y) * 0.5f;
  const ImVec2 dot(row.min.x + 18, cy);
  if (st.link_group) {
    const std::uint8_t g = *st.link_group;
    // A group number outside 1 to 5 gets a neutral grey instead of being passed to
    // link_group_color.
    const ui::Color c = g >= 1 && g <= 5 ? linking::link_group_color(g) : ui::Color{160, 160, 160, 255};
    // Makes the rim 30% brighter than the fill, capped so the byte can't wrap: 100 becomes 130,
    // while 200 would be 260 and stays at 255.
    auto lift = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * 1.3f)); };
    dl->AddCircleFilled(dot, 5.0f, ui::im(c));
    dl->AddCircle(dot, 5.0f, ui::im(ui::Color{lift(c.r), lift(c.g), lift(c.b), c.a}), 0, 1.0f);
  } else {
    dl->AddCircle(dot, 5.0f, ui::im(th.text2), 0, 1.5f);
    dl->AddCircleFilled(dot, 2.0f, ui::im(th.text2));
  }
  left_text(dl, row.min.x + 36, cy, "Sync", 11.5f, th.text0);
  // Six cells of 18 take 108 points, which leaves a margin of 8 on the right. In a row of 184 the
  // strip starts at 68, with cell centres from 77 to 167.
  const float x0 = row.max.x - 116;
  // The cells move the layout cursor back into the row, so the position below the row is kept here
  // and restored after the loop. The closing Dummy of chart_context_menu is the item that follows
  // the restore.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  for (int cell = 0; cell <= 5; ++cell) {
    const float cx = x0 + 9 + 18.0f * static_cast<float>(cell);
    const ImVec2 a(cx - 9, cy - 11);
    ImGui::SetCursorScreenPos(a);
    // The salt puts the cells in an id scope of their own for each env.salt value; the cell number
    // then separates the six.
    ImGui::PushID(static_cast<int>(env.salt));
    ImGui::PushID(cell);
    const bool click = ImGui::InvisibleButton("##link_cell", ImVec2(18, 22));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool selected = cell > 0 && st.link_group && *st.link_group == cell;
    if (hovered || selected)
      dl->AddRectFilled(ImVec2(a.x + 2, a.y + 2), ImVec2(a.x + 16, a.y + 20), IM_COL32(69, 69, 69, 15), 3.0f);
    if (cell == 0) {
      dl->AddCircle(ImVec2(cx, cy), 7.0f, ui::im(st.link_group ? th.text2 : kWhite), 0, 1.5f);
      const ImU32 x = IM_COL32(130, 130, 140, 255);
      dl->AddLine(ImVec2(cx - 3.5f, cy - 3.5f), ImVec2(cx + 3.5f, cy + 3.5f), x, 1.5f);
      dl->AddLine(ImVec2(cx + 3.5f, cy - 3.5f), ImVec2(cx - 3.5f, cy + 3.5f), x, 1.5f);
      if (hovered) ImGui::SetTooltip("%s", menu_text(712, lang).c_str());
      if (click) {
        // An empty optional asks for no group. Only the pending value is written, so the dot and
        // the strip go on showing st.link_group until that changes.
        st.pending_link_group = std::optional<std::uint8_t>();
        env.choice->close_menu = true;
      }
    } else {
      const ui::Color c = linking::link_group_color(static_cast<std::uint8_t>(cell));
      dl->AddCircleFilled(ImVec2(cx, cy), 7.0f, ui::im(selected ? c : times_linear(c, 0.7f)));
      if (selected) dl->AddCircle(ImVec2(cx, cy), 8.5f, ui::im(kWhite), 0, 1.5f);
      if (hovered) ImGui::SetTooltip("%s %d", menu_text(713, lang).c_str(), cell);
      if (click) {
        st.pending_link_group = std::optional<std::uint8_t>(static_cast<std::uint8_t>(cell));
        env.choice->close_menu = true;
      }
    }
  }
  ImGui::SetCursorScreenPos(after);
}

// Rows for a click on the chart itself. Most picks fill the choice, but the rows that open a
// window set its flag in w.menus directly. In both cases close_menu is set too.
void chart_entries(ContextMenuEnv& env, ui::Language lang) {
  const ui::ThemeColors& th = *env.theme;
  ContextMenuChoice& c = *env.choice;
  ChartWindowState& w = *env.chart;
  chart_trading_entries(env, lang);
  // The price rows need a price under the pointer; unlike the trading rows, the alerts need
  // neither an account nor a last price.
  if (env.price) {
    const std::string pt = price_text(env.chart->view.symbol, *env.price);
    if (menu_item(th, Icon::Alert, menu_text(437, lang) + " " + pt, "", th.bull))
      c.alert_above = *env.price, c.close_menu = true;
    if (menu_item(th, Icon::Alert, menu_text(438, lang) + " " + pt, "", th.bear))
      c.alert_below = *env.price, c.close_menu = true;
    menu_separator(th);
  }
  if (menu_item(th, Icon::Settings, menu_text(381, lang), "", th.text0)) c.add_indicator = true, c.close_menu = true;
  if (menu_item(th, Icon::More, menu_text(383, lang), "", th.text0)) {
    w.menus.overlay_pair_window_open = true;
    w.menus.overlay_pair_window_init = true;
    c.close_menu = true;
  }
  overlay_section(env, lang);
  // A submenu row is read by hover: the flag and the rectangle are rewritten on every frame this
  // menu is drawn, so they describe the current frame only.
  std::tie(c.drawings_row_hovered, c.drawings_row_rect) = submenu_row(th, Icon::TrendLine, menu_text(1348, lang));
  std::tie(c.view_row_hovered, c.view_row_rect) = submenu_row(th, Icon::Settings, menu_text(1349, lang));
  menu_separator(th);
  if (menu_item(th, Icon::Settings, menu_text(400, lang), "", th.text0)) {
    w.menus.chart_settings_open = true;
    // Resets the tab, so the settings window doesn't come up on the one used last.
    w.settings_tab = 0;
    c.close_menu = true;
  }
  // The type test comes first, so on other chart types the row is neither drawn nor laid out.
  if (is_chart_type(w.view.chart_type, chart_types::ChartType::Footprint) &&
      menu_item(th, Icon::Settings, menu_text(401, lang), "", th.text0)) {
    w.menus.indicator_picker_open = true;
    // Clears the earlier selection so the picker doesn't open on an indicator chosen before.
    w.view.studies.selected_indicator.reset();
    c.close_menu = true;
  }
  std::tie(c.templates_row_hovered, c.templates_row_rect) = submenu_row(th, Icon::ObjectTree, menu_text(405, lang));
  menu_separator(th);
  sync_row(env, lang);
}

// The indicator may have gone while its menu is open. The rows are then still drawn, with a
// general title and as if it were visible, and the picks still carry the id, so whoever handles
// them has to cope with an unknown one.
void indicator_entries(ContextMenuEnv& env, std::uint32_t id) {
  const ui::ThemeColors& th = *env.theme;
  ContextMenuChoice& c = *env.choice;
  const auto& list = env.chart->view.layout.indicators;
  auto it = std::find_if(list.begin(), list.end(), [id](const auto& i) { return i.id == id; });
  menu_section_header(th, it == list.end() ? std::string("Indicator") : indicator_short_label(it->params));
  menu_separator(th);
  const bool visible = it == list.end() || it->visible;
  // This pick is a plain flag, while the other three rows store the indicator's id.
  if (menu_item(th, Icon::Settings, "Settings\u2026", "", th.text0)) c.indicator_settings = true, c.close_menu = true;
  if (menu_item(th, visible ? Icon::Eye : Icon::EyeOff, visible ? "Hide" : "Show", "", th.text0))
    c.toggle_indicator = id, c.close_menu = true;
  if (menu_item(th, Icon::ObjectTree, "Duplicate", "", th.text0)) c.duplicate_indicator = id, c.close_menu = true;
  menu_separator(th);
  if (menu_item(th, Icon::Trash, "Remove", "", th.bear)) c.remove_indicator = id, c.close_menu = true;
}

// Works like indicator_entries: a drawing that is no longer in the list gets a general title, and
// its id is still reported.
void drawing_entries(ContextMenuEnv& env, const Uuid& id, ui::Language lang) {
  const ui::ThemeColors& th = *env.theme;
  ContextMenuChoice& c = *env.choice;
  const auto& d = env.chart->drawings;
  auto it = std::find_if(d.shapes.begin(), d.shapes.end(), [&](const auto& s) { return drawing::shape_id(s) == id; });
  menu_section_header(th, it == d.shapes.end()
                              ? std::string("Drawing")
                              : drawing::drawing_display_name(*it, symbol_tick_decimals(env.chart->view.symbol)));
  menu_separator(th);
  // Hidden and locked are not properties of the shape; they are lists of ids kept beside the
  // shapes.
  const bool hidden = std::find(d.hidden_ids.begin(), d.hidden_ids.end(), id) != d.hidden_ids.end();
  const bool locked = std::find(d.locked_ids.begin(), d.locked_ids.end(), id) != d.locked_ids.end();
  if (menu_item(th, Icon::Select, "Select", "", th.text0)) c.select_drawing = id, c.close_menu = true;
  if (menu_item(th, hidden ? Icon::EyeOff : Icon::Eye, hidden ? "Show" : "Hide", "", th.text0))
    c.toggle_drawing_hidden = id, c.close_menu = true;
  // The lock icon shows what the click will do, whereas the eye above shows the present state and
  // leaves the action to the caption.
  if (menu_item(th, locked ? Icon::Unlock : Icon::Lock, menu_text(locked ? 769 : 770, lang), "", th.text0))
    c.toggle_drawing_lock = id, c.close_menu = true;
  if (menu_item(th, Icon::ObjectTree, menu_text(771, lang), "", th.text0))
    c.duplicate_drawing = id, c.close_menu = true;
  menu_separator(th);
  if (menu_item(th, Icon::Trash, menu_text(772, lang), "Del", th.bear)) c.delete_drawing = id, c.close_menu = true;
}

void order_entries(ContextMenuEnv& env, const Uuid& id, ui::Language lang) {
  if (!env.account) return;
  const ui::ThemeColors& th = *env.theme;
  ContextMenuChoice& c = *env.choice;
  auto& orders = env.account->orders;
  auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.id == id; });
  // An order may be filled or cancelled while its menu is open. Without its record there is
  // nothing to show, so the menu stays empty.
  if (it == orders.end()) return;
  const trading::SimOrder& o = *it;
  const bool buy = o.side == trading::Side::Buy;
  const double r = order_price(o);
  {
    // Shows the quantity still open, never below zero: an order for 1 with 0.25 filled reads
    // 0.7500.
    const std::string head = menu_text(buy ? 764 : 768, lang) + " " + std::string(order_type_code(o.order_type)) +
                             "  " + qty_text(std::max(o.quantity - o.filled_qty, 0.0)) + " @ " +
                             price_text(env.chart->view.symbol, r);
    const RowHit row = row_rect("order_header", 184, 18, false);
    left_text(ImGui::GetWindowDrawList(), row.min.x + 8, (row.min.y + row.max.y) * 0.5f, head, 10.5f, th.text2);
  }
  menu_separator(th);
  // The quantity can be changed only before the first fill. The small tolerance treats rounding
  // residue as unfilled.
  if (o.filled_qty <= 1e-9) {
    if (menu_item(th, Icon::Settings, menu_text(779, lang) + "  (" + qty_text(o.quantity) + ")", "", th.text0)) {
      env.chart->menus.modify_qty_order_id = o.id;
      // Uses the shortest exact form instead of qty_text, so the edit box keeps every digit:
      // 0.123456 would turn into 0.1235 with four decimals.
      env.chart->menus.modify_qty_text = fmt::format("{}", o.quantity);
      c.close_menu = true;
    }
  } else {
    // The result is ignored on purpose of the row: it is dimmed text that explains the state, and
    // a click on it does nothing.
    menu_item(th, Icon::Settings, menu_text(780, lang), "", th.text3);
  }
  // Exits can't be attached to an order that is itself a take-profit, or to one that belongs to a
  // parent order.
  const bool bracketable = o.order_type != trading::OrderType::TakeProfit &&
                           o.order_type != trading::OrderType::TakeProfitLimit && !o.parent_id;
  if (bracketable && env.price) {
    const double p = *env.price;
    // A market order has no price of its own: the bracket side follows the symbol's current price.
    double ref = r;
    if (o.order_type == trading::OrderType::Market) {
      auto lp = env.account->last_prices.find(o.symbol);
      // With no last price the reference becomes the clicked price itself, so the test below fails
      // and no bracket row appears.
      ref = lp != env.account->last_prices.end() ? lp->second : p;
    }
    if (p != ref) {
      // For a buy limit at 100, a click at 110 offers a take-profit and a click at 95 a stop-loss;
      // for a sell the two are swapped.
      const bool take_profit = buy ? p > ref : p < ref;
      if (menu_item(th, Icon::Flag,
                    menu_text(take_profit ? 773 : 774, lang) + " " + price_text(env.chart->view.symbol, p), "",
                    take_profit ? th.bull : th.bear)) {
        (take_profit ? c.order_take_profit : c.order_stop_loss) = IdPrice{o.id, p};
        c.close_menu = true;
      }
    }
  }
  menu_separator(th);
  if (menu_item(th, Icon::Trash, menu_text(174, lang), "", th.bear)) c.cancel_order_id = o.id, c.close_menu = true;
}

}  // namespace

std::string price_text(std::string_view symbol, double p) { return feed::format_instrument_price(symbol, p, 2); }
// Always four decimals, so a quantity of 0.00004 is shown as 0.0000. For display only, not for
// text that is read back.
std::string qty_text(double q) { return fmt::format("{:.4f}", q); }

// The colour is computed from the symbol and not stored, so a symbol keeps its colour whatever the
// order of the overlays. With eight entries two symbols can share one, and reordering the palette
// recolours existing overlays.
ui::Color overlay_colour(std::string_view symbol) {
  static constexpr std::array<ui::Color, 8> kPalette{{{255, 152, 0, 255},
                                                      {0, 200, 220, 255},
                                                      {220, 80, 200, 255},
                                                      {160, 210, 60, 255},
                                                      {120, 120, 255, 255},
                                                      {255, 120, 120, 255},
                                                      {60, 180, 170, 255},
                                                      {230, 200, 60, 255}}};
  kit::SipHasher13 h;
  h.write_str(symbol);
  return kPalette[h.finish() % 8];
}

// The hover fill, icon and caption every menu row shares; returns the row's centre line.
float paint_menu_row(const ui::ThemeColors& theme, const RowHit& r, ui::Icon icon, std::string_view caption,
                     ui::Color colour) {
  // Only paints: the row must already be laid out by row_rect, and the layout cursor is left
  // alone. Hovering turns the caption white, whatever colour was passed.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(r.min, r.max, ui::im(theme.bg3));
  }
  const float cy = (r.min.y + r.max.y) * 0.5f;
  ui::paint_icon(dl, ImVec2(r.min.x + 7, cy - 7), ImVec2(r.min.x + 21, cy + 7), icon,
                 r.hovered ? theme.text0 : theme.text2);
  left_text(dl, r.min.x + 28, cy, caption, 10.5f, r.hovered ? kWhite : colour);
  return cy;
}

bool menu_item(const ui::ThemeColors& theme, ui::Icon icon, std::string_view caption, std::string_view shortcut,
               ui::Color colour, float width) {
  // A long caption ("Set Stop-Loss @ 42143.66 — Long 0.1000") widens its row and, through the
  // window's auto size, every row of the menu; the rows fill the width the menu has.
  float need = 28.0f + ui::measure_text(caption, 10.5f).x + 10.0f;
  // A caption 180 wide needs 28 + 180 + 10 = 218; a shortcut 20 wide adds 36, which makes 254.
  if (!shortcut.empty()) need += ui::measure_text(shortcut, 9.0f).x + 16.0f;
  width = std::max({width, need, ImGui::GetContentRegionAvail().x});
  // The caption doubles as the button id, so rows with equal captions in one menu need a PushID
  // around them. The shortcut is only text; no key is handled here.
  const RowHit r = row_rect(caption, width, 22, true);
  const float cy = paint_menu_row(theme, r, icon, caption, colour);
  if (!shortcut.empty()) right_text(ImGui::GetWindowDrawList(), r.max.x - 8, cy, shortcut, 9.0f, theme.text3);
  return r.clicked;
}

void menu_section_header(const ui::ThemeColors& theme, std::string_view caption) {
  const RowHit r = row_rect("section_header", 184, 18, false);
  left_text(ImGui::GetWindowDrawList(), r.min.x + 8, (r.min.y + r.max.y) * 0.5f, caption, 9.5f, theme.text3);
}

// Laid out without a button, so it never reports a click. The returned rectangle, in screen
// coordinates, tells the caller where the row is.
std::pair<bool, Rect> submenu_row(const ui::ThemeColors& theme, ui::Icon icon, std::string_view caption) {
  const RowHit r = row_rect(caption, 184, 22, false);
  const float cy = paint_menu_row(theme, r, icon, caption, theme.text0);
  right_text(ImGui::GetWindowDrawList(), r.max.x - 8, cy, "\u203A", 11.5f, r.hovered ? kWhite : theme.text2);
  return {r.hovered, Rect{r.min.x, r.min.y, r.max.x, r.max.y}};
}

// Takes 2 x pad + 1 points of height while the item spacing is zero, as it is in the menus here.
// `inset` shortens the line at both ends without changing the layout width.
void menu_separator(const ui::ThemeColors& theme, float width, float pad, float inset) {
  ImGui::Dummy(ImVec2(0, pad));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + inset, at.y), ImVec2(at.x + width - inset, at.y),
                                      ui::im(theme.border0), 1.0f);
  ImGui::Dummy(ImVec2(width, 1));
  ImGui::Dummy(ImVec2(0, pad));
}

void chart_context_menu(ContextMenuEnv& env) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  // Zero spacing makes the rows touch, so there is no dead strip between them. The push and pop
  // stay in this function, which lets the entry functions return early without unbalancing the
  // style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // Sets the menu's least width and its top margin.
  ImGui::Dummy(ImVec2(184, 4));
  if (std::holds_alternative<TargetChart>(env.target))
    chart_entries(env, lang);
  else if (auto* i = std::get_if<TargetIndicator>(&env.target))
    indicator_entries(env, i->id);
  else if (auto* d = std::get_if<TargetDrawing>(&env.target))
    drawing_entries(env, d->id, lang);
  else if (auto* o = std::get_if<TargetOrder>(&env.target))
    order_entries(env, o->id, lang);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopStyleVar();
}

void context_menu_entry(ContextMenuEnv& env) { chart_context_menu(env); }

void drawing_tools_submenu(ContextMenuEnv& env) {
  const ui::ThemeColors& th = *env.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ContextMenuChoice& c = *env.choice;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(184, 4));
  bool clicked = false;
  // One assignment sets both the tool's flag and `clicked`, which closes the menus below.
  if (menu_item(th, Icon::TrendLine, menu_text(391, lang), "T", th.text0)) c.tool_trend_line = clicked = true;
  if (menu_item(th, Icon::HorizontalLine, menu_text(392, lang), "H", th.text0)) c.tool_horizontal_line = clicked = true;
  if (menu_item(th, Icon::Rectangle, menu_text(393, lang), "R", th.text0)) c.tool_rectangle = clicked = true;
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopStyleVar();
  if (clicked) {
    c.close_menu = true;
    // The submenu has its own open flag, so asking for the main menu to close is not enough.
    env.chart->menus.drawings_submenu_open = false;
  }
}

void view_submenu(ContextMenuEnv& env) {
  const ui::ThemeColors& th = *env.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ContextMenuChoice& c = *env.choice;
  ChartWindowState& w = *env.chart;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(220, 4));
  bool clicked = false;
  // Binds a row to its field in the choice: a click sets that field and marks the submenu for
  // closing. The toggle fields mean "switch it", not the new state, which is why the captions are
  // picked from the current state.
  auto item = [&](Icon icon, const std::string& cap, std::string_view shortcut, bool& field) {
    if (menu_item(th, icon, cap, shortcut, th.text0, 220.0f)) field = clicked = true;
  };
  item(Icon::Settings, menu_text(w.view.viewport.auto_scale ? 394 : 395, lang), "", c.toggle_auto_scale);
  item(Icon::Measure, menu_text(396, lang), "Ctrl+D", c.fit_to_content);
  item(Icon::Redo, menu_text(397, lang), "", c.reset_to_latest);
  menu_separator(th, 220.0f);
  item(Icon::More, menu_text(w.view.viewport.volume_overlay ? 399 : 398, lang), "", c.toggle_volume);
  item(Icon::More, menu_text(w.show_trade_history ? 316 : 315, lang), "", c.toggle_trade_history);
  item(Icon::ObjectTree, menu_text(402, lang), "", c.toggle_object_tree);
  std::string range = menu_text(w.data.date_range_window_open ? 404 : 403, lang);
  // The star marks that a custom range is being shown, whether or not its window is open.
  if (w.menus.custom_range_shown) range += " *";
  item(Icon::Measure, range, "", c.toggle_date_range);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopStyleVar();
  if (clicked) {
    c.close_menu = true;
    w.menus.view_submenu_open = false;
  }
}

void templates_submenu(ContextMenuEnv& env) {
  const ui::ThemeColors& th = *env.theme;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ContextMenuChoice& c = *env.choice;
  ChartWindowState& w = *env.chart;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(220, 4));
  bool clicked = false;
  auto template_row = [&](std::string_view cap, bool active, std::size_t index) {
    // Every row here has the same name, so the index is the id; two templates with equal names
    // still get separate buttons.
    ImGui::PushID(static_cast<int>(index));
    const RowHit r = row_rect("template_row", 220, 28, true);
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (r.hovered) dl->AddRectFilled(r.min, r.max, ui::im(th.bg3));
    const float cy = (r.min.y + r.max.y) * 0.5f;
    left_text(dl, r.min.x + 14, cy, cap, 11.5f, r.hovered ? kWhite : active ? th.accent : th.text0);
    if (active) dl->AddCircleFilled(ImVec2(r.max.x - 12, cy), 3.0f, ui::im(th.accent));
    return r.clicked;
  };
  // The active template is known by name only, so templates with equal names are all marked. A
  // click reports the index, which is valid only for the same env.templates list.
  const auto& active = w.view.layout.active_template_name;
  for (std::size_t i = 0; i < env.templates.size(); ++i)
    if (template_row(env.templates[i], active && *active == env.templates[i], i)) c.apply_template = i, clicked = true;
  if (env.templates.empty()) {
    const RowHit r = row_rect("no_templates", 220, 28, false);
    left_text(ImGui::GetWindowDrawList(), r.min.x + 14, (r.min.y + r.max.y) * 0.5f, "No saved templates", 11.0f,
              th.text3);
  }
  menu_separator(th, 220.0f, 3.0f, 8.0f);
  // The two fixed rows use ids far above the template indices so that they don't clash with them.
  if (template_row(menu_text(406, lang), false, 100000)) c.save_template = clicked = true;
  // With no saved templates there is nothing to manage, so the row is left out.
  if (!env.templates.empty() && template_row(menu_text(407, lang), false, 100001)) c.manage_templates = clicked = true;
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopStyleVar();
  if (clicked) {
    c.close_menu = true;
    w.menus.templates_submenu_open = false;
  }
}

}  // namespace korvane::chart::toolbar
