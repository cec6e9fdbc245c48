#pragma once
// Small drawing helpers every widget shares: text at a size in a family and colour, and the
// text buffers of edit fields kept in the GUI context under an identity.

#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

// Pushes the face of `family` nearest to `size` for its lifetime; the text is drawn at
// exactly `size` (ImGui scales the baked face).
class FontScope {
 public:
  FontScope(float size, FontFamily family = FontFamily::Proportional);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  bool pushed_ = false;
};

ImU32 im(Color held);
// A soft shadow of the rounded rectangle [min, max) moved by `offset`: five layers widening over
// `blur` points, each a fifth of `color`, within the list's clipping. Drawn into the list of a
// window below the one it belongs to (with `unclipped`, over all of it), it lies behind that window.
void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, ImVec2 offset, float blur, Color color, float rounding,
                  bool unclipped = false);
// Text at the cursor.
void text_at_size(std::string_view text, float size, Color color, FontFamily family = FontFamily::Proportional);
// `text` (as the catalogue holds it: Arabic unshaped) at the cursor in the current font, wrapped
// to `width`; Arabic is broken into lines before it is reordered, so its first line is on top.
void wrapped_text(std::string_view text, Language lang, float width);
// Text painted at a position, no layout.
void paint_text(ImDrawList* dl, ImVec2 pos, std::string_view text, float size, Color color,
                FontFamily family = FontFamily::Proportional);
ImVec2 measure_text(std::string_view text, float size, FontFamily family = FontFamily::Proportional);
// The text cut to `width` at `size`, ending in "…" when cut (never inside a UTF-8 sequence).
std::string fit_text(std::string_view text, float width, float size);
// Text in the cell [min, max), `pad` in from its sides and aligned (0 left, 1 centre, 2 right),
// cut with "…" to what fits; a cut text shows whole in a tooltip while the cell is hovered.
void paint_cell_text(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view text, float size, Color color, int align,
                     FontFamily family = FontFamily::Proportional, float pad = 6.0f);
// The texts of a symbol list row from `at` to `end`: its kind, the symbol and the name cut to
// what is left of the row.
void paint_symbol_row_texts(ImDrawList* dl, ImVec2 at, ImVec2 end, std::string_view kind, std::string_view symbol,
                            std::string_view name, bool selected, const ThemeColors& theme);
// Where such a row's name starts: its column, or past a symbol too long for its own.
float symbol_row_name_x(float left, std::string_view symbol);

// The edit text stored under `id` in the current context (nullptr when none).
std::string* find_edit_text(ImGuiID id);
std::string& edit_text(ImGuiID id, std::string_view initial);
void erase_edit_text(ImGuiID id);

}  // namespace korvane::ui
