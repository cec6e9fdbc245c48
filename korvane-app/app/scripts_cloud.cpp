/*
 * Carries the Scripts window's traffic with the backend. The spawn functions check the session,
 * copy what a task needs out of App and start a coroutine on app.runtime; the coroutine answers
 * through the event channel, and the on_ handlers put that answer into app.chrome.scripts and
 * raise toasts. Writes also take a ticket when they are spawned and run one at a time in ticket
 * order, while reads take none and may overtake a queued write. Rows cross the channel as JSON
 * trees, which the handlers decode into typed rows. Without a usable session a request ends
 * silently, except for the kill switch, which says why.
 */
#include "korvane-app/app/scripts_cloud.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <map>
#include <mutex>
#include <utility>

#include "korvane-app/app/app.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/script_bundles.h"
#include "korvane-app/scripts/script_lists.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::app {
namespace {

using scripts::ScriptKind;

// Script writes reach the backend in the order the user made them: a save and a delete of
// the same frame must not swap on the way and bring the deleted script back. Each write takes
// a ticket on the GUI thread and waits for its turn.
class ScriptWriteOrder {
 public:
  // Hands out 0, 1, 2 and so on. The number alone fixes the order of the writes, so it has to be
  // taken when the user acts and not when the task first runs.
  std::uint64_t take_ticket() {
    std::lock_guard lk(mu_);
    return next_++;
  }
  bool serving(std::uint64_t ticket) {
    std::lock_guard lk(mu_);
    return serving_ == ticket;
  }
  // False when it is the ticket's turn already; else the wake is kept for that turn.
  bool arm(std::uint64_t ticket, std::function<void()> wake) {
    // The turn is tested and the wake stored under one lock. Were they two steps, finish() could
    // advance serving_ between them, find no waiter, and leave this wake stored with nobody left
    // to call it.
    std::lock_guard lk(mu_);
    if (serving_ == ticket) return false;
    waiters_[ticket] = std::move(wake);
    return true;
  }
  // Passes the turn to the next ticket. With tickets 0, 1 and 2 out, finish(0) sets serving_ to 1
  // and takes ticket 1's wake if it is armed; if that task has not armed yet, it later finds
  // serving(1) true and does not wait at all.
  void finish(std::uint64_t ticket) {
    std::function<void()> wake;
    {
      std::lock_guard lk(mu_);
      if (serving_ != ticket) return;
      serving_ = ticket + 1;
      if (auto it = waiters_.find(serving_); it != waiters_.end()) {
        wake = std::move(it->second);
        waiters_.erase(it);
      }
    }
    // Called after the lock is released: the woken task asks serving(), which locks the same
    // non-recursive mutex, and would deadlock if the wake ran it right here with mu_ held.
    if (wake) wake();
  }

 private:
  std::mutex mu_;
  // next_ is the ticket to hand out next and serving_ the one whose write may run. Both start at
  // 0, so the first write goes at once, and they are equal when nothing is outstanding. After
  // three tickets and one finish they read 3 and 1: tickets 1 and 2 are still to be served.
  std::uint64_t next_ = 0, serving_ = 0;
  // Holds one wake per waiting ticket; arming the same ticket again replaces the earlier wake.
  // finish() removes the entry as it takes the wake out, so a wake is called once.
  std::map<std::uint64_t, std::function<void()>> waiters_;
};

// One order per application, so a write abandoned with another application's runtime never
// holds this one up.
std::shared_ptr<ScriptWriteOrder> script_write_order(App& app) {
  // The slot in App does not know the type kept in it, so the cast below is right only as long as
  // nothing but this function fills it. It is created on first use without a lock, which relies on
  // the calls coming from the GUI thread.
  auto& slot = app.chrome.scripts.backend_write_order;
  if (!slot) slot = std::make_shared<ScriptWriteOrder>();
  return std::static_pointer_cast<ScriptWriteOrder>(slot);
}

// A write's turn, passed on when the task ends however it ends.
struct ScriptWriteTurn {
  // Must stay declared before ticket: members are initialised in declaration order, and the
  // constructor draws the ticket through order.
  std::shared_ptr<ScriptWriteOrder> order;
  std::uint64_t ticket = 0;
  explicit ScriptWriteTurn(App& app) : order(script_write_order(app)), ticket(order->take_ticket()) {}
  // Moving empties the source's order, so its destructor does nothing. A turn is moved from the
  // spawn call into the coroutine's frame; if the emptied temporary still called finish(), the
  // turn would pass on before the write had run.
  ScriptWriteTurn(ScriptWriteTurn&& o) noexcept : order(std::move(o.order)), ticket(o.ticket) {}
  ScriptWriteTurn(const ScriptWriteTurn&) = delete;
  ~ScriptWriteTurn() {
    if (order) order->finish(ticket);
  }
};

// Takes the turn by reference, so the caller must keep it alive until the wait is over. The write
// tasks do so by holding it as a by-value parameter in their own frame.
net::Task<void> wait_for_turn(const ScriptWriteTurn& turn) {
  // The turn is tested again after each wake, so a wake by itself does not let a write through;
  // only serving_ reaching this ticket does.
  while (!turn.order->serving(turn.ticket)) {
    auto op =
        net::wait_for_wake([&](std::function<void()> wake) { return turn.order->arm(turn.ticket, std::move(wake)); });
    co_await std::move(op);
  }
}

// What a task takes from the GUI thread: its own copies, nothing shared but the channel.
struct ScriptsTaskContext {
  auth::AuthClient client;
  // The session as it stood when the task was spawned. The task works with this copy, so a change
  // to the sign-in state in App does not reach a task already running.
  auth::AuthSession session;
  std::shared_ptr<const kit::Clock> clock;
  auth::AuthEventSink auth_sink;
  EventSender events;
};

// None without a configured backend or a real signed-in session.
std::optional<ScriptsTaskContext> scripts_task_context(const App& app) {
  const auto& a = app.account;
  const auth::AuthSession* s = auth::current_session(a.sign_in.state);
  // The runtime is part of the test, so a caller that gets a context may use app.runtime without
  // checking it again. The spawn functions rely on this.
  if (!a.auth.client || !s || auth::is_offline(*s) || !app.runtime) return std::nullopt;
  return ScriptsTaskContext{*a.auth.client, *s, a.auth.clock, auth_event_sink(app), event_sender(app)};
}

// The user's id as a Uuid, or none when the session's text is not one. Requests that filter by
// owner or write a row in the user's name need it; the others run on the session alone.
std::optional<kit::Uuid> session_owner(const ScriptsTaskContext& c) {
  auto id = kit::Uuid::parse(c.session.user.id);
  if (!id) return std::nullopt;
  return *id;
}

net::Task<auth::BackendResult<std::string>> scripts_select(const ScriptsTaskContext& c, std::string table,
                                                           std::string query) {
  // The closure keeps the table and query and receives the client and token as arguments. It does
  // not move its captures away, so it can be called again with another token and still send the
  // same request.
  auth::TokenCall<std::string> call = [table = std::move(table), query = std::move(query)](auth::AuthClient client,
                                                                                           std::string token) {
    return auth::rest_select(std::move(client), std::move(token), table, query);
  };
  return auth::call_with_session(c.client, c.clock, c.session, c.auth_sink, std::move(call));
}

net::Task<auth::BackendResult<void>> scripts_write(
    const ScriptsTaskContext& c,
    std::function<net::Task<auth::BackendResult<void>>(auth::AuthClient, std::string)> call) {
  return auth::call_with_session(c.client, c.clock, c.session, c.auth_sink, std::move(call));
}

net::Task<auth::BackendResult<kit::Uuid>> upsert_script(ScriptsTaskContext c, kit::Uuid owner,
                                                        scripts::ScriptSave save) {
  // The id of a new script is drawn here and not by the backend, so it is known without reading
  // the reply. A save with an existing_id goes to that same row, while one without it gets a new
  // id and therefore a new row. The caller gets back the id that was sent.
  const kit::Uuid id = save.existing_id ? *save.existing_id : kit::Uuid::v4();
  kit::JsonValue body = scripts::script_save_body(save, id, owner);
  std::string table(scripts::script_table(save.kind));
  auto op = scripts_write(c, [table, body = std::move(body)](auth::AuthClient client, std::string token) {
    return auth::rest_upsert(std::move(client), std::move(token), table, body);
  });
  auto done = co_await std::move(op);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return id;
}

// The turn is a by-value parameter, so it lives in the coroutine's frame and its destructor runs
// after the body. The next write therefore starts only once this one has been answered and its
// event sent, whether it succeeded or failed.
net::Task<void> save_script_task(ScriptsTaskContext c, ScriptWriteTurn turn, kit::Uuid owner,
                                 scripts::ScriptSave save) {
  auto wait = wait_for_turn(turn);
  co_await std::move(wait);
  // Read before save is moved into upsert_script, because the event below still needs it.
  const ScriptKind kind = save.kind;
  auto op = upsert_script(c, owner, std::move(save));
  auto id = co_await std::move(op);
  if (id)
    c.events.send(cloud_event::ScriptSaveDone{std::string(scripts::script_kind_name(kind)), *id});
  else
    c.events.send(cloud_event::TaskFailed{"Save script: " + id.error().display()});
}

// The common path for writes that need no answer: delete, toggle, publish, star, report and the
// kill switch. A success sends no event, so nothing in App changes because of it; a caller that
// wants the window to show the new state must arrange that itself.
net::Task<void> plain_write_task(
    ScriptsTaskContext c, ScriptWriteTurn turn, std::string failure_prefix,
    std::function<net::Task<auth::BackendResult<void>>(auth::AuthClient, std::string)> call) {
  auto wait = wait_for_turn(turn);
  co_await std::move(wait);
  auto op = scripts_write(c, std::move(call));
  auto done = co_await std::move(op);
  // Writes without a prefix (stars, reports) end silently.
  if (!done && !failure_prefix.empty()) c.events.send(cloud_event::TaskFailed{failure_prefix + done.error().display()});
}

// A list reply read row by row: the rows that read and hold no text past its bound, and one
// text per row left out; none when the reply is not a list.
std::expected<scripts::ListedScripts, std::string> listed_scripts(const std::string& table, std::string_view text,
                                                                  std::string_view what) {
  // A reply that is not a list is reported in the same form as a backend error, with the table and
  // the kind of list in it, such as "parse <table> library: ...". Rows left out are no error:
  // their texts travel in refused beside the good rows.
  auto listed = scripts::parse_listed_scripts(text);
  if (!listed)
    return std::unexpected(
        auth::BackendError::server(fmt::format("parse {} {}: {}", table, what, listed.error())).display());
  return listed;
}

// The start-up list of the user's indicator scripts. It leaves the session's renewal to the
// refresh loop (a refused token here never refreshes or ends the session) and only logs a
// failure: the user did not ask for it, and the Library lists again when it is opened.
net::Task<void> startup_indicator_list_task(ScriptsTaskContext c, kit::Uuid owner) {
  const std::string table(scripts::script_table(ScriptKind::Indicator));
  auto op = auth::rest_select(c.client, c.session.access_token, table,
                              scripts::list_scripts_query(ScriptKind::Indicator, owner));
  auto text = co_await std::move(op);
  auto log = kit::logger("korvane_app::app");
  if (!text) {
    log->warn("start-up list of indicator scripts failed: {}", text.error().display());
    co_return;
  }
  auto listed = listed_scripts(table, *text, "list");
  if (!listed) {
    log->warn("start-up list of indicator scripts did not read: {}", listed.error());
    co_return;
  }
  // The same event as a list the user asked for, so on_my_scripts_loaded handles both. The
  // failures above send nothing, which leaves the error the window keeps for this list untouched.
  c.events.send(cloud_event::MyScriptsLoaded{std::move(listed->rows),
                                             std::string(scripts::script_kind_name(ScriptKind::Indicator)),
                                             std::move(listed->refused), std::nullopt});
}

net::Task<void> list_scripts_task(ScriptsTaskContext c, kit::Uuid owner, ScriptKind kind) {
  const std::string table(scripts::script_table(kind));
  auto op = scripts_select(c, table, scripts::list_scripts_query(kind, owner));
  auto text = co_await std::move(op);
  // The kind is filled in before the outcome is known, so a failed list also names the list it
  // belongs to. One event goes out either way, with the error inside it instead of a TaskFailed,
  // and the handler can then keep the error beside the right list.
  cloud_event::MyScriptsLoaded loaded{{}, std::string(scripts::script_kind_name(kind)), {}, std::nullopt};
  if (!text) {
    loaded.error = "List scripts: " + text.error().display();
  } else if (auto listed = listed_scripts(table, *text, "list"); !listed) {
    loaded.error = "List scripts: " + listed.error();
  } else {
    loaded.scripts = std::move(listed->rows);
    loaded.refused = std::move(listed->refused);
  }
  c.events.send(std::move(loaded));
}

net::Task<void> search_scripts_task(ScriptsTaskContext c, ScriptKind kind, std::optional<std::string> term) {
  const std::string table(scripts::script_table(kind));
  // Unlike the user's own list, this query takes no owner and no kind; the kind only chooses the
  // table. A missing term is handed on as missing, not as an empty text.
  auto op = scripts_select(c, table, scripts::search_scripts_query(term));
  auto text = co_await std::move(op);
  cloud_event::PublicScriptsLoaded loaded{{}, std::string(scripts::script_kind_name(kind)), {}, std::nullopt};
  if (!text) {
    loaded.error = "List library: " + text.error().display();
  } else if (auto listed = listed_scripts(table, *text, "library"); !listed) {
    loaded.error = "List library: " + listed.error();
  } else {
    loaded.scripts = std::move(listed->rows);
    loaded.refused = std::move(listed->refused);
  }
  c.events.send(std::move(loaded));
}

// One of the user's rows with its source, as a checked tree; the error names the script.
net::Task<std::expected<kit::JsonValue, std::string>> read_script_source(ScriptsTaskContext c, ScriptKind kind,
                                                                         kit::Uuid id) {
  const std::string table(scripts::script_table(kind));
  auto op = scripts_select(c, table, scripts::script_source_query(kind, id));
  auto text = co_await std::move(op);
  const std::string named = "script " + id.to_string();
  if (!text) co_return std::unexpected(named + " not read: " + text.error().display());
  auto rows = scripts::parse_script_row_records(*text);
  if (!rows)
    co_return std::unexpected(
        named + " not read: " + auth::BackendError::server("parse " + table + " source: " + rows.error()).display());
  // A query that matches nothing is still a good reply, an empty list. Without this test
  // rows->front() below would read from an empty vector.
  if (rows->empty()) co_return std::unexpected(named + " not found");
  auto row = scripts::script_row_from_value(rows->front(), kit::JsonSource::Tree);
  if (!row) co_return std::unexpected(named + " not read: " + row.error().to_string());
  if (auto why = scripts::script_texts_refusal({row->id, row->name, row->source.size(), row->symbol, row->timeframe}))
    co_return std::unexpected(std::move(*why));
  // The decoded row served only for the checks; what is returned is the tree itself. The receiver
  // decodes it once more from JsonSource::Tree, as on_script_source_loaded and the export do.
  co_return std::move(rows->front());
}

std::string_view source_use_prefix(scripts::SourceUse use) {
  switch (use) {
    case scripts::SourceUse::Open:
      return "Open script: ";
    case scripts::SourceUse::Pin:
      return "Pin: ";
    case scripts::SourceUse::Duplicate:
      return "Duplicate: ";
    case scripts::SourceUse::Revert:
      return "Revert: ";
  }
  // Reached only for a value outside the enumeration. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point here when a use is added.
  return {};
}

// The use is not acted on here: it goes along as a byte and comes back in on_script_source_loaded,
// which decides what to do with the source. The event carries either the script or an error text,
// not both.
net::Task<void> read_source_task(ScriptsTaskContext c, ScriptKind kind, kit::Uuid id, scripts::SourceUse use) {
  auto op = read_script_source(c, kind, id);
  auto row = co_await std::move(op);
  cloud_event::ScriptSourceLoaded e{
      std::string(scripts::script_kind_name(kind)), static_cast<std::uint8_t>(use), id.to_string(), std::nullopt, {}};
  if (row)
    e.script = std::move(*row);
  else
    e.error = std::string(source_use_prefix(use)) + row.error();
  c.events.send(std::move(e));
}

// The turn is taken before the source is read and held until the copy is written, so writes the
// user makes meanwhile wait for both requests.
net::Task<void> clone_public_script(ScriptsTaskContext c, ScriptWriteTurn turn, kit::Uuid owner, ScriptKind kind,
                                    kit::Uuid script_id) {
  auto wait = wait_for_turn(turn);
  co_await std::move(wait);
  auto fail = [&](const auth::BackendError& e) { c.events.send(cloud_event::TaskFailed{"Clone: " + e.display()}); };
  auto op = scripts_select(c, std::string(scripts::script_table(kind)), scripts::public_script_query(kind, script_id));
  auto text = co_await std::move(op);
  if (!text) {
    fail(text.error());
    co_return;
  }
  auto rows = scripts::parse_public_script_sources(*text);
  if (!rows) {
    fail(auth::BackendError::server("parse clone src: " + rows.error()));
    co_return;
  }
  // A missing script and a private one look the same here, an empty list, so the text names both
  // cases.
  if (rows->empty()) {
    fail(auth::BackendError::server("source not found or not public"));
    co_return;
  }
  scripts::PublicScriptSource& src = rows->front();
  const std::string id_text = script_id.to_string();
  // Tested before the texts are moved into the save, so a script past the bounds is refused
  // without a write. The message comes complete from the check and is sent with the prefix only,
  // not through fail().
  if (auto why = scripts::script_texts_refusal({id_text, src.name, src.source.size(), src.symbol, src.timeframe})) {
    c.events.send(cloud_event::TaskFailed{"Clone: " + *why});
    co_return;
  }
  // existing_id is left unset, which makes upsert_script draw a new id: the copy gets a row of its
  // own under this user and the source script is not written to.
  scripts::ScriptSave save;
  save.kind = kind;
  save.name = std::move(src.name) + " (copy)";
  save.source = std::move(src.source);
  save.runs_on = src.runs_on.value_or("chart");
  save.symbol = std::move(src.symbol);
  save.timeframe = std::move(src.timeframe);
  // Another user's alert never starts placing signals in this user's name unasked.
  save.arm_new_alert = false;
  auto up = upsert_script(c, owner, std::move(save));
  auto id = co_await std::move(up);
  if (!id) {
    fail(id.error());
    co_return;
  }
  // A fork is its own script: the editor's text is not tied to it.
  c.events.send(cloud_event::ScriptSaveDone{std::string(scripts::script_kind_name(kind)), *id, /*adopt=*/false});
}

// A text of nothing but white space counts as blank too, so a name of three spaces is refused like
// an empty one.
bool blank_text(std::string_view s) { return kit::trim(s).empty(); }

// The indicator menu's custom list follows the user's Indicator rows, with the sources read so far.
void publish_indicator_library(const App& app) {
  const auto& rows = app.chrome.scripts.my_scripts[static_cast<std::size_t>(ScriptKind::Indicator)];
  std::vector<CustomIndicatorScriptRow> library;
  library.reserve(rows.size());
  for (const auto& r : rows) library.push_back({r.id, r.name, r.source});
  publish_custom_indicator_library(library);
}

void scripts_notice(App& app, std::string text) {
  alerts::push_notice_toast(app.alert_engine.notices, {}, std::move(text), app.clock->now_mono());
}

// This and the tasks for script errors, VPS health and webhook secrets share one shape: read,
// parse, then send one event, either the rows or a TaskFailed with the task's own prefix. They
// write nothing, so they take no turn.
net::Task<void> alert_events_task(ScriptsTaskContext c) {
  auto op = scripts_select(c, "alert_events", scripts::alert_events_query());
  auto text = co_await std::move(op);
  if (!text) {
    c.events.send(cloud_event::TaskFailed{"Alert events: " + text.error().display()});
    co_return;
  }
  auto rows = scripts::parse_alert_event_records(*text);
  if (!rows) {
    c.events.send(cloud_event::TaskFailed{"Alert events: " +
                                          auth::BackendError::server("parse alert_events: " + rows.error()).display()});
    co_return;
  }
  c.events.send(cloud_event::AlertEventsLoaded{std::move(*rows)});
}

net::Task<void> script_errors_task(ScriptsTaskContext c) {
  auto op = scripts_select(c, "script_errors", scripts::script_errors_query());
  auto text = co_await std::move(op);
  if (!text) {
    c.events.send(cloud_event::TaskFailed{"Script errors: " + text.error().display()});
    co_return;
  }
  auto rows = scripts::parse_script_error_records(*text);
  if (!rows) {
    c.events.send(cloud_event::TaskFailed{
        "Script errors: " + auth::BackendError::server("parse script_errors: " + rows.error()).display()});
    co_return;
  }
  c.events.send(cloud_event::ScriptErrorsLoaded{std::move(*rows)});
}

net::Task<void> auto_orders_task(ScriptsTaskContext c) {
  std::string failures;
  // Returns the rows, perhaps an empty list, or none when the table failed. The two must stay
  // apart: an empty list means there are no orders, while none means they are unknown, and the
  // test further down depends on that.
  auto read_table = [&](const char* table, const auth::BackendResult<std::string>& text,
                        bool paper) -> std::optional<std::vector<kit::JsonValue>> {
    auth::BackendError error;
    if (text) {
      auto rows = scripts::parse_auto_order_records(*text, paper);
      if (rows) return std::move(*rows);
      error = auth::BackendError::server("parse " + std::string(table) + ": " + rows.error());
    } else {
      error = text.error();
    }
    // Joins the failures of both tables into one message. If both fail, it reads "Auto-orders:
    // auto_orders: <why>; paper_orders: <why>"; with one failure there is no separator.
    failures += (failures.empty() ? "" : "; ") + std::string(table) + ": " + error.display();
    return std::nullopt;
  };
  auto live_op = scripts_select(c, "auto_orders", scripts::auto_orders_query());
  auto live_text = co_await std::move(live_op);
  auto live = read_table("auto_orders", live_text, false);
  auto paper_op = scripts_select(c, "paper_orders", scripts::paper_orders_query());
  auto paper_text = co_await std::move(paper_op);
  auto paper = read_table("paper_orders", paper_text, true);
  // A table that failed is not shown as "no orders": the failure is reported, and when both
  // failed the list keeps what it showed.
  if (!failures.empty()) c.events.send(cloud_event::TaskFailed{"Auto-orders: " + failures});
  if (!live && !paper) co_return;
  // Reached when at least one table was read; the failed one counts as empty in the merge. So if
  // paper_orders fails, the live orders are still shown, along with the message sent above.
  c.events.send(cloud_event::AutoOrdersLoaded{
      scripts::merge_auto_order_records(live ? std::move(*live) : std::vector<kit::JsonValue>{},
                                        paper ? std::move(*paper) : std::vector<kit::JsonValue>{})});
}

net::Task<void> fetch_vps_health_rows(ScriptsTaskContext c) {
  auto op = scripts_select(c, "vps_health", scripts::vps_health_query());
  auto text = co_await std::move(op);
  if (!text) {
    c.events.send(cloud_event::TaskFailed{"VPS health: " + text.error().display()});
    co_return;
  }
  auto rows = scripts::parse_vps_health_records(*text);
  if (!rows) {
    c.events.send(cloud_event::TaskFailed{"VPS health: " +
                                          auth::BackendError::server("parse vps_health: " + rows.error()).display()});
    co_return;
  }
  c.events.send(cloud_event::VpsHealthLoaded{std::move(*rows)});
}

// The tokens are masked inside this task: the full texts never travel on the channel.
net::Task<void> fetch_webhook_secret_rows(ScriptsTaskContext c) {
  auto op = scripts_select(c, "webhook_secrets", scripts::webhook_secrets_query());
  auto text = co_await std::move(op);
  if (!text) {
    c.events.send(cloud_event::TaskFailed{"Webhook secrets: " + text.error().display()});
    co_return;
  }
  auto entries = scripts::parse_webhook_secret_entries(std::move(*text));
  if (!entries) {
    c.events.send(cloud_event::TaskFailed{
        "Webhook secrets: " + auth::BackendError::server("parse webhook_secrets: " + entries.error()).display()});
    co_return;
  }
  c.events.send(cloud_event::WebhookSecretsLoaded{std::move(*entries)});
}

// Reads the list first and then the source of each script in turn, so ten scripts cost eleven
// requests. It takes no write turn: a save still waiting in the queue may be missing from the
// bundle.
net::Task<void> export_script_bundle(ScriptsTaskContext c, kit::Uuid owner, ScriptKind kind,
                                     std::filesystem::path path) {
  const std::string table(scripts::script_table(kind));
  auto op = scripts_select(c, table, scripts::list_scripts_query(kind, owner));
  auto text = co_await std::move(op);
  if (!text) {
    c.events.send(cloud_event::TaskFailed{"Export: " + text.error().display()});
    co_return;
  }
  auto listed = listed_scripts(table, *text, "list");
  if (!listed) {
    c.events.send(cloud_event::TaskFailed{"Export: " + listed.error()});
    co_return;
  }
  // The list carries names only: each source is read on its own, and one that cannot be read
  // leaves that script out, named, not the whole bundle.
  std::vector<std::string> refused = std::move(listed->refused);
  std::vector<scripts::StoredScript> rows;
  for (const scripts::StoredScript& listed_row : scripts::decode_script_records(listed->rows)) {
    auto id = kit::Uuid::parse(listed_row.id);
    if (!id) continue;
    auto read = read_script_source(c, kind, *id);
    auto tree = co_await std::move(read);
    if (!tree) {
      refused.push_back("Export: " + tree.error());
      continue;
    }
    if (auto row = scripts::script_row_from_value(*tree, kit::JsonSource::Tree)) rows.push_back(std::move(*row));
  }
  const std::string bytes = scripts::script_bundle_text(kind, rows, c.clock->now_wall());
  // A bundle the import would refuse is no export: the file stays as it was.
  if (bytes.size() > scripts::kMaxBundleBytes) {
    c.events.send(cloud_event::TaskFailed{fmt::format(
        "Export: the bundle is {} bytes, more than the {} an import reads", bytes.size(), scripts::kMaxBundleBytes)});
    co_return;
  }
  // Written whole: a failed export never leaves half a bundle behind.
  if (!kit::write_file_atomic(path, bytes)) {
    c.events.send(cloud_event::TaskFailed{"Export: write failed"});
    co_return;
  }
  c.events.send(cloud_event::ScriptsExportDone{path.string(), std::move(refused)});
}

// One save after another, each a new script; failures only lower the count.
net::Task<void> import_script_bundle(ScriptsTaskContext c, ScriptWriteTurn turn, kit::Uuid owner,
                                     std::vector<scripts::BundleImportEntry> entries) {
  auto wait = wait_for_turn(turn);
  co_await std::move(wait);
  std::uint64_t saved = 0;
  for (scripts::BundleImportEntry& e : entries) {
    scripts::ScriptSave save;
    save.kind = e.kind;
    save.name = std::move(e.name);
    save.source = std::move(e.source);
    save.runs_on = std::move(e.runs_on);
    // A script from a file does not start firing alerts before the user has looked at it.
    save.arm_new_alert = false;
    auto op = upsert_script(c, owner, std::move(save));
    // A failed entry does not stop the loop and sends no message of its own. With five entries and
    // one failure the event carries 4 and 5, shown as "Imported 4/5 scripts".
    if (auto id = co_await std::move(op)) ++saved;
  }
  c.events.send(cloud_event::ScriptsImportDone{saved, entries.size()});
}

// The wall clock in whole milliseconds since its epoch, for times that leave the process or are
// compared with times from outside. Toasts and the status line use now_mono() instead.
std::int64_t scripts_wall_ms(const App& app) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(app.clock->now_wall().time_since_epoch()).count();
}

}  // namespace

// The checks on the text come first and answer with a toast, so the user hears about an empty name
// even when signed out. After them, a missing session or an unreadable user id ends the call
// without a message.
void spawn_save_script(App& app, scripts::ScriptSave save) {
  if (blank_text(save.name)) {
    scripts_notice(app, "Save failed — name is required");
    return;
  }
  if (blank_text(save.source)) {
    scripts_notice(app, "Save failed — script body is empty");
    return;
  }
  // The backend refuses a longer name; said here, before anything is sent.
  if (save.name.size() > scripts::kMaxScriptNameBytes) {
    scripts_notice(app, fmt::format("Save failed — the name is {} bytes, more than the {} a script name may hold",
                                    save.name.size(), scripts::kMaxScriptNameBytes));
    return;
  }
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  // The ticket is drawn here, after the last early return and still inside the user's action.
  // Tickets therefore follow the order of the calls, and a save that was refused above takes no
  // place in the queue.
  app.runtime->spawn(save_script_task(std::move(*c), ScriptWriteTurn{app}, *owner, std::move(save)), "save_script");
}

void spawn_delete_script(App& app, ScriptKind kind, const kit::Uuid& id) {
  // The local state goes first and does not depend on the session: the script leaves the window
  // and its indicator is deactivated at once, without waiting for the backend. If the backend's
  // delete fails, the user gets a "Delete script: " message.
  scripts::forget_script_locally(app.chrome.scripts, kind, id);
  deactivate_custom_indicator(id.to_string());
  auto c = scripts_task_context(app);
  if (!c) return;
  const std::string path = scripts::script_row_path(kind, id);
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, "Delete script: ",
                                      [path](auth::AuthClient client, std::string token) {
                                        return auth::rest_delete(std::move(client), std::move(token), path);
                                      }),
                     "delete_script");
}

void spawn_list_my_scripts(App& app, ScriptKind kind) {
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  app.runtime->spawn(list_scripts_task(std::move(*c), *owner, kind), "list_my_scripts");
}

void spawn_read_script_source(App& app, ScriptKind kind, const kit::Uuid& id, scripts::SourceUse use) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(read_source_task(std::move(*c), kind, id, use), "read_script_source");
}

void spawn_set_script_enabled(App& app, const kit::Uuid& id, bool enabled) {
  auto c = scripts_task_context(app);
  if (!c) return;
  const std::string path = scripts::script_row_path(ScriptKind::Alert, id);
  kit::JsonValue body = kit::JsonValue::object();
  // The patch carries this one field, so the rest of the row stays as it is on the backend. The
  // path is built for ScriptKind::Alert, so the id must be that of an alert script.
  body.set("enabled", enabled);
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, "Toggle alert: ",
                                      [path, body](auth::AuthClient client, std::string token) {
                                        return auth::rest_patch(std::move(client), std::move(token), path, body);
                                      }),
                     "set_script_enabled");
}

void spawn_publish_script(App& app, ScriptKind kind, const kit::Uuid& id, std::string visibility) {
  auto c = scripts_task_context(app);
  if (!c) return;
  const std::string path = scripts::script_row_path(kind, id);
  kit::JsonValue body = kit::JsonValue::object();
  // The text is sent as the caller gave it, with no check here of which values are allowed.
  body.set("visibility", std::move(visibility));
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, "Publish: ",
                                      [path, body](auth::AuthClient client, std::string token) {
                                        return auth::rest_patch(std::move(client), std::move(token), path, body);
                                      }),
                     "publish_script");
}

void spawn_search_public_scripts(App& app, ScriptKind kind, std::optional<std::string> term) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(search_scripts_task(std::move(*c), kind, std::move(term)), "search_public_scripts");
}

void spawn_fetch_public_script(App& app, ScriptKind kind, const kit::Uuid& id) {
  auto c = scripts_task_context(app);
  if (!c) return;
  // The copy is written as the signed-in user's own script, so the owner is needed although the
  // script read belongs to someone else.
  auto owner = session_owner(*c);
  if (!owner) return;
  app.runtime->spawn(clone_public_script(std::move(*c), ScriptWriteTurn{app}, *owner, kind, id), "clone_public_script");
}

void spawn_star_script(App& app, const kit::Uuid& script_id) {
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  // Built now and not when the write gets its turn, so the time in it is the moment the user
  // clicked, even if earlier writes hold the request up.
  kit::JsonValue body = scripts::script_star_body(*owner, script_id, scripts_wall_ms(app));
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, {},
                                      [body](auth::AuthClient client, std::string token) {
                                        return auth::rest_upsert(std::move(client), std::move(token), "script_stars",
                                                                 body);
                                      }),
                     "star_script");
}

void spawn_report_script(App& app, const kit::Uuid& script_id) {
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  kit::JsonValue body = scripts::script_report_body(*owner, script_id, scripts_wall_ms(app));
  // The empty prefix is what keeps a failure silent: plain_write_task sends TaskFailed only when
  // it has a prefix to put before the text.
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, {},
                                      [body](auth::AuthClient client, std::string token) {
                                        return auth::rest_insert(std::move(client), std::move(token), "script_reports",
                                                                 body);
                                      }),
                     "report_script");
}

void spawn_fetch_alert_events(App& app) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(alert_events_task(std::move(*c)), "fetch_alert_events");
}

void spawn_fetch_script_errors(App& app) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(script_errors_task(std::move(*c)), "fetch_script_errors");
}

void spawn_fetch_auto_orders(App& app) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(auto_orders_task(std::move(*c)), "fetch_auto_orders");
}

// Tells the user on the status line why nothing was sent, where the other requests return
// silently: a switch that looks thrown but was not applied would mislead. Once sent, it waits in
// the same queue as the script writes, so on followed by off reaches the backend in that order.
void spawn_set_auto_order_global(App& app, bool on, const std::optional<kit::Uuid>& account_id) {
  auto not_applied = [&](std::string_view why) {
    set_status_line(app.ui, std::string("Kill switch: not applied — ") + std::string(why), app.clock->now_mono());
  };
  // Tested apart from the context, which is also empty when there is no client; otherwise the user
  // would be told "not signed in" on an application that has no backend configured.
  if (!app.account.auth.client) return not_applied("the backend is not configured");
  auto c = scripts_task_context(app);
  if (!c) return not_applied("not signed in");
  if (!account_id) return not_applied("no active account yet");
  kit::JsonValue body = kit::JsonValue::object();
  body.set("auto_order_global", on);
  // The id filter confines the patch to the active account's row.
  const std::string path = "accounts?id=eq." + account_id->to_string();
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, "Kill switch: ",
                                      [path, body](auth::AuthClient client, std::string token) {
                                        return auth::rest_patch(std::move(client), std::move(token), path, body);
                                      }),
                     "set_auto_order_global");
}

void spawn_fetch_vps_health(App& app) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(fetch_vps_health_rows(std::move(*c)), "fetch_vps_health");
}

void spawn_fetch_webhook_secrets(App& app) {
  auto c = scripts_task_context(app);
  if (!c) return;
  app.runtime->spawn(fetch_webhook_secret_rows(std::move(*c)), "fetch_webhook_secrets");
}

void spawn_toggle_webhook_secret(App& app, const kit::Uuid& id, bool enabled) {
  auto c = scripts_task_context(app);
  if (!c) return;
  const std::string path = scripts::webhook_secret_path(id);
  kit::JsonValue body = scripts::webhook_secret_enabled_body(enabled);
  app.runtime->spawn(plain_write_task(std::move(*c), ScriptWriteTurn{app}, "Toggle webhook: ",
                                      [path, body](auth::AuthClient client, std::string token) {
                                        return auth::rest_patch(std::move(client), std::move(token), path, body);
                                      }),
                     "toggle_webhook_secret");
}

// Answers with the same test spawn_export_script_bundle starts with, so a caller can find out
// beforehand, for example before asking for a file name, whether an export would get past it.
bool can_export_script_bundle(const App& app) { return scripts_task_context(app).has_value(); }

void spawn_export_script_bundle(App& app, ScriptKind kind, std::filesystem::path path) {
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  app.runtime->spawn(export_script_bundle(std::move(*c), *owner, kind, std::move(path)), "export_script_bundle");
}

void spawn_import_script_bundle(App& app, std::vector<scripts::BundleImportEntry> entries) {
  auto c = scripts_task_context(app);
  // An empty bundle ends here: no task, no ticket and no "Imported 0/0" notice.
  if (!c || entries.empty()) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  app.runtime->spawn(import_script_bundle(std::move(*c), ScriptWriteTurn{app}, *owner, std::move(entries)),
                     "import_script_bundle");
}

namespace {

// A list's error said where the list is (kept for the window) and on the status line, the rows
// shown staying; or the error cleared. True when the list failed.
bool list_failed(App& app, std::optional<std::string>& shown, std::optional<std::string>& error) {
  // Copied before the text is moved into the event below; the other way round the window would
  // keep a moved-from text. When there is no error the same line clears the one shown from an
  // earlier attempt.
  shown = error;
  if (!error) return false;
  cloud_event::TaskFailed failed{std::move(*error)};
  on_task_failed(app, failed);
  return true;
}

}  // namespace

void on_my_scripts_loaded(App& app, cloud_event::MyScriptsLoaded& e) {
  auto kind = scripts::script_kind_from_name(e.kind);
  if (!kind) return;
  // Returns before apply_script_list, so a failed refresh leaves the earlier rows on screen with
  // the error beside them instead of emptying the list.
  if (list_failed(app, app.chrome.scripts.library_errors[static_cast<std::size_t>(*kind)], e.error)) return;
  for (std::string& why : e.refused) scripts_notice(app, std::move(why));
  scripts::apply_script_list(app.chrome.scripts, *kind, scripts::decode_script_records(e.scripts));
  if (*kind == ScriptKind::Indicator) publish_indicator_library(app);
}

void on_public_scripts_loaded(App& app, cloud_event::PublicScriptsLoaded& e) {
  auto kind = scripts::script_kind_from_name(e.kind);
  if (!kind) return;
  if (list_failed(app, app.chrome.scripts.community_errors[static_cast<std::size_t>(*kind)], e.error)) return;
  for (std::string& why : e.refused) scripts_notice(app, std::move(why));
  scripts::apply_public_scripts(app.chrome.scripts, *kind, scripts::decode_script_records(e.scripts));
}

void on_script_source_loaded(App& app, cloud_event::ScriptSourceLoaded& e) {
  auto kind = scripts::script_kind_from_name(e.kind);
  // The byte is tested before it is cast back to the enumeration. The test takes Revert as the
  // highest value, so a use added after it has to change this line as well, or its replies are
  // dropped here.
  if (!kind || e.use > static_cast<std::uint8_t>(scripts::SourceUse::Revert)) return;
  scripts::ScriptsPanelState& state = app.chrome.scripts;
  const auto use = static_cast<scripts::SourceUse>(e.use);
  // Only the last open asked for loads into the editor.
  const bool open_wanted = use == scripts::SourceUse::Open && state.pending_open_id == e.id;
  // Cleared before the error is looked at, so a failed open does not stay pending either.
  if (open_wanted) state.pending_open_id.reset();
  if (!e.script) {
    scripts_notice(app, std::move(e.error));
    return;
  }
  auto row = scripts::script_row_from_value(*e.script, kit::JsonSource::Tree);
  if (!row) return;
  // Kept whatever the use was, also for an open that is no longer wanted, since the source has
  // been read anyway. The indicator menu is then published again because its rows carry the
  // sources.
  scripts::keep_read_source(state, *kind, *row);
  if (*kind == ScriptKind::Indicator) publish_indicator_library(app);
  switch (use) {
    case scripts::SourceUse::Open:
      if (open_wanted) scripts::load_into_editor(state, *row);
      break;
    case scripts::SourceUse::Revert:
      // The reply may come after the user has moved on to another script. The saved text replaces
      // the editor's only while the editor still holds this same script; otherwise it would
      // overwrite unrelated work.
      if (state.editor_script_id == row->id) {
        state.editor_source = row->source;
        state.editor_name = row->name;
        state.editor_dirty = false;
        state.editor_parse_error.reset();
      }
      break;
    case scripts::SourceUse::Pin:
      activate_custom_indicator(row->id, row->name, row->source);
      alerts::push_notice_toast(app.alert_engine.notices, "indicator", "Pinned '" + row->name + "' to active chart",
                                app.clock->now_mono());
      break;
    case scripts::SourceUse::Duplicate:
      // The list carries no source, so a duplicate is a read followed by this save. It passes the
      // same name and length checks as a save by hand, takes its ticket now, and ends in
      // ScriptSaveDone like any other save.
      spawn_save_script(app, scripts::duplicate_save(*kind, *row));
      break;
  }
}

void on_script_save_done(App& app, cloud_event::ScriptSaveDone& e) {
  auto kind = scripts::script_kind_from_name(e.kind);
  if (!kind) return;
  // Ties the editor's text to the saved id, so the next save goes to the same row. A clone sends
  // adopt as false, because the editor may hold something quite different.
  if (e.adopt) scripts::adopt_saved_script_id(app.chrome.scripts, *kind, e.id);
  spawn_list_my_scripts(app, *kind);
  scripts_notice(app, "Saved " + scripts::script_kind_lower_name(*kind) + " script");
}

void on_script_errors_loaded(App& app, cloud_event::ScriptErrorsLoaded& e) {
  std::vector<scripts::ScriptErrorRow> rows;
  rows.reserve(e.rows.size());
  // A row that does not decode is left out and the others are kept, so one odd row does not cost
  // the whole list. The handlers for orders, events, health and webhooks below treat their rows
  // the same way.
  for (const kit::JsonValue& r : e.rows)
    if (auto row = scripts::script_error_from_value(r, kit::JsonSource::Tree)) rows.push_back(std::move(*row));
  scripts::apply_script_errors(app.chrome.scripts, rows);
}

void on_auto_orders_loaded(App& app, cloud_event::AutoOrdersLoaded& e) {
  std::vector<scripts::AutoOrderRow> rows;
  rows.reserve(e.rows.size());
  for (const kit::JsonValue& r : e.rows)
    if (auto row = scripts::auto_order_from_value(r, kit::JsonSource::Tree)) rows.push_back(std::move(*row));
  // Replaces the list outright, so an order missing from the reply disappears from the window. The
  // task sends no event when both tables failed, which is what keeps the old list in that case.
  app.chrome.scripts.auto_orders = std::move(rows);
}

void on_scripts_import_done(App& app, cloud_event::ScriptsImportDone& e) {
  scripts_notice(app, fmt::format("Imported {}/{} scripts", e.imported, e.total));
  // The event says how many scripts were saved but not of which kind, so the list read again is
  // the one of the kind the window has selected now.
  spawn_list_my_scripts(app, app.chrome.scripts.kind);
}

void on_scripts_export_done(App& app, cloud_event::ScriptsExportDone& e) {
  // Scripts left out are named first, one toast each, and the success notice follows, so a partial
  // export does not pass for a complete one.
  for (std::string& why : e.refused) scripts_notice(app, std::move(why));
  scripts_notice(app, "Exported to " + e.path);
}

void on_alert_events_loaded(App& app, cloud_event::AlertEventsLoaded& e) {
  std::vector<scripts::AlertEventRow> batch;
  batch.reserve(e.rows.size());
  for (const kit::JsonValue& r : e.rows)
    if (auto row = scripts::alert_event_from_value(r, kit::JsonSource::Tree)) batch.push_back(std::move(*row));
  // Merged into the events already held, unlike the orders and webhook entries, which are handed
  // over as a complete new list.
  scripts::merge_alert_events(app.chrome.scripts, std::move(batch));
}

void on_vps_health_loaded(App& app, cloud_event::VpsHealthLoaded& e) {
  std::vector<scripts::VpsHealthRow> rows;
  rows.reserve(e.rows.size());
  for (const kit::JsonValue& r : e.rows)
    if (auto row = scripts::vps_health_from_value(r, kit::JsonSource::Tree)) rows.push_back(std::move(*row));
  // The time is taken when the reply is handled, not when the request was sent, and goes in with
  // the rows.
  scripts::apply_vps_health(app.chrome.scripts, std::move(rows), scripts_wall_ms(app));
}

void on_webhook_secrets_loaded(App& app, cloud_event::WebhookSecretsLoaded& e) {
  std::vector<scripts::WebhookSecretEntry> entries;
  entries.reserve(e.rows.size());
  for (const kit::JsonValue& r : e.rows)
    if (auto entry = scripts::webhook_secret_entry_from_value(r, kit::JsonSource::Tree))
      entries.push_back(std::move(*entry));
  scripts::apply_webhook_secrets(app.chrome.scripts, std::move(entries));
}

// Both steps are needed: the window's state and the indicator menu's library are separate copies,
// and clearing only the first would leave the user's scripts in the menu.
void forget_user_scripts(App& app) {
  scripts::forget_signed_in_scripts(app.chrome.scripts);
  publish_custom_indicator_library({});
}

void list_indicator_scripts_once_per_session(App& app) {
  auto& listed = app.chrome.indicator_scripts_listed_session;
  const auth::AuthSession* s = auth::current_session(app.account.sign_in.state);
  // Leaves without marking the session while there is no client or no online sign-in, so the
  // function can be called again and again and acts once the sign-in is there.
  if (listed == app.account.session || !app.account.auth.client || !s || auth::is_offline(*s)) return;
  // Marked before the task starts, not when it succeeds. Further calls in the same session return
  // above, so a slow list is not started twice and a failed one is not repeated from here.
  listed = app.account.session;
  auto c = scripts_task_context(app);
  if (!c) return;
  auto owner = session_owner(*c);
  if (!owner) return;
  app.runtime->spawn(startup_indicator_list_task(std::move(*c), *owner), "list_indicator_scripts");
}

}  // namespace korvane::app
