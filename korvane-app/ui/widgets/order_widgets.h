#pragma once
// Pieces of the order forms: order type names, price fields with quick fills, the check box
// row with its tick distance, caption and value rows, and the order's reference price.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

std::string_view order_type_label(std::uint8_t order_type, Language lang);
// "—" for 0 or less, two decimals from 1000 up, four from 1 up, else six.
std::string format_entry_price(double price);
// "{n} ticks" (German "{n} Ticks"); empty when the price does not read or nothing is above 0.
std::string tick_distance_text(std::string_view price_text, double reference, double tick, Language lang);

struct OrderForm {
  std::uint8_t kind = 0;  // 0 market, 1 limit, else a stop kind
  bool alt_price = false;
  std::string limit_price;
  std::string stop_price;
};
double order_reference_price(const OrderForm& form, double p0, double p1, double p2);

void labelled_text_input(const ThemeColors& colors, std::string_view label, std::string& price, double current,
                         double bid, double ask, Language lang);
void toggle_with_input_row(const ThemeColors& colors, std::string_view label, bool& on, std::string& price,
                           std::string_view hint, double reference, double tick, Language lang);
void caption_value_row(const ThemeColors& colors, std::string_view caption, std::string_view value);

// The order book's order panel: a gap, the first section in its own id scope told whether the
// width allows its two inputs side by side (at least 360), a gap, the second section laid out
// in a row (its result is returned), a gap.
template <class First, class Second>
auto order_panel_layout(First&& first, Second&& second) {
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PushID("order_panel_first");
  first(ImGui::GetContentRegionAvail().x >= 360.0f);
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::BeginGroup();
  auto result = second();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 4));
  return result;
}

// Up to three rows in this order, each shown only when its flag is set: "LIMIT", "STOP",
// "TRAIL %"; each row draws the caption and then its content.
template <class Limit, class Stop, class Trail>
void optional_price_rows(bool show_limit, bool show_stop, bool show_trail, Limit&& limit, Stop&& stop, Trail&& trail) {
  auto row = [](const char* caption, auto&& content) {
    ImGui::PushID(caption);
    ImGui::TextUnformatted(caption);
    ImGui::SameLine();
    content();
    ImGui::PopID();
  };
  if (show_limit) row("LIMIT", limit);
  if (show_stop) row("STOP", stop);
  if (show_trail) row("TRAIL %", trail);
}

}  // namespace korvane::ui
