// The test-side views (backtest, profiler, trace, log) and the two consent dialogs.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/scripts_draw.h"
#include "korvane-app/scripts/scripts_window.h"

namespace korvane::scripts {
namespace {

// Draws panels and dialogs anew on each frame from the state passed in, with the text looked up by
// key and language. The profiler and trace panels only read their data, while the log panel edits
// its own entries and level filter. The backtest panel writes the two input values straight into
// its state but hands button presses back in BacktestActions, so starting and cancelling a run is
// left to the caller. The dialogs return true only on the frame in which the agreeing button is
// pressed. Lists sit in scrolling children whose height follows the row count, between a floor of
// 64 and a cap for each panel.
constexpr std::string_view kDisclaimerVersion = "v1-2026-05-06";
// Limits both the rows drawn and the rows scanned for the column count, so a long trace costs no
// more per frame than one of 500 rows.
constexpr std::size_t kTraceRowsShown = 500;

// Puts the value directly against the label with no gap, so any space or colon between them has to
// be part of the label text.
void metric(std::string_view label, const std::string& value, std::optional<ImU32> color = std::nullopt) {
  text_plain(label);
  ImGui::SameLine(0, 0);
  if (color)
    text_colored(*color, value);
  else
    text_plain(value);
}

// Shows one finished run from top to bottom: summary figures, equity curve, trade table. The win
// rate is stored as a fraction, so 0.625 is printed as 62.5. An empty equity list leaves out the
// curve, and an empty trade list still draws the heading row.
void backtest_result_view(const BacktestResult& r, ui::Language lang) {
  metric(T(tk::kTrades, lang), fmt::format("{}", r.trade_count));
  ImGui::SameLine();
  vertical_separator();
  ImGui::SameLine();
  metric(T(tk::kWinPct, lang), fmt::format("{:.1f}", r.win_rate * 100));
  ImGui::SameLine();
  vertical_separator();
  ImGui::SameLine();
  metric(T(tk::kProfitFactor, lang), fmt::format("{:.2f}", r.profit_factor));
  ImGui::SameLine();
  vertical_separator();
  ImGui::SameLine();
  metric(T(tk::kPnl, lang), fmt::format("{:.2f}", r.net_pnl), r.net_pnl >= 0 ? rgb(80, 200, 120) : rgb(220, 80, 80));
  ImGui::SameLine();
  vertical_separator();
  ImGui::SameLine();
  metric(T(tk::kMaxDd, lang), fmt::format("{:.2f}", r.max_drawdown));
  ImGui::PushTextWrapPos(0);
  text_colored(style_colors().weak_text, T(tk::kFeeLegend, lang));
  ImGui::PopTextWrapPos();

  ImGui::Dummy(ImVec2(0, 6));
  if (!r.equity.empty()) {
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = 120;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The draw list does not move the layout cursor, so this item reserves the chart's area. The
    // position was read just before it, because afterwards the cursor is already below the chart.
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, ImVec2(min.x + width, min.y + height), rgb(20, 20, 20), 4);
    const auto [lo_it, hi_it] = std::minmax_element(r.equity.begin(), r.equity.end());
    // The floor on the span avoids a division by zero when the equity never changes; such a curve
    // runs flat along the bottom edge.
    const double lo = *lo_it, span = std::max(*hi_it - *lo_it, 0.000001);
    const std::size_t n = r.equity.size();
    // Long curves are thinned to about two points per pixel; the shape stays.
    const std::size_t stride =
        std::max<std::size_t>(1, n / std::max<std::size_t>(1, static_cast<std::size_t>(width * 2)));
    // Worked case: a width of 400 aims at 800 points, so 10000 values give a stride of 12 and 834
    // points. The last value is then added separately, which makes 835, the number reserved here.
    std::vector<ImVec2> points;
    points.reserve(n / stride + 2);
    for (std::size_t i = 0; i < n; i += stride) {
      // The divisor is n - 1 so that the last value lands exactly on the right edge; the floor of
      // 1 covers a curve with a single value.
      const float x = min.x + static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n - 1, 1)) * width;
      // Screen y grows downwards, so the scaled value is subtracted from the bottom edge to put
      // higher equity higher up.
      const float y = min.y + height - static_cast<float>((r.equity[i] - lo) / span) * height;
      points.emplace_back(x, y);
    }
    // The stride can step over the final value. Adding it here makes the line end at the closing
    // equity; when the stride does hit it, a second copy would be pointless.
    if ((n - 1) % stride != 0)
      points.emplace_back(min.x + width, min.y + height - static_cast<float>((r.equity.back() - lo) / span) * height);
    dl->AddPolyline(points.data(), static_cast<int>(points.size()), rgb(80, 200, 120), 0, 2);
  }

  ImGui::Dummy(ImVec2(0, 6));
  // One extra line is counted for the heading row. With a line height of 17, five trades give 17 *
  // 6 + 8 = 110, while a long list stops at 300 and scrolls.
  const float h = std::min(300.0f, ImGui::GetTextLineHeightWithSpacing() * (r.trades.size() + 1) + 8);
  ImGui::BeginChild("##trades", ImVec2(0, std::max(h, 64.0f)), false);
  if (ImGui::BeginTable("##trade_grid", 5, ImGuiTableFlags_RowBg)) {
    const StyleColors c = style_colors();
    ImGui::TableNextRow();
    for (std::uint16_t k : {tk::kColNumber, tk::kColSide, tk::kColEntry, tk::kColExit, tk::kColPnl}) {
      ImGui::TableNextColumn();
      text_colored(c.strong_text, T(k, lang));
    }
    // Only the rows in view are formatted and submitted. The heading row was added before the
    // clipper started, so it is not part of the clipped count and index 0 is the first trade.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(r.trades.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const BacktestTrade& t = r.trades[static_cast<std::size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text_plain(fmt::format("{}", i + 1));
        ImGui::TableNextColumn();
        text_plain(T(t.side == TradeSide::Buy ? tk::kBuy : tk::kSell, lang));
        ImGui::TableNextColumn();
        text_plain(fmt::format("{:.4f}", t.entry_price));
        ImGui::TableNextColumn();
        text_plain(fmt::format("{:.4f}", t.exit_price));
        ImGui::TableNextColumn();
        text_colored(t.pnl >= 0 ? rgb(80, 200, 120) : rgb(220, 80, 80), fmt::format("{:.2f}", t.pnl));
      }
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

}  // namespace

// Draws warning, inputs, status and result in that order. At most one action can be set per call:
// the run button is disabled while a job runs, and the cancel button exists only then.
BacktestActions draw_backtest_panel(BacktestState& state, ui::Language lang) {
  BacktestActions out;
  heading(T(tk::kBacktestHeading, lang));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, rgb(60, 35, 30));
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(220, 80, 80));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  const std::string_view warning = T(tk::kBacktestWarning, lang);
  // The box has to be sized before its text is drawn, so the text is measured at the width left
  // after 8 of padding on each side, and the same 16 is added to the height.
  const float wrap = ImGui::GetContentRegionAvail().x - 16;
  const float warn_h = ImGui::CalcTextSize(warning.data(), warning.data() + warning.size(), false, wrap).y + 16;
  ImGui::BeginChild("##backtest_warning", ImVec2(0, warn_h), true, ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PushTextWrapPos(0);
  text_colored(rgb(255, 200, 180), warning);
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);

  ImGui::Dummy(ImVec2(0, 6));
  // Read once and reused, so that the disabled block, the cancel button and the progress bar agree
  // within a frame even if the job ends while the panel is being drawn.
  const bool running = state.job.running();
  ImGui::BeginDisabled(running);
  text_plain(T(tk::kStartingEquity, lang));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110);
  // DragScalar reads the value and both bounds through untyped pointers, so their type must match
  // the data type flag: double here, 64-bit unsigned for the bar count. The clamp flag also holds
  // typed-in numbers to the bounds.
  const double equity_lo = 100, equity_hi = 10000000;
  ImGui::DragScalar("##starting_equity", ImGuiDataType_Double, &state.starting_equity, 100.0f, &equity_lo, &equity_hi,
                    "%.0f", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  text_plain(T(tk::kSyntheticBars, lang));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  const std::uint64_t lo = 50, hi = 10000;
  ImGui::DragScalar("##bar_count", ImGuiDataType_U64, &state.bar_count, 50.0f, &lo, &hi, "%llu",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  if (button(T(tk::kRunBacktest, lang), "run_backtest")) out.run = true;
  ImGui::EndDisabled();
  if (running) {
    ImGui::SameLine();
    if (button(T(tk::kCancel, lang), "cancel_backtest")) out.cancel = true;
  }
  if (state.last_run) {
    ImGui::SameLine();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(state.last_run->time_since_epoch()).count();
    text_plain(fmt::format("{}{} UTC", T(tk::kLastRun, lang), format_event_time(ms)));
  }

  ImGui::Dummy(ImVec2(0, 6));
  if (running) {
    const float p = state.job.status().progress.value_or(0.0f);
    // The format string comes from the translation table and is parsed at run time, so each
    // translation must be valid for one integer argument; fmt throws on a bad one. A progress of
    // 0.426 is passed as 42.
    ImGui::ProgressBar(p, ImVec2(-1, 0),
                       fmt::format(fmt::runtime(T(tk::kRunning, lang)), static_cast<int>(p * 100)).c_str());
  } else if (state.last_cancelled) {
    text_colored(rgb(220, 165, 60), T(tk::kCancelled, lang));
  }
  // An error takes the place of an earlier result. Without an error, a result still held in the
  // state stays visible below the progress bar during a new run.
  if (state.error) {
    text_colored(rgb(220, 80, 80), std::string(T(tk::kErrorPrefix, lang)) + *state.error);
  } else if (!state.result) {
    if (!running) text_plain(T(tk::kPressRun, lang));
  } else {
    backtest_result_view(*state.result, lang);
  }
  return out;
}

// Blends linearly from a dark tone at zero to red at the maximum. With v = 50 and m = 100 the
// result is (130, 60, 70). A maximum of zero is raised to 1, so a profile without any measured
// time divides safely and stays dark, and a v above m is held at full red.
Rgb profiler_heat_color(std::uint64_t v, std::uint64_t m) {
  if (m == 0) m = 1;
  const float t = std::min(static_cast<float>(v) / static_cast<float>(m), 1.0f);
  auto channel = [t](float a, float b) {
    return static_cast<std::uint8_t>(std::clamp(a * (1 - t) + b * t, 0.0f, 255.0f));
  };
  return {channel(40, 220), channel(40, 80), channel(60, 80)};
}

// Zero gives an empty string, which the caller takes as a sign to draw no time at all. Otherwise
// 999 stays in microseconds and 1500 becomes "1.50 ms".
std::string profiler_time_text(std::uint64_t us) {
  if (us == 0) return {};
  if (us < 1000) return fmt::format("{} µs", us);
  return fmt::format("{:.2f} ms", static_cast<double>(us) / 1000.0);
}

// Lists the source lines with a heat strip and the time for each. Colours are relative to the
// slowest line of this profile, so the same colour in two profiles need not mean the same time.
void draw_profiler_panel(const ProfilerState& state, ui::Language lang) {
  heading(U(18, lang));
  text_plain(U(19, lang));
  if (state.lines.empty()) {
    text_plain(T(tk::kNoProfile, lang));
    return;
  }
  // max_element on an empty range returns the end iterator, which must not be dereferenced, hence
  // the separate case.
  const std::uint64_t max_v =
      state.line_time_us.empty() ? 1 : *std::max_element(state.line_time_us.begin(), state.line_time_us.end());
  const float row_h = ImGui::GetFrameHeight();
  const float h = std::min(400.0f, ImGui::GetTextLineHeightWithSpacing() * state.lines.size() + 8);
  ImGui::BeginChild("##profiler_lines", ImVec2(0, std::max(h, 64.0f)), false);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.lines.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      // The times may cover fewer lines than the source has; lines past their end count as zero,
      // which gives the dark strip and no time text.
      const std::uint64_t v = k < state.line_time_us.size() ? state.line_time_us[k] : 0;
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 8, p.y + row_h), rgb(profiler_heat_color(v, max_v)));
      ImGui::Dummy(ImVec2(8, row_h));
      ImGui::SameLine();
      text_mono(fmt::format("{:>4} {}", i + 1, state.lines[k]));
      const std::string time = profiler_time_text(v);
      if (!time.empty()) {
        const float w = ImGui::CalcTextSize(time.c_str()).x;
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - w));
        text_colored(rgb(150, 150, 170), time);
      }
    }
  }
  ImGui::EndChild();
}

// Draws one table row per traced bar, with the bar in the first column. Values are placed by
// position and the headings come from the first row, so rows need to list the same names in the
// same order.
void draw_trace_panel(const ScriptsPanelState& state, ui::Language lang) {
  heading(U(16, lang));
  text_plain(U(17, lang));
  const auto& rows = state.trace_rows;
  if (rows.empty()) {
    text_plain(T(tk::kNoTrace, lang));
    return;
  }
  const std::size_t shown = std::min(rows.size(), kTraceRowsShown);
  int columns = 1;
  // The grid is as wide as the widest row shown, plus one column for the bar, so a short first row
  // does not cut off longer ones after it.
  for (std::size_t i = 0; i < shown; ++i) columns = std::max(columns, static_cast<int>(rows[i].values.size()) + 1);
  columns = std::min(columns, 64);
  const float h = std::min(360.0f, ImGui::GetTextLineHeightWithSpacing() * (shown + 1) + 8);
  ImGui::BeginChild("##trace_rows", ImVec2(0, std::max(h, 64.0f)), false, ImGuiWindowFlags_HorizontalScrollbar);
  if (ImGui::BeginTable("##trace_grid", columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text_colored(style_colors().strong_text, T(tk::kBarColumn, lang));
    for (const auto& [name, value] : rows.front().values) {
      if (!ImGui::TableNextColumn()) break;
      text_colored(style_colors().strong_text, name);
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shown));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const TraceRow& row = rows[static_cast<std::size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text_plain(fmt::format("{}", row.bar));
        // Starts at 1 because the bar cell is already filled. Moving on past the last column would
        // wrap into a new table row, so the loop stops first: with the cap of 64 columns, a row of
        // 70 values shows 63.
        int col = 1;
        for (const auto& [name, value] : row.values) {
          if (++col > columns) break;
          ImGui::TableNextColumn();
          text_plain(value);
        }
      }
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  if (rows.size() > kTraceRowsShown)
    text_plain(fmt::format(fmt::runtime(T(tk::kShowingFirst, lang)), kTraceRowsShown, rows.size()));
}

// Keeps the last 8 characters of the formatted time, so a text of 19 characters loses its first
// 11. A shorter text gives an empty string, and the log row is then drawn without a time.
std::string format_log_time(std::int64_t ms) {
  const std::string full = format_event_time(ms);
  return full.size() >= 8 ? full.substr(full.size() - 8) : std::string();
}

void draw_runtime_log_panel(RuntimeLogState& state, ui::Language lang) {
  heading(U(23, lang));
  const std::string_view clear = U(24, lang);
  const float w =
      ImGui::CalcTextSize(clear.data(), clear.data() + clear.size()).x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - w));
  // Clearing happens before the entries are laid out, so the list is already empty in the frame of
  // the click.
  if (button(clear, "clear_log")) state.entries.clear();
  // The level filter: entries below it stay in the list, hidden.
  text_plain(T(tk::kLogLevel, lang));
  // The loop relies on the log levels having the values 0 to 3 and on four text keys following
  // kLevelDebug in the same order.
  for (std::uint8_t lv = 0; lv < 4; ++lv) {
    ImGui::SameLine();
    const std::string label = std::string(T(static_cast<std::uint16_t>(tk::kLevelDebug + lv), lang)) + "##min_level";
    ImGui::PushID(lv);
    if (ImGui::RadioButton(label.c_str(), static_cast<std::uint8_t>(state.min_level) == lv))
      state.min_level = static_cast<LogLevel>(lv);
    ImGui::PopID();
  }
  static constexpr Rgb kLevelColors[] = {{120, 130, 150}, {180, 190, 210}, {220, 180, 80}, {220, 80, 80}};
  // The height counts hidden entries too, so changing the filter does not resize the list.
  const float h = std::min(300.0f, ImGui::GetTextLineHeightWithSpacing() * (state.entries.size() + 1) + 8);
  ImGui::BeginChild("##log_entries", ImVec2(0, std::max(h, 64.0f)), false);
  for (const LogEntry& e : state.entries) {
    if (e.level < state.min_level) continue;
    const std::string time = format_log_time(e.time_ms);
    if (!time.empty()) {
      text_mono(time, rgb(120, 130, 150));
      ImGui::SameLine();
    }
    // The level is held to 3 for both the colour table and the text key, so a larger value shows
    // as the highest level instead of reading past the table.
    const auto lv = static_cast<std::uint8_t>(e.level);
    text_colored(rgb(kLevelColors[std::min<std::uint8_t>(lv, 3)]),
                 T(static_cast<std::uint16_t>(tk::kLevelDebug + std::min<std::uint8_t>(lv, 3)), lang));
    ImGui::SameLine();
    text_plain(e.message);
  }
  ImGui::EndChild();
}

// Stays up until one of its buttons is used: Begin gets no open flag, so the window has no close
// button. Accepting closes it and returns true. Declining only sets the flag and leaves the dialog
// open.
bool show_disclaimer_window(ConsentDialogsState& state, ui::Language lang, bool& decline) {
  if (!state.disclaimer_open) return false;
  bool accepted = false;
  // ImGui takes the window's identity from the part after "###", so the title can change with the
  // language without creating a new window.
  const std::string title = std::string(T(tk::kDisclaimerTitle, lang)) + "###platform_disclaimer";
  ImGui::SetNextWindowSize(ImVec2(560 + ImGui::GetStyle().WindowPadding.x * 2, 0), ImGuiCond_Always);
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    text_colored(rgb(220, 80, 80), T(tk::kDisclaimerWarning, lang));
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::BeginChild("##disclaimer_text", ImVec2(560, 360), false);
    ImGui::PushTextWrapPos(0);
    // Paragraphs two empty lines apart; the confirmations one to a line.
    std::string text = std::string(T(tk::kDisclaimerText, lang)) + "\n\n\n" +
                       std::string(T(tk::kDisclaimerRisk, lang)) + "\n\n\n" +
                       std::string(T(tk::kDisclaimerConfirm, lang));
    // The four confirmation points must keep consecutive text keys, starting at kDisclaimerPoint1.
    for (std::uint16_t k = tk::kDisclaimerPoint1; k < tk::kDisclaimerPoint1 + 4; ++k)
      text += "\n" + std::string(T(k, lang));
    text_plain(text);
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 8));
    text_plain(std::string(T(tk::kVersion, lang)) + std::string(kDisclaimerVersion));
    if (button(T(tk::kDeclineQuit, lang), "decline")) decline = true;
    ImGui::SameLine();
    if (button(T(tk::kAccept, lang), "accept")) {
      state.disclaimer_open = false;
      accepted = true;
    }
  }
  ImGui::End();
  return accepted;
}

// Asks for a sentence to be typed before it reports true. Cancelling and confirming both clear the
// typed text, so the dialog never reopens with the sentence already filled in.
bool show_live_confirm_window(ConsentDialogsState& state, ui::Language lang) {
  if (!state.live_confirm_open) return false;
  bool confirmed = false;
  const std::string title = std::string(T(tk::kConfirmTitle, lang)) + "###live_confirm";
  ImGui::SetNextWindowSize(ImVec2(520 + ImGui::GetStyle().WindowPadding.x * 2, 0), ImGuiCond_Always);
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    text_colored(rgb(220, 80, 80), T(tk::kConfirmWarning, lang));
    ImGui::Dummy(ImVec2(0, 6));
    text_plain(T(tk::kConfirmInstruction, lang));
    ImGui::Dummy(ImVec2(0, 4));
    text_mono(kLiveConfirmSentence);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::SetNextItemWidth(520);
    const std::string hint(T(tk::kConfirmHint, lang));
    ImGui::InputTextWithHint("##confirm_text", hint.c_str(), &state.confirm_text);
    observe_item("confirm_text");
    ImGui::Dummy(ImVec2(0, 6));
    if (button(T(tk::kCancel, lang), "cancel_live")) {
      state.live_confirm_open = false;
      state.confirm_text.clear();
    }
    ImGui::SameLine();
    // Checked after the input box, so the button follows the text as edited in this frame. The
    // block is closed below on every path, even when the click has just cleared the text.
    ImGui::BeginDisabled(!live_confirm_matches(state.confirm_text));
    if (button(T(tk::kEnableLive, lang), "enable_live")) {
      state.live_confirm_open = false;
      state.confirm_text.clear();
      confirmed = true;
    }
    ImGui::EndDisabled();
  }
  ImGui::End();
  return confirmed;
}

}  // namespace korvane::scripts
