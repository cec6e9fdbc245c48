#pragma once
// Chart templates in the backend, on their table's mirror: one load after sign-in that replaces
// the template list, the list's saves, renames and deletes sent as the mirror finds them, and
// the realtime changes of the user's rows.
#include <string_view>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-app/state/chart_template.h"

namespace korvane::app {

struct App;

// The written row: {"id", "user_id", "name", "payload"}; the payload carries neither id nor name.
std::expected<kit::JsonValue, std::string> chart_template_row(const state::IndicatorTemplate& t,
                                                              const kit::Uuid& user_id);
// The rows of a load answer; an unreadable answer is an error, a row that gives no template
// is only skipped.
std::expected<std::vector<state::IndicatorTemplate>, std::string> read_chart_template_rows(std::string_view body);

void spawn_load_chart_templates(App& app);
// Each frame: ends the writes that ended, and once the list's revision moved sends what it
// changed (a new or changed template upserted, a renamed one patched, a removed one deleted).
void sync_chart_templates(App& app, cloud_sync::SteadyTime now);

void on_chart_templates_loaded(App& app, cloud_event::ChartTemplatesLoaded& e);
void on_chart_template_changed(App& app, cloud_event::ChartTemplateChanged& e);
void on_chart_template_deleted(App& app, cloud_event::ChartTemplateDeleted& e);

}  // namespace korvane::app
