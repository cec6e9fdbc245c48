#pragma once
// The settings row in the backend: the whole snapshot uploaded every 5 seconds and at exit,
// and read once after sign-in. Nothing is uploaded for a user before that user's row has
// been read, so a failed read can never put the defaults over the stored settings.
#include <chrono>
#include <string_view>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::app {

struct App;

inline constexpr std::chrono::seconds kSettingsFetchRetry{15};

// The row holds the snapshot the state file holds, so it may be as large as that file; a
// larger upload is not sent. The server gives stored JSON back with a blank after each ':'
// and ',', under twice the size written, so the read allows twice as much: whatever was
// uploaded reads back.
inline constexpr std::size_t kMaxSettingsUploadBytes = state::kMaxStateFileBytes;
inline constexpr std::size_t kMaxSettingsReadBytes = 2 * kMaxSettingsUploadBytes;

// The load: the version and the first seven sections of the user's row.
std::string user_settings_query(std::string_view user_id);
// The upload body: the snapshot as an object with "user_id" added.
kit::JsonValue user_settings_body(const state::SettingsSnapshot& snapshot, std::string_view user_id);

// The loading screen waits for the settings row when its read can start.
void note_cloud_settings_loader(App& app);
// Starts the one read of the user's row (the bootstrap's first load).
void spawn_fetch_cloud_settings(App& app);
// Per tick (after the local write): retries a failed read when due, else uploads.
void cloud_settings_tick(App& app, std::chrono::steady_clock::time_point now);
// At exit, blocking: the final upload, when one is due (a signed-in user whose row was read).
bool settings_exit_sync_due(const App& app);
void settings_exit_sync(App& app, const state::SettingsSnapshot& snapshot);
// Sign-out or another user: the row must be read again before anything is uploaded, and the
// age rule starts afresh.
void forget_cloud_settings(App& app);

void on_settings_loaded(App& app, cloud_event::SettingsLoaded& e);

}  // namespace korvane::app
