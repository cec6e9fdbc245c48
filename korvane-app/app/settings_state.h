#pragma once
// The stored settings as the App keeps them between saves: the stamp of the last layout
// applied, the sections this build does not interpret (written back unchanged, so nothing
// stored is lost), and when the state file was last written.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "korvane-app/state/kept_members.h"
#include "korvane-app/state/refused_state_file.h"
#include "korvane-app/state/settings_snapshot.h"

namespace korvane::state {
class AppStateWriter;
class KeptChartTexts;
}  // namespace korvane::state

namespace korvane::app {

struct PendingStateRestore;

struct SettingsState {
  // saved_at_ms of the last snapshot whose layout was applied; kept for the whole run.
  std::optional<std::int64_t> applied_saved_at_ms;
  // The last snapshot applied, merged: the base every new snapshot is built on.
  state::SettingsSnapshot kept;
  std::optional<std::chrono::steady_clock::time_point> sync_timer;
  // Writes the periodic saves on the blocking pool; made by the first of them.
  std::shared_ptr<state::AppStateWriter> writer;
  // An immutable copy of `kept` that background saves read; dropped whenever `kept` changes
  // (only apply_cloud_settings changes it) and made again by the next save.
  std::shared_ptr<const state::SettingsSnapshot> kept_for_save;
  // The members of the "default_qty" and "filters" sections that did not read or that a later
  // build wrote: each save writes them back while the App still holds what they took.
  state::KeptMembers default_qty_kept, filters_kept;
  // A stored "lang" of a language this build does not know: written back until the user picks a
  // language (the one shown too).
  state::KeptMembers lang_kept;
  // The charts' texts of the last save to the state file: the next one writes only those that
  // changed. Made by the first save.
  std::shared_ptr<state::KeptChartTexts> chart_texts;
  // The state file's restore while the sign-in screen shows (persistence.cpp).
  std::shared_ptr<PendingStateRestore> pending_state;
  // Where the state file went at start, unread (too large, or not a file): said on the status bar.
  std::optional<state::RefusedStateFile> refused_state;
  // The same for the theme file.
  std::optional<state::RefusedStateFile> refused_theme;
  // The signed-in user's settings row was read (or found missing): uploads may start.
  bool cloud_row_read = false;
  bool cloud_fetch_in_flight = false;
  std::optional<std::chrono::steady_clock::time_point> cloud_fetch_retry_at;
};

}  // namespace korvane::app
