#pragma once
// Saved themes in the backend, on their table's mirror: one load after sign-in that replaces the
// local list and its cache, and the list's saves and deletes sent as the mirror finds them. A
// row's id is the theme's own id (the save writes it), so a delete names the row the save made.
#include <string_view>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-app/ui/saved_themes.h"

namespace korvane::app {

struct App;

// The written row: {"id", "user_id", "name", "payload"}.
kit::JsonValue saved_theme_row(const ui::SavedTheme& theme, const kit::Uuid& user_id);
// The rows of a load answer; an unreadable answer is an error, a row whose payload is not a
// theme is only skipped.
std::expected<std::vector<ui::SavedTheme>, std::string> read_saved_theme_rows(std::string_view body);

void spawn_load_saved_themes(App& app);
// Each frame: ends the writes that ended, and once the list's revision moved sends what it
// changed (a new theme upserted, a removed one deleted).
void sync_saved_themes(App& app, cloud_sync::SteadyTime now);

void on_saved_themes_loaded(App& app, cloud_event::SavedThemesLoaded& e);

}  // namespace korvane::app
