/*
 * Checks that a document which carries its charts as ready-made text writes the same bytes as the
 * whole snapshot written from value trees. document_of splits sample records into a snapshot
 * without live charts plus the chart and layout texts. Passing saved_texts() of one document into
 * the next call lets unchanged charts keep their text. The tests therefore compare both the bytes
 * of the result and which stored texts were taken over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "korvane-app/state/chart_texts.h"
#include "korvane-app/tests/drawing/samples.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::state {
namespace {

using testing::sample_records;
using testing::SampleRecords;
using testing::snapshot_from;

// The snapshot with its charts, live and in the saved layouts, taken out of the tree, as a save
// hands it to the file.
StateDocument document_of(SampleRecords r, const SavedTexts& kept = {}) {
  // The records come in by value, so emptying them here leaves the caller's copy whole. Only the
  // readable entries move out; set-aside charts stay in the bundle and reach the snapshot through
  // snapshot_from.
  auto charts = std::exchange(r.bundle.charts.entries, {});
  StateDocument doc{snapshot_from(r), {}, {}};
  // snapshot_from has just written the layouts into the snapshot as well. They are dropped here
  // because doc.layouts carries them, and r.layouts may be moved from only after that call.
  doc.snapshot.workspaces.reset();
  doc.charts = write_chart_texts(std::move(charts), kept.charts);
  doc.layouts = write_layout_texts(std::move(r.layouts), kept);
  return doc;
}

// Each case builds the same state twice, once as a plain snapshot and once as a document, and asks
// for equal bytes. The counts cover no charts, no layouts, and layouts without live charts.
TEST(ChartTexts, DocumentTextIsTheSnapshotText) {
  struct Case {
    const char* name;
    int charts;
    int layouts;
    bool set_aside;  // unreadable stored charts and layouts, one chart key also among the texts
    bool without_charts_member;
  };
  for (const Case& c :
       {Case{"none", 0, 0, false, false}, Case{"layouts without charts", 0, 3, false, false},
        Case{"some", 3, 2, false, false}, Case{"kept entries", 12, 4, true, false},
        Case{"kept entries, no layouts", 2, 0, true, false}, Case{"no charts member", 2, 2, false, true}}) {
    SCOPED_TRACE(c.name);
    SampleRecords r = sample_records(c.charts, 4, 6, c.layouts);
    if (c.set_aside) {
      r.bundle.charts.set_aside["7x"] = {kit::JsonValue("stored as it was"), "not a chart id"};
      // With 12 charts the key "3" names a live chart as well as this set-aside value; with 2
      // charts it is set aside alone. Both ways have to match what the plain snapshot writes.
      r.bundle.charts.set_aside["3"] = {kit::JsonValue(3), "overtaken"};
      r.layouts.set_aside.push_back({kit::JsonValue("a layout as it was"), "not a layout"});
      for (WorkspaceLayout& l : r.layouts.entries) {
        // The preset layout gets a charts member of set-aside charts alone.
        l.charts.set_aside["9y"] = {kit::JsonValue::array(), "not a chart id"};
        // The same clash inside a layout: the key of its first readable chart is set aside too.
        // The check for an empty map comes first because begin() of one must not be dereferenced.
        if (!l.charts.entries.empty()) l.charts.set_aside[l.charts.entries.begin()->first] = {kit::JsonValue(1), "old"};
      }
    }
    const std::string expected = write_settings_snapshot(snapshot_from(r));
    StateDocument doc = document_of(r);
    // Rebuilds the panel settings without their "charts" member. The writer then has to bring that
    // member in itself, at the place where the expected text has it.
    if (c.without_charts_member) {
      kit::JsonValue panel = kit::JsonValue::object();
      for (size_t i = 0; i < doc.snapshot.panel_settings->size(); ++i)
        if (doc.snapshot.panel_settings->keys()[i] != "charts")
          panel.set(doc.snapshot.panel_settings->keys()[i], doc.snapshot.panel_settings->items()[i]);
      doc.snapshot.panel_settings = std::move(panel);
    }
    EXPECT_EQ(write_state_document(doc), expected);
    // Moves the document away, so it comes after the text has been written.
    if (!c.without_charts_member) EXPECT_EQ(full_snapshot(std::move(doc)), snapshot_from(r));
  }
}

// A chart written straight to text gives the pretty bytes of its value tree at the levels the
// file writes charts at: drawings of every kind, every indicator here, escapes, odd numbers,
// nulls and the per-symbol store.
TEST(ChartTexts, ChartTextIsItsValueTreeText) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  PersistedChartState s = testing::sample_chart(7, 10, 4);
  // Quotes, a newline, a tab, a non-ASCII letter and a control character each test the string
  // escaping of the direct writer against that of the tree writer.
  s.symbol = "BINANCE:\"Q\"\n\t\u00e9\x1f";
  s.layout.active_template_name.reset();
  s.link_group.reset();
  s.layout.indicator_panes = {{1, kNaN}, {2, 0.1f}, {3, -0.0f}};
  s.vol_pane_h = kNaN;
  s.osc_pane_h = -std::numeric_limits<float>::infinity();
  s.footprint_tick_size = 1e-45f;
  // The lowest int64 and the highest uint64 would lose digits if either writer passed them through
  // a double.
  s.drawings_edited_at_ms = std::numeric_limits<int64_t>::min();
  s.visible_count = std::numeric_limits<uint64_t>::max();
  for (const drawing::Shape& shape : drawing::testing::all_samples()) s.drawings.push_back(shape);
  drawing::DrawingSnapshot other;
  other.shapes = drawing::testing::all_samples();
  other.hidden_ids = {drawing::testing::sample_id(5)};
  other.shape_timestamps = {{drawing::testing::sample_id(5), {1e300, std::nan(""), -0.0}}};
  s.drawings_per_symbol.put("A\\B", other);
  s.drawings_per_symbol.put("\u00e9TH", {});
  auto value = persisted_chart_state_to_value(s);
  ASSERT_TRUE(value);
  for (int level : {0, kLiveChartLevel, kLayoutChartLevel}) {
    SCOPED_TRACE(level);
    // Both buffers start with "x", which shows that the writers append to the text they are given
    // and do not clear it.
    std::string tree = "x";
    kit::write_json(tree, *value, kit::JsonStyle::Pretty, level);
    std::string text = "x";
    ASSERT_TRUE(write_persisted_chart_state_text(text, s, level));
    EXPECT_EQ(text, tree);
  }
}

// Saves the same records twice with a few edits between, then checks chart by chart whether the
// earlier text was kept or a new one made.
TEST(ChartTexts, OnlyChangedChartsAreWrittenAnew) {
  SampleRecords r = sample_records(4, 3, 5, 3);
  const StateDocument first = document_of(r);
  ASSERT_EQ(first.charts.size(), 4u);
  ASSERT_EQ(first.layouts->entries.size(), 3u);
  const ChartTexts& first_layout = first.layouts->entries[1].charts;
  // Two charts are needed in this layout: one is edited below, and the other has to keep its text
  // beside it.
  ASSERT_EQ(first_layout.size(), 2u);

  // One chart moved a drawing, another changed symbol, and one was closed; in the layouts one
  // chart changed symbol and one layout was renamed.
  auto& moved = r.bundle.charts.entries.at("2");
  // The edit replaces the drawing's id; std::visit reaches it whichever shape type the variant
  // holds.
  std::visit([](auto& shape) { shape.id = kit::Uuid{}; }, moved.drawings.front());
  r.bundle.charts.entries.at("3").symbol = "ETHUSDT";
  r.bundle.charts.entries.erase("4");
  WorkspaceLayout& edited = r.layouts.entries[1];
  const std::string edited_key = edited.charts.entries.begin()->first;
  edited.charts.entries.begin()->second.symbol = "SOLUSDT";
  r.layouts.entries[2].name = "Renamed";
  const StateDocument second = document_of(r, first.saved_texts());

  ASSERT_EQ(second.charts.size(), 3u);
  EXPECT_EQ(second.charts.at("1"), first.charts.at("1"));  // the very text kept
  // These two compare ->text, so the bytes themselves must differ, not merely the stored element.
  EXPECT_NE(second.charts.at("2")->text, first.charts.at("2")->text);
  EXPECT_NE(second.charts.at("3")->text, first.charts.at("3")->text);
  for (const auto& [key, text] : second.layouts->entries[1].charts) {
    if (key == edited_key)
      EXPECT_NE(text, first_layout.at(key));
    else
      EXPECT_EQ(text, first_layout.at(key)) << key;
  }
  // The charts of the renamed layout were not edited, yet none of their texts is taken over: kept
  // texts of a layout count only under its name.
  for (const auto& [key, text] : second.layouts->entries[2].charts)
    EXPECT_NE(text, first.layouts->entries[2].charts.at(key)) << "a layout of another name: " << key;
  const std::string text = write_state_document(second);
  EXPECT_EQ(text, write_settings_snapshot(snapshot_from(r)));
  // Read back and saved again, the same text.
  auto read = read_settings_snapshot(text);
  ASSERT_TRUE(read);
  auto bundle = read_panel_bundle(*read->panel_settings, testing::record_formats());
  ASSERT_TRUE(bundle);
  auto layouts = read_workspace_layouts(*read->workspaces);
  ASSERT_TRUE(layouts);
  r.bundle.charts = bundle->charts;
  r.layouts = std::move(*layouts);
  // Charts that went through text and back still have to give the bytes of the last save when its
  // texts are offered for reuse.
  EXPECT_EQ(write_state_document(document_of(r, second.saved_texts())), text);
}

TEST(ChartTexts, DrawingsUseOrderIsNotAChange) {
  SampleRecords r = sample_records(1, 0, 2, 1);
  PersistedChartState& chart = r.bundle.charts.entries.at("1");
  chart.drawings_per_symbol.put("AAA", {});
  chart.drawings_per_symbol.put("BBB", {});
  const StateDocument first = document_of(r);
  // touch() changes the order of use and nothing that is stored, so the earlier text is kept.
  // erase() below removes a stored symbol and must lead to a new text.
  chart.drawings_per_symbol.touch("AAA");
  EXPECT_EQ(document_of(r, first.saved_texts()).charts.at("1"), first.charts.at("1"));
  chart.drawings_per_symbol.erase("AAA");
  EXPECT_NE(document_of(r, first.saved_texts()).charts.at("1"), first.charts.at("1"));
}

}  // namespace
}  // namespace korvane::state
