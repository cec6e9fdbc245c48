#include "korvane-app/windows/panel_header.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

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

void panel_header_controls(panels::PanelContext& ctx, std::string_view id_text) {
  if (ctx.chrome) ctx.chrome->controls(ctx.id, id_text);
}

float panel_header_controls_width(const panels::PanelContext& ctx) {
  return ctx.chrome ? ctx.chrome->controls_width() : 0.0f;
}

float after_last_item(float gap) {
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
  if (after + width <= right) {
    ImGui::SameLine(std::max(after, right - width));
    return;
  }
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
}

void same_line_if_fits(float width, float gap) {
  if (after_last_item(gap) + width <= content_right()) ImGui::SameLine(0, gap);
}

bool market_panel_title_bar(panels::PanelContext& ctx, const MarketTitleBar& bar,
                            const std::function<void()>& symbol_button) {
  constexpr const char* kGearGlyph = "\xEE\x89\xB2";  // U+E272
  const ui::ThemeColors& c = ctx.theme;
  ui::text_at_size(ui::tr_text(bar.title, ctx.language), 9.5f, c.text2);
  const float gear_w = 22.0f;
  const float sym_w = std::ceil(ui::measure_text(bar.symbol, 11.0f).x) + 24.0f;
  const float right = content_right();
  if (const float controls_w = panel_header_controls_width(ctx); controls_w > 0) {
    ImGui::SameLine(std::max(after_last_item(8), right - gear_w - sym_w - controls_w - 12));
    panel_header_controls(ctx, bar.id_text);
  }
  ImGui::SameLine(std::max(after_last_item(8), right - gear_w - sym_w - 6));
  symbol_button();
  ImGui::SameLine(std::max(after_last_item(6), right - gear_w));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const std::string gear_id = std::string(bar.id_text) + "_settings_gear";
  const bool clicked = ImGui::InvisibleButton(gear_id.c_str(), ImVec2(gear_w, 18));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(p, ImVec2(p.x + gear_w, p.y + 18), ui::im(c.bg2), 3.0f);
  const ImVec2 gs = ui::measure_text(kGearGlyph, 11.0f, ui::FontFamily::Phosphor);
  ui::paint_text(dl, ImVec2(p.x + (gear_w - gs.x) / 2, p.y + (18 - gs.y) / 2), kGearGlyph, 11.0f, c.text2,
                 ui::FontFamily::Phosphor);
  if (hovered && bar.gear_tooltip) ImGui::SetTooltip("%s", std::string(ui::tr_text("Settings", ctx.language)).c_str());
  return clicked;
}

}  // namespace korvane::windows
