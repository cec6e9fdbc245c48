/*
 * Draws the panel-header controls anew on each call and reports clicks through return values,
 * leaving the caller to apply them. The link button draws a dot, opens a chooser popup under it,
 * and passes a picked swatch back in its result for that one call. The pin button shows a symbol
 * in a frame whose width comes from the same function that callers can use for layout. Nothing is
 * stored here between calls; whether the popup is open is kept by ImGui, so both controls have to
 * run inside a current ImGui window.
 */
#include "korvane-app/linking/link_controls.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"

namespace korvane::linking {

namespace {

constexpr uint16_t kNoLink = 697, kGroup = 698;

// Takes a colour with straight alpha; one that is already premultiplied goes to kit::to_imu32
// directly, or its alpha would be applied twice.
uint32_t u32(kit::Color straight) { return kit::to_imu32(kit::premultiply(straight)); }

kit::Color brighter(kit::Color c) {
  // The clamp comes before the narrowing cast: 200 scales to 260 and is held at 255, while 72
  // becomes 93.
  auto up = [](uint8_t v) { return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(v) * 1.3f)); };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

// `min` is the top left corner of a swatch, and 22 matches the size of the swatches' invisible
// buttons.
void hover_background(ImDrawList* dl, ImVec2 min) {
  dl->AddRectFilled(min, {min.x + 22, min.y + 22}, kit::to_imu32(kit::at_alpha(kit::rgba(69, 69, 69), 15)), 4.0f);
}

}  // namespace

LinkButtonResult link_group_button(std::optional<LinkGroup> current, std::string_view id_text, ui::Language lang) {
  LinkButtonResult result;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const std::string popup = "link_popup" + std::string(id_text);
  // ImGui hashes popup names with the ID stack, so IsPopupOpen, OpenPopup and BeginPopup all have
  // to run at this same ID level to mean the same popup.
  ImGui::PushID(popup.c_str());
  const bool clicked = ImGui::InvisibleButton("##link_dot", {16, 16});
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 c{min.x + 8, min.y + 8};
  if (current) {
    const kit::Color col = link_group_color(*current);
    dl->AddCircleFilled(c, 6, u32(col));
    dl->AddCircle(c, 6, u32(brighter(col)), 0, 1.0f);
  } else {
    dl->AddCircle(c, 6, u32(kit::rgba(100, 100, 110)), 0, 1.5f);
    dl->AddCircleFilled(c, 2, u32(kit::rgba(100, 100, 110)));
  }
  if (hovered) {
    dl->AddCircle(c, 7, kit::to_imu32(kit::at_alpha(kit::rgba(133, 133, 133), 60)), 0, 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // English in every language.
    const std::string tip =
        current ? fmt::format("Link group {} \xE2\x80\x94 linked charts sync symbol, zoom, indicators, and drawings",
                              unsigned(*current))
                : std::string("No link group \xE2\x80\x94 linked charts stay independent until you pick a color");
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (clicked) {
    if (ImGui::IsPopupOpen(popup.c_str()))
      ImGui::CloseCurrentPopup();
    else
      ImGui::OpenPopup(popup.c_str());
  }
  // Applies to the next window begun, so it has to precede BeginPopup. The offset of 18 leaves 2
  // pixels below the 16-pixel dot.
  ui::set_next_popup_pos({min.x, min.y + 18}, popup);
  ImGui::SetNextWindowSize({140, 0});
  if (ImGui::BeginPopup(popup.c_str())) {
    ui::text_at_size("Link group", 10.5f, kit::rgba(160, 160, 170));
    ImGui::Dummy({0, 4});
    // Inside the popup this is the popup's own draw list; `dl` still belongs to the panel's
    // window.
    ImDrawList* pl = ImGui::GetWindowDrawList();
    // The no-group swatch.
    ImVec2 s = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##none", {22, 22})) {
      result.kind = LinkButtonResult::Kind::SetNone;
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered()) {
      hover_background(pl, s);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip("%s", std::string(ui::tr(ui::TextKey{kNoLink}, lang)).c_str());
    }
    const ImVec2 sc{s.x + 11, s.y + 11};
    pl->AddCircle(sc, 8, u32(kit::rgba(100, 100, 110)), 0, 1.5f);
    pl->AddLine({sc.x - 4, sc.y - 4}, {sc.x + 4, sc.y + 4}, u32(kit::rgba(130, 130, 140)), 1.5f);
    pl->AddLine({sc.x + 4, sc.y - 4}, {sc.x - 4, sc.y + 4}, u32(kit::rgba(130, 130, 140)), 1.5f);
    // Numbering starts at 1. Each position is read after SameLine and before the button, because
    // the button moves the cursor on.
    for (LinkGroup g = 1; g <= kLinkGroupCount; ++g) {
      ImGui::SameLine(0, 2);
      s = ImGui::GetCursorScreenPos();
      // Gives every "##group" button its own ID.
      ImGui::PushID(g);
      if (ImGui::InvisibleButton("##group", {22, 22})) {
        result = {LinkButtonResult::Kind::SetGroup, g};
        ImGui::CloseCurrentPopup();
      }
      const bool is_current = current == g;
      const bool hot = ImGui::IsItemHovered();
      if (hot || is_current) hover_background(pl, s);
      if (hot) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s %u", std::string(ui::tr(ui::TextKey{kGroup}, lang)).c_str(), unsigned(g));
      }
      const ImVec2 gc{s.x + 11, s.y + 11};
      const kit::Color held = kit::premultiply(link_group_color(g));
      // `held` is premultiplied already, so it skips u32; groups other than the current one are
      // faded to three quarters.
      pl->AddCircleFilled(gc, 8, kit::to_imu32(is_current ? held : kit::fade(held, 0.75f)));
      if (is_current) pl->AddCircle(gc, 9, IM_COL32(255, 255, 255, 255), 0, 1.5f);
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  // Runs whether or not the popup was open, matching the PushID above, whereas EndPopup belongs
  // only to a BeginPopup that returned true.
  ImGui::PopID();
  return result;
}

bool symbol_pin_button(std::string_view symbol, bool pinned, const ui::ThemeColors& theme) {
  const kit::Color text = pinned ? theme.accent : theme.text1;
  const kit::Color outline = pinned ? theme.accent : theme.border1;
  ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imu32(text));
  ImGui::PushStyleColor(ImGuiCol_Border, kit::to_imu32(outline));
  ImGui::PushStyleColor(ImGuiCol_Button, 0u);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  // The text after "##" is not drawn but counts towards the button's ID; CalcTextSize is told to
  // leave it out as well.
  const std::string label = std::string(symbol) + "##symbol_pin";
  const ImVec2 ts = ImGui::CalcTextSize(label.c_str(), nullptr, true);
  const bool clicked = ImGui::Button(label.c_str(), {symbol_pin_button_width(symbol), std::max(18.0f, ts.y + 4)});
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip(
        "%s", pinned ? "Pinned symbol — click to change or pick Auto" : "Following link-group symbol — click to pin");
  }
  // The counts have to match the two style variables and three colours pushed above.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(3);
  return clicked;
}

float symbol_pin_button_width(std::string_view symbol) {
  // Both ends are passed because a string_view need not end in a null character. The extra 8
  // leaves 4 pixels on either side of the text.
  return ImGui::CalcTextSize(symbol.data(), symbol.data() + symbol.size()).x + 8;
}

}  // namespace korvane::linking
