#pragma once
// The Scripts window and its views. Views draw and report what the user clicked; the section
// body turns that into state changes or requests. Nothing here talks to the backend.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-app/scripts/scripts_state.h"
#include "korvane-app/ui/language.h"

struct ImVec2;

namespace korvane::scripts {

struct ScriptsWindowContext {
  ui::Language language = ui::Language::English;
  std::chrono::system_clock::time_point now{};  // wall time: last-run stamps and log lines
  // The Library's "Import" asks this for the bundle file; empty: no import.
  std::function<std::optional<std::filesystem::path>()> open_bundle_file;
};

struct ScriptsWindowOut {
  bool busy = false;  // a backtest runs: keep frames coming to show its progress
};

// Once per frame, whether or not the window is open: the consent dialogs, then (when open)
// the section-entry loads and the window itself.
ScriptsWindowOut scripts_window(ScriptsPanelState& state, const ScriptsWindowContext& ctx);

// Text of the window's own table, keys 0..48.
std::string_view scripts_ui_text(std::uint8_t key, ui::Language lang);

// Window sizes: narrow below 720 points of screen width.
struct ScriptsWindowSize {
  bool narrow = false;
  float min_w = 0, min_h = 0, default_w = 0, default_h = 0;
};
ScriptsWindowSize scripts_window_size(float screen_w, float screen_h);

// Views, each drawn into the current window.
struct EditorActions {
  bool save = false, revert = false, preview = false;
};
EditorActions draw_script_editor(ScriptsPanelState& state, ui::Language lang);
void draw_diagnostics_view(std::span<const Diagnostic> diagnostics, ui::Language lang);
void draw_playground(ScriptsPanelState& state, ui::Language lang);
struct BacktestActions {
  bool run = false, cancel = false;
};
BacktestActions draw_backtest_panel(BacktestState& state, ui::Language lang);
void draw_profiler_panel(const ProfilerState& state, ui::Language lang);
void draw_trace_panel(const ScriptsPanelState& state, ui::Language lang);
void draw_runtime_log_panel(RuntimeLogState& state, ui::Language lang);
struct ErrorsActions {
  std::optional<std::string> open_id, disable_id;
};
ErrorsActions draw_script_errors_panel(ScriptsPanelState& state, ui::Language lang);
void draw_alerts_section(ScriptsPanelState& state, ui::Language lang);
void draw_auto_orders_section(ScriptsPanelState& state, ui::Language lang);
// True in the frame "I accept" was clicked; `decline` is set when "Decline & quit" was.
bool show_disclaimer_window(ConsentDialogsState& state, ui::Language lang, bool& decline);
// True in the frame "Enable live (8h)" was clicked.
bool show_live_confirm_window(ConsentDialogsState& state, ui::Language lang);

void strategy_only_notice(ScriptsPanelState& state, ui::Language lang);
void scripts_section_body(ScriptsPanelState& state, const ScriptsWindowContext& ctx);
// Takes a finished backtest's outcome into the state; true while one runs.
bool poll_backtest(BacktestState& state, std::chrono::system_clock::time_point now);

// The confirmation sentence, and whether the typed text matches it after trimming.
inline constexpr std::string_view kLiveConfirmSentence = "I authorize Korvane to place real orders this session";
bool live_confirm_matches(std::string_view typed);

// The profiler's heat colour of a line (RGB), and its time text ("", "500 µs", "1.00 ms").
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb profiler_heat_color(std::uint64_t value, std::uint64_t max_value);
std::string profiler_time_text(std::uint64_t us);
// The colour of the test output under the editor, by its first symbol.
Rgb eval_output_color(std::string_view text);
// The status colour of an auto-order.
Rgb auto_order_status_color(std::string_view status);
// "%H:%M:%S" in UTC; empty out of range.
std::string format_log_time(std::int64_t ms);
// The status chip's word key and colour.
struct StatusChip {
  std::uint16_t text_key = 0;
  Rgb color;
};
StatusChip header_status(const ScriptsPanelState& state);

// Tests locate controls through this: each button, navigator entry, kind card and text box
// reports its id and screen rectangle as it is drawn. Empty by default.
using ScriptsItemObserver = std::function<void(std::string_view id, float x0, float y0, float x1, float y1)>;
void set_scripts_item_observer(ScriptsItemObserver observer);

}  // namespace korvane::scripts
