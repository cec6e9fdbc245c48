#include "korvane-app/app/persistence.h"

#include <charconv>
#include <limits>
#include <unordered_set>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

constexpr std::string_view kLang = "lang";
constexpr std::string_view kSavedAt = "saved_at_ms";
constexpr std::string_view kCharts = "charts";
constexpr std::string_view kLiveWorkspace = "live_workspace";

// The stored language names and the UI's languages are the same list in the same order.
static_assert(static_cast<int>(state::Language::German) == static_cast<int>(ui::Language::German) &&
              static_cast<int>(state::Language::Arabic) == static_cast<int>(ui::Language::Arabic));

std::shared_ptr<spdlog::logger> log() { return kit::logger("korvane_app::app"); }

// Whether the snapshot may replace the local layout; logs why not.
bool keep_local_layout(const std::optional<std::int64_t>& incoming, const std::optional<std::int64_t>& applied) {
  if (!applied) return false;
  if (!incoming) {
    log()->info(
        "Skipping unstamped settings snapshot: local already-applied saved_at={}, incoming has no stamp \u2014 "
        "assuming pre-saved_at_ms cloud row, keeping local layout.",
        *applied);
    return true;
  }
  if (*incoming < *applied) {
    log()->info(
        "Skipping stale settings snapshot: incoming saved_at={} < already-applied saved_at={} (workspace + "
        "charts + saved layouts kept).",
        *incoming, *applied);
    return true;
  }
  return false;
}

void apply_theme_section(App& app, const kit::JsonValue& value) {
  auto record = ui::persisted_theme_from_value(value);
  if (!record) {
    log()->warn("apply_cloud_settings: theme parse: {}", record.error().to_string());
    return;
  }
  app.ui.theme = ui::theme_from_persisted(std::move(*record));
  log()->info("Applied cloud theme.");
}

void apply_panel_settings(App& app, const kit::JsonValue& value, bool keep_layout,
                          std::optional<std::int64_t> stamp) {
  auto bundle = state::read_panel_bundle(value);
  if (!bundle) {
    log()->warn("apply_cloud_settings: panel_settings parse failed ({})", bundle.error().to_string());
    return;
  }
  // Members that did not read are kept as stored and written back; the rest applies.
  for (const std::string& error : state::panel_bundle_errors(*bundle))
    log()->warn("apply_cloud_settings: panel_settings: {}", error);
  if (bundle->lang) app.ui.language = static_cast<ui::Language>(*bundle->lang);
  std::unordered_set<std::uint32_t> chart_ids;
  for (const auto& [key, chart] : bundle->charts.entries)
    if (auto id = parse_chart_id_key(key)) chart_ids.insert(*id);
  if (!keep_layout && stamp) app.settings.applied_saved_at_ms = stamp;
  log()->info("Applied cloud panel_settings ({} chart state(s) restored).", chart_ids.size());
}

// The new kept snapshot: the incoming sections replace the kept ones, except the layout
// when it is kept local.
void merge_kept(state::SettingsSnapshot& kept, state::SettingsSnapshot incoming, bool keep_layout) {
  for (std::size_t i = 0; i < state::kSnapshotSections.size(); ++i) {
    std::string_view key = state::kSnapshotSections[i];
    auto& in = state::snapshot_section(incoming, i);
    if (!in) continue;
    auto& out = state::snapshot_section(kept, i);
    if (keep_layout && key == "workspaces") continue;
    if (keep_layout && key == "panel_settings" && in->is_object()) {
      // The incoming panel settings without their layout, with the local one.
      kit::JsonValue merged = kit::JsonValue::object();
      for (std::size_t m = 0; m < in->size(); ++m) {
        const std::string& k = in->keys()[m];
        if (k != kLiveWorkspace && k != kCharts) merged.set(k, in->items()[m]);
      }
      if (out && out->is_object()) {
        for (std::string_view layout_key : {kLiveWorkspace, kCharts})
          if (const kit::JsonValue* local = out->find(layout_key)) merged.set(layout_key, *local);
      }
      *in = std::move(merged);
    }
    out = std::move(in);
  }
  kept.charts.reset();  // never applied, never written
}

}  // namespace

std::optional<std::uint32_t> parse_chart_id_key(std::string_view key) {
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<std::int64_t> snapshot_stamp(const state::SettingsSnapshot& s) {
  if (!s.panel_settings || !s.panel_settings->is_object()) return std::nullopt;
  const kit::JsonValue* v = s.panel_settings->find(kSavedAt);
  if (v == nullptr) return std::nullopt;
  if (v->kind() == kit::JsonKind::Int) return v->as_i64();
  if (v->kind() == kit::JsonKind::UInt && v->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->as_u64());
  return std::nullopt;
}

void apply_cloud_settings(App& app, state::SettingsSnapshot snapshot) {
  std::optional<std::int64_t> stamp = snapshot_stamp(snapshot);
  bool keep_layout = keep_local_layout(stamp, app.settings.applied_saved_at_ms);

  if (snapshot.theme) apply_theme_section(app, *snapshot.theme);
  // Filters, saved layouts, screener, news, window geometries, default quantities, key
  // bindings and the watchlist have no holder in the App yet: they stay in the kept
  // snapshot and are written back unchanged.
  if (snapshot.panel_settings) apply_panel_settings(app, *snapshot.panel_settings, keep_layout, stamp);

  merge_kept(app.settings.kept, std::move(snapshot), keep_layout);
}

state::SettingsSnapshot build_settings_snapshot(const App& app) {
  state::SettingsSnapshot s = app.settings.kept;
  s.schema_version = state::kSchemaVersion;
  s.charts.reset();
  s.theme = ui::persisted_theme_to_value(ui::persisted_theme_from_theme(app.ui.theme));
  kit::JsonValue panel = s.panel_settings && s.panel_settings->is_object() ? *s.panel_settings : kit::JsonValue::object();
  panel.set(kLang, kit::JsonValue(ui::language_english_name(app.ui.language)));
  panel.set(kSavedAt, kit::JsonValue::from_i64(app.clock->now_unix_ms()));
  s.panel_settings = std::move(panel);
  return s;
}

std::optional<std::filesystem::path> app_state_file(const App& app) {
  if (app.data_folder.empty()) return std::nullopt;
  return app.data_folder / "app_state.json";
}

bool restore_local_state(App& app) {
  auto path = app_state_file(app);
  if (!path) return false;
  auto snapshot = state::load_app_state(*path);
  if (!snapshot) return false;
  apply_cloud_settings(app, std::move(*snapshot));
  log()->info("Local app_state.json applied.");
  return true;
}

bool save_local_state(App& app) {
  auto path = app_state_file(app);
  if (!path) return false;
  return state::save_app_state(*path, build_settings_snapshot(app)).has_value();
}

void periodic_settings_sync(App& app, std::chrono::steady_clock::time_point now) {
  auto& timer = app.settings.sync_timer;
  if (!timer) {
    timer = now;
    return;
  }
  if (std::chrono::duration_cast<std::chrono::seconds>(now - *timer) < kSettingsSyncInterval) return;
  timer = now;
  save_local_state(app);
}

}  // namespace korvane::app
