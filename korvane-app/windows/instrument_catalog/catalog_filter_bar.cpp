/*
 * Draws the catalog's filter controls and loading line at the ImGui cursor and writes what the
 * user chooses straight into InstrumentCatalogState. No rows are built here: a click or an edit
 * changes the filters, and the list is made from that state afterwards. Chip rows depend on call
 * order, because place_chip measures from the item submitted just before it and filter_chip_button
 * then draws the chip there. A chip click also resets the selection and the row limit, while a
 * text edit stamps its time for the delayed search and resets the limit alone.
 */
#include "korvane-app/windows/instrument_catalog/catalog_filter_bar.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::windows {

namespace {

// chip_size and filter_chip_button share these paddings, which keeps the label centred in the area
// measured for it.
constexpr float kChipFont = 11.0f, kChipPadX = 10.0f, kChipPadY = 3.0f, kChipGap = 4.0f;

struct CatalogMarketChip {
  std::string_view label;
  std::uint8_t value;
};
constexpr std::array<CatalogMarketChip, 3> kCatalogMarketChips{
    {{"All", kCatalogMarketAll}, {"Spot", kCatalogMarketSpot}, {"Futures", kCatalogMarketFutures}}};

struct CatalogVenueChip {
  std::string_view label, value;
};
// The values are compared with a catalog entry's feed, so they must match the feed names exactly;
// the empty value lets every venue through.
constexpr std::array<CatalogVenueChip, 7> kCatalogVenueChips{{{"All", ""},
                                                              {"Aggregated", "agg"},
                                                              {"Binance", "binance"},
                                                              {"OKX", "okx"},
                                                              {"Bybit", "bybit"},
                                                              {"Bitfinex", "bitfinex"},
                                                              {"BitMEX", "bitmex"}}};

std::string catalog_text(std::uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

ImVec2 chip_size(std::string_view label) {
  const ImVec2 text = ui::measure_text(label, kChipFont);
  return ImVec2(text.x + 2 * kChipPadX, text.y + 2 * kChipPadY);
}

// Keeps the next chip on this line when it fits, else starts a new line.
void place_chip(bool first, float width) {
  // The first chip starts wherever the cursor is, as the row has no earlier item to measure from.
  if (first) return;
  // The window position is added because the content region is window-local while item rectangles
  // are in screen coordinates. With the edge at 400 and the last item ending at 340, a 50-wide
  // chip stays (340 + 4 + 50 = 394) and a 60-wide one wraps (404).
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + kChipGap + width <= right) ImGui::SameLine(0, kChipGap);
}

void chip_row_label(std::string_view label, const ui::ThemeColors& theme) {
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(label, 10.5f, theme.text3);
}

// A click on a chip: the filter changed (or was chosen again), so the list starts over.
void chip_chosen(InstrumentCatalogState& st) {
  // The selection is an index into the list of the old filter and would point at an unrelated row
  // in the new one.
  st.catalog_selected = 0;
  st.catalog_row_limit = 100;
}

}  // namespace

ui::WidgetResponse filter_chip_button(const ui::ThemeColors& theme, std::string_view label, bool selected) {
  const ImVec2 size = chip_size(label);
  ui::WidgetResponse r;
  // The label tells the chips of a row apart, since they share the "##chip" name. Rows that repeat
  // a label, as "All" does, need an ID scope of their own around them.
  ImGui::PushID(label.data(), label.data() + label.size());
  r.clicked = ImGui::InvisibleButton("##chip", size);
  ImGui::PopID();
  // The hover and rectangle queries refer to the item submitted last, so they must stay right
  // behind the button.
  r.hovered = ImGui::IsItemHovered();
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const kit::Color fill = selected ? kit::at_alpha(theme.accent, 180) : theme.bg0;
  const kit::Color stroke = selected ? theme.accent : theme.border1;
  const kit::Color ink = selected ? theme.text0 : theme.text2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, ui::im(fill), 10.0f);
  dl->AddRect(r.min, r.max, ui::im(stroke), 10.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2(r.min.x + kChipPadX, r.min.y + kChipPadY), label, kChipFont, ink);
  return r;
}

void catalog_search_row(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang, float width,
                        bool layout_flag, kit::Clock::Mono now) {
  const float reserve = layout_flag ? 0.0f : 40.0f;
  // A zero-height spacer that gives the row its width: at width 400 it is 376 wide, or 336 with
  // the 40 points reserved.
  ImGui::Dummy(ImVec2(std::max(width - 24.0f - reserve, 0.0f), 0));
  const ImVec2 icon = ImGui::GetCursorScreenPos();
  const float field_h = ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2;
  // Centres the 16-point icon on the field: a field 24 high moves it down by 4, and one lower than
  // 16 leaves it at the top.
  const float icon_y = icon.y + std::max((field_h - 16.0f) * 0.5f, 0.0f);
  ui::paint_icon(ImGui::GetWindowDrawList(), ImVec2(icon.x, icon_y), ImVec2(icon.x + 16, icon_y + 16), ui::Icon::Search,
                 theme.text2);
  // Painting into the draw list takes no layout space, so this dummy holds the icon's place and
  // the field can follow on the same line.
  ImGui::Dummy(ImVec2(16, 16));
  ImGui::SameLine(0, 4);
  // The focus call applies to the next widget, so it has to precede the input field. Clearing the
  // flag makes it happen once and lets the user move the focus away afterwards.
  if (st.catalog_focus_search) {
    ImGui::SetKeyboardFocusHere();
    st.catalog_focus_search = false;
  }
  ImGui::SetNextItemWidth(std::max(width - 80.0f - reserve, 40.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(theme.text0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  bool edited = false;
  {
    ui::FontScope font(13.0f);
    ImGui::InputTextWithHint("##catalog_query", catalog_text(kCatalogHintKey, lang).c_str(), &st.catalog_query);
    // Must be asked directly after the field, while that is still the last item.
    edited = ImGui::IsItemEdited();
  }
  ImGui::PopStyleColor(2);
  if (edited) {
    st.catalog_last_edit = now;
    st.catalog_row_limit = 100;
  }
}

void asset_class_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang) {
  for (std::size_t i = 0; i < kAssetClassTabs.size(); ++i) {
    const AssetClassTab& tab = kAssetClassTabs[i];
    const std::string label = catalog_text(tab.key, lang);
    place_chip(i == 0, chip_size(label).x);
    ImGui::PushID(static_cast<int>(i));
    if (filter_chip_button(theme, label, st.catalog_class_filter == tab.code).clicked) {
      // The market and venue filters keep their values when the class changes; build_catalog_rows
      // ignores them outside "CRYPTO".
      st.catalog_class_filter = std::string(tab.code);
      chip_chosen(st);
    }
    ImGui::PopID();
  }
}

void market_type_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language) {
  // This scope keeps the "All" chip apart from the one in the venue row.
  ImGui::PushID("catalog_market");
  chip_row_label("Market", theme);
  for (const CatalogMarketChip& chip : kCatalogMarketChips) {
    // Never the first item of its line: the row label comes before it, so even the first chip is
    // placed relative to something.
    place_chip(false, chip_size(chip.label).x);
    if (filter_chip_button(theme, chip.label, st.catalog_market_filter == chip.value).clicked) {
      st.catalog_market_filter = chip.value;
      chip_chosen(st);
    }
  }
  ImGui::PopID();
}

void venue_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language) {
  ImGui::PushID("catalog_venue");
  chip_row_label("Exchange", theme);
  for (const CatalogVenueChip& chip : kCatalogVenueChips) {
    place_chip(false, chip_size(chip.label).x);
    if (filter_chip_button(theme, chip.label, st.catalog_venue_filter == chip.value).clicked) {
      st.catalog_venue_filter = std::string(chip.value);
      chip_chosen(st);
    }
  }
  ImGui::PopID();
}

std::string catalog_class_word(std::string_view asset_class, ui::Language lang) {
  // Four classes have a word of their own; any other value, "CRYPTO" and "INDEX" included, gets
  // the last text.
  if (asset_class == "ETF") return catalog_text(7455, lang);
  if (asset_class == "STOCK") return catalog_text(7463, lang);
  if (asset_class == "FOREX") return catalog_text(7464, lang);
  if (asset_class == "COMMODITY") return catalog_text(7465, lang);
  return catalog_text(7466, lang);
}

std::string catalog_status_text(bool searching, bool binance_loading, const std::vector<std::string>& loading_classes,
                                ui::Language lang) {
  std::vector<std::string> parts;
  if (searching) parts.push_back(catalog_text(7459, lang));
  if (binance_loading) parts.push_back(catalog_text(7460, lang));
  if (!loading_classes.empty()) {
    std::string names;
    for (const std::string& c : loading_classes) {
      if (!names.empty()) names += " \u00B7 ";
      names += catalog_class_word(c, lang);
    }
    std::string text = catalog_text(7461, lang);
    // The 7 is the length of "{names}". A translation without the placeholder is shown unchanged,
    // without the class names.
    if (const auto at = text.find("{names}"); at != std::string::npos) text.replace(at, 7, names);
    parts.push_back(std::move(text));
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += p;
  }
  // With nothing loading this is a lone ellipsis, so callers test for activity first.
  return out + "\u2026";
}

void catalog_spinner(float size, const ui::ThemeColors& theme) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float t = static_cast<float>(ImGui::GetTime());
  // For size 12 the radius is 5, and half of the 1.5-point stroke still fits inside the 12-point
  // square.
  const float r = size * 0.5f - 1.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The start angle grows by 6 radians a second, about one turn a second, and the arc spans 4.2
  // radians, about two thirds of a circle.
  dl->PathArcTo(ImVec2(at.x + size * 0.5f, at.y + size * 0.5f), r, t * 6.0f, t * 6.0f + 4.2f, 12);
  dl->PathStroke(ui::im(theme.text2), 0, 1.5f);
}

void catalog_status_line(bool searching, bool binance_loading, const std::vector<std::string>& loading_classes,
                         const ui::ThemeColors& theme, ui::Language lang) {
  catalog_spinner(12.0f, theme);
  ImGui::SameLine(0, 6);
  ui::text_at_size(catalog_status_text(searching, binance_loading, loading_classes, lang), 11.0f, theme.text2);
}

void no_matches_label(const ui::ThemeColors& theme, ui::Language lang) {
  ImGui::Dummy(ImVec2(0, 8));
  ui::text_at_size(catalog_text(kCatalogNoMatchesKey, lang), 11.0f, theme.text2);
}

}  // namespace korvane::windows
