/*
 * Draws the screener window each frame and lets its widgets edit the ScreenerState directly. A
 * frame first takes over newly saved filters, then draws the header, the condition editor and the
 * status line, brings the table up to date from the shared results and draws it. Saving comes
 * last, by comparing the filters with the last saved ones, so no widget has to report a change.
 * Run, saving and a clicked ticker leave as requests on the context, while the CSV file is written
 * right here. Results are reached through read and write callbacks because a scan fills them while
 * the panel is drawing.
 */
#include "korvane-app/windows/screener/screener_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/logger.h>

#include "korvane-app/state/settings_snapshot.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/widgets/fitted_text.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/saved_panel_state.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"

namespace korvane::windows {

namespace {

// Caps the drawn rows only; the row count in the header and the CSV export work on the full
// results.
constexpr std::size_t kScreenerTableRows = 500;

// What "+ Add filter" appends: enabled, percent change > 2. The last number is the upper bound,
// which only "between" uses.
const ScreenerCondition kScreenerNewCondition{Metric::PercentChange, {FilterOp::Kind::GreaterThan, 2.0, 0.0}, true};

const char* screener_op_text(FilterOp::Kind k) {
  switch (k) {
    case FilterOp::Kind::GreaterThan:
      return ">";
    case FilterOp::Kind::LessThan:
      return "<";
    default:
      return "between";
  }
}

// A drag field over one bound, clamped into the metric's range so no typed text can store a
// value the saved form cannot carry.
void screener_bound_field(const char* id, double& value, Metric m) {
  // std::clamp passes NaN through, so NaN is shown as 0. The stored value is written only when the
  // field is edited; merely drawing it never alters the filters and so never triggers a save.
  const auto [lo, hi] = metric_bounds(m);
  double shown = std::isnan(value) ? 0.0 : std::clamp(value, lo, hi);
  ImGui::SetNextItemWidth(90);
  if (ImGui::DragScalar(id, ImGuiDataType_Double, &shown, 0.1f, &lo, &hi, "%.4g", ImGuiSliderFlags_AlwaysClamp))
    value = std::clamp(shown, lo, hi);
}

// result_count is the size of the shared results before filtering, so it can exceed the number of
// rows in the table.
void screener_header(panels::PanelContext& ctx, ScreenerState& st, std::size_t result_count) {
  const ui::ThemeColors& c = ctx.theme;
  ImGui::AlignTextToFramePadding();
  ui::text_at_size("SCREENER", 10.0f, c.text2);
  ImGui::SameLine();
  ui::text_at_size(fmt::format("({} rows)", result_count), 10.0f, c.text3);
  ImGui::SameLine(0, 8);
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##screener_universe", std::string(universe_label(st.filters.universe)).c_str())) {
    for (ScreenerUniverse u : {ScreenerUniverse::SP500Sample, ScreenerUniverse::CryptoTop50})
      if (ImGui::Selectable(std::string(universe_label(u)).c_str(), u == st.filters.universe)) {
        st.filters.universe = u;
        // Rows are keyed by ticker and belong to the universe just left, so they are dropped. The
        // table then stays empty until a scan fills it.
        st.shared.results->write([](ScreenerResults& r) { r.clear(); });
      }
    ImGui::EndCombo();
  }
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  // Built from the current universe and conditions on every frame, so the estimate follows an edit
  // before Run is pressed.
  ui::text_at_size(
      fmt::format("\xE2\x89\x88 {} credits/run", screener_credit_estimate(st.filters.universe, st.filters.conditions)),
      10.0f, c.text3);

  // Right end, from the edge inward: the dock's controls, then Run and CSV.
  const bool running = st.scan.running();
  const char* run_label = running ? "Running\xE2\x80\xA6##screener_run" : "\xE2\x96\xB6 Run##screener_run";
  const char* csv_label = KORVANE_GLYPH_DOWNLOAD " CSV##screener_csv";
  const ImGuiStyle& style = ImGui::GetStyle();
  // The third argument leaves the "##" id suffix out of the measurement. Padding on both sides
  // then gives the width the button will take.
  const float run_w = ImGui::CalcTextSize(run_label, nullptr, true).x + style.FramePadding.x * 2;
  const float csv_w = ImGui::CalcTextSize(csv_label, nullptr, true).x + style.FramePadding.x * 2;
  const float controls = panel_header_controls_width(ctx);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // With a right edge of 800, controls of 60, Run 60 and CSV 50 wide, CSV starts at 800 - 60 - 8 -
  // 60 - 4 - 50 = 618. In a narrow window the current cursor position wins, so the buttons never
  // slide left over the credit text.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - controls - 8 - run_w - 4 - csv_w));
  if (ImGui::Button(csv_label)) {
    // The export works on its own copy, so the file is not written from inside a callback on the
    // shared results.
    const ScreenerResults copy = st.shared.results->get();
    const std::int64_t now =
        ctx.services.clock ? ctx.services.clock->now_unix_ms() : kit::system_clock()->now_unix_ms();
    auto written = export_screener_csv(copy, now);
    // Only a failure is shown: a written file is reported in the log.
    st.export_error = written ? std::nullopt : std::optional<std::string>("CSV export failed: " + written.error());
  }
  ImGui::SameLine(0, 4);
  // One scan at a time: the button is blocked while the job runs. The flag was read once above, so
  // label, width and disabled state agree within the frame.
  ImGui::BeginDisabled(running);
  if (ImGui::Button(run_label)) {
    // The scan gets its own copy of universe and conditions, so edits made while it runs do not
    // reach it. The reporter from start() ties its progress and end to st.scan.
    ScreenerScanInput input;
    input.universe = st.filters.universe;
    input.conditions = st.filters.conditions;
    input.shared = st.shared;
    ctx.requests.push(StartScreenerScan{std::move(input), st.scan.start()});
  }
  ImGui::EndDisabled();
  // A width of zero means there are no controls to place here.
  if (controls > 0) {
    ImGui::SameLine(0, 8);
    panel_header_controls(ctx, "screener");
  }
}

// A saved section the panel has not seen yet (start-up, or settings from the cloud) replaces
// the filters when it reads; an unreadable one changes nothing.
void screener_read_saved(const panels::PanelContext& ctx, ScreenerState& st) {
  const state::SettingsSnapshot* saved = ctx.services.saved_settings;
  if (!saved || !saved->screener || saved->screener == st.saved_seen) return;
  // Marked as seen before it is parsed, so an unreadable section is tried once and not on every
  // frame.
  st.saved_seen = saved->screener;
  if (auto r = state::read_screener_state(*saved->screener, kit::JsonSource::Tree)) {
    st.filters = screener_filters_from_state(*r);
    // Keeps screener_store_changes from sending the filters just loaded straight back as a change.
    st.saved_filters = st.filters;
  }
}

// Runs after the widgets and pushes at most one store request per frame, and none while the
// filters equal the last saved ones.
void screener_store_changes(panels::PanelContext& ctx, ScreenerState& st) {
  if (st.saved_filters == st.filters) return;
  // With no saved section the untouched defaults become the baseline, so merely opening the panel
  // stores nothing.
  if (!st.saved_filters && st.filters == ScreenerFilters{}) {
    st.saved_filters = st.filters;  // nothing saved and nothing changed yet
    return;
  }
  st.saved_filters = st.filters;
  kit::JsonValue v = state::screener_state_to_value(screener_filters_to_state(st.filters));
  // Remembering the own section as seen stops screener_read_saved from loading it again when it
  // comes back in the snapshot. The copy has to be taken before v is moved into the request.
  st.saved_seen = v;
  ctx.requests.push(StoreSavedSection{SavedSection::Screener, 0, std::move(v)});
}

void screener_filter_editor(ScreenerState& st) {
  // A row only notes its index here. Erasing inside the loop would shift the conditions still to
  // be drawn.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < st.filters.conditions.size(); ++i)
    screener_filter_row_editor(st.filters.conditions[i], i, remove);
  if (remove && *remove < st.filters.conditions.size())
    st.filters.conditions.erase(st.filters.conditions.begin() + static_cast<std::ptrdiff_t>(*remove));
  ImGui::Separator();
  if (ImGui::Button("+ Add filter")) st.filters.conditions.push_back(kScreenerNewCondition);
  ImGui::SameLine();
  if (ImGui::Button("Clear all")) st.filters.conditions.clear();
}

void screener_status(ScreenerState& st, const ui::ThemeColors& c, std::chrono::steady_clock::time_point now) {
  // Only a scan that ran through delivers an end; a cancelled or failed one leaves the previous
  // last_scan in place.
  for (ScreenerScanEnd& end : st.scan.poll()) st.last_scan = end;
  const kit::JobStatus job = st.scan.status();
  // The age line gives way to the job's own line while a scan runs or after it failed.
  if (!job.running && !job.failure && st.last_scan) {
    const float age = std::chrono::duration<float>(now - st.last_scan->finished_at).count();
    ui::text_at_size(fmt::format("Last run: {:.1f}s ago \xC2\xB7 {} credits", age, st.last_scan->credits), 10.0f,
                     c.text3);
  }
  // A true result is the user's request to stop; the scan notices it at its next cancellation
  // check.
  if (ui::job_status_line("screener_scan", job, c, "Scanning\xE2\x80\xA6 {} / {}")) st.scan.cancel();
  if (st.export_error) ui::text_at_size(*st.export_error, 10.0f, c.bear);
}

void screener_result_row(ScreenerState& st, const ui::ThemeColors& c, const std::vector<Metric>& columns,
                         const ScreenerDisplayRow& r, std::size_t i) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  // Every row uses the same button id, so the row index is pushed to keep them apart.
  ImGui::PushID(static_cast<int>(i));
  const std::string ticker(r.ticker);
  // The button draws nothing itself. The position is kept so the text can be painted over it, and
  // the size is held at 1 or more because ImGui rejects an invisible button of zero size.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string shown = ui::fit_text(ticker, ImGui::GetContentRegionAvail().x, 12.0f, ui::FontFamily::Bold);
  const ImVec2 size = ui::measure_text(shown, 12.0f, ui::FontFamily::Bold);
  if (ImGui::InvisibleButton("screener_ticker", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f))))
    st.clicked_symbol = ticker;
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (shown != ticker) ImGui::SetTooltip("%s", ticker.c_str());
  }
  ui::paint_text(ImGui::GetWindowDrawList(), at, shown, 12.0f, c.text0, ui::FontFamily::Bold);
  ImGui::PopID();
  ImGui::TableSetColumnIndex(1);
  ui::text_fitted(r.name, ImGui::GetContentRegionAvail().x, 10.0f, c.text1);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Metric m = columns[k];
    ImGui::TableSetColumnIndex(static_cast<int>(k) + 2);
    const auto& v = r.row[m];
    ui::Color color = c.text0;
    // Zero counts as a gain, and a missing value takes the same colour on its dash.
    if (m == Metric::PercentChange || m == Metric::GapPercent) color = !v || *v >= 0 ? c.bull : c.bear;
    ui::text_at_size(v ? format_metric_value(m, *v) : std::string("\xE2\x80\x94"), 10.0f, color,
                     ui::FontFamily::Monospace);
  }
}

void screener_results_table(ScreenerState& st, const ui::ThemeColors& c, const std::vector<Metric>& columns,
                            const std::vector<ScreenerDisplayRow>& rows) {
  const int ncols = 2 + static_cast<int>(columns.size());
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;
  // EndTable may be called only when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("screener_results", ncols, flags)) return;
  for (int i = 0; i < ncols; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_None, i == 1 ? 150.0f : 70.0f);
  // The header cells are drawn by hand because they carry the sort arrow and take clicks.
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  ImGui::TableSetColumnIndex(0);
  ui::text_at_size("Symbol", 10.0f, c.text2, ui::FontFamily::Bold);
  ImGui::TableSetColumnIndex(1);
  ui::text_at_size("Name", 10.0f, c.text2, ui::FontFamily::Bold);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Metric m = columns[k];
    ImGui::TableSetColumnIndex(static_cast<int>(k) + 2);
    std::string label(metric_label(m));
    if (st.filters.sort_metric == m) label += st.filters.sort_desc ? " \xE2\x96\xBC" : " \xE2\x96\xB2";
    // The sort buttons share one id string, so the metric tells them apart.
    ImGui::PushID(static_cast<int>(m));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ui::measure_text(label, 10.0f, ui::FontFamily::Bold);
    if (ImGui::InvisibleButton("screener_sort", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)))) {
      // Clicking the sorted column flips its direction; another column starts descending. Sorted
      // by price descending, a click on price gives ascending, and a click on volume then gives
      // volume descending. Label and rows are already built, so the new order shows in the next
      // frame.
      if (st.filters.sort_metric == m) {
        st.filters.sort_desc = !st.filters.sort_desc;
      } else {
        st.filters.sort_metric = m;
        st.filters.sort_desc = true;
      }
    }
    ui::paint_text(ImGui::GetWindowDrawList(), at, label, 10.0f, c.text2, ui::FontFamily::Bold);
    ImGui::PopID();
  }
  const std::size_t n = std::min(rows.size(), kScreenerTableRows);
  // Only the rows in view are laid out; the clipper gives the others their height. Columns have
  // fixed widths, so what is drawn does not depend on the rows left out.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(n));
  while (clipper.Step())
    for (int at_row = clipper.DisplayStart; at_row < clipper.DisplayEnd; ++at_row)
      screener_result_row(st, c, columns, rows[static_cast<std::size_t>(at_row)], static_cast<std::size_t>(at_row));
  ImGui::EndTable();
}

}  // namespace

// The old threshold is dropped because ranges differ between metrics, so it may make no sense for
// the new one.
void screener_choose_metric(ScreenerCondition& c, Metric m) {
  c.metric = m;
  c.op = FilterOp{FilterOp::Kind::GreaterThan, metric_default_threshold(m), 0.0};
}

void screener_choose_op(ScreenerCondition& c, FilterOp::Kind kind) {
  if (kind == FilterOp::Kind::Between) {
    // The default's magnitude is used as the width, so the upper bound never starts below the
    // lower. With a = 5 and a default of -2 the range becomes 5 to 7. Leaving "between" discards
    // the upper bound.
    c.op = FilterOp{kind, c.op.a, c.op.a + std::abs(metric_default_threshold(c.metric))};
  } else {
    c.op = FilterOp{kind, c.op.a, 0.0};
  }
}

void screener_filter_row_editor(ScreenerCondition& c, std::size_t i, std::optional<std::size_t>& remove) {
  // Rows repeat the same widget ids, so the index keeps them separate.
  ImGui::PushID(static_cast<int>(i));
  ImGui::Checkbox("##screener_enabled", &c.enabled);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##screener_metric", std::string(metric_label(c.metric)).c_str())) {
    for (std::size_t k = 0; k < kMetricCount; ++k) {
      // The cast relies on the metrics being numbered from 0 without gaps up to kMetricCount.
      const Metric m = static_cast<Metric>(k);
      if (ImGui::Selectable(std::string(metric_label(m)).c_str(), m == c.metric)) screener_choose_metric(c, m);
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  if (ImGui::BeginCombo("##screener_op", screener_op_text(c.op.kind))) {
    for (FilterOp::Kind k : {FilterOp::Kind::GreaterThan, FilterOp::Kind::LessThan, FilterOp::Kind::Between})
      if (ImGui::Selectable(screener_op_text(k), k == c.op.kind)) screener_choose_op(c, k);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  screener_bound_field("##screener_a", c.op.a, c.metric);
  if (c.op.kind == FilterOp::Kind::Between) {
    ImGui::SameLine();
    ImGui::TextUnformatted("\xE2\x80\x93");
    ImGui::SameLine();
    screener_bound_field("##screener_b", c.op.b, c.metric);
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("\xC3\x97##screener_remove")) remove = i;
  ImGui::PopID();
}

std::expected<std::string, std::string> export_screener_csv(const ScreenerResults& results, std::int64_t now_ms) {
  const std::string name = screener_csv_file_name(now_ms);
  // A failure is logged and its text also returned, which the header shows; success hands back the
  // file name.
  if (auto ok = kit::write_file_atomic(name, screener_csv_text(results)); !ok) {
    kit::logger("korvane::screener")->warn("csv export: {}", ok.error());
    return std::unexpected(ok.error());
  }
  kit::logger("korvane::screener")->info("Wrote screener CSV: {}", name);
  return name;
}

void draw_screener_panel(panels::PanelContext& ctx) {
  ScreenerState& st = ctx.state<ScreenerState>();
  const ui::ThemeColors& c = ctx.theme;
  // Comes before any widget, so the whole frame already uses the loaded filters.
  screener_read_saved(ctx, st);
  ImGui::PushID("screener");
  const std::size_t result_count = st.shared.results->read([](const ScreenerResults& r) { return r.size(); });
  screener_header(ctx, st, result_count);
  ImGui::Separator();
  // ImGui takes the id from "###" onward, and the count is part of it: two filters give "Filters
  // (2)###screener_filters_2". The open state is therefore kept per count, and a count not seen
  // before starts open.
  const std::string title =
      fmt::format("Filters ({})###screener_filters_{}", st.filters.conditions.size(), st.filters.conditions.size());
  if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) screener_filter_editor(st);
  ImGui::Separator();
  const auto now = ctx.services.clock ? ctx.services.clock->now_mono() : std::chrono::steady_clock::now();
  screener_status(st, c, now);
  ImGui::Separator();

  // Called after the editor, so this frame's edits to the conditions already apply. The write
  // count lets the table tell whether the results changed since its last build.
  st.shared.results->read_counted([&](const ScreenerResults& r, std::uint64_t writes) {
    st.table.update(universe_entries(st.filters.universe), r, writes, st.filters.conditions, st.filters.sort_metric,
                    st.filters.sort_desc);
  });
  const std::vector<ScreenerDisplayRow>& rows = st.table.rows();
  const std::vector<Metric> columns = screener_table_columns(st.filters.conditions);
  // Unlike a table, a child window must be ended whatever BeginChild returned.
  if (ImGui::BeginChild("screener_scroll", ImVec2(0, 0))) screener_results_table(st, c, columns, rows);
  ImGui::EndChild();
  ImGui::PopID();
  // Placed after the table, so a sort click is saved in the same frame as edits to the conditions.
  screener_store_changes(ctx, st);
  // Taking the value out clears it, so one click sends one request.
  if (auto picked = std::exchange(st.clicked_symbol, std::nullopt))
    ctx.requests.push(PickScreenerSymbol{std::move(*picked)});
}

}  // namespace korvane::windows
