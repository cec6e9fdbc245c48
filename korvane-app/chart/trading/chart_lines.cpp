/*
 * Turns positions and working orders into LineLabel records, and paints such records, whoever
 * built them, as price lines with label boxes and buttons at the pane's right edge.
 * order_line_labels works out each line's place, text and button kinds without drawing.
 * draw_line_labels then draws the lines, has stack_labels spread the label centres, draws the
 * boxes and buttons there and returns their rectangles for hit testing. Measuring and painting
 * share label_box_rect and line_button_rect, so that stacked heights, pixels and returned
 * rectangles agree. Nothing is kept from one call to the next.
 */
#include "korvane-app/chart/trading/chart_lines.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/trading/order_lines.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

constexpr float kLineButtonSide = 16.0f;
// The label of an off-screen line asks for a centre this far inside the edge: with the pane's top
// at 100 it wants y 112.
constexpr float kOffscreenInset = 12.0f;

ImU32 line_colour(kit::Color c) { return kit::to_imu32(c); }

// Text2 leaves the switch and shares the final return, which also covers a value outside the
// enumerators.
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

// Smallest rectangle around both. For a label box and its close button it also takes in the gaps
// and a second button between them.
Rect union_rect(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

constexpr float kLabelTextSize = 10.0f;
constexpr float kLabelSpacing = 2.0f;
// A label moved off its line joins it this far left of the label box.
constexpr float kLeaderRun = 8.0f;

// Measuring and drawing both take the font from here; two different fonts would make the text miss
// the box computed for it. Falls back to ImGui's current font when the monospace one is not found.
ImFont* label_font() {
  ImFont* font = ui::find_font(ui::FontFamily::Monospace, kLabelTextSize);
  return font != nullptr ? font : ImGui::GetFont();
}

void draw_edit_button(ImDrawList* dl, const Rect& r, const ui::ThemeColors& theme) {
  dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(kit::at_alpha(theme.accent, 80)),
                    2.0f);
  dl->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(theme.accent), 2.0f, 0, 1.0f);
  const float size = std::max(0.75f * r.height(), 8.0f);
  ImFont* icons = ui::find_font(ui::FontFamily::Phosphor, size);
  // Without the icon font the button is an empty frame, yet it still works: the caller registers
  // its rectangle, not the glyph.
  if (icons == nullptr) return;
  const char* pencil = "\xEE\xAF\x86";  // U+EBC6
  const ImVec2 ts = icons->CalcTextSizeA(size, FLT_MAX, 0.0f, pencil);
  dl->AddText(icons, size, ImVec2((r.left + r.right - ts.x) * 0.5f, (r.top + r.bottom - ts.y) * 0.5f), IM_COL32_WHITE,
              pencil);
}

void draw_sound_button(ImDrawList* dl, const Rect& r, bool on, const ui::ThemeColors& theme) {
  const kit::Color c = on ? theme.accent : theme.text3;
  dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kit::to_imu32(kit::at_alpha(c, on ? 80 : 60)),
                    2.0f);
  dl->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kit::to_imu32(c), 2.0f, 0, 1.0f);
  // The speaker glyphs lie above U+FFFF, which the GUI's 16-bit glyph index cannot draw: the
  // icon font's speaker and muted speaker stand in for them.
  const float size = std::max(0.72f * r.height(), 8.0f);
  ImFont* icons = ui::find_font(ui::FontFamily::Phosphor, size);
  if (icons == nullptr) return;
  const char* glyph = on ? "\xEE\x91\x8A" : "\xEE\x91\x9A";  // U+E44A speaker, U+E45A speaker with a slash
  const ImVec2 ts = icons->CalcTextSizeA(size, FLT_MAX, 0.0f, glyph);
  dl->AddText(icons, size, ImVec2((r.left + r.right - ts.x) * 0.5f, (r.top + r.bottom - ts.y) * 0.5f), IM_COL32_WHITE,
              glyph);
}

// A label with its buttons is as tall as the taller of the box and a button, centred on the box.
float label_height(const Rect& box) { return std::max(box.height(), kLineButtonSide); }

}  // namespace

LinePlace line_place(const Rect& plot, const ChartViewport& v, double price) {
  // Screen y grows downwards, so a price above the visible range gives a y smaller than plot.top.
  // A line exactly on an edge still counts as on screen.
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
  // The last dash is cut at x1: from 0 to 23 the dashes are 0-6, 10-16 and 20-23.
  for (float x = x0; x < x1; x += 10.0f) dl->AddLine(ImVec2(x, y), ImVec2(std::min(x + 6.0f, x1), y), colour, width);
}

Rect label_box_rect(float anchor_x, float y, std::string_view text, float gap) {
  ImFont* font = label_font();
  const ImVec2 ts = font->CalcTextSizeA(kLabelTextSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // 6 points of padding left and right, 1 above and below. draw_label_box offsets its text by the
  // same 6 and 1, so change them together.
  const float w = ts.x + 12.0f, h = ts.y + 2.0f;
  // The 22 points leave room for the close button: 2 of gap and 16 of button, with 4 left before
  // the anchor. A gap of 18 makes room for one more button in the same way.
  const float right = anchor_x - 22.0f - gap;
  return {right - w, y - h * 0.5f, right, y + h * 0.5f};
}

Rect draw_label_box(ImDrawList* dl, float anchor_x, float y, std::string_view text, kit::Color fill, float gap) {
  const Rect box = label_box_rect(anchor_x, y, text, gap);
  dl->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), line_colour(fill), 3.0f);
  dl->AddText(label_font(), kLabelTextSize, ImVec2(box.left + 6.0f, box.top + 1.0f), IM_COL32_WHITE, text.data(),
              text.data() + text.size());
  return box;
}

Rect line_button_rect(const Rect& after) {
  // The 8 is half of kLineButtonSide and has to follow it, or the button is no longer centred on
  // its neighbour.
  const float cy = (after.top + after.bottom) * 0.5f;
  return {after.right + 2.0f, cy - 8.0f, after.right + 2.0f + kLineButtonSide, cy - 8.0f + kLineButtonSide};
}

Rect draw_close_button(ImDrawList* dl, const Rect& after, const ui::ThemeColors& theme) {
  const Rect r = line_button_rect(after);
  dl->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(kit::at_alpha(theme.bear, 80)), 2.0f);
  dl->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), line_colour(theme.bear), 2.0f, 0, 1.0f);
  // Leaves a cross 7.04 points wide in the 16-point square.
  constexpr float kInset = 4.48f;
  dl->AddLine(ImVec2(r.left + kInset, r.top + kInset), ImVec2(r.right - kInset, r.bottom - kInset), IM_COL32_WHITE,
              1.6f);
  dl->AddLine(ImVec2(r.right - kInset, r.top + kInset), ImVec2(r.left + kInset, r.bottom - kInset), IM_COL32_WHITE,
              1.6f);
  return r;
}

std::string position_line_label(const trading::SimPosition& p) {
  double pnl = (p.current_price - p.entry_price) * p.quantity;
  // A short gains when the price falls: entry 100, current 90 and quantity 2 give -20, turned into
  // +20.
  if (p.side == trading::Side::Sell) pnl = -pnl;
  return fmt::format("{} {:.4f} @ {}  {}", p.side == trading::Side::Buy ? "LONG" : "SHORT", p.quantity,
                     feed::format_instrument_price(p.symbol, p.entry_price, 2), pnl_text(pnl));
}

std::optional<double> order_line_pnl(const trading::SimOrder& o, double line_price,
                                     const trading::SimAccount& account) {
  // Only the unfilled part can still trade at the line's price; the floor at 0 keeps an overfilled
  // order from turning the sign of the result.
  const double remaining = std::max(o.quantity - o.filled_qty, 0.0);
  if (o.position_id) {
    // A linked position that is no longer in the account is not the end: the search goes on with
    // the bracket parent.
    for (const trading::SimPosition& p : account.positions)
      if (p.id == *o.position_id) {
        // An order cannot close more than the position holds, hence the smaller quantity. For a
        // long of 2 from 100, an order for 1 at 95 shows (95 - 100) * 1 = -5. The sign follows the
        // position's side, not the order's.
        const double pnl = (line_price - p.entry_price) * std::min(p.quantity, remaining);
        return p.side == trading::Side::Sell ? -pnl : pnl;
      }
  }
  if (!o.parent_id) return std::nullopt;
  for (const trading::SimOrder& parent : account.orders) {
    if (parent.id != *o.parent_id) continue;
    std::optional<double> reference;
    // A parent with fills is measured from its average fill price. One without fills, or without a
    // recorded average, is measured from its limit price, else its stop price.
    const bool filled =
        parent.status == trading::OrderStatus::PartiallyFilled || parent.status == trading::OrderStatus::Filled;
    if (filled && parent.avg_fill_price)
      reference = parent.avg_fill_price;
    else if (parent.price)
      reference = parent.price;
    else
      reference = parent.stop_price;
    // The first order with the parent's id decides; when it has no price at all, no P&L is shown.
    if (!reference) return std::nullopt;
    const double pnl = (line_price - *reference) * std::min(parent.quantity, remaining);
    return parent.side == trading::Side::Sell ? -pnl : pnl;
  }
  return std::nullopt;
}

std::string order_line_label(const trading::SimOrder& o, double line_price, const trading::SimAccount& account) {
  const double remaining = std::max(o.quantity - o.filled_qty, 0.0);
  std::string label = fmt::format("{}  {:.4f} @ {}", order_line_tag(o).text, remaining,
                                  feed::format_instrument_price(o.symbol, line_price, 2));
  // The P&L uses the same line_price as the text, so a dragged order shows what it would make at
  // the pointer's price.
  if (const std::optional<double> pnl = order_line_pnl(o, line_price, account)) label += "  " + pnl_text(*pnl);
  return label;
}

std::vector<float> stack_labels(std::span<const float> wanted, std::span<const float> heights, float spacing, float top,
                                float bottom) {
  // Surplus entries of the longer span are ignored, and the result has this shorter length.
  const std::size_t n = std::min(wanted.size(), heights.size());
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A stable sort, so labels that want the same y keep their input order and do not swap places
  // between frames.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
  // Runs of labels that touch, packed edge to edge; a run's top is the mean of what each of its
  // labels asks for, clamped into the pane, and a run that reaches the one above joins it.
  struct Run {
    std::size_t first, count;
    double asked;  // the sum over its labels of (wanted centre - offset in the run - half height)
    float extent;  // heights and spacings
    float top;
  };
  std::vector<Run> runs;
  auto settle = [&](Run& r) {
    r.top = static_cast<float>(r.asked / static_cast<double>(r.count));
    // The bottom is applied first and the top second: a run taller than the space starts at the
    // top and spills over the bottom.
    r.top = std::min(r.top, bottom - r.extent);
    r.top = std::max(r.top, top);
  };
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = order[k];
    Run r{k, 1, wanted[i] - heights[i] * 0.5, heights[i], 0};
    settle(r);
    // Moving a merged run can make it touch the next one above, so merging repeats until there is
    // a clear gap or no run is left.
    while (!runs.empty() && runs.back().top + runs.back().extent + spacing > r.top) {
      Run above = runs.back();
      runs.pop_back();
      const float shift = above.extent + spacing;
      // Every label of the lower run now sits `shift` further down in the joined run, so each asks
      // for a top that much higher. Two 16-point labels wanted at 100 and 106 with spacing 2 ask
      // for 92 and 98 - 18 = 80; the mean is 86, and the centres become 94 and 112.
      above.asked += r.asked - static_cast<double>(shift) * static_cast<double>(r.count);
      above.count += r.count;
      above.extent += spacing + r.extent;
      r = above;
      settle(r);
    }
    runs.push_back(r);
  }
  std::vector<float> out(n);
  for (const Run& r : runs) {
    float y = r.top;
    for (std::size_t k = r.first; k < r.first + r.count; ++k) {
      // Runs count in sorted positions; `order` leads back to the caller's index, so that out[i]
      // belongs to wanted[i].
      const std::size_t i = order[k];
      out[i] = y + heights[i] * 0.5f;
      y += heights[i] + spacing;
    }
  }
  return out;
}

LinesPainted draw_line_labels(ImDrawList* dl, const Rect& plot, std::span<const LineLabel> lines,
                              const ui::ThemeColors& theme, std::optional<float> labels_top) {
  // Every line goes under every label.
  for (const LineLabel& l : lines) {
    if (l.at.offscreen != 0) continue;
    if (l.solid)
      dl->AddLine(ImVec2(plot.left, l.at.y), ImVec2(plot.right, l.at.y), line_colour(l.color), 1.4f);
    else
      draw_price_line_dashes(dl, plot.left, plot.right, l.at.y, 1.2f, l.color);
  }
  std::vector<float> wanted, heights;
  wanted.reserve(lines.size());
  heights.reserve(lines.size());
  for (const LineLabel& l : lines) {
    wanted.push_back(l.at.y);
    // Only the height of this box is used; its y is provisional until stacking. The text, font and
    // gap match the painting pass below.
    heights.push_back(label_height(label_box_rect(plot.right, l.at.y, l.text, l.second ? 18.0f : 0.0f)));
  }
  const float top = std::clamp(labels_top.value_or(plot.top), plot.top, plot.bottom);
  const std::vector<float> centres = stack_labels(wanted, heights, kLabelSpacing, top, plot.bottom);

  LinesPainted out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineLabel& l = lines[i];
    const float y = centres[i];
    const Rect box = label_box_rect(plot.right, y, l.text, l.second ? 18.0f : 0.0f);
    // Half a point of tolerance keeps rounding from drawing a leader on a label that did not move.
    // An off-screen line has nothing to lead to.
    if (l.at.offscreen == 0 && std::fabs(y - l.at.y) > 0.5f)
      dl->AddLine(ImVec2(box.left - kLeaderRun, l.at.y), ImVec2(box.left, y), line_colour(l.color), 1.0f);
    draw_label_box(dl, plot.right, y, l.text, l.color, l.second ? 18.0f : 0.0f);
    // Each button is placed right of the rectangle before it, so the close button follows the
    // second button when there is one.
    Rect last = box;
    if (l.second) {
      const Rect second = line_button_rect(box);
      // Any kind other than the sound switch is painted as the pencil; a new second button needs
      // its own branch here.
      if (*l.second == LineButtonKind::ToggleAlertSound)
        draw_sound_button(dl, second, l.sound_on, theme);
      else
        draw_edit_button(dl, second, theme);
      // Both buttons carry the line's id, and their kind tells the press handler what that id
      // names.
      out.buttons.push_back({second, *l.second, l.id});
      last = second;
    }
    const Rect close = draw_close_button(dl, last, theme);
    out.buttons.push_back({close, l.close, l.id});
    out.labels.push_back(union_rect(box, close));
    // Off screen the box stands for a line the pointer cannot reach: nothing to drag.
    out.boxes.push_back({box, l.at.y, l.at.offscreen == 0 ? l.grab : LineLabelGrab::None, l.id});
  }
  return out;
}

std::vector<LineLabel> order_line_labels(const Rect& plot, const ChartViewport& v, std::string_view symbol,
                                         const trading::SimAccount& account, const ui::ThemeColors& theme,
                                         const OrderLineDragView& drag) {
  std::vector<LineLabel> out;
  market::SameInstrument same(symbol);
  for (const trading::SimPosition& p : account.positions) {
    if (!same(p.symbol)) continue;
    LineLabel& l = out.emplace_back();
    l.at = line_place(plot, v, p.entry_price);
    l.color = p.side == trading::Side::Buy ? theme.bull : theme.bear;
    l.solid = true;
    l.text = std::string(offscreen_prefix(l.at)) + position_line_label(p);
    l.close = LineButtonKind::ClosePosition;
    l.id = p.id;
  }
  for (const trading::SimOrder& o : account.orders) {
    // No price means that the order has no line on this chart, so it gets no label either.
    std::optional<double> price = order_line_price(o, same);
    if (!price) continue;
    // The preview replaces the price before anything is derived from it: line, off-screen arrow,
    // label price and P&L all follow the drag, while the account's order stays as it is.
    if (drag.order && *drag.order == o.id && drag.preview_price) price = drag.preview_price;
    LineLabel& l = out.emplace_back();
    l.at = line_place(plot, v, *price);
    l.color = tag_colour(order_line_tag(o).color, theme);
    l.text = std::string(offscreen_prefix(l.at)) + order_line_label(o, *price, account);
    // The quantity editor is offered only while nothing has filled; the tolerance treats
    // floating-point dust as no fill.
    if (o.filled_qty <= 1e-9) l.second = LineButtonKind::EditOrderQuantity;
    l.close = LineButtonKind::CancelOrder;
    l.grab = LineLabelGrab::Order;
    l.id = o.id;
  }
  return out;
}

}  // namespace korvane::chart
