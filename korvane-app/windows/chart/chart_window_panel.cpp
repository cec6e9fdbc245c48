/*
 * Draws one chart window per call and passes its changes on to the rest of the terminal. Services
 * and window state are gathered into a ChartPanelContext; the header and the data sync run first,
 * then the chart is drawn, and the trading, drawing and menu steps act on what the draw left in
 * the context. Link groups are copied out near the start and written back at the end, when the
 * updates for other charts and the full-screen toggle are also handed on. Display series come
 * through a cache kept per chart, for linked charts too.
 */
#include "korvane-app/windows/chart/chart_window_panel.h"

#include <imgui.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/chart/chart_gpu.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/drawing_tools/drawing_layer.h"
#include "korvane-app/chart/drawing_tools/linked_drawings.h"
#include "korvane-app/chart/settings/chart_templates.h"
#include "korvane-app/chart/toolbar/chart_header.h"
#include "korvane-app/chart/toolbar/context_menu_host.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/market/chart_overlay_inputs.h"
#include "korvane-app/market/chart_window.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/windows/chart/chart_services.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/clock.h"

namespace korvane::windows {

namespace {

using live_market::ChartId;

// The link groups live in the linking record; the panel works on its own array form, so the
// members go out before the draw and come back after it.
chart::LinkGroupMembers link_members_out(const linking::LinkState& links) {
  // Group numbers start at 1 and array slots at 0, so group 3 lands in out[2]. The range test
  // keeps group 0 from indexing before the first slot and leaves out numbers that have no slot.
  chart::LinkGroupMembers out;
  for (const auto& [group, ids] : links.link_members)
    if (group >= 1 && group <= out.size()) out[group - 1] = ids;
  return out;
}

// Replaces the whole map, so a group that lost its last member disappears instead of staying as an
// empty entry. Anything written straight to link_members since link_members_out is lost, so code
// in between has to work on the array.
void link_members_back(linking::LinkState& links, const chart::LinkGroupMembers& members) {
  links.link_members.clear();
  for (std::size_t g = 0; g < members.size(); ++g)
    if (!members[g].empty()) links.link_members[static_cast<linking::LinkGroup>(g + 1)] = members[g];
}

std::shared_ptr<const market::CandleSeries> chart_series(const ChartServices& charts, ChartId id,
                                                         const chart::ChartWindowState& w, std::int64_t now_mono_ms) {
  const chart::ChartViewState& v = w.view;
  // Makes an empty cache entry the first time a chart's series is asked for.
  chart::SnapshotCache& cache = (*charts.caches)[id].snapshot;
  chart::SnapshotInputs in{v.symbol, v.timeframe, v.chart_type, w.renko_params, v.prefs.prepost_market};
  if (const live_market::SymbolEntry* e = charts.market->find_symbol(v.symbol)) in.release = e->release.count;
  const feed::SharedCandleSeries source = live_market::chart_display_series(w, charts.market->series_of(w.view.symbol));
  if (!source) return chart::display_series_snapshot(cache, nullptr, nullptr, in, now_mono_ms);
  // The lambda holds its own share of the source, so the series stays alive for as long as the
  // reader does. The candles are handed to fn only inside source->read.
  chart::SeriesReader read = [source](const std::function<void(const market::CandleSeries&)>& fn) {
    source->read([&](const market::CandleSeries& s) { fn(s); });
  };
  return chart::display_series_snapshot(cache, source.get(), read, in, now_mono_ms);
}

// The header row above the chart and the chart's popups; the symbol search reads the exchange
// lists, which it starts fetching while it is open.
void draw_chart_toolbar_and_popups(const panels::PanelContext& panel, std::uint32_t chart_id,
                                   chart::ChartWindowState& w, bool fullscreen, chart::LinkContext& link,
                                   std::span<const chart::settings::TemplateRef> templates,
                                   std::span<const std::string> template_names) {
  const ChartServices& charts = *panel.services.chart;
  // What the toolbar changes goes to the chart's link group like any other change of the frame.
  const chart::LinkFrameRecord start = chart::link_frame_record(w.view);
  chart::toolbar::ChartHeaderInputs in;
  in.theme = &panel.theme;
  in.chart_id = chart_id;
  in.is_fullscreen = fullscreen;
  in.templates = templates;
  in.template_names = template_names;
  in.editable_theme = charts.theme;
  in.symbol_sources.fetch_exchange_lists = panel.services.fetch_exchange_lists;
  // The vendor's catalogs and search, when a vendor key or the relay makes it reachable.
  const twelvedata::TwelvedataRuntime* vendor = panel.services.vendor;
  if (vendor && vendor->handle && panel.services.vendor_catalogs) {
    // The same containers as the instrument catalog window's, so each catalog loads once.
    const twelvedata::VendorCatalogHandles& shared = *panel.services.vendor_catalogs;
    in.symbol_sources.vendor_catalogs = shared.catalogs;
    in.symbol_sources.vendor_search = shared.search;
    // Capturing shared by value copies the handles, although it is a reference here. The vendor
    // runtime is captured as a bare pointer and has to outlive both callbacks.
    in.symbol_sources.load_vendor_catalog = [vendor, shared](std::string asset_class) {
      twelvedata::spawn_vendor_catalog_load(*vendor, shared, asset_class);
    };
    in.symbol_sources.search_vendor = [vendor, shared](std::string query) {
      twelvedata::spawn_vendor_symbol_search(*vendor, shared, std::move(query));
    };
  }
  // Read before the header is drawn, because drawing it can open the search; comparing the two
  // values finds the one frame in which it opens.
  const bool search_was_open = w.menus.symbol_search.open;
  chart::toolbar::draw_chart_header(w, in);
  // A symbol search opened again fetches a failed vendor catalog at once, not after its back-off.
  if (!search_was_open && w.menus.symbol_search.open && panel.services.vendor_catalogs)
    twelvedata::allow_failed_catalog_reloads(*panel.services.vendor_catalogs->catalogs);
  // Has to follow the header, with start taken before it: a record taken afterwards would already
  // contain the header's changes, and the group would not hear of them.
  chart::push_linked_changes(w.view, chart_id, start, link);
}

}  // namespace

void draw_chart_window_panel(panels::PanelContext& panel) {
  // Without the terminal's charts (a check of the other windows alone) there is nothing to draw.
  if (!panel.services.chart) return;
  const ChartServices& charts = *panel.services.chart;
  const std::uint32_t chart_id = panel.id.instance;
  auto found = charts.windows->find(chart_id);
  // Null when the panel names a chart without window state; the panel is then drawn without a
  // view. Otherwise it points into the map, so this chart must not be erased before the function
  // ends.
  chart::ChartWindowState* w = found == charts.windows->end() ? nullptr : &found->second;
  const kit::Clock& clock = *panel.services.clock;
  const std::int64_t now_mono_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now_mono().time_since_epoch()).count();

  chart::ChartPanelContext ctx;
  ctx.theme = &panel.theme;
  ctx.time_zone = chart::display_time_zone();
  ctx.pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  ctx.now_unix_ms = clock.now_unix_ms();
  ctx.now_mono_ms = now_mono_ms;
  if (w) ctx.series = chart_series(charts, chart_id, *w, now_mono_ms);
  // quote_last is left alone when no ticker is held for the symbol or the ticker has no value yet.
  if (w)
    if (const auto* held = charts.market->serving(w->view.symbol, &live_market::SymbolEntry::ticker))
      if (const std::optional<feed::Ticker24h> q = held->second.ticker->get()) ctx.quote_last = q->last_price;
  ctx.asset_prefs = charts.asset_prefs;
  chart::LinkGroupMembers members = link_members_out(*charts.links);
  // The context borrows this local, and linked_updates below, so nothing may keep those pointers
  // past this call.
  ctx.link.groups = &members;
  ctx.link.find = [&charts](std::uint32_t id) -> chart::ChartViewState* {
    auto it = charts.windows->find(id);
    return it == charts.windows->end() ? nullptr : &it->second.view;
  };
  // What this chart changes in the others of its group waits until every chart is drawn.
  std::vector<chart::LinkedChartUpdate> linked_updates;
  ctx.link.updates = &linked_updates;
  ctx.renderer = charts.gpu->renderer();
  ctx.bakes = charts.gpu->bakes();
  ctx.heatmap_uploads = charts.gpu->heatmap_uploads();
  // Called without a test, as are set_status_line and toggle_fullscreen further down, so these
  // hooks must be set wherever the chart services are provided.
  ctx.is_fullscreen = charts.is_fullscreen(panel.id);

  if (!w) {
    chart::draw_chart_panel(ctx, chart_id, nullptr);
  } else {
    const trading::SimAccount* account = &panel.services.trading->account;
    const alerts::AlertStore& alert_store = *panel.services.alerts;
    // What the template dialogs and menus asked for in the last frame, before anything is drawn.
    chart::settings::take_template_requests(*w, *charts.templates, *charts.theme);
    // Built after the requests above are taken, so the lists show their effect. template_names
    // keeps the same order, which matters because a menu choice is a position in the list.
    const std::vector<chart::settings::TemplateRef> templates = chart::settings::template_refs(*charts.templates);
    std::vector<std::string> template_names;
    for (const auto& t : templates) template_names.push_back(t.name);
    draw_chart_toolbar_and_popups(panel, chart_id, *w, ctx.is_fullscreen, ctx.link, templates, template_names);
    live_market::sync_chart_studies(*w);
    // The overlays as they stand before the draw; drop_removed_comparisons needs this earlier list
    // once the draw and the menus are done.
    const std::vector<std::uint32_t> overlays = live_market::sync_comparison_overlays(*w);
    const auto tpo_sessions = live_market::tpo_session_ranges(*w);
    ctx.tpo_sessions = tpo_sessions;
    live_market::fill_heatmap_inputs(*charts.market, *w, ctx);
    // Stays valid while linked charts add their own cache entries later in this call, since
    // inserting into a std::map does not move existing elements.
    chart::SweepFeed& sweeps = (*charts.caches)[chart_id].sweeps;
    live_market::feed_chart_sweeps(*charts.market, *w, sweeps);
    // The feed above runs even while sweeps are hidden, so the detector keeps up with the tape;
    // sweep_show decides only whether the draw gets the events.
    if (w->sweep_show) ctx.sweeps = &sweeps.detector.events;
    // These values come from the window state as it was before this draw; the trading and drawing
    // steps run only after it.
    ctx.line_label_rects = w->trading.line_label_rects;
    ctx.account = account;
    ctx.hovered_drawing = w->drawings.hovered;
    ctx.selected_drawing = w->drawings.selected;
    ctx.floating_toolbar_rect = w->drawing_ui.floating_toolbar_rect;
    chart::drawing_tools::LinkedDrawingsContext linked_drawings;
    linked_drawings.groups = &members;
    linked_drawings.find = [&charts](std::uint32_t id) -> chart::ChartWindowState* {
      auto it = charts.windows->find(id);
      return it == charts.windows->end() ? nullptr : &it->second;
    };
    // Goes through the linked chart's own cache entry, with the same time stamp as this chart's
    // series.
    linked_drawings.series = [&charts, now_mono_ms](std::uint32_t id) -> std::shared_ptr<const market::CandleSeries> {
      auto it = charts.windows->find(id);
      return it == charts.windows->end() ? nullptr : chart_series(charts, id, it->second, now_mono_ms);
    };
    // The starting state has to be taken before the draw and the drawing tools run;
    // linked_drawings_frame_end gets it back after them, together with the window as it then is.
    const chart::drawing_tools::LinkedDrawingsStart drawings_start =
        chart::drawing_tools::linked_drawings_frame_start(*w, chart_id, linked_drawings);
    const bool footprint_chart = chart_types::is_chart_type(w->view.chart_type, chart_types::ChartType::Footprint);
    // A footprint chart whose data is not there yet takes the plain draw in the other branch.
    if (footprint_chart && w->data.footprint) {
      // Held for the whole draw: the trade drain and the history intake write it between frames.
      w->data.footprint->read([&](const chart_types::LiveFootprint& fp) {
        ctx.footprint = &fp;
        chart::draw_chart_panel(ctx, chart_id, &w->view);
      });
      // fp may be used only inside read, while the steps below still work with ctx, so the pointer
      // is cleared before they run.
      ctx.footprint = nullptr;
    } else {
      chart::draw_chart_panel(ctx, chart_id, &w->view);
    }
    // Moved only when set, so a frame that asks for no symbol does not wipe one already waiting in
    // the window.
    if (ctx.pending_symbol) w->pending_symbol = std::move(ctx.pending_symbol);
    // Raises the request and does not lower it here. The series is tested first because the check
    // dereferences it.
    if (w->data.footprint && ctx.series &&
        chart::footprint_wants_older(w->view, *ctx.series, w->data.footprint_cursor, w->data.footprint_loading,
                                     w->data.footprint_exhausted))
      w->data.footprint_older_requested = true;
    if (ctx.jump_before_history)
      charts.set_status_line(w->view.symbol + ": no history back to that moment \xE2\x80\x94 showing the oldest bar.");
    // One set of inputs for both trading steps: chart_trading_input runs before the drawings and
    // the context menu, chart_trading_frame after them.
    const chart::ChartTradingInputs trading_in{account, alert_store.alerts, &alert_store.delivery, &panel.requests};
    chart::chart_trading_input(*w, ctx, trading_in);
    chart::drawing_tools::chart_drawings_frame(*w, ctx, chart_id, *charts.theme);
    // This hook may be unset; the quantity is then 0.
    const double order_quantity = charts.default_order_quantity ? charts.default_order_quantity() : 0;
    chart::toolbar::chart_context_menu_actions(
        *w, {&panel.theme, chart_id, account, template_names, &panel.requests, panel.services.clock, order_quantity});
    // A menu's template choice names a list position of this frame's list: take its id now.
    chart::settings::resolve_template_menu_choice(*w, *charts.templates);
    // A text comes back only when there is something to report; otherwise the status line stays as
    // it is.
    if (std::optional<std::string> status = chart::chart_trading_frame(*w, ctx, chart_id, trading_in))
      charts.set_status_line(std::move(*status));
    live_market::drop_removed_comparisons(*w, overlays);
    chart::drawing_tools::linked_drawings_frame_end(*w, chart_id, drawings_start, ctx.series.get(), linked_drawings);
  }

  // Outside the branch, so it also runs for a chart without window state. It has to follow the
  // steps that can edit members through the link contexts.
  link_members_back(*charts.links, members);
  for (chart::LinkedChartUpdate& u : linked_updates) panel.requests.push(std::move(u));
  // Done last, so the panel's full-screen state stays the same for the whole draw, as
  // ctx.is_fullscreen was read once at the start.
  if (ctx.toggle_fullscreen) charts.toggle_fullscreen(panel.id);
}

}  // namespace korvane::windows
