/*
 * Keeps a bounded list of order events and draws it as a table with one row per event. The list is
 * either replaced as a whole or extended at the front, and the panel shows it front to back, so
 * the front is the top row. Three formatters turn an event into its time, quantity and price
 * texts. Column widths are worked out once per frame and shared by header and rows, which keeps
 * them aligned without an ImGui table.
 */
#include "korvane-app/windows/activity/activity_panel.h"

#include <algorithm>
#include <array>
#include <ctime>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/trading_widgets.h"

namespace korvane::windows {

namespace {

// Indexed by the numeric value of an event's order type, so the entries must follow the order of
// that enum. A value past the end is shown as "?".
constexpr std::array<const char*, 7> kActivityOrderTypes = {"Market",     "Limit",           "Stop",        "StopLimit",
                                                            "TakeProfit", "TakeProfitLimit", "TrailingStop"};

struct ActivityColumn {
  const char* title;
  float width;
};
// Widths are minimums and add up to 728. Rows fill the first seven by position and take the last
// for the reason, so Reason has to stay at the end.
constexpr std::array<ActivityColumn, 8> kActivityColumns = {{{"Time", 70},
                                                             {"Symbol", 78},
                                                             {"Side", 40},
                                                             {"Type", 78},
                                                             {"Event", 88},
                                                             {"Qty", 70},
                                                             {"Price", 84},
                                                             {"Reason", 220}}};

// Fills take the bull colour, a reject the bear colour, and cancelled or expired orders are muted.
std::pair<const char*, ui::Color> activity_event_kind(trading::ExecType t, const ui::ThemeColors& c) {
  using E = trading::ExecType;
  switch (t) {
    case E::New:
      return {"New", c.text1};
    case E::Modify:
      return {"Modify", c.text1};
    case E::Trigger:
      return {"Trigger", c.text0};
    case E::Activate:
      return {"Activate", c.text1};
    case E::PartialFill:
      return {"Partial", c.bull};
    case E::Fill:
      return {"Fill", c.bull};
    case E::Cancel:
      return {"Cancel", c.text3};
    case E::Reject:
      return {"Reject", c.bear};
    case E::Expire:
      return {"Expire", c.text3};
  }
  // Reached when the value matches none of the cases, for instance a number cast into the enum.
  return {"?", c.text1};
}

// A fixed cell with its text vertically centred, cut with "…" short of the next column.
void activity_cell(float width, float height, std::string_view text, float size, ui::Color color,
                   ui::FontFamily family = ui::FontFamily::Monospace) {
  // The Dummy takes the full width whatever the text, so the next cell starts in its column. The
  // text area ends 4 short of it: a cell of 70 leaves 66.
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  ui::paint_cell_text(ImGui::GetWindowDrawList(), lo, ImVec2(lo.x + width - 4, lo.y + height), text, size, color, 0,
                      family, 2);
}

}  // namespace

// Keeps the order given and drops what exceeds the capacity from the end. Since live events are
// pushed at the front, the vector should come with the newest first. The error text is left as it
// was.
void activity_replace(ActivityData& a, std::vector<trading::OrderEvent> events) {
  a.events.clear();
  for (trading::OrderEvent& e : events) {
    if (a.events.size() >= kActivityCapacity) break;
    a.events.push_back(std::move(e));
  }
}

// Added first and trimmed afterwards, so a full list loses its last entry and never the new one.
void activity_push_front(ActivityData& a, trading::OrderEvent event) {
  a.events.push_front(std::move(event));
  while (a.events.size() > kActivityCapacity) a.events.pop_back();
}

// Milliseconds become whole seconds by integer division, so 1999 counts as 1 second. Zero,
// negative or unconvertible times give the placeholder.
std::string activity_time_text(std::int64_t created_at_ms) {
  if (created_at_ms <= 0) return "\xE2\x80\x94";
  const std::time_t t = static_cast<std::time_t>(created_at_ms / 1000);
  std::tm tm{};
  // localtime_r fills the local struct instead of the shared static one of localtime.
  if (!localtime_r(&t, &tm)) return "\xE2\x80\x94";
  return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// A fill shows the amount it executed and other events the size of the order: for an order of 2
// with 0.5 filled, the fill row reads 0.5000 and the New row 2.0000. A fill without its own amount
// falls back to the order size.
std::string activity_qty_text(const trading::OrderEvent& e) {
  const bool fill = e.exec_type == trading::ExecType::PartialFill || e.exec_type == trading::ExecType::Fill;
  return fmt::format("{:.4f}", fill && e.fill_qty ? *e.fill_qty : e.quantity);
}

// The price actually reached comes first, then the order's price, then the stop price, which
// carries a leading mark to tell it apart. A market order not yet filled may have none of them and
// gets the placeholder.
std::string activity_price_text(const trading::OrderEvent& e) {
  if (e.fill_price) return fmt::format("{:.2f}", *e.fill_price);
  if (e.price) return fmt::format("{:.2f}", *e.price);
  if (e.stop_price) return fmt::format("\xE2\x8A\x93{:.2f}", *e.stop_price);
  return "\xE2\x80\x94";
}

void draw_activity_panel(panels::PanelContext& ctx) {
  const ui::ThemeColors& c = ctx.theme;
  const ui::Language lang = ctx.language;
  // Static, so the reference below stays valid when there is no overview; the panel then shows its
  // empty state.
  static const ActivityData kNoActivity;
  const ActivityData& data = ctx.services.overview ? ctx.services.overview->activity : kNoActivity;
  ImGui::PushID("activity");
  panel_header_row(ctx, ui::tr_text("Activity", lang), 0, "activity");
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  ui::text_at_size(fmt::format("{} {}", data.events.size(), ui::tr_text("events", lang)), 11.0f, c.text2);
  // Shown above the table without replacing it, so events already held stay readable.
  if (data.error) {
    ImGui::PushTextWrapPos(0.0f);
    ui::text_at_size(*data.error, 11.0f, c.bear);
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(0, 4));
  // Columns as wide as their header in the UI language; the table scrolls sideways in a
  // narrower window.
  std::array<float, kActivityColumns.size()> widths{};
  float table_w = 0;
  // A header wider than its minimum pushes the column out: in a column of 78, a title measuring 70
  // needs 70 + 12 = 82 and gets it.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] =
        std::max(kActivityColumns[i].width,
                 ui::measure_text(ui::tr_text(kActivityColumns[i].title, {ui::kActivityTexts}, lang), 10.0f).x + 12);
    table_w += widths[i];
  }
  // Used by the empty and the filled table. Horizontal spacing is set to zero so that cells adjoin
  // and positions are exactly the sums of the widths; the rows below do the same.
  auto header = [&] {
    ImGui::Dummy(ImVec2(0, 2));  // room above the Arabic marks
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (i > 0) ImGui::SameLine();
      activity_cell(widths[i], 20, ui::tr_text(kActivityColumns[i].title, {ui::kActivityTexts}, lang), 10.0f, c.text3,
                    ui::FontFamily::Proportional);
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 3));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 3));
  };
  // Leaves early, so it pops the panel's ID itself; no child window has been opened at this point.
  if (data.events.empty()) {
    header();
    ImGui::Dummy(ImVec2(0, 20));
    const std::string_view empty =
        ui::tr_text("No activity yet \xE2\x80\x94 submit an order to see events here.", lang);
    // Centres the hint: with 500 available and a text of 300 it moves in by 100. A text wider than
    // the panel gives a negative result, which is cut to 0, and then wraps.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(0.0f, (ImGui::GetContentRegionAvail().x - ui::measure_text(empty, 11.0f).x) / 2));
    ImGui::PushTextWrapPos(0.0f);
    ui::text_at_size(empty, 11.0f, c.text3);
    ImGui::PopTextWrapPos();
    ImGui::PopID();
    return;
  }
  // The outer child scrolls sideways and holds the header, so header and rows move together. The
  // inner one holds the rows alone, so the header stays put while they scroll vertically. EndChild
  // is due for both whatever BeginChild returned.
  if (ImGui::BeginChild("activity_table", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
    header();
    if (ImGui::BeginChild("activity_rows", ImVec2(table_rows_width(table_w), 0))) {
      const float h = ImGui::GetFrameHeight();
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
      for (const trading::OrderEvent& e : data.events) {
        const bool buy = e.side == trading::Side::Buy;
        // The cast to an unsigned type turns a negative value into a huge one, so the single upper
        // bound check below covers both ends.
        const auto type = static_cast<std::size_t>(e.order_type);
        const auto [kind, kind_color] = activity_event_kind(e.exec_type, c);
        // Listed in column order, since each cell takes the width at its own index.
        const std::pair<std::string, ui::Color> cells[] = {
            {activity_time_text(e.created_at), c.text2},
            {e.symbol, c.text0},
            {std::string(ui::tr_text(buy ? "Buy" : "Sell", {ui::kOrderTexts}, lang)), buy ? c.bull : c.bear},
            {type < kActivityOrderTypes.size() ? kActivityOrderTypes[type] : "?", c.text1},
            {kind, kind_color},
            {activity_qty_text(e), c.text1},
            {activity_price_text(e), c.text1}};
        for (std::size_t i = 0; i < std::size(cells); ++i) {
          if (i > 0) ImGui::SameLine();
          activity_cell(widths[i], h, cells[i].first, 11.0f, cells[i].second);
        }
        // Without a reason the row ends after the price; being last, the missing cell shifts
        // nothing.
        if (e.reason) {
          ImGui::SameLine();
          activity_cell(widths.back(), h, *e.reason, 10.0f, c.text3, ui::FontFamily::Italic);
        }
      }
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace korvane::windows
