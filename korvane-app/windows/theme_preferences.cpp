/*
 * Draws the theme window and writes each edit straight into the ThemeColors it is given. Tables of
 * label and member pointer describe the customizable colours, so one loop can build all the grids.
 * Grid edits go to custom_colors, and while the preset is Custom the end of the frame copies that
 * set over live(). Palette, drawing colour and crosshair edits bypass this copy and change their
 * own fields. Nothing reaches the disk until the save button is pressed.
 */
#include "korvane-app/windows/theme_preferences.h"

#include <array>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"

namespace korvane::windows {

using ui::Color;
using ui::ColorSet;

namespace {

// Pairs a label with a pointer to a ColorSet member, not with a colour, so the same row can edit
// that member in whichever ColorSet it is applied to.
#define ROW(label, key) \
  CustomizeRow { label, &ColorSet::key }
constexpr std::array kCoreUi = {ROW("Background 0", bg0),     ROW("Background 1", bg1), ROW("Background 2", bg2),
                                ROW("Background 3", bg3),     ROW("Border 0", border0), ROW("Border 1", border1),
                                ROW("Border 2", border2),     ROW("Accent", accent),    ROW("Accent hover", accent_h),
                                ROW("Overlay bg", overlay_bg)};
constexpr std::array kTextStatus = {ROW("Text primary", text0),      ROW("Text secondary", text1),
                                    ROW("Text dim", text2),          ROW("Text muted", text3),
                                    ROW("Bull (app up)", bull),      ROW("Bear (app down)", bear),
                                    ROW("Bull background", bull_bg), ROW("Bear background", bear_bg),
                                    ROW("Warning", warning),         ROW("Info", info)};
constexpr std::array kOrderBook = {ROW("Bid", orderbook_bid), ROW("Ask", orderbook_ask),
                                   ROW("Large order highlight", orderbook_large)};
constexpr std::array kTape = {ROW("Buy print", tape_buy), ROW("Sell print", tape_sell), ROW("Whale print", tape_whale)};
constexpr std::array kWatchlist = {ROW("Up change", watchlist_up), ROW("Down change", watchlist_down)};
constexpr std::array kPositions = {ROW("Profit", position_profit), ROW("Loss", position_loss),
                                   ROW("Flat", position_flat)};
constexpr std::array kDom = {ROW("Bid side", dom_bid), ROW("Ask side", dom_ask),
                             ROW("Ladder background", dom_ladder_bg)};
constexpr std::array kFootprint = {ROW("Buy cluster", footprint_buy), ROW("Sell cluster", footprint_sell),
                                   ROW("POC", footprint_poc), ROW("Imbalance buy", footprint_imbalance_buy),
                                   ROW("Imbalance sell", footprint_imbalance_sell)};
constexpr std::array kDrawings = {ROW("Default", drawing_default), ROW("Selected", drawing_selected)};
#undef ROW

// The order counts: the window adds its chart colours note after index 1, Text & Status. The spans
// point into the constexpr arrays above, which live as long as the program.
const std::array<CustomizeSection, 9> kSections = {{
    {"Core UI", kCoreUi},
    {"Text & Status", kTextStatus},
    {"Order Book", kOrderBook},
    {"Time & Sales (Tape)", kTape},
    {"Watchlist", kWatchlist},
    {"Positions", kPositions},
    {"DOM / Ladder", kDom},
    {"Footprint", kFootprint},
    {"Drawings", kDrawings},
}};

// An item's index is the number cast to CrosshairStyle, so the order must match that enum.
constexpr std::array<std::string_view, 4> kCrosshairItems = {"Cross", "Dot + Cross", "Dot only", "None"};

// The nine colours the window paints itself with, taken when it starts.
struct Snapshot {
  Color bg2, bg3, border1, border2, text0, text1, text2, text3, accent;
};

// A chip: text plus 16 wide, `height` high; clicked on the primary click or keyboard activation.
bool chip(const Snapshot& s, std::string_view text, float text_size, float height, bool selected) {
  const ImVec2 t = ui::measure_text(text, text_size);
  // The ID comes from the text, so two chips with the same text in one ID scope would clash.
  const std::string id = fmt::format("{}##chip", text);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(t.x + 16, height));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  Color fill = s.bg2, stroke = s.border1, ink = s.text1;
  // Selection wins over hover: a selected chip looks the same under the mouse.
  if (selected) {
    fill = stroke = s.accent;
    ink = Color{255, 255, 255, 255};
  } else if (hovered) {
    fill = s.bg3;
    stroke = s.border2;
    ink = s.text0;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(fill), 4.0f);
  dl->AddRect(a, b, ui::im(stroke), 4.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), text, text_size, ink);
  return clicked;
}

// Puts the next item of width `w` on the current line when it fits, else on a new one.
void wrap_next(float w, bool first, float spacing) {
  if (first) return;
  // SameLine comes first so that the cursor shows where the item would start; NewLine then takes
  // that back if it doesn't fit. If the last item ends at 400, spacing 4 and width 60 reach 464,
  // which wraps when the right edge is 452.
  ImGui::SameLine(0, spacing);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
}

// Shows the colour without its alpha and stores a picked one as opaque. The colour is written only
// when the picker reports an edit, so merely drawing a translucent colour leaves its alpha alone.
bool colour_button(std::string_view id, Color& color) {
  const Color straight = kit::unmultiply(color);
  float rgb[3] = {straight.r / 255.0f, straight.g / 255.0f, straight.b / 255.0f};
  const std::string label = fmt::format("##{}", id);
  if (!ImGui::ColorEdit3(label.c_str(), rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha)) return false;
  // Rounding, not truncation, brings an untouched channel back to its byte: 200 / 255 * 255 may
  // come out just under 200 as a float and would truncate to 199.
  const Color picked{static_cast<uint8_t>(std::lround(rgb[0] * 255)), static_cast<uint8_t>(std::lround(rgb[1] * 255)),
                     static_cast<uint8_t>(std::lround(rgb[2] * 255)), 255};
  if (picked == color) return false;
  color = picked;
  return true;
}

}  // namespace

std::span<const CustomizeSection> customize_sections() { return kSections; }

// Draws a swatch and a hex field over the same colour, the swatch first, so the field already
// receives a colour picked in this frame. The pushed field_id keeps the fixed "swatch" ID apart
// between editors.
bool theme_color_editor(ImGuiID field_id, Color& color, Color text) {
  ImGui::PushID(static_cast<int>(field_id));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  bool changed = colour_button("swatch", color);
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
  // The |= doesn't short-circuit, so the field is drawn even in a frame where the swatch changed.
  changed |= ui::hex_field(field_id, color, 72.0f, 10.5f, text);
  ImGui::PopStyleVar(2);
  ImGui::PopID();
  return changed;
}

bool theme_color_row(std::string_view label, Color& color, Color text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ui::text_at_size(label, 11.0f, Color{200, 200, 200, 255});
  ImGui::TableNextColumn();
  // The field's ID is hashed from the label under a scope of its own, so rows of one table need
  // different labels. Both ends are passed because a string_view need not end in a null.
  ImGui::PushID("theme_hex_input");
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  ImGui::PopID();
  return theme_color_editor(id, color, text);
}

bool show_theme_preferences(ui::ThemeColors& theme) {
  if (!theme.prefs_open) return false;
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  auto t = [lang](std::string_view english) { return ui::tr_text(english, {ui::kThemeTexts}, lang); };
  // These are copies because a preset chip can change the theme halfway through the frame; the
  // rest of the frame still paints in the colours it began with.
  const Snapshot s{theme.bg2,   theme.bg3,   theme.border1, theme.border2, theme.text0,
                   theme.text1, theme.text2, theme.text3,   theme.accent};
  bool open = true;
  // ImGui takes the window's identity from the part after ###, so its position and size survive a
  // change of the translated title.
  const std::string title = fmt::format("{}###theme_preferences", t("Theme Preferences"));
  ImGui::SetNextWindowSize(ImVec2(460, 580), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    ImGui::BeginChild("theme_body");
    ui::text_at_size(t("Preset"), 11.0f, s.text2);
    for (std::uint8_t p = 0; p < ui::kPresetCount; ++p) {
      const auto name = ui::preset_display_name(static_cast<ui::ThemePreset>(p));
      // The 16 must match the padding chip() adds, or the wrap test would measure a different
      // width from the one drawn.
      wrap_next(ui::measure_text(name, 11.5f).x + 16, p == 0, 4.0f);
      if (chip(s, name, 11.5f, 24.0f, static_cast<std::uint8_t>(theme.preset) == p))
        ui::theme_colors_for_preset(theme, p);
    }
    ImGui::Dummy(ImVec2(0, 6));
    if (theme.preset == ui::ThemePreset::Custom) {
      ui::text_at_size(t("Custom colors apply instantly."), 10.5f, s.text2);
    } else if (chip(s, t("Customize Current Theme"), 12.0f, 26.0f, false)) {
      theme.preset = ui::ThemePreset::Custom;
      theme.live() = theme.custom_colors;
    }
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 4));
    ui::text_at_size(t("Indicator Colors"), 11.0f, s.text2);
    for (std::size_t i = 0; i < theme.indicator_palette.size(); ++i) {
      wrap_next(ImGui::GetFrameHeight(), i == 0, 4.0f);
      colour_button(fmt::format("palette{}", i), theme.indicator_palette[i]);
    }
    // With an empty palette the plus button is the first item and stays on its own line instead of
    // joining the heading's.
    wrap_next(ImGui::GetFrameHeight(), theme.indicator_palette.empty(), 4.0f);
    if (ImGui::Button("+")) theme.indicator_palette.push_back(Color{255, 255, 255, 255});
    ImGui::Dummy(ImVec2(0, 4));
    ui::text_at_size(t("Default Drawing Color"), 11.0f, s.text2);
    ImGui::SameLine();
    theme_color_editor(ImGui::GetID("default_drawing_color_hex"), theme.drawing_color, s.text0);
    ImGui::Dummy(ImVec2(0, 4));
    ui::text_at_size(t("Crosshair Style"), 11.0f, s.text2);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(140);
    // The modulo keeps the lookup inside the four names: a stored value of 6 shows item 2. The
    // list below compares the raw value, so no entry is then marked as selected.
    const std::string current(kCrosshairItems[static_cast<std::size_t>(theme.crosshair_style) % 4]);
    if (ImGui::BeginCombo("##crosshair_style", current.c_str())) {
      for (std::size_t i = 0; i < kCrosshairItems.size(); ++i) {
        const bool selected = static_cast<std::size_t>(theme.crosshair_style) == i;
        const std::string item(kCrosshairItems[i]);
        if (ImGui::Selectable(item.c_str(), selected) && !selected)
          theme.crosshair_style = static_cast<ui::CrosshairStyle>(i);
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      }
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 4));
    {
      ui::FontScope font(11.0f);
      const std::string save = fmt::format(KORVANE_GLYPH_FLOPPY_DISK " {}", t("Save Theme"));
      if (ImGui::Button(save.c_str())) ui::save_theme(theme);
    }
    // This tests the last item submitted, so it must directly follow the save button. The font
    // scope has closed by then, and the tooltip uses the normal font.
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(t("Persist this theme to disk so it survives a restart")).c_str());
    ImGui::SameLine();
    ui::text_at_size(t("Saved to your OS config dir (korvane/theme.json)."), 10.0f, s.text3, ui::FontFamily::Italic);
    if (theme.preset == ui::ThemePreset::Custom) {
      ImGui::Dummy(ImVec2(0, 8));
      ImGui::Separator();
      ImGui::Dummy(ImVec2(0, 4));
      // The grids edit custom_colors, not the colours in use, which get the edits from the copy
      // after End.
      for (std::size_t i = 0; i < kSections.size(); ++i) {
        if (i > 0) ImGui::Dummy(ImVec2(0, 8));
        ui::text_at_size(t(kSections[i].heading), 11.0f, s.text2);
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2.5f));
        const std::string grid = fmt::format("theme_grid_{}", i);
        if (ImGui::BeginTable(grid.c_str(), 2)) {
          for (const auto& row : kSections[i].rows)
            theme_color_row(t(row.label), theme.custom_colors.*row.member, s.text0);
          ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        if (i == 1) {
          ImGui::Dummy(ImVec2(0, 8));
          ui::text_at_size(t("Chart colors live in each chart's Settings \xE2\x86\x92 Colors tab."), 10.5f, s.text3,
                           ui::FontFamily::Italic);
        }
      }
    }
    // EndChild and End are due whatever BeginChild and Begin returned. The spacing was pushed
    // before the child began, so it is popped after the child ends.
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  ImGui::End();
  // Outside the Begin block, so the custom set is applied in a collapsed window's frames too.
  if (theme.preset == ui::ThemePreset::Custom) theme.live() = theme.custom_colors;
  // The close button clears open. Since prefs_open is cleared here, the next call returns false at
  // the top, and true is reported once per closing.
  if (!open) {
    theme.prefs_open = false;
    return true;
  }
  return false;
}

}  // namespace korvane::windows
