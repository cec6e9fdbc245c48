#include "korvane-app/app/cloud_templates.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_writes.h"
#include "korvane-app/app/payload_rows.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

auto cloud_templates_log() { return kit::logger("korvane_app::app"); }

const auth::AuthSession* cloud_templates_session(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s || !app.account.auth.client || !app.runtime || auth::is_offline(*s)) return nullptr;
  return s;
}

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
    for (const auto& t : *list) {
      auto v = state::chart_template_to_value(t, true);
      if (v) ev.templates.push_back(std::move(*v));
    }
  }
  if (error) {
    cloud_templates_log()->warn("hydrate chart_templates: {}", *error);
    ev.error = std::move(error);
  }
  (void)sender.send(std::move(ev));
}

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
    if (!t) return std::unexpected(std::string("parse chart_templates list: a row lacks a UUID id, name or payload"));
    if (*t) out.push_back(std::move(**t));
  }
  return out;
}

void spawn_load_chart_templates(App& app) {
  const auth::AuthSession* s = cloud_templates_session(app);
  if (!s || s->access_token.empty()) return;
  app.runtime->spawn(load_chart_templates_task(*app.account.auth.client, *s, event_sender(app)),
                     "load_chart_templates");
}

void send_chart_template_requests(App& app) {
  auto& store = app.charts.templates;
  std::optional<state::IndicatorTemplate> upsert = std::exchange(store.pending_upload, std::nullopt);
  auto deletes = std::exchange(store.pending_deletes, {});
  auto renames = std::exchange(store.pending_renames, {});
  const auth::AuthSession* s = cloud_templates_session(app);
  if (!s) return;  // requests taken without a backend or session are gone
  const auth::AuthClient& client = *app.account.auth.client;
  if (upsert) {
    auto user = kit::Uuid::parse(s->user.id);
    auto row = user ? chart_template_row(*upsert, *user) : std::unexpected(user.error());
    if (!user) {
      cloud_templates_log()->warn("upsert chart_template: bad user id: {}", user.error());
    } else if (!row) {
      cloud_templates_log()->warn("Save chart template: {}", row.error());
    } else {
      kit::JsonValue rows = kit::JsonValue::array();
      rows.push(std::move(*row));
      spawn_cloud_write(app, auth::rest_upsert(client, s->access_token, "chart_templates", std::move(rows)),
                        "Save chart template");
    }
  }
  for (const kit::Uuid& id : deletes)
    spawn_cloud_write(app, auth::rest_delete(client, s->access_token, "chart_templates?id=eq." + id.to_string()),
                      "Delete chart template");
  for (auto& [id, name] : renames) {
    kit::JsonValue body = kit::JsonValue::object();
    body.set("name", std::move(name));
    spawn_cloud_write(
        app, auth::rest_patch(client, s->access_token, "chart_templates?id=eq." + id.to_string(), std::move(body)),
        "Rename chart template");
  }
}

void on_chart_templates_loaded(App& app, cloud_event::ChartTemplatesLoaded& e) {
  if (e.error) return;  // the list stays as it is; the backend rows are untouched
  std::vector<state::IndicatorTemplate> list;
  for (const kit::JsonValue& v : e.templates)
    if (auto t = state::chart_template_from_value(v)) list.push_back(std::move(*t));
  app.charts.templates.list = std::move(list);
  app.charts.templates_loaded = true;
}

void on_chart_template_changed(App& app, cloud_event::ChartTemplateChanged& e) {
  auto t = chart_template_of_row(e.row);
  if (!t || !*t) return;
  put_chart_template(app.charts.templates.list, std::move(**t));
}

void on_chart_template_deleted(App& app, cloud_event::ChartTemplateDeleted& e) {
  auto& list = app.charts.templates.list;
  if (std::erase_if(list, [&](const state::IndicatorTemplate& t) { return t.id == e.id; }) > 0)
    cloud_templates_log()->info("realtime: chart_template DELETE id={} (templates now {})",
                                e.id.to_string().substr(0, 8), list.size());
}

}  // namespace korvane::app
