#include "korvane-app/ui/widgets/order_panel_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvane-app/ui/widgets/kept_number_text.h"
#include "korvane-app/ui/widgets/order_widgets.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::ui {

namespace {

constexpr Color kOrderPanelWhite{255, 255, 255, 255};

// An invisible item of exactly `size` that reports hover, press and a click.
struct OrderHit {
  bool hovered = false, held = false, clicked = false;
  ImVec2 min{}, max{};
};

OrderHit order_hit(std::string_view id, ImVec2 size) {
  ImGui::PushID(id.data(), id.data() + id.size());
  OrderHit h;
  h.clicked = ImGui::InvisibleButton("##hit", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  ImGui::PopID();
  h.hovered = ImGui::IsItemHovered();
  h.held = ImGui::IsItemActive();
  h.min = ImGui::GetItemRectMin();
  h.max = ImGui::GetItemRectMax();
  return h;
}

Color side_color(const ThemeColors& c, int side) { return side == 0 ? c.bull : c.bear; }
Color side_bg(const ThemeColors& c, int side) { return side == 0 ? c.bull_bg : c.bear_bg; }

}  // namespace

Color blend_toward(Color a, Color b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    const float v = std::round(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

void small_label(Color color, std::string_view text) { text_at_size(text, 10.5f, color); }

std::string format_order_price(double value) { return kept_number_text<format_entry_price>(value); }

void form_section_title(const ThemeColors& colors, std::string_view title, std::string_view subtitle) {
  text_at_size(title, 11.5f, colors.text0, FontFamily::Bold);
  if (!subtitle.empty()) text_at_size(subtitle, 10.0f, colors.text2);
  ImGui::Dummy(ImVec2(0, 4));
}

bool side_price_button(const ThemeColors& colors, int side, std::string_view label, std::string_view price, float width,
                       float height) {
  const OrderHit h = order_hit(label, ImVec2(width, height));
  const Color base = side_color(colors, side);
  Color fill = base;
  if (h.held)
    fill = blend_toward(base, colors.bg0, 0.2f);
  else if (h.hovered)
    fill = blend_toward(base, colors.bg0, 0.05f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(h.min, h.max, im(fill));
  dl->AddRect(h.min, h.max, im(base), 0.0f, 0, 1.0f);
  const ImVec2 c((h.min.x + h.max.x) * 0.5f, (h.min.y + h.max.y) * 0.5f);
  const ImVec2 lt = measure_text(label, 13.0f);
  paint_text(dl, ImVec2(c.x - lt.x * 0.5f, c.y - 8.0f - lt.y * 0.5f), label, 13.0f, kOrderPanelWhite);
  const ImVec2 pt = measure_text(price, 12.0f, FontFamily::Monospace);
  paint_text(dl, ImVec2(c.x - pt.x * 0.5f, c.y + 11.0f - pt.y * 0.5f), price, 12.0f, Color{244, 244, 244, 230},
             FontFamily::Monospace);
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return h.clicked;
}

bool side_card_button(const ThemeColors& colors, int side, bool selected, std::string_view value,
                      std::string_view label, std::string_view caption, float width, float height) {
  const OrderHit h = order_hit(label, ImVec2(width, height));
  const Color sc = side_color(colors, side);
  Color fill = side_bg(colors, side);
  if (h.held)
    fill = blend_toward(sc, colors.bg1, 0.15f);
  else if (selected)
    fill = blend_toward(sc, colors.bg1, 0.32f);
  else if (h.hovered)
    fill = blend_toward(side_bg(colors, side), colors.bg3, 0.4f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(h.min, h.max, im(fill));
  if (selected)
    dl->AddRect(h.min, h.max, im(sc), 0.0f, 0, 2.0f);
  else
    dl->AddRect(h.min, h.max, im(blend_toward(sc, colors.border1, 0.5f)), 0.0f, 0, 1.0f);
  paint_text(dl, ImVec2(h.min.x + 10, h.min.y + 7), label, 12.0f, selected ? kOrderPanelWhite : sc);
  paint_text(dl, ImVec2(h.min.x + 10, h.min.y + 24), value, 15.0f, selected ? kOrderPanelWhite : colors.text0,
             FontFamily::Monospace);
  const ImVec2 ct = measure_text(caption, 9.5f);
  paint_text(dl, ImVec2(h.max.x - 10 - ct.x, h.max.y - 8 - ct.y), caption, 9.5f,
             selected ? Color{239, 239, 239, 220} : colors.text2);
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return h.clicked;
}

void quantity_input_row(float width_basis, std::string& quantity, Language lang, double notional,
                        const ThemeColors& colors) {
  text_input("quantity", quantity, TextInputSpec{"0", std::max(0.45f * width_basis, 120.0f), 12.0f});
  ImGui::SameLine();
  // Right-aligned in the rest of the row.
  const std::string hint = [&] {
    std::string t(tr_text("\xE2\x89\x88 {value} value", lang));
    if (auto at = t.find("{value}"); at != std::string::npos) t.replace(at, 7, format_order_price(notional));
    return t;
  }();
  const float w = measure_text(hint, 10.5f).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
  text_at_size(hint, 10.5f, colors.text2);
}

void message_label(std::string_view text, Color color) { text_at_size(text, 11.0f, color); }

WidgetResponse alert_row_icon_button(Icon icon, const ThemeColors& colors, std::string_view tooltip) {
  const OrderHit h = order_hit(fmt::format("icon{}", static_cast<int>(icon)), ImVec2(20, 18));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (h.hovered) dl->AddRectFilled(h.min, h.max, im(colors.bg3), 2.0f);
  paint_icon(dl, ImVec2(h.min.x + 2, h.min.y + 2), ImVec2(h.max.x - 2, h.max.y - 2), icon,
             h.hovered ? colors.text0 : colors.text2);
  if (h.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  WidgetResponse r;
  r.hovered = h.hovered;
  r.clicked = h.clicked;
  r.min = h.min;
  r.max = h.max;
  return r;
}

bool solid_button(std::string_view text, ImVec2 size, Color fill, Color outline, Color ink, float font,
                  FontFamily family) {
  const OrderHit h = order_hit(text, size);
  if (!ImGui::IsItemVisible()) return h.clicked;  // scrolled out of the window: nothing to paint
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Color f = fill;
  if (h.held)
    f = blend_toward(fill, Color{0, 0, 0, 255}, 0.15f);
  else if (h.hovered)
    f = blend_toward(fill, Color{255, 255, 255, 255}, 0.08f);
  dl->AddRectFilled(h.min, h.max, im(f), 2.0f);
  dl->AddRect(h.min, h.max, im(outline), 2.0f, 0, 1.0f);
  // "##" starts the part that only keeps ids apart.
  const std::string_view shown = text.substr(0, text.find("##"));
  const ImVec2 t = measure_text(shown, font, family);
  paint_text(dl, ImVec2((h.min.x + h.max.x - t.x) * 0.5f, (h.min.y + h.max.y - t.y) * 0.5f), shown, font, ink, family);
  if (h.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return h.clicked;
}

bool order_chip_button(const ThemeColors& colors, std::string_view text, ImVec2 min, float font) {
  // Sized by what shows: the id part after "##" draws nothing.
  const ImVec2 t = measure_text(text.substr(0, text.find("##")), font);
  const ImVec2 size(std::max(min.x, t.x + 12.0f), std::max(min.y, t.y + 6.0f));
  return solid_button(text, size, colors.bg3, colors.border1, colors.text1, font, FontFamily::Proportional);
}

bool compact_text_button(const ThemeColors& colors, std::string_view text) {
  const ImVec2 t = measure_text(text, 10.0f);
  const ImVec2 size(std::max(36.0f, t.x + 12.0f), std::max(20.0f, t.y + 6.0f));
  const OrderHit h = order_hit(text, size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(h.min, h.max, im(colors.bg2), 2.0f);
  dl->AddRect(h.min, h.max, im(colors.border1), 2.0f, 0, 1.0f);
  paint_text(dl, ImVec2((h.min.x + h.max.x - t.x) * 0.5f, (h.min.y + h.max.y - t.y) * 0.5f), text, 10.0f, colors.text0);
  return h.clicked;
}

void two_option_toggle(const ThemeColors& colors, std::uint8_t& target, std::uint8_t value_a, std::string_view label_a,
                       std::uint8_t value_b, std::string_view label_b) {
  const std::pair<std::uint8_t, std::string_view> options[] = {{value_a, label_a}, {value_b, label_b}};
  for (int i = 0; i < 2; ++i) {
    if (i == 1) ImGui::SameLine();
    const bool on = target == options[i].first;
    if (solid_button(options[i].second, ImVec2(70, 22), on ? colors.bg0 : colors.bg2,
                     on ? colors.accent : colors.border1, on ? colors.text0 : colors.text2, 10.5f,
                     FontFamily::Proportional))
      target = options[i].first;
  }
}

}  // namespace korvane::ui
