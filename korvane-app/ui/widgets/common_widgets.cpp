#include "korvane-app/ui/widgets/common_widgets.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <date/date.h>
#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/kept_number_text.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::ui {

namespace {

WidgetResponse item_response() {
  WidgetResponse r;
  r.hovered = ImGui::IsItemHovered();
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  return r;
}

// An invisible button of `size` reporting hover and a primary click on release.
WidgetResponse sense(std::string_view id, ImVec2 size) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool clicked = ImGui::InvisibleButton("##sense", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  ImGui::PopID();
  WidgetResponse r = item_response();
  r.clicked = clicked;
  r.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return r;
}

constexpr std::int64_t kDayMs = 86'400'000;

std::optional<std::int64_t> parse_day(std::string_view text) {
  text = kit::trim(text);
  int y = 0;
  unsigned m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  y = std::stoi(std::string(text.substr(0, 4)));
  m = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
  d = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
  const date::year_month_day ymd{date::year{y}, date::month{m}, date::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(date::sys_days{ymd}.time_since_epoch()).count();
}

std::string format_day(std::int64_t ms, const char* fmt_text) {
  using namespace std::chrono;
  // Outside the calendar's range the bound has no text.
  if (ms < -8'000'000'000'000'000LL / 100 || ms > 8'000'000'000'000'000LL / 100) return {};
  const sys_time<milliseconds> t{milliseconds{ms}};
  return date::format(fmt_text, date::floor<seconds>(t));
}

}  // namespace

void hand_cursor_on_hover() {
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

bool hand_cursor_checkbox(const std::string& label, bool& value) {
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  const bool clicked = ImGui::Checkbox(label.c_str(), &value);
  ImGui::PopStyleVar();
  hand_cursor_on_hover();
  return clicked;
}

WidgetResponse text_input(std::string_view id, std::string& text, const TextInputSpec& spec) {
  FontScope font(spec.font_size);
  if (!spec.framed) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  }
  ImGui::SetNextItemWidth(spec.width);
  std::string label = "##";
  label += id;
  const std::string hint(spec.hint);
  const std::string before = text;
  ImGui::InputTextWithHint(label.c_str(), hint.c_str(), &text);
  if (spec.max_chars > 0 && kit::char_count(text) > spec.max_chars)
    text = std::string(kit::take_chars(text, spec.max_chars));
  if (!spec.framed) {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
  }
  WidgetResponse r = item_response();
  r.changed = text != before;
  r.has_focus = ImGui::IsItemActive();
  r.gained_focus = ImGui::IsItemActivated();
  r.lost_focus = ImGui::IsItemDeactivated();
  r.clicked = ImGui::IsItemClicked();
  return r;
}

WidgetResponse text_input_in_list(std::string_view id, std::string& text, const TextInputSpec& spec, bool live) {
  if (live) return text_input(id, text, spec);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = g.Style;
  const ImVec2 at = window->DC.CursorPos;
  {
    FontScope font(spec.font_size);
    const ImVec2 max(at.x + IM_FLOOR(spec.width), at.y + g.FontSize + style.FramePadding.y * 2.0f);
    if (ImGui::IsMouseHoveringRect(at, max) && ImGui::IsWindowHovered()) live = true;
  }
  if (live) return text_input(id, text, spec);
  // What the toolkit's field paints while it is not being edited: its frame, then the text or
  // the hint from the frame's padding, cut at the frame.
  FontScope font(spec.font_size);
  const ImRect bb(at, ImVec2(at.x + IM_FLOOR(spec.width), at.y + g.FontSize + style.FramePadding.y * 2.0f));
  WidgetResponse r;
  r.min = bb.Min;
  r.max = bb.Max;
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, 0)) return r;
  if (spec.framed) ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
  const bool hint = text.empty();
  const std::string_view shown = hint ? spec.hint : std::string_view(text);
  if (shown.empty()) return r;
  const ImVec4 cut(bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
  window->DrawList->AddText(g.Font, g.FontSize,
                            ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                            ImGui::GetColorU32(hint ? ImGuiCol_TextDisabled : ImGuiCol_Text), shown.data(),
                            shown.data() + shown.size(), 0.0f, &cut);
  return r;
}

WidgetResponse pill_button(std::string_view label, bool selected, const ThemeColors& colors) {
  // As with the toolkit's own widgets, "##" starts the part of the label that is only an id.
  const std::string_view shown = label.substr(0, label.find("##"));
  const ImVec2 text = measure_text(shown, 9.0f);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 size(text.x + 2 * pad.x, std::max(14.0f, text.y + 2 * pad.y));
  WidgetResponse r = sense(label, size);
  Color fill = colors.bg1, stroke = colors.border0, ink = colors.text2;
  if (selected) {
    const Color a = colors.accent;
    auto dim = [](uint8_t c) { return kit::srgb_encode(kit::srgb_decode(c) * 0.25f); };
    fill = Color{dim(a.r), dim(a.g), dim(a.b), static_cast<uint8_t>(std::lround(a.a * 0.25))};
    stroke = ink = colors.accent;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, im(fill), 3.0f);
  dl->AddRect(r.min, r.max, im(stroke), 3.0f, 0, 1.0f);
  paint_text(dl, ImVec2(r.min.x + pad.x, (r.min.y + r.max.y - text.y) * 0.5f), shown, 9.0f, ink);
  return r;
}

namespace {

std::string format_number_trimmed_uncached(double value) {
  std::string s = fmt::format("{:.6f}", value);
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const auto dot = s.find('.');
  if (dot == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  if (s.size() == dot) s += ".0";
  return s;
}

}  // namespace

std::string format_number_trimmed(double value) { return kept_number_text<format_number_trimmed_uncached>(value); }

bool period_contains(const HistoryPeriod& p, std::int64_t t, std::int64_t now) {
  switch (p.kind) {
    case HistoryPeriod::Kind::Daily:
      return now - kDayMs <= t && t <= now;
    case HistoryPeriod::Kind::Weekly:
      return now - 7 * kDayMs <= t && t <= now;
    case HistoryPeriod::Kind::Monthly:
      return now - 30 * kDayMs <= t && t <= now;
    case HistoryPeriod::Kind::AllTime:
      return true;
    case HistoryPeriod::Kind::Custom:
      return p.from_ms <= t && t <= p.to_ms;
  }
  return true;
}

std::string history_period_label(const HistoryPeriod& p) {
  switch (p.kind) {
    case HistoryPeriod::Kind::Daily:
      return "Daily";
    case HistoryPeriod::Kind::Weekly:
      return "Weekly";
    case HistoryPeriod::Kind::Monthly:
      return "Monthly";
    case HistoryPeriod::Kind::AllTime:
      return "All time";
    case HistoryPeriod::Kind::Custom:
      break;
  }
  auto bound = [](std::int64_t ms) {
    std::string s = format_day(ms, "%m-%d");
    return s.empty() ? std::string("?") : s;
  };
  return bound(p.from_ms) + " \xE2\x86\x92 " + bound(p.to_ms);
}

HistoryPeriod custom_period_from_texts(const HistoryPeriod& period, const std::optional<std::string>& from_text,
                                       const std::optional<std::string>& to_text) {
  std::int64_t from = period.from_ms, to = period.to_ms;
  if (from_text)
    if (auto d = parse_day(*from_text)) from = *d;
  if (to_text)
    if (auto d = parse_day(*to_text)) to = *d + kDayMs - 1000;
  if (from == period.from_ms && to == period.to_ms) return period;
  return {HistoryPeriod::Kind::Custom, std::min(from, to), std::max(from, to)};
}

void history_period_selector(HistoryPeriod& period, std::string_view id, std::int64_t now_ms) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const std::string label = history_period_label(period) + "   \xE2\x96\xBC";
  bool open_clicked = false;
  {
    FontScope font(10.5f);
    const ImVec2 t = ImGui::CalcTextSize(label.c_str());
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    open_clicked = ImGui::Button(label.c_str(), ImVec2(std::max(110.0f, t.x + 2 * pad.x), 22.0f));
  }
  const float button_width = ImGui::GetItemRectSize().x;
  if (open_clicked) ImGui::OpenPopup("period_list");
  if (ImGui::BeginPopup("period_list")) {
    ImGui::Dummy(ImVec2(std::max(160.0f, button_width - 2 * ImGui::GetStyle().WindowPadding.x), 0.0f));
    constexpr const char* names[] = {"Daily", "Weekly", "Monthly", "All time"};
    for (int k = 0; k < 4; ++k)
      if (ImGui::Selectable(names[k], static_cast<int>(period.kind) == k))
        period = {static_cast<HistoryPeriod::Kind>(k)};
    if (ImGui::Selectable("Custom\xE2\x80\xA6", period.kind == HistoryPeriod::Kind::Custom) &&
        period.kind != HistoryPeriod::Kind::Custom)
      period = {HistoryPeriod::Kind::Custom, now_ms - 30 * kDayMs, now_ms};
    ImGui::EndPopup();
  }
  if (period.kind == HistoryPeriod::Kind::Custom) {
    std::optional<std::string> typed[2];
    const std::int64_t bounds[2] = {period.from_ms, period.to_ms};
    const char* words[2] = {"from", "to"};
    for (int side = 0; side < 2; ++side) {
      ImGui::SameLine();
      text_at_size(words[side], 9.5f, Color{200, 200, 200, 255});
      ImGui::SameLine();
      const ImGuiID tid = ImGui::GetID(words[side]);
      std::string& text = edit_text(tid, format_day(bounds[side], "%Y-%m-%d"));
      auto r = text_input(words[side], text, {"YYYY-MM-DD", 90.0f, 10.5f, true});
      if (r.lost_focus) typed[side] = text;
      if (!r.has_focus) text = format_day(bounds[side], "%Y-%m-%d");
    }
    if (typed[0] || typed[1]) period = custom_period_from_texts(period, typed[0], typed[1]);
  }
  ImGui::PopID();
}

WidgetResponse table_header_cell(float width, std::string_view label, int align, const ThemeColors& colors,
                                 std::uint8_t sort_marker) {
  WidgetResponse r = sense(label, ImVec2(width, 16.0f));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered) dl->AddRectFilled(r.min, r.max, im(colors.bg2));
  std::string text(label);
  if (sort_marker == 0) text += " \xE2\x96\xB2";
  if (sort_marker == 1) text += " \xE2\x96\xBC";
  paint_cell_text(dl, r.min, r.max, text, 9.5f, colors.text2, align);
  return r;
}

WidgetResponse linked_symbol_cell(std::string_view id, std::string_view row_key, float width, float height,
                                  std::string_view symbol, Color color) {
  ImGui::PushID(id.data(), id.data() + id.size());
  WidgetResponse r = sense(row_key, ImVec2(width, height));
  ImGui::PopID();
  paint_cell_text(ImGui::GetWindowDrawList(), r.min, r.max, symbol, 10.5f, color, 0);
  hand_cursor_on_hover();
  return r;
}

WidgetResponse phosphor_icon_button(const ThemeColors& colors, std::optional<char32_t> glyph, std::string_view label,
                                    bool selected, float min_width) {
  std::string glyph_text;
  if (glyph) kit::append_utf8(glyph_text, *glyph);
  const float gw = glyph ? measure_text(glyph_text, 12.0f, FontFamily::Phosphor).x : 0.0f;
  const float lw = label.empty() ? 0.0f : measure_text(label, 10.0f).x;
  const float gap = glyph && !label.empty() ? 5.0f : 0.0f;
  const float width = std::max(min_width, gw + gap + lw + 12.0f);
  WidgetResponse r = sense(std::string(label) + glyph_text, ImVec2(width, 24.0f));
  hand_cursor_on_hover();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Color fill = colors.bg0, stroke = colors.border1;
  if (selected) {
    fill = kit::at_alpha(colors.accent, 30);
    stroke = colors.accent;
  } else if (r.hovered) {
    fill = colors.bg2;
    stroke = colors.border2;
  }
  dl->AddRectFilled(r.min, r.max, im(fill));
  dl->AddRect(r.min, r.max, im(stroke), 0.0f, 0, 1.0f);
  const Color ink = selected || r.hovered ? colors.text0 : colors.text1;
  float x = (r.min.x + r.max.x - (gw + gap + lw)) * 0.5f;
  const float cy = (r.min.y + r.max.y) * 0.5f;
  if (glyph) {
    paint_text(dl, ImVec2(x, cy - 6.0f), glyph_text, 12.0f, ink, FontFamily::Phosphor);
    x += gw + gap;
  }
  if (!label.empty()) paint_text(dl, ImVec2(x, cy - 5.0f), label, 10.0f, ink);
  return r;
}

bool close_x_button(float width, float height, const ThemeColors& colors, std::string_view hover_text) {
  WidgetResponse r = sense("close_x", ImVec2(width, height));
  if (!ImGui::IsItemVisible()) return r.clicked;  // scrolled out of the window: nothing to paint
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.min.x + 4, r.min.y + 4), ImVec2(r.max.x - 4, r.max.y - 4),
                    im(r.hovered ? colors.bear : kit::at_alpha(colors.bear, 40)), 2.0f);
  const ImVec2 t = measure_text("\xC3\x97", 14.0f);
  paint_text(dl, ImVec2((r.min.x + r.max.x - t.x) * 0.5f, (r.min.y + r.max.y - t.y) * 0.5f), "\xC3\x97", 14.0f,
             r.hovered ? Color{255, 255, 255, 255} : colors.bear);
  if (r.hovered && !hover_text.empty())
    ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  return r.clicked;
}

bool pop_out_button(const ThemeColors& colors, std::string_view id, bool already_floating) {
  if (already_floating) return false;
  ImGui::PushID(id.data(), id.data() + id.size());
  WidgetResponse r = sense("pop_out", ImVec2(18, 18));
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered) dl->AddRectFilled(r.min, r.max, im(colors.bg3), 3.0f);
  const ImU32 ink = im(r.hovered ? colors.text0 : colors.text2);
  const ImVec2 a(r.min.x + 3, r.min.y + 3), b(r.max.x - 3, r.max.y - 3);
  const float w = (b.x - a.x) * 0.55f, h = (b.y - a.y) * 0.55f;
  dl->AddRect(ImVec2(b.x - w, a.y), ImVec2(b.x, a.y + h), ink, 1.0f, 0, 1.2f);
  dl->AddRect(ImVec2(a.x, b.y - h), ImVec2(a.x + w, b.y), ink, 1.0f, 0, 1.2f);
  if (r.hovered) {
    const std::string_view hint = tr(TextKey{701}, current_language(ImGui::GetCurrentContext()));
    ImGui::SetTooltip("%.*s", static_cast<int>(hint.size()), hint.data());
  }
  return r.clicked;
}

bool fullscreen_toggle_button(const ThemeColors& theme, bool exit_look) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + 16, min.y + 16};
  const bool clicked = ImGui::InvisibleButton("##fullscreen_toggle", {16, 16});
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) {
    dl->AddRectFilled(min, max, kit::to_imu32(theme.bg3), 3.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", exit_look ? "Exit fullscreen (Esc)" : "Fullscreen this panel");
  }
  paint_icon(dl, {min.x + 2, min.y + 2}, {max.x - 2, max.y - 2}, exit_look ? Icon::ExitFullscreen : Icon::Fullscreen,
             hovered ? theme.text0 : theme.text2);
  return clicked;
}

void gap(float points, GapSpacing spacing) {
  const float item_spacing = ImGui::GetStyle().ItemSpacing.y;
  switch (spacing) {
    case GapSpacing::After:
      ImGui::Dummy(ImVec2(0, points));
      break;
    case GapSpacing::Inside:
      if (points > 0) ImGui::Dummy(ImVec2(0, std::max(points - item_spacing, 0.0f)));
      break;
    case GapSpacing::Cursor:
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points - item_spacing);
      break;
  }
}

void wrap_same_line(float width, float spacing) {
  // Half a point of slack: widths that split a row exactly must not wrap on a rounding.
  const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x + 0.5f;
  if (ImGui::GetItemRectMax().x + spacing + width <= edge) ImGui::SameLine(0, spacing);
}

void rtl_row_start(bool rtl, float item_width) {
  if (!rtl) return;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - item_width));
}

ImVec2 pos_on_screen(ImVec2 pos, ImVec2 size, ImVec2 screen) {
  return ImVec2(std::clamp(pos.x, 0.0f, std::max(screen.x - size.x, 0.0f)),
                std::clamp(pos.y, 0.0f, std::max(screen.y - size.y, 0.0f)));
}

namespace {

void set_next_pos_on_screen(ImVec2 pos, ImGuiWindow* window) {
  // A window not yet shown is hidden in its first frame while it measures itself.
  ImVec2 size(0, 0);
  if (window != nullptr) {
    const ImVec2 fit = ImGui::CalcWindowNextAutoFitSize(window);
    size = ImVec2(std::max(window->Size.x, fit.x), std::max(window->Size.y, fit.y));
  }
  ImGui::SetNextWindowPos(pos_on_screen(pos, size, ImGui::GetIO().DisplaySize));
}

}  // namespace

void set_next_window_pos_on_screen(ImVec2 pos, std::string_view window_name) {
  set_next_pos_on_screen(pos, ImGui::FindWindowByName(std::string(window_name).c_str()));
}

void set_next_popup_pos(ImVec2 pos, std::string_view popup_str_id) {
  set_next_popup_pos(pos, ImGui::GetID(popup_str_id.data(), popup_str_id.data() + popup_str_id.size()));
}

void set_next_popup_pos(ImVec2 pos, ImGuiID popup_id) {
  // The name BeginPopup gives the popup's window.
  set_next_pos_on_screen(pos, ImGui::FindWindowByName(fmt::format("##Popup_{:08x}", popup_id).c_str()));
}

void keep_window_in_front() {
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

}  // namespace korvane::ui
