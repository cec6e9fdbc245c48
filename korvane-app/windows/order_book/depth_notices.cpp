/*
 * Draws the centred messages a depth window shows when it has no levels. Both notices stack the
 * same parts downwards: a bold headline, the symbol with its asset class, and a smaller
 * explanation; the temporary one adds a retry line. The text is measured with the size and font it
 * is drawn in, and the cursor is moved before drawing.
 */
#include "korvane-app/windows/order_book/depth_notices.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

namespace {
std::string symbol_and_class(const std::string& symbol) {
  return fmt::format("{} \xC2\xB7 {}", symbol, market::asset_class_of_symbol(symbol));
}
}  // namespace

void centred_label(std::string_view text, float size, kit::Color color, ui::FontFamily family) {
  const float w = ui::measure_text(text, size, family).x;
  // With 300 available, a text 200 wide moves right by 50. The clamp at zero keeps a wider text at
  // the left edge instead of pushing it out of view.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - w) / 2, 0.0f));
  ui::text_at_size(text, size, color, family);
}

void centred_lines(std::string_view text, float size, kit::Color color) {
  std::size_t start = 0;
  // The `<=` lets an empty text, or the empty piece after a final newline, still be drawn as a
  // line: "a\n" gives "a" and then an empty label at position 2.
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    centred_label(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start), size, color);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

void centred_in_area(std::string_view text, kit::Color color) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 sz = ui::measure_text(text, ImGui::GetFontSize());
  // Both offsets start from the current cursor, so the text is centred in the space left below and
  // beside what is already drawn.
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max((avail.x - sz.x) / 2, 0.0f),
                             ImGui::GetCursorPosY() + std::max((avail.y - sz.y) / 2, 0.0f)));
  ui::text_at_size(text, ImGui::GetFontSize(), color);
}

std::string depth_retry_text(std::int64_t retry_ms, std::int64_t now_ms, std::string_view retrying_in,
                             std::string_view retrying_shortly) {
  // The current time is clamped to zero or more first. Without a minute count from retry_minutes,
  // the text falls back to the wording that names no time.
  if (const std::optional<std::int64_t> minutes = retry_minutes(retry_ms, std::max<std::int64_t>(now_ms, 0)))
    return fmt::format("{} {}m", retrying_in, *minutes);
  return std::string(retrying_shortly);
}

void depth_unavailable_notice(panels::PanelContext& ctx, const std::string& symbol, std::int64_t retry_ms) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  ui::gap(20);
  centred_label(ui::tr_text("L2 depth temporarily unavailable", lang), 13.0f, c.text1, ui::FontFamily::Bold);
  ui::gap(4);
  centred_label(symbol_and_class(symbol), 11.0f, c.text2);
  ui::gap(6);
  // `retry_ms` is a point in time, not a duration, and is compared with the current Unix time, so
  // the countdown is worked out again each frame.
  centred_label(depth_retry_text(retry_ms, trading::now_unix_ms(ctx.services.clock), ui::tr_text("Retrying in", lang),
                                 ui::tr_text("Retrying shortly", lang)),
                11.5f, c.text1);
  ui::gap(8);
  centred_lines(ui::tr_text("The upstream venue has rate-limited the broker. We're retrying\nautomatically — no "
                            "action needed.",
                            lang),
                10.5f, c.text3);
}

void depth_not_available_notice(panels::PanelContext& ctx, const std::string& symbol) {
  const ui::ThemeColors& c = ctx.theme;
  ui::gap(20);
  centred_label(ui::tr_text("L2 depth not available on this feed", ctx.language), 13.0f, c.text1, ui::FontFamily::Bold);
  ui::gap(4);
  centred_label(symbol_and_class(symbol), 11.0f, c.text2);
  ui::gap(8);
  // Broken only at the newline in the text, with no wrapping to the window's width.
  centred_lines(ui::tr_text("Use the Quick Trade or Order Entry panel to place market and\nlimit orders against the "
                            "latest quote price.",
                            ctx.language),
                10.5f, c.text3);
}

}  // namespace korvane::windows
