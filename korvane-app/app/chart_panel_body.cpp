/*
 * Draws one chart tab and hooks that drawing into the workspace's panel callback. A call gathers
 * series, GPU, link and trading data into one context, draws the header row and then the panel,
 * and afterwards acts on what the draw left in that context and in the chart's window state. Link
 * groups are worked on as a local copy that is written back at the end. Changes meant for other
 * charts of a group are collected in a local list and pushed to the request sink last.
 */
#include "korvane-app/app/chart_panel_body.h"

#include "korvane-core/net/runtime.h"

#include <imgui.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/chart_overlay_inputs.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/drawing_tools/drawing_layer.h"
#include "korvane-app/chart/drawing_tools/linked_drawings.h"
#include "korvane-app/chart/toolbar/chart_header.h"
#include "korvane-app/chart/toolbar/context_menu_host.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/market/chart_window.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"

namespace korvane::app {

namespace {

// The link groups live in the linking record; the panel works on its own array form, so the
// members go out before the draw and come back after it.
chart::LinkGroupMembers link_members_out(const linking::LinkState& links) {
  // Group numbers start at 1 and slots at 0, so group 3 fills slot 2; a number outside 1 to the
  // array's size has no slot and is skipped.
  chart::LinkGroupMembers out;
  for (const auto& [group, ids] : links.link_members)
    if (group >= 1 && group <= out.size()) out[group - 1] = ids;
  return out;
}

void link_members_back(linking::LinkState& links, const chart::LinkGroupMembers& members) {
  // The array replaces the whole map: clearing first and writing just the non-empty slots means a
  // group that lost its last member during the draw also loses its entry.
  links.link_members.clear();
  for (std::size_t g = 0; g < members.size(); ++g)
    if (!members[g].empty()) links.link_members[static_cast<linking::LinkGroup>(g + 1)] = members[g];
}

// Gives the snapshot a chart draws from, by way of that chart's own cache. It also serves the
// other charts of a link group, so it must work for an id other than the tab being drawn.
std::shared_ptr<const market::CandleSeries> chart_series(App& app, ChartId id, const chart::ChartWindowState& w,
                                                         std::int64_t now_mono_ms) {
  const chart::ChartViewState& v = w.view;
  // Indexing creates the cache entry on a chart's first use. The map is a std::map, so this
  // reference stays valid when another chart's entry is added.
  chart::SnapshotCache& cache = app.charts.caches[id].snapshot;
  const chart::SnapshotInputs in{v.symbol, v.timeframe, v.chart_type, w.renko_params, v.prefs.prepost_market};
  const feed::SharedCandleSeries source = chart_display_series(w, app.market->series_of(w.view.symbol));
  // With no source yet, the call still goes through the same cache, with a null source and an
  // empty reader.
  if (!source) return chart::display_series_snapshot(cache, nullptr, nullptr, in, now_mono_ms);
  // The reader holds its own shared pointer, so the source cannot go away while the reader exists.
  chart::SeriesReader read = [source](const std::function<void(const market::CandleSeries&)>& fn) {
    source->read([&](const market::CandleSeries& s) { fn(s); });
  };
  return chart::display_series_snapshot(cache, source.get(), read, in, now_mono_ms);
}

// The header row above the chart and the chart's popups; the symbol search reads the exchange
// lists, which it starts fetching while it is open.
void draw_chart_toolbar_and_popups(App& app, std::uint32_t chart_id, chart::ChartWindowState& w, bool fullscreen,
                                   chart::LinkContext& link, std::span<const chart::settings::TemplateRef> templates,
                                   std::span<const std::string> template_names) {
  // What the toolbar changes goes to the chart's link group like any other change of the frame.
  const chart::LinkFrameRecord start = chart::link_frame_record(w.view);
  chart::toolbar::ChartHeaderInputs in;
  in.theme = &app.ui.theme;
  in.chart_id = chart_id;
  in.is_fullscreen = fullscreen;
  in.templates = templates;
  in.template_names = template_names;
  in.editable_theme = &app.ui.theme;
  // Without a runtime the fetch callback stays unset, and the header has to cope with an empty
  // one.
  net::Runtime* runtime = app.runtime.get();
  if (runtime)
    in.symbol_sources.fetch_exchange_lists = [runtime, clock = app.clock] {
      feed::spawn_all_instrument_fetches(*runtime, clock);
    };
  // The vendor's catalogs and search, when a vendor key or the relay makes it reachable.
  if (std::shared_ptr<const twelvedata::TwelvedataRuntime> vendor = app.ui.vendor_runtime;
      vendor && vendor->handle && app.ui.vendor_catalogs) {
    // The same containers as the instrument catalog window's, so each catalog loads once.
    const twelvedata::VendorCatalogHandles& shared = *app.ui.vendor_catalogs;
    in.symbol_sources.vendor_catalogs = shared.catalogs;
    in.symbol_sources.vendor_search = shared.search;
    // Captures the vendor pointer and a copy of the handles, so the callback does not depend on
    // the locals of this frame.
    in.symbol_sources.load_vendor_catalog = [vendor, shared](std::string asset_class) {
      twelvedata::spawn_vendor_catalog_load(*vendor, shared, asset_class);
    };
    in.symbol_sources.search_vendor = [vendor, shared](std::string query) {
      twelvedata::spawn_vendor_symbol_search(*vendor, shared, std::move(query));
    };
  }
  // Read before the header runs, because the header may open the search. Only the step from closed
  // to open counts below: a search that stays open for 100 frames triggers the reload permission
  // once.
  const bool search_was_open = w.menus.symbol_search.open;
  chart::toolbar::draw_chart_header(w, in);
  // A symbol search opened again fetches a failed vendor catalog at once, not after its back-off.
  if (!search_was_open && w.menus.symbol_search.open && app.ui.vendor_catalogs)
    twelvedata::allow_failed_catalog_reloads(*app.ui.vendor_catalogs->catalogs);
  // Has to follow the header, since the start record holds the view as it was before the header
  // could change it.
  chart::push_linked_changes(w.view, chart_id, start, link);
}

}  // namespace

void draw_chart_tab(App& app, std::uint32_t chart_id) {
  // An id with no window leaves the pointer null; the panel is then still drawn, but with a null
  // view and without the header, trading and drawing steps.
  auto found = app.charts.windows.find(chart_id);
  chart::ChartWindowState* w = found == app.charts.windows.end() ? nullptr : &found->second;
  // Taken once and reused for the series of linked charts too, so all snapshots made in this call
  // share one point in time.
  const std::int64_t now_mono_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(app.clock->now_mono().time_since_epoch()).count();

  chart::ChartPanelContext ctx;
  ctx.theme = &app.ui.theme;
  ctx.time_zone = chart::display_time_zone();
  ctx.pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  ctx.now_unix_ms = app.clock->now_unix_ms();
  ctx.now_mono_ms = now_mono_ms;
  // Taken before the header is drawn, so what the header changes in the view reaches this series
  // in the next frame.
  if (w) ctx.series = chart_series(app, chart_id, *w, now_mono_ms);
  ctx.asset_prefs = &app.charts.asset_prefs;
  // A local copy that both link contexts below point to; it has to outlive them and is written
  // back after the last step that uses them.
  chart::LinkGroupMembers members = link_members_out(app.workspaces.links);
  ctx.link.groups = &members;
  // Looks the chart up on each call and returns null for one that is closed, so a stale id in a
  // group does no harm here.
  ctx.link.find = [&app](std::uint32_t id) -> chart::ChartViewState* {
    auto it = app.charts.windows.find(id);
    return it == app.charts.windows.end() ? nullptr : &it->second.view;
  };
  // What this chart changes in the others of its group waits until every chart is drawn.
  std::vector<chart::LinkedChartUpdate> linked_updates;
  ctx.link.updates = &linked_updates;
  ctx.renderer = app.charts.gpu.renderer();
  ctx.bakes = app.charts.gpu.bakes();
  ctx.heatmap_uploads = app.charts.gpu.heatmap_uploads();
  const docking::PanelId panel = docking::panel(docking::PanelKind::Chart, chart_id);
  workspaces::FullscreenState& fs = app.workspaces.fullscreen;
  ctx.is_fullscreen = fs.is_fullscreen_here(panel);

  if (!w) {
    chart::draw_chart_panel(ctx, chart_id, nullptr);
  } else {
    // What the template dialogs and menus asked for in the last frame, before anything is drawn.
    chart::settings::take_template_requests(*w, app.charts.templates, app.ui.theme);
    const std::vector<chart::settings::TemplateRef> templates = chart::settings::template_refs(app.charts.templates);
    // Built in the order of the template list, so a position in one list means the same template
    // in the other.
    std::vector<std::string> template_names;
    for (const auto& t : templates) template_names.push_back(t.name);
    draw_chart_toolbar_and_popups(app, chart_id, *w, ctx.is_fullscreen, ctx.link, templates, template_names);
    sync_chart_studies(*w);
    // Kept from before the draw and handed to the removal step after it, which needs the earlier
    // list to tell what went away.
    const std::vector<std::uint32_t> overlays = sync_comparison_overlays(*w);
    const auto tpo_sessions = tpo_session_ranges(*w);
    ctx.tpo_sessions = tpo_sessions;
    fill_heatmap_inputs(*app.market, *w, ctx);
    chart::SweepFeed& sweeps = app.charts.caches[chart_id].sweeps;
    // The sweeps are fed even while they are hidden; the switch below only decides whether the
    // panel gets to see the events.
    feed_chart_sweeps(*app.market, *w, sweeps);
    if (w->sweep_show) ctx.sweeps = &sweeps.detector.events;
    ctx.line_label_rects = w->trading.line_label_rects;
    ctx.account = &app.paper.account;
    ctx.hovered_drawing = w->drawings.hovered;
    ctx.selected_drawing = w->drawings.selected;
    ctx.floating_toolbar_rect = w->drawing_ui.floating_toolbar_rect;
    chart::drawing_tools::LinkedDrawingsContext linked_drawings;
    linked_drawings.groups = &members;
    linked_drawings.find = [&app](std::uint32_t id) -> chart::ChartWindowState* {
      auto it = app.charts.windows.find(id);
      return it == app.charts.windows.end() ? nullptr : &it->second;
    };
    // Uses the linked chart's own cache and this call's time, the same way that chart's own tab
    // gets its series.
    linked_drawings.series = [&app, now_mono_ms](std::uint32_t id) -> std::shared_ptr<const market::CandleSeries> {
      auto it = app.charts.windows.find(id);
      return it == app.charts.windows.end() ? nullptr : chart_series(app, id, it->second, now_mono_ms);
    };
    // Must be captured before the panel is drawn: the closing call at the end takes it as its
    // starting point.
    const chart::drawing_tools::LinkedDrawingsStart drawings_start =
        chart::drawing_tools::linked_drawings_frame_start(*w, chart_id, linked_drawings);
    // The view stores the chart type as a plain byte, hence the cast. A footprint chart whose data
    // has not been created yet takes the ordinary draw path below.
    const bool footprint_chart = w->view.chart_type == static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
    if (footprint_chart && w->data.footprint) {
      // Held for the whole draw: the trade drain and the history intake write it between frames.
      w->data.footprint->read([&](const chart_types::LiveFootprint& fp) {
        // The pointer is meant for use inside this read only, so it is set here and cleared right
        // after; the later steps get the same context and must not find it.
        ctx.footprint = &fp;
        chart::draw_chart_panel(ctx, chart_id, &w->view);
      });
      ctx.footprint = nullptr;
    } else {
      chart::draw_chart_panel(ctx, chart_id, &w->view);
    }
    // Moved over only when the draw set one, so a frame without a choice keeps a symbol that is
    // still pending.
    if (ctx.pending_symbol) w->pending_symbol = std::move(ctx.pending_symbol);
    // Asks for older footprint data by raising a flag; nothing is fetched here. The cursor,
    // loading and exhausted states go into the decision, so it is made anew each frame.
    if (w->data.footprint && ctx.series &&
        chart::footprint_wants_older(w->view, *ctx.series, w->data.footprint_cursor, w->data.footprint_loading,
                                     w->data.footprint_exhausted))
      w->data.footprint_older_requested = true;
    if (ctx.jump_before_history)
      set_status_line(app.ui, w->view.symbol + ": no history back to that moment \xE2\x80\x94 showing the oldest bar.",
                      app.clock->now_mono());
    // One set of inputs for both trading steps below, the input handling and the later frame step.
    const chart::ChartTradingInputs trading_in{&app.paper.account, app.alert_store.alerts, &app.alert_store.delivery,
                                               &app.requests.sink};
    // These steps come after the panel because they take the context the draw has filled in.
    chart::chart_trading_input(*w, ctx, trading_in);
    chart::drawing_tools::chart_drawings_frame(*w, ctx, chart_id, app.ui.theme);
    chart::toolbar::chart_context_menu_actions(
        *w, {&app.ui.theme, chart_id, &app.paper.account, template_names, &app.requests.sink});
    // A menu's template choice names a list position of this frame's list: take its id now.
    chart::settings::resolve_template_menu_choice(*w, app.charts.templates);
    if (std::optional<std::string> status = chart::chart_trading_frame(*w, ctx, chart_id, trading_in))
      set_status_line(app.ui, std::move(*status), app.clock->now_mono());
    // Compares against the overlays noted before the draw, so it has to run after the steps that
    // can remove one.
    drop_removed_comparisons(*w, overlays);
    chart::drawing_tools::linked_drawings_frame_end(*w, chart_id, drawings_start, ctx.series.get(), linked_drawings);
  }

  // Runs on both paths, with or without a window, once nothing can edit the local members any
  // more.
  link_members_back(app.workspaces.links, members);
  for (chart::LinkedChartUpdate& u : linked_updates) app.requests.sink.push(std::move(u));
  // Toggled last, so the whole call works with the one full-screen state that was read at its
  // start.
  if (ctx.toggle_fullscreen) workspaces::toggle_panel_fullscreen(fs, panel);
}

// The callback keeps a reference to the App, which must therefore outlive it. Panels other than
// charts show just their name as a placeholder.
void install_chart_panel_body(App& app) {
  app.workspaces.app_panel_body = [&app](const docking::PanelId& p) {
    if (p.kind == docking::PanelKind::Chart) {
      draw_chart_tab(app, p.instance);
    } else {
      // The name goes in as an argument, not as the format, so a percent sign in it is printed as
      // it is.
      ImGui::TextDisabled("%s", std::string(panels::panel_display_name(p.kind)).c_str());
    }
  };
}

}  // namespace korvane::app
