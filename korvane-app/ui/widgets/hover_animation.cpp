#include "korvane-app/ui/widgets/hover_animation.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace korvane::ui {

namespace {

uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Color move_toward(Color x, Color y, float t) {
  auto m = [t](uint8_t a, uint8_t b) { return clamp_byte(a + (static_cast<double>(b) - a) * t); };
  return {m(x.r, y.r), m(x.g, y.g), m(x.b, y.b), m(x.a, y.a)};
}

Color scale(Color x, float t) {
  return {clamp_byte(x.r * static_cast<double>(t)), clamp_byte(x.g * static_cast<double>(t)),
          clamp_byte(x.b * static_cast<double>(t)), clamp_byte(x.a * static_cast<double>(t))};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

constexpr Color kHoverWhite{255, 255, 255, 255};

}  // namespace

ToolbarButtonColors toolbar_button_colors(const ThemeColors& colors, float h, float a) {
  Color fill = premultiply(scale(colors.bg3, clamp01(h)));
  if (a > 0.01f) fill = move_toward(fill, colors.accent, std::min(a, 1.0f));
  const Color text = move_toward(move_toward(colors.text2, colors.text1, clamp01(h)), kHoverWhite, clamp01(a));
  return {fill, text};
}

SidebarButtonColors sidebar_button_colors(const ThemeColors& colors, float h, float a) {
  Color fill = premultiply(scale(colors.bg2, clamp01(h)));
  Color icon = move_toward(colors.text2, colors.text1, clamp01(h));
  if (a > 0.01f) {
    const Color faint_accent = premultiply(Color{colors.accent.r, colors.accent.g, colors.accent.b, 22});
    fill = premultiply(move_toward(fill, faint_accent, std::min(a, 1.0f)));
    icon = move_toward(icon, colors.accent_h, std::min(a, 1.0f));
  }
  return {fill, icon, clamp_byte(a * 255.0)};
}

float animate_bool(ImGuiID id, bool target, float seconds) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  float v = storage->GetFloat(id, target ? 1.0f : 0.0f);
  const float goal = target ? 1.0f : 0.0f;
  const float step = ImGui::GetIO().DeltaTime / seconds;
  v = v < goal ? std::min(goal, v + step) : std::max(goal, v - step);
  storage->SetFloat(id, v);
  return v;
}

namespace {
std::pair<float, float> hover_active(ImGuiID id, bool hovered, bool active) {
  const float h = animate_bool(ImHashStr("hover", 0, id), hovered && !active, 0.12f);
  const float a = animate_bool(ImHashStr("active", 0, id), active, 0.15f);
  return {h, a};
}
}  // namespace

ToolbarButtonColors animated_toolbar_button_colors(ImGuiID id, bool hovered, bool active, const ThemeColors& colors) {
  auto [h, a] = hover_active(id, hovered, active);
  return toolbar_button_colors(colors, h, a);
}

SidebarButtonColors animated_sidebar_button_colors(ImGuiID id, bool hovered, bool active, const ThemeColors& colors) {
  auto [h, a] = hover_active(id, hovered, active);
  return sidebar_button_colors(colors, h, a);
}

bool swipe_dismisses(ImVec2 start, ImVec2 end) {
  const float dx = end.x - start.x, dy = end.y - start.y;
  return std::abs(dx) >= 60.0f && std::abs(dx) > 1.5f * std::abs(dy);
}

SwipeResult swipe_to_dismiss(ImVec2 card_min, ImVec2 card_max, std::string_view key) {
  ImGui::PushID("korvane_swipe");
  const ImGuiID id = ImGui::GetID(key.data(), key.data() + key.size());
  ImGui::PopID();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID kx = ImHashStr("x", 0, id), ky = ImHashStr("y", 0, id), kon = ImHashStr("on", 0, id);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool known = ImGui::IsMousePosValid(&mouse);
  if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    if (!storage->GetBool(kon) && known && mouse.x >= card_min.x && mouse.x <= card_max.x && mouse.y >= card_min.y &&
        mouse.y <= card_max.y) {
      storage->SetBool(kon, true);
      storage->SetFloat(kx, mouse.x);
      storage->SetFloat(ky, mouse.y);
    }
    return {};
  }
  bool released = false;
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) released |= ImGui::IsMouseReleased(b);
  if (!released) return {};
  SwipeResult result;
  if (storage->GetBool(kon) && known) {
    const ImVec2 start(storage->GetFloat(kx), storage->GetFloat(ky));
    if (swipe_dismisses(start, mouse)) result = {true, mouse.x - start.x};
  }
  storage->SetBool(kon, false);
  return result;
}

}  // namespace korvane::ui
