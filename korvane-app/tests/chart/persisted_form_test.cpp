// The stored form a chart keeps for its saves: shared while nothing it was taken from changed,
// taken anew (to the byte the form chart_state_to_persisted gives) after any edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::chart {
namespace {

// Lets forms be compared by content, while comparing the pointers tells whether the form was taken
// anew.
std::string stored_text(const state::PersistedChartState& p) {
  auto v = state::persisted_chart_state_to_value(p);
  return v ? kit::to_json_text(*v) : "unwritable";
}

// Called anew for each edit so that edits do not add up. The edits need at least two drawings and
// one indicator in the sample.
ChartWindowState restored_chart() {
  ChartWindowState s = new_chart_window_state();
  apply_persisted_chart_state(s, state::testing::sample_chart(1, 3, 6));
  return s;
}

TEST(PersistedChartForm, KeptUntilWhatItWasTakenFromChanges) {
  // The anchor times edit captures this by reference, so it has to outlive the list of edits.
  const std::vector<std::int64_t> times = {1'700'000'000'000, 1'700'000'060'000, 1'700'000'120'000};
  // Each edit must alter the stored text as well as the state, because the loop also compares the
  // texts. An edit that leaves the stored form equal would fail here.
  const std::vector<std::pair<const char*, std::function<void(ChartWindowState&)>>> edits = {
      {"view record", [](ChartWindowState& s) { s.view.auto_scroll = !s.view.auto_scroll; }},
      {"symbol", [](ChartWindowState& s) { s.view.symbol = "ETHUSDT"; }},
      {"indicator", [](ChartWindowState& s) { s.view.layout.indicators.pop_back(); }},
      {"settings record", [](ChartWindowState& s) { s.show_legend = !s.show_legend; }},
      {"viewport", [](ChartWindowState& s) { s.view.viewport.auto_scale = !s.view.viewport.auto_scale; }},
      {"pane height", [](ChartWindowState& s) { s.view.pane_ui.osc_pane_h += 10.0f; }},
      {"edit time", [](ChartWindowState& s) { s.drawings_edited_at_ms += 1000.0; }},
      {"drawing added",
       [](ChartWindowState& s) { drawing::duplicate_drawing(s.drawings, drawing::shape_id(s.drawings.shapes[0])); }},
      {"drawing locked",
       [](ChartWindowState& s) {
         drawing::toggle_drawing_locked(s.drawings, drawing::shape_id(s.drawings.shapes[0]));
       }},
      {"drawing hidden",
       [](ChartWindowState& s) {
         drawing::toggle_drawing_hidden(s.drawings, drawing::shape_id(s.drawings.shapes[1]));
       }},
      {"anchor times", [&](ChartWindowState& s) { drawing::record_drawing_timestamps(s.drawings, times); }},
      {"other symbol's drawings",
       [](ChartWindowState& s) {
         drawing::DrawingSnapshot other;
         // The drawing is copied, so the chart's own drawings stay as they were and only the store
         // for other symbols changes.
         other.shapes = {s.drawings.shapes[0]};
         s.drawings_per_symbol.put("SOLUSDT", std::move(other));
       }},
      {"drawings copied from another chart",
       [](ChartWindowState& s) {
         // The other chart comes from the same sample, so the two sets of drawings start out
         // equal. The assignment must still be noticed as a change.
         ChartWindowState other = restored_chart();
         drawing::clear_all_drawings(other.drawings);
         s.drawings = other.drawings;
       }},
  };
  for (const auto& [what, edit] : edits) {
    ChartWindowState s = restored_chart();
    const auto first = persisted_chart_form(s);
    // Compares pointers: a second call must hand out the same object. Holding first also keeps it
    // alive, so a new form cannot reuse its address and pass for the old one.
    EXPECT_EQ(persisted_chart_form(s), first) << what << ": nothing changed";
    edit(s);
    const auto after = persisted_chart_form(s);
    EXPECT_NE(after, first) << what;
    // A fresh conversion is the reference, which catches a form that was renewed but missed part
    // of the edit.
    EXPECT_EQ(stored_text(*after), stored_text(chart_state_to_persisted(s))) << what;
    EXPECT_NE(stored_text(*after), stored_text(*first)) << what;
    EXPECT_EQ(persisted_chart_form(s), after) << what << ": kept again";
  }
}

TEST(PersistedChartForm, ACopyOfTheWindowSharesIt) {
  ChartWindowState s = restored_chart();
  const auto form = persisted_chart_form(s);
  // The copy is const and has never been asked for a form, so an equal pointer shows that the kept
  // form travels with the copied state.
  const ChartWindowState copy = s;
  EXPECT_EQ(persisted_chart_form(copy), form);
  // The form is immutable: editing the chart leaves a form already handed out as it was.
  const std::string before = stored_text(*form);
  // One edit to the view and one to the drawings, the two parts whose changes are tracked, before
  // the old form is read again.
  s.view.auto_scroll = !s.view.auto_scroll;
  drawing::clear_all_drawings(s.drawings);
  EXPECT_NE(persisted_chart_form(s), form);
  EXPECT_EQ(stored_text(*form), before);
}

}  // namespace
}  // namespace korvane::chart
