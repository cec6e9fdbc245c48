#include "korvane-app/chart/trading/chart_lines.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/trading/order_lines.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {

namespace {

constexpr float kLineButtonSide = 16.0f;
constexpr float kOffscreenInset = 12.0f;

ImU32 line_colour(kit::Color c) { return kit::to_imu32(c); }

kit::Color tag_colour(OrderLineColor c, const ui::ThemeColors& theme) {
  switch (c) {
    case OrderLineColor::Bull:
      return theme.bull;
    case OrderLineColor::Bear:
      return theme.bear;
    case OrderLineColor::Text2:
      break;
  }
  return theme.text2;
}

Rect union_rect(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void draw_edit_button(ImDrawList* dl, const Rect& r, const ui::ThemeColors& theme) {
  dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(kit::at_alpha(theme.accent, 80)),
                    2.0f);
  dl->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(theme.accent), 2.0f, 0, 1.0f);
  const float size = std::max(0.75f * r.height(), 8.0f);
  ImFont* icons = ui::find_font(ui::FontFamily::Phosphor, size);
  if (icons == nullptr) return;
  const char* pencil = "\xEE\xAF\x86";  // U+EBC6
  const ImVec2 ts = icons->CalcTextSizeA(size, FLT_MAX, 0.0f, pencil);
  dl->AddText(icons, size, ImVec2((r.left + r.right - ts.x) * 0.5f, (r.top + r.bottom - ts.y) * 0.5f), IM_COL32_WHITE,
              pencil);
}

}  // namespace

LinePlace line_place(const Rect& plot, const ChartViewport& v, double price) {
  const float y = price_to_y(v, static_cast<float>(price), plot.top);
  if (y < plot.top) return {plot.top + kOffscreenInset, -1};
  if (y > plot.bottom) return {plot.bottom - kOffscreenInset, 1};
  return {y, 0};
}

std::string_view offscreen_prefix(const LinePlace& p) {
  if (p.offscreen < 0) return "\u25B2 ";
  if (p.offscreen > 0) return "\u25BC ";
  return {};
}

std::string pnl_text(double pnl) { return pnl >= 0 ? fmt::format("+{:.2f}", pnl) : fmt::format("{:.2f}", pnl); }

void draw_price_line_dashes(ImDrawList* dl, float x0, float x1, float y, float width, kit::Color c) {
  const ImU32 colour = line_colour(c);
  for (float x = x0; x < x1; x += 10.0f) dl->AddLine(ImVec2(x, y), ImVec2(std::min(x + 6.0f, x1), y), colour, width);
}

Rect draw_label_box(ImDrawList* dl, float anchor_x, float y, std::string_view text, kit::Color fill, float gap) {
  ImFont* font = ui::find_font(ui::FontFamily::Monospace, 10.0f);
  if (font == nullptr) font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(10.0f, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const float w = ts.x + 12.0f, h = ts.y + 2.0f;
  const float right = anchor_x - 22.0f - gap;
  const Rect box{right - w, y - h * 0.5f, right, y + h * 0.5f};
  dl->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), line_colour(fill), 3.0f);
  dl->AddText(font, 10.0f, ImVec2(box.left + 6.0f, box.top + 1.0f), IM_COL32_WHITE, text.data(),
              text.data() + text.size());
  return box;
}

Rect line_button_rect(const Rect& after) {
  const float cy = (after.top + after.bottom) * 0.5f;
  return {after.right + 2.0f, cy - 8.0f, after.right + 2.0f + kLineButtonSide, cy - 8.0f + kLineButtonSide};
}

Rect draw_close_button(ImDrawList* dl, const Rect& after, const ui::ThemeColors& theme) {
  const Rect r = line_button_rect(after);
  dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(kit::at_alpha(theme.bear, 80)), 2.0f);
  dl->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(theme.bear), 2.0f, 0, 1.0f);
  constexpr float kInset = 4.48f;
  dl->AddLine(ImVec2(r.left + kInset, r.top + kInset), ImVec2(r.right - kInset, r.bottom - kInset), IM_COL32_WHITE,
              1.6f);
  dl->AddLine(ImVec2(r.right - kInset, r.top + kInset), ImVec2(r.left + kInset, r.bottom - kInset), IM_COL32_WHITE,
              1.6f);
  return r;
}

std::string position_line_label(const trading::SimPosition& p) {
  double pnl = (p.current_price - p.entry_price) * p.quantity;
  if (p.side == trading::Side::Sell) pnl = -pnl;
  return fmt::format("{} {:.4f} @ {:.2f}  {}", p.side == trading::Side::Buy ? "LONG" : "SHORT", p.quantity,
                     p.entry_price, pnl_text(pnl));
}

std::optional<double> order_line_pnl(const trading::SimOrder& o, double line_price,
                                     const trading::SimAccount& account) {
  const double remaining = std::max(o.quantity - o.filled_qty, 0.0);
  if (o.position_id) {
    for (const trading::SimPosition& p : account.positions)
      if (p.id == *o.position_id) {
        const double pnl = (line_price - p.entry_price) * std::min(p.quantity, remaining);
        return p.side == trading::Side::Sell ? -pnl : pnl;
      }
  }
  if (!o.parent_id) return std::nullopt;
  for (const trading::SimOrder& parent : account.orders) {
    if (parent.id != *o.parent_id) continue;
    std::optional<double> reference;
    const bool filled =
        parent.status == trading::OrderStatus::PartiallyFilled || parent.status == trading::OrderStatus::Filled;
    if (filled && parent.avg_fill_price)
      reference = parent.avg_fill_price;
    else if (parent.price)
      reference = parent.price;
    else
      reference = parent.stop_price;
    if (!reference) return std::nullopt;
    const double pnl = (line_price - *reference) * std::min(parent.quantity, remaining);
    return parent.side == trading::Side::Sell ? -pnl : pnl;
  }
  return std::nullopt;
}

std::string order_line_label(const trading::SimOrder& o, double line_price, const trading::SimAccount& account) {
  const double remaining = std::max(o.quantity - o.filled_qty, 0.0);
  std::string label = fmt::format("{}  {:.4f} @ {:.2f}", order_line_tag(o).text, remaining, line_price);
  if (const std::optional<double> pnl = order_line_pnl(o, line_price, account)) label += "  " + pnl_text(*pnl);
  return label;
}

LinesPainted draw_order_lines(ImDrawList* dl, const Rect& plot, const ChartViewport& v, std::string_view symbol,
                              const trading::SimAccount& account, const ui::ThemeColors& theme,
                              const OrderLineDragView& drag) {
  LinesPainted out;
  for (const trading::SimPosition& p : account.positions) {
    if (p.symbol != symbol) continue;
    const LinePlace at = line_place(plot, v, p.entry_price);
    const kit::Color c = p.side == trading::Side::Buy ? theme.bull : theme.bear;
    if (at.offscreen == 0) dl->AddLine(ImVec2(plot.left, at.y), ImVec2(plot.right, at.y), line_colour(c), 1.4f);
    const std::string label = std::string(offscreen_prefix(at)) + position_line_label(p);
    const Rect box = draw_label_box(dl, plot.right, at.y, label, c, 0.0f);
    const Rect close = draw_close_button(dl, box, theme);
    out.buttons.push_back({close, LineButtonKind::ClosePosition, p.id});
    out.labels.push_back(union_rect(box, close));
  }
  for (const trading::SimOrder& o : account.orders) {
    std::optional<double> price = order_line_price(o, symbol);
    if (!price) continue;
    if (drag.order && *drag.order == o.id && drag.preview_price) price = drag.preview_price;
    const LinePlace at = line_place(plot, v, *price);
    const kit::Color c = tag_colour(order_line_tag(o).color, theme);
    if (at.offscreen == 0) draw_price_line_dashes(dl, plot.left, plot.right, at.y, 1.2f, c);
    const std::string label = std::string(offscreen_prefix(at)) + order_line_label(o, *price, account);
    const bool editable = o.filled_qty <= 1e-9;
    const Rect box = draw_label_box(dl, plot.right, at.y, label, c, editable ? 18.0f : 0.0f);
    Rect last = box;
    if (editable) {
      const Rect edit = line_button_rect(box);
      draw_edit_button(dl, edit, theme);
      out.buttons.push_back({edit, LineButtonKind::EditOrderQuantity, o.id});
      last = edit;
    }
    const Rect close = draw_close_button(dl, last, theme);
    out.buttons.push_back({close, LineButtonKind::CancelOrder, o.id});
    out.labels.push_back(union_rect(box, close));
  }
  return out;
}

}  // namespace korvane::chart
