/*
 * Drives the sign-in actions and the tasks they start against a backend double, checking the
 * model's state, the stored session and the requests sent side by side. A test starts an action
 * with a sink from its event queue, waits for the task's event with next(), then hands the outcome
 * to an apply function on its own thread. Until that last step the model keeps its earlier or
 * pending state. The double, store, services and model belong to the fixture, whose teardown stops
 * the refresh loop before they are destroyed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "testing/wait.h"

namespace korvane::auth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BackendDouble;
using test::LogCapture;
using test::MemoryStore;
using test::ScopedEnv;

// Events of the tasks, collected as the GUI thread's channel would. The queue is shared with
// the sinks, so a task that outlives the test still finds it.
class Events {
 public:
  // The sink may be called from another thread, so it takes the queue's lock for each event. It
  // answers true once the event is queued and false after close(), the event then being dropped.
  AuthEventSink sink() {
    return [st = st_](AuthEvent e) {
      std::lock_guard lk(st->mu);
      if (st->closed) return false;
      st->q.push_back(std::move(e));
      st->cv.notify_all();
      return true;
    };
  }
  // Takes the oldest event. The predicate is tested before sleeping, so an event that came before
  // this call is returned at once, and a spurious wake-up does not end the wait. An empty result
  // means the limit passed with nothing queued.
  std::optional<AuthEvent> next(std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lk(st_->mu);
    if (!st_->cv.wait_for(lk, limit, [&] { return !st_->q.empty(); })) return std::nullopt;
    AuthEvent e = std::move(st_->q.front());
    st_->q.pop_front();
    return e;
  }
  // Refuses later events but keeps those already queued. It wakes nobody: a thread inside next()
  // still waits out its limit.
  void close() {
    std::lock_guard lk(st_->mu);
    st_->closed = true;
  }

 private:
  // mu guards both q and closed, so an event is either queued before the close or refused after
  // it.
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<AuthEvent> q;
    bool closed = false;
  };
  std::shared_ptr<State> st_ = std::make_shared<State>();
};

// services_ holds plain pointers to d_.rt and store_, so both are declared before it: members are
// destroyed in reverse order, and the pointers' targets outlast their holder.
class SignInFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's folder.
    // Whatever an earlier run left under the same name is removed before use.
    dir_ = fs::temp_directory_path() / ("korvane-flow-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    user_id_ = d_.fake.add_user("a@x.io", "right horse");
    services_.client = d_.client(1500ms);
    services_.runtime = &d_.rt;
    services_.storage = SessionStorage{&store_, dir_ / "session.json"};
    // Short retry pauses let a test go through several failed refreshes within the time it waits
    // for one event.
    services_.refresh.retry_first = 50ms;
    services_.refresh.retry_max = 100ms;
    services_.refresh.min_pause = 5000ms;
    services_.signup_url = "https://signup.example/join";
  }
  void TearDown() override {
    // Every task ends before the runtime goes: the refresh loop is cancelled at sign-out.
    if (auto t = m_.refresh_task) {
      // The cancel is followed by a wait because the task may still be using the client and the
      // runtime, which go with the fixture.
      t->cancel();
      korvane::testing::wait_until([&] { return t->finished(); });
    }
    events_.close();
    fs::remove_all(dir_);
  }

  // Signs in through the screen's action and applies the result.
  AuthSession sign_in() {
    // Expects an empty queue: the next event is taken as this sign-in's result, so one left over
    // from an earlier step would be mistaken for it.
    apply_auth_action(m_, services_, events_.sink(), auth_action::SignIn{"a@x.io", "right horse"});
    auto e = events_.next();
    auto* ok = e ? std::get_if<auth_event::SignInSucceeded>(&*e) : nullptr;
    // Not ASSERT_TRUE, whose plain return does not compile in a function returning a value. A
    // failure is recorded here and an empty session returned.
    EXPECT_TRUE(ok);
    if (!ok) return {};
    apply_session(m_, services_.storage, ok->session);
    return ok->session;
  }

  BackendDouble d_;
  fs::path dir_;
  MemoryStore store_;
  AuthServices services_;
  Events events_;
  SignInModel m_;
  std::string user_id_;
};

TEST_F(SignInFlow, RightAndWrongPassword) {
  LogCapture app_log("korvane_app::app"), session_log("korvane_app::auth::session"),
      client_log("korvane_app::auth::client::native");
  apply_auth_action(m_, services_, events_.sink(), auth_action::SignIn{"a@x.io", "wrong horse"});
  EXPECT_TRUE(is_pending(m_.state));
  auto e = events_.next();
  ASSERT_TRUE(e);
  ASSERT_TRUE(std::holds_alternative<auth_event::Failed>(*e));
  EXPECT_EQ(std::get<auth_event::Failed>(*e).message, kIncorrectCredentials);
  // While signed out the failure goes into the model's state, where the screen shows it, and
  // nothing is returned to report elsewhere.
  EXPECT_FALSE(apply_task_failed(m_, std::get<auth_event::Failed>(*e).message));
  EXPECT_EQ(std::get<auth_state::Failed>(m_.state).message, kIncorrectCredentials);

  // sign_in() passes its own password, so this value is there only to show that applying a session
  // clears the form.
  m_.form.password = "right horse";
  const AuthSession s = sign_in();
  EXPECT_EQ(s.user.id, user_id_);
  EXPECT_EQ(s.user.email, std::optional<std::string>("a@x.io"));
  EXPECT_TRUE(is_signed_in(m_.state));
  EXPECT_TRUE(m_.form.password.empty());
  EXPECT_EQ(store_.secret, session_to_json(s));

  const auto reqs = d_.fake.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().target, "/auth/v1/token?grant_type=password");
  EXPECT_EQ(reqs.back().body, R"({"email":"a@x.io","password":"right horse"})");
  EXPECT_FALSE(reqs.back().header("Authorization"));
  // The password reaches no log line, at any level.
  for (auto* log : {&app_log, &session_log, &client_log})
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("horse"), std::string::npos) << line;
}

TEST_F(SignInFlow, OtherFailuresShowTheErrorText) {
  // The double's reply is replaced for this path, so even the right password fails. The text shown
  // is a fixed prefix followed by the body's "error" value.
  d_.fake.inject("/auth/v1/token", testing::Reply::json(R"({"error":"upstream down"})", 503));
  apply_auth_action(m_, services_, events_.sink(), auth_action::SignIn{"a@x.io", "right horse"});
  auto e = events_.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(std::get<auth_event::Failed>(*e).message, "server returned an error: upstream down");
}

TEST_F(SignInFlow, WithoutBackendNothingIsSent) {
  services_.client.reset();
  for (AuthAction a :
       {AuthAction{auth_action::SignIn{"a@x.io", "p"}}, AuthAction{auth_action::SendResetLink{"a@x.io"}}}) {
    // Each turn starts signed out; otherwise the second action could pass on the failure left by
    // the first.
    m_.state = auth_state::SignedOut{};
    apply_auth_action(m_, services_, events_.sink(), a);
    // Read without waiting for an event: the refusal is set before apply_auth_action returns.
    EXPECT_EQ(std::get<auth_state::Failed>(m_.state).message, kBackendNotConfigured);
  }
  EXPECT_TRUE(d_.fake.requests().empty());
}

TEST_F(SignInFlow, ContinueOfflineSignsInAtOnceWithoutStoring) {
  apply_auth_action(m_, services_, events_.sink(), auth_action::ContinueOffline{});
  const AuthSession* s = current_session(m_.state);
  ASSERT_TRUE(s);
  EXPECT_TRUE(is_offline(*s));
  // An offline session has nothing to renew, so this call starts no loop and the flag stays false.
  spawn_session_refresh(m_, services_, events_.sink());
  EXPECT_FALSE(m_.refresh_in_flight);
  EXPECT_FALSE(store_.secret);
  sign_out(m_, services_);
  EXPECT_TRUE(std::holds_alternative<auth_state::SignedOut>(m_.state));
  EXPECT_TRUE(d_.fake.requests().empty());  // no token: no logout request
}

TEST_F(SignInFlow, SignUpLinkAndABrowserThatDoesNotStart) {
  std::string opened;
  services_.open_url = [&](const std::string& url) -> std::expected<void, std::string> {
    opened = url;
    return std::unexpected("no browser");
  };
  LogCapture log("korvane_app::app");
  apply_auth_action(m_, services_, events_.sink(), auth_action::OpenSignUp{});
  EXPECT_EQ(opened, "https://signup.example/join");
  EXPECT_EQ(std::get<auth_state::Failed>(m_.state).message,
            "Couldn't open browser. Visit https://signup.example/join manually.");
  EXPECT_TRUE(log.any_contains("failed to open signup url https://signup.example/join: no browser"));
}

TEST_F(SignInFlow, PasswordResetLink) {
  apply_auth_action(m_, services_, events_.sink(), auth_action::SendResetLink{"a@x.io"});
  auto e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::ResetLinkSent>(*e));
  apply_reset_link_sent(m_);
  EXPECT_EQ(m_.form.message, std::optional<std::string>(std::string(kResetLinkSent)));
  EXPECT_EQ(d_.fake.requests().back().body, R"({"email":"a@x.io"})");

  // The body is not JSON, so the message is built from the status and the raw text: 502 and "Bad
  // Gateway" here.
  d_.fake.inject("/auth/v1/recover", testing::Reply::text("Bad Gateway", 502));
  apply_auth_action(m_, services_, events_.sink(), auth_action::SendResetLink{"a@x.io"});
  e = events_.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(std::get<auth_event::Failed>(*e).message, "server returned an error: HTTP 502 \u2014 Bad Gateway");
}

TEST_F(SignInFlow, RefreshRenewsTheSessionBeforeExpiry) {
  d_.fake.set_expires_in(60);  // within the 300 s lead: due at once
  const AuthSession first = sign_in();
  spawn_session_refresh(m_, services_, events_.sink());
  EXPECT_TRUE(m_.refresh_in_flight);
  auto e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::SessionRefreshed>(*e));
  const AuthSession next = std::get<auth_event::SessionRefreshed>(*e).session;
  EXPECT_NE(next.access_token, first.access_token);
  const SessionChange change = apply_session(m_, services_.storage, next);
  EXPECT_FALSE(change.reset_local());  // same user
  // The loop goes on after a renewal, so applying the renewed session must not clear the flag.
  EXPECT_TRUE(m_.refresh_in_flight);
  EXPECT_EQ(store_.secret, session_to_json(next));
  const auto reqs = d_.fake.requests();
  EXPECT_EQ(reqs.back().target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(reqs.back().body, "{\"refresh_token\":\"" + first.refresh_token + "\"}");
}

TEST_F(SignInFlow, RefusedRefreshEndsTheSession) {
  d_.fake.set_expires_in(1);  // due at once
  sign_in();
  // Revoked after the sign-in, which issues the token, and before the loop starts, so that the
  // first refresh is already refused.
  d_.fake.revoke_refresh_tokens();
  spawn_session_refresh(m_, services_, events_.sink());
  auto e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::SessionExpired>(*e));
  apply_session_expired(m_, services_.storage);
  EXPECT_EQ(std::get<auth_state::Failed>(m_.state).message, kSessionExpired);
  EXPECT_FALSE(store_.secret);
  // The load looks past the keyring entry checked above: no session file may bring the ended
  // session back either.
  EXPECT_FALSE(load_session(services_.storage));
}

TEST_F(SignInFlow, NetworkErrorsDuringRefreshKeepTheSessionAndRetry) {
  d_.fake.set_expires_in(1);  // due at once
  sign_in();
  // Injected after sign_in(), whose own token request would otherwise use up one of these replies.
  // They are served in order: 503, 503, then the stall.
  d_.fake.inject("/auth/v1/token", testing::Reply::json(R"({"message":"unavailable"})", 503), 2);
  testing::Reply stall = testing::Reply::json("{}");
  stall.delay = 3000ms;  // beyond the client's time-out
  d_.fake.inject("/auth/v1/token", stall);
  spawn_session_refresh(m_, services_, events_.sink());
  // Longer than the default wait, since the event comes only after three failed tries and the
  // pauses between them.
  auto e = events_.next(10'000ms);
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<auth_event::SessionRefreshed>(*e)) << e->index();
  EXPECT_EQ(d_.fake.count("/auth/v1/token"), 5u);  // sign-in, two 503s, the stall, the success
  EXPECT_TRUE(store_.secret);
}

TEST_F(SignInFlow, TaskFailuresWhileSignedInKeepTheSession) {
  sign_in();
  // With a session present the message is handed back for the caller to show, and the state is
  // left alone; compare the wrong password, which turns the state to Failed.
  auto report = apply_task_failed(m_, "network error: snapshots");
  EXPECT_EQ(report, std::optional<std::string>("network error: snapshots"));
  EXPECT_TRUE(is_signed_in(m_.state));
  EXPECT_TRUE(store_.secret);
}

TEST_F(SignInFlow, SessionsOfAnotherUserResetLocalState) {
  AuthSession s = sign_in();
  // The change is judged against the model's state just before the call: the same user while
  // signed in is not fresh, another id sets other_user, and a session applied over Failed is
  // fresh, even for a user seen earlier.
  EXPECT_TRUE(apply_session(m_, services_.storage, s).fresh == false);
  AuthSession other = s;
  other.user.id = "someone-else";
  EXPECT_TRUE(apply_session(m_, services_.storage, other).other_user);
  m_.state = auth_state::Failed{"x"};
  EXPECT_TRUE(apply_session(m_, services_.storage, s).fresh);
}

TEST_F(SignInFlow, SignOutSendsLogoutAndForgetsTheStoredSession) {
  const AuthSession s = sign_in();
  sign_out(m_, services_);
  EXPECT_TRUE(std::holds_alternative<auth_state::SignedOut>(m_.state));
  EXPECT_FALSE(store_.secret);
  EXPECT_EQ(m_.form.email, "");  // the form is the screen's; sign-out leaves it
  // The logout request goes out in the background after sign_out() has returned, so the request
  // list is read only once it has arrived.
  korvane::testing::wait_until([&] { return d_.fake.count("/auth/v1/logout") > 0; });
  const auto reqs = d_.fake.requests();
  ASSERT_EQ(reqs.back().path, "/auth/v1/logout");
  EXPECT_EQ(reqs.back().header("Authorization"), std::optional<std::string>("Bearer " + s.access_token));
}

TEST_F(SignInFlow, AccountDeletionReportsItsOutcome) {
  sign_in();
  // Only one reply is injected: the first deletion fails and leaves the user in place, while the
  // second reaches the double's own handling and removes the user.
  d_.fake.inject("/functions/v1/delete-account", testing::Reply::json(R"({"error":"function crashed"})", 500));
  ASSERT_TRUE(start_account_deletion(m_, services_, events_.sink()));
  auto e = events_.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(std::get<auth_event::AccountDeletionFailed>(*e).message, "server returned an error: function crashed");
  EXPECT_TRUE(d_.fake.user_exists(user_id_));

  ASSERT_TRUE(start_account_deletion(m_, services_, events_.sink()));
  e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::AccountDeleted>(*e));
  EXPECT_FALSE(d_.fake.user_exists(user_id_));
  const auto reqs = d_.fake.requests();
  EXPECT_EQ(reqs.back().body, "{}");

  services_.client.reset();
  // Without a client no task starts, and the false return is the only sign: no event will follow.
  EXPECT_FALSE(start_account_deletion(m_, services_, events_.sink()));
}

TEST_F(SignInFlow, AnExpiredTokenOnARestCallRefreshesOnceAndRetries) {
  const AuthSession held = sign_in();
  AuthSession stale = held;
  // Only the access token is spoilt. The refresh token is still good, so the renewal can succeed.
  stale.access_token = "expired-at-the-server";  // the double answers 401 "JWT expired"
  // The call takes its token as an argument instead of capturing one, so it can be run again with
  // the renewed token.
  TokenCall<std::string> select = [](AuthClient c, std::string token) {
    return rest_select(std::move(c), std::move(token), "orders", "select=*");
  };
  auto r = net::block_on(d_.rt, call_with_session(*services_.client, services_.clock, stale, events_.sink(), select));
  // Two layers are checked: the outer one says the blocking run gave an outcome, the inner one
  // holds the call's value or its backend error.
  ASSERT_TRUE(r && *r) << (r && !*r ? (*r).error().display() : "");
  EXPECT_EQ(**r, "[]");
  auto e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::SessionRefreshed>(*e));
  const auto& refreshed = std::get<auth_event::SessionRefreshed>(*e);
  // Marks a renewal made by a call and not by the refresh loop, which this test never starts.
  EXPECT_TRUE(refreshed.outside_loop);
  EXPECT_NE(refreshed.session.access_token, held.access_token);
  const auto reqs = d_.fake.requests();
  ASSERT_GE(reqs.size(), 3u);
  // The last three requests are, in order, the call with the stale token, the refresh, and the
  // same call with the new token.
  EXPECT_EQ(reqs[reqs.size() - 3].header("Authorization"), std::optional<std::string>("Bearer expired-at-the-server"));
  EXPECT_EQ(reqs[reqs.size() - 2].target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(reqs.back().header("Authorization"),
            std::optional<std::string>("Bearer " + refreshed.session.access_token));

  // Once only: a refused refresh ends the session and gives the call's own error.
  d_.fake.revoke_refresh_tokens();
  TokenCall<void> remove = [](AuthClient c, std::string token) {
    return rest_delete(std::move(c), std::move(token), "orders?id=eq.x");
  };
  auto gone =
      net::block_on(d_.rt, call_with_session(*services_.client, services_.clock, stale, events_.sink(), remove));
  ASSERT_TRUE(gone);
  ASSERT_FALSE(*gone);
  // The caller gets the error of its own request, not that of the refused refresh, which shows
  // only as the SessionExpired event.
  EXPECT_EQ((*gone).error(), BackendError::server("JWT expired"));
  e = events_.next();
  ASSERT_TRUE(e && std::holds_alternative<auth_event::SessionExpired>(*e));
  EXPECT_EQ(d_.fake.count("/rest/v1/orders"), 3u);  // the first call twice, the second once
}

TEST_F(SignInFlow, RefreshLoopToleratesAnyStoredExpiry) {
  // Stored sessions may carry any expiry; the loop's arithmetic must not overflow.
  for (std::int64_t expires_at : {INT64_MIN, std::int64_t{-1}}) {
    AuthSession s = sign_in();
    s.expires_at = expires_at;  // long past: due at once
    // Put straight into the model, since the sign-in gives a session with the double's own expiry.
    m_.state = auth_state::SignedIn{s};
    end_refresh_loop(m_);
    spawn_session_refresh(m_, services_, events_.sink());
    auto e = events_.next();
    ASSERT_TRUE(e && std::holds_alternative<auth_event::SessionRefreshed>(*e)) << expires_at;
    // Ended before the next turn, whose sign_in() could otherwise take an event of this loop for
    // its own.
    end_refresh_loop(m_);
  }
}

// Both directions matter: a time-out or a 502 taken for a refusal would sign the user out over a
// passing fault, and a real refusal taken for a fault would be retried with a dead token.
TEST(RefreshRefusal, OnlyTheSessionsOwnRefusalEndsIt) {
  EXPECT_TRUE(refresh_refused(BackendError::of(BackendErrorKind::InvalidCredentials)));
  EXPECT_TRUE(refresh_refused(BackendError::server("Invalid Refresh Token: Already Used")));
  EXPECT_FALSE(refresh_refused(BackendError::network("timeout")));
  EXPECT_FALSE(refresh_refused(BackendError::server("HTTP 502 \u2014 Bad Gateway")));
}

}  // namespace
}  // namespace korvane::auth
