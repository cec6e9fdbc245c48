/*
 * Draws a filterable list of scheduled events and turns clicks into requests; it neither loads
 * data nor opens the alert editor itself. On each draw the filter controls first update the panel
 * state, then calendar_filtered builds a fresh sorted copy of the matching events, and
 * calendar_row paints them one by one. The available width is measured once per draw, and that one
 * narrow flag picks the layout of both filters and rows.
 */
#include "korvane-app/windows/economic_calendar/calendar_panel.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

namespace {

// Decides what the "Other" chip covers: a code that is not in this list. It must agree with the
// chips in calendar_filters, since a code with a chip but no entry here would also pass under
// "Other".
constexpr std::array<std::string_view, 9> kCalendarMajors = {"USD", "EUR", "GBP", "JPY", "AUD",
                                                             "CAD", "CHF", "NZD", "CNY"};
// 64-bit because the products outgrow 32 bits: 30 days are 2,592,000,000 ms, above the signed
// 32-bit limit of 2,147,483,647.
constexpr std::int64_t kCalendarDayMs = 86'400'000;

// Changes only the bytes A to Z. The bytes of multi-byte UTF-8 letters stay as they are, so a
// search for an accented capital does not find its small form.
std::string calendar_ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool calendar_chip(const ui::ThemeColors& c, const std::string& label, bool selected) {
  ui::FontScope font(11.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(selected ? c.accent : c.bg2));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(selected ? kit::rgba(255, 255, 255) : c.text2));
  // The last argument leaves out the text after "##", so an ID suffix such as "##cal_range14" does
  // not widen the chip.
  const ImVec2 m = ImGui::CalcTextSize(label.c_str(), nullptr, true);
  const bool clicked =
      ImGui::Button(label.c_str(), ImVec2(m.x + ImGui::GetStyle().FramePadding.x * 2, std::max(24.0f, m.y)));
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();
  return clicked;
}

// SameLine unless the next item would run past the right edge.
void calendar_flow(float next_width) {
  // Both the right edge and the cursor are in window coordinates. next_width is the caller's
  // estimate, not a measurement: with the edge at 300 and the cursor at 250, an item of 50 stays
  // on the line and one of 60 wraps.
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  if (ImGui::GetCursorPosX() + next_width > right) ImGui::NewLine();
}

void calendar_label(std::string_view text, const ui::ThemeColors& c) {
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(text, 11.0f, c.text2);
}

void calendar_filters(panels::PanelContext& ctx, CalendarPanelState& st, const EconomicCalendarData& data,
                      bool narrow) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // Returns an owned string so that callers can append an ID suffix to the translated text.
  const auto tr = [&](const char* t) { return std::string(ui::tr_text(t, {ui::kCalendarTexts}, lang)); };
  auto range_row = [&] {
    calendar_label(tr("Range"), c);
    // 0 stands for no upper limit, and calendar_filtered reads it the same way.
    const std::pair<std::uint32_t, const char*> ranges[] = {{14, "14 d"}, {30, "30 d"}, {0, "All"}};
    for (const auto& [days, label] : ranges) {
      calendar_flow(60);
      if (calendar_chip(c, tr(label) + "##cal_range" + std::to_string(days), st.range_days == days))
        st.range_days = days;
    }
  };
  auto importance_row = [&] {
    calendar_label(tr("Importance"), c);
    // The numbers are minimum levels, not exact ones: "Medium" keeps 2 and 3, and 0 switches the
    // filter off.
    const std::pair<std::uint8_t, const char*> levels[] = {{0, "All"}, {1, "Low"}, {2, "Medium"}, {3, "High"}};
    for (const auto& [lvl, label] : levels) {
      calendar_flow(70);
      if (calendar_chip(c, tr(label) + "##cal_imp" + std::to_string(lvl), st.min_importance == lvl))
        st.min_importance = lvl;
    }
  };
  auto refresh = [&] {
    // While a load is running the button is disabled and cannot report a click, so no second
    // request leaves from here.
    ImGui::BeginDisabled(data.loading);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text1));
    ImGui::PushStyleColor(ImGuiCol_Button, ui::im(c.bg2));
    bool clicked = false;
    {
      ui::FontScope font(11.0f);
      // With "###" only the part from there on makes the ID. The button therefore stays the same
      // item for ImGui when its label turns from "Refresh" to "Refreshing…".
      clicked = ImGui::Button((tr(data.loading ? "Refreshing\xE2\x80\xA6" : "Refresh") + "###cal_refresh").c_str());
    }
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();
    if (clicked) ctx.requests.push(RefreshEconomicCalendar{});
  };
  range_row();
  // A wide panel puts range, importance and refresh in one flow. A narrow one moves importance to
  // a line of its own below the refresh button.
  if (!narrow) {
    ImGui::SameLine(0, 8);
    importance_row();
  }
  ImGui::SameLine(0, 8);
  refresh();
  ImGui::Dummy(ImVec2(0, 4));
  if (narrow) {
    importance_row();
    ImGui::Dummy(ImVec2(0, 4));
  }
  calendar_label("Currency", c);
  for (std::string_view code : {"USD", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD", "CNY", "Other"}) {
    calendar_flow(50);
    const std::string key(code);
    // An empty set means no currency filter, so clearing the last chip brings all currencies back.
    // The chip is painted with the state before the click and shows the change on the next draw.
    const bool selected = st.currencies.contains(key);
    if (calendar_chip(c, key + "##cal_cur", selected)) {
      if (selected)
        st.currencies.erase(key);
      else
        st.currencies.insert(key);
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  calendar_label(tr("Search"), c);
  ImGui::SameLine();
  ui::text_input("cal_search", st.search,
                 {ui::tr_text("Filter by event name or currency\xE2\x80\xA6", lang),
                  std::min(ImGui::GetContentRegionAvail().x, 280.0f), 12.0f, true, 0});
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
}

// Only 3 and 2 have colours of their own; any other value, 0 included, gets the green one.
ui::Color calendar_marker(std::uint8_t importance) {
  if (importance == 3) return kit::rgba(220, 60, 60);
  if (importance == 2) return kit::rgba(220, 160, 60);
  return kit::rgba(120, 180, 120);
}

// One event row; true when its button was clicked.
bool calendar_row(panels::PanelContext& ctx, const CalendarEvent& e, bool narrow, std::size_t index) {
  const ui::ThemeColors& c = ctx.theme;
  const float W = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float name_size = narrow ? 13.0f : 12.5f;
  // In the wide layout the name starts at 250 (u + 50) and the button at W - 108. Wrapping at W -
  // 364 leaves 6 points between them: at W = 700 the name may reach 586 and the button starts at
  // 592. The floor of 60 keeps the wrap width positive in a very small panel.
  const float wrap = narrow ? std::max(W - 20, 60.0f) : std::max(W - 364, 60.0f);
  const float t = narrow ? 30.0f : 40.0f, u = narrow ? 92.0f : 200.0f, bw = narrow ? 28.0f : 100.0f;
  ImFont* font = ui::find_font(ui::FontFamily::Proportional, name_size);
  const ImVec2 name_m =
      font ? font->CalcTextSizeA(name_size, FLT_MAX, wrap, e.name.c_str()) : ui::measure_text(e.name, name_size);
  const float g = name_m.y;
  // The height follows the wrapped name. Narrow, the name starts at 32 below the first line, and
  // 44 leaves 12 under it. Wide, a 15-point name gives the minimum of 40, and a 45-point one gives
  // 57.
  const float h = narrow ? g + 44 : std::max(g + 12, 40.0f);
  ImGui::PushID(static_cast<int>(index));
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  // Reserves the whole row in the layout first. The painting below then goes through the draw list
  // and does not move the cursor.
  ImGui::Dummy(ImVec2(W, h));
  const ImVec2 hi(lo.x + W, lo.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(lo, hi, true);
  dl->AddRectFilled(lo, hi, ui::im(c.bg2), 6.0f);
  // The centre of the first line, not of the row. In a wide row taller than 40 the marker, time,
  // currency and button stay at the top while the name is centred on the full height.
  const float cy = lo.y + t / 2;
  dl->AddCircleFilled(ImVec2(lo.x + 10, cy), 4.0f, ui::im(calendar_marker(e.importance)));
  const std::string when = calendar_time_text(e.scheduled_at, narrow);
  const float time_size = narrow ? 11.5f : 12.0f;
  ui::paint_text(dl, ImVec2(lo.x + 22, cy - ui::measure_text(when, time_size).y / 2), when, time_size, c.text1);
  dl->AddRectFilled(ImVec2(lo.x + u, cy - 9), ImVec2(lo.x + u + 40, cy + 9), ui::im(c.bg3), 3.0f);
  const ImVec2 cm = ui::measure_text(e.country, 11.0f);
  ui::paint_text(dl, ImVec2(lo.x + u + 20 - cm.x / 2, cy - cm.y / 2), e.country, 11.0f, c.text2);
  const ImVec2 name_at = narrow ? ImVec2(lo.x + 12, lo.y + t + 2) : ImVec2(lo.x + u + 50, lo.y + (h - g) / 2);
  if (font) dl->AddText(font, name_size, name_at, ui::im(c.text0), e.name.c_str(), nullptr, wrap);
  dl->PopClipRect();
  const ImVec2 button_at(hi.x - bw - 8, lo.y + (t - 24) / 2);
  // Places the button over the space already reserved, with the row's clip rectangle removed
  // again.
  ImGui::SetCursorScreenPos(button_at);
  bool clicked = false;
  {
    ui::FontScope bf(narrow ? 14.0f : 11.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
    ImGui::PushStyleColor(ImGuiCol_Button, ui::im(c.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text0));
    const std::string label =
        narrow ? std::string("+##cal_alert") : std::string(ui::tr_text("Create alert", ctx.language)) + "##cal_alert";
    clicked = ImGui::Button(label.c_str(), ImVec2(bw, 24));
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(ui::tr_text("Create alert", ctx.language)).c_str());
  // The button left the cursor inside the row, so it is set to 4 points below the row's end. The
  // empty item after it makes ImGui count that position as content.
  ImGui::SetCursorScreenPos(ImVec2(lo.x, hi.y + 4));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  return clicked;
}

}  // namespace

std::vector<CalendarEvent> calendar_filtered(std::span<const CalendarEvent> events, const CalendarPanelState& st,
                                             std::int64_t now_ms) {
  // Range 0 uses the largest 64-bit value as its end, so the one comparison below serves both
  // cases.
  const std::int64_t upper = st.range_days == 0 ? std::numeric_limits<std::int64_t>::max()
                                                : now_ms + static_cast<std::int64_t>(st.range_days) * kCalendarDayMs;
  const std::string search = calendar_ascii_lower(st.search);
  std::vector<CalendarEvent> out;
  for (const CalendarEvent& e : events) {
    // Both ends are inclusive: an event due exactly now still shows, and one from a millisecond
    // ago does not.
    if (e.scheduled_at < now_ms || e.scheduled_at > upper) continue;
    if (st.min_importance != 0 && e.importance < st.min_importance) continue;
    // Codes are compared exactly, case included. With "USD" and "Other" chosen, SEK passes because
    // it is not a major, while EUR is dropped because it is a major without its chip selected.
    if (!st.currencies.empty() && !st.currencies.contains(e.country)) {
      const bool major = std::find(kCalendarMajors.begin(), kCalendarMajors.end(), e.country) != kCalendarMajors.end();
      if (!(st.currencies.contains("Other") && !major)) continue;
    }
    // The search text may occur anywhere in the name or in the currency code, and one of the two
    // is enough.
    if (!search.empty() && calendar_ascii_lower(e.name).find(search) == std::string::npos &&
        calendar_ascii_lower(e.country).find(search) == std::string::npos)
      continue;
    out.push_back(e);
  }
  // Stable, so events due at the same time keep the order of the incoming list and do not swap
  // places between draws.
  std::stable_sort(out.begin(), out.end(),
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.scheduled_at < b.scheduled_at; });
  return out;
}

std::string calendar_time_text(std::int64_t ms, bool narrow) {
  // Rounds down instead of towards zero for times before 1970: -1 ms gives second -1, not 0, while
  // -1000 ms has no remainder and gives -1 as well.
  const std::int64_t secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  // Years 1 to 9999 only: beyond them the C library's year overflows into nonsense.
  if (secs < -62'135'596'800LL || secs > 253'402'300'799LL) return "\xE2\x80\x94";
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "\xE2\x80\x94";
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // These two fields index the name tables below, so they are checked before use.
  if (tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return "\xE2\x80\x94";
  if (narrow) return fmt::format("{} {:02}:{:02}", kDays[tm.tm_wday], tm.tm_hour, tm.tm_min);
  return fmt::format("{} {:02} {} {:02}:{:02}", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_hour,
                     tm.tm_min);
}

void draw_economic_calendar_panel(panels::PanelContext& ctx) {
  CalendarPanelState& st = ctx.state<CalendarPanelState>();
  const ui::ThemeColors& c = ctx.theme;
  static const EconomicCalendarData kNoCalendar;
  const EconomicCalendarData& data = ctx.services.overview ? ctx.services.overview->calendar : kNoCalendar;
  ImGui::PushID("economic_calendar");
  // Asks for the first load when the panel is drawn. Any one of the three flags stops the request
  // from being repeated on every draw.
  if (!data.loaded && !data.loading && !data.refresh_requested) ctx.requests.push(RefreshEconomicCalendar{});
  const bool narrow = ImGui::GetContentRegionAvail().x < 600;
  panel_header_row(ctx, ui::tr_text("Economic Calendar", ctx.language), 0, "economic_calendar");
  calendar_filters(ctx, st, data, narrow);
  if (data.error)
    ui::text_at_size(fmt::format("{} \xE2\x80\x94 {}", *data.error, ui::tr(ui::TextKey{1556}, ctx.language)), 12.0f,
                     c.bear);
  // The services' clock takes precedence, and the system clock stands in when there is none.
  const std::int64_t now = ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::system_clock()->now_unix_ms();
  const std::vector<CalendarEvent> rows = calendar_filtered(data.events, st, now);
  if (rows.empty()) {
    // An empty list before the first load has finished is reported as loading, not as a filter
    // that matches nothing. After an error neither text is shown, since the error line above
    // already explains the empty list.
    const char* text =
        data.loading || !data.loaded ? "Loading upcoming events\xE2\x80\xA6" : "No events match the current filters.";
    if (!data.error) ui::text_at_size(ui::tr_text(text, ctx.language), 12.0f, c.text3);
  } else if (ImGui::BeginChild("cal_rows", ImVec2(0, 0))) {
    // The click is remembered and pushed after the loop, so one draw sends at most one alert
    // request.
    std::optional<alerts::Uuid> alert;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (calendar_row(ctx, rows[i], narrow, i)) alert = rows[i].id;
    if (alert) ctx.requests.push(CreateCalendarAlert{*alert});
  }
  // EndChild must follow BeginChild even when that returned false, but must not run when the list
  // was empty and no child was begun.
  if (!rows.empty()) ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace korvane::windows
