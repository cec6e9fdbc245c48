// The order strip under the order book ladder: type, time in force, quantity with presets,
// the price inputs the type needs, and Buy / Cancel all / Sell.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/panels/order_requests.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/order_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/panel_header.h"

namespace korvane::windows {

namespace {

// A private-use code point, so both measuring and painting must name the Phosphor family; other
// fonts have no agreed glyph for it.
constexpr const char* kPresetsGlyph = "\xEE\x84\xB6";  // U+E136

// The alignment call lowers the small text to the line of the framed widget that follows it;
// without it the caption would sit too high beside the field.
void strip_caption(std::string_view text, const ui::ThemeColors& c) {
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(text, 9.5f, c.text2);
}

// Quantity group, laid out from the right edge: "QTY", the drag value, the preset button.
void strip_qty(const ui::ThemeColors& c, ui::Language lang, trading::OrderFormFields& form,
               const std::array<double, 4>& presets) {
  // Decides both the reserved width and whether the preset button is drawn, so the two cannot
  // disagree.
  const bool any_preset = std::any_of(presets.begin(), presets.end(), [](double v) { return v > 0; });
  const std::string_view qty = ui::tr_text("QTY", lang);
  const float drag_w = 80.0f;
  // The group's width has to be known before it is drawn, because it is placed from the right
  // edge. A caption 16.2 wide gives 17 + 6 + 80 = 103, and 24 more with the preset button makes
  // 127. The gaps and sizes used below must stay equal to these numbers.
  const float need = std::ceil(ui::measure_text(qty, 9.5f).x) + 6 + drag_w + (any_preset ? 18 + 6 : 0);
  same_line_at_right(need, 6);
  strip_caption(qty, c);
  ImGui::SameLine(0, 6);
  ImGui::SetNextItemWidth(drag_w);
  ImGui::DragScalar("##ob_qty", ImGuiDataType_Double, &form.quantity, 0.001f, nullptr, nullptr, "%.6g");
  // The drag field has no limits of its own, so this clamp, run on every frame, holds for dragged
  // and typed values alike: a typed 0 becomes 0.000001.
  form.quantity = std::clamp(form.quantity, 0.000001, 10000.0);
  if (!any_preset) return;
  ImGui::SameLine(0, 6);
  // Taken before the button moves the cursor on; it is the button's top left corner, from which
  // both the glyph and the popup are placed.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Button("##ob_presets_button", ImVec2(18, 22));
  const ImVec2 gs = ui::measure_text(kPresetsGlyph, 11.0f, ui::FontFamily::Phosphor);
  // The button has no visible label, so the glyph is painted over it, centred by hand: a glyph 10
  // wide starts (18 - 10) / 2 = 4 from the left edge.
  ui::paint_text(ImGui::GetWindowDrawList(), ImVec2(p.x + (18 - gs.x) / 2, p.y + (22 - gs.y) / 2), kPresetsGlyph, 11.0f,
                 c.text2, ui::FontFamily::Phosphor);
  const char* popup = "qty_presets_popup##orderbook";
  if (clicked) ImGui::OpenPopup(popup);
  ui::set_next_popup_pos(ImVec2(p.x, p.y + 22), popup);
  if (ImGui::BeginPopup(popup)) {
    int slot = 0;
    for (double v : presets) {
      // Counted before empty slots are skipped, so a button's ID stays tied to its slot. Two
      // presets with the same value still get different IDs.
      ++slot;
      if (!(v > 0)) continue;
      const std::string label = preset_label(v) + "##ob_preset" + std::to_string(slot);
      if (ImGui::Button(label.c_str(), ImVec2(96, 0))) {
        form.quantity = v;
        ImGui::CloseCurrentPopup();
      }
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

void strip_price_text(const char* id, std::string& text, std::string_view hint, float width) {
  ui::text_input(id, text, {hint, width, 11.0f});
}

}  // namespace

// Works on `st.strip` in place, top to bottom: the choices and fields come first and the buttons
// last, so an order is built from the values as edited in this frame. Nothing is executed here;
// orders and cancels are only queued on `ctx.requests`.
void order_book_order_strip(panels::PanelContext& ctx, OrderBookPanelState& st, const std::string& symbol,
                            std::optional<double> best_bid, std::optional<double> best_ask) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  trading::OrderFormFields& form = st.strip;
  // From 360 points on, the price inputs share one line; below that they are stacked.
  const bool wide = ImGui::GetContentRegionAvail().x >= 360;
  ImGui::PushID("ob_strip");
  ImGui::Dummy(ImVec2(0, 4));

  // Three style variables and seven colours are pushed for the fields. The pops ahead of the
  // button row carry the same counts, so a push added here needs its count raised there.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 3));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::im(c.bg2));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(c.bg2));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(c.bg3));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
  // Type row.
  strip_caption(ui::tr_text("TYPE", lang), c);
  ImGui::SameLine(0, 6);
  ImGui::SetNextItemWidth(wide ? 120.0f : 100.0f);
  const auto type_index = static_cast<std::uint8_t>(form.order_type);
  if (ImGui::BeginCombo("##pro_otype_orderbook", std::string(ui::order_type_label(type_index, lang)).c_str())) {
    // The loop index serves both as label number and as enum value, so the labels must follow the
    // order of `OrderType`, and a type added to the enum appears only when this bound grows.
    for (std::uint8_t t = 0; t < 7; ++t) {
      if (ImGui::Selectable(std::string(ui::order_type_label(t, lang)).c_str(), t == type_index))
        form.order_type = static_cast<trading::OrderType>(t);
      ui::hand_cursor_on_hover();
    }
    ImGui::EndCombo();
  }
  same_line_if_fits(std::ceil(ui::measure_text("TIF", 9.5f).x) + 6 + 56.0f, 6);
  strip_caption("TIF", c);
  ImGui::SameLine(0, 6);
  ImGui::SetNextItemWidth(56.0f);
  static constexpr std::array<const char*, 3> kTif = {"GTC", "IOC", "FOK"};
  // Keeps the index inside the three names: a value of 5 would show as FOK. The form's own value
  // stays as it is until an entry is picked.
  const std::size_t tif = std::min<std::size_t>(static_cast<std::size_t>(form.time_in_force), 2);
  if (ImGui::BeginCombo("##pro_tif_orderbook", kTif[tif])) {
    // The position in the list is cast straight to the enum, so the names must keep the order of
    // `TimeInForce`.
    for (std::size_t i = 0; i < kTif.size(); ++i)
      if (ImGui::Selectable(kTif[i], i == tif)) form.time_in_force = static_cast<trading::TimeInForce>(i);
    ImGui::EndCombo();
  }
  strip_qty(c, lang, form, st.settings.stored.qty_presets);

  // Inputs the type needs.
  const trading::OrderType t = form.order_type;
  // The type is read after its combo box, so a new choice shows its inputs in the same frame.
  // StopLimit and TakeProfitLimit ask for both a limit and a trigger; a market order needs none,
  // and the whole row is left out.
  const bool want_price =
      t == trading::OrderType::Limit || t == trading::OrderType::StopLimit || t == trading::OrderType::TakeProfitLimit;
  const bool want_trigger = t == trading::OrderType::Stop || t == trading::OrderType::StopLimit ||
                            t == trading::OrderType::TakeProfit || t == trading::OrderType::TakeProfitLimit;
  const bool want_trail = t == trading::OrderType::TrailingStop;
  const float field_w = wide ? 90.0f : 100.0f;
  if (want_price || want_trigger || want_trail) {
    ImGui::Dummy(ImVec2(0, 4));
    bool first = true;
    // Runs ahead of each input group. The first group must not call SameLine, which would put it
    // beside the spacer above; in a narrow panel none does, so each group starts a line of its
    // own.
    auto next_input = [&] {
      if (!first && wide) ImGui::SameLine(0, 10);
      first = false;
    };
    // The SameLine calls without arguments in the groups below take their gap from this spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    if (want_price) {
      next_input();
      // The group makes caption, field and buttons count as one item, so the next input is placed
      // beside all of it.
      ImGui::BeginGroup();
      strip_caption(ui::tr_text("LIMIT", lang), c);
      ImGui::SameLine();
      strip_price_text("ob_limit_price", form.price_text, ui::tr_text("price", lang), field_w);
      ImGui::SameLine();
      const std::pair<const char*, std::optional<double>> fills[] = {{"Bid", best_bid}, {"Ask", best_ask}};
      for (const auto& [name, price] : fills) {
        const std::string label = std::string(ui::tr_text(name, {ui::kOrderTicketTexts}, lang)) + "##ob_fill_" + name;
        // The button stands first in the condition so that it is drawn even without a quote; a
        // click then does nothing. With a price of 64250.5 the field receives "64250.500000".
        if (ui::solid_button(label, ImVec2(28, 22), c.bg3, c.border1, c.text1, 10.0f, ui::FontFamily::Proportional) &&
            price)
          form.price_text = fmt::format("{:.6f}", *price);
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip(
              "%s", ui::tr_string(
                        name == std::string_view("Bid") ? "Fill limit with best bid" : "Fill limit with best ask", lang)
                        .c_str());
        if (name == std::string_view("Bid")) ImGui::SameLine();
      }
      ImGui::EndGroup();
    }
    if (want_trigger) {
      next_input();
      ImGui::BeginGroup();
      strip_caption(ui::tr_text("STOP", lang), c);
      ImGui::SameLine();
      strip_price_text("ob_trigger_price", form.stop_text, ui::tr_text("trigger", lang), field_w);
      ImGui::EndGroup();
    }
    if (want_trail) {
      next_input();
      ImGui::BeginGroup();
      strip_caption(ui::tr_text("TRAIL %", lang), c);
      ImGui::SameLine();
      ImGui::SetNextItemWidth(field_w);
      ImGui::DragScalar("##ob_trail", ImGuiDataType_Double, &form.trail_percent, 0.05f, nullptr, nullptr, "%.2f%%");
      // The value is a percentage and is held between 0.01 and 50 on every frame: a typed 75
      // becomes 50.
      form.trail_percent = std::clamp(form.trail_percent, 0.01, 50.0);
      ImGui::EndGroup();
    }
    ImGui::PopStyleVar();
  }
  ImGui::PopStyleColor(7);
  ImGui::PopStyleVar(3);

  // Buttons.
  ImGui::Dummy(ImVec2(0, 4));
  // Three equal buttons with two gaps of 4 between them: 308 points give (308 - 8) / 3 = 100 each.
  // Below 128 points the minimum of 40 takes over and the row runs past the panel's edge.
  const float bw = std::max((ImGui::GetContentRegionAvail().x - 8) / 3, 40.0f);
  const ui::Color white = kit::rgba(255, 255, 255);
  // Buy and Sell only record the side, so both go through the same order building below.
  std::optional<trading::Side> side;
  if (ui::solid_button(std::string(ui::tr(ui::TextKey{149}, lang)) + "##ob_buy", ImVec2(bw, 28), c.bull, c.bull, white,
                       12.0f))
    side = trading::Side::Buy;
  ImGui::SameLine(0, 4);
  if (ui::solid_button(ui::tr_string("Cancel all", lang) + "##ob_cancel_all", ImVec2(bw, 28), c.bg3, c.bg3, c.text0,
                       11.5f, ui::FontFamily::Proportional))
    ctx.requests.push(panels::CancelAllOrders{});
  ImGui::SameLine(0, 4);
  if (ui::solid_button(std::string(ui::tr(ui::TextKey{150}, lang)) + "##ob_sell", ImVec2(bw, 28), c.bear, c.bear, white,
                       12.0f))
    side = trading::Side::Sell;
  // If no order can be built from the form, nothing is queued and no sequence number is used up,
  // since `next_seq` advances only as the request is made. The first order sent carries 1 and the
  // next one 2.
  if (side)
    if (auto o = strip_order(form, *side, symbol, best_bid, best_ask))
      ctx.requests.push(panels::PlaceOrder{ctx.id, st.next_seq++, std::move(*o), {}, std::nullopt});
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PopID();
}

}  // namespace korvane::windows
