#include "korvane-app/app/cloud_writes.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

net::Task<void> cloud_write_task(net::Task<auth::BackendResult<void>> op, std::string what,
                                 kit::JobReporter<bool> job) {
  auto r = co_await std::move(op);
  if (r) {
    job.send(true);
    co_return;
  }
  kit::logger("korvane_app::app")->warn("{}: {}", what, r.error().display());
  job.fail(r.error().display());
}

}  // namespace

const auth::AuthSession* backend_session(const App& app) {
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  if (!s || !app.account.auth.client || !app.runtime || auth::is_offline(*s)) return nullptr;
  return s;
}

std::optional<CloudTaskInputs> backend_inputs(const App& app) {
  const auth::AuthSession* s = backend_session(app);
  if (!s) return std::nullopt;
  return CloudTaskInputs{*app.account.auth.client, s->access_token, s->user.id};
}

std::expected<kit::JsonValue, std::string> payload_write_body(const cloud_sync::MirrorWrite<PayloadRow>& w,
                                                              const cloud_sync::MirrorTable& table,
                                                              const std::expected<kit::Uuid, std::string>& user_id) {
  if (w.kind != cloud_sync::WriteKind::Patch) {
    if (!user_id) return std::unexpected("bad user id: " + user_id.error());
    kit::JsonValue rows = kit::JsonValue::array();
    rows.push(payload_row_body(w.row, *user_id));
    return rows;
  }
  const kit::JsonValue row = kit::write_row(w.row);
  kit::JsonValue patch = kit::JsonValue::object();
  kit::for_each_column<PayloadRow>([&](const kit::Column& c) {
    if (table.patched.has(c.name)) patch.set(std::string(c.name), *row.find(c.name));
  });
  return patch;
}

std::string row_path(const cloud_sync::MirrorTable& t, const kit::Uuid& id) {
  return std::string(t.name) + "?" + std::string(t.key) + "=eq." + id.to_string();
}

void log_unwritten(const char* what, const std::string& why) {
  kit::logger("korvane_app::app")->warn("{}: {}", what, why);
}

cloud_sync::WriteJob spawn_cloud_write(App& app, net::Task<auth::BackendResult<void>> op, std::string what) {
  auto [job, reporter] = kit::start_job<bool>();
  std::string name = what;
  app.runtime->spawn(cloud_write_task(std::move(op), std::move(what), std::move(reporter)), std::move(name));
  return std::move(job);
}

}  // namespace korvane::app
