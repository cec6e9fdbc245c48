#include "korvane-app/ui/widgets/paint.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/context_store.h"
#include "korvane-app/ui/widgets/fitted_text.h"

namespace korvane::ui {

namespace {
struct EditTexts {
  std::unordered_map<ImGuiID, std::string> texts;
};
EditTexts& edit_texts() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  auto found = find_context_value<EditTexts>(ctx);
  if (!found) found = store_context_value(ctx, EditTexts{});
  return *found;
}
}  // namespace

FontScope::FontScope(float size, FontFamily family) {
  ImFont* font = find_font(family, size);
  if (font == nullptr) return;
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(size / font->FontSize);
  pushed_ = true;
}

FontScope::~FontScope() {
  if (!pushed_) return;
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

ImU32 im(Color held) { return kit::to_imu32(held); }

void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, ImVec2 offset, float blur, Color color, float rounding,
                  bool unclipped) {
  const ImU32 layer = im(kit::fade(color, 0.2f));
  if (unclipped) dl->PushClipRectFullScreen();
  for (int i = 0; i < 5; ++i) {
    const float grow = blur / 5.0f * static_cast<float>(i);
    dl->AddRectFilled(ImVec2(min.x + offset.x - grow, min.y + offset.y - grow),
                      ImVec2(max.x + offset.x + grow, max.y + offset.y + grow), layer, rounding + grow);
  }
  if (unclipped) dl->PopClipRect();
}

void text_at_size(std::string_view text, float size, Color color, FontFamily family) {
  FontScope font(size, family);
  ImGui::PushStyleColor(ImGuiCol_Text, im(color));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void paint_text(ImDrawList* dl, ImVec2 pos, std::string_view text, float size, Color color, FontFamily family) {
  ImFont* font = find_font(family, size);
  if (font == nullptr) font = ImGui::GetFont();
  dl->AddText(font, size, pos, im(color), text.data(), text.data() + text.size());
}

void wrapped_text(std::string_view text, Language lang, float width) {
  if (lang != Language::Arabic) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    return;
  }
  // Shaping a paragraph word by word costs more than a frame should: the last wrap is kept
  // while its text, width and font stay the same (one card wraps at a time).
  struct LastWrap {
    std::string text;
    float width = 0, font_size = 0;
    const ImFont* font = nullptr;
    std::vector<std::string> lines;
  };
  static LastWrap last;
  if (last.text != text || last.width != width || last.font != ImGui::GetFont() ||
      last.font_size != ImGui::GetFontSize()) {
    last = {std::string(text), width, ImGui::GetFontSize(), ImGui::GetFont(),
            shape_arabic_wrapped(text, width, [](std::string_view line) {
              return ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
            })};
  }
  for (const std::string& line : last.lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
}

ImVec2 measure_text(std::string_view text, float size, FontFamily family) {
  ImFont* font = find_font(family, size);
  if (font == nullptr) font = ImGui::GetFont();
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

std::string fit_text(std::string_view text, float width, float size) {
  return fit_text(text, width, size, FontFamily::Proportional);
}

std::string fit_text(std::string_view text, float width, float size, FontFamily family) {
  if (measure_text(text, size, family).x <= width) return std::string(text);
  std::string cut(text);
  while (!cut.empty()) {
    std::size_t i = cut.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(cut[i]) & 0xC0) == 0x80) --i;
    cut.resize(i);
    if (measure_text(cut + "\u2026", size, family).x <= width) return cut + "\u2026";
  }
  return {};
}

void text_fitted(std::string_view text, float width, float size, Color color, FontFamily family) {
  const std::string shown = fit_text(text, width, size, family);
  text_at_size(shown, size, color, family);
  if (shown.size() != text.size() && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

void paint_cell_text(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view text, float size, Color color, int align,
                     FontFamily family, float pad) {
  // A cell out of the clip rect paints nothing; only its tooltip can still be asked for.
  const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
  const bool visible = max.x > clip_min.x && min.x < clip_max.x && max.y > clip_min.y && min.y < clip_max.y;
  const bool hovered = ImGui::IsMouseHoveringRect(min, max) && ImGui::IsWindowHovered();
  if (!visible && !hovered) return;
  ImFont* font = find_font(family, size);
  if (font == nullptr) font = ImGui::GetFont();
  const float room = std::max(max.x - min.x - 2 * pad, 0.0f);
  // Most cells fit: measured once and painted from the caller's text.
  ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  std::string cut;
  std::string_view shown = text;
  if (t.x > room) {
    cut = fit_text(text, room, size, family);
    shown = cut;
    t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size());
  }
  float x = min.x + pad;
  if (align == 1) x = (min.x + max.x - t.x) * 0.5f;
  if (align == 2) x = max.x - pad - t.x;
  // Cut sideways only: Arabic marks reach above and below a short cell. The cut is made on the
  // glyphs themselves, so cells do not each start a draw command of their own.
  const ImVec4 cut_rect(std::max(min.x, clip_min.x), clip_min.y, std::min(max.x, clip_max.x), clip_max.y);
  dl->AddText(font, size, ImVec2(x, (min.y + max.y - t.y) * 0.5f), im(color), shown.data(), shown.data() + shown.size(),
              0.0f, &cut_rect);
  if (shown != text && hovered) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

void paint_symbol_row_texts(ImDrawList* dl, ImVec2 at, ImVec2 end, std::string_view kind, std::string_view symbol,
                            std::string_view name, bool selected, const ThemeColors& theme) {
  const float cy = at.y + 18.0f;
  paint_text(dl, ImVec2(at.x + 10, cy - 6.0f), kind, 10.0f, theme.text3, FontFamily::Monospace);
  paint_text(dl, ImVec2(at.x + 110, cy - 8.0f), fit_text(symbol, std::max(20.0f, end.x - 8.0f - (at.x + 110)), 13.0f),
             13.0f, selected ? theme.text0 : theme.text1);
  const float name_x = symbol_row_name_x(at.x, symbol);
  paint_text(dl, ImVec2(name_x, cy - 7.0f), fit_text(name, std::max(20.0f, end.x - 8.0f - name_x), 11.0f), 11.0f,
             theme.text2);
}

float symbol_row_name_x(float left, std::string_view symbol) {
  // A long venue symbol ("ETH-USDT-SWAP") pushes the name right instead of running into it.
  return std::max(left + 202.0f, left + 110.0f + measure_text(symbol, 13.0f).x + 12.0f);
}

std::string* find_edit_text(ImGuiID id) {
  auto& texts = edit_texts().texts;
  auto it = texts.find(id);
  return it == texts.end() ? nullptr : &it->second;
}

std::string& edit_text(ImGuiID id, std::string_view initial) {
  auto& texts = edit_texts().texts;
  auto it = texts.find(id);
  if (it == texts.end()) it = texts.emplace(id, std::string(initial)).first;
  return it->second;
}

void erase_edit_text(ImGuiID id) { edit_texts().texts.erase(id); }

}  // namespace korvane::ui
