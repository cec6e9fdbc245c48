#include "korvane-app/app/persistence.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <unordered_set>
#include <utility>

#include <spdlog/logger.h>
#include <tbb/parallel_invoke.h>

#include <fmt/format.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/state_read_ahead.h"
#include "korvane-app/app/workspace_persistence.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/app_state_writer.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/windows/key_bindings.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/free_memory.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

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
  auto record = ui::stored_theme_from_value(value);
  if (!record) {
    log()->warn("apply_cloud_settings: theme parse: {}", record.error().to_string());
    return;
  }
  app.ui.theme = ui::theme_from_persisted(std::move(*record));
  log()->info("Applied cloud theme.");
}

// The "default_qty" section; the panel settings' own order book and DOM records, applied later,
// set the defaults again. Fails silently, changing nothing.
kit::JsonValue default_qty_value(const App& app) {
  return state::default_qty_to_value(orderbook_default_qty(app), dom_default_qty(app));
}

// A member that does not read costs itself alone: the other applies.
void apply_default_qty_section(App& app, const kit::JsonValue& section) {
  auto members = state::read_members(
      state::normalized_default_qty, [&] { return default_qty_value(app); }, section, kit::JsonSource::Tree);
  if (!members) return;
  auto qty = state::read_default_qty(members->record, kit::JsonSource::Tree);
  if (!qty) return;
  if (qty->orderbook) set_orderbook_default_qty(app, *qty->orderbook);
  if (qty->dom) set_dom_default_qty(app, *qty->dom);
  log()->info("Applied cloud default_qty.");
}

// A save writes the charts from the App and, of the stored ones, only those that did not read:
// the tree to keep holds those alone, so that no save reads or copies the others again. The
// live workspace that read the App writes whole, with the entries it could not read, from its
// own state: the stored one is not kept (a large one would stay in memory for the whole run).
void keep_unread_charts_only(kit::JsonValue& panel, const state::PanelBundle& bundle) {
  if (!panel.is_object()) return;
  if (bundle.live_workspace && panel.find(kLiveWorkspace) != nullptr) {
    kit::JsonValue rest = kit::JsonValue::object();
    rest.reserve(panel.size());
    for (std::size_t i = 0; i < panel.size(); ++i)
      if (panel.keys()[i] != kLiveWorkspace) rest.set(panel.keys()[i], std::move(panel.items()[i]));
    panel = std::move(rest);
  }
  if (bundle.set_aside.contains(std::string(kCharts))) return;
  const kit::JsonValue* stored = panel.find(kCharts);
  if (stored == nullptr || !stored->is_object()) return;
  kit::JsonValue unread = kit::JsonValue::object();
  for (const auto& [key, chart] : bundle.charts.set_aside) unread.set(key, chart.raw);
  panel.set(kCharts, std::move(unread));
}

// A panel-settings value that does not read is set aside whole, so the user's layout can still
// be recovered by hand; nothing ever reads these files back.
void quarantine_panel_settings(const kit::JsonValue& value, const std::string& error, std::int64_t now_ms) {
  const auto local = platform::local_app_data_dir();
  const std::filesystem::path folder =
      local ? *local / "Korvane" / "workspaces" : platform::temp_dir() / "korvane-workspaces";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path file = folder / fmt::format("broken-{}.json", std::max<std::int64_t>(now_ms, 0));
  if (auto written = kit::write_file_atomic(file, kit::to_json_text(value)))
    log()->warn("apply_cloud_settings: panel_settings parse failed ({}); quarantined raw payload to {}", error,
                file.string());
  else
    log()->warn("apply_cloud_settings: panel_settings parse failed ({}); quarantine write to {} also failed: {}", error,
                file.string(), written.error());
}

// False when the value does not read as a bundle (it is quarantined, nothing applies).
bool apply_panel_settings(App& app, kit::JsonValue& value, bool keep_layout, std::optional<std::int64_t> stamp,
                          std::optional<std::expected<state::PanelBundle, kit::JsonError>> read) {
  auto bundle = read ? std::move(*read) : state::read_panel_bundle(value, panels::panel_record_formats());
  if (!bundle) {
    quarantine_panel_settings(value, bundle.error().to_string(), app.clock->now_unix_ms());
    return false;
  }
  // Members that did not read are kept as stored and written back; the rest applies.
  for (const std::string& error : state::panel_bundle_errors(*bundle))
    log()->warn("apply_cloud_settings: panel_settings: {}", error);
  if (bundle->lang) app.ui.language = static_cast<ui::Language>(*bundle->lang);
  app.settings.lang_kept.clear();
  if (auto it = bundle->set_aside.find(std::string(kLang)); it != bundle->set_aside.end()) {
    // A later build's language: the App keeps the one it shows (English at a start), and the
    // saves write the stored name back while it does.
    app.settings.lang_kept.emplace(kLang,
                                   state::KeptMember{it->second.raw, it->second.error,
                                                     kit::JsonValue(ui::language_english_name(app.ui.language))});
  }
  apply_workspace_panel_settings(app, *bundle, keep_layout);
  std::unordered_set<std::uint32_t> chart_ids;
  for (const auto& [key, chart] : bundle->charts.entries)
    if (auto id = parse_chart_id_key(key)) chart_ids.insert(*id);
  if (!keep_layout && stamp) app.settings.applied_saved_at_ms = stamp;
  log()->info("Applied cloud panel_settings ({} chart state(s) restored).", chart_ids.size());
  keep_unread_charts_only(value, *bundle);
  return true;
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
  // Every save writes the saved layouts from the App's records, those that did not read too.
  kept.workspaces.reset();
}

}  // namespace

std::optional<std::int64_t> snapshot_stamp(const state::SettingsSnapshot& s) {
  if (!s.panel_settings || !s.panel_settings->is_object()) return std::nullopt;
  const kit::JsonValue* v = s.panel_settings->find(kSavedAt);
  if (v == nullptr) return std::nullopt;
  if (v->kind() == kit::JsonKind::Int) return v->as_i64();
  if (v->kind() == kit::JsonKind::UInt &&
      v->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->as_u64());
  return std::nullopt;
}

// Replaces the bindings by the readable entries of the section; an entry that does not read is
// kept for the next save. Clashing chords are reported and only the first binding of each is kept.
static void apply_keybinds_section(App& app, const kit::JsonValue& section) {
  auto map = state::read_keybind_map(section, kit::JsonSource::Tree);
  if (!map) {
    log()->warn("apply_cloud_settings: keybinds parse: {}", map.error().to_string());
    return;
  }
  for (const state::SetAside& s : map->set_aside) log()->warn("apply_cloud_settings: keybinds parse: {}", s.error);
  app.chrome.shortcuts.bindings = windows::resolve_binding_clashes(windows::from_keybind_map(*map)).bindings;
  app.chrome.shortcuts.bindings_set_aside = std::move(map->set_aside);
  log()->info("Applied cloud keybinds.");
}

// The sections their windows read from the kept snapshot when they draw next: said here when
// they read, and silent when they do not (the windows then keep what they show).
static void log_window_sections(const state::SettingsSnapshot& s) {
  if (s.screener && state::read_screener_state(*s.screener, kit::JsonSource::Tree))
    log()->info("Applied cloud screener state.");
  if (s.news && state::read_news_state(*s.news, kit::JsonSource::Tree)) log()->info("Applied cloud news state.");
  if (s.watchlist && windows::watchlist_settings_from_value(*s.watchlist, kit::JsonSource::Tree))
    log()->info("Applied cloud watchlist settings.");
}

ReadSections read_sections(state::SettingsSnapshot& snapshot) {
  ReadSections out;
  if (snapshot.panel_settings) {
    out.panel_settings = state::read_panel_bundle(*snapshot.panel_settings, panels::panel_record_formats());
    if (*out.panel_settings) keep_unread_charts_only(*snapshot.panel_settings, **out.panel_settings);
  }
  if (snapshot.workspaces) {
    out.workspaces = state::read_workspace_layouts(*snapshot.workspaces);
    snapshot.workspaces.reset();
  }
  // Never applied: dropped where the trees are freed anyway.
  snapshot.charts.reset();
  return out;
}

void apply_cloud_settings(App& app, state::SettingsSnapshot snapshot, ReadSections read) {
  // A cloud snapshot meets the whole local state, never the part the sign-in screen showed.
  finish_local_state(app);
  std::optional<std::int64_t> stamp = snapshot_stamp(snapshot);
  bool keep_layout = keep_local_layout(stamp, app.settings.applied_saved_at_ms);

  if (snapshot.theme) apply_theme_section(app, *snapshot.theme);
  if (snapshot.keybinds) apply_keybinds_section(app, *snapshot.keybinds);
  if (snapshot.filters && load_period_filters(app, *snapshot.filters)) log()->info("Applied cloud filters.");
  if (snapshot.default_qty) apply_default_qty_section(app, *snapshot.default_qty);
  // Saved layouts, screener, news, window geometries and the watchlist are read where their
  // windows keep them; the kept snapshot writes back what no part reads.
  // A refused copy does not replace the kept one: the next save starts from the local settings.
  if (snapshot.panel_settings &&
      !apply_panel_settings(app, *snapshot.panel_settings, keep_layout, stamp, std::move(read.panel_settings)) &&
      app.settings.kept.panel_settings)
    snapshot.panel_settings.reset();
  apply_workspace_sections(app, snapshot, keep_layout, std::move(read.workspaces));
  log_window_sections(snapshot);

  prune_orphan_chart_states(app);
  // What the App holds once everything applied is what the kept members took.
  if (snapshot.default_qty)
    if (auto m = state::read_members(
            state::normalized_default_qty, [&] { return default_qty_value(app); }, *snapshot.default_qty,
            kit::JsonSource::Tree))
      app.settings.default_qty_kept = std::move(m->kept);
  if (snapshot.filters)
    if (auto m = state::read_members(
            state::normalized_filters,
            [&] {
              const state::FilterDateRange all{state::FilterDateRange::Kind::All};
              return collect_period_filters(app).value_or(state::filters_to_value(all, all, all));
            },
            *snapshot.filters, kit::JsonSource::Tree))
      app.settings.filters_kept = std::move(m->kept);

  merge_kept(app.settings.kept, std::move(snapshot), keep_layout);
  app.settings.kept_for_save.reset();
}

namespace {

// What the App itself contributes to a snapshot; the rest is the kept snapshot.
// Records only: turning them into values is the bulk of the work and runs where the snapshot is made.
struct LiveSettings {
  ui::PersistedTheme theme;
  std::string_view lang;
  double orderbook_qty = 0, dom_qty = 0;
  std::int64_t saved_at_ms = 0;
  WorkspaceSettings workspaces;
  state::KeybindMap keybinds;
  std::optional<kit::JsonValue> filters;
  state::KeptMembers default_qty_kept, filters_kept, lang_kept;
};

LiveSettings live_settings(const App& app) {
  return {ui::persisted_theme_from_theme(app.ui.theme),
          ui::language_english_name(app.ui.language),
          orderbook_default_qty(app),
          dom_default_qty(app),
          app.clock->now_unix_ms(),
          workspace_settings(app),
          windows::to_keybind_map(app.chrome.shortcuts.bindings, app.chrome.shortcuts.bindings_set_aside),
          collect_period_filters(app),
          app.settings.default_qty_kept,
          app.settings.filters_kept,
          app.settings.lang_kept};
}

state::SettingsSnapshot snapshot_over(state::SettingsSnapshot s, LiveSettings live) {
  s.schema_version = state::kSchemaVersion;
  s.charts.reset();
  s.theme = ui::persisted_theme_to_value(live.theme);
  s.keybinds = state::keybind_map_to_value(live.keybinds);
  if (live.filters) s.filters = state::with_kept_members(std::move(*live.filters), live.filters_kept);
  kit::JsonValue panel =
      s.panel_settings && s.panel_settings->is_object() ? std::move(*s.panel_settings) : kit::JsonValue::object();
  store_workspace_settings(std::move(live.workspaces), s, panel);
  // The same numbers as the order book's and the DOM's stored records.
  s.default_qty =
      state::with_kept_members(state::default_qty_to_value(live.orderbook_qty, live.dom_qty), live.default_qty_kept);
  panel.set(kLang, kit::JsonValue(live.lang));
  panel.set(kSavedAt, kit::JsonValue::from_i64(live.saved_at_ms));
  s.panel_settings = state::with_kept_members(std::move(panel), live.lang_kept);
  return s;
}

// The charts, live and in the saved layouts, leave the snapshot as texts: those equal to the
// last save's reuse its text.
state::StateDocument document_over(state::SettingsSnapshot s, LiveSettings live, state::KeptChartTexts& kept) {
  auto charts = std::exchange(live.workspaces.charts, {});
  auto layouts = std::move(*live.workspaces.layouts);
  live.workspaces.layouts.reset();
  const state::SavedTexts last = kept.get();
  state::StateDocument doc;
  tbb::parallel_invoke([&] { doc.charts = state::write_chart_texts(std::move(charts), last.charts); },
                       [&] { doc.layouts = state::write_layout_texts(std::move(layouts), last); },
                       [&] { doc.snapshot = snapshot_over(std::move(s), std::move(live)); });
  kept.set(doc.saved_texts());
  return doc;
}

state::KeptChartTexts& kept_chart_texts(App& app) {
  if (!app.settings.chart_texts) app.settings.chart_texts = std::make_shared<state::KeptChartTexts>();
  return *app.settings.chart_texts;
}

}  // namespace

state::SettingsSnapshot build_settings_snapshot(const App& app) {
  return snapshot_over(app.settings.kept, live_settings(app));
}

state::StateDocument take_state_document(App& app) {
  finish_local_state(app);
  LiveSettings live = live_settings(app);
  app.settings.kept_for_save.reset();
  return document_over(std::exchange(app.settings.kept, {}), std::move(live), kept_chart_texts(app));
}

std::optional<std::filesystem::path> app_state_file(const App& app) {
  if (app.data_folder.empty()) return std::nullopt;
  return app.data_folder / "app_state.json";
}

struct PendingStateRestore {
  std::shared_ptr<StateReadAhead> ahead;
  // The App's theme and language before the file's first frame sections applied: the whole read
  // applies over these, so the App ends as a direct read leaves it, whatever the hint said.
  ui::ThemeColors theme;
  ui::Language language;
};

namespace {

void apply_state_read(App& app, std::optional<StateRead> read, state::StateLoadReport report) {
  app.settings.refused_state = std::move(report.refused);
  if (!read) return;
  apply_cloud_settings(app, std::move(read->snapshot), std::move(read->sections));
  log()->info("Local app_state.json applied.");
}

// What the sign-in screen shows of the file, ahead of the rest: its theme and language.
void apply_first_frame_sections(App& app, const FirstFrameSections& first) {
  if (first.theme) apply_theme_section(app, *first.theme);
  if (first.lang) app.ui.language = static_cast<ui::Language>(*first.lang);
}

}  // namespace

bool restore_local_state(App& app, std::shared_ptr<StateReadAhead> ahead) {
  auto path = app_state_file(app);
  if (!path) return false;
  state::StateLoadReport report;
  if (ahead != nullptr && ahead->path() == *path) {
    // Nothing but the sign-in screen comes before the whole read is needed.
    if (!auth::is_signed_in(app.account.sign_in.state)) {
      auto pending = std::make_shared<PendingStateRestore>(PendingStateRestore{ahead, app.ui.theme, app.ui.language});
      apply_first_frame_sections(app, ahead->first_frame_sections());
      app.settings.pending_state = std::move(pending);
      return false;
    }
    auto read = ahead->take(&report);
    const bool applied = read.has_value();
    apply_state_read(app, std::move(read), std::move(report));
    return applied;
  }
  auto snapshot = state::load_app_state(*path, &report);
  app.settings.refused_state = std::move(report.refused);
  if (!snapshot) return false;
  apply_cloud_settings(app, std::move(*snapshot));
  log()->info("Local app_state.json applied.");
  return true;
}

bool local_state_pending(const App& app) { return app.settings.pending_state != nullptr; }

void finish_local_state(App& app, bool wait) {
  if (!app.settings.pending_state) return;
  if (!wait && !app.settings.pending_state->ahead->ready()) return;
  const std::shared_ptr<PendingStateRestore> pending = std::move(app.settings.pending_state);
  app.settings.pending_state.reset();
  state::StateLoadReport report;
  auto read = pending->ahead->take(&report);
  app.ui.theme = pending->theme;
  app.ui.language = pending->language;
  apply_state_read(app, std::move(read), std::move(report));
  // The read's short-lived allocations, made by threads that have ended since, go back.
  if (app.runtime) app.runtime->post(kit::return_free_memory);
}

bool save_local_state(App& app) {
  if (!app_state_file(app)) return false;
  finish_local_state(app);
  return save_local_state(app, build_settings_snapshot(app));
}

namespace {

// Every write goes through the one writer, so the newest one's outcome is the one shown. Without
// a runtime (tests, tools) its jobs run at once.
state::AppStateWriter& state_writer(App& app) {
  if (!app.settings.writer) {
    state::AppStateWriter::Post post = [](std::function<void()> job) { job(); };
    if (app.runtime) post = [rt = app.runtime.get()](std::function<void()> job) { rt->post_blocking(std::move(job)); };
    app.settings.writer = std::make_shared<state::AppStateWriter>(std::move(post));
  }
  return *app.settings.writer;
}

}  // namespace

bool save_local_state(App& app, const state::SettingsSnapshot& snapshot) {
  auto path = app_state_file(app);
  if (!path) return false;
  finish_local_state(app);
  // Never overtaken by a periodic write still waiting or running.
  return state_writer(app).save_now(*path, snapshot).has_value();
}

bool save_local_state(App& app, const state::StateDocument& doc) {
  auto path = app_state_file(app);
  if (!path) return false;
  finish_local_state(app);
  return state_writer(app).save_now(*path, doc).has_value();
}

void save_local_state_later(App& app) {
  auto path = app_state_file(app);
  if (!path) return;
  finish_local_state(app);
  if (!app.runtime) {
    save_local_state(app);
    return;
  }
  state_writer(app).save_later(std::move(*path), settings_save_job(app));
}

std::optional<std::string> settings_save_failure(const App& app) {
  if (!app.settings.writer) return std::nullopt;
  return app.settings.writer->save_failure();
}

std::function<state::StateDocument()> settings_save_job(App& app) {
  finish_local_state(app);
  // Only the App's own values (theme, language, the workspaces' records) are read here. The kept snapshot, the bulk, is
  // shared with the blocking pool as an immutable copy made once per change, so the GUI thread neither copies it nor
  // builds the text, flushes or renames.
  if (!app.settings.kept_for_save)
    app.settings.kept_for_save = std::make_shared<const state::SettingsSnapshot>(app.settings.kept);
  kept_chart_texts(app);
  return [kept = app.settings.kept_for_save, live = live_settings(app), texts = app.settings.chart_texts]() mutable {
    return document_over(*kept, std::move(live), *texts);
  };
}

void periodic_settings_sync(App& app, std::chrono::steady_clock::time_point now) {
  finish_local_state(app);
  auto& timer = app.settings.sync_timer;
  if (!timer) {
    timer = now;
    return;
  }
  if (std::chrono::duration_cast<std::chrono::seconds>(now - *timer) < kSettingsSyncInterval) return;
  timer = now;
  save_local_state_later(app);
  cloud_settings_tick(app, now);
}

}  // namespace korvane::app
