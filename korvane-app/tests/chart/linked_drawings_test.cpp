// Drawings between linked charts: what a member of the same symbol receives (on its own bars),
// what other symbols and unchanged frames do not, no echo back, and what a joining chart adopts.
#include <gtest/gtest.h>

#include <map>

#include "korvane-app/chart/drawing_tools/linked_drawings.h"
#include "korvane-app/drawing/anchor_times.h"

namespace korvane::chart::drawing_tools {
namespace {

using namespace drawing;

constexpr std::int64_t kTen = 1'700'000'400'000;  // a bar's open time

std::shared_ptr<const market::CandleSeries> bars(std::int64_t step_ms, int n) {
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < n; ++i) market::candle_series_push(*s, {kTen + i * step_ms, 1, 2, 0.5f, 1.5f, 1});
  return s;
}

Shape trend(double x1, double x2) { return TrendLine{ShapeId::v4(), {x1, 10}, {x2, 20}, {}}; }

struct Charts {
  LinkGroupMembers members;
  std::map<std::uint32_t, ChartWindowState> windows;
  std::map<std::uint32_t, std::shared_ptr<const market::CandleSeries>> series;

  ChartWindowState& add(std::uint32_t id, std::string symbol, std::shared_ptr<const market::CandleSeries> s,
                        bool drawings_option = true) {
    ChartWindowState& w = windows[id];
    w.view.symbol = std::move(symbol);
    w.view.link_group = 1;
    w.view.sync_options.drawings = drawings_option;
    members[0].push_back(id);
    series[id] = std::move(s);
    return w;
  }
  LinkedDrawingsContext ctx() {
    return {&members,
            [this](std::uint32_t id) -> ChartWindowState* {
              auto it = windows.find(id);
              return it == windows.end() ? nullptr : &it->second;
            },
            [this](std::uint32_t id) { return series[id]; }};
  }
  // One frame of chart `id`, with `edit` standing for whatever the user did in it.
  std::size_t frame(std::uint32_t id, const std::function<void(ChartWindowState&)>& edit = {}) {
    ChartWindowState& w = windows.at(id);
    const LinkedDrawingsStart start = linked_drawings_frame_start(w, id, ctx());
    if (edit) edit(w);
    return linked_drawings_frame_end(w, id, start, series[id].get(), ctx());
  }
};

TEST(LinkedDrawings, SameSymbolMembersReceiveOnTheirOwnBarsOthersNothing) {
  Charts c;
  ChartWindowState& a = c.add(1, "BTC", bars(60'000, 30));
  ChartWindowState& b = c.add(2, "BTC", bars(300'000, 10));  // 5-minute bars
  ChartWindowState& other = c.add(3, "ETH", bars(60'000, 30));
  other.drawings.shapes.push_back(trend(1, 2));
  b.drawings.undo_stack.push_back({});

  EXPECT_EQ(c.frame(1), 0u) << "nothing changed";
  EXPECT_EQ(c.frame(1,
                    [](ChartWindowState& w) {
                      w.drawings.shapes.push_back(trend(3, 10));  // 10:03 and 10:10
                      mark_drawings_changed(w.drawings);
                    }),
            1u);
  ASSERT_EQ(b.drawings.shapes.size(), 1u);
  const auto& got = std::get<TrendLine>(b.drawings.shapes[0]);
  EXPECT_EQ(shape_id(b.drawings.shapes[0]), shape_id(a.drawings.shapes[0]));
  EXPECT_NEAR(got.p1.candle_idx, 0.6, 1e-9);  // the moment, not the index
  EXPECT_NEAR(got.p2.candle_idx, 2.0, 1e-9);
  EXPECT_TRUE(b.drawings.undo_stack.empty());  // a load cannot be undone
  EXPECT_TRUE(b.drawings_changed);
  ASSERT_EQ(other.drawings.shapes.size(), 1u);  // another symbol keeps its own
  EXPECT_EQ(std::get<TrendLine>(other.drawings.shapes[0]).p1.candle_idx, 1.0);

  // No echo: the receiver's next frame sees no change of its own.
  EXPECT_EQ(c.frame(2), 0u);
  // Lock and hide count as changes; so do drawings replaced as a whole.
  EXPECT_EQ(c.frame(1, [](ChartWindowState& w) { toggle_drawing_locked(w.drawings, shape_id(w.drawings.shapes[0])); }),
            1u);
  EXPECT_EQ(b.drawings.locked_ids.size(), 1u);
  a.data.drawings_dirty = true;
  EXPECT_EQ(c.frame(1), 1u);
  EXPECT_FALSE(a.data.drawings_dirty);
  // The receiver edits too: it sends with its own option.
  EXPECT_EQ(c.frame(2, [](ChartWindowState& w) { delete_drawing(w.drawings, shape_id(w.drawings.shapes[0])); }), 1u);
  EXPECT_TRUE(a.drawings.shapes.empty());
}

TEST(LinkedDrawings, OptionOffOrNoGroupSendsNothingButClearsTheDirtyFlag) {
  Charts c;
  ChartWindowState& a = c.add(1, "BTC", bars(60'000, 30), false);
  ChartWindowState& b = c.add(2, "BTC", bars(60'000, 30));
  auto add_line = [](ChartWindowState& w) {
    w.drawings.shapes.push_back(trend(1, 2));
    mark_drawings_changed(w.drawings);
  };
  a.data.drawings_dirty = true;
  EXPECT_EQ(c.frame(1, add_line), 0u);
  EXPECT_FALSE(a.data.drawings_dirty);
  EXPECT_TRUE(b.drawings.shapes.empty());
  a.view.sync_options.drawings = true;
  a.view.link_group.reset();
  EXPECT_EQ(c.frame(1, add_line), 0u);
  EXPECT_TRUE(b.drawings.shapes.empty());
  // A member switched to this symbol but not yet drawn still holds its old symbol's drawings.
  b.drawing_ui.last_symbol = "ETH";
  EXPECT_EQ(c.frame(1, add_line), 0u);
  EXPECT_TRUE(b.drawings.shapes.empty());
  b.drawing_ui.last_symbol = "BTC";
  // A member that was closed meanwhile is skipped.
  a.view.link_group = 1;
  c.members[0].push_back(9);
  EXPECT_EQ(c.frame(1, add_line), 1u);
  EXPECT_EQ(b.drawings.shapes.size(), 4u);
}

TEST(LinkedDrawings, JoiningAdoptsTheFirstOtherMembersDrawingsWhateverTheOptions) {
  Charts c;
  ChartWindowState& a = c.add(1, "BTC", bars(60'000, 30), false);
  a.drawings.shapes.push_back(trend(3, 4));
  record_drawing_timestamps(a.drawings, c.series[1]->time);
  ChartWindowState& j = c.windows[5];
  j.view.symbol = "BTC";
  j.view.sync_options.drawings = false;
  j.drawings.shapes.push_back(trend(7, 8));
  c.series[5] = bars(300'000, 10);
  j.view.pending_link_group = std::optional<std::uint8_t>(1);

  LinkContext view_link{&c.members, [&](std::uint32_t id) -> ChartViewState* { return &c.windows.at(id).view; },
                        nullptr};
  const LinkedDrawingsStart start = linked_drawings_frame_start(j, 5, c.ctx());
  EXPECT_FALSE(apply_link_group_change(j.view, 5, view_link));  // what the panel does in the frame
  EXPECT_EQ(linked_drawings_frame_end(j, 5, start, c.series[5].get(), c.ctx()), 0u);  // nothing sent back
  ASSERT_EQ(j.drawings.shapes.size(), 1u);
  EXPECT_EQ(shape_id(j.drawings.shapes[0]), shape_id(a.drawings.shapes[0]));
  EXPECT_NEAR(std::get<TrendLine>(j.drawings.shapes[0]).p1.candle_idx, 0.6, 1e-9);

  // Alone in a group: nothing to adopt, the chart keeps its own drawings.
  ChartWindowState& k = c.windows[6];
  k.drawings.shapes.push_back(trend(1, 2));
  k.view.pending_link_group = std::optional<std::uint8_t>(4);
  const LinkedDrawingsStart alone = linked_drawings_frame_start(k, 6, c.ctx());
  EXPECT_FALSE(alone.adopt);
  apply_link_group_change(k.view, 6, view_link);
  linked_drawings_frame_end(k, 6, alone, nullptr, c.ctx());
  EXPECT_EQ(k.drawings.shapes.size(), 1u);

  // On another symbol: the group's symbol comes as a pending change and the drawings stay.
  ChartWindowState& s = c.windows[7];
  s.view.symbol = "SOL";
  s.drawings.shapes.push_back(trend(5, 6));
  const ShapeId own = shape_id(s.drawings.shapes[0]);
  s.view.pending_link_group = std::optional<std::uint8_t>(1);
  const LinkedDrawingsStart other = linked_drawings_frame_start(s, 7, c.ctx());
  EXPECT_EQ(apply_link_group_change(s.view, 7, view_link), std::optional<std::string>("BTC"));
  EXPECT_EQ(s.view.symbol, "SOL");
  linked_drawings_frame_end(s, 7, other, c.series[5].get(), c.ctx());
  ASSERT_EQ(s.drawings.shapes.size(), 1u);
  EXPECT_EQ(shape_id(s.drawings.shapes[0]), own);
}

// A sender still on its start-up series (a hole of years before its live bar) sends the moments
// it recorded; a receiver in that state keeps them for its real series.
TEST(LinkedDrawings, ASeriesWithAHoleNeitherTakesNorGivesMoments) {
  Charts c;
  auto holed = std::make_shared<market::CandleSeries>(*bars(60'000, 30));
  market::candle_series_push(*holed, {kTen + 400LL * 24 * 3600 * 1000, 1, 2, 0.5f, 1.5f, 1});
  ChartWindowState& a = c.add(1, "BTC", holed);
  ChartWindowState& b = c.add(2, "BTC", bars(300'000, 10));
  ChartWindowState& d = c.add(3, "BTC", holed);
  a.drawings.shapes.push_back(trend(3, 10));
  record_drawing_timestamps(a.drawings, bars(60'000, 30)->time);
  a.data.drawings_dirty = true;
  EXPECT_EQ(c.frame(1), 2u);
  EXPECT_NEAR(std::get<TrendLine>(b.drawings.shapes[0]).p1.candle_idx, 0.6, 1e-9);
  // Not re-anchored through the hole; the moments wait in its anchor times.
  EXPECT_EQ(std::get<TrendLine>(d.drawings.shapes[0]).p1.candle_idx, 3.0);
  reanchor_drawings_from_timestamps(d.drawings, c.series[2]->time);
  EXPECT_NEAR(std::get<TrendLine>(d.drawings.shapes[0]).p1.candle_idx, 0.6, 1e-9);
}

}  // namespace
}  // namespace korvane::chart::drawing_tools
