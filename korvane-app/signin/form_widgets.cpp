/*
 * Paints form controls straight into the ImGui window draw list and pairs them with invisible
 * buttons or a frameless text input that take the mouse and keyboard. Measuring and drawing go
 * through the same font lookup, so text lands where its measured size says it will. Nothing here
 * keeps state between calls: the caller owns the edited string and the reveal flag, and ImGui
 * remembers which entry is active. The functions need a current ImGui context with a frame begun,
 * and the widgets start at the cursor of the open window.
 */
#include "korvane-app/signin/form_widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "korvane-core/kit/color.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::signin {
namespace {

// Falls back to ImGui's current font when the lookup finds none. Callers pass their size on
// separately, so even the fallback is measured and drawn at the size asked for.
ImFont* font_or_default(ui::FontFamily family, float size) {
  ImFont* f = ui::find_font(family, size);
  return f ? f : ImGui::GetFont();
}

}  // namespace

ImU32 im(Color c) { return kit::to_imu32(c); }
Color with_alpha(Color c, std::uint8_t a) { return kit::at_alpha(c, a); }

// With spacing, code points are measured one by one and only the gaps between them are added:
// widths 5, 6 and 7 with spacing 2 give 18 + 2 * 2 = 22. The height is then simply the font size.
ImVec2 text_size(ui::FontFamily family, float size, std::string_view text, float letter_spacing) {
  ImFont* f = font_or_default(family, size);
  if (letter_spacing == 0.0f) return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  float w = 0;
  size_t i = 0, glyphs = 0;
  while (i < text.size()) {
    const size_t start = i;
    (void)kit::next_code_point(text, i);
    w += f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + start, text.data() + i).x;
    ++glyphs;
  }
  // glyphs is unsigned, so the guard also keeps empty text from wrapping 0 - 1 to a huge gap
  // count.
  if (glyphs > 1) w += letter_spacing * static_cast<float>(glyphs - 1);
  return ImVec2(w, size);
}

float draw_text(ImDrawList* dl, ui::FontFamily family, float size, ImVec2 pos, Color color, std::string_view text,
                float letter_spacing) {
  ImFont* f = font_or_default(family, size);
  if (letter_spacing == 0.0f) {
    dl->AddText(f, size, pos, im(color), text.data(), text.data() + text.size());
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  }
  float x = pos.x;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    (void)kit::next_code_point(text, i);
    dl->AddText(f, size, ImVec2(x, pos.y), im(color), text.data() + start, text.data() + i);
    x += f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + start, text.data() + i).x + letter_spacing;
  }
  // The loop adds a gap after the last glyph too, and it is taken off here to agree with
  // text_size: widths 5, 6 and 7 with spacing 2 advance x by 24 and return 22. Empty text would
  // give minus one gap, hence the floor at 0.
  return std::max(x - pos.x - letter_spacing, 0.0f);
}

void draw_glyph(ImDrawList* dl, ImVec2 min, ImVec2 max, char32_t glyph, float size, Color color) {
  std::string text;
  kit::append_utf8(text, glyph);
  const ImVec2 ext = text_size(ui::FontFamily::Phosphor, size, text);
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  draw_text(dl, ui::FontFamily::Phosphor, size, ImVec2(c.x - ext.x * 0.5f, c.y - ext.y * 0.5f), color, text);
}

// The style pushed here stays in force for everything drawn until end_full_window, so the contents
// also get zero item spacing unless they push their own.
void begin_full_window(const char* name, Color fill, ImGuiWindowFlags extra_flags) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im(fill));
  // The result of Begin is ignored because ImGui wants a matching End whether or not it returns
  // true.
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | extra_flags);
}

void end_full_window() {
  ImGui::End();
  ImGui::PopStyleColor();
  // Must equal the number of PushStyleVar calls in begin_full_window; a mismatch leaves ImGui's
  // style stack unbalanced.
  ImGui::PopStyleVar(4);
}

Color unfocused_field_fill(Color bg2) {
  // Stops at 0 instead of wrapping: 20 becomes 12, while 5 becomes 0 and not 253.
  auto sub = [](std::uint8_t v) { return static_cast<std::uint8_t>(v > 8 ? v - 8 : 0); };
  return Color{sub(bg2.r), sub(bg2.g), sub(bg2.b), 255};
}

// Takes off 36 on the left for the icon, 8 on the right and 36 more for the toggle. A 320 box
// leaves 276, or 240 with a toggle: the entry then spans 36 to 276 and the toggle 286 to 314. The
// width must exceed 44, or 80 with a toggle, for anything to remain.
float field_entry_width(float width, bool has_reveal) { return width - 36.0f - 8.0f - (has_reveal ? 36.0f : 0.0f); }

FieldResponse form_text_field(const ui::ThemeColors& theme, const FormFieldSpec& spec) {
  FieldResponse out;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Every field uses the same inner names, so spec.id has to differ between fields in one window
  // to keep their ImGui identities apart.
  ImGui::PushID(spec.id.data(), spec.id.data() + spec.id.size());
  // Has to use the same label and ID scope as the InputTextWithHint call below; otherwise the
  // focus test would never match.
  const ImGuiID entry_id = ImGui::GetID("##entry");
  ImVec2 pos = ImGui::GetCursorScreenPos();
  draw_text(dl, ui::FontFamily::Proportional, 11.5f, pos, theme.text2, spec.label);
  // From here on pos is the top-left corner of the box, 17.5 below the label's top.
  pos.y += 11.5f + 6.0f;

  // Focus is what the toolkit remembered for the entry's identity last frame.
  const bool focused = ImGui::GetActiveID() == entry_id;
  out.focused = focused;
  const ImVec2 box_min = pos, box_max(pos.x + spec.width, pos.y + 44.0f);
  ImGui::SetCursorScreenPos(box_min);
  // The click is only noted here, since SetKeyboardFocusHere(-1) targets the item submitted just
  // before it and so has to follow the entry.
  const bool box_clicked = ImGui::InvisibleButton("##box", ImVec2(spec.width, 44.0f));
  dl->AddRectFilled(box_min, box_max, im(focused ? theme.bg2 : unfocused_field_fill(theme.bg2)), 8.0f);
  dl->AddRect(box_min, box_max, im(focused ? theme.accent : theme.border1), 8.0f, 0, 1.0f);
  draw_glyph(dl, ImVec2(box_min.x + 14.0f, box_min.y), ImVec2(box_min.x + 14.0f + 15.0f, box_max.y), spec.icon, 15.0f,
             focused ? theme.accent : theme.text3);

  // The entry: 36 in from the left, 8 down, 28 high, frameless.
  const float entry_w = field_entry_width(spec.width, spec.reveal != nullptr);
  ImGui::SetCursorScreenPos(ImVec2(box_min.x + 36.0f, box_min.y + 8.0f));
  ImGui::PushFont(ui::find_font(ui::FontFamily::Proportional, 13.5f) ? ui::find_font(ui::FontFamily::Proportional, 13.5f)
                                                                     : ImGui::GetFont());
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, im(theme.text0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, im(theme.text3));
  // Reads the size of the font pushed above, so PushFont must come first. At 13.5 the padding is
  // (28 - 13.5) / 2 = 7.25 above and below, which makes the entry 28 high.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, (28.0f - ImGui::GetFontSize()) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::SetNextItemWidth(entry_w);
  // Makes the input return true on Enter rather than on each edit, which is what enter_pressed
  // reports.
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
  // Without a reveal flag a password stays masked; with one it is masked only while the flag is
  // false.
  if (spec.password && !(spec.reveal && *spec.reveal)) flags |= ImGuiInputTextFlags_Password;
  // ImGui needs a null-terminated hint, which a string_view does not promise.
  const std::string hint(spec.hint);
  // Stands in for a null spec.value, so the input has a string to edit; its text is dropped on
  // return.
  std::string scratch;
  std::string* value = spec.value ? spec.value : &scratch;
  out.enter_pressed = ImGui::InputTextWithHint("##entry", hint.c_str(), value, flags);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(3);
  ImGui::PopFont();
  // A click on the box outside the entry focuses the entry.
  if (box_clicked) ImGui::SetKeyboardFocusHere(-1);

  if (spec.reveal) {
    const ImVec2 c(box_max.x - 20.0f, (box_min.y + box_max.y) * 0.5f);
    ImGui::SetCursorScreenPos(ImVec2(c.x - 14.0f, c.y - 14.0f));
    if (ImGui::InvisibleButton("##reveal", ImVec2(28.0f, 28.0f))) *spec.reveal = !*spec.reveal;
    const bool hovered = ImGui::IsItemHovered();
    draw_glyph(dl, ImVec2(c.x - 14.0f, c.y - 14.0f), ImVec2(c.x + 14.0f, c.y + 14.0f), *spec.reveal ? 0xE224 : 0xE220,
               15.0f, hovered ? theme.text1 : theme.text2);
  }
  ImGui::SetCursorScreenPos(ImVec2(pos.x, box_max.y));
  // Moving the cursor alone does not extend the layout, so an empty item of the box's width closes
  // the field.
  ImGui::Dummy(ImVec2(spec.width, 0.0f));
  ImGui::PopID();
  return out;
}

namespace {

constexpr float kBannerMinHeight = 40.0f;
constexpr float kBannerTextX = 40.0f;  // after the icon
constexpr float kBannerPadRight = 14.0f;
constexpr float kBannerPadY = 11.0f;
constexpr float kBannerTextSize = 12.0f;

// Kept at 1 or more because ImGui treats a wrap width of 0 as no wrapping. A 320 banner wraps at
// 266.
float banner_wrap_width(float width) { return std::max(width - kBannerTextX - kBannerPadRight, 1.0f); }

ImVec2 banner_text_size(std::string_view message, float width) {
  ImFont* f = font_or_default(ui::FontFamily::Proportional, kBannerTextSize);
  return f->CalcTextSizeA(kBannerTextSize, FLT_MAX, banner_wrap_width(width), message.data(),
                          message.data() + message.size());
}

}  // namespace

float form_message_banner_height(std::string_view message, float width) {
  // One line needs 12 + 22 = 34 and is raised to 40; two lines give 24 + 22 = 46.
  return std::max(kBannerMinHeight, banner_text_size(message, width).y + 2.0f * kBannerPadY);
}

void form_message_banner(const ui::ThemeColors& theme, bool success, std::string_view message, float width) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float height = form_message_banner_height(message, width);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // Reserves the banner's area and moves the cursor on, which is why min is read first.
  ImGui::InvisibleButton("##banner", ImVec2(width, height), 0);
  const ImVec2 max(min.x + width, min.y + height);
  const Color c = success ? theme.bull : theme.bear;
  dl->AddRectFilled(min, max, im(with_alpha(c, 24)), 8.0f);
  dl->AddRect(min, max, im(with_alpha(c, 70)), 8.0f, 0, 1.0f);
  // One line sits in the middle; wrapped lines start at the top padding, the icon beside the first.
  const ImVec2 ts = banner_text_size(message, width);
  const float text_y = min.y + (height - ts.y) * 0.5f;
  // At height 46 the text starts 11 down and the icon is centred at 17, the middle of the first
  // line; at height 40 it is centred at 20.
  const float icon_mid = height > kBannerMinHeight ? text_y + kBannerTextSize * 0.5f : min.y + height * 0.5f;
  draw_glyph(dl, ImVec2(min.x + 14.0f, icon_mid - 20.0f), ImVec2(min.x + 29.0f, icon_mid + 20.0f),
             success ? 0xE184 : 0xE4E2, 15.0f, c);
  ImFont* f = font_or_default(ui::FontFamily::Proportional, kBannerTextSize);
  // Wraps at the width used for measuring; a different one could break lines elsewhere and
  // overflow the computed height.
  dl->AddText(f, kBannerTextSize, ImVec2(min.x + kBannerTextX, text_y), im(theme.text1), message.data(),
              message.data() + message.size(), banner_wrap_width(width));
}

bool text_link_button(Color color, std::string_view text) {
  const ImVec2 size = text_size(ui::FontFamily::Proportional, 11.5f, text);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The identity comes from the text, so two links with equal text in one ID scope would share it.
  const std::string id = "##link" + std::string(text);
  // ImGui asserts on a zero-sized button, and empty text measures 0 wide, hence the minimum of 1.
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  draw_text(ImGui::GetWindowDrawList(), ui::FontFamily::Proportional, 11.5f, pos, color, text);
  return clicked;
}

}  // namespace korvane::signin
