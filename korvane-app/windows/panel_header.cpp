/*
 * Lays out panel headers in two ways: a plain header that leaves its look to the dock's chrome
 * when there is one, and a market title bar that places its items itself from the right edge
 * leftwards. Both ask the chrome for each control's size and skip those without width. The
 * placement helpers work from the last item drawn, so they must be called directly after it and
 * before the next one. All horizontal positions are in the window's local, scroll-adjusted
 * coordinates.
 */
#include "korvane-app/windows/panel_header.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <imgui.h>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/panels/panel_chrome.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

void panel_header_row(panels::PanelContext& ctx, std::string_view title, std::size_t count, std::string_view id_text) {
  if (ctx.chrome) {
    ctx.chrome->header_row(title, count, ctx.id, id_text);
    return;
  }
  std::string t = kit::to_upper(title);
  if (count > 0) t += " (" + std::to_string(count) + ")";
  ui::text_at_size(t, 9.5f, ctx.theme.text2);
}

namespace {
constexpr float kControlGap = 4.0f;
// Drawing and measuring both walk this array, so the measured width matches the controls drawn
// after a change here.
constexpr panels::HeaderControl kLeftToRight[] = {panels::HeaderControl::LinkGroup, panels::HeaderControl::PopOut,
                                                  panels::HeaderControl::Fullscreen};
}  // namespace

void panel_header_controls(panels::PanelContext& ctx, std::string_view id_text) {
  if (!ctx.chrome) return;
  // The row's top is taken once, before anything moves the cursor. Each control is then centred
  // against it: one 18 high in a row of 24 starts 3 lower.
  const float y = ImGui::GetCursorPosY();
  const float row_h = ImGui::GetFrameHeight();
  bool first = true;
  for (const panels::HeaderControl c : kLeftToRight) {
    const float w = ctx.chrome->control_width(c, ctx.id);
    // A control without width takes no gap either, and the first one drawn starts right at the
    // cursor even if others were skipped before it.
    if (w <= 0) continue;
    if (!first) ImGui::SameLine(0, kControlGap);
    first = false;
    ImGui::SetCursorPosY(y + (row_h - ctx.chrome->control_height(c)) * 0.5f);
    ctx.chrome->control(c, ctx.id, id_text);
  }
}

float panel_header_controls_width(const panels::PanelContext& ctx) {
  if (!ctx.chrome) return 0.0f;
  float w = 0;
  // A gap is added only between controls that show: widths 20, 0 and 22 give 20 + 4 + 22 = 46.
  for (const panels::HeaderControl c : kLeftToRight)
    if (const float cw = ctx.chrome->control_width(c, ctx.id); cw > 0) w += (w > 0 ? kControlGap : 0.0f) + cw;
  return w;
}

float after_last_item(float gap) {
  // ImGui reports the item in screen coordinates, so the window position comes off and the scroll
  // goes on. An item ending at 350 in an unscrolled window at 100 gives 258 with a gap of 8.
  return ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() + gap;
}

float content_right() {
  // A dock body has no padding: a text set flush against its edge loses its last pixels to the clip.
  constexpr float kEdgeMargin = 4.0f;
  return ImGui::GetWindowContentRegionMax().x + ImGui::GetScrollX() - kEdgeMargin;
}

void same_line_at_right(float width, float gap) {
  const float right = content_right();
  const float after = after_last_item(gap);
  // With the right edge at 300 and a width of 60, an item that may start from 200 is put at 240 on
  // the same line. If it may start only from 250 it would end at 310, so it goes to 240 on the
  // next line.
  if (after + width <= right) {
    ImGui::SameLine(std::max(after, right - width));
    return;
  }
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
}

void same_line_if_fits(float width, float gap) {
  // Doing nothing is enough for the other case, as ImGui has already moved the cursor to the next
  // line after the last item.
  if (after_last_item(gap) + width <= content_right()) ImGui::SameLine(0, gap);
}

namespace {

constexpr float kTitleRowHeight = 18.0f, kGearWidth = 22.0f;

// Separates the items drawn by the chrome from the pin and the gear, for which it returns nothing.
// Sizing and drawing both branch on it.
std::optional<panels::HeaderControl> dock_control(TitleItem item) {
  switch (item) {
    case TitleItem::PopOut:
      return panels::HeaderControl::PopOut;
    case TitleItem::Fullscreen:
      return panels::HeaderControl::Fullscreen;
    case TitleItem::LinkGroup:
      return panels::HeaderControl::LinkGroup;
    default:
      return std::nullopt;
  }
}

ImVec2 title_item_size(const panels::PanelContext& ctx, const MarketTitleBar& bar, TitleItem item) {
  // Without chrome a dock control gets size zero, and the title bar skips it. That is what lets
  // the title bar use ctx.chrome without checking it again.
  if (const auto c = dock_control(item))
    return ctx.chrome ? ImVec2(ctx.chrome->control_width(*c, ctx.id), ctx.chrome->control_height(*c)) : ImVec2();
  if (item == TitleItem::SymbolPin) return ImVec2(linking::symbol_pin_button_width(bar.symbol), kTitleRowHeight);
  return ImVec2(kGearWidth, kTitleRowHeight);
}

bool settings_gear(const panels::PanelContext& ctx, const MarketTitleBar& bar) {
  constexpr const char* kGearGlyph = "\xEE\x89\xB2";  // U+E272
  const ui::ThemeColors& c = ctx.theme;
  // Saved before the invisible button advances the cursor, since the background and the glyph are
  // painted at this spot afterwards.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const std::string gear_id = std::string(bar.id_text) + "_settings_gear";
  const bool clicked = ImGui::InvisibleButton(gear_id.c_str(), ImVec2(kGearWidth, kTitleRowHeight));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(p, ImVec2(p.x + kGearWidth, p.y + kTitleRowHeight), ui::im(c.bg2), 3.0f);
  const ImVec2 gs = ui::measure_text(kGearGlyph, 11.0f, ui::FontFamily::Phosphor);
  ui::paint_text(dl, ImVec2(p.x + (kGearWidth - gs.x) / 2, p.y + (kTitleRowHeight - gs.y) / 2), kGearGlyph, 11.0f,
                 c.text2, ui::FontFamily::Phosphor);
  // SetTooltip takes a printf format, so the text goes through %s and a percent sign in a
  // translation stays plain text.
  if (hovered && bar.gear_tooltip) ImGui::SetTooltip("%s", std::string(ui::tr_text("Settings", ctx.language)).c_str());
  return clicked;
}

}  // namespace

bool market_panel_title_bar(panels::PanelContext& ctx, const MarketTitleBar& bar,
                            const std::function<void()>& symbol_button) {
  const float start_x = ImGui::GetCursorPosX(), y = ImGui::GetCursorPosY();
  const std::string_view title = ui::tr_text(bar.title, ctx.language);
  ImGui::SetCursorPosY(y + (kTitleRowHeight - ui::measure_text(title, 9.5f).y) * 0.5f);
  ui::text_at_size(title, 9.5f, ctx.theme.text2);
  // The items stop here, 8 to the right of the title, so a narrow window does not push them over
  // it.
  const float leftmost = after_last_item(8);
  float x = content_right();
  bool clicked = false;
  for (const TitleItem item : bar.from_right) {
    const ImVec2 size = title_item_size(ctx, bar, item);
    if (size.x <= 0) continue;
    // Moves left by the item's width: from a right edge of 400, a gear of 22 starts at 378, and
    // after the gap of 4 an item of 60 starts at 314.
    x = std::max(leftmost, x - size.x);
    ImGui::SameLine(x);
    // Has to follow SameLine, which puts the cursor back at the previous item's height. Each item
    // is centred from the saved top of the row.
    ImGui::SetCursorPosY(y + (kTitleRowHeight - size.y) * 0.5f);
    if (const auto c = dock_control(item))
      ctx.chrome->control(*c, ctx.id, bar.id_text);
    else if (item == TitleItem::SymbolPin && symbol_button)
      symbol_button();
    else if (item == TitleItem::Settings)
      clicked = settings_gear(ctx, bar);
    x -= kControlGap;
  }
  // The items leave the cursor at different heights, so it is set outright to the start of the
  // line below the row.
  ImGui::SetCursorPos(ImVec2(start_x, y + kTitleRowHeight + ImGui::GetStyle().ItemSpacing.y));
  return clicked;
}

}  // namespace korvane::windows
