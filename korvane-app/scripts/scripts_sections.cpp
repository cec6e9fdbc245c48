// The body of the selected section and the build-side views: editor, diagnostics,
// playground, errors, and the read-only Alerts and Auto-Orders tables.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <chrono>

#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/script_bundles.h"
#include "korvane-app/scripts/scripts_draw.h"
#include "korvane-app/scripts/scripts_library.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::scripts {
namespace {

// Cap on runtime_log.entries, applied after a preview has appended its lines. With 1990 lines kept
// and 50 new ones, the total is 2040 and the 40 at the front are erased.
constexpr std::size_t kMaxLogEntries = 2000;

std::int64_t wall_ms(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Lines of a text: line feeds split, a carriage return before one dropped, no empty last line.
std::vector<std::string_view> output_lines(std::string_view text) {
  // The returned views point into the given text, so it has to outlive them. "a\r\n\nb\n" gives
  // "a", "" and "b": an empty line in the middle is kept, while the final line feed leaves nothing
  // more to split.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A last line with no line feed must end the loop here. npos + 1 wraps to 0, so the next
    // statement would remove nothing and the loop would never finish.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Draws the editor first, then carries out its clicks in the same frame, so a save or preview
// takes the text as typed this frame. Saving and the server side of a revert only fill
// state.requests; the preview and the lint check run right here on the drawing thread. The output
// block comes last and therefore already shows a preview clicked in this frame.
void editor_body(ScriptsPanelState& state, const ScriptsWindowContext& ctx) {
  const EditorActions a = draw_script_editor(state, ctx.language);
  if (a.save) {
    SaveScriptRequest save;
    save.name = state.editor_name;
    save.source = state.editor_source;
    save.runs_on = std::string(runs_on_text(state.editor_runs_on));
    // An id goes along only when the editor's id text is non-empty and parses; otherwise save.id
    // stays unset.
    if (auto id = kit::Uuid::parse(state.editor_script_id); id && !state.editor_script_id.empty()) save.id = *id;
    save.kind = state.kind;
    state.requests.save_script = std::move(save);
  }
  // Needs an id that parses. The kind is asked for again in each case; what the editor does next
  // depends on the stored copy. With its source at hand the text and name are restored at once,
  // with an empty source a read is queued and the editor keeps its text for now, and with no such
  // script in the selected kind only the refresh is raised.
  if (a.revert) {
    if (auto id = kit::Uuid::parse(state.editor_script_id)) {
      state.requests.refresh_kind = KindAndId{state.kind, *id};
      if (const StoredScript* s = find_stored_script(state, state.editor_script_id); s && s->source.empty()) {
        state.requests.read_sources.push_back({state.kind, *id, SourceUse::Revert});
      } else if (s) {
        state.editor_source = s->source;
        state.editor_name = s->name;
        state.editor_dirty = false;
        state.editor_parse_error.reset();
      }
    }
  }
  if (a.preview && !state.editor_source.empty()) {
    state.eval_output = test_run_script(state.editor_source);
    state.requests.test_ran = true;
    // The same preview feeds the profiler, trace and log views.
    PreviewRecord rec = preview_run(state.editor_source, wall_ms(ctx.now));
    // The braces fill ProfilerState in the order its fields are declared. Times and steps are both
    // vectors of 64-bit numbers, so swapping them would still compile and show each under the
    // wrong heading.
    state.profiler = {std::move(rec.lines), std::move(rec.line_time_us), std::move(rec.line_steps), rec.total_steps};
    state.trace_rows = std::move(rec.trace);
    // Profiler and trace are replaced by each preview, but the log grows, so lines of earlier runs
    // stay readable next to the new ones.
    auto& entries = state.runtime_log.entries;
    for (LogEntry& e : rec.log) entries.push_back(std::move(e));
    // Previews append for the life of the process: the oldest lines go first.
    if (entries.size() > kMaxLogEntries)
      entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kMaxLogEntries));
  }
  // Lints a text once per change: an unset checked_source differs from any string, so the first
  // non-empty text passes. While a parse error stands, typing alone does not get here; preview,
  // save and revert still do.
  if ((a.preview || a.save || a.revert || !state.editor_parse_error) && !state.editor_source.empty() &&
      state.checked_source != state.editor_source) {
    // Recorded before the parse, so a text that fails to parse is not tried again each frame. In
    // that case state.diagnostics keeps the findings of the last text that did parse.
    state.checked_source = state.editor_source;
    if (auto program = script::parse_program(state.editor_source))
      state.diagnostics = lint_program(*program, state.editor_source.size());
  }
  if (state.eval_output) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::Separator();
    // One colour serves the whole output, picked from the mark at the very start of the text, not
    // line by line.
    const ImU32 color = rgb(eval_output_color(*state.eval_output));
    for (std::string_view line : output_lines(*state.eval_output)) {
      // No face carries the heavy cross: the plain one stands in for it on screen.
      if (line.starts_with("❌"))
        text_mono("✕" + std::string(line.substr(std::string_view("❌").size())), color);
      else
        text_mono(line, color);
    }
  }
}

// Both clicks need an id that parses, else they are dropped. Opening always raises
// open_errored_script, but the script is opened from here only if it is in the list of the
// selected kind, since find_stored_script searches no other.
void errors_body(ScriptsPanelState& state, ui::Language lang) {
  if (button(T(tk::kRefreshFromServer, lang), "refresh_errors")) state.requests.fetch_script_errors = true;
  const ErrorsActions a = draw_script_errors_panel(state, lang);
  if (a.open_id) {
    if (auto id = kit::Uuid::parse(*a.open_id)) {
      state.requests.open_errored_script = *id;
      if (const StoredScript* s = find_stored_script(state, *a.open_id)) open_stored_script(state, *s);
    }
  }
  if (a.disable_id) {
    if (auto id = kit::Uuid::parse(*a.disable_id)) state.requests.disable_script = *id;
  }
}

void backtest_body(ScriptsPanelState& state, const ScriptsWindowContext& ctx) {
  BacktestState& b = state.backtest;
  // Copied from the editor each frame, so a run takes the text as it stands now and not that of
  // the previous run.
  b.source = state.editor_source;
  // Zero means not set yet, as BacktestState starts out. The defaults go in before the panel is
  // drawn, so it never receives a zero, and a zero left by the panel turns into 10000 or 500 in
  // the next frame.
  if (b.starting_equity == 0) b.starting_equity = 10000;
  if (b.bar_count == 0) b.bar_count = 500;
  const BacktestActions a = draw_backtest_panel(b, ctx.language);
  if (a.cancel && b.job.running()) {
    // A stopped run leaves the previous outcome as it was.
    b.job.cancel();
    b.last_cancelled = true;
  }
  // One run at a time: a run click while the job is still running is ignored. The outcome does not
  // come back here; poll_backtest collects it.
  if (a.run && !b.job.running()) {
    b.last_cancelled = false;
    // b.job.start() is evaluated before the thread object is built, and only then does the
    // assignment let go of the handle to the earlier thread.
    b.thread = std::make_shared<BacktestThread>(b.job.start(), b.source, b.starting_equity, b.bar_count);
  }
}

}  // namespace

// Looks only at the start of the text; anything without a known mark, empty text included, is
// green. Both marks take three bytes in UTF-8, so a shorter text can hold neither. A ⚠ followed by
// a variation selector still matches, because just the prefix is compared.
Rgb eval_output_color(std::string_view text) {
  if (text.size() >= 3) {
    if (text.starts_with("❌")) return {255, 130, 130};
    if (text.starts_with("⚠")) return {255, 220, 130};
  }
  return {160, 220, 160};
}

// The comparison is exact and case-sensitive. "filled" is green, while "Filled" or a status not
// listed here falls through to the yellow at the end.
Rgb auto_order_status_color(std::string_view s) {
  if (s == "filled" || s == "submitted") return {80, 200, 120};
  if (s == "failed" || s == "rejected" || s == "lost") return {220, 80, 80};
  if (s == "cancelled") return {180, 180, 180};
  return {220, 200, 80};
}

// Takes in the outcomes waiting in the job slot and tells whether a run is still going. Each
// outcome sets either result or error and clears the other, so the panel never has both from one
// run; if several wait, the last one stands. last_run moves only on success, and with nothing
// waiting the state stays as it was.
bool poll_backtest(BacktestState& b, std::chrono::system_clock::time_point now) {
  for (BacktestOutcome& outcome : b.job.poll()) {
    if (outcome) {
      b.result = std::move(*outcome);
      b.error.reset();
      b.last_run = now;
    } else {
      b.error = std::move(outcome.error());
      b.result.reset();
    }
  }
  return b.job.running();
}

// Draws nothing unless Backtest is showing with a kind other than Strategy. The pops at the end
// must match the pushes, three style variables and two colours; adding a push without raising its
// count would leak the style into the rest of the window.
void strategy_only_notice(ScriptsPanelState& state, ui::Language lang) {
  if (state.section != ScriptsSection::Backtest || state.kind == ScriptKind::Strategy) return;
  const StyleColors c = style_colors();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, rgb(220, 165, 60, 26));
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(220, 165, 60));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
  ImGui::BeginChild("##strategy_notice", ImVec2(0, 64), true, ImGuiWindowFlags_AlwaysUseWindowPadding);
  text_sized(14, rgb(220, 165, 60), "⚠");
  ImGui::SameLine();
  ImGui::BeginGroup();
  // The pattern is a translation looked up at run time, so fmt cannot check it while compiling. A
  // translation that asks for more than the one argument given here makes fmt throw.
  text_colored(c.strong_text, fmt::format(fmt::runtime(T(tk::kNoticeTitle, lang)), script_kind_name(state.kind)));
  // The body text wraps 140 px before the right edge of the content region and the button starts
  // 130 px before it, which leaves a gap of 10 px between them.
  ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x - 140);
  text_sized(10.5f, c.weak_text, T(tk::kNoticeBody, lang));
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - 130));
  if (button(T(tk::kSwitchToStrategy, lang), "switch_strategy")) select_script_kind(state, ScriptKind::Strategy);
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  ImGui::Dummy(ImVec2(0, 8));
}

// Draws the selected section. Where a draw function returns actions, they are applied straight
// after it, so lists are not changed while they are being walked for drawing.
void scripts_section_body(ScriptsPanelState& state, const ScriptsWindowContext& ctx) {
  const ui::Language lang = ctx.language;
  switch (state.section) {
    case ScriptsSection::Editor:
      editor_body(state, ctx);
      break;
    case ScriptsSection::Playground:
      draw_playground(state, lang);
      break;
    case ScriptsSection::Lint:
      draw_diagnostics_view(state.diagnostics, lang);
      break;
    case ScriptsSection::Trace:
      draw_trace_panel(state, lang);
      break;
    case ScriptsSection::Profiler:
      draw_profiler_panel(state.profiler, lang);
      break;
    case ScriptsSection::Errors:
      errors_body(state, lang);
      break;
    case ScriptsSection::Log:
      draw_runtime_log_panel(state.runtime_log, lang);
      break;
    case ScriptsSection::Alerts:
      draw_alerts_section(state, lang);
      break;
    case ScriptsSection::AutoOrders:
      draw_auto_orders_section(state, lang);
      break;
    case ScriptsSection::Backtest:
      backtest_body(state, ctx);
      break;
    case ScriptsSection::Library: {
      // The pin buttons follow the charts' list as of the start of the frame.
      state.active_indicator_ids.clear();
      for (const auto& e : app::active_custom_indicators()) state.active_indicator_ids.push_back(e.id);
      const LibraryActions actions = draw_script_library(state, lang);
      apply_library_actions(state, actions);
      // Import is handled here and not by apply_library_actions, because it needs the file opener
      // that only the window context carries.
      if (actions.import) read_script_bundle_file(state, ctx.open_bundle_file);
      break;
    }
    case ScriptsSection::Community:
      // The panel is drawn while the argument is evaluated, so its clicks exist before
      // apply_community_actions starts.
      apply_community_actions(state, draw_community_library(state, lang));
      break;
    case ScriptsSection::Follows:
      draw_follows(state, lang);
      break;
    case ScriptsSection::Templates:
      // A null pointer means that no template was chosen in this frame.
      if (const ScriptTemplate* t = draw_templates(state, lang)) apply_template(state, *t);
      break;
    default:
      // Reached by a value with no case above, such as the gaps 8 and 11 in ScriptsSection.
      // Nothing is drawn in this frame; the Editor appears in the next.
      state.section = ScriptsSection::Editor;
      break;
  }
}

// Writes edits straight into the state but only reports the save, revert and preview clicks, which
// editor_body then carries out.
EditorActions draw_script_editor(ScriptsPanelState& state, ui::Language lang) {
  EditorActions out;
  heading(U(0, lang));
  text_plain(T(tk::kName, lang));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200);
  ImGui::InputText("##script_name", &state.editor_name);
  observe_item("name");
  ImGui::SameLine(0, 6);
  vertical_separator();
  ImGui::SameLine(0, 6);
  text_plain(U(4, lang));
  // The loop counter doubles as the RunsOn value and as an offset into the labels: code 1 is
  // RunsOn::Vps and shows label 6. A new order in the enum needs the same order in the labels.
  for (std::uint8_t code = 0; code < 3; ++code) {
    ImGui::SameLine();
    const std::string label =
        std::string(U(static_cast<std::uint8_t>(5 + code), lang)) + "##runs_on" + std::to_string(code);
    // Measures only the part before "##". Without an explicit size a Selectable takes the whole
    // remaining width, and the three choices would not fit on one line.
    const ImVec2 ts = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    const bool picked =
        ImGui::Selectable(label.c_str(), static_cast<std::uint8_t>(state.editor_runs_on) == code, 0, ts);
    observe_item("runs_on:" + std::to_string(code));
    if (picked) {
      state.editor_runs_on = static_cast<RunsOn>(code);
      state.editor_dirty = true;
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  const float rows_h = std::max(ImGui::GetTextLineHeight() * 16 + ImGui::GetStyle().FramePadding.y * 2, 280.0f);
  ImGui::PushFont(ImGui::GetFont());
  const bool changed = ImGui::InputTextMultiline("##script_source", &state.editor_source, ImVec2(-1, rows_h),
                                                 ImGuiInputTextFlags_AllowTabInput);
  observe_item("source");
  ImGui::PopFont();
  // Parsed only in frames where the text changed; in between, the stored error or its absence
  // stands. A zero-length error span is widened to 1, so the recorded length covers at least one
  // column.
  if (changed) {
    state.editor_dirty = true;
    if (auto program = script::parse_program(state.editor_source)) {
      state.editor_parse_error.reset();
    } else {
      const auto& e = program.error();
      state.editor_parse_error =
          ParseErrorInfo{e.message, e.span.line, e.span.col, std::max<std::uint32_t>(e.span.len, 1)};
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  if (const auto& pe = state.editor_parse_error)
    text_colored(rgb(220, 80, 80), fmt::format("[ERR] {}{}: {}", U(9, lang),
                                               fmt::format(" (line {}:{})", pe->line, pe->column), pe->message));
  else
    text_colored(rgb(80, 200, 120), fmt::format("[OK] {}", U(8, lang)));
  ImGui::SameLine();
  if (button(U(2, lang), "save")) {
    out.save = true;
    // Cleared at the click, so the revert button drawn just below is already disabled in this
    // frame.
    state.editor_dirty = false;
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!state.editor_dirty);
  if (button(U(3, lang), "revert")) out.revert = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (button(U(1, lang), "preview")) out.preview = true;
  return out;
}

void draw_diagnostics_view(std::span<const Diagnostic> diagnostics, ui::Language lang) {
  heading(U(12, lang));
  if (diagnostics.empty()) {
    text_colored(rgb(80, 200, 120), U(15, lang));
    return;
  }
  std::size_t errors = 0, warnings = 0;
  // The conditional yields the counter itself, so the increment lands in the one picked. For a
  // warning, an error and a warning the view shows the errors (1) first, then the warnings (2),
  // each group in the order of the span.
  for (const Diagnostic& d : diagnostics) (d.severity == Severity::Error ? errors : warnings) += 1;
  auto list = [&](Severity severity) {
    for (const Diagnostic& d : diagnostics)
      if (d.severity == severity) text_plain(fmt::format("  · [{}] {}", d.code, d.message));
  };
  if (errors > 0) {
    text_colored(rgb(220, 80, 80), fmt::format("{} ({})", U(13, lang), errors));
    list(Severity::Error);
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (warnings > 0) {
    text_colored(rgb(220, 180, 80), fmt::format("{} ({})", U(14, lang), warnings));
    list(Severity::Warning);
  }
}

void draw_playground(ScriptsPanelState& state, ui::Language lang) {
  heading(U(10, lang));
  text_plain(T(tk::kPlaygroundLabel, lang));
  ImGui::Dummy(ImVec2(0, 4));
  const float h = std::max(ImGui::GetTextLineHeight() * 8 + ImGui::GetStyle().FramePadding.y * 2, 160.0f);
  if (state.playground_input.empty()) {
    // A hint under an empty box: the multi-line box has none of its own in this toolkit.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const std::string_view hint = T(tk::kPlaygroundHintText, lang);
    ImGui::InputTextMultiline("##playground", &state.playground_input, ImVec2(-1, h));
    observe_item("playground");
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(p.x + ImGui::GetStyle().FramePadding.x, p.y + ImGui::GetStyle().FramePadding.y),
        style_colors().weak_text, hint.data(), hint.data() + hint.size());
  } else {
    // Has the same id as the box in the other branch, so ImGui treats both as one widget and
    // typing goes on undisturbed when the first character switches branches.
    ImGui::InputTextMultiline("##playground", &state.playground_input, ImVec2(-1, h));
    observe_item("playground");
  }
  // eval_output is shared with the editor's preview: each of the two views shows whatever ran last
  // in either.
  if (button(U(11, lang), "evaluate")) state.eval_output = playground_evaluate(state.playground_input);
  if (state.eval_output) {
    ImGui::Dummy(ImVec2(0, 4));
    text_plain(*state.eval_output);
  }
}

ErrorsActions draw_script_errors_panel(ScriptsPanelState& state, ui::Language lang) {
  ErrorsActions out;
  for (std::size_t i = 0; i < state.script_errors.size(); ++i) {
    const ScriptErrorEntry& e = state.script_errors[i];
    ImGui::PushID(static_cast<int>(i));
    text_colored(rgb(220, 80, 80), fmt::format("[!] {}", U(20, lang)));
    ImGui::SameLine();
    text_plain(e.script_name);
    ImGui::SameLine();
    // Expansion is remembered by script id and not by row, so rows of the same script open
    // together and opening another script closes them. The flag is read before the toggle is
    // handled, so a click shows in the next frame.
    const bool expanded = state.errors_panel.expanded_error == e.script_id;
    const bool toggled = ImGui::SmallButton(">");
    observe_item("toggle:" + std::to_string(i));
    if (toggled) {
      if (expanded)
        state.errors_panel.expanded_error.reset();
      else
        state.errors_panel.expanded_error = e.script_id;
    }
    if (expanded) {
      ImGui::Indent();
      text_plain(fmt::format(fmt::runtime(T(tk::kLineMessage, lang)), e.line, e.message));
      if (button(U(21, lang), "open")) out.open_id = e.script_id;
      ImGui::SameLine();
      if (button(U(22, lang), "disable")) out.disable_id = e.script_id;
      ImGui::Unindent();
    }
    ImGui::PopID();
  }
  return out;
}

void draw_alerts_section(ScriptsPanelState& state, ui::Language lang) {
  heading(T(tk::kRecentAlertEvents, lang));
  ImGui::Dummy(ImVec2(0, 4));
  // Room for the events plus two lines, the header and the text shown when there are none, and 8
  // px to spare. Three events ask for five lines; past 420 px the child window scrolls.
  const float h = std::min(420.0f, ImGui::GetTextLineHeightWithSpacing() * (state.alert_events.size() + 2) + 8);
  ImGui::BeginChild("##alert_events", ImVec2(0, h), false);
  if (ImGui::BeginTable("##alert_grid", 4, ImGuiTableFlags_RowBg)) {
    const StyleColors c = style_colors();
    ImGui::TableNextRow();
    for (std::uint16_t k : {tk::kWhen, tk::kSymbol, tk::kKind, tk::kMessage}) {
      ImGui::TableNextColumn();
      text_colored(c.strong_text, T(k, lang));
    }
    if (state.alert_events.empty()) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      text_plain(T(tk::kNoAlerts, lang));
    }
    for (const AlertEventRow& r : state.alert_events) {
      ImGui::TableNextRow();
      // The braces build a list of string copies that lives until the loop ends, so the temporary
      // from format_event_time can sit beside the row's own fields.
      for (const std::string& cell : {format_event_time(r.at), r.symbol, r.kind, r.message}) {
        ImGui::TableNextColumn();
        text_plain(cell);
      }
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

namespace {

// The health figures are those of the last fetch: they do not age between fetches.
void draw_script_servers(const ScriptsPanelState& state, ui::Language lang) {
  heading(T(tk::kScriptServers, lang));
  // Both must be missing for the "no heartbeat" text: with no rows but vps_online set, the status
  // line is still shown.
  if (state.vps_health.empty() && !state.vps_online) {
    text_plain(T(tk::kNoHeartbeat, lang));
    return;
  }
  text_colored(state.vps_online ? rgb(34, 197, 94) : rgb(239, 68, 68),
               T(state.vps_online ? tk::kServersOnline : tk::kServersOffline, lang));
  ImGui::SameLine();
  text_plain(fmt::format(fmt::runtime(T(tk::kLastHeartbeat, lang)), state.vps_heartbeat_age_secs));
}

void draw_webhook_secrets(ScriptsPanelState& state, ui::Language lang) {
  heading(T(tk::kWebhookSecrets, lang));
  if (state.webhook_secret_entries.empty()) {
    text_plain(T(tk::kNoWebhookSecrets, lang));
    return;
  }
  // EndTable may only follow a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("##webhook_secrets", 4, ImGuiTableFlags_RowBg)) return;
  const StyleColors c = style_colors();
  ImGui::TableNextRow();
  for (std::uint16_t k : {tk::kWebhookLabel, tk::kWebhookToken, tk::kWebhookAutoOrders, tk::kWebhookEnabled}) {
    ImGui::TableNextColumn();
    text_colored(c.strong_text, T(k, lang));
  }
  for (const WebhookSecretEntry& e : state.webhook_secret_entries) {
    // Every row uses the label "##enabled", so the secret's id goes on the ID stack to keep the
    // checkboxes apart.
    ImGui::PushID(e.id.c_str());
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text_plain(e.label);
    ImGui::TableNextColumn();
    text_mono(e.masked_token);
    ImGui::TableNextColumn();
    text_plain(T(e.allow_auto_order ? tk::kYes : tk::kNo, lang));
    ImGui::TableNextColumn();
    // The entry keeps its old value until the list is fetched again.
    bool on = e.enabled;
    // The checkbox flips the local copy, so the request carries the wanted state and not just the
    // fact of a click. An id that does not parse raises no request.
    if (ImGui::Checkbox("##enabled", &on))
      if (auto id = kit::Uuid::parse(e.id)) state.requests.toggle_webhook_secret = IdAndFlag{*id, on};
    observe_item("webhook:toggle:" + e.id);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

}  // namespace

void draw_auto_orders_section(ScriptsPanelState& state, ui::Language lang) {
  // One button refreshes all three lists on this page: the orders, the server health and the
  // webhook secrets drawn below the table.
  if (button(T(tk::kRefresh, lang), "refresh_auto_orders")) {
    state.requests.fetch_auto_orders = true;
    state.requests.fetch_vps_health = true;
    state.requests.fetch_webhook_secrets = true;
  }
  heading(T(tk::kAutoOrdersHeading, lang));
  ImGui::PushTextWrapPos(0);
  text_plain(T(tk::kAutoOrdersText, lang));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 4));
  // Three lines on top of the orders: the header and, for an empty list, the blank row and the
  // message under it.
  const float h = std::min(420.0f, ImGui::GetTextLineHeightWithSpacing() * (state.auto_orders.size() + 3) + 8);
  ImGui::BeginChild("##auto_orders", ImVec2(0, h), false);
  if (ImGui::BeginTable("##auto_orders_grid", 8, ImGuiTableFlags_RowBg)) {
    const StyleColors c = style_colors();
    ImGui::TableNextRow();
    for (std::uint16_t k :
         {tk::kWhen, tk::kExchange, tk::kSymbol, tk::kSide, tk::kQty, tk::kStatus, tk::kNotional, tk::kReason}) {
      ImGui::TableNextColumn();
      text_colored(c.strong_text, T(k, lang));
    }
    if (state.auto_orders.empty()) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      text_plain(T(tk::kNoAutoOrders, lang));
    }
    for (const AutoOrderRow& r : state.auto_orders) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      text_plain(format_event_time(r.created_at));
      ImGui::TableNextColumn();
      text_plain(r.exchange);
      ImGui::TableNextColumn();
      text_plain(r.symbol);
      ImGui::TableNextColumn();
      text_plain(r.side);
      ImGui::TableNextColumn();
      // Six decimals for the quantity and two for the notional: 0.5 shows as 0.500000 and 1234.5
      // as 1234.50.
      text_plain(fmt::format("{:.6f}", r.qty));
      ImGui::TableNextColumn();
      text_colored(rgb(auto_order_status_color(r.status)), r.status);
      ImGui::TableNextColumn();
      text_plain(fmt::format("{:.2f}", r.notional_usd));
      ImGui::TableNextColumn();
      text_plain(r.block_reason.value_or(""));
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 6));
  draw_script_servers(state, lang);
  ImGui::Dummy(ImVec2(0, 6));
  draw_webhook_secrets(state, lang);
}

}  // namespace korvane::scripts
