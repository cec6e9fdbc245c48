#include "korvane-app/app/settings_echo.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/names.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::app {

namespace {

auto settings_echo_log() { return kit::logger("korvane_app::app"); }

struct EchoChartEntry {
  std::vector<drawing::Shape> drawings;
  std::vector<drawing::ShapeTimestamps> timestamps;
  std::int64_t edited_at = 0;
};
using EchoChartKey = std::pair<std::string, std::string>;  // symbol, timeframe as compact JSON

std::int64_t echo_edited_at(const kit::JsonValue* v) {
  if (!v) return 0;
  if (v->kind() == kit::JsonKind::Int) return v->as_i64();
  if (v->kind() == kit::JsonKind::UInt && v->as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v->as_u64());
  return 0;
}

std::map<EchoChartKey, EchoChartEntry> echo_chart_index(const kit::JsonValue& charts) {
  std::map<EchoChartKey, EchoChartEntry> index;
  // Ascending chart id text, so on a full tie the chart id that sorts first wins.
  std::vector<std::size_t> order(charts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return charts.keys()[a] < charts.keys()[b]; });
  for (std::size_t i : order) {
    const kit::JsonValue& chart = charts.items()[i];
    if (!chart.is_object()) continue;
    const kit::JsonValue* symbol = chart.find("symbol");
    if (!symbol || !symbol->is_string()) continue;
    const kit::JsonValue* tf = chart.find("timeframe");
    EchoChartKey key{symbol->as_string(), tf ? kit::to_json_text(*tf) : std::string("none")};
    EchoChartEntry entry;
    if (const kit::JsonValue* d = chart.find("drawings")) {
      auto shapes = drawing::read_shape_list(*d);
      // Drawings that do not read must not clear the chart's own.
      if (!shapes) {
        settings_echo_log()->debug("realtime: chart {} drawings skipped ({})", charts.keys()[i],
                                   shapes.error().to_string());
        continue;
      }
      entry.drawings = std::move(*shapes);
    }
    if (const kit::JsonValue* t = chart.find("drawings_timestamps")) {
      if (auto pairs = drawing::read_shape_timestamps(*t)) entry.timestamps = std::move(*pairs);
    }
    entry.edited_at = echo_edited_at(chart.find("drawings_edited_at_ms"));
    auto [it, fresh] = index.try_emplace(std::move(key), std::move(entry));
    if (fresh) continue;
    EchoChartEntry& kept = it->second;
    if (entry.edited_at > kept.edited_at ||
        (entry.edited_at == kept.edited_at && entry.drawings.size() > kept.drawings.size()))
      kept = std::move(entry);
  }
  return index;
}

void apply_drawings_echo(App& app, const kit::JsonValue& record) {
  const kit::JsonValue* panel = record.find("panel_settings");
  if (!panel || !panel->is_object()) return;
  const kit::JsonValue* charts = panel->find("charts");
  if (!charts || !charts->is_object()) return;
  const auto index = echo_chart_index(*charts);
  if (index.empty()) return;
  std::size_t applied = 0, skipped = 0;
  for (auto& [id, chart] : app.charts.windows) {
    const EchoChartKey key{chart.view.symbol, kit::to_json_text(state::timeframe_to_value(chart.view.timeframe))};
    auto found = index.find(key);
    if (found == index.end()) continue;
    const EchoChartEntry& entry = found->second;
    auto local_value = drawing::drawings_to_value(chart.drawings.shapes);
    auto incoming_value = drawing::drawings_to_value(entry.drawings);
    if (!local_value && !incoming_value) continue;
    if (local_value && incoming_value && *local_value == *incoming_value) continue;
    const auto local = kit::saturating_cast<std::int64_t>(chart.drawings_edited_at_ms);
    if (local > 0 && entry.edited_at <= local) {
      ++skipped;
      continue;
    }
    chart.drawings.shapes = entry.drawings;
    drawing::mark_drawings_changed(chart.drawings);
    chart.drawings.shape_timestamps.clear();
    for (const auto& [shape, stamps] : entry.timestamps) chart.drawings.shape_timestamps[shape] = stamps;
    chart.drawings_changed = true;
    chart.drawings_edited_at_ms = static_cast<double>(entry.edited_at);
    // The stored fingerprint keeps the change detector from taking this for a local edit.
    chart.drawings_hash = state::drawings_content_hash(chart.drawings.shapes);
    ++applied;
  }
  if (applied + skipped > 0)
    settings_echo_log()->info("realtime: applied drawings to {} chart(s) (skipped {} stale-or-echo)", applied, skipped);
}

bool same_workspace_names(const std::vector<state::WorkspaceLayout>& a, const std::vector<state::WorkspaceLayout>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].dock.has_value() != b[i].dock.has_value()) return false;
  return true;
}

void apply_workspaces_echo(App& app, const kit::JsonValue& record) {
  auto& model = app.workspaces.model;
  // The user saved or managed layouts in this run: theirs stand.
  if (model.saved_layouts_changed) return;
  const kit::JsonValue* value = record.find("workspaces");
  if (!value) {
    const kit::JsonValue* panel = record.find("panel_settings");
    if (panel && panel->is_object()) value = panel->find("workspaces");
  }
  if (!value || value->is_null()) return;
  auto layouts = state::read_workspace_layouts(*value);
  if (layouts && !layouts->set_aside.empty())
    layouts = std::unexpected(kit::JsonError{layouts->set_aside.front().error, {}});
  if (!layouts) {
    settings_echo_log()->debug("realtime: skipped named-workspaces apply (parse: {})", layouts.error().to_string());
    return;
  }
  if (same_workspace_names(layouts->entries, model.saved_layouts)) return;
  model.saved_layouts = std::move(layouts->entries);
  app.workspaces.saved_layouts_set_aside.clear();
  settings_echo_log()->info("realtime: applied {} named workspace(s) from cross-tab echo", model.saved_layouts.size());
}

}  // namespace

void apply_settings_echo(App& app, const kit::JsonValue& record) {
  if (!record.is_object() || record.size() == 0) return;
  apply_drawings_echo(app, record);
  apply_workspaces_echo(app, record);
}

void on_settings_changed(App& app, cloud_event::SettingsChanged& e) { apply_settings_echo(app, e.row); }

}  // namespace korvane::app
