#include "korvane-app/ui/widgets/order_widgets.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::ui {

namespace {

constexpr std::array<std::array<std::string_view, 5>, 7> kOrderTypeNames = {{
    {"Market", "سوقي", "Mercado", "Marché", "Markt"},
    {"Limit", "محدد", "Límite", "Limite", "Limit"},
    {"Stop", "إيقاف", "Stop", "Stop", "Stop"},
    {"Stop-Limit", "إيقاف محدد", "Stop-Límite", "Stop-Limite", "Stop-Limit"},
    {"Take-Profit", "جني أرباح", "Take-Profit", "Take-Profit", "Take-Profit"},
    {"TP-Limit", "جني أرباح محدد", "TP-Límite", "TP-Limite", "TP-Limit"},
    {"Trailing-Stop", "إيقاف متحرك", "Trailing-Stop", "Stop suiveur", "Trailing-Stop"},
}};

constexpr std::array<std::array<std::string_view, 4>, 5> kQuickFill = {{
    {"Bid", "Mid", "Ask", "Last"},
    {"العرض", "الوسط", "الطلب", "الأخير"},
    {"Demanda", "Medio", "Oferta", "Último"},
    {"Achat", "Médian", "Vente", "Dernier"},
    {"Geld", "Mitte", "Brief", "Letzter"},
}};

std::optional<double> read_number(std::string_view text) {
  text = kit::trim(text);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string_view localized(std::string_view text, Language lang) {
  return lang == Language::Arabic ? shape_arabic(text) : text;
}

}  // namespace

std::string_view order_type_label(std::uint8_t order_type, Language lang) {
  const auto& row = kOrderTypeNames[std::min<std::size_t>(order_type, 6)];
  return localized(row[static_cast<std::size_t>(lang) % 5], lang);
}

std::string format_entry_price(double price) {
  if (!(price > 0)) return "\xE2\x80\x94";
  if (price >= 1000) return fmt::format("{:.2f}", price);
  if (price >= 1) return fmt::format("{:.4f}", price);
  return fmt::format("{:.6f}", price);
}

std::string tick_distance_text(std::string_view price_text, double reference, double tick, Language lang) {
  const auto price = read_number(price_text);
  if (!price || !(*price > 0) || !(reference > 0) || !(tick > 0)) return {};
  const auto n = kit::saturating_cast<std::int64_t>(std::trunc(std::abs((*price - reference) / tick)));
  if (lang == Language::German) return fmt::format("{} Ticks", n);
  if (lang == Language::Arabic) return shape_arabic_uncached(fmt::format("{} نقطة", n));
  return fmt::format("{} ticks", n);
}

void labelled_text_input(const ThemeColors& colors, std::string_view label, std::string& price, double current,
                         double bid, double ask, Language lang) {
  ImGui::PushID(label.data(), label.data() + label.size());
  text_at_size(label, 10.5f, colors.text1);
  text_input("price", price, {"0.00", std::max(ImGui::GetContentRegionAvail().x, 160.0f), 12.0f, true});
  // 4 points under the field, whatever item spacing the caller lays out with.
  gap(4, GapSpacing::Cursor);
  const auto& names = kQuickFill[static_cast<std::size_t>(lang) % 5];
  const double prices[4] = {bid, current, ask, current};
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    if (!(prices[i] > 0)) continue;
    const std::string name(localized(names[i], lang));
    FontScope font(10.5f);
    const ImVec2 t = ImGui::CalcTextSize(name.c_str());
    const float bw = std::max(44.0f, t.x + 8);
    if (!first) wrap_same_line(bw, ImGui::GetStyle().ItemSpacing.x);
    first = false;
    ImGui::PushStyleColor(ImGuiCol_Button, im(colors.bg3));
    ImGui::PushStyleColor(ImGuiCol_Border, im(colors.border1));
    ImGui::PushStyleColor(ImGuiCol_Text, im(colors.text1));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    if (ImGui::Button(name.c_str(), ImVec2(bw, std::max(20.0f, t.y + 4)))) price = format_entry_price(prices[i]);
    hand_cursor_on_hover();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
  }
  ImGui::PopID();
}

void toggle_with_input_row(const ThemeColors& colors, std::string_view label, bool& on, std::string& price,
                           std::string_view hint, double reference, double tick, Language lang) {
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImVec2 t = measure_text(label, 11.0f);
  const float row_h = std::max(ImGui::GetFrameHeight(), std::max(t.y, 16.0f));
  const float row_w = ImGui::GetContentRegionAvail().x;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  if (ImGui::InvisibleButton("toggle", ImVec2(t.x + 24, std::max(t.y, 16.0f)))) on = !on;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = origin.y + row_h * 0.5f;
  const ImVec2 a(origin.x, cy - 8), b(origin.x + 16, cy + 8);
  if (on) {
    dl->AddRectFilled(a, b, im(colors.accent));
    dl->AddRect(a, b, im(colors.accent), 0.0f, 0, 1.5f);
    const ImVec2 p1(a.x + 3, cy + 1), p2((a.x + b.x) * 0.5f - 1.5f, b.y - 4), p3(b.x - 2.5f, a.y + 4);
    dl->AddLine(p1, p2, IM_COL32_WHITE, 2.0f);
    dl->AddLine(p2, p3, IM_COL32_WHITE, 2.0f);
  } else {
    dl->AddRectFilled(a, b, im(colors.bg3));
    dl->AddRect(a, b, im(colors.text2), 0.0f, 0, 1.5f);
  }
  paint_text(dl, ImVec2(b.x + 8, cy - t.y * 0.5f), label, 11.0f, colors.text0);
  const std::string ticks = tick_distance_text(price, reference, tick, lang);
  if (!ticks.empty()) {
    const ImVec2 tt = measure_text(ticks, 10.0f);
    paint_text(dl, ImVec2(origin.x + row_w - tt.x, cy - tt.y * 0.5f), ticks, 10.0f, colors.text3);
  }
  if (on) text_input("price", price, {hint, std::max(ImGui::GetContentRegionAvail().x, 160.0f), 12.0f, true});
  ImGui::PopID();
}

}  // namespace korvane::ui
