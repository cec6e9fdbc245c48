/*
 * Keeps the chart template list and the user's backend rows in step. A load task reads and checks
 * the rows, then sends them as an event whose handler hands them to the table mirror together with
 * the local list. After that, local edits go out through sync_chart_templates, while realtime
 * events change the mirror first and the list second. Templates cross between the two forms in
 * chart_template_of_row and template_row, so both directions share one row layout.
 */
#include "korvane-app/app/cloud_templates.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_writes.h"
#include "korvane-app/app/payload_rows.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

auto cloud_templates_log() { return kit::logger("korvane_app::app"); }

// One payload row to a template; none for a row that is not such a row.
std::optional<std::expected<state::IndicatorTemplate, std::string>> chart_template_of_row(const kit::JsonValue& row) {
  auto read = read_payload_row(row);
  if (!read) return std::nullopt;
  auto t = state::chart_template_from_row(read->id, read->name, read->payload);
  if (!t) {
    kit::logger("korvane_app::chart_templates")
        ->warn("chart template row {}: {}", read->id.to_string(), t.error().to_string());
    return std::unexpected(t.error().to_string());
  }
  return std::move(*t);
}

// The template as its table's row; its error is logged.
std::optional<PayloadRow> template_row(const state::IndicatorTemplate& t) {
  auto payload = state::chart_template_to_value(t, false);
  if (!payload) {
    cloud_templates_log()->warn("Save chart template: {}", payload.error().to_string());
    return std::nullopt;
  }
  return PayloadRow{t.id, t.name, std::move(*payload)};
}

net::Task<void> load_chart_templates_task(auth::AuthClient client, auth::AuthSession session, EventSender sender) {
  auto op = auth::rest_select(std::move(client), session.access_token, "chart_templates",
                              kit::row_select<PayloadRow>() + "&order=name.asc");
  auto body = co_await std::move(op);
  cloud_event::ChartTemplatesLoaded ev;
  std::optional<std::string> error;
  if (!body) {
    error = body.error().display();
  } else if (auto list = read_chart_template_rows(*body); !list) {
    error = auth::BackendError::server(list.error()).display();
  } else {
    cloud_templates_log()->info("Cloud chart_templates hydrated: {}", list->size());
    // The rows are written anew from the parsed templates, so the event holds only rows that could
    // be both read and written. One that cannot be written is logged and left out.
    for (const auto& t : *list)
      if (auto row = template_row(t)) ev.templates.push_back(kit::write_row(*row));
  }
  if (error) {
    cloud_templates_log()->warn("hydrate chart_templates: {}", *error);
    ev.error = std::move(error);
  }
  (void)sender.send(std::move(ev));
}

// A known id is replaced in place, which keeps its position and keeps the id from appearing twice;
// a new id goes to the end.
void put_chart_template(std::vector<state::IndicatorTemplate>& list, state::IndicatorTemplate t) {
  for (auto& held : list) {
    if (held.id == t.id) {
      held = std::move(t);
      return;
    }
  }
  list.push_back(std::move(t));
}

}  // namespace

// Unlike template_row, this hands the error to the caller instead of logging it.
std::expected<kit::JsonValue, std::string> chart_template_row(const state::IndicatorTemplate& t,
                                                              const kit::Uuid& user_id) {
  auto payload = state::chart_template_to_value(t, false);
  if (!payload) return std::unexpected(payload.error().to_string());
  return payload_row_body(PayloadRow{t.id, t.name, std::move(*payload)}, user_id);
}

std::expected<std::vector<state::IndicatorTemplate>, std::string> read_chart_template_rows(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected("parse chart_templates list: " + parsed.error().to_string());
  kit::JsonValue list = std::move(*parsed).to_tree();
  if (!list.is_array()) return std::unexpected(std::string("parse chart_templates list: expected an array"));
  std::vector<state::IndicatorTemplate> out;
  for (const kit::JsonValue& row : list.items()) {
    auto t = chart_template_of_row(row);
    // A malformed row fails the whole answer, while an unreadable payload costs only its own row.
    // With rows A good and B with a bad payload the result is A; add a row C without an id and the
    // result is an error.
    if (!t) return std::unexpected(std::string("parse chart_templates list: a row lacks a UUID id, name or payload"));
    if (*t) out.push_back(std::move(**t));
  }
  return out;
}

void spawn_load_chart_templates(App& app) {
  const auth::AuthSession* s = backend_session(app);
  if (!s || s->access_token.empty()) return;
  app.runtime->spawn(load_chart_templates_task(*app.account.auth.client, *s, event_sender(app)),
                     "load_chart_templates");
}

void sync_chart_templates(App& app, cloud_sync::SteadyTime now) {
  const auto& store = app.charts.templates;
  sync_payload_list(
      app, app.account.payload_mirrors.templates, store.list, store.revision, now, template_row,
      [](cloud_sync::WriteKind kind) {
        // Any kind other than a delete or a patch gets the save label.
        return kind == cloud_sync::WriteKind::Delete  ? "Delete chart template"
               : kind == cloud_sync::WriteKind::Patch ? "Rename chart template"
                                                      : "Save chart template";
      },
      "upsert chart_template");
}

void on_chart_templates_loaded(App& app, cloud_event::ChartTemplatesLoaded& e) {
  // Returning here also leaves templates_loaded unset.
  if (e.error) return;  // the list stays as it is; the backend rows are untouched
  std::vector<state::IndicatorTemplate> list;
  std::vector<PayloadRow> rows;
  for (const kit::JsonValue& v : e.templates) {
    auto row = read_payload_row(v);
    if (!row) continue;
    // Both lists grow together, so entry i of one belongs to entry i of the other. The template is
    // built before the row is moved away.
    if (auto t = state::chart_template_from_row(row->id, row->name, row->payload)) {
      list.push_back(std::move(*t));
      rows.push_back(std::move(*row));
    }
  }
  hydrate_records(app.account.payload_mirrors.templates, std::move(list), std::move(rows), app.charts.templates.list,
                  template_row, app.clock->now_mono());
  app.charts.templates_loaded = true;
}

void on_chart_template_changed(App& app, cloud_event::ChartTemplateChanged& e) {
  // Both levels are tested: a row that gives no template changes neither the mirror nor the list.
  auto t = chart_template_of_row(e.row);
  if (!t || !*t) return;
  // The echo of this terminal's own write is what the list already has.
  if (auto row = template_row(**t);
      row && !app.account.payload_mirrors.templates.mirror.apply_remote(*row, app.clock->now_mono()))
    return;
  // The template is moved only now, because template_row above still reads it. If it could not be
  // written as a row, the mirror is not asked and the list takes the template all the same.
  put_chart_template(app.charts.templates.list, std::move(**t));
}

void on_chart_template_deleted(App& app, cloud_event::ChartTemplateDeleted& e) {
  // The mirror lets go of the id along with the list. If only the list did, the next sync could
  // take the gap for a local delete that still has to be sent.
  app.account.payload_mirrors.templates.mirror.drop(e.id, false);
  auto& list = app.charts.templates.list;
  // Nothing is logged when the list no longer had the template.
  if (std::erase_if(list, [&](const state::IndicatorTemplate& t) { return t.id == e.id; }) > 0)
    cloud_templates_log()->info("realtime: chart_template DELETE id={} (templates now {})",
                                e.id.to_string().substr(0, 8), list.size());
}

}  // namespace korvane::app
