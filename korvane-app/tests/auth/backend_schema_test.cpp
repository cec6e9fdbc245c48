// The backend's schema on a real PostgreSQL 15 started for the test: two users, and neither
// can read or change the other's rows.
#include "korvane-app/tests/auth/postgres_schema.h"

#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-core/kit/json_writer.h"

namespace {

using namespace korvane::testing::pg;

// An empty class that gives these tests a suite name of their own; the database and the sql
// helpers come from PostgresSchema. In those helpers no user id means the servers' own connection,
// and a user id means a signed-in caller of the API role.
class BackendSchema : public PostgresSchema {};

TEST_F(BackendSchema, EachUserSeesAndChangesOnlyTheirOwnRows) {
  // Adding a record to auth.users also brings a profiles row into being: user A updates theirs
  // below without having inserted one.
  auto users = sql(std::string("insert into auth.users (id, email) values ('") + kUserA + "', 'a@x.io'), ('" + kUserB +
                   "', 'b@x.io');");
  ASSERT_EQ(users.status, 0) << users.errors;

  // User A writes a row in every table of theirs.
  auto a = sql(R"(
    insert into accounts (id, is_default) values ('11111111-0000-4000-8000-000000000001', true);
    insert into orders (account_id, symbol, side, order_type, status, quantity)
      values ('11111111-0000-4000-8000-000000000001', 'BTCUSDT', 'Buy', 'Limit', 'Open', 1);
    insert into positions (account_id, symbol, side, quantity, entry_price)
      values ('11111111-0000-4000-8000-000000000001', 'BTCUSDT', 'Long', 1, 40000);
    insert into closed_trades (account_id, symbol, side, quantity, entry_price, exit_price, pnl, pnl_pct, net_pnl,
                               entry_time, exit_time, duration_ms)
      values ('11111111-0000-4000-8000-000000000001', 'BTCUSDT', 'Long', 1, 1, 2, 1, 100, 1, now(), now(), 0);
    insert into metrics_snapshots (name, initial_balance, payload) values ('mine', 100000, '{}');
    insert into user_consents (consent_type) values ('platform_disclaimer');
    insert into user_settings (theme) values ('{}');
    insert into alerts (payload) values ('{}');
    insert into journal_entries (entry) values ('{}');
    update profiles set display_name = 'A' where id = auth.uid();
    select count(*) from orders;)",
               kUserA);
  ASSERT_EQ(a.status, 0) << a.errors;
  // The inserts name no user, so the caller's id is filled in; A could not count the order
  // otherwise. Statements without a result print nothing, which leaves the single count.
  EXPECT_EQ(a.output, "1\n");

  // User B reads none of it and changes none of it.
  const char* tables[] = {"accounts",      "orders",        "positions", "closed_trades",  "metrics_snapshots",
                          "user_consents", "user_settings", "alerts",    "journal_entries"};
  // Each count is printed beside its table's name, so that a failure shows which table let
  // something through.
  std::string probe;
  for (const char* t : tables) probe += std::string("select '") + t + "', count(*) from " + t + ";\n";
  // B has a profile too, so a plain count would not be zero; the question is put about A's row by
  // its id.
  probe += std::string("select 'profiles', count(*) from profiles where id = '") + kUserA + "';\n";
  auto b = sql(probe, kUserB);
  ASSERT_EQ(b.status, 0) << b.errors;
  // The counts are zero without an error: row policies hide foreign rows from a read and do not
  // refuse it.
  for (const char* t : tables) EXPECT_NE(b.output.find(std::string(t) + "|0\n"), std::string::npos) << t << b.output;
  EXPECT_NE(b.output.find("profiles|0\n"), std::string::npos) << b.output;

  // An update or delete that finds no visible row succeeds, so the exit status says nothing here.
  // The number of rows given back by returning is what shows that nothing was touched.
  auto changes = sql(std::string(R"(
    with u as (update orders set quantity = 99 returning 1) select 'updated', count(*) from u;
    with d as (delete from metrics_snapshots returning 1) select 'deleted', count(*) from d;
    with p as (update profiles set display_name = 'pwned' where id = ')") +
                         kUserA + R"(' returning 1)
      select 'profile', count(*) from p;)",
                     kUserB);
  ASSERT_EQ(changes.status, 0) << changes.errors;
  EXPECT_EQ(changes.output, "updated|0\ndeleted|0\nprofile|0\n");

  // Writing a row in A's name, or into A's account, is refused.
  struct Refusal {
    // May hold several statements. In the account case the first one gives B an account, and the
    // order that follows names A's account while its user is B. A check of the row's user alone
    // would let that pass, so the account's owner is compared as well.
    std::string statement;
    // A piece of the expected message. It tells the guards apart: a row policy, the ownership
    // check of the account, and the two rules about administrators.
    const char* error;
  } refusals[] = {
      {std::string("insert into metrics_snapshots (user_id, name, initial_balance, payload) values ('") + kUserA +
           "', 'x', 1, '{}');",
       "row-level security"},
      {"insert into accounts (id) values ('22222222-0000-4000-8000-000000000002');\n"
       "insert into orders (account_id, symbol, side, order_type, status, quantity) values "
       "('11111111-0000-4000-8000-000000000001', 'X', 'Buy', 'Market', 'Open', 1);",
       "does not belong"},
      {std::string("update profiles set role = 'admin' where id = '") + kUserB + "';", "only an administrator"},
      {"select log_admin_action('set_role', null, null, '{}');", "not an administrator"},
  };
  for (const auto& r : refusals) {
    auto out = sql(r.statement, kUserB);
    // Both the failure and its text are checked, since a statement could also fail for a reason
    // that has nothing to do with the guard, such as a missing column.
    EXPECT_NE(out.status, 0) << r.statement;
    EXPECT_NE(out.errors.find(r.error), std::string::npos) << out.errors;
  }

  // The owner still has everything; the backend's own connection sees both users' data.
  auto mine = sql("select count(*) from orders where quantity = 1; select display_name from profiles;", kUserA);
  EXPECT_EQ(mine.output, "1\nA\n");
}

// A script's source is capped in bytes (not characters) at the most a run accepts, in every
// script table, for new rows and changed ones.
TEST_F(BackendSchema, ScriptSourcesPastTheCapAreRefused) {
  // Scripts name their owner through a default when the statement leaves it out, as the inserts
  // below do.
  const char* kAuthor = "c3c3c3c3-0000-4000-8000-000000000013";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kAuthor + "');").status, 0);
  for (const char* t :
       {"custom_indicators", "custom_alerts", "custom_screeners", "custom_drawings", "custom_strategies"}) {
    const std::string table(t);
    // 1048576 bytes exactly: 524288 two-byte characters.
    auto at_cap = sql("insert into " + table +
                          " (id, name, source) values ('0000000f-0000-4000-8000-000000000001', 'big', "
                          "repeat(chr(233), 524288)) returning octet_length(source);",
                      kAuthor);
    // chr(233) takes two bytes in UTF-8, so 524288 of them are 1048576 bytes, which must still be
    // accepted.
    ASSERT_EQ(at_cap.status, 0) << t << at_cap.errors;
    EXPECT_NE(at_cap.output.find("1048576"), std::string::npos) << t << at_cap.output;
    // Three ways past the cap: one byte too many in plain letters; 524289 two-byte characters,
    // which are 1048578 bytes though far fewer characters; and one byte added to the row stored at
    // the cap. The second would slip through a check that counts characters.
    const std::string past[] = {
        "insert into " + table + " (name, source) values ('bigger', repeat('x', 1048577));",
        "insert into " + table + " (name, source) values ('wide', repeat(chr(233), 524289));",
        "update " + table + " set source = source || 'x' where id = '0000000f-0000-4000-8000-000000000001';",
    };
    for (const auto& statement : past) {
      auto out = sql(statement, kAuthor);
      EXPECT_NE(out.status, 0) << statement;
      // The constraint's name follows the table's, for example custom_alerts_source_size, so it is
      // built and not listed.
      EXPECT_NE(out.errors.find(table + "_source_size"), std::string::npos) << statement << out.errors;
    }
    EXPECT_EQ(sql("delete from " + table + " where owner = '" + kAuthor + "';").status, 0);
  }
}

// A script's name (and an alert's symbol and timeframe) is capped in bytes in every script
// table, for new rows and changed ones, whichever rights the caller holds: through the API
// role's grants, with the owner's table rights, and as the servers' own connection.
TEST_F(BackendSchema, ScriptNamesAndAlertCodesPastTheirBoundsAreRefused) {
  const char* kAuthor = "c3c3c3c3-0000-4000-8000-000000000014";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kAuthor + "');").status, 0);
  // One way of reaching the database. The same statements run under each, because a bound that is
  // enforced for the API role alone would leave the other two open.
  struct Mode {
    // Null stands for the servers' own connection, which has no signed-in user.
    const char* uid;
    // Keeps the table owner's rights while the caller is still the given user, so that grants can
    // no longer be what stops a statement.
    bool keep_rights;
  } modes[] = {{kAuthor, false}, {kAuthor, true}, {nullptr, false}};
  // The owner is written out in the statements, since the servers' connection has no caller to
  // take it from.
  const std::string owner = std::string("'") + kAuthor + "'";
  for (const Mode& mode : modes) {
    for (const char* t :
         {"custom_indicators", "custom_alerts", "custom_screeners", "custom_drawings", "custom_strategies"}) {
      const std::string table(t);
      // 1024 bytes exactly: 512 two-byte characters.
      auto at_bound =
          sql("insert into " + table + " (id, owner, name, source) values ('0000000e-0000-4000-8000-000000000001', " +
                  owner + ", repeat(chr(233), 512), 's') returning octet_length(name);",
              mode.uid, mode.keep_rights);
      ASSERT_EQ(at_bound.status, 0) << t << at_bound.errors;
      // The count must be the whole output: 512 characters of two bytes are 1024 bytes.
      EXPECT_EQ(at_bound.output, "1024\n") << t;
      // 1025 plain letters, then 513 two-byte characters (1026 bytes), then one letter added to
      // the row that already sits at the bound.
      const std::string past[] = {
          "insert into " + table + " (owner, name, source) values (" + owner + ", repeat('n', 1025), 's');",
          "insert into " + table + " (owner, name, source) values (" + owner + ", repeat(chr(233), 513), 's');",
          "update " + table + " set name = name || 'x' where id = '0000000e-0000-4000-8000-000000000001';",
      };
      for (const auto& statement : past) {
        auto out = sql(statement, mode.uid, mode.keep_rights);
        EXPECT_NE(out.status, 0) << statement;
        EXPECT_NE(out.errors.find(table + "_name_size"), std::string::npos) << statement << out.errors;
      }
      // The next mode inserts the same id again and would meet a duplicate key if the row stayed.
      EXPECT_EQ(sql("delete from " + table + " where owner = " + owner + ";").status, 0);
    }
    // Both texts are stored at their bounds in one row: 256 + 64 = 320 bytes.
    auto codes = sql("insert into custom_alerts (owner, name, source, symbol, timeframe) values (" + owner +
                         ", 'a', 's', repeat('S', 256), repeat('m', 64)) returning octet_length(symbol) + "
                         "octet_length(timeframe);",
                     mode.uid, mode.keep_rights);
    ASSERT_EQ(codes.status, 0) << codes.errors;
    EXPECT_EQ(codes.output, "320\n");
    // Each update adds one byte to the stored row. A refused update changes nothing, so the second
    // one still finds both texts at their bounds.
    const std::pair<std::string, const char*> past_codes[] = {
        {"update custom_alerts set symbol = symbol || 'S';", "custom_alerts_symbol_size"},
        {"update custom_alerts set timeframe = timeframe || 'm';", "custom_alerts_timeframe_size"},
    };
    for (const auto& [statement, constraint] : past_codes) {
      auto out = sql(statement, mode.uid, mode.keep_rights);
      EXPECT_NE(out.status, 0) << statement;
      EXPECT_NE(out.errors.find(constraint), std::string::npos) << statement << out.errors;
    }
    // Leaves the table without the author's row for the next mode, so that the updates there start
    // from a text at the bound.
    EXPECT_EQ(sql("delete from custom_alerts where owner = " + owner + ";").status, 0);
  }
}

// Every other text a user writes is capped in bytes, through the API role's grants, with the
// owner's table rights, and (with what only administrators or the servers write) as the
// servers' own connection: at the bound it is stored, one byte past it is refused by name.
TEST_F(BackendSchema, EveryTextAUserWritesIsBoundedInBytes) {
  // The test writes to many tables for one user. A seed puts a row into the tables whose columns
  // are updated, a table of cases names column, bound and statement, and the loop tries each case
  // at its bound and one byte past it.
  const std::string a = "c3c3c3c3-0000-4000-8000-000000000015";
  const std::string acc = "0000000d-0000-4000-8000-000000000001";
  // The user's id as an SQL literal, ready to be joined into the statements.
  const std::string q = "'" + a + "'";
  // Written over the servers' connection, so the user is named in the rows. alert_fires and
  // admin_audit_log get no row here because their cases insert one. The report uses the account's
  // id as its script id; it serves merely as a known value by which the status case finds the row
  // again.
  auto seed = sql("insert into auth.users (id) values (" + q + "); insert into accounts (id, user_id, name) values ('" +
                  acc + "', " + q +
                  ", 'p');"
                  "insert into orders (user_id, account_id, symbol, side, order_type, status, quantity) values (" +
                  q + ", '" + acc + "', 'BTC', 'Buy', 'Limit', 'New', 1);" +
                  "insert into positions (user_id, account_id, symbol, side, quantity, entry_price) values (" + q +
                  ", '" + acc + "', 'BTC', 'Long', 1, 1);" +
                  "insert into closed_trades (user_id, account_id, symbol, side, quantity, entry_price, exit_price, "
                  "pnl, pnl_pct, net_pnl, entry_time, exit_time, duration_ms) values (" +
                  q + ", '" + acc + "', 'BTC', 'Long', 1, 1, 1, 0, 0, 0, now(), now(), 0);" +
                  "insert into metrics_snapshots (user_id, name, initial_balance, payload) values (" + q +
                  ", 'm', 1, '{}');" + "insert into user_consents (user_id, consent_type, version) values (" + q +
                  ", 'terms', '1');" + "insert into alerts (user_id, name) values (" + q + ", 'a');" +
                  "insert into notification_channels (owner, kind, name) values (" + q + ", 'webhook', 'c');" +
                  "insert into user_symbol_mutes (user_id, symbol, until) values (" + q + ", 'BTC', now());" +
                  "insert into alert_presence (user_id, client_version) values (" + q + ", '1');" +
                  "insert into saved_themes (user_id, name, payload) values (" + q + ", 't', '{}');" +
                  "insert into chart_templates (user_id, name, payload) values (" + q + ", 't', '{}');" +
                  "insert into script_reports (owner, script_id, reason) values (" + q + ", '" + acc + "', 'r');");
  ASSERT_EQ(seed.status, 0) << seed.errors;
  struct Case {
    const char* table;
    const char* column;
    // In bytes. It must be even, since the text at the bound is made of two-byte characters.
    std::size_t bound;
    std::string write;  // "%V" is the text
    // False where an ordinary user may not write the column; such a case runs over the servers'
    // connection alone.
    bool users_write = true;
    const char* constraint = nullptr;  // when another check of the row holds the same text
  };
  // Writes the update for a column of the user's row. The key is the column that holds the user's
  // id: user_id in most of these tables, id in profiles and owner in notification_channels. The
  // statement ends without a semicolon, because the loop adds either a returning clause or the
  // end.
  auto update = [&](const char* table, const char* column, const char* key = "user_id") {
    return std::string("update ") + table + " set " + column + " = %V where " + key + " = " + q;
  };
  // Where a case inserts, the stored text at the bound stays behind as a row of its own. The alert
  // and script ids in those inserts are random, which keeps repeated runs under the different
  // modes from colliding and shows that they need not belong to an existing alert or script.
  const Case cases[] = {
      {"profiles", "display_name", 256, update("profiles", "display_name", "id")},
      {"profiles", "suspended_reason", 1024, update("profiles", "suspended_reason", "id"), false},
      {"user_consents", "version", 64, update("user_consents", "version")},
      // The kind is copied into the consent type, whose check comes first.
      {"user_consents", "kind", 64, update("user_consents", "kind"), true, "user_consents_consent_type_size"},
      {"accounts", "name", 256, update("accounts", "name")},
      {"orders", "symbol", 256, update("orders", "symbol")},
      {"orders", "side", 64, update("orders", "side")},
      {"orders", "order_type", 64, update("orders", "order_type")},
      {"orders", "status", 64, update("orders", "status")},
      {"orders", "time_in_force", 64, update("orders", "time_in_force")},
      {"positions", "symbol", 256, update("positions", "symbol")},
      {"positions", "side", 64, update("positions", "side")},
      {"closed_trades", "symbol", 256, update("closed_trades", "symbol")},
      {"closed_trades", "side", 64, update("closed_trades", "side")},
      {"closed_trades", "notes", 8192, update("closed_trades", "notes")},
      {"metrics_snapshots", "name", 1024, update("metrics_snapshots", "name")},
      {"alerts", "name", 1024, update("alerts", "name")},
      {"alerts", "kind", 64, update("alerts", "kind")},
      {"alerts", "symbol", 256, update("alerts", "symbol")},
      {"alerts", "timeframe", 64, update("alerts", "timeframe")},
      {"alerts", "message", 4096, update("alerts", "message")},
      {"alerts", "sound_id", 256, update("alerts", "sound_id")},
      {"notification_channels", "name", 1024, update("notification_channels", "name", "owner")},
      {"notification_channels", "url", 2048, update("notification_channels", "url", "owner")},
      {"notification_channels", "telegram_chat_id", 128, update("notification_channels", "telegram_chat_id", "owner")},
      {"alert_fires", "symbol", 256,
       "insert into alert_fires (user_id, alert_id, symbol) values (" + q + ", gen_random_uuid(), %V)"},
      {"alert_fires", "message", 8192,
       "insert into alert_fires (user_id, alert_id, message) values (" + q + ", gen_random_uuid(), %V)"},
      {"user_symbol_mutes", "symbol", 256, update("user_symbol_mutes", "symbol")},
      {"user_symbol_mutes", "reason", 64, update("user_symbol_mutes", "reason")},
      {"alert_presence", "client_version", 64, update("alert_presence", "client_version")},
      {"saved_themes", "name", 1024, update("saved_themes", "name")},
      {"chart_templates", "name", 1024, update("chart_templates", "name")},
      {"script_reports", "reason", 4096,
       "insert into script_reports (owner, script_id, reason) values (" + q + ", gen_random_uuid(), %V)"},
      {"script_reports", "status", 64, "update script_reports set status = %V where script_id = '" + acc + "'", false},
      {"admin_audit_log", "action", 256, "insert into admin_audit_log (action, target_user_id) values (%V, " + q + ")",
       false},
  };
  // Works on its own copy of the statement and fills the first "%V" only. A case without the mark
  // would make replace throw, as find gives npos. The text put in is an SQL expression such as
  // repeat('x', 257), so the long value is made by the database.
  auto with = [](std::string statement, const std::string& text) {
    return statement.replace(statement.find("%V"), 2, text);
  };
  struct Mode {
    // Borrowed from the string a above, which outlives the loop.
    const char* uid;
    bool keep_rights;
  } modes[] = {{a.c_str(), false}, {a.c_str(), true}, {nullptr, false}};
  for (const Mode& mode : modes) {
    for (const Case& c : cases) {
      // Under a user's id these columns would be refused for lack of rights, and the bound would
      // not be reached.
      if (!c.users_write && mode.uid) continue;
      // Names the column and the mode in a failure, since the same case runs up to three times.
      const std::string what = std::string(c.table) + "." + c.column + (mode.uid ? "" : " (servers)") +
                               (mode.keep_rights ? " (owner's rights)" : "");
      // At the bound exactly, in two-byte characters.
      auto at_bound = sql(with(c.write, "repeat(chr(233), " + std::to_string(c.bound / 2) + ")") +
                              " returning octet_length(" + c.column + ");",
                          mode.uid, mode.keep_rights);
      ASSERT_EQ(at_bound.status, 0) << what << at_bound.errors;
      // With a bound of 256 the text is 128 characters of two bytes, and 256 is what must come
      // back. This shows that the text was stored whole and not cut.
      EXPECT_EQ(at_bound.output, std::to_string(c.bound) + "\n") << what;
      // One byte past the bound in plain letters, 257 for a bound of 256.
      auto past =
          sql(with(c.write, "repeat('x', " + std::to_string(c.bound + 1) + ")") + ";", mode.uid, mode.keep_rights);
      EXPECT_NE(past.status, 0) << what;
      // By convention the check is named after table and column, as in orders_symbol_size; a case
      // names another one where a different check of the same row fails first.
      const std::string constraint = c.constraint ? c.constraint : std::string(c.table) + "_" + c.column + "_size";
      EXPECT_NE(past.errors.find(constraint), std::string::npos) << what << past.errors;
    }
  }
  // Audit entries outlive the accounts they speak of, so they are removed by hand along with the
  // user.
  EXPECT_EQ(
      sql("delete from admin_audit_log where target_user_id = " + q + "; delete from auth.users where id = " + q + ";")
          .status,
      0);
}

// A project whose rows were stored before the bounds (here: checks dropped, long texts put in)
// applies the schema again: each text is cut to its bound on a character boundary, every check
// is validated, and another user's list reads the cut name.
TEST_F(BackendSchema, ApplyingTheSchemaAgainCutsTextsStoredPastTheirBounds) {
  // A user of its own, so that the whole trace of the test goes with one delete at the end.
  const std::string r = "c3c3c3c3-0000-4000-8000-000000000016";
  const std::string q = "'" + r + "'";
  // The checks have to be dropped first, as the texts could not be stored otherwise. The
  // indicator's name comes to 1 + 2 * 17825792 = 35651585 bytes, more than the 33554432 that the
  // REST client takes in one reply by default; a public name that long would spoil the list for
  // other users.
  auto old = sql("insert into auth.users (id) values (" + q +
                 ");"
                 "alter table profiles drop constraint if exists profiles_display_name_size;"
                 "alter table accounts drop constraint if exists accounts_name_size;"
                 "alter table custom_indicators drop constraint if exists custom_indicators_name_size;"
                 // 4-byte and 2-byte characters after one ASCII byte: no bound falls on a character's end.
                 "update profiles set display_name = 'a' || repeat(chr(128512), 1048576) where id = " +
                 q +
                 ";"
                 "insert into accounts (user_id, name) values (" +
                 q +
                 ", 'n' || repeat(chr(233), 1048576));"
                 "insert into custom_indicators (owner, name, source, visibility) values (" +
                 q + ", 'b' || repeat(chr(233), 17825792), 's', 'public');");
  ASSERT_EQ(old.status, 0) << old.errors;
  // Both scripts run on a database that already has their tables, so they must be repeatable as
  // well as able to shorten what is stored.
  for (const char* f : {"schema.sql", "scripts_schema.sql"}) {
    auto again = psql_file(dir_ / f);
    ASSERT_EQ(again.status, 0) << f << again.errors;
  }
  auto cut =
      sql("select octet_length(display_name), display_name = 'a' || repeat(chr(128512), 63) from profiles "
          "where id = " +
          q +
          ";"
          "select octet_length(name), name = 'n' || repeat(chr(233), 127) from accounts where user_id = " +
          q + ";");
  // Both bounds are 256. The profile keeps 1 + 63 * 4 = 253 bytes, as one more four-byte character
  // would make 257. The account keeps 1 + 127 * 2 = 255, as the next would also make 257. The
  // comparison with the expected text shows that no character was split.
  EXPECT_EQ(cut.output, "253|t\n255|t\n") << cut.errors;
  auto listed =
      sql("select octet_length(name), name = 'b' || repeat(chr(233), 511) from custom_indicators "
          "where visibility = 'public' and owner = " +
              q + ";",
          kUserB);
  // The bound is 1024: 1 + 511 * 2 = 1023, and another character would make 1025. The row is read
  // as a different user, through the policy for public scripts.
  EXPECT_EQ(listed.output, "1023|t\n") << listed.errors;
  // Lists size checks that PostgreSQL has not confirmed against the stored rows. The underscores
  // are escaped because LIKE takes a bare one for any character. The checks on sources are left
  // out of the question.
  auto unchecked =
      sql("select conrelid::regclass || '.' || conname from pg_constraint where conname like '%\\_size' escape '\\' "
          "and not convalidated and conname not like '%\\_source\\_size' escape '\\' order by 1;");
  // No output means no such check; a failure prints the table and the check.
  EXPECT_EQ(unchecked.output, "") << unchecked.errors;
  EXPECT_EQ(sql("delete from auth.users where id = " + q + ";").status, 0);
}

// Follows two accounts to their deletion. The administrator first records an action on the other
// user, who then leaves; after that the administrator leaves too, and the entry is looked at
// again.
TEST_F(BackendSchema, AdministratorsAuditAndAccountDeletionRemovesOnlyTheCaller) {
  const char* kAdmin = "cccccccc-0000-4000-8000-000000000003";
  const char* kLeaving = "dddddddd-0000-4000-8000-000000000004";
  // The role is set over the servers' connection, which the guard on roles lets through; a user
  // who tries the same on their own profile is refused.
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kAdmin + "'), ('" + kLeaving + "');\n" +
                "update profiles set role = 'admin' where id = '" + kAdmin + "';")
                .status,
            0);
  // Written and read back in one run as the administrator, who is allowed to see the log.
  auto audit = sql(
      std::string("select log_admin_action('set_role', '") + kLeaving +
          "', null, '{\"new_role\":\"user\"}'); select action || ' ' || (details->>'new_role') from admin_audit_log;",
      kAdmin);
  ASSERT_EQ(audit.status, 0) << audit.errors;
  EXPECT_NE(audit.output.find("set_role user"), std::string::npos) << audit.output;
  auto hidden = sql("select count(*) from admin_audit_log;", kLeaving);
  // Someone who is no administrator gets an empty log and not an error, even though the entry is
  // about them.
  EXPECT_EQ(hidden.output, "0\n");

  // The snapshot is stored just before the account goes, so that there is a row of the user's for
  // the deletion to take along.
  auto leave =
      sql("insert into metrics_snapshots (name, initial_balance, payload) values ('m', 1, '{}'); select "
          "delete_my_account();",
          kLeaving);
  ASSERT_EQ(leave.status, 0) << leave.errors;
  auto left = sql(std::string("select count(*) from auth.users where id = '") + kLeaving +
                  "'; select count(*) from metrics_snapshots where user_id = '" + kLeaving +
                  "'; select count(*) from auth.users where id = '" + kAdmin + "';");
  // The user and their snapshot are gone, while the administrator, who was not the caller,
  // remains.
  EXPECT_EQ(left.output, "0\n0\n1\n");

  // The administrator's own account goes; their audit entries stay, without an author.
  auto gone = sql("select delete_my_account();", kAdmin);
  ASSERT_EQ(gone.status, 0) << gone.errors;
  auto kept = sql("select action, actor_id is null from admin_audit_log;");
  // Exactly one entry: it has outlived both the user it was about and the one who made it, whose
  // id is now null.
  EXPECT_EQ(kept.output, "set_role|t\n");
}

// A profile carries the role, so being able to remove and insert one's own row would be a way
// round the guard on updates. The tests close that way twice, by grants and by the guard itself,
// and then turn to the address.
TEST_F(BackendSchema, UsersCannotRemakeTheirProfileAsAdministratorNorTakeAnotherEmail) {
  const char* kMallory = "eeeeeeee-0000-4000-8000-000000000005";
  const char* kVictim = "ffffffff-0000-4000-8000-000000000006";
  // Has no auth record yet, so the third statement tries to make a profile for somebody who does
  // not exist.
  const char* kNewcomer = "99999999-0000-4000-8000-000000000009";
  ASSERT_EQ(sql(std::string("insert into auth.users (id, email) values ('") + kMallory + "', 'm@x.io'), ('" + kVictim +
                "', 'v@x.io');")
                .status,
            0);

  // Delete the own profile row, then make it again as an administrator: both refused.
  for (const std::string attack :
       {std::string("delete from profiles where id = auth.uid();"),
        std::string("insert into profiles (id, email, role) values (auth.uid(), 'm@x.io', 'admin');"),
        std::string("insert into profiles (id) values ('") + kNewcomer + "');"}) {
    auto out = sql(attack, kMallory);
    EXPECT_NE(out.status, 0) << attack;
    // The words point to a missing grant: the statement is stopped before row policies or the role
    // guard come into it.
    EXPECT_NE(out.errors.find("permission denied"), std::string::npos) << out.errors;
  }
  auto still =
      sql("select role, is_admin()::text from profiles where id = auth.uid(); "
          "select count(*) from profiles; select count(*) from admin_audit_log;",
          kMallory);
  // The profile is still there with its old role. The count of 1 is the caller's own row, since
  // other profiles are hidden, and the log shows them nothing.
  EXPECT_EQ(still.output, "user|false\n1\n0\n");

  // Were inserts ever granted, the role guard still holds on insert.
  auto guarded = sql(std::string("insert into auth.users (id) values ('") + kNewcomer + "');\n" +
                         "delete from profiles where id = '" + kNewcomer + "';\n" +
                         "insert into profiles (id, role) values ('" + kNewcomer + "', 'admin');",
                     kMallory, /*keep_rights=*/true);
  // keep_rights gives the caller the table rights that the grants withhold, so the guard on roles
  // is what has to refuse. The profile made with the auth record is deleted first; otherwise the
  // insert would fail on a duplicate key and prove nothing about the guard.
  EXPECT_NE(guarded.status, 0);
  EXPECT_NE(guarded.errors.find("only an administrator"), std::string::npos) << guarded.errors;

  // The e-mail follows the auth record: another user's address is not taken, and a change of
  // the auth record's address reaches the profile.
  auto email =
      sql("update profiles set email = 'v@x.io', display_name = 'M' where id = auth.uid(); "
          "select email, display_name from profiles where id = auth.uid();",
          kMallory);
  // The update as a whole succeeds. The address in it is quietly put back while the display name
  // is taken, so a client that sends both gets no error.
  ASSERT_EQ(email.status, 0) << email.errors;
  EXPECT_EQ(email.output, "m@x.io|M\n");
  auto moved = sql(std::string("update auth.users set email = 'm2@x.io' where id = '") + kMallory +
                   "'; select email from profiles where id = '" + kMallory + "';");
  EXPECT_EQ(moved.output, "m2@x.io\n");
}

// Administration is the server's: a plain user and an anonymous caller are refused every
// administrative table and procedure, and an operator's every change leaves its audit entry.
TEST_F(BackendSchema, OnlyOperatorsAdministerAndEveryChangeIsAudited) {
  // The test goes from the least to the most trusted side: a plain user, an anonymous caller, then
  // the operator. The log is empty until the operator acts, which lets its contents be compared
  // word for word.
  const char* kOperator = "12121212-0000-4000-8000-000000000012";
  const char* kPlain = "34343434-0000-4000-8000-000000000034";
  const char* kPlainAccount = "56565656-0000-4000-8000-000000000056";
  // Clearing the log comes last in the set-up, so that the exact listing and the counts further
  // down do not depend on what was there before. The plain user gets two scripts and no sign-in
  // time, which the activity list must show.
  ASSERT_EQ(sql(std::string("insert into auth.users (id, email, last_sign_in_at) values ('") + kOperator +
                "', 'op@x.io', '2024-03-07T10:00:00Z'), ('" + kPlain + "', 'plain@x.io', null);\n" +
                "update profiles set role = 'admin' where id = '" + kOperator + "';\n" +
                "insert into accounts (id, user_id, name) values ('" + kPlainAccount + "', '" + kPlain + "', 'P');\n" +
                "insert into custom_indicators (owner, name, source) values ('" + kPlain + "', 'i', 's');\n" +
                "insert into custom_strategies (owner, name, source) values ('" + kPlain + "', 's', 's');\n" +
                "delete from admin_audit_log;")
                .status,
            0);

  // A plain user: every administrative read is empty or refused, every write refused.
  struct Refusal {
    // Run as the plain user. Where a row is changed it is the user's own, so the row policy would
    // let the update through and the refusal has to come from the guard on that column.
    std::string statement;
    const char* error;
  } refused[] = {
      {"select * from admin_list_user_activity();", "not an administrator"},
      {std::string("select admin_set_suspended('") + kPlain + "', false);", "not an administrator"},
      {std::string("select admin_force_signout('") + kOperator + "');", "not an administrator"},
      {"update profiles set suspended = true where id = auth.uid();", "only an administrator can suspend"},
      {"update profiles set role = 'admin' where id = auth.uid();", "only an administrator can change a role"},
      {"update accounts set commission_taker_bps = 0 where user_id = auth.uid();", "broker terms"},
      {"update accounts set leverage = 500 where user_id = auth.uid();", "broker terms"},
      {std::string("insert into account_commission_overrides (account_id, asset_class, flat_usd, charge_mode) "
                   "values ('") +
           kPlainAccount + "', 'crypto', 0, 'once');",
       "row-level security"},
      {"select write_admin_audit('set_role', null, null, '{}');", "permission denied"},
  };
  for (const auto& r : refused) {
    auto out = sql(r.statement, kPlain);
    EXPECT_NE(out.status, 0) << r.statement;
    EXPECT_NE(out.errors.find(r.error), std::string::npos) << r.statement << ": " << out.errors;
  }
  // Reads and updates that reach beyond the caller's rows give zeros and no error. The sole 1 is
  // the caller's own profile.
  auto reads = sql(std::string("select count(*) from profiles; select count(*) from accounts where user_id <> '") +
                       kPlain + "'; select count(*) from admin_audit_log;" +
                       " with p as (update profiles set role = 'user' where id <> auth.uid() returning 1)"
                       " select count(*) from p;",
                   kPlain);
  ASSERT_EQ(reads.status, 0) << reads.errors;
  EXPECT_EQ(reads.output, "1\n0\n0\n0\n");

  // An anonymous caller reaches nothing at all.
  const std::vector<std::string> anonymous_calls = {"select count(*) from profiles;",
                                                    "select count(*) from accounts;",
                                                    "select count(*) from admin_audit_log;",
                                                    "select count(*) from account_commission_overrides;",
                                                    "select * from admin_list_user_activity();",
                                                    std::string("select admin_set_suspended('") + kPlain + "', true);",
                                                    std::string("select admin_force_signout('") + kPlain + "');",
                                                    "select log_admin_action('set_role', null, null, '{}');"};
  for (const std::string& statement : anonymous_calls) {
    // The session starts on the servers' connection and steps down to the anonymous role, so no
    // user id is given.
    auto out = sql("set role anon;\n" + statement);
    EXPECT_NE(out.status, 0) << statement;
    EXPECT_NE(out.errors.find("permission denied"), std::string::npos) << statement << ": " << out.errors;
  }
  auto none = sql("select count(*) from admin_audit_log;");
  EXPECT_EQ(none.output, "0\n") << "refused calls leave no audit entry";

  // The operator: every change is made and audited in the same transaction.
  auto ops = sql(std::string("select user_id, (last_sign_in_at at time zone 'utc')::text, trades_count, scripts_count "
                             "from admin_list_user_activity() where user_id in ('") +
                     kOperator + "', '" + kPlain + "') order by user_id;\n" + "select admin_set_suspended('" + kPlain +
                     "', true, 'abuse');\n" + "update profiles set role = 'admin' where id = '" + kPlain + "';\n" +
                     "update accounts set commission_taker_bps = 5, commission_maker_bps = 2, leverage = 3, "
                     "position_mode = 'Hedged' where id = '" +
                     kPlainAccount + "';\n" +
                     "insert into account_commission_overrides (account_id, asset_class, flat_usd, charge_mode) "
                     "values ('" +
                     kPlainAccount + "', 'stock', 1.5, 'per_side');\n" + "select admin_force_signout('" + kPlain +
                     "');\n" + "select suspended, suspended_reason, role from profiles where id = '" + kPlain + "';\n" +
                     "select action, coalesce(target_user_id::text, target_account_id::text), details::text, "
                     "actor_id::text, at = created_at from admin_audit_log order by id;",
                 kOperator);
  ASSERT_EQ(ops.status, 0) << ops.errors;
  // Strings for joining; the expected text below names the three ids many times.
  const std::string op(kOperator), plain(kPlain), acct(kPlainAccount);
  // Compared in full, so order matters: users come by id, entries by the order of the changes. The
  // plain user's missing sign-in time prints as an empty field. The keys inside details stand as
  // PostgreSQL prints jsonb, shorter ones first, which is why position_mode follows taker_bps. The
  // closing t of an entry says that its two time columns agree.
  EXPECT_EQ(ops.output,
            op + "|2024-03-07 10:00:00|0|0\n" + plain + "||0|2\n" +
                "\n\n"  // the two procedures return nothing
                "t|abuse|admin\n" +
                "set_suspended|" + plain + "|{\"reason\": \"abuse\", \"suspended\": true}|" + op + "|t\n" +
                "set_role|" + plain + "|{\"new_role\": \"admin\"}|" + op + "|t\n" + "set_broker_terms|" + acct +
                "|{\"leverage\": 3, \"maker_bps\": 2, \"taker_bps\": 5, \"position_mode\": \"Hedged\"}|" + op + "|t\n" +
                "set_account_commission|" + acct +
                "|{\"flat_usd\": 1.5, \"asset_class\": \"stock\", \"charge_mode\": \"per_side\"}|" + op + "|t\n" +
                "force_signout|" + plain + "|{}|" + op + "|t\n");

  // A change that fails writes no entry; the suspended user cannot lift it themself.
  auto missing = sql("select admin_set_suspended('77777777-0000-4000-8000-000000000077', true);", kOperator);
  EXPECT_NE(missing.errors.find("no such user"), std::string::npos) << missing.errors;
  // The operator made this user an administrator above. That has to be undone before the next
  // step, as an administrator could lift the suspension. The change itself is audited too.
  ASSERT_EQ(sql(std::string("update profiles set role = 'user' where id = '") + kPlain + "';", kOperator).status, 0);
  auto lift = sql("update profiles set suspended = false where id = auth.uid();", kPlain);
  EXPECT_NE(lift.status, 0);
  auto count = sql("select count(*), bool_and(actor_id is not null) from admin_audit_log;");
  // Five entries from the operator's run and one for the role taken back make six. Neither the
  // call for an unknown user nor the refused update has added any.
  EXPECT_EQ(count.output, "6|t\n");
}

// A consent row as the terminal sends it is stored under the caller, merged on its kind;
// nobody records one for another user.
TEST_F(BackendSchema, ConsentRowsInTheTerminalsFormBelongToTheCaller) {
  // The terminal names the columns owner and kind, while the table's key is user_id and
  // consent_type. The statements fill the first pair and rely on the schema to carry the values
  // over to the second.
  const char* kConsenting = "abababab-0000-4000-8000-0000000000ab";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kConsenting + "');").status, 0);
  // Ends after a comma on purpose: the time and the conflict clause are added for each of the two
  // inserts.
  const std::string row = std::string("insert into user_consents (owner, kind, version, accepted_at) values ('") +
                          kConsenting + "', 'platform_disclaimer', 'v1-2026-05-06', ";
  auto first =
      sql(row + "1000) on conflict (user_id, consent_type) do update set accepted_at = excluded.accepted_at;\n" + row +
              "2000) on conflict (user_id, consent_type) do update set accepted_at = excluded.accepted_at;\n" +
              "select owner = user_id, kind, consent_type, accepted_at from user_consents;",
          kConsenting);
  ASSERT_EQ(first.status, 0) << first.errors;
  // One line means that the second insert met the first on (user_id, consent_type) and replaced
  // its time of 1000 with 2000. The caller's id and the kind appear in both pairs of columns.
  EXPECT_EQ(first.output, "t|platform_disclaimer|platform_disclaimer|2000\n");
  // Names another user as owner while signed in as this one; the refusal comes with a message of
  // its own.
  auto forged =
      sql(std::string("insert into user_consents (owner, kind) values ('") + kUserA + "', 'auto_order_session');",
          kConsenting);
  EXPECT_NE(forged.status, 0);
  EXPECT_NE(forged.errors.find("only for its own user"), std::string::npos) << forged.errors;
}

// Three parties are tried in turn on the script tables and on those that the script servers fill:
// the author, another signed-in user and an anonymous caller. The refusals depend on the rows
// stored at the start, as an empty table would look the same to everybody.
TEST_F(BackendSchema, ScriptsAreOwnerOnlyPublicOnesReadableAndAnonymousCallersReachNothing) {
  const char* kAuthor = "a1a1a1a1-0000-4000-8000-000000000011";
  const char* kOther = "b2b2b2b2-0000-4000-8000-000000000012";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kAuthor + "'), ('" + kOther + "');").status, 0);
  const char* script_tables[] = {"custom_indicators", "custom_alerts", "custom_screeners", "custom_drawings",
                                 "custom_strategies"};
  // Filled by the servers and read by their owner; the author's attempt to insert an alert event
  // is refused below.
  const char* server_tables[] = {"alert_events", "auto_orders", "paper_orders", "script_errors", "webhook_secrets"};

  // The author keeps a private and a public script of every kind, a star and a report.
  std::string mine;
  // Numbers the public scripts, so that the first table's has the id 00000001-..., which the star,
  // the report and the upsert of another user refer to. It supplies one digit of the id, so the
  // scheme holds for up to nine tables.
  int n = 0;
  for (const char* t : script_tables)
    mine += std::string("insert into ") + t + " (id, name, source, visibility) values ('0000000" + std::to_string(++n) +
            "-0000-4000-8000-000000000001', 'pub', 'x', 'public'), (gen_random_uuid(), " + "'priv', 'y', 'private');\n";
  // Star and report leave out their owner, which is then the caller. The last select gives the
  // only output of this batch.
  mine +=
      "insert into script_stars (script_id) values ('00000001-0000-4000-8000-000000000001');\n"
      "insert into script_reports (script_id, reason) values ('00000001-0000-4000-8000-000000000001', "
      "'user-report');\n"
      "select enabled, updated_at > 0 from custom_alerts where name = 'priv';";
  auto author = sql(mine, kAuthor);
  ASSERT_EQ(author.status, 0) << author.errors;
  EXPECT_EQ(author.output, "f|t\n");  // a new alert row is disarmed until a save arms it

  // The script servers write the author's rows with the backend's own connection.
  auto served = sql(std::string("insert into alert_events (owner, source_id, symbol, message, kind) values ('") +
                    kAuthor + "', 's', 'BTCUSDT', 'm', 'k');\n" +
                    "insert into auto_orders (owner, client_order_id, exchange, symbol, side, qty, notional_usd, "
                    "status, origin) values ('" +
                    kAuthor + "', 'c', 'x', 'BTCUSDT', 'buy', 1, 1, 'new', 'webhook');\n" +
                    "insert into paper_orders (owner, client_order_id, symbol, side, qty, notional_usd, status) "
                    "values ('" +
                    kAuthor + "', 'c', 'BTCUSDT', 'buy', 1, 1, 'new');\n" +
                    "insert into script_errors (owner, script_id, script_kind, message, category) values ('" + kAuthor +
                    "', gen_random_uuid(), 'indicator', 'boom', 'runtime');\n" +
                    "insert into webhook_secrets (owner, label) values ('" + kAuthor + "', 'main');");
  ASSERT_EQ(served.status, 0) << served.errors;

  // Another user sees the public scripts only, and nothing of the author's other rows.
  std::string probe;
  // min(name) goes with the count: one row named "pub" proves that it is the public script that is
  // visible and not the private one.
  for (const char* t : script_tables) probe += std::string("select '") + t + "', count(*), min(name) from " + t + ";\n";
  for (const char* t : server_tables) probe += std::string("select '") + t + "', count(*) from " + t + ";\n";
  // Stars and reports stay private even where the script they point to is public.
  probe += "select 'stars', count(*) from script_stars; select 'reports', count(*) from script_reports;";
  auto other = sql(probe, kOther);
  ASSERT_EQ(other.status, 0) << other.errors;
  for (const char* t : script_tables)
    EXPECT_NE(other.output.find(std::string(t) + "|1|pub\n"), std::string::npos) << t << other.output;
  for (const char* t : server_tables)
    EXPECT_NE(other.output.find(std::string(t) + "|0\n"), std::string::npos) << t << other.output;
  EXPECT_NE(other.output.find("stars|0\nreports|0\n"), std::string::npos) << other.output;

  // ...and changes none of it: updates and deletes find no row, writes in the author's name or
  // over the author's public row are refused.
  auto changes = sql(R"(
    with u as (update custom_indicators set source = 'pwned' returning 1) select count(*) from u;
    with d as (delete from custom_alerts returning 1) select count(*) from d;
    with w as (update webhook_secrets set enabled = false returning 1) select count(*) from w;)",
                     kOther);
  ASSERT_EQ(changes.status, 0) << changes.errors;
  // The other user can read the public indicator but not change it; the update simply finds no
  // row.
  EXPECT_EQ(changes.output, "0\n0\n0\n");
  // The second statement aims at the id of the author's public indicator. Its insert part would
  // belong to the caller, but the conflict turns it into an update of a foreign row. That raises
  // an error here, where a plain update would silently match nothing.
  const std::string refused[] = {
      std::string("insert into custom_indicators (owner, name, source) values ('") + kAuthor + "', 'n', 's');",
      "insert into custom_indicators (id, name, source) values ('00000001-0000-4000-8000-000000000001', 'n', 's') "
      "on conflict (id) do update set source = excluded.source;",
      std::string("insert into script_stars (owner, script_id) values ('") + kAuthor + "', gen_random_uuid());",
  };
  for (const auto& statement : refused) {
    auto out = sql(statement, kOther);
    EXPECT_NE(out.status, 0) << statement;
    EXPECT_NE(out.errors.find("row-level security"), std::string::npos) << statement << out.errors;
  }

  // The author cannot give a script away, settle their own report, or change a secret's token.
  struct Refusal {
    // Run as the author, on rows that are the author's own, so ownership alone does not open them.
    std::string statement;
    // "permission denied" marks columns and tables without a grant. "starts as pending" comes from
    // a check on the value: the status may be named in an insert, but not with another beginning.
    const char* error;
  } own_refusals[] = {
      {std::string("update custom_strategies set owner = '") + kOther + "';", "row-level security"},
      {"update script_reports set status = 'dismissed';", "permission denied"},
      {"insert into script_reports (script_id, reason, status) values (gen_random_uuid(), 'r', 'dismissed');",
       "starts as pending"},
      {"update webhook_secrets set token = 'mine';", "permission denied"},
      {"insert into alert_events (owner, source_id, symbol, message, kind) values (auth.uid(), 's', 'x', 'm', 'k');",
       "permission denied"},
  };
  for (const auto& r : own_refusals) {
    auto out = sql(r.statement, kAuthor);
    EXPECT_NE(out.status, 0) << r.statement;
    EXPECT_NE(out.errors.find(r.error), std::string::npos) << r.statement << out.errors;
  }
  auto toggled =
      sql("update webhook_secrets set enabled = false; select enabled from webhook_secrets;"
          "update custom_alerts set visibility = 'private' where name = 'pub'; select count(*) from custom_alerts "
          "where visibility = 'public';",
          kAuthor);
  ASSERT_EQ(toggled.status, 0) << toggled.errors;
  // The same table whose token could not be changed lets its owner switch the secret off, so
  // rights are given by column. Taking the public alert back to private leaves none public.
  EXPECT_EQ(toggled.output, "f\n0\n");

  // Anonymous callers reach no table of the scripts.
  for (const char* t :
       {"custom_indicators", "custom_alerts", "script_stars", "alert_events", "webhook_secrets", "vps_health"}) {
    // The refusal comes before any row is looked at, so it does not matter that vps_health has not
    // been filled here.
    auto out = sql(std::string("set role anon; select count(*) from ") + t + ";");
    EXPECT_NE(out.status, 0) << t;
    EXPECT_NE(out.errors.find("permission denied"), std::string::npos) << t << out.errors;
  }
}

}  // namespace

// The rows the paper account's sync writes, built by the program's own row builders and
// stored the way the REST layer stores them (only the columns sent, upserts merging on id),
// read back through the program's readers.
namespace trading_row_forms {

// Dollar quoting lets JSON stand in a statement with its quotes and backslashes as they are. The
// text itself must not contain $row$, which would end the literal early.
std::string dollar(const std::string& text) { return "$row$" + text + "$row$"; }

// INSERT of exactly the columns a JSON row carries; `upsert` merges on id.
std::string rest_insert_sql(const char* table, const korvane::kit::JsonValue& row, bool upsert) {
  // Builds both lists from the row's keys, so columns that the row lacks are not mentioned and
  // take their defaults. For keys id and version it gives "insert into orders (id, version) select
  // id, version from json_populate_record(...)", followed in an upsert by "do update set version =
  // excluded.version".
  std::string cols;
  std::string sets;
  for (const auto& k : row.keys()) {
    cols += (cols.empty() ? "" : ", ") + k;
    // The id is what the rows are merged on, so it is not set again.
    if (k != "id") sets += (sets.empty() ? "" : ", ") + k + " = excluded." + k;
  }
  // json_populate_record converts each value to the type of its column in the named table, so a
  // number or a time that does not fit fails here as it would in the service.
  std::string s = std::string("insert into ") + table + " (" + cols + ") select " + cols +
                  " from json_populate_record(null::" + table + ", " + dollar(korvane::kit::to_json_text(row)) +
                  "::json)";
  // Needs a key besides id in the row, as an empty set list is not valid SQL.
  if (upsert) s += " on conflict (id) do update set " + sets;
  return s + ";\n";
}

}  // namespace trading_row_forms

// Takes rows through a full circle: built by cloud_sync, stored in the real schema under the
// user's rights, read back as JSON and parsed by cloud_sync again. A column that is renamed or
// given another type on one side shows up as a failed statement or a changed value.
TEST_F(BackendSchema, EveryTradingRowTheClientWritesIsStoredAndReadsBack) {
  using namespace korvane;
  const char* kUserE = "12121212-0000-4000-8000-000000000007";
  const char* kUserF = "13131313-0000-4000-8000-000000000008";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kUserE + "'), ('" + kUserF + "');").status, 0);
  // The account and the user that the row builders write into the rows. The account must exist
  // under this very id before an order or a position can refer to it.
  const cloud_sync::RowOwner owner{*kit::Uuid::parse("eeeeeeee-1111-4000-8000-000000000001"), kUserE};

  // The default account as the client creates it.
  kit::JsonValue account = kit::JsonValue::object();
  account.set("id", owner.account_id.to_string());
  account.set("user_id", kUserE);
  account.set("name", "Main");
  account.set("initial_balance", 100000.0);
  account.set("balance", 100000.0);
  account.set("is_default", true);

  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = "BTCUSDT";
  o.order_type = trading::OrderType::TrailingStop;
  o.status = trading::OrderStatus::Open;
  o.quantity = 0.5;
  o.trail_fraction = 0.02;
  // The odd 123 milliseconds would be lost if the time were stored or read back in whole seconds.
  o.filled_at = 1'709'287'200'123;
  o.version = 3;
  // Filled by position, so the values depend on the order of the fields. Those checked later are
  // the opening time, the realised profit of 4.5 and the version 6.
  trading::SimPosition p{
      kit::Uuid::v4(), "ETHUSDT", trading::Side::Sell, 2, 3000, 2990.5, 1'709'287'200'000, 4.5, 1.5, 6};
  trading::ClosedTrade t;
  t.id = kit::Uuid::v4();
  t.symbol = "EURUSD";
  t.quantity = 1000;
  t.entry_price = 1.1;
  t.exit_price = 1.2;
  t.entry_time = 1'709'287'200'000;
  t.exit_time = 1'709'290'800'250;
  // Matches the two times: 1'709'290'800'250 - 1'709'287'200'000 = 3'600'250.
  t.duration_ms = 3'600'250;
  t.sl_price = 1.05;
  t.notes = "note";

  // The account is written first, since the rows after it have to belong to it.
  std::string writes = trading_row_forms::rest_insert_sql("accounts", account, false);
  writes += trading_row_forms::rest_insert_sql("orders", *cloud_sync::order_row(o, owner), true);
  // The row is built again from the changed order; the SQL made above keeps version 3, so the two
  // statements differ.
  o.version = 4;  // a second upsert of the same order merges
  writes += trading_row_forms::rest_insert_sql("orders", *cloud_sync::order_row(o, owner), true);
  writes += trading_row_forms::rest_insert_sql("positions", *cloud_sync::position_row(p, owner), true);
  // A plain insert, in contrast to orders and positions: a closed trade is written once.
  writes += trading_row_forms::rest_insert_sql("closed_trades", *cloud_sync::closed_trade_row(t, owner), false);
  auto stored = sql(writes, kUserE);
  ASSERT_EQ(stored.status, 0) << stored.errors;

  auto read = [&](const char* table, const char* who) {
    // json_agg gives null for no rows; coalesce turns that into an empty list, which the readers
    // can parse and which user F is expected to get.
    auto r = sql(std::string("select coalesce(json_agg(t), '[]') from ") + table + " t;", who);
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
  };
  auto orders = cloud_sync::parse_orders(read("orders", kUserE));
  ASSERT_TRUE(orders) << orders.error();
  // Two upserts of one id must leave one row, and the version below must be the later one.
  ASSERT_EQ(orders->rows.size(), 1u);
  EXPECT_EQ(orders->rows[0].version, 4);
  // Compared exactly and not within a tolerance, so the fraction must come back from the database
  // as the same double.
  EXPECT_EQ(orders->rows[0].trail_fraction, 0.02);
  EXPECT_EQ(orders->rows[0].filled_at, o.filled_at);
  auto positions = cloud_sync::parse_positions(read("positions", kUserE));
  ASSERT_TRUE(positions && positions->rows.size() == 1u);
  EXPECT_EQ(positions->rows[0].version, 6);
  EXPECT_EQ(positions->rows[0].realized_pnl, 4.5);
  EXPECT_EQ(positions->rows[0].opened_at, p.opened_at);
  auto trades = cloud_sync::parse_closed_trades(read("closed_trades", kUserE));
  ASSERT_TRUE(trades && trades->rows.size() == 1u);
  EXPECT_EQ(trades->rows[0].exit_time, t.exit_time);
  EXPECT_EQ(trades->rows[0].sl_price, 1.05);
  EXPECT_EQ(trades->rows[0].notes, "note");

  // The final-status patch of a vanished order.
  auto patched = sql(std::string("update orders set (status, cancelled_at) = (select status, cancelled_at from "
                                 "json_populate_record(null::orders, ") +
                         trading_row_forms::dollar(kit::to_json_text(
                             cloud_sync::order_final_patch(trading::OrderStatus::Cancelled, 1'709'290'800'000))) +
                         "::json)) where id = '" + o.id.to_string() + "'; select status from orders;",
                     kUserE);
  // The patch takes status and cancelled_at from the JSON through the same conversion as the
  // inserts, so the program's time format has to suit the column.
  ASSERT_EQ(patched.status, 0) << patched.errors;
  EXPECT_EQ(patched.output, "Cancelled\n");

  // Another user and an anonymous caller see none of it; writing into E's account is refused.
  for (const char* table : {"accounts", "orders", "positions", "closed_trades"})
    EXPECT_EQ(read(table, kUserF), "[]\n") << table;
  auto anon = sql("set role anon; select count(*) from orders;");
  EXPECT_NE(anon.status, 0);
  // The account of E joined with the user id of F: the row's user matches the caller, so it is the
  // account that must give the attempt away.
  auto foreign = cloud_sync::RowOwner{owner.account_id, kUserF};
  auto intrude =
      sql(trading_row_forms::rest_insert_sql("positions", *cloud_sync::position_row(p, foreign), true), kUserF);
  EXPECT_NE(intrude.status, 0);
}

// These rows come from the servers. The owner may read them, another user sees nothing, and an
// anonymous caller is turned away; not even the owner may add to the snapshots.
TEST_F(BackendSchema, OrderEventsSnapshotsAndFlatFeesAreTheOwnersOnly) {
  const char* kUserG = "14141414-0000-4000-8000-000000000009";
  const char* kUserH = "15151515-0000-4000-8000-00000000000a";
  const char* kAccount = "eeeeeeee-2222-4000-8000-000000000002";
  // What the backend's own jobs write.
  auto seeded = sql(std::string("insert into auth.users (id) values ('") + kUserG + "'), ('" + kUserH +
                    "'); insert into accounts (id, user_id, is_default) values ('" + kAccount + "', '" + kUserG +
                    "', true); insert into account_commission_overrides (account_id, asset_class, flat_usd, "
                    "charge_mode) values ('" +
                    kAccount +
                    "', 'stock', 1.5, 'once'); "
                    "insert into order_events (user_id, account_id, order_id, exec_type, ord_status, symbol, side, "
                    "order_type, quantity, filled_qty) values ('" +
                    kUserG + "', '" + kAccount +
                    "', gen_random_uuid(), 'Fill', 'Filled', 'BTCUSDT', 'Buy', 'Market', 1, 1); "
                    "insert into account_snapshots (user_id, account_id, snapshot_date, equity) values ('" +
                    kUserG + "', '" + kAccount + "', current_date, 100250.5);");
  // Written over the servers' connection, which is why user and account are both spelled out.
  ASSERT_EQ(seeded.status, 0) << seeded.errors;

  // Asks twice: for "stock", which has an override, and for "crypto", which has none. The second
  // question counts rows, so that the absence of a fee shows as 0 and not as missing output.
  const std::string fee = std::string("select flat_usd || ' ' || charge_mode from resolve_flat_commission('") +
                          kAccount + "', 'stock'); select count(*) from resolve_flat_commission('" + kAccount +
                          "', 'crypto');";
  auto mine = sql(fee, kUserG);
  ASSERT_EQ(mine.status, 0) << mine.errors;
  EXPECT_EQ(mine.output, "1.5 once\n0\n");
  auto theirs = sql(fee, kUserH);
  ASSERT_EQ(theirs.status, 0) << theirs.errors;
  // The first query yields no row and so prints nothing, which leaves the single 0 of the second.
  // The function has to look at the caller itself, since it can be called with any account id.
  EXPECT_EQ(theirs.output, "0\n") << "another user's account has no fee for them";

  // One query for both users, so the difference in the counts comes from the caller alone.
  const char* reads = "select count(*) from order_events; select count(*) from account_snapshots;";
  EXPECT_EQ(sql(reads, kUserG).output, "1\n1\n");
  EXPECT_EQ(sql(reads, kUserH).output, "0\n0\n");
  EXPECT_NE(sql("set role anon; select count(*) from order_events;").status, 0);
  EXPECT_NE(
      sql(std::string("set role anon; select * from resolve_flat_commission('") + kAccount + "', 'stock');").status, 0);
  // The terminal only reads them.
  EXPECT_NE(sql(std::string("insert into account_snapshots (account_id, snapshot_date, equity) values ('") + kAccount +
                    "', current_date - 1, 1);",
                kUserG)
                .status,
            0);
}

// The alerts' routing, fires, mutes and presence, the channels, themes and templates: each
// user's own; the calendar is read by every signed-in user and written by nobody of them.
TEST_F(BackendSchema, AlertRoutingChannelsThemesTemplatesAndCalendarRowsAreTheOwnersOnly) {
  const char* kOwner = "16161616-0000-4000-8000-000000000016";
  const char* kOther = "17171717-0000-4000-8000-000000000017";
  const char* kAlert = "a0a0a0a0-0000-4000-8000-0000000000a0";
  const char* kChannel = "c0c0c0c0-0000-4000-8000-0000000000c0";
  // The calendar entry is stored over the servers' connection, as signed-in users have no right to
  // write one.
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kOwner + "'), ('" + kOther + "');\n" +
                "insert into economic_calendar (event_name, country, importance, scheduled_at) "
                "values ('CPI', 'USD', 3, now() + interval '1 day');")
                .status,
            0);
  // The channel has to exist before the alert can be routed to it; create_alert_with_channels then
  // makes the alert and its routing together. "\g /dev/null" is psql's way of sending that
  // statement's result elsewhere, so that the output holds just the two counts at the end.
  auto mine = sql(std::string("insert into notification_channels (id, owner, kind, name, url) values ('") + kChannel +
                      "', auth.uid(), 'webhook', 'hook', 'https://example.invalid/h');\n"
                      "select create_alert_with_channels(jsonb_build_object('id', '" +
                      kAlert +
                      "', 'user_id', auth.uid(), 'name', 'n', 'kind', 'PriceAbove', 'symbol', 'BTCUSDT'), "
                      "array['" +
                      kChannel +
                      "']::uuid[]) \\g /dev/null\n"
                      "insert into alert_fires (alert_id, symbol, price) values ('" +
                      kAlert +
                      "', 'BTCUSDT', 1);\n"
                      "insert into user_symbol_mutes (symbol, until) values ('BTCUSDT', now());\n"
                      "insert into alert_presence (client_version) values ('0.1.0');\n"
                      "insert into saved_themes (name, payload) values ('t', '{}');\n"
                      "insert into chart_templates (name, payload) values ('c', '{}');\n"
                      "select count(*) from alert_channels; select count(*) from economic_calendar;",
                  kOwner);
  ASSERT_EQ(mine.status, 0) << mine.errors;
  // One routing row from the function call, and the calendar entry, which the user sees without
  // owning it.
  EXPECT_EQ(mine.output, "1\n1\n");

  const char* tables[] = {"alerts",         "alert_channels", "alert_fires",     "user_symbol_mutes",
                          "alert_presence", "saved_themes",   "chart_templates", "notification_channels"};
  std::string probe;
  for (const char* t : tables) probe += std::string("select '") + t + "', count(*) from " + t + ";\n";
  // The calendar is probed apart from the tables, because there the other user is meant to see the
  // row.
  probe += "select 'calendar', count(*) from economic_calendar;\n";
  auto other = sql(probe, kOther);
  ASSERT_EQ(other.status, 0) << other.errors;
  for (const char* t : tables)
    EXPECT_NE(other.output.find(std::string(t) + "|0\n"), std::string::npos) << t << other.output;
  EXPECT_NE(other.output.find("calendar|1\n"), std::string::npos) << other.output;

  struct Refusal {
    std::string statement;
    // The caller differs from row to row. Foreign rows are tried as the other user, while columns
    // and tables closed even to the owner are tried as the owner.
    const char* who;
    const char* error;
  } refused[] = {
      // Another user's alert routed to one's own channel, or one's alert to another's channel.
      {std::string("insert into notification_channels (owner, kind, name) values (auth.uid(), 'discord', 'd');\n"
                   "insert into alert_channels (alert_id, channel_id) values ('") +
           kAlert + "', (select id from notification_channels));",
       kOther, "does not belong"},
      {std::string("insert into alert_fires (user_id, alert_id) values ('") + kOwner + "', gen_random_uuid());", kOther,
       "row-level security"},
      {std::string("insert into saved_themes (user_id, name, payload) values ('") + kOwner + "', 'x', '{}');", kOther,
       "row-level security"},
      {"insert into economic_calendar (event_name, country, importance, scheduled_at) values ('x', 'EUR', 1, now());",
       kOwner, "permission denied"},
      {"update alert_fires set message = 'edited';", kOwner, "permission denied"},
      {"update notification_channels set fail_streak = 0;", kOwner, "permission denied"},
      {"insert into notification_channels (owner, kind, name, headers_encrypted) values (auth.uid(), 'discord', 'x', "
       "'h');",
       kOwner, "permission denied"},
      {"select create_alert_with_channels('{\"id\": \"a1a1a1a1-0000-4000-8000-0000000000a1\", \"bogus\": 1}', '{}');",
       kOwner, "bogus"},
  };
  // In the routing case the subselect names no channel: the caller sees just the one inserted
  // right before, so it yields a single id. The alert is the owner's, and the mismatch between the
  // two is what gets refused. In the last case the function names the key it does not know and
  // does not drop it in silence.
  for (const auto& r : refused) {
    auto out = sql(r.statement, r.who);
    EXPECT_NE(out.status, 0) << r.statement;
    EXPECT_NE(out.errors.find(r.error), std::string::npos) << r.statement << ": " << out.errors;
  }
  for (const char* t : {"saved_themes", "alert_fires", "economic_calendar", "notification_channels"}) {
    auto out = sql(std::string("set role anon; select count(*) from ") + t + ";");
    EXPECT_NE(out.errors.find("permission denied"), std::string::npos) << t << out.errors;
  }
  // Deleting the alert or the channel takes its routing along.
  auto gone = sql(std::string("delete from notification_channels where id = '") + kChannel +
                      "'; select count(*) from alert_channels;",
                  kOwner);
  EXPECT_EQ(gone.output, "0\n") << gone.errors;
}

// Whatever the hosted service grants its API roles by default (the shim grants everything),
// neither may truncate a table or call a SECURITY DEFINER function not meant for callers.
TEST_F(BackendSchema, NoApiRoleTruncatesATableOrCallsAnInternalFunction) {
  // Asks the catalogue and not a list of names, so tables and functions added later are covered
  // too. The first half finds ordinary and partitioned tables that a role may truncate; the second
  // finds functions that run with their owner's rights and can be called by a role. A signed-in
  // user may call the seven named there, an anonymous caller none. A new function of this kind
  // meant for callers must be added to that list.
  auto leaks = sql(R"(
    select r || ' truncate ' || c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace,
           unnest(array['anon', 'authenticated']) r
     where n.nspname = 'public' and c.relkind in ('r', 'p') and has_table_privilege(r, c.oid, 'TRUNCATE')
    union all
    select r || ' execute ' || p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace,
           unnest(array['anon', 'authenticated']) r
     where n.nspname = 'public' and p.prosecdef and has_function_privilege(r, p.oid, 'EXECUTE')
       and (r = 'anon' or p.proname not in ('is_admin', 'log_admin_action', 'delete_my_account',
            'admin_set_suspended', 'admin_force_signout', 'admin_list_user_activity', 'resolve_flat_commission'))
    order by 1;)");
  ASSERT_EQ(leaks.status, 0) << leaks.errors;
  // A failure prints role, right and object, for example "anon truncate orders".
  EXPECT_EQ(leaks.output, "");
  const char* kForger = "18181818-0000-4000-8000-000000000018";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kForger + "');").status, 0);
  auto forged = sql("select write_admin_audit('set_role', null, null, '{}');", kForger);
  EXPECT_NE(forged.errors.find("permission denied"), std::string::npos) << forged.errors;
  // Row policies do not apply to TRUNCATE, so the missing privilege is what keeps a user from
  // emptying the log.
  auto truncated = sql("truncate admin_audit_log;", kForger);
  EXPECT_NE(truncated.errors.find("permission denied"), std::string::npos) << truncated.errors;
}

// The administrator's terms stay on the account: its owner reads and updates it, makes a first
// one, and neither deletes it nor makes another to start over.
TEST_F(BackendSchema, AnOwnerCannotShedTheTermsAnAdministratorSetOnTheirAccount) {
  const char* kTrader = "19191919-0000-4000-8000-000000000019";
  const char* kAccount = "eeeeeeee-3333-4000-8000-000000000003";
  ASSERT_EQ(sql(std::string("insert into auth.users (id) values ('") + kTrader + "');").status, 0);
  // The trader makes the account themself: a first one is allowed, and the rule tested below
  // concerns what comes after it.
  auto first = sql(std::string("insert into accounts (id, is_default) values ('") + kAccount + "', true);", kTrader);
  ASSERT_EQ(first.status, 0) << first.errors;
  // The terms are set over the servers' connection. The override gives its values without column
  // names, so it relies on the table's columns beginning with account, asset class, fee and charge
  // mode.
  ASSERT_EQ(sql(std::string("update accounts set commission_taker_bps = 25 where id = '") + kAccount +
                "'; insert into account_commission_overrides values ('" + kAccount + "', 'stock', 2, 'once');")
                .status,
            0);
  auto deleted = sql("delete from accounts;", kTrader);
  // Deleting fails for want of a grant, whereas the second account below is stopped by a row
  // policy: inserting as such is allowed, but not once the user has an account.
  EXPECT_NE(deleted.errors.find("permission denied"), std::string::npos) << deleted.errors;
  auto second = sql("insert into accounts (is_default) values (false);", kTrader);
  EXPECT_NE(second.errors.find("row-level security"), std::string::npos) << second.errors;
  auto own =
      sql("update accounts set name = 'Renamed', balance = 5; select name, commission_taker_bps from accounts; "
          "select count(*) from account_commission_overrides;",
          kTrader);
  ASSERT_EQ(own.status, 0) << own.errors;
  // Name and balance may be changed by the owner, and the update leaves the 25 basis points and
  // the override as they were set.
  EXPECT_EQ(own.output, "Renamed|25\n1\n");
}
