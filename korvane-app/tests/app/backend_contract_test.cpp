// The client against the backend's own schema: every REST request the program's writers and
// loads send (run for real against the backend double, which records them) is run again, as
// the REST service would run it, on PostgreSQL 15 with backend/*.sql applied, as the same
// user. A table, column or procedure the client uses and backend/ lacks fails here.
#include "korvane-app/tests/auth/postgres_schema.h"

#include "korvane-app/alerts/alert_engine.h"
#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/app/alert_cloud.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_account_loads.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/app/notification_channel_client.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/auth/metrics_snapshots.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/auth/user_data_export.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/net/channel.h"

namespace {

using namespace korvane;
using korvane::testing::RecordedRequest;
using korvane::testing::pg::PostgresSchema;

// Wraps a value as an SQL string and doubles each single quote inside it, so O'Neil becomes
// 'O''Neil' and cannot end the string early.
std::string literal(std::string_view v) {
  std::string out = "'";
  for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
// Table and column names are always quoted, so PostgreSQL takes them exactly as the client spelled
// them: upper case is not folded to lower case, and a name that is also a keyword still works.
std::string ident(std::string_view v) {
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
// Dollar quoting lets a JSON body pass with its quotes and backslashes untouched. The text must
// not contain $json$ itself, which would end the string.
std::string dollar(std::string_view text) { return "$json$" + std::string(text) + "$json$"; }

// Empty pieces are kept. The loop test is <=, so an empty text yields one empty piece and a
// trailing separator yields an empty last one. For "a,b" the cuts fall at 0 and 2, then at becomes
// 4, past the size of 3, and the loop ends.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(sep, at), text.size());
    out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The filters of a query ("col=op.value"), as the REST service reads them.
std::string where_clause(const RecordedRequest& r) {
  static const std::map<std::string, std::string> ops = {{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                         {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
  std::string where;
  for (const auto& [col, cond] : r.query_params) {
    // These keys shape the result or the conflict handling and name no column, so they must not
    // become conditions. rest_sql reads select, order, limit and on_conflict for itself.
    if (col == "select" || col == "order" || col == "limit" || col == "offset" || col == "on_conflict") continue;
    // Only the first dot separates operator and value, so "gte.70000.5" gives gte and 70000.5.
    // With no dot the whole condition becomes the operator and the value is empty.
    const auto dot = cond.find('.');
    const std::string op = cond.substr(0, dot), value = dot == std::string::npos ? "" : cond.substr(dot + 1);
    std::string term;
    if (auto it = ops.find(op); it != ops.end()) {
      // The value goes in as a quoted literal whatever the column's type. PostgreSQL converts it
      // to that type, so text that does not fit, such as a malformed uuid, fails the statement.
      term = ident(col) + " " + it->second + " " + literal(value);
    } else if (op == "in" && value.size() >= 2 && value.front() == '(' && value.back() == ')') {
      // The list is cut at every comma, so "(a,b)" becomes in ('a', 'b'). An empty "()" still
      // gives one empty piece and becomes in (''), which keeps the SQL well formed.
      std::string list;
      for (const auto& v : split(value.substr(1, value.size() - 2), ','))
        list += (list.empty() ? "" : ", ") + literal(v);
      term = ident(col) + " in (" + list + ")";
    } else if (op == "ilike" || op == "like") {
      std::string pattern = value;
      // The REST syntax writes the wildcard as *, while SQL patterns use %.
      std::replace(pattern.begin(), pattern.end(), '*', '%');
      term = ident(col) + " " + op + " " + literal(pattern);
    } else if (op == "is") {
      // Left unquoted because SQL expects a keyword after is, such as null or true, and rejects a
      // string there.
      term = ident(col) + " is " + value;
    } else {
      term = "unknown_operator_" + op;  // fails loudly
    }
    where += (where.empty() ? " where " : " and ") + term;
  }
  return where;
}

// One REST request as SQL, the way the REST service runs it for the caller.
std::string rest_sql(const RecordedRequest& r) {
  // Needs a path that starts with /rest/v1/; replay skips the others before calling. What remains
  // is a table name, or rpc/ followed by a procedure name.
  const std::string table = r.path.substr(std::string_view("/rest/v1/").size());
  if (table.rfind("rpc/", 0) == 0)
    return "select contract.rpc(" + literal(table.substr(4)) + ", " + dollar(r.body.empty() ? "{}" : r.body) +
           "::jsonb);\n";
  const std::string t = "public." + ident(table);
  if (r.method == "GET") {
    std::string cols;
    // Each selected column is quoted on its own, so one that the table lacks fails by name. A bare
    // * must stay unquoted, or it would be looked up as a column called "*".
    for (const auto& c : split(r.param("select").value_or("*"), ','))
      cols += (cols.empty() ? "" : ", ") + (c == "*" ? c : ident(c));
    // Counting over a subquery returns one row however many match, while PostgreSQL still has to
    // resolve each column, filter and sort key inside it.
    std::string s = "select count(*) from (select " + cols + " from " + t + where_clause(r);
    if (auto order = r.param("order")) {
      std::string by;
      for (const auto& term : split(*order, ',')) {
        const auto parts = split(term, '.');
        by += (by.empty() ? "" : ", ") + ident(parts[0]);
        // The first part is the column and the rest is appended as bare words, so
        // "updated_at.desc" becomes "updated_at" desc.
        for (std::size_t i = 1; i < parts.size(); ++i) by += " " + parts[i];
      }
      s += " order by " + by;
    }
    // Going through a number keeps other text out of the SQL; std::stol throws when the limit does
    // not start with one.
    if (auto limit = r.param("limit")) s += " limit " + std::to_string(std::stol(*limit));
    return s + ") q;\n";
  }
  // An empty or unparsable body ends up as a value that is no object. columns_of then returns an
  // empty list, and the insert or update built from it is a syntax error that the replay reports.
  auto body = kit::parse_json(r.body.empty() ? "null" : r.body);
  kit::JsonValue tree = body ? std::move(*body).to_tree() : kit::JsonValue();
  // Lists the keys the client sent, not the table's columns. Columns left out of an insert
  // therefore take their defaults, and those left out of an update keep their values.
  auto columns_of = [](const kit::JsonValue& row) {
    std::string cols;
    if (row.is_object())
      for (const auto& k : row.keys()) cols += (cols.empty() ? "" : ", ") + ident(k);
    return cols;
  };
  if (r.method == "POST") {
    // A body may be one object or an array of rows. The column list comes from the first row
    // alone, so a key found only in a later row is not inserted.
    const kit::JsonValue* first = tree.is_array() && tree.size() > 0 ? &tree.items()[0] : &tree;
    const std::string cols = columns_of(*first);
    const std::string rows = tree.is_array() ? r.body : "[" + r.body + "]";
    // The table's own row type decides how each JSON value is converted. json_populate_recordset
    // silently ignores keys the table lacks, so it is the explicit column list that makes an
    // unknown column fail.
    std::string s = "insert into " + t + " (" + cols + ") select " + cols + " from json_populate_recordset(null::" + t +
                    ", " + dollar(rows) + "::json)";
    // This preference turns the insert into an upsert: a row that already exists is overwritten
    // with the values sent.
    if (r.header("Prefer").value_or("").find("merge-duplicates") != std::string::npos) {
      std::string excluded;
      for (const auto& k : first->keys())
        excluded += (excluded.empty() ? "" : ", ") + std::string("excluded.") + ident(k);
      // Without on_conflict the target is the primary key, found by the name PostgreSQL gives it
      // by default, such as user_settings_pkey. A table whose key constraint is named otherwise
      // fails here.
      const std::string target =
          r.param("on_conflict") ? "(" + *r.param("on_conflict") + ")" : "on constraint " + ident(table + "_pkey");
      // The row(...) form is needed for a body with a single column, because PostgreSQL does not
      // accept a plain parenthesised value as the source of a column list.
      s += " on conflict " + target + " do update set (" + cols + ") = row(" + excluded + ")";
    }
    return s + ";\n";
  }
  // As with inserts, the column list taken from the body is what exposes unknown names, since
  // json_populate_record skips them.
  if (r.method == "PATCH")
    return "update " + t + " set (" + columns_of(tree) + ") = (select " + columns_of(tree) +
           " from json_populate_record(null::" + t + ", " + dollar(r.body) + "::json))" + where_clause(r) + ";\n";
  if (r.method == "DELETE") return "delete from " + t + where_clause(r) + ";\n";
  return "unsupported_method_" + r.method + ";\n";
}

// Named arguments of a remote procedure, typed as the procedure declares them.
constexpr const char* kRpcHelper = R"(
create schema if not exists contract;
create or replace function contract.rpc(fn text, args jsonb) returns void language plpgsql as $$
declare
  names text[];
  types text[];
  defs text := '';
  call text := '';
  k text;
begin
  select p.proargnames, (select array_agg(format_type(t, null) order by o) from unnest(p.proargtypes) with ordinality u(t, o))
    into names, types from pg_proc p where p.proname = fn and p.pronamespace = 'public'::regnamespace;
  if not found then
    raise exception 'Could not find the function public.%', fn;
  end if;
  for k in select jsonb_object_keys(args) loop
    if not (k = any(coalesce(names[1:coalesce(array_length(types, 1), 0)], '{}'))) then
      raise exception 'Could not find the function public.%(%)', fn, k;
    end if;
  end loop;
  -- Input arguments only: the names of a table's result columns follow them.
  for i in 1 .. coalesce(array_length(types, 1), 0) loop
    defs := defs || case when defs = '' then '' else ', ' end || format('%I %s', names[i], types[i]);
    if args ? names[i] then
      call := call || case when call = '' then '' else ', ' end || format('%I => x.%I', names[i], names[i]);
    end if;
  end loop;
  if defs = '' then
    execute format('select public.%I()', fn);
  else
    execute format('select public.%I(%s) from jsonb_to_record($1) as x(%s)', fn, call, defs) using args;
  end if;
end;
$$;
grant usage on schema contract to authenticated;
grant execute on function contract.rpc(text, jsonb) to authenticated;
)";

// Joins the two backends: the double answers the client and records what it sent, then replay
// translates each record with rest_sql and runs it on the schema.
class BackendContract : public PostgresSchema {
 protected:
  // Every REST request the double saw, run on the schema as that user.
  void replay(auth::test::BackendDouble& d, const std::string& uid) {
    // Installs contract.rpc, which the rpc branch of rest_sql calls. The script can be run
    // repeatedly, and the failure message relies on that by running it again to get the error
    // text.
    ASSERT_EQ(sql(kRpcHelper).status, 0) << sql(kRpcHelper).errors;
    std::size_t n = 0;
    for (const RecordedRequest& r : d.fake.requests()) {
      if (r.path.rfind("/rest/v1/", 0) != 0) continue;
      ++n;
      const std::string statement = rest_sql(r);
      auto out = sql(statement, uid.c_str());
      // EXPECT rather than ASSERT, so one run reports every request that fails, each with its body
      // and the SQL made from it.
      EXPECT_EQ(out.status, 0) << r.method << " " << r.target << "\n" << r.body << "\n" << statement << out.errors;
    }
    // Without this, a recording with no REST requests would pass with nothing checked.
    EXPECT_GT(n, 0u);
  }
};

// Results of the client calls are mostly discarded: what counts is the request each one leaves in
// the recording. A new writer or load is covered only once it is called here, before replay.
TEST_F(BackendContract, EveryRequestTheClientSendsRunsOnTheBackendsSchema) {
  auth::test::BackendDouble d;
  const std::string uid = d.fake.add_user("contract@x.io", "pw");
  // The user must exist in PostgreSQL under the same id the double gave it, because the recorded
  // rows carry that id.
  ASSERT_EQ(sql("insert into auth.users (id, email) values ('" + uid + "', 'contract@x.io');").status, 0);
  const auto client = d.client();
  const std::string token = d.fake.access_token_for(uid);
  const kit::Uuid user = *kit::Uuid::parse(uid);
  auto [tx, rx] = net::make_unbounded<app::CloudEvent>();
  app::EventSender events(tx, 1);
  // Blocks until the task ends, so requests are recorded in the order written here and rows come
  // before the requests that refer to them.
  auto run = [&](net::Task<void> task) { (void)net::block_on(d.rt, std::move(task)); };

  // The default account and the settings, consent and profile rows.
  const kit::Uuid account = kit::Uuid::v4();
  {
    // Sent as a single object, which rest_sql wraps in an array; the keys set here become the
    // insert's columns.
    kit::JsonValue row = kit::JsonValue::object();
    row.set("id", account.to_string());
    row.set("user_id", uid);
    row.set("name", "Main");
    row.set("initial_balance", 100000.0);
    row.set("balance", 100000.0);
    row.set("is_default", true);
    (void)net::block_on(d.rt, auth::rest_insert(client, token, "accounts", std::move(row)));
  }
  // Every section present, as a terminal with all of them in use writes them.
  state::SettingsSnapshot settings;
  auto section = [] {
    kit::JsonValue v = kit::JsonValue::object();
    v.set("dom", 1.0);
    v.set("orderbook", 2.0);
    return v;
  };
  // Pointers, so that the assignment reaches the snapshot's own fields. A section missing from
  // this list stays at its default.
  for (auto* s : {&settings.theme, &settings.panel_settings, &settings.filters, &settings.workspaces, &settings.charts,
                  &settings.watchlist, &settings.default_qty, &settings.keybinds, &settings.window_geometries,
                  &settings.screener, &settings.news})
    *s = section();
  (void)net::block_on(d.rt, auth::rest_upsert(client, token, "user_settings", app::user_settings_body(settings, uid)));
  run(app::update_display_name(client, token, uid, "Trader"));
  run(app::hydrate_account_balance(client, token, account, events));
  run(app::hydrate_recent_order_events(client, token, account, events));
  run(app::hydrate_today_opening_equity(client, token, account, kit::system_clock(), events));

  // Channels, alerts with their routing, fires, mutes and presence.
  auto channels = std::make_shared<alerts::ChannelsState>();
  app::ChannelOpContext ctx{token, user, client, channels};
  alerts::NotificationChannel channel;
  channel.id = kit::Uuid::v4();
  channel.owner = user;
  channel.kind = alerts::ChannelKind::Webhook;
  channel.name = "hook";
  channel.url = "https://example.invalid/hook";
  // The later channel operations and the alert's routing use this channel's id, so it is created
  // first.
  run(app::run_channel_op(alerts::channel_op::Create{channel}, ctx));
  channel.name = "renamed";
  run(app::run_channel_op(alerts::channel_op::Update{channel}, ctx));
  run(app::run_channel_op(alerts::channel_op::SetEnabled{channel.id, false}, ctx));
  run(app::run_channel_op(alerts::channel_op::Load{}, ctx));

  app::AlertSendContext send{client, token, user};
  alerts::AlertRecord alert = alerts::price_alert_above("BTCUSDT", 70000, "BTC above");
  alert.channel_ids = {channel.id};
  alerts::PendingAlertOp create;
  create.record = alert;
  (void)net::block_on(d.rt, app::send_alert_op(create, send, events));
  alerts::PendingAlertOp patch;
  patch.kind = alerts::PendingAlertOp::Kind::Patch;
  patch.alert_id = alert.id;
  patch.record = alert;  // the whole row
  (void)net::block_on(d.rt, app::send_alert_op(patch, send, events));
  // The same operation is sent again, now with patch_json set, so this patch names just two
  // columns.
  patch.patch_json = R"({"active":false,"triggered":true})";
  (void)net::block_on(d.rt, app::send_alert_op(patch, send, events));
  // The edit window's patch, with an expiry carrying milliseconds.
  alert.expires_at = 1'709'287'200'123;
  alert.sound_id = "bell";
  // The two masks are combined, so the patch carries the columns of both groups. The expiry above
  // is 2024-03-01 10:00:00.123 UTC, whose fraction the column's type has to accept.
  patch.patch_json =
      kit::to_json_text(alerts::encode_alert_columns(alert, alerts::kAlertEdited | alerts::kAlertWritten));
  (void)net::block_on(d.rt, app::send_alert_op(patch, send, events));
  alerts::PendingAlertOp route;
  route.kind = alerts::PendingAlertOp::Kind::SetChannels;
  route.alert_id = alert.id;
  route.channel_ids = {channel.id};
  (void)net::block_on(d.rt, app::send_alert_op(route, send, events));
  run(app::hydrate_alerts(client, token, uid, events));
  run(app::mirror_alert_fires({app::alert_fire_row(alert.id, user, 1'709'287'200'123, "BTCUSDT", 70001.5, "fired")},
                              client, token));
  run(app::hydrate_recent_alert_fires(client, token, uid, kit::system_clock(), events));
  // The time is 3,600,000 ms, one hour, after the one given to the heartbeat below. Muting comes
  // first so that the unmute has a row to act on.
  run(app::send_mute_op({alerts::PendingMuteOp::Kind::Mute, "BTCUSDT", 1'709'290'800'000}, send));
  run(app::send_mute_op({alerts::PendingMuteOp::Kind::Unmute, "BTCUSDT", 0}, send));
  run(app::send_presence_heartbeat(uid, "0.1.0", client, token, 1'709'287'200'000));

  // Themes and templates as their writers build them; their loads' queries.
  ui::SavedTheme theme{kit::Uuid::v4(), "Night", ui::PersistedTheme{}};
  // An array body, unlike the account's single object, so the replay also covers rest_sql's path
  // for several rows.
  kit::JsonValue theme_rows = kit::JsonValue::array();
  theme_rows.push(app::saved_theme_row(theme, user));
  (void)net::block_on(d.rt, auth::rest_upsert(client, token, "saved_themes", std::move(theme_rows)));
  (void)net::block_on(d.rt,
                      auth::rest_select(client, token, "saved_themes", "select=id,name,payload&order=updated_at.desc"));
  state::IndicatorTemplate tmpl;
  tmpl.id = kit::Uuid::v4();
  tmpl.name = "Scalping";
  auto tmpl_row = app::chart_template_row(tmpl, user);
  // Building the row can fail, and the result is dereferenced below, so the test has to stop here
  // on an error.
  ASSERT_TRUE(tmpl_row) << tmpl_row.error();
  kit::JsonValue tmpl_rows = kit::JsonValue::array();
  tmpl_rows.push(std::move(*tmpl_row));
  (void)net::block_on(d.rt, auth::rest_upsert(client, token, "chart_templates", std::move(tmpl_rows)));
  (void)net::block_on(d.rt,
                      auth::rest_select(client, token, "chart_templates", "select=id,name,payload&order=name.asc"));

  // The calendar, the metrics snapshots and the export of the user's data.
  run(app::hydrate_economic_calendar(client, token, app::economic_calendar_query(1'709'287'200'000, 1'711'879'200'000),
                                     events));
  (void)net::block_on(d.rt, auth::save_metrics_snapshot(client, token, "Week 1", trading::TradeMetrics{}, 100000.0));
  (void)net::block_on(d.rt, auth::list_metrics_snapshots(client, token));
  (void)net::block_on(d.rt, auth::delete_metrics_snapshot(client, token, kit::Uuid::v4()));
  (void)net::block_on(
      d.rt, auth::export_user_data(client, token, uid, [] { return std::optional<std::filesystem::path>(); }));

  // Last: the deletions, once every row they could touch was written.
  run(app::run_channel_op(alerts::channel_op::Delete{channel.id}, ctx));
  // The alert goes after the channel it was routed to, so the channel's deletion runs while the
  // alert still exists.
  alerts::PendingAlertOp remove;
  remove.kind = alerts::PendingAlertOp::Kind::Delete;
  remove.alert_id = alert.id;
  (void)net::block_on(d.rt, app::send_alert_op(remove, send, events));

  // Must stay last, since it covers only what has been recorded by now. Until this point
  // PostgreSQL has received nothing from the test body but the user's row.
  replay(d, uid);
}

}  // namespace
