#include "korvane-app/auth/sign_in_flow.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::auth {
namespace {

constexpr const char* kAppTarget = "korvane_app::app";

std::int64_t now_unix_s(const std::shared_ptr<const kit::Clock>& clock) {
  const auto ms = (clock ? clock : kit::system_clock())->now_unix_ms();
  return ms < 0 ? 0 : ms / 1000;
}

std::string auth_url(const AuthClient& c, std::string_view rest) { return c.base_url + "/auth/v1/" + std::string(rest); }

std::string json_object_text(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out = "{";
  for (const auto& [k, v] : fields) {
    if (out.size() > 1) out += ',';
    kit::append_json_string(out, k);
    out += ':';
    kit::append_json_string(out, v);
  }
  out += '}';
  return out;
}

net::Task<BackendResult<AuthSession>> token_grant(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                                  std::string grant, std::string body) {
  auto req = backend_request(client, "POST", auth_url(client, "token?grant_type=" + grant));
  req.body = std::move(body);
  auto op = send_backend(client, std::move(req));
  auto reply = co_await std::move(op);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return read_session_response(*reply, now_unix_s(clock));
}

// A reply that only has to be 2xx; otherwise the backend's message.
BackendResult<void> expect_success(const BackendResult<net::HttpResponse>& reply) {
  if (!reply) return std::unexpected(reply.error());
  if (reply->status >= 200 && reply->status < 300) return {};
  return std::unexpected(backend_error_from_body(reply->status, reply->body));
}

net::Task<void> sign_in_impl(AuthClient client, std::shared_ptr<const kit::Clock> clock, std::string email,
                             std::string password, AuthEventSink sink) {
  // Named locals: g++ 12 destroys temporaries bound to coroutine parameters twice.
  std::string grant = "password";
  std::string body = json_object_text({{"email", email}, {"password", password}});
  auto op = token_grant(client, clock, std::move(grant), std::move(body));
  auto r = co_await std::move(op);
  if (r) {
    sink(auth_event::SignInSucceeded{std::move(*r)});
  } else if (r.error().kind == BackendErrorKind::InvalidCredentials) {
    sink(auth_event::Failed{std::string(kIncorrectCredentials)});
  } else {
    // The screen shows a short reason; the whole text is kept here.
    kit::logger(kAppTarget)->warn("sign-in failed: {}", r.error().display());
    sink(auth_event::Failed{r.error().display()});
  }
}

net::Task<void> reset_impl(AuthClient client, std::string email, AuthEventSink sink) {
  auto req = backend_request(client, "POST", auth_url(client, "recover"));
  req.body = json_object_text({{"email", email}});
  auto op = send_backend(client, std::move(req));
  auto ok = expect_success(co_await std::move(op));
  if (ok) {
    sink(auth_event::ResetLinkSent{});
  } else {
    kit::logger(kAppTarget)->warn("password reset request failed: {}", ok.error().display());
    sink(auth_event::Failed{ok.error().display()});
  }
}

net::Task<void> refresh_impl(AuthClient client, std::shared_ptr<const kit::Clock> clock, RefreshPolicy policy,
                             AuthSession session, AuthEventSink sink) {
  auto retry = policy.retry_first;
  bool first = true;
  for (;;) {
    // A stored expiry may hold any number: kept in range so the sums cannot overflow, and
    // no wait is longer than a token can live.
    const std::int64_t expires_at =
        std::clamp<std::int64_t>(session.expires_at, 0, kLatestClockSecond + kMaxSessionLifetime.count());
    const std::int64_t wait_s = expires_at - now_unix_s(clock) - policy.lead.count();
    std::chrono::milliseconds wait =
        std::chrono::seconds(std::clamp<std::int64_t>(wait_s, 0, kMaxSessionLifetime.count()));
    if (!first) wait = std::max(wait, policy.min_pause);
    if (wait.count() > 0) {
      auto sleep = net::sleep_for(wait);
      co_await std::move(sleep);
    }
    first = false;
    std::string grant = "refresh_token";
    std::string body = json_object_text({{"refresh_token", session.refresh_token}});
    auto op = token_grant(client, clock, std::move(grant), std::move(body));
    auto r = co_await std::move(op);
    if (r) {
      session = std::move(*r);
      retry = policy.retry_first;
      if (!sink(auth_event::SessionRefreshed{session})) co_return;
      continue;
    }
    if (refresh_refused(r.error())) {
      sink(auth_event::SessionExpired{});
      co_return;
    }
    // A transient failure (network, time-out, 5xx) keeps the session: try again later.
    kit::logger("korvane_app::auth::session")->info("session refresh failed, retrying in {} ms: {}", retry.count(),
                                                    r.error().display());
    auto sleep = net::sleep_for(retry);
    co_await std::move(sleep);
    retry = std::min(retry * 2, policy.retry_max);
    session.expires_at = 0;  // due again after the pause
    first = true;
  }
}

net::Task<void> logout_impl(AuthClient client, std::string access_token) {
  auto req = authorized_request(client, access_token, "POST", auth_url(client, "logout"));
  auto op = send_backend(client, std::move(req));
  (void)co_await std::move(op);
}

net::Task<void> delete_impl(AuthClient client, std::string access_token, AuthEventSink sink) {
  auto req = authorized_request(client, access_token, "POST", client.base_url + "/functions/v1/delete-account");
  req.body = "{}";
  auto op = send_backend(client, std::move(req));
  auto ok = expect_success(co_await std::move(op));
  const auto log = kit::logger(kAppTarget);
  if (ok) {
    log->info("delete_account: edge function succeeded");
    sink(auth_event::AccountDeleted{});
  } else {
    log->warn("delete_account: edge function failed: {}", ok.error().display());
    sink(auth_event::AccountDeletionFailed{ok.error().display()});
  }
}

template <class T>
net::Task<BackendResult<T>> with_session_impl(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                              AuthSession session, AuthEventSink sink, TokenCall<T> call) {
  auto first_op = call(client, session.access_token);
  auto first = co_await std::move(first_op);
  if (first || !token_expired(first.error()) || is_offline(session)) co_return first;
  std::string grant = "refresh_token";
  std::string body = json_object_text({{"refresh_token", session.refresh_token}});
  auto refresh_op = token_grant(client, clock, std::move(grant), std::move(body));
  auto refreshed = co_await std::move(refresh_op);
  if (!refreshed) {
    if (refresh_refused(refreshed.error())) sink(auth_event::SessionExpired{});
    co_return first;
  }
  const std::string token = refreshed->access_token;
  sink(auth_event::SessionRefreshed{std::move(*refreshed), /*outside_loop=*/true});
  auto again_op = call(client, token);
  co_return co_await std::move(again_op);
}

bool contains_ci(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != hay.end();
}

}  // namespace

void end_refresh_loop(SignInModel& m) {
  if (m.refresh_task) m.refresh_task->cancel();
  m.refresh_task.reset();
  m.refresh_in_flight = false;
}

const AuthSession* current_session(const AuthState& s) {
  if (auto* in = std::get_if<auth_state::SignedIn>(&s)) return &in->session;
  return nullptr;
}

bool refresh_refused(const BackendError& e) {
  if (e.kind == BackendErrorKind::InvalidCredentials || e.kind == BackendErrorKind::TokenExpired) return true;
  if (e.kind != BackendErrorKind::Server) return false;
  // The backend naming the refresh token as unusable, whatever the status.
  return contains_ci(e.message, "refresh token") &&
         (contains_ci(e.message, "invalid") || contains_ci(e.message, "not found") ||
          contains_ci(e.message, "revoked") || contains_ci(e.message, "expired"));
}

bool token_expired(const BackendError& e) {
  if (e.kind == BackendErrorKind::TokenExpired) return true;
  return e.kind == BackendErrorKind::Server && contains_ci(e.message, "JWT expired");
}

net::Task<BackendResult<std::string>> call_with_session(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                                        AuthSession session, AuthEventSink sink,
                                                        TokenCall<std::string> call) {
  return with_session_impl(std::move(client), std::move(clock), std::move(session), std::move(sink),
                           std::move(call));
}

net::Task<BackendResult<void>> call_with_session(AuthClient client, std::shared_ptr<const kit::Clock> clock,
                                                 AuthSession session, AuthEventSink sink, TokenCall<void> call) {
  return with_session_impl(std::move(client), std::move(clock), std::move(session), std::move(sink),
                           std::move(call));
}

net::Task<void> sign_in_with_password(AuthClient client, std::shared_ptr<const kit::Clock> clock, std::string email,
                                      std::string password, AuthEventSink sink) {
  return sign_in_impl(std::move(client), std::move(clock), std::move(email), std::move(password), std::move(sink));
}

net::Task<void> request_password_reset(AuthClient client, std::string email, AuthEventSink sink) {
  return reset_impl(std::move(client), std::move(email), std::move(sink));
}

net::Task<void> refresh_session(AuthClient client, std::shared_ptr<const kit::Clock> clock, RefreshPolicy policy,
                                AuthSession session, AuthEventSink sink) {
  return refresh_impl(std::move(client), std::move(clock), policy, std::move(session), std::move(sink));
}

net::Task<void> logout_request(AuthClient client, std::string access_token) {
  return logout_impl(std::move(client), std::move(access_token));
}

net::Task<void> delete_account(AuthClient client, std::string access_token, AuthEventSink sink) {
  return delete_impl(std::move(client), std::move(access_token), std::move(sink));
}

SignInModel initial_sign_in_model(std::optional<AuthSession> stored) {
  SignInModel m;
  if (stored) m.state = auth_state::SignedIn{std::move(*stored)};
  return m;
}

void apply_auth_action(SignInModel& m, const AuthServices& services, const AuthEventSink& sink, AuthAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, auth_action::SignIn> || std::is_same_v<A, auth_action::SendResetLink>) {
          if (!services.client || !services.runtime) {
            m.state = auth_state::Failed{std::string(kBackendNotConfigured)};
            return;
          }
          m.state = auth_state::Pending{};
          if constexpr (std::is_same_v<A, auth_action::SignIn>) {
            services.runtime->spawn(sign_in_with_password(*services.client, services.clock, std::move(a.email),
                                                          std::move(a.password), sink),
                                    "sign_in_with_password");
          } else {
            services.runtime->spawn(request_password_reset(*services.client, std::move(a.email), sink),
                                    "request_password_reset");
          }
        } else if constexpr (std::is_same_v<A, auth_action::OpenSignUp>) {
          if (!services.open_url) return;
          if (auto ok = services.open_url(services.signup_url); !ok) {
            kit::logger(kAppTarget)->warn("failed to open signup url {}: {}", services.signup_url, ok.error());
            m.state = auth_state::Failed{"Couldn't open browser. Visit " + services.signup_url + " manually."};
          }
        } else {
          // The offline placeholder lives for this run only: nothing is stored.
          m.state = auth_state::SignedIn{offline_session()};
          m.form.password.clear();
          m.form.message.reset();
        }
      },
      action);
}

void spawn_session_refresh(SignInModel& m, const AuthServices& services, const AuthEventSink& sink) {
  if (m.refresh_in_flight) return;
  const AuthSession* s = current_session(m.state);
  if (!s || is_offline(*s) || !services.client || !services.runtime) return;
  m.refresh_in_flight = true;
  m.refresh_task = std::make_shared<net::TaskHandle>(services.runtime->spawn_cancellable(
      refresh_session(*services.client, services.clock, services.refresh, *s, sink), "refresh_session"));
}

SessionChange apply_session(SignInModel& m, const SessionStorage& storage, AuthSession session) {
  SessionChange change;
  const AuthSession* held = current_session(m.state);
  change.fresh = held == nullptr;
  change.other_user = held && held->user.id != session.user.id;
  save_session(storage, session);
  m.state = auth_state::SignedIn{std::move(session)};
  m.form.password.clear();
  m.form.message.reset();
  if (change.fresh) {
    end_refresh_loop(m);
  }
  return change;
}

void apply_session_expired(SignInModel& m, const SessionStorage& storage) {
  clear_session(storage);
  m.state = auth_state::Failed{std::string(kSessionExpired)};
}

void apply_reset_link_sent(SignInModel& m) {
  m.state = auth_state::SignedOut{};
  m.form.message = std::string(kResetLinkSent);
}

std::optional<std::string> apply_task_failed(SignInModel& m, std::string message) {
  if (is_signed_in(m.state)) return message;
  m.state = auth_state::Failed{std::move(message)};
  return std::nullopt;
}

void sign_out(SignInModel& m, const AuthServices& services) {
  if (const AuthSession* s = current_session(m.state);
      s && !s->access_token.empty() && services.client && services.runtime) {
    services.runtime->spawn(logout_request(*services.client, s->access_token), "logout_request");
  }
  clear_session(services.storage);
  m.state = auth_state::SignedOut{};
  end_refresh_loop(m);
}

bool start_account_deletion(const SignInModel& m, const AuthServices& services, const AuthEventSink& sink) {
  const AuthSession* s = current_session(m.state);
  if (!s || is_offline(*s) || !services.client || !services.runtime) return false;
  services.runtime->spawn(delete_account(*services.client, s->access_token, sink), "delete_account");
  return true;
}

}  // namespace korvane::auth
