/*
 * Handles the chart's trading overlay in two steps that share ChartTradingState.
 * chart_trading_input turns presses and drags into order requests, alert queues and popup state,
 * testing the pointer against the button and label rectangles stored by an earlier paint.
 * chart_trading_frame paints the lines and labels, stores their rectangles, shows the quick alert
 * toolbar and the two popups, and finally drains the alert queues into the request sink. Dragged
 * orders and alerts are previews: the account and the alert list are only read, and changes leave
 * as requests.
 */
#include "korvane-app/chart/trading/chart_trading_layer.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/trading/alert_lines.h"
#include "korvane-app/chart/trading/trade_markers.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/number_text.h"

namespace korvane::chart {

namespace {

// A typed price or quantity: a plain decimal above 0 (surrounding white space ignored).
std::optional<double> positive_decimal(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // Empty or blank text is no number, so a popup with a cleared field has nothing to apply.
  if (text.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be used up: \"12abc\" stops at the a and is refused. from_chars also
  // reads words such as inf and nan, hence the test for a finite value.
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

const trading::SimOrder* find_order(const trading::SimAccount& a, const kit::Uuid& id) {
  auto it = std::ranges::find(a.orders, id, &trading::SimOrder::id);
  // The pointer leads into the account's own list and holds only as long as that list is not
  // changed; callers use it at once and do not store it.
  return it == a.orders.end() ? nullptr : &*it;
}

std::optional<double> last_price_of(const trading::SimAccount* a, std::string_view symbol) {
  if (a == nullptr) return std::nullopt;
  auto it = a->last_prices.find(symbol);
  // An account that has no price for the symbol gives nothing, not 0, so a drag can tell an
  // unknown price from a real one.
  return it == a->last_prices.end() ? std::nullopt : std::optional<double>(it->second);
}

// The alert list as the chart shows it: the dragged alert follows the pointer.
std::vector<alerts::AlertRecord> shown_alerts(const ChartTradingState& t, std::span<const alerts::AlertRecord> list) {
  // Works on a copy and replaces records by id. A dragged alert that has meanwhile left the list
  // is therefore not shown again.
  std::vector<alerts::AlertRecord> out(list.begin(), list.end());
  if (t.alert_drag)
    for (alerts::AlertRecord& a : out)
      if (a.id == t.alert_drag->id) a = *t.alert_drag;
  return out;
}

// Reads the item submitted last, so it has to be called directly after the button it is meant for.
bool released_over_last_item() { return ImGui::IsMouseReleased(0) && ImGui::IsItemHovered(); }

// A coloured button with white text, disabled when `enabled` is false; pressed on a click or a
// release over it.
bool filled_button(const char* label, kit::Color fill, bool enabled, ImVec2 size = ImVec2(0, 0)) {
  if (!enabled) ImGui::BeginDisabled();
  // The same fill for the normal, hovered and active state keeps the button's colour steady under
  // the pointer. The pop below has to match these four pushes.
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(fill));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  bool pressed = ImGui::Button(label, size);
  // Tests the button just submitted. `enabled` is checked again so that a release over a disabled
  // button never counts.
  pressed = pressed || (enabled && released_over_last_item());
  ImGui::PopStyleColor(4);
  if (!enabled) ImGui::EndDisabled();
  return pressed;
}

// A floating frame above the chart at `at` + (8, 8), moved back inside the chart's plot when it
// would run past its right or bottom edge (over a neighbouring panel). Its size is the one of
// the frame before (an auto-sized window is not drawn in its first frame).
template <class F>
void chart_popup(const std::string& id, ImVec2 at, const Rect& plot, float margin, const ui::ThemeColors& theme,
                 F&& body) {
  ImVec2 pos(at.x + 8.0f, at.y + 8.0f);
  // In its first frame the window is not known yet and the position stays unclamped. Later, with
  // the plot's right edge at 800 and a popup 200 wide, an x of 708 moves back to 600. The outer
  // max wins when the popup is larger than the plot, which keeps its top left corner in view.
  if (const ImGuiWindow* shown = ImGui::FindWindowByName(id.c_str())) {
    pos.x = std::max(std::min(pos.x, plot.right - shown->Size.x), plot.left);
    pos.y = std::max(std::min(pos.y, plot.bottom - shown->Size.y), plot.top);
  }
  ImGui::SetNextWindowPos(pos);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  // Begin has already taken up the padding, border and colours, so they are popped here and do not
  // reach the widgets or nested windows of the body.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  // Raised in every frame, so that a click on the chart or on a panel cannot leave the popup
  // hidden behind it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  body();
  ImGui::End();
}

// The popup's own point comes first, then the context menu's anchor, then the middle of the
// display, so there is always a place to open at.
ImVec2 popup_anchor(std::optional<Point> first, const std::optional<ContextMenuRequest>& menu) {
  if (first) return ImVec2(first->x, first->y);
  if (menu) return ImVec2(menu->anchor.x, menu->anchor.y);
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  return ImVec2(screen.x * 0.5f, screen.y * 0.5f);
}

void quantity_editor(ChartWindowState& w, std::uint32_t chart_id, const Rect& plot, const ui::ThemeColors& theme,
                     const ChartTradingInputs& in) {
  toolbar::ChartMenusState& m = w.menus;
  // The order id doubles as the open flag: set by a press on the pencil, cleared when the editor
  // closes.
  if (!m.modify_qty_order_id) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  // The body only records what was chosen. Requests and resets wait until the popup is drawn,
  // because the body still reads the state that closing clears.
  std::optional<double> result;
  bool close = false;
  chart_popup(
      "##qty_edit_popup" + std::to_string(chart_id), popup_anchor(w.trading.qty_edit_anchor, w.view.context_menu), plot,
      8.0f, theme, [&] {
        ui::text_at_size(ui::tr_text("Modify Quantity", lang), 11.0f, theme.text0);
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::SetNextItemWidth(180.0f);
        // Applies to the next widget, so it stands before the input field. It acts only while no
        // item is active, or it would take the pointer from a button being pressed.
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        const std::string field = "##chart_qty_edit_" + std::to_string(chart_id);
        const std::string hint(lang == ui::Language::English || lang == ui::Language::Arabic ? "0.0000" : "0,0000");
        char buf[64] = {};
        // The buffer starts zeroed and takes at most 63 characters, so it is always terminated.
        // The stored text changes only when the field reports an edit.
        std::copy_n(m.modify_qty_text.data(), std::min(m.modify_qty_text.size(), sizeof buf - 1), buf);
        bool enter = false;
        {
          const ui::FontScope field_font(11.5f);
          if (ImGui::InputTextWithHint(field.c_str(), hint.c_str(), buf, sizeof buf)) m.modify_qty_text = buf;
          // Also about the last item: it has to follow the input field directly, so that Enter
          // counts only while the field has the focus.
          enter = ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
        }
        const std::optional<double> typed = positive_decimal(m.modify_qty_text);
        ImGui::Dummy(ImVec2(0, 6));
        const bool apply = filled_button(ui::tr_text("Apply", lang).data(), theme.bull, true);
        ImGui::SameLine();
        const bool cancel = ImGui::Button(ui::tr(ui::TextKey{105}, lang).data()) || released_over_last_item();
        // With text that is no positive number, Enter and Apply do nothing and the popup stays
        // open for a correction.
        if ((enter || apply) && typed) {
          result = typed;
          close = true;
        }
        if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) close = true;
      });
  // Pushed before the reset below, which clears the order id read here.
  if (result && in.requests) in.requests->push(panels::ModifyOrderQuantity{*m.modify_qty_order_id, *result});
  if (close) {
    m.modify_qty_order_id.reset();
    m.modify_qty_text.clear();
    w.trading.qty_edit_anchor.reset();
    // The context menu request can serve as the popup's anchor, so it is dropped together with the
    // popup.
    w.view.context_menu.reset();
  }
}

void quick_alert_popup(ChartWindowState& w, std::uint32_t chart_id, const Rect& plot, const ui::ThemeColors& theme) {
  ChartTradingState& t = w.trading;
  if (!t.alert_popup_open) return;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  std::optional<PendingAlertCreate> result;
  bool close = false;
  chart_popup(
      "##alert_quick_create_popup" + std::to_string(chart_id), popup_anchor(t.alert_popup_anchor, w.view.context_menu),
      plot, 10.0f, theme, [&] {
        // Taken before the direction buttons run: after a switch, the arrow and the Apply button
        // change colour in the next frame.
        const kit::Color dir_colour = t.alert_popup_below ? theme.bear : theme.bull;
        ui::text_at_size(t.alert_popup_below ? "\u25BC" : "\u25B2", 13.0f, dir_colour);
        ImGui::SameLine();
        ui::text_at_size(ui::tr_text("Alert at", lang), 11.5f, theme.text0);
        ImGui::SameLine();
        ui::text_at_size(shown_symbol(w.view.symbol), 10.5f, theme.text2);

        for (int below = 0; below < 2; ++below) {
          const kit::Color c = below ? theme.bear : theme.bull;
          // The loop draws Above first and Below second; the chosen direction is filled, the other
          // one only outlined in its colour.
          const bool selected = t.alert_popup_below == (below == 1);
          if (below) ImGui::SameLine();
          ImGui::PushStyleColor(ImGuiCol_Button, ui::im(selected ? c : theme.bg1));
          ImGui::PushStyleColor(ImGuiCol_Text, selected ? IM_COL32_WHITE : ui::im(c));
          ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c));
          ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
          if (ImGui::Button(ui::tr_text(below ? "\u25BC Below" : "\u25B2 Above", lang).data(), ImVec2(108.0f, 0)))
            t.alert_popup_below = below == 1;
          ImGui::PopStyleVar();
          ImGui::PopStyleColor(3);
        }
        ui::text_at_size(ui::tr_text("Price", lang), 10.0f, theme.text2);
        ImGui::SetNextItemWidth(220.0f);
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        const std::string field = "##chart_alert_quick_price_" + std::to_string(chart_id);
        char buf[64] = {};
        const std::size_t n = std::min(t.alert_price_text.size(), sizeof buf - 1);
        std::copy_n(t.alert_price_text.data(), n, buf);
        {
          const ui::FontScope field_font(11.5f);
          if (ImGui::InputTextWithHint(field.c_str(), ui::tr_text("price", lang).data(), buf, sizeof buf))
            t.alert_price_text = buf;
        }
        const std::optional<double> price = positive_decimal(t.alert_price_text);
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
        ImGui::Checkbox(ui::tr_text("Auto-rearm", lang).data(), &t.alert_popup_rearm);
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Apply stays disabled until the price parses, and Enter is held to the same condition
        // below.
        const bool apply = filled_button(ui::tr_text("Apply", lang).data(), dir_colour, price.has_value());
        ImGui::SameLine();
        const bool cancel = ImGui::Button(ui::tr(ui::TextKey{105}, lang).data()) || released_over_last_item();
        if ((enter || apply) && price) {
          // The flag becomes the queue's direction code: false gives 0 for above, true gives 1 for
          // below, as quick_alert_records reads it.
          result = PendingAlertCreate{w.view.symbol, *price, static_cast<std::uint8_t>(t.alert_popup_below),
                                      t.alert_popup_rearm};
          close = true;
        }
        if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) close = true;
      });
  // Queued, not sent: chart_trading_frame drains the queue after this popup, so the request still
  // leaves in the same frame.
  if (result) t.pending_alert_creates.push_back(*result);
  if (close) {
    t.alert_popup_open = false;
    t.alert_price_text.clear();
    t.alert_popup_anchor.reset();
    w.view.context_menu.reset();
  }
}

// The last value of the first visible moving average on the chart.
std::optional<double> quick_alert_ma(const ChartViewState& st) {
  for (const state::ChartIndicator& ind : st.layout.indicators) {
    // The test relies on the order of the variant's alternatives; moving averages have to stay at
    // indices 0 to 5.
    if (!ind.visible || ind.params.index() > 5) continue;  // Sma, Ema, Wma, Dema, Tema, Hma
    auto slot = st.studies.indicator_outputs.find(ind.id);
    // An average that has no output yet is skipped, and the next visible one gets its chance.
    if (slot == st.studies.indicator_outputs.end() || !slot->second.output) continue;
    const auto* line = std::get_if<indicators::IndicatorOutput::Line>(&slot->second.output->value);
    if (line == nullptr) continue;
    // Searched from the newest value back, past entries that are not finite, such as a bar without
    // a result.
    for (auto it = line->values.rbegin(); it != line->values.rend(); ++it)
      if (std::isfinite(*it)) return static_cast<double>(*it);
  }
  return std::nullopt;
}

std::optional<std::string> quick_alert_toolbar(ChartWindowState& w, const Rect& plot,
                                               const market::CandleSeries& series, std::uint32_t chart_id,
                                               const ui::ThemeColors& theme) {
  const ChartViewState& st = w.view;
  // Cleared before the early returns: when the toolbar is not shown, its old place must neither
  // swallow presses nor push labels down.
  w.trading.quick_alert_toolbar_rect.reset();
  if (chart_types::is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || plot.width() < 200.0f ||
      plot.height() < 80.0f || series.empty())
    return std::nullopt;
  // Safe to read only because an empty series has returned above.
  const double last = series.close.back();
  if (!std::isfinite(last) || last <= 0) return std::nullopt;
  // A narrow plot gets a single button that opens the popup, and the moving average is not looked
  // up at all.
  const bool compact = plot.width() < 480.0f;
  const std::optional<double> ma = compact ? std::nullopt : quick_alert_ma(st);
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  std::optional<std::string> status;
  // A child of the chart's window: it sits over the plot and takes the pointer from it.
  const ImGuiStyle& style = ImGui::GetStyle();
  auto button_width = [&](std::string_view label) {
    return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + style.FramePadding.x * 2.0f;
  };
  // The 8 is the child's horizontal padding of 4 on both sides; the 6 added to the height below is
  // its vertical padding of 3 twice. Both follow the WindowPadding pushed further down.
  float width = 8.0f;
  if (compact) {
    width += button_width("\u26A1");
  } else {
    // Three buttons in a row have two gaps between them, hence the item spacing twice.
    width += button_width(ui::tr_text("+1%", lang)) + button_width(ui::tr_text("-1%", lang)) + button_width("@MA") +
             style.ItemSpacing.x * 2.0f;
  }
  const ImVec2 size(width, ImGui::GetTextLineHeight() + 6.0f);
  // The cursor is put back after the child, so the toolbar does not shift what the chart's window
  // lays out next.
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 corner(plot.right - 12.0f - size.x, plot.top + 8.0f);
  // Kept for later: the input step leaves presses here to the toolbar, and the next paint starts
  // its labels below it.
  w.trading.quick_alert_toolbar_rect = Rect{corner.x, corner.y, corner.x + size.x, corner.y + size.y};
  ImGui::SetCursorScreenPos(corner);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::im(kit::at_alpha(theme.bg2, 220)));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  const std::string id = "##quick_alert_toolbar" + std::to_string(chart_id);
  ImGui::BeginChild(id.c_str(), size, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // One-click alerts are created without auto-rearm. The message becomes the frame's status, which
  // chart_trading_frame returns to its caller.
  auto queue = [&](double price, std::uint8_t direction, std::string message) {
    w.trading.pending_alert_creates.push_back({st.symbol, price, direction, false});
    status = std::move(message);
  };
  auto hover = [&](std::string_view english) {
    // Disabled items count too, so that the tooltip also explains @MA while there is no average to
    // use.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      std::string text(ui::tr_text(english, lang));
      if (const auto at = text.find("{pct}"); at != std::string::npos) text.replace(at, 5, "1");
      // The text goes through \"%s\" because it can contain a percent sign, which would otherwise
      // be read as a format.
      ImGui::SetTooltip("%s", text.c_str());
    }
  };
  if (compact) {
    // Creates nothing yet: it opens the popup in the middle of the plot with the last price filled
    // in, so no status is set.
    if (ImGui::SmallButton("\u26A1")) {
      w.trading.alert_popup_open = true;
      w.trading.alert_popup_below = false;
      w.trading.alert_price_text = quick_alert_price_text(st.symbol, last);
      w.trading.alert_popup_anchor = Point{(plot.left + plot.right) * 0.5f, (plot.top + plot.bottom) * 0.5f};
    }
    hover("Quick alert");
  } else {
    if (ImGui::SmallButton(ui::tr_text("+1%", lang).data())) {
      // With a last price of 50000 the two buttons ask for 50500 above and 49500 below.
      const double price = last * 1.01;
      queue(price, 0, quick_alert_status(st.symbol, "\u2265", price));
    }
    hover("Alert when price rises {pct}% above current");
    ImGui::SameLine();
    if (ImGui::SmallButton(ui::tr_text("-1%", lang).data())) {
      const double price = last * 0.99;
      queue(price, 1, quick_alert_status(st.symbol, "\u2264", price));
    }
    hover("Alert when price falls {pct}% below current");
    ImGui::SameLine();
    if (!ma) ImGui::BeginDisabled();
    const bool ma_clicked = ImGui::SmallButton("@MA");
    if (!ma) ImGui::EndDisabled();
    hover("Alert when price touches the MA value");
    // The direction is the way the price has to travel: with the last price at 100, an average of
    // 95 gives a below alert and one of 105 an above alert. An average equal to the price counts
    // as below.
    if (ma_clicked && ma) queue(*ma, *ma <= last ? 1 : 0, quick_alert_status(st.symbol, "@ MA", *ma));
  }
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(cursor);
  return status;
}

// Queued creations, removals and sound switches become alert requests.
void drain_alert_requests(ChartTradingState& t, const ChartTradingInputs& in) {
  // The queues are emptied before the sink is checked. Without a sink the requests are dropped,
  // not kept for a later frame.
  const std::vector<PendingAlertCreate> creates = std::exchange(t.pending_alert_creates, {});
  const std::vector<kit::Uuid> removals = std::exchange(t.pending_alert_removals, {});
  const std::vector<kit::Uuid> toggles = std::exchange(t.pending_alert_sound_toggles, {});
  if (in.requests == nullptr) return;
  for (alerts::AlertRecord& r : quick_alert_records(creates, in.delivery))
    in.requests->push(alerts::CreateAlert{std::move(r)});
  for (const kit::Uuid& id : removals) in.requests->push(alerts::DeleteAlert{id});
  // Two switches of one alert in a frame cancel out, each sent in turn.
  std::map<kit::Uuid, alerts::AlertRecord> switched;
  for (const kit::Uuid& id : toggles) {
    auto it = switched.find(id);
    if (it == switched.end()) {
      auto found = std::ranges::find(in.alerts, id, &alerts::AlertRecord::id);
      // The alert may have been deleted since the press; there is nothing left to switch.
      if (found == in.alerts.end()) continue;
      it = switched.emplace(id, *found).first;
    }
    it->second.notify_sound = !it->second.notify_sound;
    // The patch names only the sound column, so the alert's other columns are not part of the
    // change.
    in.requests->push(alerts::PatchAlert{it->second, alerts::alert_patch_json(it->second, {"notify_sound"})});
  }
}

}  // namespace

std::string quick_alert_price_text(std::string_view symbol, double price) {
  return feed::format_instrument_price(symbol, price, 4);
}

std::string quick_alert_status(std::string_view symbol, std::string_view relation, double price) {
  return fmt::format("{} {} {}", shown_symbol(symbol), relation, quick_alert_price_text(symbol, price));
}

// Replaces whatever an open popup held. The auto-rearm choice is not touched and carries over from
// the last use; without an anchor, popup_anchor picks the place.
void open_quick_alert(ChartTradingState& t, bool below, std::string price_text, std::optional<Point> anchor) {
  t.alert_popup_open = true;
  t.alert_popup_below = below;
  t.alert_price_text = std::move(price_text);
  t.alert_popup_anchor = anchor;
}

std::vector<alerts::AlertRecord> quick_alert_records(std::span<const PendingAlertCreate> creates,
                                                     const alerts::AlertDeliveryDefaults* delivery) {
  std::vector<alerts::AlertRecord> out;
  for (const PendingAlertCreate& c : creates) {
    // 0 is above and 1 is below; any other code is skipped, so the result can be shorter than the
    // input.
    if (c.direction > 1) continue;
    const bool below = c.direction == 1;
    std::string name = alerts::quick_alert_name(c.symbol, c.price, below);
    alerts::AlertRecord r = below ? alerts::price_alert_below(c.symbol, c.price, std::move(name))
                                  : alerts::price_alert_above(c.symbol, c.price, std::move(name));
    r.auto_reset = c.rearm;
    // Without delivery defaults the record keeps the notification settings it was built with.
    if (delivery) {
      r.notify_email = delivery->default_email_alerts;
      alerts::default_alert_channels(delivery->channels, r);
    }
    out.push_back(std::move(r));
  }
  return out;
}

void chart_trading_input(ChartWindowState& w, const ChartPanelContext& ctx, const ChartTradingInputs& in) {
  ChartTradingState& t = w.trading;
  // A Shift+click on the price axis asked for a quick alert at the pointer.
  if (std::exchange(w.view.alert_popup_open, false))
    open_quick_alert(t, w.view.alert_popup_below, std::exchange(w.view.alert_price_text, {}),
                     std::exchange(w.view.alert_popup_anchor, std::nullopt));
  // Worked out anew in each call from a drag already under way; a press taken below sets it as
  // well. This happens before the return for a missing plot, so the flag is never left over from
  // an earlier call.
  t.owns_pointer = t.order_drag.order.has_value() || t.alert_drag.has_value();
  if (!ctx.plot_rect) return;
  const Rect plot = *ctx.plot_rect;
  const ChartViewport& v = w.view.viewport;
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  const Point mouse{io.MousePos.x, io.MousePos.y};
  const std::string& symbol = w.view.symbol;

  // Tests use the point where the button went down, which may differ from the pointer's present
  // place.
  const Point at{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  const bool on_toolbar = t.quick_alert_toolbar_rect && t.quick_alert_toolbar_rect->contains(at);
  // With another drawing tool selected, the press belongs to the drawing and not to the lines.
  if (!chart_input_gated(w.view) && !on_toolbar && known && io.MouseClicked[0] &&
      w.drawings.tool == drawing::kSelectTool) {
    // Claims go from top to bottom as painted: buttons, then label boxes, then order lines, then
    // alert lines. The first hit ends the search.
    bool taken = false;
    for (const ChartLineButton& b : t.line_buttons) {
      if (!b.rect.contains(at)) continue;
      taken = true;
      switch (b.kind) {
        case LineButtonKind::CancelOrder:
          if (in.requests) in.requests->push(panels::CancelOrder{b.id});
          break;
        case LineButtonKind::ClosePosition:
          if (in.requests) in.requests->push(panels::ClosePosition{b.id});
          break;
        case LineButtonKind::DeleteAlert:
          // Alert changes are queued and leave at the end of chart_trading_frame, while order
          // requests are pushed at once.
          t.pending_alert_removals.push_back(b.id);
          break;
        case LineButtonKind::ToggleAlertSound:
          t.pending_alert_sound_toggles.push_back(b.id);
          break;
        case LineButtonKind::EditOrderQuantity:
          // An order that filled or was cancelled since the paint may be gone; the press is still
          // used up, but no editor opens.
          if (const trading::SimOrder* o = in.account ? find_order(*in.account, b.id) : nullptr) {
            w.menus.modify_qty_order_id = o->id;
            w.menus.modify_qty_text = kit::format_f64_plain(o->quantity);
            w.trading.qty_edit_anchor = at;
          }
          break;
      }
      break;
    }
    // Copies the alert, so the drag moves the copy and the list stays as it was until the change
    // is sent. Returns false when the id is no longer listed.
    auto grab_alert = [&](const kit::Uuid& id, float grab_offset) {
      auto found = std::ranges::find(in.alerts, id, &alerts::AlertRecord::id);
      if (found == in.alerts.end()) return false;
      t.alert_drag = *found;
      t.alert_press_y = at.y;
      // Distance from the pointer to the line, so the line does not jump to a label that stacking
      // moved. With the line at 100 and the press at 122 it is -22; dragging to 130 puts the line
      // at 108.
      t.alert_grab_offset = grab_offset;
      t.alert_moved = false;
      return true;
    };
    // A label is drawn over the lines: a press on it belongs to its own line, wherever stacking
    // put it.
    if (!taken) {
      for (const LineLabelBox& l : t.line_label_boxes) {
        if (!l.box.contains(at)) continue;
        // Taken even when the box drags nothing, as with a position, so that the press does not
        // reach a line underneath.
        taken = true;
        if (l.grab == LineLabelGrab::Order && in.account && find_order(*in.account, l.id))
          order_line_drag_press(t.order_drag, l.id, at.y, l.line_y - at.y);
        else if (l.grab == LineLabelGrab::Alert)
          grab_alert(l.id, l.line_y - at.y);
        break;
      }
    }
    if (!taken && plot.contains(at) && in.account) {
      if (const auto order = hit_test_order_line(plot.top, plot.bottom, v, at.y, symbol, *in.account)) {
        // Pressed on the line itself, so no offset is passed; only a label can stand away from its
        // line.
        order_line_drag_press(t.order_drag, *order, at.y);
        taken = true;
      }
    }
    if (!taken && plot.contains(at)) {
      if (const auto alert = hit_test_alert_line(plot, v, at.y, symbol, in.alerts)) taken = grab_alert(*alert, 0.0f);
    }
    if (taken) {
      t.owns_pointer = true;
      // Dropping the pan anchor keeps the chart from scrolling along with a press that the trading
      // layer has taken.
      w.view.pan_anchor.reset();
    }
  }

  if (io.MouseDown[0] && known) {
    if (t.order_drag.order) order_line_drag_hold(t.order_drag, v, plot.top, mouse.y);
    // Small movements during a click do not count. Once past the threshold the flag stays set, so
    // a drag back to the start is still a move.
    if (t.alert_drag && std::fabs(mouse.y - t.alert_press_y) > kOrderLineDragTravel) t.alert_moved = true;
    if (t.alert_drag && t.alert_moved)
      drag_alert_line(*t.alert_drag, plot, v, mouse.y + t.alert_grab_offset, last_price_of(in.account, symbol));
    if (t.owns_pointer) w.view.pan_anchor.reset();
  }
  // A button that is simply up ends the drag too, so a release that was not reported cannot leave
  // a line stuck to the pointer.
  if (io.MouseReleased[0] || !io.MouseDown[0]) {
    if (t.order_drag.order) {
      const kit::Uuid id = *t.order_drag.order;
      // Without a price from the release nothing is sent, and the order stays where it was.
      if (const std::optional<double> price = order_line_drag_release(t.order_drag); price && in.requests)
        in.requests->push(panels::ModifyOrderPrice{id, *price});
    }
    if (t.alert_drag) {
      alerts::AlertRecord moved = std::move(*t.alert_drag);
      t.alert_drag.reset();
      auto found = std::ranges::find(in.alerts, moved.id, &alerts::AlertRecord::id);
      const bool moved_level = std::exchange(t.alert_moved, false);
      // Sent only if the level moved and the alert is still listed as a price cross; if it was
      // deleted or changed kind during the drag, the move is discarded.
      if (moved_level && found != in.alerts.end() && found->condition.get_if<alerts::PriceCross>() && in.requests) {
        // The patch is built first, because the next statement moves the record away.
        std::string patch = alert_line_patch_json(moved);
        in.requests->push(alerts::PatchAlert{std::move(moved), std::move(patch)});
      }
    }
  }
}

std::optional<std::string> chart_trading_frame(ChartWindowState& w, const ChartPanelContext& ctx,
                                               std::uint32_t chart_id, const ChartTradingInputs& in) {
  ChartTradingState& t = w.trading;
  std::optional<std::string> status;
  if (ctx.plot_rect && ctx.theme) {
    const ui::ThemeColors& theme = *ctx.theme;
    const Rect plot = *ctx.plot_rect;
    const ChartViewport& v = w.view.viewport;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(plot.left, plot.top), ImVec2(plot.right + 60.0f, plot.bottom), true);
    // An empty account stands in when there is none, so that alerts are still drawn and the
    // painters need no null check.
    static const trading::SimAccount kNoAccount;
    const trading::SimAccount& account = in.account ? *in.account : kNoAccount;
    std::vector<LineLabel> labels = order_line_labels(
        plot, v, w.view.symbol, account, theme, OrderLineDragView{t.order_drag.order, t.order_drag.preview_price});
    // The list is copied only while an alert is dragged (the copy shows it at the pointer).
    std::vector<alerts::AlertRecord> dragged;
    // Filled only during a drag. It is declared outside the branch because the span below points
    // into it until the labels are built.
    if (t.alert_drag) dragged = shown_alerts(t, in.alerts);
    const std::span<const alerts::AlertRecord> alerts =
        t.alert_drag ? std::span<const alerts::AlertRecord>(dragged) : in.alerts;
    std::ranges::move(alert_line_labels(plot, v, w.view.symbol, alerts, ctx.now_unix_ms, theme),
                      std::back_inserter(labels));
    // Orders' and alerts' labels are stacked together: both sit at the pane's right edge.
    // The quick alert toolbar (last frame's place) covers the pane's top right corner.
    std::optional<float> labels_top;
    if (t.quick_alert_toolbar_rect) labels_top = t.quick_alert_toolbar_rect->bottom + 2.0f;
    LinesPainted lines = draw_line_labels(dl, plot, labels, theme, labels_top);
    if (w.show_trade_history && ctx.series)
      draw_trade_markers(dl, plot, v, w.view.symbol, account, ctx.series->time, theme);
    dl->PopClipRect();

    const ImGuiIO& io = ImGui::GetIO();
    const bool gated = chart_input_gated(w.view);
    const Point mouse{io.MousePos.x, io.MousePos.y};
    const bool inside = ImGui::IsMousePosValid() && mouse.x > plot.left && mouse.x < plot.right && mouse.y > plot.top &&
                        mouse.y < plot.bottom;
    // The stored rectangles are replaced only while the pointer is inside the plot and input is
    // not gated; otherwise the earlier ones remain.
    if (!gated && inside) {
      t.line_buttons = std::move(lines.buttons);
      t.line_label_rects = std::move(lines.labels);
      t.line_label_boxes = std::move(lines.boxes);
    }
    if (!gated && ImGui::IsMousePosValid()) {
      // Buttons are checked before labels and lines, in the same order as a press, so the cursor
      // announces what a click would do.
      const bool on_button = std::ranges::any_of(t.line_buttons, [&](const auto& b) { return b.rect.contains(mouse); });
      if (on_button) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      } else if (inside || t.owns_pointer) {
        // Over a label, its own line decides (as a press there would).
        const auto label =
            std::ranges::find_if(t.line_label_boxes, [&](const LineLabelBox& l) { return l.box.contains(mouse); });
        // During a drag the resize cursor stays, whatever lies under the pointer. A label with
        // nothing to grab hides the lines beneath it, so no resize cursor appears there.
        const bool on_line =
            t.order_drag.order || t.alert_drag ||
            (label != t.line_label_boxes.end()
                 ? label->grab != LineLabelGrab::None
                 : (in.account && hit_test_order_line(plot.top, plot.bottom, v, mouse.y, w.view.symbol, *in.account)) ||
                       hit_test_alert_line(plot, v, mouse.y, w.view.symbol, in.alerts));
        if (on_line) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      }
    }
    // An empty series makes the toolbar return early, so a chart without data shows none.
    static const market::CandleSeries kNoSeries;
    status = quick_alert_toolbar(w, plot, ctx.series ? *ctx.series : kNoSeries, chart_id, theme);
    quantity_editor(w, chart_id, plot, theme, in);
    quick_alert_popup(w, chart_id, plot, theme);
  }
  // Stands outside the plot check: the queues are emptied even in a frame without a plot or a
  // theme. It comes last so that whatever the toolbar and popup queued above goes out now.
  drain_alert_requests(t, in);
  return status;
}

}  // namespace korvane::chart
