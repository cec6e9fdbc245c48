/*
 * Keeps the charts of a link group in step: members read each other directly, but changes to
 * another chart go out as entries in the context's update list. A joining chart builds a payload
 * from another member and applies it to itself. After that, comparing the frame's start record
 * with a new one decides what is pushed, and apply_linked_chart_update carries each entry out on
 * its target. The sender's sync options gate every push; the receiver's own options are checked as
 * well for the crosshair and the timeframe.
 */
#include "korvane-app/chart/linked_sync.h"

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/panes.h"
#include "korvane-app/chart/viewport.h"

namespace korvane::chart {

namespace {

// Groups count from 1, so group 3 is index 2; 0, 6 or a missing table gives null, which callers
// treat as a group without members.
std::vector<std::uint32_t>* members_of(const LinkContext& ctx, std::uint8_t group) {
  if (ctx.groups == nullptr || group < 1 || group > 5) return nullptr;
  return &(*ctx.groups)[group - 1];
}

float clamp_spacing(float s) { return std::isnan(s) ? 8.0f : std::min(512.0f, std::max(1.0f, s)); }

// Right edges meet as far as the member's own scroll limits allow.
void align_right_edge(ChartViewport& v, double right) {
  // The position is the left end of the view, so visible_count must be up to date before this
  // call: a right edge of 500 with 120 visible bars gives 380.
  set_scroll_position(v, right - static_cast<double>(v.visible_count));
}

}  // namespace

// Returns a copy, so callers can loop over it without depending on later joins and leaves.
std::vector<std::uint32_t> link_group_members(const LinkContext& ctx, std::uint8_t group) {
  auto* m = members_of(ctx, group);
  return m ? *m : std::vector<std::uint32_t>{};
}

// Appends without looking for an existing entry; apply_link_group_change therefore removes a
// grouped chart before adding it again.
void link_group_add_member(LinkContext& ctx, std::uint8_t group, std::uint32_t chart_id) {
  if (auto* m = members_of(ctx, group)) m->push_back(chart_id);
}

// Clears the id from all five lists, so the caller need not know which group the chart was in.
void link_groups_remove_member(LinkContext& ctx, std::uint32_t chart_id) {
  if (ctx.groups == nullptr) return;
  for (auto& m : *ctx.groups) std::erase(m, chart_id);
}

// Updates from other members are carried out after drawing, so the next start record already
// contains them and they are not pushed back as this chart's own change.
LinkFrameRecord link_frame_record(const ChartViewState& st) {
  LinkFrameRecord r;
  r.right_edge = right_edge(st.viewport);
  r.bar_spacing = st.viewport.bar_spacing;
  r.auto_scale = st.viewport.auto_scale;
  // While auto-scaling the prices stay 0, so a range that follows the visible bars does not count
  // as a view change in push_linked_changes.
  if (!r.auto_scale) {
    r.price_min = st.viewport.price_min;
    r.price_max = st.viewport.price_max;
  }
  r.auto_scroll = st.auto_scroll;
  r.anchor_visible = st.heatmap_anchor_visible;
  r.anchor_right = st.heatmap_anchor_right;
  r.timeframe = st.timeframe;
  if (st.link_group) r.layout = st.layout;
  return r;
}

std::optional<LinkedViewPayload> linked_chart_sync_payload(const LinkContext& ctx, std::uint32_t chart_id,
                                                           std::uint8_t group) {
  for (std::uint32_t id : link_group_members(ctx, group)) {
    // With members 7, 4, 9 and chart 7 asking, chart 4 is the source; 9 is not consulted, even
    // when 4 cannot be found.
    if (id == chart_id) continue;
    const ChartViewState* other = ctx.find ? ctx.find(id) : nullptr;
    if (other == nullptr) return std::nullopt;
    LinkedViewPayload p;
    p.symbol = other->symbol;
    p.timeframe = other->timeframe;
    p.right_edge = right_edge(other->viewport);
    p.anchor_visible = other->heatmap_anchor_visible;
    p.anchor_right = other->heatmap_anchor_right;
    p.bar_spacing = other->viewport.bar_spacing;
    if (!other->viewport.auto_scale) p.price_range = std::pair{other->viewport.price_min, other->viewport.price_max};
    p.auto_scroll = other->auto_scroll;
    p.auto_scale = other->viewport.auto_scale;
    p.layout = other->layout;
    return p;
  }
  return std::nullopt;
}

void apply_linked_view(ChartViewState& st, const LinkedViewPayload& p) {
  ChartViewport& v = st.viewport;
  v.bar_spacing = clamp_spacing(p.bar_spacing);
  // Spacing is shared but width is not, so the bar count is worked out from this chart's own
  // width, and before the edges are aligned, since that step subtracts it.
  v.visible_count = visible_count_for(v.width, v.bar_spacing);
  align_right_edge(v, p.right_edge);
  st.auto_scroll = p.auto_scroll;
  v.auto_scale = p.auto_scale;
  if (!p.auto_scale && p.price_range) {
    v.price_min = p.price_range->first;
    v.price_max = p.price_range->second;
  }
  st.heatmap_anchor_visible = p.anchor_visible;
  st.heatmap_anchor_right = p.anchor_right;
  apply_indicator_layout(st.layout, st.pane_ui, p.layout);
}

void share_crosshair(ChartViewState& st, std::uint32_t chart_id, const Rect& plot, LinkContext& ctx) {
  if (!st.link_group) return;
  // Held as bar position and price rather than pixels, since members may differ in size, scroll
  // and zoom.
  std::optional<std::pair<double, float>> pos;
  if (st.sync_options.crosshair && st.hover_pos && plot.contains(*st.hover_pos))
    pos = pixel_to_bar_price(plot.left, plot.top, st.hover_pos->x, st.hover_pos->y, st.viewport);
  for (std::uint32_t id : link_group_members(ctx, *st.link_group)) {
    if (id == chart_id) continue;
    const ChartViewState* other = ctx.find ? ctx.find(id) : nullptr;
    if (other == nullptr || !other->sync_options.crosshair || !ctx.updates) continue;
    LinkedChartUpdate u;
    u.to = id;
    u.crosshair = pos;
    ctx.updates->push_back(std::move(u));
  }
}

std::optional<std::string> apply_link_group_change(ChartViewState& st, std::uint32_t chart_id, LinkContext& ctx) {
  if (!st.pending_link_group) return std::nullopt;
  // The outer optional says that a request is waiting, the inner one which group; an empty inner
  // value means leave.
  std::optional<std::uint8_t> requested = *st.pending_link_group;
  st.pending_link_group.reset();
  const bool was_in_group = st.link_group.has_value();
  std::optional<LinkedViewPayload> payload;
  if (requested) payload = linked_chart_sync_payload(ctx, chart_id, *requested);
  st.link_group = requested;
  if (!requested) st.linked_crosshair.reset();
  // Removal comes before adding, so choosing the same group again leaves one entry, now at the end
  // of the list.
  if (was_in_group) link_groups_remove_member(ctx, chart_id);
  if (requested) link_group_add_member(ctx, *requested, chart_id);
  if (!payload) return std::nullopt;
  if (!(st.timeframe == payload->timeframe)) set_chart_timeframe(st, payload->timeframe);
  apply_linked_view(st, *payload);
  if (st.symbol != payload->symbol) return std::move(payload->symbol);
  return std::nullopt;
}

void push_linked_changes(const ChartViewState& st, std::uint32_t chart_id, const LinkFrameRecord& start,
                         LinkContext& ctx) {
  if (!st.link_group) return;
  LinkFrameRecord now = link_frame_record(st);
  // Exact comparison works here because both records are read from the same fields in the same
  // way: an untouched view gives equal numbers, and any movement counts.
  bool view_changed = now.right_edge != start.right_edge || now.bar_spacing != start.bar_spacing ||
                      now.auto_scroll != start.auto_scroll || now.auto_scale != start.auto_scale ||
                      now.price_min != start.price_min || now.price_max != start.price_max ||
                      now.anchor_visible != start.anchor_visible || now.anchor_right != start.anchor_right;
  const bool view_push = st.sync_options.viewport && view_changed;
  // When one record has a layout and the other has none, as after joining during the frame, that
  // alone is a change. Past that test both are set or both empty, which is why *start.layout can
  // be read.
  const bool layout_changed = now.layout.has_value() != start.layout.has_value() ||
                              (now.layout && !indicator_list_eq(*now.layout, *start.layout));
  const bool indicators_push = st.sync_options.indicators && layout_changed;
  const bool push_timeframe = st.sync_options.timeframe && !(now.timeframe == start.timeframe);
  if (!view_push && !indicators_push && !push_timeframe) return;
  LinkedViewValues values;
  values.right_edge = now.right_edge;
  // Clamped on the sending side because apply_linked_chart_update writes the spacing as it comes.
  values.bar_spacing = clamp_spacing(st.viewport.bar_spacing);
  values.auto_scroll = st.auto_scroll;
  values.auto_scale = st.viewport.auto_scale;
  values.price_min = st.viewport.price_min;
  values.price_max = st.viewport.price_max;
  values.anchor_visible = st.heatmap_anchor_visible;
  values.anchor_right = st.heatmap_anchor_right;
  for (std::uint32_t id : link_group_members(ctx, *st.link_group)) {
    if (id == chart_id) continue;
    const ChartViewState* m = ctx.find ? ctx.find(id) : nullptr;
    if (m == nullptr || ctx.updates == nullptr) continue;
    LinkedChartUpdate u;
    u.to = id;
    if (view_push) u.view = values;
    if (indicators_push && now.layout) u.layout = *now.layout;
    // If only the timeframe changed and this member has that option off, the update carries just
    // its target id and applying it changes nothing.
    if (push_timeframe && m->sync_options.timeframe) u.timeframe = st.timeframe;
    ctx.updates->push_back(std::move(u));
  }
}

void apply_linked_chart_update(ChartViewState& m, const LinkedChartUpdate& u) {
  // Only the outer optional is tested: an empty inner one clears the member's crosshair, while an
  // update without the field leaves it alone.
  if (u.crosshair) m.linked_crosshair = *u.crosshair;
  if (u.view) {
    const LinkedViewValues& p = *u.view;
    ChartViewport& v = m.viewport;
    v.bar_spacing = p.bar_spacing;
    v.visible_count = visible_count_for(v.width, p.bar_spacing);
    set_scroll_position(v, renderer::viewport_position(v));
    align_right_edge(v, p.right_edge);
    m.auto_scroll = p.auto_scroll;
    v.auto_scale = p.auto_scale;
    // An auto-scaling sender's prices are not copied; the member keeps its own until its scale is
    // worked out again.
    if (!v.auto_scale) {
      v.price_min = p.price_min;
      v.price_max = p.price_max;
    }
    m.heatmap_anchor_visible = p.anchor_visible;
    m.heatmap_anchor_right = p.anchor_right;
  }
  if (u.layout) apply_indicator_layout(m.layout, m.pane_ui, *u.layout);
  if (u.timeframe) set_chart_timeframe(m, *u.timeframe);
}

}  // namespace korvane::chart
