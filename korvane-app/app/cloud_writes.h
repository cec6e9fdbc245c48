#pragma once
// One backend write as a background job: every mirror (the paper account's tables, the chart
// templates, the saved themes) sends its rows through it. A refused write is logged under what
// it was.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/app/payload_mirrors.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-core/net/task.h"

namespace korvane::app {

struct App;

// What a write needs of the session.
struct CloudTaskInputs {
  auth::AuthClient client;
  std::string token;
  std::string user_id;
};

// The signed-in session when the backend can be reached for it (a client, a runtime, not
// offline); none otherwise.
const auth::AuthSession* backend_session(const App& app);

// Starts the write on the runtime; the job reports true once the server took it.
cloud_sync::WriteJob spawn_cloud_write(App& app, net::Task<auth::BackendResult<void>> op, std::string what);

// The path of one row of a mirrored table: "orders?id=eq.<id>".
std::string row_path(const cloud_sync::MirrorTable& t, const kit::Uuid& id);

struct WriteRequest {
  net::Task<auth::BackendResult<void>> op;
  const char* what;
};

// A row `body` could not build: logged under what the write was, and nothing is sent.
void log_unwritten(const char* what, const std::string& why);

// The request of a queued write: what `body` builds of the write's row (for a Patch, its
// patch) upserted, inserted or patched, or the row's delete; a Close is the table's own
// (`close`).
template <class Row, class Body, class Close>
std::optional<WriteRequest> write_request(const CloudTaskInputs& in, const cloud_sync::MirrorTable& table,
                                          const cloud_sync::MirrorWrite<Row>& w, const char* what, Body body,
                                          Close close) {
  using cloud_sync::WriteKind;
  const std::string path = row_path(table, w.row.id);
  switch (w.kind) {
    case WriteKind::Upsert:
    case WriteKind::Insert:
    case WriteKind::Patch: {
      std::expected<kit::JsonValue, std::string> row = body(w);
      if (!row) {
        log_unwritten(what, row.error());
        return std::nullopt;
      }
      if (w.kind == WriteKind::Patch)
        return WriteRequest{auth::rest_patch(in.client, in.token, path, std::move(*row)), what};
      if (w.kind == WriteKind::Insert)
        return WriteRequest{auth::rest_insert(in.client, in.token, std::string(table.name), std::move(*row)), what};
      return WriteRequest{auth::rest_upsert(in.client, in.token, std::string(table.name), std::move(*row)), what};
    }
    case WriteKind::Close:
      return close(w.row, path);
    case WriteKind::Delete:
      return WriteRequest{auth::rest_delete(in.client, in.token, path), what};
  }
  return std::nullopt;
}

// For a table whose rows are never closed.
inline constexpr auto no_close = [](const auto&, const std::string&) { return std::optional<WriteRequest>(); };

// Syncs one mirror with its local rows and sends what it queued, each write a job it watches.
template <class Row, class Request>
void sync_table(App& app, cloud_sync::TableMirror<Row>& mirror, std::span<const Row> local, cloud_sync::SteadyTime now,
                Request request) {
  mirror.sync(local, now);
  for (auto& w : mirror.take_writes())
    if (std::optional<WriteRequest> req = request(w))
      mirror.track(w, spawn_cloud_write(app, std::move(req->op), req->what));
}

// The session's client, token and user when the backend can be reached for it.
std::optional<CloudTaskInputs> backend_inputs(const App& app);

// The body of a templates' or themes' write: the upsert's one-row array, or for a patch the
// patched columns alone.
std::expected<kit::JsonValue, std::string> payload_write_body(const cloud_sync::MirrorWrite<PayloadRow>& w,
                                                              const cloud_sync::MirrorTable& table,
                                                              const std::expected<kit::Uuid, std::string>& user_id);

// Each frame, for the templates' or themes' list: ends the writes that ended, and syncs the
// list with its table once its revision moved. `row_of` gives a record's row, or none when it
// cannot be built (the row the server holds then stands in, so the record is neither sent nor
// deleted); `what` names a write for the log, `upsert` a save that a session user id that is
// no UUID stops. The first sync of a session takes the list as what the server holds.
template <class Record, class RowOf>
void sync_payload_list(App& app, PayloadMirror& pm, const std::vector<Record>& list, std::uint64_t revision,
                       cloud_sync::SteadyTime now, RowOf row_of, const char* (*what)(cloud_sync::WriteKind),
                       const char* upsert) {
  pm.mirror.poll(now);
  const std::optional<CloudTaskInputs> in = backend_inputs(app);
  if (!in) return;
  if (!pm.seeded) {
    for (const Record& r : list)
      if (auto row = row_of(r)) pm.mirror.hold(*row, now);
    pm.seeded = true;
    pm.synced_revision = revision;
    return;
  }
  if (revision == pm.synced_revision && pm.mirror.idle()) return;
  pm.synced_revision = revision;
  std::vector<PayloadRow> rows;
  rows.reserve(list.size());
  for (const Record& r : list) {
    if (auto row = row_of(r))
      rows.push_back(std::move(*row));
    else if (const PayloadRow* held = pm.mirror.held_row(r.id))
      rows.push_back(*held);
  }
  const auto user = kit::Uuid::parse(in->user_id);
  const cloud_sync::MirrorTable& table = pm.mirror.table();
  sync_table(app, pm.mirror, std::span<const PayloadRow>(rows), now, [&](const auto& w) {
    auto body = [&](const auto& write) { return payload_write_body(write, table, user); };
    const bool saves = w.kind == cloud_sync::WriteKind::Upsert || w.kind == cloud_sync::WriteKind::Insert;
    return write_request(*in, table, w, saves && !user ? upsert : what(w.kind), body, no_close);
  });
}

// A load's records (`loaded`, whose rows are `rows`) replace `local` as the mirror's hydrate
// keeps them: a local record with a write on its way or waiting for its retry stays.
template <class Record, class RowOf>
void hydrate_records(PayloadMirror& pm, std::vector<Record> loaded, std::vector<PayloadRow> rows,
                     std::vector<Record>& local, RowOf row_of, cloud_sync::SteadyTime now) {
  std::vector<PayloadRow> local_rows;
  local_rows.reserve(local.size());
  for (const Record& r : local)
    if (auto row = row_of(r)) local_rows.push_back(std::move(*row));
  pm.mirror.hydrate(std::move(rows), local_rows, false, now);
  pm.seeded = true;
  std::map<kit::Uuid, Record> by_id;
  for (Record& r : local) by_id.emplace(r.id, std::move(r));
  for (Record& r : loaded) by_id.insert_or_assign(r.id, std::move(r));
  local.clear();
  for (const PayloadRow& row : local_rows)
    if (auto it = by_id.find(row.id); it != by_id.end()) local.push_back(std::move(it->second));
}

}  // namespace korvane::app
