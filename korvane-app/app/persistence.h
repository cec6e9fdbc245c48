#pragma once
// The App and its stored settings: applying a snapshot (the state file at start-up, the
// cloud row after sign-in), building one from the running App, and the local save every
// 5 seconds and at exit.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/chart_texts.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

struct App;
class StateReadAhead;

inline constexpr std::chrono::seconds kSettingsSyncInterval{5};

// The two large sections of a snapshot read into records ahead of applying it (the state
// file's read-ahead does this off the GUI thread); one left empty is read where it is applied.
struct ReadSections {
  std::optional<std::expected<state::PanelBundle, kit::JsonError>> panel_settings;
  std::optional<std::expected<state::KeptList<state::WorkspaceLayout>, kit::JsonError>> workspaces;
};
// Also drops from `snapshot` the trees that applying it would only free (the saved layouts,
// the stored charts that read): freeing them is milliseconds better spent off the GUI thread.
ReadSections read_sections(state::SettingsSnapshot& snapshot);

// Applies `snapshot` section by section; a section that does not read leaves its part of the
// App untouched. The layout (live workspace, chart states, saved layouts) is replaced only
// when the snapshot is not older than the last one applied. `read`: sections of this very
// snapshot already read.
void apply_cloud_settings(App& app, state::SettingsSnapshot snapshot, ReadSections read = {});

// The App's settings as one document, stamped with the wall clock.
state::SettingsSnapshot build_settings_snapshot(const App& app);
// The same document for the exit, on its way to the state file: the kept sections are moved out
// of the App rather than copied, so the App keeps no settings to save afterwards; the charts are
// their texts, those unchanged since the last save as that save wrote them.
state::StateDocument take_state_document(App& app);

// <data folder>/app_state.json; nothing when the data folder is unknown.
std::optional<std::filesystem::path> app_state_file(const App& app);

// Reads the state file and applies it; true when it was applied. `ahead`: the file as read
// ahead, taken when it is the App's own state file. Before the sign-in screen only the file's
// theme and language apply, and the rest once it is read (finish_local_state); false then.
bool restore_local_state(App& app, std::shared_ptr<StateReadAhead> ahead = nullptr);
// The state file's restore left for after the first frame: applied now when it is read, or with
// `wait` once it is. Whatever leaves the sign-in screen, saves the state or takes a cloud
// snapshot waits for it first, so none of them ever works on part of the file.
void finish_local_state(App& app, bool wait = true);
bool local_state_pending(const App& app);
// Builds the snapshot and writes the state file; false when it could not be written.
// Synchronous (exit): waits for a background write in flight and drops one still waiting.
bool save_local_state(App& app);
// The same with a snapshot already built from the App (the exit builds one for the file and the
// upload both).
bool save_local_state(App& app, const state::SettingsSnapshot& snapshot);
bool save_local_state(App& app, const state::StateDocument& doc);
// Builds the snapshot here and writes the state file on the blocking pool; at most one write
// in flight, the newest snapshot wins.
void save_local_state_later(App& app);

// The error of the newest write of the state file while saving fails (a read-only folder, a
// full disk), else nothing.
std::optional<std::string> settings_save_failure(const App& app);

// What save_local_state_later does on the GUI thread: takes what the App holds and returns
// the job that builds the snapshot on the blocking pool.
std::function<state::StateDocument()> settings_save_job(App& app);

// Once per full frame: the first call starts the timer, then the state file is written on
// the first frame at least 5 whole seconds after the previous write.
void periodic_settings_sync(App& app, std::chrono::steady_clock::time_point now);

// The age rule's input: saved_at_ms of panel_settings when it is an integer that fits 64
// signed bits.
std::optional<std::int64_t> snapshot_stamp(const state::SettingsSnapshot& snapshot);

// A chart id key of panel_settings.charts: optional "+", decimal digits, at most 2^32-1.
using state::parse_chart_id_key;

}  // namespace korvane::app
