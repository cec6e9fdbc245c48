// The Scripts window drawn headless: writing a script with an error and fixing it, a preview
// filling the output, trace, profiler and log, a backtest run to the end and another
// cancelled, the section-entry loads, the errors panel and the consent dialogs.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "korvane-app/scripts/backtest_job.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-script/src/parser/parser.h"
#include "testing/gui/headless_gui.h"
#include "testing/wait.h"

namespace korvane::scripts {
namespace {

// Draws the window frame by frame with no display: a test sets fields of the shared panel state,
// clicks or types, then reads back what the window wrote into the state and its requests. While
// drawing, the window reports the rectangles of its controls to an observer, which files them by
// id; a click looks its target up there and aims at the centre. A raised request stays up until
// the test clears it. A backtest job runs beside the frames, and a frame takes its outcome. The
// last test calls the figure and text helpers directly.
struct ItemRect {
  float x0, y0, x1, y1;
  ImVec2 centre() const { return ImVec2((x0 + x1) / 2, (y0 + y1) / 2); }
};

class ScriptsWindow : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1400, 1000)};
  ScriptsPanelState state;
  // Holds the controls of the latest drawn frame only, so a missing id means that frame did not
  // draw the control.
  std::map<std::string, ItemRect> items;
  // The clock stands still, so the log's time and the backtest's last run can be compared for
  // equality.
  ScriptsWindowContext ctx{ui::Language::English,
                           std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000))};

  void SetUp() override {
    set_scripts_item_observer([this](std::string_view id, float x0, float y0, float x1, float y1) {
      items[std::string(id)] = {x0, y0, x1, y1};
    });
    state.open = true;
  }
  // The observer's lambda holds this fixture's address and is registered outside it, so it must go
  // before the fixture does.
  void TearDown() override { set_scripts_item_observer({}); }

  void frame() {
    items.clear();
    gui.run_frame([&] { scripts_window(state, ctx); });
  }
  // Draws until the control shows, then clicks it.
  void click(const std::string& id) {
    // The second frame gives the rectangles that count: a section or state the test has just set
    // gets one frame to take effect and settle its layout.
    frame();
    frame();
    // A failed assertion here leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(items.contains(id)) << id;
    // The click runs frames of its own, so it is handed the bare drawing; calling frame() here
    // would start a frame within a frame.
    gui.click(items.at(id).centre(), [&] {
      items.clear();
      scripts_window(state, ctx);
    });
  }
  // The text goes to whichever control has the focus, so a test clicks the text box first.
  void type(const std::string& text) {
    gui.type_text(text);
    frame();
  }
  // Frames go on being drawn while the job runs, and the deadline turns a hung job into a failed
  // test instead of an endless one.
  void wait_for_backtest() {
    const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
    while (state.backtest.job.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
    frame();  // takes the outcome
    ASSERT_FALSE(state.backtest.job.running());
  }
};

TEST_F(ScriptsWindow, WriteCheckFixAndPreviewAScript) {
  state.section = ScriptsSection::Editor;
  frame();
  EXPECT_FALSE(state.editor_dirty);
  click("source");
  type("let fast = sma(close, 5)\nplot(fast - ");
  ASSERT_TRUE(state.editor_parse_error);
  // Parsing the same text directly supplies the expected column and message, so the test does not
  // pin the parser's wording.
  const auto expected = script::parse_program(state.editor_source).error();
  EXPECT_EQ(state.editor_parse_error->line, 2u);
  EXPECT_EQ(state.editor_parse_error->line, expected.span.line);
  EXPECT_EQ(state.editor_parse_error->column, expected.span.col);
  EXPECT_EQ(state.editor_parse_error->message, expected.message);
  EXPECT_TRUE(state.editor_dirty);
  EXPECT_EQ(header_status(state).text_key, 5590) << "Editing…";

  // The box still has the focus, so this completes the open line to plot(fast - close) and adds a
  // second plot. All of it parses now, but nothing is no known name, which gives exactly one
  // finding.
  type("close)\nplot(nothing)");
  EXPECT_FALSE(state.editor_parse_error);
  ASSERT_EQ(state.diagnostics.size(), 1u);
  EXPECT_EQ(state.diagnostics[0].code, "E_UNKNOWN_IDENT");

  // Leave the text box, then put the fixed script in.
  click("name");
  // An active ImGui text box edits a copy of its own and would write that back over a source set
  // from outside, hence the click on another field first.
  state.editor_source = "let fast = sma(close, 5)\nplot(fast - close, title = \"gap\")";
  state.editor_parse_error.reset();
  frame();
  EXPECT_TRUE(state.diagnostics.empty());

  click("preview");
  ASSERT_TRUE(state.eval_output);
  EXPECT_TRUE(state.eval_output->starts_with("✓ 1 plot(s):\n  1. Series[len=200]")) << *state.eval_output;
  EXPECT_TRUE(state.requests.test_ran);
  // One trace row for each of the 200 points in the previewed series.
  ASSERT_EQ(state.trace_rows.size(), 200u);
  EXPECT_EQ(state.trace_rows[0].values[1].first, "gap");
  ASSERT_EQ(state.profiler.lines.size(), 2u);
  std::uint64_t steps = 0;
  // The steps charged to single lines must add up to the total, so no work goes unattributed.
  for (auto s : state.profiler.line_steps) steps += s;
  EXPECT_GT(steps, 0u);
  EXPECT_EQ(steps, state.profiler.total_steps);
  ASSERT_FALSE(state.runtime_log.entries.empty());
  EXPECT_EQ(state.runtime_log.entries.back().level, LogLevel::Info);
  EXPECT_EQ(state.runtime_log.entries.back().time_ms, 1700000000000);

  // The views draw what the preview recorded.
  for (ScriptsSection s :
       {ScriptsSection::Trace, ScriptsSection::Profiler, ScriptsSection::Log, ScriptsSection::Lint}) {
    state.section = s;
    frame();
  }
  // Save raises the save request and clears the dirty flag; Revert stays disabled then.
  state.section = ScriptsSection::Editor;
  // Cleared so that the save request seen below can only come from this click.
  state.requests = {};
  click("save");
  ASSERT_TRUE(state.requests.save_script);
  EXPECT_EQ(state.requests.save_script->runs_on, "chart");
  // The script was never loaded from a stored one, so the request carries no id.
  EXPECT_FALSE(state.requests.save_script->id);
  EXPECT_FALSE(state.editor_dirty);
  EXPECT_EQ(header_status(state).text_key, 5592) << "Draft";
}

TEST_F(ScriptsWindow, RunsOnChoiceAndRevert) {
  state.section = ScriptsSection::Editor;
  state.kind = ScriptKind::Alert;
  state.my_scripts[1].push_back({"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60", "Stored", "plot(close)", {}, {}, {}, 0});
  // Loading a stored script is what gives Revert a text to go back to; the next test shows Revert
  // without one.
  load_into_editor(state, state.my_scripts[1][0]);
  state.editor_source = "plot(open)";
  click("runs_on:1");
  EXPECT_EQ(state.editor_runs_on, RunsOn::Vps);
  EXPECT_TRUE(state.editor_dirty);
  // Revert only reacts while the editor is dirty, which the check just above makes sure of.
  click("revert");
  // The stored text returns at once from the list in the state, without waiting for the refresh
  // that Revert also asks for.
  EXPECT_EQ(state.editor_source, "plot(close)");
  EXPECT_FALSE(state.editor_dirty);
  EXPECT_EQ(state.requests.refresh_kind.kind, ScriptKind::Alert);
}

TEST_F(ScriptsWindow, EmptyEditorAndUnsavedScriptChangeNothing) {
  state.section = ScriptsSection::Editor;
  // The output and the finding are planted by hand: a preview or a check that ran on the empty
  // source would replace them.
  state.eval_output = "parsed OK · 1 statement(s)";
  state.diagnostics = {{"kept", "W_COMPLEXITY", Severity::Warning}};
  click("preview");
  EXPECT_EQ(state.eval_output, "parsed OK · 1 statement(s)") << "no preview of an empty source";
  EXPECT_FALSE(state.requests.test_ran);
  EXPECT_EQ(state.diagnostics.size(), 1u) << "findings stay for an empty source";
  click("revert");
  EXPECT_FALSE(state.requests.refresh_kind.kind) << "Revert is disabled while nothing was edited";
  // Dirty but never saved: Revert raises nothing and keeps the text.
  state.editor_source = "plot(close)";
  state.editor_dirty = true;
  click("revert");
  EXPECT_FALSE(state.requests.refresh_kind.kind);
  EXPECT_EQ(state.editor_source, "plot(close)");
}

TEST_F(ScriptsWindow, ClearEmptiesTheLogAndKeepsTheFilter) {
  state.section = ScriptsSection::Log;
  // The Debug entry lies below the Info filter, so Clear has to drop hidden entries as well as
  // visible ones.
  state.runtime_log.entries = {{"d", 5999, LogLevel::Debug}, {"w", 0, LogLevel::Warn}};
  click("clear_log");
  EXPECT_TRUE(state.runtime_log.entries.empty());
  EXPECT_EQ(state.runtime_log.min_level, LogLevel::Info);
}

TEST_F(ScriptsWindow, BacktestRunsOffTheFrameAndCancels) {
  state.kind = ScriptKind::Strategy;
  state.section = ScriptsSection::Backtest;
  state.editor_source = "output close - sma(close, 10)";
  frame();
  EXPECT_EQ(state.backtest.starting_equity, 10000);
  EXPECT_EQ(state.backtest.bar_count, 500u);
  click("run_backtest");
  // 500 bars may end within the click's own frames, or between the last of them and this
  // line, its outcome then waiting for the next frame (the long run below shows the frame does
  // not wait for a run).
  ASSERT_TRUE(state.backtest.job.job().has_value() || state.backtest.result) << "the click started a run";
  wait_for_backtest();
  ASSERT_TRUE(state.backtest.result);
  // The equity curve has one point more than there are bars: 500 bars give 501.
  EXPECT_EQ(state.backtest.result->equity.size(), 501u);
  EXPECT_GT(state.backtest.result->trade_count, 0u);
  EXPECT_EQ(state.backtest.last_run, ctx.now);
  frame();  // the report draws

  // A copy, because the next run works on the same state and its result is compared with this one.
  const auto first = *state.backtest.result;
  state.backtest.bar_count = 5'000'000;  // far beyond the field's range: long enough to cancel
  click("run_backtest");
  ASSERT_TRUE(state.backtest.job.running());
  click("cancel_backtest");
  wait_for_backtest();
  EXPECT_TRUE(state.backtest.last_cancelled);
  ASSERT_TRUE(state.backtest.result);
  // A cancelled run leaves the earlier result in place, whereas the script with a parse error
  // below removes it.
  EXPECT_EQ(state.backtest.result->equity, first.equity);

  // A script that does not parse shows its error and no result.
  state.backtest.bar_count = 500;
  state.editor_source = "output +";
  click("run_backtest");
  wait_for_backtest();
  EXPECT_TRUE(state.backtest.error);
  EXPECT_FALSE(state.backtest.result);
}

TEST_F(ScriptsWindow, StrategyNoticeSwitchesKind) {
  state.kind = ScriptKind::Alert;
  state.section = ScriptsSection::Backtest;
  click("switch_strategy");
  EXPECT_EQ(state.kind, ScriptKind::Strategy);
  // The click's frames may have recorded the button before the kind changed, so its absence is
  // judged on a fresh frame.
  frame();
  EXPECT_FALSE(items.contains("switch_strategy"));
}

TEST_F(ScriptsWindow, SectionEntryLoadsAndNavigation) {
  frame();
  EXPECT_EQ(state.requests.list_my_scripts_kind, ScriptKind::Indicator);
  state.requests = {};
  // The request was cleared, yet the window remembers the kind it asked for and does not ask again
  // until the kind changes.
  frame();
  EXPECT_FALSE(state.requests.list_my_scripts_kind) << "asked once per kind";
  click("card:Screener");
  EXPECT_EQ(state.kind, ScriptKind::Screener);
  frame();
  EXPECT_EQ(state.requests.list_my_scripts_kind, ScriptKind::Screener);

  click("nav:13");
  EXPECT_EQ(state.section, ScriptsSection::Alerts);
  frame();
  EXPECT_TRUE(state.requests.fetch_alert_events);
  EXPECT_TRUE(state.alert_events_loaded);
  state.requests = {};
  click("nav:14");
  frame();  // the entry load runs as the section is first drawn
  EXPECT_TRUE(state.requests.fetch_auto_orders);
  // The load on entry has already happened, so a request raised after this reset comes from the
  // refresh button.
  state.requests = {};
  click("refresh_auto_orders");
  EXPECT_TRUE(state.requests.fetch_auto_orders);

  // The number 8 does not survive as a section: the draw itself moves the state to the editor,
  // with no click.
  state.section = static_cast<ScriptsSection>(8);
  frame();
  EXPECT_EQ(state.section, ScriptsSection::Editor);

  state.section = ScriptsSection::Lint;
  state.editor_source = "plot(close)";
  click("open_in_editor");
  EXPECT_EQ(state.section, ScriptsSection::Editor);
  frame();
  EXPECT_FALSE(items.contains("open_in_editor"));

  state.open = false;
  state.requests = {};
  state.section = ScriptsSection::Alerts;
  // With the loaded flag down, an open window would fetch on this frame; only its being closed
  // prevents that.
  state.alert_events_loaded = false;
  frame();
  EXPECT_FALSE(state.requests.fetch_alert_events) << "no loads while closed";
}

TEST_F(ScriptsWindow, AutoOrdersShowServerHealthAndSwitchWebhookSecrets) {
  state.section = ScriptsSection::AutoOrders;
  frame();
  EXPECT_TRUE(state.requests.fetch_vps_health);
  EXPECT_TRUE(state.requests.fetch_webhook_secrets);
  state.requests = {};
  const std::string id = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60";
  state.webhook_secret_entries = {{id,
                                   "\xE2\x80\xA6"
                                   "TAIL42",
                                   "main", true, true}};
  state.vps_health = {{"a", 1}};
  state.vps_online = true;
  // The toggle asks for the opposite of what is shown: the entry is enabled, so the request
  // carries false.
  click("webhook:toggle:" + id);
  ASSERT_TRUE(state.requests.toggle_webhook_secret.enabled);
  EXPECT_FALSE(*state.requests.toggle_webhook_secret.enabled);
  EXPECT_EQ(state.requests.toggle_webhook_secret.id.to_string(), id);
  EXPECT_TRUE(state.webhook_secret_entries[0].enabled) << "shown as fetched until the next fetch";
  state.requests = {};
  click("refresh_auto_orders");
  EXPECT_TRUE(state.requests.fetch_vps_health && state.requests.fetch_webhook_secrets);
}

TEST_F(ScriptsWindow, LibraryImportReadsTheChosenBundle) {
  // The process id keeps test programs running side by side off each other's file. The inner block
  // below closes the stream, so the whole bundle is on disk before the import reads it.
  const auto file = std::filesystem::temp_directory_path() / ("korvane-import-" + std::to_string(::getpid()) + ".json");
  { std::ofstream(file) << R"j({"scripts":[{"kind":"indicator","name":"a","source":"plot(close)"}]})j"; }
  int asked = 0;
  // Stands in for the file dialog and counts its openings: a click spans several frames, but must
  // ask once.
  ctx.open_bundle_file = [&]() -> std::optional<std::filesystem::path> {
    ++asked;
    return file;
  };
  click("lib:import");
  // The file can go already, since the click has read it and the request holds the parsed scripts,
  // not the path.
  std::filesystem::remove(file);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(state.requests.import_scripts);
  EXPECT_EQ(state.requests.import_scripts->at(0).name, "a");
  click("lib:export");
  EXPECT_EQ(state.requests.export_bundle_kind, ScriptKind::Indicator);
}

TEST_F(ScriptsWindow, ErrorsPanelOpensOneScriptAtATime) {
  const std::string a = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60", b = "1c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61";
  state.section = ScriptsSection::Errors;
  // Toggles are numbered by row, but what is expanded is a script id. Rows 0 and 1 share script a,
  // so either opens a, and opening row 2 closes it in favour of b.
  state.script_errors = {{a, "A", "boom", 3}, {a, "A", "again", 0}, {b, "B", "bad", 1}};
  state.my_scripts[0].push_back({a, "A", "plot(close)", {}, {}, {}, 0});
  click("toggle:0");
  EXPECT_EQ(state.errors_panel.expanded_error, a);
  click("toggle:2");
  EXPECT_EQ(state.errors_panel.expanded_error, b);
  click("toggle:2");
  EXPECT_FALSE(state.errors_panel.expanded_error);
  click("toggle:1");
  click("disable");
  ASSERT_TRUE(state.requests.disable_script);
  EXPECT_EQ(state.requests.disable_script->to_string(), a);
  click("open");
  EXPECT_EQ(state.section, ScriptsSection::Editor);
  EXPECT_EQ(state.editor_source, "plot(close)");
  EXPECT_TRUE(state.requests.open_errored_script);
  // Opening the script moved to the editor, so the test has to return to the errors section for
  // its refresh button.
  click("nav:6");
  click("refresh_errors");
  EXPECT_TRUE(state.requests.fetch_script_errors);
}

TEST_F(ScriptsWindow, ConsentDialogs) {
  // The consent dialogs are drawn even while the Scripts window itself is closed.
  state.open = false;
  state.consent.disclaimer_open = true;
  click("accept");
  EXPECT_TRUE(state.requests.consent_platform_disclaimer);
  EXPECT_FALSE(state.consent.disclaimer_open);

  state.consent.disclaimer_open = true;
  click("decline");
  EXPECT_TRUE(state.requests.quit_program) << "ends through the normal exit, not at once";

  state.consent.live_confirm_open = true;
  click("confirm_text");
  // The two trailing spaces are deliberate: the phrase must still match.
  type("I authorize Korvane to place real orders this session  ");
  click("enable_live");
  EXPECT_TRUE(state.requests.consent_auto_order_session);
  // The typed phrase is wiped on acceptance, so it is not already filled in when the dialog opens
  // again.
  EXPECT_TRUE(state.consent.confirm_text.empty());
  EXPECT_FALSE(state.consent.live_confirm_open);

  // White space at both ends is ignored, the no-break space included, while letter case, inner
  // spacing and every word must match exactly.
  EXPECT_TRUE(live_confirm_matches("\u00a0I authorize Korvane to place real orders this session\t"));
  EXPECT_FALSE(live_confirm_matches("i authorize Korvane to place real orders this session"));
  EXPECT_FALSE(live_confirm_matches("I authorize  Korvane to place real orders this session"));
  EXPECT_FALSE(live_confirm_matches("I authorize Acme to place real orders this session"));
}

TEST(ScriptsWindowFigures, SizesColoursAndTexts) {
  struct SizeCase {
    float w, h;
    bool narrow;
    float dw, dh;
  };
  // The narrow layout ends at a width of 720: 719 is narrow, 720 is not. A narrow window takes the
  // display less 16 each way, so 719 by 800 gives 703 by 784.
  for (const SizeCase& c :
       {SizeCase{700, 500, true, 684, 484}, SizeCase{1920, 1080, false, 1100, 720}, SizeCase{900, 500, false, 720, 420},
        SizeCase{720, 800, false, 720, 624}, SizeCase{719, 800, true, 703, 784}}) {
    const ScriptsWindowSize s = scripts_window_size(c.w, c.h);
    EXPECT_EQ(s.narrow, c.narrow) << c.w;
    EXPECT_FLOAT_EQ(s.default_w, c.dw) << c.w;
    EXPECT_FLOAT_EQ(s.default_h, c.dh) << c.w;
  }
  // A maximum of zero gives the coldest colour instead of a division by zero.
  EXPECT_EQ(profiler_heat_color(0, 0), (Rgb{40, 40, 60}));
  EXPECT_EQ(profiler_heat_color(1000, 1000), (Rgb{220, 80, 80}));
  // Halfway between the two ends, channel by channel: (40 + 220) / 2 = 130, (40 + 80) / 2 = 60,
  // (60 + 80) / 2 = 70.
  EXPECT_EQ(profiler_heat_color(500, 1000), (Rgb{130, 60, 70}));
  EXPECT_EQ(profiler_time_text(0), "");
  EXPECT_EQ(profiler_time_text(500), "500 µs");
  EXPECT_EQ(profiler_time_text(1000), "1.00 ms");
  // With both signs in the text the warning decides the colour, not the tick.
  EXPECT_EQ(eval_output_color("⚠ x\n✓ y"), (Rgb{255, 220, 130}));
  EXPECT_EQ(eval_output_color("❌ no"), (Rgb{255, 130, 130}));
  EXPECT_EQ(eval_output_color("ok"), (Rgb{160, 220, 160}));
  EXPECT_EQ(auto_order_status_color("filled"), (Rgb{80, 200, 120}));
  // Status names are matched by exact case, so this one does not get the colour of a filled order.
  EXPECT_EQ(auto_order_status_color("Filled"), (Rgb{220, 200, 80}));
  EXPECT_EQ(auto_order_status_color("lost"), (Rgb{220, 80, 80}));
  EXPECT_EQ(auto_order_status_color("cancelled"), (Rgb{180, 180, 180}));
  // Part seconds are cut off, not rounded: 5999 ms is 5 whole seconds.
  EXPECT_EQ(format_log_time(5999), "00:00:05");
  EXPECT_EQ(scripts_ui_text(0, ui::Language::English), "Script Editor");
  EXPECT_EQ(scripts_ui_text(48, ui::Language::German), "Verstanden");
  EXPECT_EQ(scripts_ui_text(49, ui::Language::English), "");
}

}  // namespace
}  // namespace korvane::scripts
