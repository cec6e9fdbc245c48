#include "korvane-app/app/realtime_workspaces.h"

#include <spdlog/logger.h>

#include <algorithm>

#include "korvane-app/app/app.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

const kit::JsonValue* echoed_workspaces(const kit::JsonValue& row) {
  if (!row.is_object()) return nullptr;
  if (const auto* w = row.find("workspaces")) return w;
  const auto* panel = row.find("panel_settings");
  return panel && panel->is_object() ? panel->find("workspaces") : nullptr;
}

// The same list as far as the echo can tell: names in order, each with or without a layout.
bool same_named_workspaces(const std::vector<state::WorkspaceLayout>& a, const std::vector<state::WorkspaceLayout>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.name == y.name && x.dock.has_value() == y.dock.has_value();
  });
}

}  // namespace

void apply_realtime_named_workspaces(App& app, const kit::JsonValue& row) {
  const kit::JsonValue* value = echoed_workspaces(row);
  auto& model = app.workspaces.model;
  // A workspace saved or changed here wins over an older echo of the server's copy.
  if (!value || value->is_null() || model.saved_layouts_changed) return;
  auto log = kit::logger("korvane_app::app");
  auto read = state::read_workspace_layouts(*value);
  if (read && !read->set_aside.empty()) read = std::unexpected(kit::JsonError{read->set_aside.front().error, {}});
  if (!read) {
    log->debug("realtime: skipped named-workspaces apply (parse: {})", read.error().to_string());
    return;
  }
  if (same_named_workspaces(read->entries, model.saved_layouts)) return;
  model.saved_layouts = std::move(read->entries);
  log->info("realtime: applied {} named workspace(s) from cross-tab echo", model.saved_layouts.size());
}

void on_settings_changed(App& app, cloud_event::SettingsChanged& e) { apply_realtime_named_workspaces(app, e.row); }

}  // namespace korvane::app
