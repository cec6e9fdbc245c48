// The scripts' stored form: rows read strictly, the content hash, the search term's escaping
// and the save body's keys per kind and per new or existing script.
#include <gtest/gtest.h>

#include "korvane-app/scripts/script_lists.h"
#include "korvane-app/scripts/scripts_cloud_records.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::scripts {
namespace {

// Pins down the exact text and rules of the scripts' exchange with the backend: replies going in,
// queries and save bodies going out, and errors and alert events merged into the panel state. Full
// script rows are all or nothing, while listed rows are judged one at a time and the refused ones
// reported in words. Most expectations compare whole strings, so a changed column, key order or
// message wording fails here. The state tests build a fresh ScriptsPanelState and look at what the
// merge functions leave in it.
TEST(ScriptsCloudRecords, RowsReadStrictlyAndOneBadRowFailsTheList) {
  auto rows = parse_script_rows(R"( [
    {"id":"5F0C8A3E-1111-4222-8333-444455556666","name":"a","source":"s","runs_on":"BOTH","updated_at":5,"x":1},
    {"id":"5f0c8a3e-1111-4222-8333-444455556667","name":"b","source":"t","runs_on":"vps","enabled":false,
     "symbol":null,"visibility":"public"},
    {"id":"5f0c8a3e-1111-4222-8333-444455556668","name":"c","source":"u","runs_on":null}
  ] )");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, "5f0c8a3e-1111-4222-8333-444455556666");
  // An unrecognised or absent runs_on does not fail the row: the text is kept as stored and falls
  // back to Chart only when it is interpreted.
  EXPECT_EQ(runs_on_from_text((*rows)[0].runs_on.value_or("")), RunsOn::Chart) << "case counts";
  EXPECT_EQ((*rows)[0].updated_at, 5);
  EXPECT_EQ(runs_on_from_text((*rows)[1].runs_on.value_or("")), RunsOn::Vps);
  EXPECT_EQ((*rows)[1].enabled, std::optional<bool>(false));
  EXPECT_FALSE((*rows)[1].symbol);
  // An absent time reads as 0, whereas runs_on, enabled and symbol stay empty when absent or null.
  EXPECT_EQ((*rows)[1].updated_at, 0);
  EXPECT_FALSE((*rows)[2].runs_on);

  // Each text breaks one rule, and names is a fragment the error must contain, so a reply refused
  // for a different reason fails the test too. A repeated key is an error instead of the last
  // value winning, and anything after the closing bracket spoils the reply.
  struct Bad {
    const char* text;
    const char* names;
  } bad[] = {
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","name":"a"}])", "missing field `source`"},
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","name":"a","source":"s","updated_at":"2024-01-01"}])",
       "invalid type: string \"2024-01-01\""},
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","name":"a","source":"s","updated_at":1.5}])", "1.5"},
      {R"([{"id":"5f0c8a3e-1111-4222-8333-444455556666","name":"a","name":"b","source":"s"}])",
       "duplicate field `name`"},
      {R"([{"id":"not-a-uuid","name":"a","source":"s"}])", "line 1"},
      {R"({"id":"x"})", "sequence"},
      {R"([] x)", "trailing characters"},
  };
  for (const auto& b : bad) {
    auto r = parse_script_rows(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().find(b.names), std::string::npos) << b.text << " -> " << r.error();
  }
}

// A list reply is read row by row: a row that does not read, or holds a text past its bound
// (from an older backend without the checks), costs that row alone and is named with why; a
// text at its bound is kept. Only a reply that is not a list fails whole.
TEST(ScriptsCloudRecords, ListedRowsPastABoundOrUnreadableAreLeftOutOneByOne) {
  // Builds a row without a source, as lists carry none. Whatever is passed as extra must bring its
  // own leading comma.
  auto row = [](std::string_view id, const std::string& name, std::string extra = {}) {
    return "{\"id\":\"" + std::string(id) + "\",\"name\":\"" + name + "\",\"updated_at\":1" + extra + "}";
  };
  const std::string at_bound(kMaxScriptNameBytes, 'n');
  // The bound is counted in bytes, not characters: the accented letter takes two in UTF-8, so the
  // name is 1024 + 2 = 1026 bytes, the figure the message below must give.
  const std::string long_name = "\u00e9" + std::string(kMaxScriptNameBytes, 'x');  // a two-byte character first
  const std::string text = "[" + row("5f0c8a3e-1111-4222-8333-444455556601", at_bound) + "," +
                           row("5f0c8a3e-1111-4222-8333-444455556602", long_name) + "," +
                           row("5f0c8a3e-1111-4222-8333-444455556603", "sym",
                               ",\"symbol\":\"" + std::string(kMaxScriptSymbolBytes + 1, 'S') + "\"") +
                           "," +
                           row("5f0c8a3e-1111-4222-8333-444455556604", "tf",
                               ",\"timeframe\":\"" + std::string(kMaxScriptTimeframeBytes + 1, 'm') + "\"") +
                           R"(,{"id":"5f0c8a3e-1111-4222-8333-444455556605"},{"name":"no id"},)" +
                           row("5f0c8a3e-1111-4222-8333-444455556606", "kept",
                               ",\"symbol\":\"" + std::string(kMaxScriptSymbolBytes, 'S') + "\"") +
                           "]";
  // The parser sorts rows into accepted records and refusal messages; decode_script_records then
  // turns the accepted ones into scripts, keeping their order. Of the seven rows here, the first
  // and the last survive.
  auto listed = parse_listed_scripts(text);
  ASSERT_TRUE(listed) << listed.error();
  const std::vector<StoredScript> rows = decode_script_records(listed->rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, at_bound);
  EXPECT_TRUE(rows[0].source.empty()) << "listed without its source";
  EXPECT_EQ(rows[1].name, "kept");
  // A long name is cut to 40 characters in the message: the accented letter, 38 x and the
  // ellipsis. A row without a name goes by its id, and one without an id by its position in the
  // reply counted from 1, hence #6.
  const std::vector<std::string> want = {
      "script \"\u00e9" + std::string(38, 'x') +
          "\u2026\" (5f0c8a3e-1111-4222-8333-444455556602) left out: its name is "
          "1026 bytes, more than the 1024 a script may hold",
      "script \"sym\" (5f0c8a3e-1111-4222-8333-444455556603) left out: its symbol is 257 bytes, more than the 256 a "
      "script may hold",
      "script \"tf\" (5f0c8a3e-1111-4222-8333-444455556604) left out: its timeframe is 65 bytes, more than the 64 a "
      "script may hold",
      "script 5f0c8a3e-1111-4222-8333-444455556605 left out: missing field `name` at line 1 column ",
      "script #6 left out: missing field `id`",
  };
  ASSERT_EQ(listed->refused.size(), want.size());
  // Only the beginning is compared, since the parse errors go on with a column number that depends
  // on the row's exact text.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(listed->refused[i].rfind(want[i], 0), 0u) << listed->refused[i];

  EXPECT_FALSE(parse_listed_scripts(R"({"id":"x"})"));
  EXPECT_FALSE(parse_listed_scripts("[] x"));
}

TEST(ScriptsCloudRecords, ContentHashAndSearchTerm) {
  // The hash is a signed 64-bit number, so it may be negative; the save bodies further down carry
  // this same value for the source "abc". A single trailing space already changes it.
  EXPECT_EQ(script_content_hash("abc"), -1222198482973350627);
  EXPECT_NE(script_content_hash("plot(close) "), script_content_hash("plot(close)"));

  // The star goes through untouched, so a user can type it as a wildcard, while a percent sign is
  // escaped to %25. Non-ASCII text is escaped byte by byte, giving two escapes for the accented
  // letter.
  struct Case {
    std::string term, sent;
  } cases[] = {
      {"a b&c=d+e%f", "a%20b%26c%3Dd%2Be%25f"},
      {"rsi*cross", "rsi*cross"},
      // Nothing in a term can end the query, add a parameter or break the request line.
      {"x#y?z\r\nHost: evil", "x%23y%3Fz%0D%0AHost%3A%20evil"},
      {"é", "%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_ilike_term(c.term), c.sent) << c.term;
  // No term and an empty term must build the same query.
  EXPECT_EQ(search_scripts_query(std::nullopt), search_scripts_query(std::string()));
  EXPECT_EQ(search_scripts_query(std::string("rsi")),
            "select=id,name,runs_on,visibility,updated_at&visibility=eq.public&order=updated_at.desc&limit=100"
            "&name=ilike.*rsi*");
  // Lists carry no sources; a source is read by id.
  EXPECT_EQ(list_scripts_query(ScriptKind::Alert, *kit::Uuid::parse("00000000-0000-4000-8000-000000000001")),
            "select=id,name,runs_on,visibility,enabled,symbol,timeframe,updated_at&order=updated_at.desc"
            "&owner=eq.00000000-0000-4000-8000-000000000001");
  // Compared with the Alert query above, enabled, symbol and timeframe are gone from the columns;
  // a Drawing is not asked for them.
  EXPECT_EQ(list_scripts_query(ScriptKind::Drawing, *kit::Uuid::parse("00000000-0000-4000-8000-000000000001")),
            "select=id,name,runs_on,visibility,updated_at&order=updated_at.desc"
            "&owner=eq.00000000-0000-4000-8000-000000000001");
  // The id is given in capitals without hyphens; the parser takes that form, and the query writes
  // it in lower case with hyphens.
  EXPECT_EQ(script_source_query(ScriptKind::Indicator, *kit::Uuid::parse("5F0C8A3E111142228333444455556666")),
            "select=id,name,source,runs_on,visibility,updated_at&id=eq.5f0c8a3e-1111-4222-8333-444455556666");
  EXPECT_EQ(script_row_path(ScriptKind::Strategy, *kit::Uuid::parse("5F0C8A3E111142228333444455556666")),
            "custom_strategies?id=eq.5f0c8a3e-1111-4222-8333-444455556666");
}

TEST(ScriptsCloudRecords, SaveBodyPerKindAndPerNewOrExistingScript) {
  const kit::Uuid id = *kit::Uuid::parse("5f0c8a3e-1111-4222-8333-444455556666");
  const kit::Uuid owner = *kit::Uuid::parse("00000000-0000-4000-8000-000000000001");
  auto text = [&](const ScriptSave& s) { return kit::to_json_text(script_save_body(s, id, owner)); };
  // Keys are written in alphabetical order, so this run from id to spec_version is the same in
  // every body: content_hash and enabled come before it, symbol and visibility after. The spaces
  // around the name are sent as typed.
  const std::string common =
      R"("id":"5f0c8a3e-1111-4222-8333-444455556666","name":" n ","owner":"00000000-0000-4000-8000-000000000001",)"
      R"("runs_on":"vps","source":"abc","spec_version":1)";

  // The symbol and timeframe set here must not appear in the body of a Screener.
  ScriptSave screener{ScriptKind::Screener, std::nullopt, " n ", "abc", "vps", "BTCUSDT", "1h"};
  EXPECT_EQ(text(screener), R"([{"content_hash":-1222198482973350627,)" + common + R"(,"visibility":"private"}])");

  // An Alert does send its symbol; its timeframe is unset, so the key is left out rather than sent
  // as null.
  ScriptSave alert{ScriptKind::Alert, std::nullopt, " n ", "abc", "vps", "BTCUSDT", std::nullopt};
  EXPECT_EQ(text(alert), R"([{"content_hash":-1222198482973350627,"enabled":true,)" + common +
                             R"(,"symbol":"BTCUSDT","visibility":"private"}])");
  alert.arm_new_alert = false;  // forks and imported bundles
  EXPECT_NE(text(alert).find(R"("enabled":false)"), std::string::npos);

  // An existing script keeps its visibility and armed state.
  alert.existing_id = id;
  // With an existing id both enabled and visibility disappear from the body, even though
  // arm_new_alert is still false from the step above.
  EXPECT_EQ(text(alert), R"([{"content_hash":-1222198482973350627,)" + common + R"(,"symbol":"BTCUSDT"}])");
}

TEST(ScriptsCloudRecords, ScriptErrorsAreNamedAfterTheUsersScripts) {
  const std::string known = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60", unknown = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61";
  // The first record is an object, the second a bare array whose values are taken by position. The
  // array stops before the span fields, which is why its line is expected to be 0.
  auto records = parse_script_error_records(
      R"([{"id":"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f69","script_id":"0C9A4A5E-2F4E-4B7E-9D7A-1B2C3D4E5F60",)"
      R"("script_kind":"alert","at":7,"message":"boom","category":"runtime","span_line":4294967299,"span_col":1},)"
      R"(["0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f68","0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61","indicator",6,"m","c"]])");
  ASSERT_TRUE(records) << records.error();
  EXPECT_FALSE(parse_script_error_records(R"([{"id":"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f69","script_id":")" + known +
                                          R"(","script_kind":"a","at":1.5,"message":"m","category":"c"}])"));
  std::vector<ScriptErrorRow> rows;
  for (const auto& r : *records) rows.push_back(*script_error_from_value(r, kit::JsonSource::Tree));
  ScriptsPanelState state;
  // The same id is placed in list 1 and list 3, so the name found shows which list is searched
  // first. The script_id in the reply is in capitals and must still match this lower-case one.
  state.my_scripts[1] = {{known, "Alert one", "", {}, {}, {}, 0}};
  state.my_scripts[3] = {{known, "Drawing later", "", {}, {}, {}, 0}};
  apply_script_errors(state, rows);
  ASSERT_EQ(state.script_errors.size(), 2u);
  EXPECT_EQ(state.script_errors[0].script_name, "Alert one") << "kind order, first match";
  // 4294967299 is 2^32 + 3, so cutting it to 32 bits leaves 3.
  EXPECT_EQ(state.script_errors[0].line, 3u) << "the low 32 bits";
  EXPECT_EQ(state.script_errors[0].at, 7);
  // An id found in none of the lists is shown as the name itself.
  EXPECT_EQ(state.script_errors[1].script_name, unknown);
  EXPECT_EQ(state.script_errors[1].line, 0u);
}

TEST(ScriptsCloudRecords, AtMostTenNewAlertEventsAreToastedOldestFirst) {
  ScriptsPanelState state;
  std::vector<AlertEventRow> batch;
  // The 10 + i keeps the ending at two digits, 11 to 22, so each event gets a distinct id of full
  // UUID length.
  for (int i = 12; i >= 1; --i)  // newest first
    batch.push_back(
        {"0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f" + std::to_string(10 + i), i, "s", "X", "e" + std::to_string(i), "k"});
  merge_alert_events(state, batch);
  ASSERT_EQ(state.requests.toasts.size(), 10u);
  EXPECT_EQ(state.requests.toasts.front().message, "e1");
  EXPECT_EQ(state.requests.toasts.back().message, "e10");
  // The limit holds for toasts only: all twelve events are kept in the list.
  EXPECT_EQ(state.alert_events.size(), 12u);
  state.requests.toasts.clear();
  // Merging the same batch again shows which events count as seen. The first ten were toasted and
  // are skipped; e11 and e12 still come up, again oldest first.
  merge_alert_events(state, batch);
  ASSERT_EQ(state.requests.toasts.size(), 2u) << "the dropped two were not marked seen";
  EXPECT_EQ(state.requests.toasts.front().message, "e11");
}

}  // namespace
}  // namespace korvane::scripts
