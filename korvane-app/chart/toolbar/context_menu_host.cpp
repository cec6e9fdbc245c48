/*
 * Runs an open context menu for one frame and carries out what was picked in it.
 * chart_context_menu_actions fills a ContextMenuEnv, draws the menu and then its submenu, which
 * write into one ContextMenuChoice made afresh each frame. apply_context_menu_choice then edits
 * the chart's view, menu and drawing state, or pushes trading entries to the request sink. The
 * recorded menu request is cleared last, because drawing and applying both read its anchor; the
 * submenu flags live in ChartMenusState and carry over from frame to frame.
 */
#include "korvane-app/chart/toolbar/context_menu_host.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/drawing_tools/sidebar.h"
#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/toolbar/chart_menu_requests.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/shape.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::toolbar {

namespace {

// With no sink the request is dropped silently, and the caller gets no sign of it.
template <class R>
void raise(const ContextMenuHostInputs& in, R r) {
  if (in.requests) in.requests->push(std::move(r));
}

// The application's default order quantity; one that is not above 0 gives 0.01.
double chart_order_quantity(const ContextMenuHostInputs& in) {
  // NaN fails the comparison too, so it also gives 0.01.
  return in.order_quantity > 0 ? in.order_quantity : 0.01;
}

// A Limit or Stop order of the chart's symbol at the price the menu showed; nothing for a price
// that is not a finite one above 0.
void place_at_price(const ContextMenuHostInputs& in, const std::string& symbol, trading::Side side,
                    trading::OrderType type, double price) {
  // The finite test is needed beside the sign test: NaN <= 0 is false and infinity is above 0, so
  // both would pass the latter. An empty symbol places nothing either.
  if (!std::isfinite(price) || price <= 0 || symbol.empty()) return;
  panels::PlaceOrder p;
  p.from = docking::panel(docking::PanelKind::Chart, in.chart_id);
  p.entry = trading::new_order(symbol, side, chart_order_quantity(in), in.clock);
  // The type decides which field takes the price: a Limit at 101.5 sets entry.price, while a Stop
  // at 101.5 sets entry.stop_price. The other field stays as new_order left it.
  p.entry.order_type = type;
  (type == trading::OrderType::Limit ? p.entry.price : p.entry.stop_price) = price;
  raise(in, std::move(p));
}

// A pop-up window of the menu's frame style at `pos`; returns its rectangle.
template <class F>
ImRect menu_window(const char* id, ImVec2 pos, const ui::ThemeColors& theme, F&& body) {
  ImGui::SetNextWindowPos(pos);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  // The position, colours and style variables must be set before this call, since Begin reads them
  // for the window's place, frame and padding.
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  // Popped before the body runs, so the zero padding and the rounding don't reach windows opened
  // inside it. The counts must match the three variables and two colours pushed above.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Repeated each frame; as submenus are drawn after the menu, they end up above it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  body();
  // Read before End, after which the current window is a different one.
  const ImRect r = ImGui::GetCurrentWindow()->Rect();
  ImGui::End();
  return r;
}

}  // namespace

// The axes are tested separately, against a fixed 184 by 260 size rather than the drawn one. On a
// 1000 by 700 screen, a press at (820, 400) gives 820 + 184 = 1004 > 992, so x becomes 636; 400 +
// 260 = 660 is within 692, so y stays 400.
ImVec2 context_menu_origin(ImVec2 pos, ImVec2 screen) {
  ImVec2 out = pos;
  if (pos.x + 184.0f > screen.x - 8.0f) out.x -= 184.0f;
  if (pos.y + 260.0f > screen.y - 8.0f) out.y -= 260.0f;
  return out;
}

// Drawings and orders share the id field, and kind tells them apart; indicators use their own
// number. No request, or an unlisted kind, counts as the chart itself.
ContextMenuTarget context_menu_target(const ChartViewState& st) {
  if (!st.context_menu) return TargetChart{};
  switch (st.context_menu->kind) {
    case 1:
      return TargetIndicator{st.context_menu->indicator};
    case 2:
      return TargetDrawing{st.context_menu->id};
    case 3:
      return TargetOrder{st.context_menu->id};
    default:
      return TargetChart{};
  }
}

// Each field is tested on its own, so several set at once are all handled, in the order below.
// Call it while st.context_menu is still set, or the quick alert gets no anchor.
void apply_context_menu_choice(ChartWindowState& w, const ContextMenuTarget& target, const ContextMenuChoice& c,
                               const ContextMenuHostInputs& in) {
  ChartViewState& st = w.view;
  ChartMenusState& m = w.menus;
  // Trading entries become requests of the paper account.
  using trading::OrderType;
  using trading::Side;
  if (c.buy_limit_at) place_at_price(in, st.symbol, Side::Buy, OrderType::Limit, *c.buy_limit_at);
  if (c.sell_limit_at) place_at_price(in, st.symbol, Side::Sell, OrderType::Limit, *c.sell_limit_at);
  if (c.buy_stop_at) place_at_price(in, st.symbol, Side::Buy, OrderType::Stop, *c.buy_stop_at);
  if (c.sell_stop_at) place_at_price(in, st.symbol, Side::Sell, OrderType::Stop, *c.sell_stop_at);
  // The last value tells the two exits apart: true for take profit, false for stop loss. The order
  // brackets below follow the same rule.
  if (c.position_take_profit)
    raise(in, PositionExitAtPrice{c.position_take_profit->id, c.position_take_profit->price, true});
  if (c.position_stop_loss)
    raise(in, PositionExitAtPrice{c.position_stop_loss->id, c.position_stop_loss->price, false});
  if (c.order_take_profit) raise(in, OrderBracketAtPrice{c.order_take_profit->id, c.order_take_profit->price, true});
  if (c.order_stop_loss) raise(in, OrderBracketAtPrice{c.order_stop_loss->id, c.order_stop_loss->price, false});
  if (c.cancel_order_id) raise(in, panels::CancelOrder{*c.cancel_order_id});
  // The quick alert opens where the menu was asked for (the menu itself closes this frame).
  const std::optional<Point> at = st.context_menu ? std::optional(st.context_menu->anchor) : std::nullopt;
  // The flag is false for an alert above the price and true for one below.
  if (c.alert_above) open_quick_alert(w.trading, false, quick_alert_price_text(st.symbol, *c.alert_above), at);
  if (c.alert_below) open_quick_alert(w.trading, true, quick_alert_price_text(st.symbol, *c.alert_below), at);

  // Chart actions, in order.
  auto& inds = st.layout.indicators;
  if (c.add_indicator) m.indicator_picker_open = true;
  // Takes effect only when the target is an indicator, whose id comes from the target and not from
  // the choice.
  if (c.indicator_settings)
    if (auto* t = std::get_if<TargetIndicator>(&target)) {
      st.pane_ui.settings_indicator = t->id;
      st.studies.selected_indicator = t->id;
      m.indicator_picker_open = true;
    }
  // Looked up by id; an id no longer in the list changes nothing.
  if (c.toggle_indicator) {
    auto it = std::find_if(inds.begin(), inds.end(), [&](const auto& i) { return i.id == *c.toggle_indicator; });
    if (it != inds.end()) it->visible = !it->visible;
  }
  if (c.duplicate_indicator) {
    auto it = std::find_if(inds.begin(), inds.end(), [&](const auto& i) { return i.id == *c.duplicate_indicator; });
    if (it != inds.end()) {
      state::ChartIndicator copy = *it;
      // The copy needs its own id, because lookups, outputs and caches go by id: with the counter
      // at 7 the copy gets 7 and the counter moves to 8.
      copy.id = st.layout.next_indicator_id++;
      inds.push_back(std::move(copy));
      sync_indicator_panes(st.layout, st.pane_ui);
    }
  }
  if (c.remove_indicator) {
    const std::uint32_t id = *c.remove_indicator;
    st.layout.active_template_name.reset();
    inds.erase(std::remove_if(inds.begin(), inds.end(), [id](const auto& i) { return i.id == id; }), inds.end());
    // Outputs and paint cache are keyed by id outside the list, so they must be erased along with
    // the indicator.
    st.studies.indicator_outputs.erase(id);
    st.studies.indicator_paint_cache.erase(id);
    sync_indicator_panes(st.layout, st.pane_ui);
    // Keeps the settings from pointing at an indicator that is gone.
    if (st.pane_ui.settings_indicator == id) st.pane_ui.settings_indicator.reset();
  }
  // Drawings: visibility, lock and removal are the chart's data; tools go to the drawing tools.
  // Drawings go through the drawing state's operations: deletes are undoable, locking ends a drag.
  if (c.select_drawing) {
    drawing_tools::set_chart_drawing_tool(w, drawing::kSelectTool);
    w.drawings.selected = *c.select_drawing;
  }
  if (c.toggle_drawing_hidden) {
    drawing::toggle_drawing_hidden(w.drawings, *c.toggle_drawing_hidden);
    w.drawings_changed = true;
  }
  if (c.toggle_drawing_lock) {
    drawing::toggle_drawing_locked(w.drawings, *c.toggle_drawing_lock);
    w.drawings_changed = true;
  }
  // Unlike the other drawing edits, this marks the drawings changed only if the operation reports
  // success.
  if (c.duplicate_drawing && drawing::duplicate_drawing(w.drawings, *c.duplicate_drawing)) w.drawings_changed = true;
  if (c.delete_drawing) {
    drawing::delete_drawing(w.drawings, *c.delete_drawing);
    w.drawings_changed = true;
  }
  auto pick_tool = [&](drawing::DrawingTool tool) { drawing_tools::set_chart_drawing_tool(w, tool); };
  if (c.tool_trend_line) pick_tool(1);
  if (c.tool_horizontal_line) pick_tool(4);
  if (c.tool_rectangle) pick_tool(33);
  // View.
  if (c.reset_to_latest) st.auto_scroll = true;
  if (c.fit_to_content) st.auto_scroll = st.viewport.auto_scale = true;
  if (c.toggle_volume) toggle_volume(st);
  if (c.toggle_trade_history) w.show_trade_history = !w.show_trade_history;
  if (c.toggle_auto_scale) st.viewport.auto_scale = !st.viewport.auto_scale;
  // The drawing_ui flag is flipped and its result copied to the menu flag, so both agree
  // afterwards even if they differed before.
  if (c.toggle_object_tree) m.object_tree_open = w.drawing_ui.object_tree_open = !w.drawing_ui.object_tree_open;
  if (c.toggle_date_range) w.data.date_range_window_open = !w.data.date_range_window_open;
  // Only the index is recorded; no template is applied here.
  if (c.apply_template) m.pending_template_index = *c.apply_template;
  // The save and manager dialogs exclude each other; if both are asked for, the manager wins
  // because it is handled last.
  if (c.save_template) m.template_save_open = true, m.template_manager_open = false;
  if (c.manage_templates) m.template_manager_open = true, m.template_save_open = false;
}

void chart_context_menu_actions(ChartWindowState& w, const ContextMenuHostInputs& in) {
  ChartViewState& st = w.view;
  ChartMenusState& m = w.menus;
  // The quantity editor takes the menu's place while it is open.
  if (!st.context_menu || in.theme == nullptr || w.menus.modify_qty_order_id) return;
  const ui::ThemeColors& theme = *in.theme;
  ContextMenuChoice choice;
  ContextMenuEnv env;
  env.theme = &theme;
  env.target = context_menu_target(st);
  env.price = st.context_price;
  env.chart = &w;
  env.account = in.account;
  env.templates = in.templates;
  // Unsigned arithmetic wraps at 32 bits, and as the multiplier is odd, different chart ids still
  // give different salts.
  env.salt = in.chart_id * 2654435761u;
  env.choice = &choice;

  const ImVec2 anchor(st.context_menu->anchor.x, st.context_menu->anchor.y);
  const ImVec2 origin = context_menu_origin(anchor, ImGui::GetIO().DisplaySize);
  // The chart id keeps the menus of several charts apart as ImGui windows.
  const std::string base = "##chart_context_menu" + std::to_string(in.chart_id);
  std::vector<ImRect> areas;
  // Drawn first, because it fills the hover flags and row rectangles that the submenus below
  // depend on.
  areas.push_back(menu_window(base.c_str(), origin, theme, [&] { context_menu_entry(env); }));

  if (choice.drawings_row_hovered)
    m.drawings_submenu_open = true, m.view_submenu_open = m.templates_submenu_open = false;
  // The flag outlasts the hover, so the submenu stays open while the pointer moves from the row
  // into it.
  if (choice.view_row_hovered) m.view_submenu_open = true, m.drawings_submenu_open = m.templates_submenu_open = false;
  if (choice.templates_row_hovered)
    m.templates_submenu_open = true, m.drawings_submenu_open = m.view_submenu_open = false;
  // An open flag isn't enough: the row must also have reported its rectangle this frame. A row
  // ending at x 400 with its top at 120 puts the submenu at (404, 118).
  if (m.drawings_submenu_open && choice.drawings_row_rect) {
    const Rect& r = *choice.drawings_row_rect;
    areas.push_back(menu_window((base + "_drawings").c_str(), ImVec2(r.right + 4, r.top - 2), theme,
                                [&] { drawing_tools_submenu(env); }));
  }
  if (m.view_submenu_open && choice.view_row_rect) {
    const Rect& r = *choice.view_row_rect;
    areas.push_back(
        menu_window((base + "_view").c_str(), ImVec2(r.right + 4, r.top - 2), theme, [&] { view_submenu(env); }));
  }
  if (m.templates_submenu_open && choice.templates_row_rect) {
    const Rect& r = *choice.templates_row_rect;
    areas.push_back(menu_window((base + "_templates").c_str(), ImVec2(r.right + 6, r.top - 4), theme,
                                [&] { templates_submenu(env); }));
  }

  // A press elsewhere (not the one that opened the menu) or Escape closes it.
  const ImGuiIO& io = ImGui::GetIO();
  bool outside = false;
  for (int b = 0; b < 2; ++b)
    if (io.MouseClicked[b]) {
      const ImVec2 at = io.MouseClickedPos[b];
      // A menu shifted left or up may not contain the point it was opened at, so without this test
      // the opening press could close it at once.
      const bool opening = st.context_menu->anchor == Point{at.x, at.y};
      bool inside = false;
      // Submenus are in areas too, so a press in one doesn't count as outside.
      for (const ImRect& r : areas) inside = inside || r.Contains(at);
      if (!inside && !opening) outside = true;
    }
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // Must come before the reset below, which discards the anchor used for quick alerts.
  apply_context_menu_choice(w, env.target, choice, in);
  if (choice.close_menu || outside || escape) {
    st.context_menu.reset();
    st.context_price.reset();
    // Cleared so that the next menu starts with no submenu showing.
    m.drawings_submenu_open = m.view_submenu_open = m.templates_submenu_open = false;
  }
}

}  // namespace korvane::chart::toolbar
