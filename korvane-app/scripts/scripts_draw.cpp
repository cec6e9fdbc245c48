#include "korvane-app/scripts/scripts_draw.h"

#include <string>

#include "korvane-app/ui/fonts.h"

namespace korvane::scripts {
namespace {

ScriptsItemObserver& item_observer() {
  static ScriptsItemObserver observer;
  return observer;
}

ImFont* face(ui::FontFamily family, float size) {
  ImFont* f = ui::find_font(family, size);
  return f != nullptr ? f : ImGui::GetFont();
}

}  // namespace

StyleColors style_colors() {
  const ImGuiStyle& s = ImGui::GetStyle();
  auto u = [&](ImGuiCol c) { return ImGui::ColorConvertFloat4ToU32(s.Colors[c]); };
  return {u(ImGuiCol_Header),  u(ImGuiCol_CheckMark),    u(ImGuiCol_FrameBgHovered),
          u(ImGuiCol_FrameBg), u(ImGuiCol_Border),       u(ImGuiCol_Text),
          u(ImGuiCol_Text),    u(ImGuiCol_TextDisabled), u(ImGuiCol_WindowBg)};
}

ImU32 blend(ImU32 a, ImU32 b, float t) {
  const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
  return ImGui::ColorConvertFloat4ToU32(
      ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w + (y.w - x.w) * t));
}

void draw_text_at(ImDrawList* dl, ImVec2 pos, float size, ImU32 color, std::string_view text) {
  dl->AddText(face(ui::FontFamily::Proportional, size), size, pos, color, text.data(), text.data() + text.size());
}

ImVec2 text_size(float size, std::string_view text) {
  return face(ui::FontFamily::Proportional, size)->CalcTextSizeA(size, 1e9f, 0, text.data(), text.data() + text.size());
}

void text_sized(float size, ImU32 color, std::string_view text) {
  ImFont* f = face(ui::FontFamily::Proportional, size);
  ImGui::PushFont(f);
  ImGui::SetWindowFontScale(size / f->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void text_colored(ImU32 color, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void text_plain(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

void text_mono(std::string_view text, ImU32 color) {
  ImGui::PushFont(face(ui::FontFamily::Monospace, 11.5f));
  if (color != 0) ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (color != 0) ImGui::PopStyleColor();
  ImGui::PopFont();
}

void heading(std::string_view text) { text_sized(15.0f, style_colors().strong_text, text); }

void set_scripts_item_observer(ScriptsItemObserver observer) { item_observer() = std::move(observer); }

void observe_item(std::string_view id) {
  if (!item_observer()) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  item_observer()(id, a.x, a.y, b.x, b.y);
}

bool button(std::string_view label, std::string_view id) {
  const std::string full = std::string(label) + "##" + std::string(id);
  const bool clicked = ImGui::Button(full.c_str());
  observe_item(id);
  return clicked;
}

void tooltip(std::string_view text) {
  ImGui::BeginTooltip();
  text_plain(text);
  ImGui::EndTooltip();
}

void vertical_separator() {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetTextLineHeight();
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x, p.y + h), style_colors().border);
  ImGui::Dummy(ImVec2(1, h));
}

}  // namespace korvane::scripts
