// Hotkeys through the frame update: real key events of the headless GUI, every action of the
// bindings with the state it starts from and the state it leaves, the frames in which nothing
// may run (a capture, a text field with focus, key repeats), a rebinding made by capture, and
// the quick market orders placed through the order step.
#include <functional>
#include <utility>

#include "app_fixture.h"
#include "korvane-app/app/hotkeys.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-core/kit/json_reader.h"

namespace korvane::app {
namespace {

using shell::Key;
using shell::KeyMods;
using windows::KeyAction;
using namespace std::chrono_literals;

// Chart 3 exists but no tab of the start-up workspace shows it: the panel does not redraw it, so
// what a hotkey left in its viewport is what the test reads.
constexpr ChartId kTarget = 3;
const KeyMods kCtrl{.ctrl = true}, kAlt{.alt = true}, kCtrlShift{.ctrl = true, .shift = true};

// Each test starts with an App that has already run one frame in the headless GUI. A test then
// sets state directly, sends key events and runs the frame that handles them, and reads the result
// from the App.
class Hotkeys : public testing::AppFixture {
 public:  // the action table's steps take the fixture
  // Looked up on every call, because the table test replaces the App between its cases and a
  // reference kept across that would dangle.
  App& app() { return *app_; }
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    start_gui();
    run_frame();
  }
  // at() throws when the chart is missing, where operator[] would quietly create an empty one and
  // let a test pass on it.
  chart::ChartWindowState& target() { return app().charts.windows.at(kTarget); }
  // The active chart is held in two places, and both are set together so that they cannot disagree
  // about the target.
  void make_target_active() { app().charts.active_chart = app().workspaces.active_chart = kTarget; }
  // As the chart leaves it when the pointer was over its plot in the frame before the key.
  void pointer_over_target() {
    // A frame number means something only within its own ImGui context, so the two are stamped
    // together. The stamp holds the number of the frame just finished; the next press runs the
    // following frame, where it is one frame old and still counts. Another frame in between makes
    // it too old.
    target().drawing_ui.pointer_over_context = ImGui::GetCurrentContext();
    target().drawing_ui.pointer_over_frame = ImGui::GetFrameCount();
  }
  // One frame with these key events.
  void keys(std::initializer_list<shell::KeyEvent> events) {
    // The events are all queued before the single frame runs, so that one frame sees them together
    // and in this order.
    for (const shell::KeyEvent& e : events) gui_->key_event(e);
    run_frame();
  }
  // The two flags mean pressed and not a repeat. No release is sent; two calls in a row with the
  // same key are still two presses, as the tests that press a chord twice rely on.
  void press(Key k, KeyMods m = {}) { keys({{k, true, false, m}}); }
  // Only ever adds: with one tab, add_tabs(3) appends Tab 2 and Tab 3, and with three or more it
  // does nothing. Each new tab takes its own workspace id, which is what the fullscreen state
  // refers to.
  void add_tabs(std::size_t n) {
    auto& ws = app().workspaces.model;
    while (ws.tabs.size() < n)
      ws.tabs.push_back({"Tab " + std::to_string(ws.tabs.size() + 1),
                         workspaces::default_trading_layout(),
                         false,
                         {},
                         ws.take_workspace_id()});
  }
  // Visibility is worked out from the test clock at the moment of the call, so advancing the clock
  // is enough to make a notice expire; no frame has to run. A null line becomes an empty string.
  std::string status() const {
    const std::string* s = visible_status_line(app_->ui, clock_->now_mono());
    return s ? *s : std::string();
  }
  // Counts in the dock of the active workspace only; panels of other tabs are not seen. The
  // comparison adds 1 for a match and 0 otherwise.
  std::size_t tabs_of(docking::PanelKind kind) {
    std::size_t n = 0;
    for (const docking::PanelId& p : docking::all_tabs(app().workspaces.model.active_tab()->dock)) n += p.kind == kind;
    return n;
  }
};

// The id is assigned here because a selection names a shape by id, not by its place in the list,
// so two lines in one chart must be distinguishable.
drawing::Shape hline(float price) {
  drawing::HorizontalLine h;
  h.price = price;
  drawing::Shape shape{h};
  drawing::assign_new_shape_id(shape);
  return shape;
}

// Every action: the chord (default bindings unless the case binds one), what the App looks
// like before, and what the action must have changed.
TEST_F(Hotkeys, EveryActionRunsFromItsChord) {
  struct Case {
    const char* name;
    Key key;
    KeyMods mods;
    // May be null for a case that needs no preparation. The after step is called without a check,
    // so it must be set.
    std::function<void(Hotkeys&)> before;
    std::function<void(Hotkeys&)> after;
  };
  // The return type is written out because a lambda without it would return a copy, and the before
  // steps would change that copy instead of the chart.
  auto viewport = [](Hotkeys& t) -> chart::ChartViewport& { return t.target().view.viewport; };
  // The starting numbers fit together: 800 points at 8 per bar are 100 bars, plus 2 makes the 102
  // visible. Auto-scroll starts on so that a case can show that its action turned it off.
  auto zoomable = [&](Hotkeys& t) {
    t.make_target_active();
    chart::ChartViewport& v = viewport(t);
    v.width = 800;
    v.bar_spacing = 8;
    v.visible_count = 102;
    v.total = 500;
    v.first_index = 300;
    v.frac_offset = 0;
    t.target().view.auto_scroll = true;
  };
  auto tool_of_every_chart = [](Hotkeys& t, drawing::DrawingTool tool) {
    for (const auto& [id, w] : t.app().charts.windows) EXPECT_EQ(w.drawings.tool, tool) << "chart " << id;
  };
  auto with_tool = [](drawing::ShapeKind k) {
    // The kind is captured by value, since this inner function runs long after with_tool has
    // returned.
    return [k](Hotkeys& t) {
      for (const auto& [id, w] : t.app().charts.windows)
        EXPECT_EQ(w.drawings.tool, drawing::tool_for_kind(k)) << "chart " << id;
    };
  };
  // Two lines with the second selected. The pointer is stamped here, as late as possible, because
  // the loop presses the key in the very next frame and the stamp lasts no longer than that.
  auto selected_line = [](Hotkeys& t) {
    t.make_target_active();
    t.pointer_over_target();
    t.target().drawings.shapes = {hline(1), hline(2)};
    t.target().drawings.selected = drawing::shape_id(t.target().drawings.shapes[1]);
  };
  auto one_line_left = [](Hotkeys& t) { EXPECT_EQ(t.target().drawings.shapes.size(), 1u); };
  auto three_tabs_at = [](std::size_t active) {
    return [active](Hotkeys& t) {
      t.add_tabs(3);
      t.app().workspaces.model.active = active;
    };
  };
  auto active_tab_is = [](std::size_t want) {
    return [want](Hotkeys& t) { EXPECT_EQ(t.app().workspaces.model.active, want); };
  };

  // The cases do not build on each other: the loop makes a new App for each, so a binding, tab or
  // order from one is gone in the next. Their order is free.
  const std::vector<Case> cases = {
      {"+ zooms in by 1.25 around the middle",
       Key::Plus,
       {},
       zoomable,
       [&](Hotkeys& t) {
         const chart::ChartViewport& v = viewport(t);
         EXPECT_FLOAT_EQ(v.bar_spacing, 10.0f);
         // The width in bars at the new spacing, with the same two extra: 800 / 10 + 2 = 82.
         EXPECT_EQ(v.visible_count, 82u);
         // 300 + 408 / 8 - 408 / 10, the anchor 102 * 8 / 2 = 408 points
         EXPECT_EQ(v.first_index, 310u);
         // The new left edge is 300 + 51 - 40.8 = 310.2, stored as the whole bar 310 and this
         // fraction. The tolerance allows for rounding, as 0.2 has no exact binary form.
         EXPECT_NEAR(v.frac_offset, 0.2, 1e-9);
         EXPECT_FALSE(t.target().view.auto_scroll);
       }},
      {"= zooms in too",
       Key::Equals,
       {},
       zoomable,
       [&](Hotkeys& t) { EXPECT_FLOAT_EQ(viewport(t).bar_spacing, 10.0f); }},
      {"+ at 512 stays at 512",
       Key::Plus,
       {},
       [&](Hotkeys& t) {
         zoomable(t);
         // Already at the upper limit: another step would give 512 * 1.25 = 640. The zoom-out case
         // at 1 does the same at the lower limit, where 1 * 0.8 would give 0.8.
         viewport(t).bar_spacing = 512;
       },
       [&](Hotkeys& t) { EXPECT_FLOAT_EQ(viewport(t).bar_spacing, 512.0f); }},
      {"- zooms out by 0.8",
       Key::Minus,
       {},
       zoomable,
       [&](Hotkeys& t) {
         EXPECT_FLOAT_EQ(viewport(t).bar_spacing, 6.4f);
         EXPECT_FALSE(t.target().view.auto_scroll);
       }},
      {"- at 1 stays at 1",
       Key::Minus,
       {},
       [&](Hotkeys& t) {
         zoomable(t);
         viewport(t).bar_spacing = 1;
       },
       [&](Hotkeys& t) { EXPECT_FLOAT_EQ(viewport(t).bar_spacing, 1.0f); }},
      {"F fits the price axis",
       Key::F,
       {},
       [&](Hotkeys& t) {
         zoomable(t);
         viewport(t).auto_scale = false;
       },
       [&](Hotkeys& t) { EXPECT_TRUE(viewport(t).auto_scale); }},
      {"End scrolls to the newest bar and follows",
       Key::End,
       {},
       [&](Hotkeys& t) {
         zoomable(t);
         viewport(t).frac_offset = 0.5;
         t.target().view.auto_scroll = false;
       },
       [&](Hotkeys& t) {
         // The view ends 20 bars past the newest one: 500 + 20 - 102 = 418. The fraction is
         // dropped as well, whereas Home keeps it.
         EXPECT_EQ(viewport(t).first_index, 500u + 20 - 102);
         EXPECT_EQ(viewport(t).frac_offset, 0.0);
         EXPECT_TRUE(t.target().view.auto_scroll);
       }},
      {"Home goes to the oldest bar, keeps the fraction and stops following",
       Key::Home,
       {},
       [&](Hotkeys& t) {
         zoomable(t);
         viewport(t).frac_offset = 0.5;
       },
       [&](Hotkeys& t) {
         EXPECT_EQ(viewport(t).first_index, 0u);
         EXPECT_EQ(viewport(t).frac_offset, 0.5);
         EXPECT_FALSE(t.target().view.auto_scroll);
       }},
      {"Esc arms Select on every chart",
       Key::Escape,
       {},
       [](Hotkeys& t) {
         // Set on each chart first, so the case does not lean on whichever tool start-up left
         // armed.
         for (auto& [id, w] : t.app().charts.windows) w.drawings.tool = 5;
       },
       [&](Hotkeys& t) { tool_of_every_chart(t, drawing::kSelectTool); }},
      {"T arms the trend line", Key::T, {}, nullptr, with_tool(drawing::ShapeKind::TrendLine)},
      {"H arms the horizontal line", Key::H, {}, nullptr, with_tool(drawing::ShapeKind::HorizontalLine)},
      {"V arms the vertical line", Key::V, {}, nullptr, with_tool(drawing::ShapeKind::VerticalLine)},
      {"R arms the rectangle", Key::R, {}, nullptr, with_tool(drawing::ShapeKind::Rectangle)},
      {"Alt+F arms the Fibonacci retracement", Key::F, kAlt, nullptr, with_tool(drawing::ShapeKind::FibRetracement)},
      {"Delete removes the selected drawing", Key::Delete, {}, selected_line, one_line_left},
      {"Backspace removes it too", Key::Backspace, {}, selected_line, one_line_left},
      {"Ctrl+Z undoes", Key::Z, kCtrl,
       [](Hotkeys& t) {
         t.make_target_active();
         t.pointer_over_target();
         // The undo entry is taken before the change, so it holds the empty list. Undoing brings
         // that back and moves the one line to the redo stack.
         drawing::push_drawing_undo(t.target().drawings);
         t.target().drawings.shapes = {hline(1)};
       },
       [](Hotkeys& t) {
         EXPECT_TRUE(t.target().drawings.shapes.empty());
         EXPECT_EQ(t.target().drawings.redo_stack.size(), 1u);
       }},
      {"Ctrl+Shift+Z redoes, and does not undo", Key::Z, kCtrlShift,
       [](Hotkeys& t) {
         t.make_target_active();
         t.pointer_over_target();
         drawing::DrawingState& d = t.target().drawings;
         d.shapes = {hline(1)};
         drawing::push_drawing_undo(d);
         d.shapes = {hline(1), hline(2)};
         // Only a redo can now bring the count to two. Had the chord been taken for plain Ctrl+Z,
         // the second line would stay away.
         drawing::drawing_undo(d);  // one line, and the two lines to redo
       },
       [](Hotkeys& t) { EXPECT_EQ(t.target().drawings.shapes.size(), 2u); }},
      {"a bound Ctrl+X clears every drawing", Key::X, kCtrl,
       [](Hotkeys& t) {
         t.make_target_active();
         t.pointer_over_target();
         // Goes into the bindings of this case's App, so the chord is gone again once the loop
         // builds the next one.
         t.app().chrome.shortcuts.bindings.push_back(
             {{*windows::key_from_stored_name("X"), windows::mods::CTRL}, KeyAction::DrawingClearAll});
         t.target().drawings.shapes = {hline(1), hline(2)};
       },
       [](Hotkeys& t) {
         EXPECT_TRUE(t.target().drawings.shapes.empty());
         EXPECT_TRUE(t.target().drawings_changed);
       }},
      {"Ctrl+Tab from the last workspace goes to the first", Key::Tab, kCtrl, three_tabs_at(2), active_tab_is(0)},
      {"Ctrl+Shift+Tab from the first goes to the last", Key::Tab, kCtrlShift, three_tabs_at(0), active_tab_is(2)},
      {"1 selects the first workspace", Key::Num1, {}, three_tabs_at(2), active_tab_is(0)},
      {"2 selects the second", Key::Num2, {}, three_tabs_at(0), active_tab_is(1)},
      {"3 selects the third", Key::Num3, {}, three_tabs_at(0), active_tab_is(2)},
      {"4 with three workspaces does nothing", Key::Num4, {}, three_tabs_at(1), active_tab_is(1)},
      {"5 likewise", Key::Num5, {}, three_tabs_at(1), active_tab_is(1)},
      {"F11 makes the target chart fullscreen in the active workspace",
       Key::F11,
       {},
       [](Hotkeys& t) { t.make_target_active(); },
       [](Hotkeys& t) {
         const workspaces::FullscreenState& fs = t.app().workspaces.fullscreen;
         EXPECT_EQ(fs.panel, docking::chart_panel(kTarget));
         EXPECT_EQ(fs.workspace, t.app().workspaces.model.active_tab()->id);
       }},
      {"F11 again leaves fullscreen",
       Key::F11,
       {},
       [](Hotkeys& t) {
         // Written directly, not reached by a first F11, so this case tests leaving alone. Panel
         // and workspace id belong together and must both be cleared.
         t.app().workspaces.fullscreen.panel = docking::chart_panel(1);
         t.app().workspaces.fullscreen.workspace = t.app().workspaces.model.active_tab()->id;
       },
       [](Hotkeys& t) {
         EXPECT_TRUE(t.app().workspaces.fullscreen.panel.is_none());
         EXPECT_FALSE(t.app().workspaces.fullscreen.workspace);
       }},
      {"Ctrl+W closes the last clicked panel", Key::W, kCtrl,
       [](Hotkeys& t) {
         // A failing ASSERT returns only from this lambda; the key press and the after step still
         // run. It guards the starting point, as a layout without a Tape panel would make the
         // check for zero panels pass with nothing closed.
         ASSERT_EQ(t.tabs_of(docking::PanelKind::Tape), 1u);
         t.app().workspaces.last_clicked_panel = docking::panel(docking::PanelKind::Tape, 0);
       },
       [](Hotkeys& t) {
         EXPECT_EQ(t.tabs_of(docking::PanelKind::Tape), 0u);
         // Closing leaves the record of the last click as it was, so it now names a panel that is
         // no longer in the dock.
         EXPECT_EQ(t.app().workspaces.last_clicked_panel, docking::panel(docking::PanelKind::Tape, 0));
       }},
      {"Ctrl+Shift+C cancels every working order", Key::C, kCtrlShift,
       [](Hotkeys& t) {
         trading::SimOrder o = trading::new_order("BTC", trading::Side::Buy, 1);
         o.order_type = trading::OrderType::Limit;
         // A buy limit this low is not filled while the market is above 1, so it stays working
         // until the key cancels it.
         o.price = 1;
         ASSERT_TRUE(trading::submit_order(t.app().paper.account, o));
       },
       [](Hotkeys& t) {
         EXPECT_EQ(t.status(), "Cancelled 1 working order(s).");
         for (const trading::SimOrder& o : t.app().paper.account.orders) EXPECT_FALSE(trading::is_working(o.status));
       }},
      {"Ctrl+K opens a Watchlist in the first leaf", Key::K, kCtrl, nullptr,
       [](Hotkeys& t) {
         EXPECT_EQ(t.tabs_of(docking::PanelKind::Watchlist), 1u);
         // The escapes are the UTF-8 bytes of a dash. A hex escape swallows every hex digit that
         // follows it, so the space after it matters: a letter from a to f directly behind would
         // become part of the number.
         EXPECT_EQ(t.status(), "Opened Watchlist \xE2\x80\x94 click + Add Symbol to search.");
       }},
      {"Alt+A opens the Alerts panel", Key::A, kAlt, nullptr,
       [](Hotkeys& t) {
         EXPECT_EQ(t.tabs_of(docking::PanelKind::Alerts), 1u);
         EXPECT_EQ(t.status(), "");
       }},
      {"Ctrl+, opens the keyboard shortcuts window", Key::Comma, kCtrl, nullptr,
       [](Hotkeys& t) { EXPECT_TRUE(t.app().chrome.shortcuts.open); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once for this test and will run TearDown once at its
    // end. Tearing down first and setting up again keeps the two paired through all the cases.
    TearDown();
    SetUp();
    if (c.before) c.before(*this);
    // No frame may run between the before step and this press, or the pointer stamp would be out
    // of date and the drawing cases would do nothing.
    press(c.key, c.mods);
    c.after(*this);
  }
}

TEST_F(Hotkeys, ChartActionsWithoutAChartDoNothing) {
  // From here on target() would throw, so the checks read only the workspace state and the status
  // line.
  app().charts.windows.clear();
  for (Key k : {Key::Plus, Key::Minus, Key::F, Key::End, Key::Home, Key::Delete, Key::F11}) press(k);
  press(Key::Z, kCtrl);
  EXPECT_TRUE(app().workspaces.fullscreen.panel.is_none());
  EXPECT_EQ(status(), "");
}

// The drawing keys act on the target chart only while the pointer is over its plot: off it (or
// over it two frames ago) Delete, Ctrl+Z and a bound clear-all change nothing.
TEST_F(Hotkeys, DrawingKeysWithThePointerOffTheChartDoNothing) {
  make_target_active();
  app().chrome.shortcuts.bindings.push_back(
      {{*windows::key_from_stored_name("X"), windows::mods::CTRL}, KeyAction::DrawingClearAll});
  drawing::DrawingState& d = target().drawings;
  // Each action would leave its own count: Delete one line, undo one line, clear-all none. Two
  // lines after all three presses show that none of them ran.
  d.shapes = {hline(1)};
  drawing::push_drawing_undo(d);
  d.shapes = {hline(1), hline(2)};
  d.selected = drawing::shape_id(d.shapes[1]);
  press(Key::Delete);
  press(Key::Z, kCtrl);
  press(Key::X, kCtrl);
  EXPECT_EQ(target().drawings.shapes.size(), 2u);
  pointer_over_target();
  // Uses up the one frame the stamp is good for: stamped in frame N, the key is handled in N + 2.
  // Without this call, as in the last press below, it is N + 1 and the line is deleted.
  run_frame();
  press(Key::Delete);
  EXPECT_EQ(target().drawings.shapes.size(), 2u) << "the pointer left the chart a frame ago";
  pointer_over_target();
  press(Key::Delete);
  EXPECT_EQ(target().drawings.shapes.size(), 1u);
}

TEST_F(Hotkeys, ControlKTwiceOpensConsecutiveWatchlists) {
  // Read before the presses, since each new panel takes the current number and moves it on by one.
  const std::uint32_t first = app().workspaces.model.next_panel_instance;
  press(Key::K, kCtrl);
  press(Key::K, kCtrl);
  std::vector<std::uint32_t> instances;
  for (const docking::PanelId& p : docking::all_tabs(app().workspaces.model.active_tab()->dock))
    if (p.kind == docking::PanelKind::Watchlist) instances.push_back(p.instance);
  EXPECT_EQ(instances, (std::vector<std::uint32_t>{first, first + 1}));
}

TEST_F(Hotkeys, RepeatsAndUnmatchedFlagsRunNothingAndOnlyTheFirstPressOfAFrameRuns) {
  add_tabs(3);
  keys({{Key::Num2, true, true, {}}});  // a key held down
  EXPECT_EQ(app().workspaces.model.active, 0u);
  press(Key::Num2, kCtrl);  // no binding has Ctrl+2
  EXPECT_EQ(app().workspaces.model.active, 0u);
  // The release and the unbound Insert are passed over without using up the frame's one action.
  // Num3 is the first press that matches and selects index 2; had the Num2 after it run too, the
  // result would be 1.
  keys({{Key::Num2, false, false, {}},
        {Key::Insert, true, false, {}},
        {Key::Num3, true, false, {}},
        {Key::Num2, true, false, {}}});
  EXPECT_EQ(app().workspaces.model.active, 2u);
}

TEST_F(Hotkeys, NothingRunsWhileATextFieldHasFocus) {
  add_tabs(2);
  char text[32] = "";
  bool focus = true;
  bool editing = false;
  // Does the work of run_frame by hand, because the field has to be drawn in the same GUI frame as
  // the App. The App updates before the field is drawn, so it goes by the focus the field had
  // gained earlier.
  auto frame_with_field = [&] {
    clock_->advance(16ms);
    FrameContext frame(gui_->ctx(), clock_->now_mono());
    gui_->run_frame([&] {
      app_update(app(), frame);
      ImGui::SetNextWindowPos(ImVec2(700, 400));
      ImGui::Begin("field", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      // Asks for the focus in the first frame only. ImGui grants such a request in a later frame,
      // which is why two frames run before the field is expected to be active.
      if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##text", text, sizeof text);
      editing = ImGui::IsItemActive();
      ImGui::End();
    });
  };
  frame_with_field();
  frame_with_field();
  ASSERT_TRUE(editing);
  // Only queues the key. The fixture's own press would also run a frame without the field in it.
  gui_->press(Key::Num2);
  frame_with_field();
  EXPECT_EQ(app().workspaces.model.active, 0u) << "typing 2 into a field switched workspaces";

  // Without the field (gone for a frame, so it lost the focus): 2 selects the second workspace.
  run_frame();
  run_frame();
  gui_->press(Key::Num2);
  run_frame();
  EXPECT_EQ(app().workspaces.model.active, 1u);
}

// A chord captured in the shortcuts window runs nothing in its own frame and runs its new
// action afterwards; a chord it took from another action no longer runs that one.
TEST_F(Hotkeys, ACapturedChordRunsItsNewAction) {
  make_target_active();
  target().view.viewport.bar_spacing = 8;
  target().view.viewport.total = 500;
  drawing::push_drawing_undo(target().drawings);
  target().drawings.shapes = {hline(1)};
  // The next chord is taken as the binding, so the first Ctrl+Z below binds and only the second
  // one acts.
  app().chrome.shortcuts.capture = KeyAction::ChartZoomOut;  // what the row's Bind click sets
  press(Key::Z, kCtrl);
  EXPECT_EQ(app().chrome.shortcuts.status, "Ctrl+Z bound to Chart: Zoom out \xE2\x80\x94 overwrote Drawing: Undo.");
  EXPECT_FLOAT_EQ(target().view.viewport.bar_spacing, 8.0f);
  EXPECT_EQ(target().drawings.shapes.size(), 1u);

  press(Key::Z, kCtrl);
  // One step from 8: 8 * 0.8 = 6.4. Had the capturing press zoomed as well, it would be 5.12.
  EXPECT_FLOAT_EQ(target().view.viewport.bar_spacing, 6.4f);
  EXPECT_EQ(target().drawings.shapes.size(), 1u) << "Ctrl+Z still undid";

  // Plain Escape ends a capture and, in the same frame, runs what plain Escape is bound to.
  target().drawings.tool = 5;
  app().chrome.shortcuts.capture = KeyAction::DrawingClearAll;
  press(Key::Escape);
  EXPECT_FALSE(app().chrome.shortcuts.capture);
  EXPECT_EQ(target().drawings.tool, drawing::kSelectTool);
}

// Bound to Ctrl+B in the shortcuts window, a buy goes through the order step like a ticket's:
// one market order, filled at the last price, and the status line says so.
TEST_F(Hotkeys, QuickMarketOrdersThroughTheOrderStep) {
  make_target_active();
  // A copy, because the chart's symbol is replaced further down while the texts still need this
  // one.
  const std::string symbol = target().view.symbol;
  // A market order needs a last price for its symbol; the ZZZUSDT order below is refused for lack
  // of one.
  app().paper.account.last_prices[symbol] = 50'000;
  app().chrome.shortcuts.capture = KeyAction::BuyMarket;
  press(Key::B, kCtrl);
  // The first Ctrl+B was used up by the capture, so it must not have placed an order.
  EXPECT_TRUE(app().paper.account.orders.empty());

  press(Key::B, kCtrl);
  ASSERT_EQ(app().paper.account.orders.size(), 1u);
  const trading::SimOrder& o = app().paper.account.orders[0];
  EXPECT_EQ(o.order_type, trading::OrderType::Market);
  EXPECT_EQ(o.side, trading::Side::Buy);
  EXPECT_EQ(o.quantity, 0.01);
  EXPECT_EQ(o.status, trading::OrderStatus::Filled);
  EXPECT_EQ(status(), "BUY 0.01 " + symbol + " @ market \xE2\x80\x94 placed.");
  // The notice dates from the frame of the press. It still shows at 3.9 s and is gone at exactly
  // 4.0 s, so the limit itself no longer counts as visible.
  clock_->advance(3900ms);
  EXPECT_NE(status(), "");
  clock_->advance(100ms);
  EXPECT_EQ(status(), "") << "the notice outlived 4 s";

  // No price for the symbol: the account refuses it, by its error's name.
  target().view.symbol = "ZZZUSDT";
  press(Key::S, kAlt);
  EXPECT_EQ(status(), "ZZZUSDT market order rejected: NoMarketPrice");

  // Blocked before any order is built.
  const std::size_t orders = app().paper.account.orders.size();
  windows::PersistedOrderBookSettings ob;
  // A negative quantity is blocked with the same text as zero.
  ob.default_qty = -1;
  app().workspaces.window_defaults[docking::PanelKind::OrderBook] = windows::orderbook_settings_to_value(ob);
  press(Key::B, kAlt);
  EXPECT_EQ(status(), "Quickfire blocked: default quantity is zero \xE2\x80\x94 set it in OB / DOM settings.");
  // The bad quantity is still in place, so the message about the missing chart shows that the
  // chart is looked for first.
  app().charts.windows.clear();
  press(Key::B, kAlt);
  EXPECT_EQ(status(), "No chart open \xE2\x80\x94 can't fire market order.");
  EXPECT_EQ(app().paper.account.orders.size(), orders);
}

// The quick orders order the default quantity the settings brought (the local file or the cloud row).
TEST_F(Hotkeys, QuickOrdersTakeTheDefaultQuantityOfTheSettings) {
  make_target_active();
  const std::string symbol = target().view.symbol;
  app().paper.account.last_prices[symbol] = 50'000;
  state::SettingsSnapshot snapshot;
  // The two values differ so that the result tells which was used: quick orders take the order
  // book's 0.5, not the 3 of the DOM.
  snapshot.default_qty = kit::parse_json(R"({"orderbook": 0.5, "dom": 3})").value();
  apply_cloud_settings(app(), std::move(snapshot));
  app().chrome.shortcuts.capture = KeyAction::SellMarket;
  // The first press binds the chord and the second sells, hence a single order.
  press(Key::S, kCtrl);
  press(Key::S, kCtrl);
  ASSERT_EQ(app().paper.account.orders.size(), 1u);
  EXPECT_EQ(app().paper.account.orders[0].quantity, 0.5);
  EXPECT_EQ(status(), "SELL 0.5 " + symbol + " @ market \xE2\x80\x94 placed.");
}

TEST(QuickOrderStatus, ShortestQuantity) {
  EXPECT_EQ(quick_order_status({1, trading::Side::Sell, 0.5, "BTCUSDT"}, std::nullopt),
            "SELL 0.5 BTCUSDT @ market \xE2\x80\x94 placed.");
  // A whole quantity is written without a decimal point or trailing zeros.
  EXPECT_EQ(quick_order_status({1, trading::Side::Buy, 2, "ETH"}, std::nullopt),
            "BUY 2 ETH @ market \xE2\x80\x94 placed.");
  // With an error the text names only the symbol and the error; side and quantity are left out.
  EXPECT_EQ(quick_order_status({1, trading::Side::Buy, 1, "ETH"}, trading::SimError::InsufficientFunds),
            "ETH market order rejected: InsufficientFunds");
}

}  // namespace
}  // namespace korvane::app
