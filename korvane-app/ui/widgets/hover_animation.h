#pragma once
// Short colour fades of toolbar and sidebar buttons, and the sideways swipe that dismisses a
// notification card.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/theme.h"

namespace korvane::ui {

struct ToolbarButtonColors {
  Color fill, text;
};

// The pure colour maths at hover value h and active value a.
ToolbarButtonColors toolbar_button_colors(const ThemeColors& colors, float h, float a);

ToolbarButtonColors animated_toolbar_button_colors(ImGuiID id, bool hovered, bool active, const ThemeColors& colors);
struct SidebarButtonColors {
  Color fill, icon;
  std::uint8_t indicator_alpha = 0;  // of the active tool's bar, in `accent`
};
SidebarButtonColors sidebar_button_colors(const ThemeColors& colors, float h, float a);
SidebarButtonColors animated_sidebar_button_colors(ImGuiID id, bool hovered, bool active, const ThemeColors& colors);

// Moves the value stored under `id` toward `target` over `seconds`; returns the new value.
float animate_bool(ImGuiID id, bool target, float seconds);

struct SwipeResult {
  bool dismissed = false;
  float dx = 0.0f;
};
// Whether a released swipe that started at `start` and ended at `end` dismisses.
bool swipe_dismisses(ImVec2 start, ImVec2 end);
SwipeResult swipe_to_dismiss(ImVec2 card_min, ImVec2 card_max, std::string_view key);

}  // namespace korvane::ui
