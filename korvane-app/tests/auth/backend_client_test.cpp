/*
 * Checks the backend client from three sides: which base URLs it takes from the environment, how
 * reply bodies and token grants become errors or sessions, and what its REST calls put on the
 * wire. The first two groups hand literal input to plain functions. The REST group builds a
 * BackendDouble, takes a client from it, runs calls to their end with net::block_on and then looks
 * at what the fake recorded. Results there have two layers: the outer one from block_on must hold
 * a value before the inner one, the backend's answer, is read.
 */
#include <gtest/gtest.h>

#include <climits>

#include "korvane-app/tests/auth/auth_fixture.h"
#include "testing/http_server.h"

namespace korvane::auth {
namespace {

using test::BackendDouble;
using test::LogCapture;
using test::ScopedEnv;

// The cases are a remote host over plain http, an upper-case scheme (so the prefix is compared
// with case), an empty value, another scheme, and a host that merely begins with the loopback
// address.
TEST(BackendClientConfig, RefusesBaseUrlsThatAreNotHttpsWithOneWarning) {
  for (const char* url :
       {"http://backend.example", "HTTPS://backend.example", "", "ftp://x", "http://127.0.0.1.evil"}) {
    // The capture is made anew for each URL, so the count of one line below concerns this URL
    // alone.
    LogCapture log("korvane_app::auth::client::native");
    ScopedEnv u("SUPABASE_URL", url);
    EXPECT_FALSE(AuthClient::from_env().has_value()) << url;
    const auto lines = log.lines();
    // A fatal assertion, because lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u) << url;
    EXPECT_NE(lines[0].find("SUPABASE_URL must start with https://, refusing to initialise client"), std::string::npos);
  }
}

TEST(BackendClientConfig, RefusesUserInfoInTheAddress) {
  // The host is what follows the '@': these would send the password to another machine.
  for (const char* url :
       {"http://localhost:1@example.com", "http://127.0.0.1@evil.example/", "http://[::1]@evil.example",
        "https://user:pw@db.example", "https://db.example@evil.example/rest"}) {
    LogCapture log("korvane_app::auth::client::native");
    // The bare predicate is asked as well as from_env, so that both ways in give the same answer.
    EXPECT_FALSE(backend_url_allowed(url)) << url;
    ScopedEnv u("SUPABASE_URL", url);
    EXPECT_FALSE(AuthClient::from_env().has_value()) << url;
    // An empty result does not tell which check refused the address; the logged reason does.
    EXPECT_TRUE(log.any_contains("SUPABASE_URL must not hold a user name or password")) << url;
  }
  // The host part ends at the first '/' or '?', so an '@' behind it is ordinary path or query
  // text. The second address has no slash before its query, which shows that '?' ends the host by
  // itself.
  for (const char* url : {"http://localhost:8080/auth@x", "http://127.0.0.1:1234?u=a@b", "https://db.example/p@th"})
    EXPECT_TRUE(backend_url_allowed(url)) << url;
  // A port that is not a number, a space in the host and an empty host are refused. So is a
  // backslash: some URL parsers read it as a slash and others as a plain character, so the host
  // would depend on who reads it.
  for (const char* url :
       {"http://localhost:80x", "http://127.0.0.1 .evil", "http://127.0.0.1\\@evil.example", "https://"})
    EXPECT_FALSE(backend_url_allowed(url)) << url;
}

// Requests are formed as base_url plus a path that starts with '/', so a slash left at the end of
// the base would appear doubled in the request.
TEST(BackendClientConfig, TrimsTrailingSlashesAndTakesTheKey) {
  ScopedEnv u("SUPABASE_URL", "https://db.example///");
  ScopedEnv k("SUPABASE_ANON_KEY", "anon");
  auto c = AuthClient::from_env();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->base_url, "https://db.example");
  EXPECT_EQ(c->anon_key, "anon");
  // Plain http only to this machine.
  EXPECT_TRUE(backend_url_allowed("http://127.0.0.1:8080"));
  // The slash ends the host name, so the exception for this machine holds with a path behind it.
  EXPECT_TRUE(backend_url_allowed("http://localhost/"));
  // The name begins with "localhost" but is another host: the comparison has to reach the end of
  // the host part.
  EXPECT_FALSE(backend_url_allowed("http://localhost.example"));
}

// The rows fix an order of preference: error_description, then message, then error. An empty
// string counts as present and wins, while null is passed over. JSON without a usable text gives
// "Unknown server error". A body that does not parse as the expected form (a status that is no
// integer, a repeated key, plain text, nothing) is quoted whole behind its HTTP status.
TEST(BackendErrors, MessageIsChosenFromTheBody) {
  struct Case {
    // It shows up in the message just for bodies that could not be read; the 403 of the first row
    // leaves no trace in its text.
    int status;
    const char* body;
    const char* message;
  } cases[] = {
      {403, R"({"message":"permission denied","error":"forbidden"})", "permission denied"},
      {400, R"({"error_description":"","message":"m"})", ""},
      {400, R"({"code":"x"})", "Unknown server error"},
      {400, R"({"error":null,"message":"n"})", "n"},
      {400, R"({"status":"400","message":"m"})", "HTTP 400 \u2014 {\"status\":\"400\",\"message\":\"m\"}"},
      {400, R"({"status":4.5,"message":"m"})", "HTTP 400 \u2014 {\"status\":4.5,\"message\":\"m\"}"},
      {400, R"({"message":"a","message":"b"})", "HTTP 400 \u2014 {\"message\":\"a\",\"message\":\"b\"}"},
      {502, "Bad Gateway", "HTTP 502 \u2014 Bad Gateway"},
      {404, "", "HTTP 404 \u2014 "},
  };
  for (const auto& c : cases) {
    const BackendError e = backend_error_from_body(c.status, c.body);
    // The kind stays Server whatever the status, 403 and 404 included; telling wrong credentials
    // apart is left to read_session_response.
    EXPECT_EQ(e.kind, BackendErrorKind::Server) << c.body;
    EXPECT_EQ(e.message, c.message) << c.body;
  }
  // The stored message carries no prefix; display() adds one that depends on the kind.
  EXPECT_EQ(BackendError::network("x").display(), "network error: x");
  EXPECT_EQ(BackendError::server("y").display(), "server returned an error: y");
  EXPECT_EQ(BackendError::of(BackendErrorKind::NotConfigured).display(),
            "Supabase backend not configured (missing SUPABASE_URL or SUPABASE_ANON_KEY)");
}

TEST(BackendErrors, TokenGrantReplies) {
  // One reply object is altered step by step, so a field keeps its value until it is set again:
  // the 400 case still has the body of the 401 case.
  net::HttpResponse r;
  r.status = 401;
  r.body = R"({"error":"whatever"})";
  EXPECT_EQ(read_session_response(r, 0).error().kind, BackendErrorKind::InvalidCredentials);
  r.status = 400;
  // For a token grant 400 and 401 both mean wrong credentials, and the text of the body plays no
  // part. From 500 on the body's own message is used.
  EXPECT_EQ(read_session_response(r, 0).error().kind, BackendErrorKind::InvalidCredentials);
  r.status = 500;
  r.body = R"({"error":"boom"})";
  EXPECT_EQ(read_session_response(r, 0).error(), BackendError::server("boom"));
  r.status = 200;
  // This grant lacks expires_at. The parse fails for it, although the value would be replaced by
  // one computed here, as the next grant shows.
  r.body = R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,"user":{"id":"u"}})";
  auto e = read_session_response(r, 0);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message.rfind("session parse: ", 0), 0u) << e.error().message;
  r.body =
      R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,"expires_at":1,"user":{"id":"u"}})";
  // The second argument is the local time in seconds: 1'000'000 + 3600 = 1'003'600, and the
  // reply's expires_at of 1 is dropped.
  auto s = read_session_response(r, 1'000'000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->expires_at, 1'003'600);  // the local clock, not the server's value
}

TEST(BackendErrors, GrantLifetimesAreCheckedAndCannotOverflow) {
  // The lifetime is passed as text and pasted into the JSON, so the extreme 64-bit values reach
  // the parser exactly as written.
  auto grant = [](const std::string& expires_in, std::int64_t now) {
    net::HttpResponse r;
    r.status = 200;
    r.body = R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":)" + expires_in +
             R"(,"expires_at":1,"user":{"id":"u"}})";
    return read_session_response(r, now);
  };
  const std::int64_t week = kMaxSessionLifetime.count();
  // Too long a lifetime is cut to the cap: 604801 is one second more than seven days. In the last
  // row the clock itself is brought down to kLatestClockSecond before 3600 is added, because
  // INT64_MAX + 3600 would overflow a signed integer, which is undefined behaviour.
  struct Case {
    const char* expires_in;
    std::int64_t now;
    std::int64_t want_in, want_at;
  } cases[] = {
      {"9223372036854775807", 1'700'000'000, week, 1'700'000'000 + week},
      {"604801", 1'700'000'000, week, 1'700'000'000 + week},
      {"3600", INT64_MAX, 3600, kLatestClockSecond + 3600},
  };
  for (const auto& c : cases) {
    auto s = grant(c.expires_in, c.now);
    ASSERT_TRUE(s) << c.expires_in;
    EXPECT_EQ(s->expires_in, c.want_in) << c.expires_in;
    EXPECT_EQ(s->expires_at, c.want_at) << c.expires_in;
  }
  // Zero and negative lifetimes are errors and are not raised to some minimum; the message repeats
  // the number as it came.
  for (const char* bad : {"0", "-1", "-9223372036854775808"}) {
    auto s = grant(bad, 1'700'000'000);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error(), BackendError::server(std::string("session parse: expires_in must be positive, got ") + bad));
  }
}

// Runs each REST operation once against the same row and compares the recorded requests, in order,
// with a fixed list. The sequence matters: the select has to come after the upsert that sets the
// status and before the delete.
TEST(BackendRest, OperationsSendTheirHeadersAndReachOnlyTheCallersRows) {
  BackendDouble d;
  d.fake.add_user("a@x.io", "pw-a");
  auto client = d.client();
  auto grant = [&](const char* email, const char* pw) {
    auto req = backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
    // The two values are put into the JSON without escaping, so they must not contain quotes or
    // backslashes.
    req.body = std::string(R"({"email":")") + email + R"(","password":")" + pw + "\"}";
    auto r = net::block_on(d.rt, send_backend(client, req));
    return read_session_response(**r, 0);
  };
  auto s = grant("a@x.io", "pw-a");
  ASSERT_TRUE(s) << s.error().display();
  const std::string tok = s->access_token;

  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", "o1");
  row.set("symbol", "BTC USDT&x");
  ASSERT_TRUE(*net::block_on(d.rt, rest_insert(client, tok, "orders", row)));
  // The row keeps its id "o1", so this upsert meets the row just inserted; the select below finds
  // the new status in it.
  row.set("status", "Open");
  ASSERT_TRUE(*net::block_on(d.rt, rest_upsert(client, tok, "orders", row)));
  ASSERT_TRUE(*net::block_on(d.rt, rest_patch(client, tok, "orders?id=eq.o1", kit::JsonValue::object())));
  auto rows = net::block_on(d.rt, rest_select(client, tok, "orders", "select=*"));
  ASSERT_TRUE(rows && *rows);
  EXPECT_NE((*rows)->find("\"status\":\"Open\""), std::string::npos);
  auto rpc = net::block_on(d.rt, rpc_call(client, tok, "log_admin_action", kit::JsonValue::object()));
  ASSERT_TRUE(rpc && *rpc);
  // The result of a procedure comes back as its raw JSON text, here the four letters of null.
  EXPECT_EQ(**rpc, "null");
  ASSERT_TRUE(*net::block_on(d.rt, rest_delete(client, tok, "orders?id=eq.o1")));

  const auto reqs = d.fake.requests();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& r : reqs) {
    // The sign-in went through the same fake and is in the list too; it carries no user token and
    // is left out.
    if (r.path.rfind("/rest/v1/", 0) != 0) continue;
    // Two credentials travel together: the project's key in apikey, and the user's own token as
    // the bearer, which decides whose rows are reached.
    EXPECT_EQ(r.header("apikey"), std::optional<std::string>(testing::FakeBackend::kAnonKey));
    EXPECT_EQ(r.header("Authorization"), std::optional<std::string>("Bearer " + tok));
    EXPECT_EQ(r.header("Accept"), std::optional<std::string>("application/json"));
    EXPECT_EQ(r.header("Content-Type"), std::optional<std::string>("application/json"));
    seen.emplace_back(r.method + " " + r.target, r.header("Prefer").value_or("-"));
  }
  // Insert and upsert have the same method and target and differ just in the Prefer header. The
  // "-" marks requests sent without that header: the select and the procedure call, whose reply
  // bodies are wanted.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"POST /rest/v1/orders", "return=minimal"},
      {"POST /rest/v1/orders", "resolution=merge-duplicates,return=minimal"},
      {"PATCH /rest/v1/orders?id=eq.o1", "return=minimal"},
      {"GET /rest/v1/orders?select=*", "-"},
      {"POST /rest/v1/rpc/log_admin_action", "-"},
      {"DELETE /rest/v1/orders?id=eq.o1", "return=minimal"},
  };
  EXPECT_EQ(seen, want);

  // A refused token: the backend's message.
  auto refused = net::block_on(d.rt, rest_select(client, "not-a-token", "orders", ""));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ((*refused).error(), BackendError::server("JWT expired"));
}

// The double refuses what backend/*.sql lacks, in the REST service's words; a token whose
// session the server ended is refused with its own text, which marks the token as refused
// (an expired one does not).
TEST(BackendRest, UnknownTablesColumnsAndEndedSessionsAreRefusedAsTheServiceDoes) {
  BackendDouble d;
  const std::string uid = d.fake.add_user("a@x.io", "pw");
  const std::string tok = d.fake.access_token_for(uid);
  const AuthClient client = d.client();
  kit::JsonValue bogus = kit::JsonValue::object();
  bogus.set("bogus", 1);
  // The lambda drops the text of a successful select, so that its task has the same type as those
  // of the writes and fits into one vector. It is a coroutine with reference captures, and those
  // live in the closure and not in the coroutine's frame, so the closure must outlive its tasks.
  // The strings are taken by value for the same reason.
  auto select = [&](std::string table, std::string query) -> net::Task<BackendResult<void>> {
    auto r = co_await rest_select(client, tok, std::move(table), std::move(query));
    if (!r) co_return std::unexpected(r.error());
    co_return BackendResult<void>{};
  };
  std::vector<std::pair<net::Task<BackendResult<void>>, std::string>> cases;
  cases.emplace_back(select("no_such_table", "select=*"),
                     "Could not find the table 'public.no_such_table' in the schema cache");
  // A column the table lacks is refused alike in the select list, in a filter and in the ordering.
  // Unknown columns in a written body get the other wording, about the schema cache.
  cases.emplace_back(select("orders", "select=id,bogus"), "column orders.bogus does not exist");
  cases.emplace_back(select("orders", "bogus=eq.1"), "column orders.bogus does not exist");
  cases.emplace_back(select("orders", "order=bogus.desc"), "column orders.bogus does not exist");
  cases.emplace_back(rest_insert(client, tok, "orders", bogus),
                     "Could not find the 'bogus' column of 'orders' in the schema cache");
  // No alert has been stored, so the filter matches no row; the body is checked all the same.
  cases.emplace_back(rest_patch(client, tok, "alerts?id=eq.x", bogus),
                     "Could not find the 'bogus' column of 'alerts' in the schema cache");
  // The script tables' check on the source's size, counted in bytes.
  kit::JsonValue big = kit::JsonValue::object();
  big.set("name", "big");
  // One byte more than 1048576, the largest source that is stored.
  big.set("source", std::string(1048577, 'x'));
  cases.emplace_back(rest_insert(client, tok, "custom_indicators", big),
                     "new row for relation \"custom_indicators\" violates check constraint "
                     "\"custom_indicators_source_size\"");
  cases.emplace_back(rest_patch(client, tok, "custom_alerts?id=eq.x", big),
                     "new row for relation \"custom_alerts\" violates check constraint \"custom_alerts_source_size\"");
  // And the schema's bounds on the other texts, at the schema's own figures.
  auto past = [](const char* column, std::size_t bytes) {
    // The row holds just the one column, so the refusal can come from nothing else in it. The
    // sizes used below are one past 1024, 256 and 64.
    kit::JsonValue row = kit::JsonValue::object();
    row.set(column, std::string(bytes, 'x'));
    return row;
  };
  cases.emplace_back(rest_insert(client, tok, "custom_strategies", past("name", 1025)),
                     "new row for relation \"custom_strategies\" violates check constraint "
                     "\"custom_strategies_name_size\"");
  cases.emplace_back(rest_patch(client, tok, "custom_alerts?id=eq.x", past("symbol", 257)),
                     "new row for relation \"custom_alerts\" violates check constraint \"custom_alerts_symbol_size\"");
  cases.emplace_back(rest_insert(client, tok, "custom_alerts", past("timeframe", 65)),
                     "new row for relation \"custom_alerts\" violates check constraint "
                     "\"custom_alerts_timeframe_size\"");
  for (auto& [call, message] : cases) {
    // A task is awaited once, hence the move out of the pair.
    auto r = net::block_on(d.rt, std::move(call));
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r) << message;
    EXPECT_EQ(r->error(), BackendError::server(message));
  }
  auto rpc = net::block_on(d.rt, rpc_call(client, tok, "no_such_function", kit::JsonValue::object()));
  ASSERT_TRUE(rpc && !*rpc);
  EXPECT_NE(rpc->error().message.find("Could not find the function public.no_such_function"), std::string::npos);

  auto expired = net::block_on(d.rt, rest_select(client, "not-a-token", "orders", "select=*"));
  ASSERT_TRUE(expired && !*expired);
  // Neither token is marked yet: an expired one does not count as refused by the server, and the
  // real one has been accepted so far.
  EXPECT_FALSE(client.refused->is("not-a-token"));
  EXPECT_FALSE(client.refused->is(tok));
  // This has to come after the cases above, which need a token that is still accepted.
  d.fake.end_sessions(uid);
  auto ended = net::block_on(d.rt, rest_select(client, tok, "orders", "select=*"));
  ASSERT_TRUE(ended && !*ended);
  EXPECT_EQ(ended->error(), BackendError::server("invalid JWT: session has ended"));
  EXPECT_TRUE(client.refused->is(tok));
  EXPECT_TRUE(d.client().refused != client.refused) << "each client keeps its own";
}

// 307 asks for the same method and body to be sent again, so a client that followed it would post
// the password to the other address.
TEST(BackendRest, RedirectsAreNotFollowed) {
  // A backend answering 307 elsewhere: the password and key must not be sent on, least of all
  // in clear.
  BackendDouble d;
  testing::TestHttpServer elsewhere;
  testing::Reply moved = testing::Reply::json("", 307);
  moved.headers.push_back({"Location", elsewhere.base_url() + "/auth/v1/token?grant_type=password"});
  d.fake.inject("/auth/v1/token", moved);
  auto client = d.client();
  auto req = backend_request(client, "POST", client.base_url + "/auth/v1/token?grant_type=password");
  req.body = R"({"email":"a@x.io","password":"secret"})";
  auto r = net::block_on(d.rt, send_backend(client, req));
  ASSERT_TRUE(r && *r) << (r && !*r ? (*r).error().display() : "");
  // The redirect is handed back as an ordinary reply and not as an error, so callers of
  // send_backend have to look at the status.
  EXPECT_EQ((*r)->status, 307);
  EXPECT_EQ(elsewhere.requests().size(), 0u);
}

TEST(BackendRest, ATokenWithControlCharactersSendsNothing) {
  BackendDouble d;
  auto client = d.client();
  // Put into a header unchecked, the line break would end Authorization and begin a header of the
  // token's choosing.
  auto r = net::block_on(d.rt, rest_select(client, "tok\r\nX-Injected: 1", "orders", "select=*"));
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ((*r).error().kind, BackendErrorKind::Network);
  EXPECT_NE((*r).error().message.find("invalid HTTP header value for Authorization"), std::string::npos)
      << (*r).error().message;
  // The value is refused before anything is sent, although the error is of the Network kind.
  EXPECT_EQ(d.fake.requests().size(), 0u);
}

// One stored value cannot make a reader download without end: a reply past the cap is a
// network error that says so.
TEST(BackendRest, RepliesPastTheSizeCapAreRefused) {
  BackendDouble d;
  auto client = d.client();
  // The brackets and quotes add four bytes, so the reply is four past the cap.
  d.fake.inject("/rest/v1/orders", testing::Reply::json("[\"" + std::string(kMaxBackendResponseBytes, 'x') + "\"]"));
  auto r = net::block_on(d.rt, rest_select(client, "t", "orders", "select=*"));
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ((*r).error().kind, BackendErrorKind::Network);
  // The figure is spelled out (32 MiB), so a change of the constant needs a change here too.
  EXPECT_NE((*r).error().message.find("response larger than the 33554432 bytes allowed"), std::string::npos)
      << (*r).error().message.substr(0, 300);
}

// A request may carry its own caps: a read past the common cap comes whole under a larger one,
// and a body past its cap is refused before anything is sent.
TEST(BackendRest, ARequestsOwnCapsHold) {
  BackendDouble d;
  auto client = d.client();
  // 8 MiB more than the common cap, so the read can succeed only if the cap given with the call
  // replaces it.
  const std::size_t big = kMaxBackendResponseBytes + (8u << 20);
  d.fake.inject("/rest/v1/orders", testing::Reply::json("[\"" + std::string(big, 'x') + "\"]"));
  // For a read the last argument limits the reply; for the upsert further down it limits the
  // request body.
  auto read = net::block_on(d.rt, rest_select(client, "t", "orders", "select=*", 2 * big));
  ASSERT_TRUE(read && *read) << (*read).error().display();
  EXPECT_EQ((**read).size(), big + 4);

  kit::JsonValue body = kit::JsonValue::object();
  body.set("note", std::string(100, 'y'));
  const std::size_t sent_before = d.fake.requests().size();
  auto write = net::block_on(d.rt, rest_upsert(client, "t", "orders", body, 50));
  ASSERT_TRUE(write);
  ASSERT_FALSE(*write);
  // {"note":"..."} is 11 bytes around the 100 letters, which makes 111.
  EXPECT_EQ((*write).error(), BackendError::network("request body of 111 bytes is larger than the 50 bytes allowed"));
  EXPECT_EQ(d.fake.requests().size(), sent_before);
}

TEST(BackendRest, FiveHundredsAndStallsBecomeErrors) {
  BackendDouble d;
  // A limit of 400 ms against a reply held back for 1500 ms below: the call gives up long before
  // the answer comes.
  auto client = d.client(std::chrono::milliseconds(400));
  d.fake.inject("/rest/v1/orders", testing::Reply::text("Bad Gateway", 502));
  auto r = net::block_on(d.rt, rest_select(client, "t", "orders", "select=*"));
  EXPECT_EQ((*r).error(), BackendError::server("HTTP 502 \u2014 Bad Gateway"));

  testing::Reply slow = testing::Reply::json("[]");
  slow.delay = std::chrono::milliseconds(1500);
  d.fake.inject("/rest/v1/orders", slow);
  auto t = net::block_on(d.rt, rest_select(client, "t", "orders", "select=*"));
  ASSERT_FALSE(*t);
  EXPECT_EQ((*t).error().kind, BackendErrorKind::Network);
}

}  // namespace
}  // namespace korvane::auth
