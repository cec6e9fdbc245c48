#pragma once
// Chart templates in the backend: one load after sign-in that replaces the template list, the
// saves, deletes and renames the chart menus queued, sent once per frame, and the realtime
// changes of the user's rows.
#include <string_view>

#include "korvane-app/app/cloud_event.h"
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
// Each frame, before the saved-theme requests.
void send_chart_template_requests(App& app);

void on_chart_templates_loaded(App& app, cloud_event::ChartTemplatesLoaded& e);
void on_chart_template_changed(App& app, cloud_event::ChartTemplateChanged& e);
void on_chart_template_deleted(App& app, cloud_event::ChartTemplateDeleted& e);

}  // namespace korvane::app
