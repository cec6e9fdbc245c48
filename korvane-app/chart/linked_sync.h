// Charts of one link group follow each other: the crosshair is shared, a joining chart adopts
// the group's view, and each chart pushes its own changes of the frame to the other members.
// Drawings travel in drawing_tools/linked_drawings (the panel does not see them).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"

namespace korvane::chart {

using LinkGroupMembers = std::array<std::vector<std::uint32_t>, 5>;  // group g at index g - 1

// What a chart changes in another member of its group while it is drawn. Charts only read
// each other during drawing; these are carried out once every chart has been drawn.
struct LinkedViewValues {
  double right_edge = 0;
  float bar_spacing = 8;
  bool auto_scroll = true, auto_scale = true;
  float price_min = 0, price_max = 0;  // taken only when not auto-scaling
  std::uint64_t anchor_visible = 0;
  double anchor_right = 0;
};
struct LinkedChartUpdate {
  std::uint32_t to = 0;
  std::optional<std::optional<std::pair<double, float>>> crosshair;  // set: the shared crosshair (none: away)
  std::optional<LinkedViewValues> view;
  std::optional<IndicatorLayout> layout;
  std::optional<market::Timeframe> timeframe;
};

struct LinkContext {
  LinkGroupMembers* groups = nullptr;
  // The other charts, to read; their changes go to `updates` (dropped when it is null).
  std::function<ChartViewState*(std::uint32_t chart_id)> find;
  std::vector<LinkedChartUpdate>* updates = nullptr;
};

// Carries one update out on its target chart, in the order view, indicators, timeframe.
void apply_linked_chart_update(ChartViewState& m, const LinkedChartUpdate& u);

std::vector<std::uint32_t> link_group_members(const LinkContext& ctx, std::uint8_t group);
void link_group_add_member(LinkContext& ctx, std::uint8_t group, std::uint32_t chart_id);
void link_groups_remove_member(LinkContext& ctx, std::uint32_t chart_id);

// The view of a chart at the start of its frame, compared at its end.
struct LinkFrameRecord {
  double right_edge = 0;
  float bar_spacing = 0;
  bool auto_scale = false;
  float price_min = 0, price_max = 0;  // 0 while auto-scaling
  bool auto_scroll = false;
  std::uint64_t anchor_visible = 0;
  double anchor_right = 0;
  market::Timeframe timeframe;
  std::optional<IndicatorLayout> layout;  // only while the chart is in a group
};
LinkFrameRecord link_frame_record(const ChartViewState& st);

struct LinkedViewPayload {
  std::string symbol;
  market::Timeframe timeframe;
  double right_edge = 0;
  std::uint64_t anchor_visible = 0;
  double anchor_right = 0;
  float bar_spacing = 8;
  std::optional<std::pair<float, float>> price_range;  // none while the source auto-scales
  bool auto_scroll = true, auto_scale = true;
  IndicatorLayout layout;
};

// Built from the first other member of the group; none when there is no such chart.
std::optional<LinkedViewPayload> linked_chart_sync_payload(const LinkContext& ctx, std::uint32_t chart_id,
                                                           std::uint8_t group);
// Aligns the right edges, copies spacing, follow and scale flags, price range and heatmap anchor.
void apply_linked_view(ChartViewState& st, const LinkedViewPayload& p);

// First: the hovered chart's crosshair goes to every member with the crosshair option on
// (as updates).
void share_crosshair(ChartViewState& st, std::uint32_t chart_id, const Rect& plot, LinkContext& ctx);
// Then: takes a pending join or leave; a joining chart adopts the group's timeframe and view.
// The group's symbol, when it differs, is returned for the chart's pending symbol change: the
// chart switches through its loader, so no bars of its old symbol show under the new name.
std::optional<std::string> apply_link_group_change(ChartViewState& st, std::uint32_t chart_id, LinkContext& ctx);
// Last: pushes this frame's view and timeframe changes to the other members (as updates).
void push_linked_changes(const ChartViewState& st, std::uint32_t chart_id, const LinkFrameRecord& start,
                         LinkContext& ctx);

}  // namespace korvane::chart
