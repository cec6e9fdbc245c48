#pragma once
// What a depth window (order book, DOM ladder) shows in place of its levels: the relay's
// temporarily-unavailable notice with its retry time, the not-available notice, and the
// connecting line; plus the centred labels they are made of.
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane-app/ui/fonts.h"
#include "korvane-core/kit/color.h"

namespace korvane::panels {
struct PanelContext;
}

namespace korvane::windows {

// A label centred in the available width; lines split at '\n' each centred.
void centred_label(std::string_view text, float size, kit::Color color,
                   ui::FontFamily family = ui::FontFamily::Proportional);
void centred_lines(std::string_view text, float size, kit::Color color);
// One line in the default size, centred in the whole remaining area.
void centred_in_area(std::string_view text, kit::Color color);

// "Retrying in 3m" while the retry time lies ahead, else "Retrying shortly" (now in ms UTC).
std::string depth_retry_text(std::int64_t retry_ms, std::int64_t now_ms, std::string_view retrying_in,
                             std::string_view retrying_shortly);

void depth_unavailable_notice(panels::PanelContext& ctx, const std::string& symbol, std::int64_t retry_ms);
void depth_not_available_notice(panels::PanelContext& ctx, const std::string& symbol);

}  // namespace korvane::windows
