/*
 * Lays out the account's figure tiles as a wrapping row, followed by a small equity chart when the
 * curve has at least two points. Each tile is measured first, a placing step moves the cursor to
 * its slot, and the tile then claims that area as an ImGui item and paints over it. The measuring
 * done for placement and the size the tile gives itself must agree, since the next slot is worked
 * out from the former. The two tile kinds share one frame painter and one text painter, both
 * mirrored for Arabic.
 */
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// label and value are font sizes, pad is the inner margin and gap the space between parts. min_w
// and min_h are the floor that a plain figure tile applies.
struct TileSizes {
  float label, value, pad, gap, min_w, min_h;
};
// The value font comes from the caller because figure tiles use 15 or 16 and the trend tile 13 or
// 14; the rest depends on the script alone.
TileSizes tile_sizes(bool arabic, float value_font_other, float value_font_arabic) {
  return arabic ? TileSizes{11.5f, value_font_arabic, 12, 6, 170, 60}
                : TileSizes{9.5f, value_font_other, 10, 4, 146, 50};
}

// Background, accent stripe and the two texts of a tile already allocated at [min, max].
void tile_frame(const ui::ThemeColors& c, ImVec2 min, ImVec2 max, bool hovered, ui::Color stripe, bool arabic) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, ui::im(hovered ? c.bg3 : c.bg2), 5.0f);
  dl->AddRect(min, max, ui::im(hovered ? c.border2 : c.border1), 5.0f, 0, 1.0f);
  // The stripe lies on the side where reading starts. It stops 5 short of top and bottom, which
  // keeps it clear of the rounded corners of radius 5.
  const float x0 = arabic ? max.x - 2.5f : min.x;
  dl->AddRectFilled(ImVec2(x0, min.y + 5), ImVec2(x0 + 2.5f, max.y - 5), ui::im(stripe), 1.5f);
}

// The label hangs from the top padding and the value stands on the bottom padding, so extra tile
// height opens up between them.
void tile_texts(const ui::ThemeColors& c, ImVec2 min, ImVec2 max, std::string_view label, std::string_view value,
                ui::Color color, const TileSizes& s, bool arabic) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 lt = ui::measure_text(label, s.label);
  const ImVec2 vt = ui::measure_text(value, s.value, ui::FontFamily::Monospace);
  const float lx = arabic ? max.x - 12 - lt.x : min.x + 10;
  const float vx = arabic ? max.x - 12 - vt.x : min.x + 10;
  ui::paint_text(dl, ImVec2(lx, min.y + s.pad), label, s.label, c.text2);
  ui::paint_text(dl, ImVec2(vx, max.y - s.pad - vt.y), value, s.value, color, ui::FontFamily::Monospace);
}

// Text column, paddings and gap, plus a fixed room for the chart. A label of 60 over a value of 50
// gives 60 + 10 + 4 + 10 + 100 = 184, or 60 + 12 + 6 + 12 + 110 = 200 in Arabic.
float equity_trend_width(std::string_view label, std::string_view value, bool arabic) {
  const TileSizes s = tile_sizes(arabic, 13, 14);
  const float j =
      std::max(ui::measure_text(label, s.label).x, ui::measure_text(value, s.value, ui::FontFamily::Monospace).x);
  return j + s.pad + s.gap + s.pad + (arabic ? 110.0f : 100.0f);
}

// Draws the texts on the reading side and the curve in the remaining width. For the 184 wide tile
// with a text column of 60, the chart runs from 10 + 60 + 4 = 74 to 184 - 10 = 174, which is the
// 100 reserved by the width function.
void equity_trend_tile(const ui::ThemeColors& c, std::string_view label, std::string_view value, ui::Color color,
                       const std::vector<double>& curve, bool arabic) {
  const TileSizes s = tile_sizes(arabic, 13, 14);
  const float j =
      std::max(ui::measure_text(label, s.label).x, ui::measure_text(value, s.value, ui::FontFamily::Monospace).x);
  const float h = arabic ? 60.0f : 50.0f;
  const ImVec2 size(equity_trend_width(label, value, arabic), h);
  ImGui::InvisibleButton("equity_trend", size);
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  tile_frame(c, min, max, hovered, color, arabic);
  tile_texts(c, min, max, label, value, color, s, arabic);
  const float inset = arabic ? 12.0f : 10.0f;
  const float x0 = arabic ? min.x + 12 : min.x + 10 + j + 4;
  const float x1 = arabic ? max.x - 12 - j - 6 : max.x - 10;
  const float yb = max.y - inset, H = yb - (min.y + inset);
  // Must come before the extremes are dereferenced and before the division by size - 1. A tile
  // that stops here still has its frame and texts.
  if (x1 - x0 <= 0 || H <= 0 || curve.size() < 2) return;
  const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
  // The floor avoids dividing by zero on a flat curve, whose points then all lie on the bottom
  // edge.
  const double range = std::max(*hi - *lo, 1e-9);
  // Spreads the samples evenly over the width and scales them between lowest and highest. For 100,
  // 110, 105 the points fall at the left bottom, the middle top and the right at half height.
  auto point = [&](std::size_t i) {
    const float x = x0 + static_cast<float>(i) / static_cast<float>(curve.size() - 1) * (x1 - x0);
    const float y = yb - static_cast<float>((curve[i] - *lo) / range) * H;
    return ImVec2(x, y);
  };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The reference line runs at the height of the first sample, so the curve reads as above or
  // below where it started.
  const float base_y = point(0).y;
  dl->AddLine(ImVec2(x0, base_y), ImVec2(x1, base_y), ui::im(c.border1), 0.75f);
  for (std::size_t i = 1; i < curve.size(); ++i) dl->AddLine(point(i - 1), point(i), ui::im(color), 1.4f);
  dl->AddCircleFilled(point(curve.size() - 1), 1.8f, ui::im(color));
}

}  // namespace

// Grows with the wider text but not below the minimum: a widest text of 100 needs 120 and gets
// 146, one of 150 gets 170.
void stat_tile(const ui::ThemeColors& c, std::string_view label, std::string_view value, ui::Color color, bool arabic) {
  const TileSizes s = tile_sizes(arabic, 15, 16);
  const ImVec2 lt = ui::measure_text(label, s.label);
  const ImVec2 vt = ui::measure_text(value, s.value, ui::FontFamily::Monospace);
  const ImVec2 size(std::max(s.min_w, std::max(lt.x, vt.x) + 2 * s.pad),
                    std::max(s.min_h, lt.y + s.gap + vt.y + 2 * s.pad));
  // The label makes the ID of the shared name "tile" distinct, so two tiles in one scope need
  // different labels. The begin and end form is used because a string_view need not end in a null.
  ImGui::PushID(label.data(), label.data() + label.size());
  // The button is there to claim layout space and report hovering; its click result is ignored.
  ImGui::InvisibleButton("tile", size);
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  tile_frame(c, min, max, hovered, color, arabic);
  tile_texts(c, min, max, label, value, color, s, arabic);
}

void account_summary_tiles(const ui::ThemeColors& c, ui::Language lang, const trading::SimAccount& account,
                           const AccountFigures& f) {
  const bool arabic = lang == ui::Language::Arabic;
  // Shared by the total tile and the trend chart, so both show the same sign colour.
  const ui::Color total_color = signed_color(c, f.total_pnl);
  struct Tile {
    const char* label;
    std::string value;
    ui::Color color;
  };
  const Tile tiles[] = {
      {"Balance", money(account.balance), c.text0},
      {"Equity", money(f.equity), c.text0},
      {"Buying Power", money(f.buying_power), c.text0},
      {"Unrealised P&L", signed_money(f.unrealized), signed_color(c, f.unrealized)},
      {"Daily P&L", signed_money(f.daily_pnl), signed_color(c, f.daily_pnl)},
      {"Total P&L", fmt::format("{} ({})", signed_money(f.total_pnl), signed_percent(f.return_percent)), total_color},
  };
  // A wrapping row: a tile that does not fit goes to the next line. In Arabic each line fills
  // from its right edge, the first tile rightmost.
  const float left = ImGui::GetCursorPosX();
  const float right = ImGui::GetWindowContentRegionMax().x;
  float used = -1;  // width taken on the current line; below 0 before the first tile
  // Call once right before drawing a tile of exactly this width, since it both moves the cursor
  // and records the space used. With left 8, right 400 and tiles of 146, the second fits (8 + 146
  // + 8 + 146 = 308) and starts at 162; the third would end at 462 and wraps.
  auto place = [&](float width) {
    const bool same = used >= 0 && left + used + 8 + width <= right;
    const float offset = same ? used + 8 : 0;
    // In Arabic the offset counts back from the right edge. The clamp keeps a tile wider than the
    // line from starting left of the content.
    const float x = arabic ? std::max(right - offset - width, left) : left + offset;
    if (same)
      ImGui::SameLine(x);
    else
      ImGui::SetCursorPosX(x);
    used = offset + width;
  };
  for (const Tile& t : tiles) {
    const std::string label(ui::tr_text(t.label, {ui::kOrderEntryTexts, ui::kTradingTexts}, lang));
    const TileSizes s = tile_sizes(arabic, 15, 16);
    // Repeats the width rule of stat_tile with the same font sizes; change the two together or
    // neighbouring tiles overlap or drift apart.
    const float w = std::max(s.min_w, std::max(ui::measure_text(label, s.label).x,
                                               ui::measure_text(t.value, s.value, ui::FontFamily::Monospace).x) +
                                          2 * s.pad);
    place(w);
    stat_tile(c, label, t.value, t.color, arabic);
  }
  if (f.equity_curve.size() > 1) {
    const std::string label(ui::tr_text("Equity trend", lang));
    const std::string value = signed_percent(f.return_percent);
    place(equity_trend_width(label, value, arabic));
    equity_trend_tile(c, label, value, total_color, f.equity_curve, arabic);
  }
}

}  // namespace korvane::windows
