#include "korvane-app/windows/alert_health/alert_health_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <map>

#include "korvane-app/alerts/alert_condition.h"
#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::windows {

namespace {

constexpr std::int64_t kHealthDayMs = 86'400'000;
constexpr std::int64_t kHealthMonthMs = 30 * kHealthDayMs;
constexpr std::array<std::string_view, 4> kHealthSortLabels = {"Most fires", "Fewest fires", "Oldest first",
                                                               "Name (A-Z)"};
constexpr ImU32 kHealthAmber = IM_COL32(255, 195, 0, 255);

std::string_view health_class_label(HealthClass c) {
  switch (c) {
    case HealthClass::Dormant:
      return "Dormant";
    case HealthClass::Chatty:
      return "Chatty";
    default:
      return "Healthy";
  }
}

std::string last_fire_text(std::optional<std::int64_t> ms, ui::Language lang) {
  if (!ms) return ui::tr_string("never", lang);
  const std::int64_t days = *ms >= 0 ? *ms / kHealthDayMs : (*ms - kHealthDayMs + 1) / kHealthDayMs;
  const std::int64_t in_day = *ms - days * kHealthDayMs;
  const kit::CivilDate d = kit::civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", d.year, d.month, d.day, in_day / 3'600'000, in_day / 60'000 % 60);
}

std::string with_count(std::string_view english, std::size_t n, ui::Language lang) {
  std::string text = ui::tr_string(english, lang);
  if (auto at = text.find("{count}"); at != std::string::npos) text.replace(at, 7, std::to_string(n));
  return text;
}

}  // namespace

std::string fire_rate_text(std::uint32_t fires_30d, ui::Language lang) {
  const double rate = fires_30d / 30.0;
  // The number goes in before shaping: Arabic is shaped as a whole line.
  std::string text(ui::raw_text(ui::TextKey{1635}, lang));
  if (text.empty()) text = ui::english_text(ui::TextKey{1635});
  if (const auto at = text.find("{rate}"); at != std::string::npos)
    text.replace(at, 6, rate >= 1.0 ? fmt::format("{:.1f}", rate) : fmt::format("{:.2f}", rate));
  return lang == ui::Language::Arabic ? ui::shape_arabic_uncached(text) : text;
}

std::vector<AlertHealthRow> alert_health_rows(const std::vector<alerts::AlertRecord>& alerts,
                                              const std::vector<alerts::FiredAlert>& fires, std::int64_t now_ms,
                                              AlertHealthSort sort, bool thirty_days) {
  struct Counts {
    std::uint32_t day = 0, month = 0;
    std::optional<std::int64_t> last;
  };
  std::map<kit::Uuid, Counts> counts;
  for (const alerts::FiredAlert& f : fires) {
    if (f.fired_at < now_ms - kHealthMonthMs) continue;
    Counts& c = counts[f.alert_id];
    ++c.month;
    if (f.fired_at >= now_ms - kHealthDayMs) ++c.day;
    if (!c.last || f.fired_at > *c.last) c.last = f.fired_at;
  }
  std::vector<AlertHealthRow> rows;
  rows.reserve(alerts.size());
  for (const alerts::AlertRecord& a : alerts) {
    AlertHealthRow r{.alert = a};
    if (auto it = counts.find(a.id); it != counts.end()) {
      r.fires_24h = it->second.day;
      r.fires_30d = it->second.month;
      r.last_fire = it->second.last;
    }
    r.health = r.fires_24h > 10 ? HealthClass::Chatty : r.fires_30d == 0 ? HealthClass::Dormant : HealthClass::Healthy;
    rows.push_back(std::move(r));
  }
  auto count = [&](const AlertHealthRow& r) { return thirty_days ? r.fires_30d : r.fires_24h; };
  auto by_name = [](const AlertHealthRow& a, const AlertHealthRow& b) { return a.alert.name < b.alert.name; };
  switch (sort) {
    case AlertHealthSort::MostFires:
      std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) {
        return count(a) != count(b) ? count(a) > count(b) : by_name(a, b);
      });
      break;
    case AlertHealthSort::FewestFires:
      std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) {
        return count(a) != count(b) ? count(a) < count(b) : by_name(a, b);
      });
      break;
    case AlertHealthSort::OldestFirst:
      std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) {
        return a.last_fire != b.last_fire ? a.last_fire < b.last_fire : by_name(a, b);
      });
      break;
    case AlertHealthSort::NameAsc:
      std::ranges::stable_sort(rows, by_name);
      break;
  }
  return rows;
}

AlertHealthActions alert_health_window(AlertHealthState& state, const std::vector<alerts::AlertRecord>& alerts,
                                       const std::vector<alerts::FiredAlert>& fires, std::int64_t now_ms,
                                       const ui::ThemeColors& colors, ui::Language lang) {
  AlertHealthActions out;
  if (!state.open) return out;
  const std::vector<AlertHealthRow> rows = alert_health_rows(alerts, fires, now_ms, state.sort, state.thirty_days);
  bool open = true, close_clicked = false, select_all = false, clear_sel = false, disable = false, enable = false;
  bool ask_delete = false, confirm = false, cancel = false;
  const std::string title = ui::tr_string("Alert Health", lang) + "###alert_health_window";
  ImGui::SetNextWindowSize(ImVec2(720, 480), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(420, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::Begin(title.c_str(), &open)) {
    ui::text_at_size(ui::tr_string("Alert Health", lang), 13.0f, colors.text0, ui::FontFamily::Bold);
    ImGui::SameLine(0, 8);
    const std::string current = ui::tr_string(kHealthSortLabels[static_cast<std::size_t>(state.sort)], lang);
    ImGui::SetNextItemWidth(140);
    if (ImGui::BeginCombo("##alert_health_sort", current.c_str())) {
      for (std::size_t i = 0; i < kHealthSortLabels.size(); ++i)
        if (ImGui::Selectable(ui::tr_string(kHealthSortLabels[i], lang).c_str(),
                              static_cast<std::size_t>(state.sort) == i))
          state.sort = static_cast<AlertHealthSort>(i);
      ImGui::EndCombo();
    }
    ImGui::SameLine(0, 8);
    const std::string day_label = ui::tr_string("24 h", lang), month_label = ui::tr_string("30 d", lang);
    if (ImGui::Selectable(day_label.c_str(), !state.thirty_days, 0, ImGui::CalcTextSize(day_label.c_str())))
      state.thirty_days = false;
    ImGui::SameLine();
    if (ImGui::Selectable(month_label.c_str(), state.thirty_days, 0, ImGui::CalcTextSize(month_label.c_str())))
      state.thirty_days = true;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 24);
    close_clicked = ImGui::SmallButton("\xC3\x97##health_close");
    ImGui::Separator();

    ui::text_at_size(with_count("{count} selected", state.selected.size(), lang), 10.5f, colors.text2);
    ImGui::SameLine(0, 8);
    select_all = ImGui::SmallButton(ui::tr_string("Select all", lang).c_str());
    if (!state.selected.empty()) {
      ImGui::SameLine();
      clear_sel = ImGui::SmallButton(ui::tr_string("Clear selection", lang).c_str());
    }
    const std::string del = ui::tr_string("Delete selected", lang), en = ui::tr_string("Enable selected", lang),
                      dis = ui::tr_string("Disable selected", lang);
    const ImGuiStyle& st = ImGui::GetStyle();
    const float w = ImGui::CalcTextSize(del.c_str()).x + ImGui::CalcTextSize(en.c_str()).x +
                    ImGui::CalcTextSize(dis.c_str()).x + 6 * st.FramePadding.x + 2 * st.ItemSpacing.x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    ImGui::BeginDisabled(state.selected.empty());
    disable = ImGui::SmallButton(dis.c_str());
    ImGui::SameLine();
    enable = ImGui::SmallButton(en.c_str());
    ImGui::SameLine();
    ask_delete = ImGui::SmallButton(del.c_str());
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", with_count("Delete {count} alerts?", state.selected.size(), lang).c_str());
    ImGui::EndDisabled();
    ImGui::Separator();

    if (rows.empty()) {
      ImGui::Dummy(ImVec2(0, 12));
      ui::text_at_size(ui::tr_string("No alerts to review.", lang), 12.0f, colors.text3);
    } else if (ImGui::BeginChild("##alert_health_rows")) {
      const std::string window_label = state.thirty_days ? month_label : day_label;
      for (const AlertHealthRow& r : rows) {
        const std::string id = r.alert.id.to_string();
        ImGui::PushID(id.c_str());
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const ImVec2 p1(p0.x + ImGui::GetContentRegionAvail().x, p0.y + 56);
        dl->AddRectFilled(p0, p1, ui::im(colors.bg1), 4);
        dl->AddRect(p0, p1, ui::im(colors.border0), 4, 0, 1);
        ImGui::SetCursorScreenPos(ImVec2(p0.x + 8, p0.y + 6));
        bool ticked = state.selected.contains(r.alert.id);
        if (ImGui::Checkbox("##sel", &ticked)) {
          if (ticked)
            state.selected.insert(r.alert.id);
          else
            state.selected.erase(r.alert.id);
        }
        ImGui::SameLine(0, 6);
        ImGui::BeginGroup();
        ui::text_at_size(r.alert.name, 11.5f, colors.text0, ui::FontFamily::Bold);
        const std::string detail = fmt::format(
            "{}: {}  \u00b7  {}: {}  \u00b7  {}", window_label, state.thirty_days ? r.fires_30d : r.fires_24h,
            ui::tr_string("Last fire", lang), last_fire_text(r.last_fire, lang), fire_rate_text(r.fires_30d, lang));
        ui::text_at_size(detail, 9.5f, colors.text2);
        ImGui::EndGroup();
        // The class badge at the right edge, the chart jump before it.
        const std::string badge = ui::tr_string(health_class_label(r.health), lang);
        const ImVec2 bsz = ui::measure_text(badge, 10.0f, ui::FontFamily::Bold);
        const ImVec2 b1(p1.x - 8, p0.y + 6 + bsz.y + 4);
        const ImVec2 b0(b1.x - bsz.x - 16, p0.y + 6);
        const ImU32 fill = r.health == HealthClass::Chatty    ? kHealthAmber
                           : r.health == HealthClass::Dormant ? ui::im(colors.text3)
                                                              : ui::im(colors.bull);
        dl->AddRectFilled(b0, b1, fill, 10);
        ui::paint_text(dl, ImVec2(b0.x + 8, b0.y + 2), badge, 10.0f, kit::Color{255, 255, 255, 255},
                       ui::FontFamily::Bold);
        ImGui::SetCursorScreenPos(ImVec2(b0.x - 30, p0.y + 4));
        if (ImGui::SmallButton("\xE2\x86\x97")) {
          std::string sym = alerts::condition_symbol(r.alert.condition);
          if (!sym.empty()) out.show_symbol = std::move(sym);
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui::tr_string("Show on chart", lang).c_str());
        ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + 4));
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::PopID();
      }
    }
    if (!rows.empty()) ImGui::EndChild();
  }
  ImGui::End();
  if (state.confirm_delete) {
    ImGui::SetNextWindowSize(ImVec2(280, 0), ImGuiCond_Appearing);
    if (ImGui::Begin((ui::tr_string("Delete selected", lang) + "###alert_health_confirm").c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::TextUnformatted(with_count("Delete {count} alerts?", state.selected.size(), lang).c_str());
      ImGui::Dummy(ImVec2(0, 8));
      confirm = ImGui::Button((ui::tr_string("Delete selected", lang) + "##confirm").c_str());
      ImGui::SameLine();
      cancel = ImGui::Button(std::string(ui::tr(ui::TextKey{105}, lang)).c_str());
    }
    ImGui::End();
  }

  if (!open || close_clicked) {
    state.open = false;
    state.selected.clear();
    state.confirm_delete = false;
    return out;
  }
  if (select_all) {
    state.selected.clear();
    for (const AlertHealthRow& r : rows) state.selected.insert(r.alert.id);
  }
  if (clear_sel) {
    state.selected.clear();
    state.confirm_delete = false;
  }
  if (disable) out.set_active = false;
  if (enable) out.set_active = true;
  if (ask_delete) state.confirm_delete = true;
  if (confirm) {
    out.delete_ids.assign(state.selected.begin(), state.selected.end());
    state.selected.clear();
    state.confirm_delete = false;
  }
  if (cancel) state.confirm_delete = false;
  return out;
}

}  // namespace korvane::windows
