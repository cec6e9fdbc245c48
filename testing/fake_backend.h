#pragma once
// The hosted backend's double over HTTPS: the auth endpoints (password and refresh-token
// grants, recover, logout), the REST tables with row ownership, the "log_admin_action"
// procedure and the delete-account function; administrators' reads and changes with the
// audit entry the backend writes for each change, and the refusals plain users get. Switches inject refusals, 5xx
// answers and stalls per path. Like the real service it refuses a table, column or procedure
// that backend/*.sql lacks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testing/http_server.h"

namespace korvane::testing {

class FakeBackend {
 public:
  static constexpr const char* kAnonKey = "test-anon-key";

  explicit FakeBackend(const TestCa& ca);
  ~FakeBackend();

  std::string base_url() const { return server_.base_url(); }
  TestHttpServer& server() { return server_; }

  // A user who can sign in; returns the user id.
  std::string add_user(const std::string& email, const std::string& password);
  bool user_exists(const std::string& id) const;
  // Whether a token is a live access token of an existing user (what a relay asks of a session).
  bool session_valid(const std::string& access_token) const;
  // The user's profile row (made with the user) takes the role "admin": from then on they
  // read and change every row of the administrative tables, as the schema allows.
  void make_admin(const std::string& id);
  // A row put straight into a table, as the service role would (a JSON object's text). It
  // meets the schema's checks (std::invalid_argument otherwise).
  void put_row(const std::string& table, const std::string& row);
  // A row a project stored before the schema's bounds on texts and still holds until the
  // schema is applied again: no bound is checked. Its fields replace those of the row with the
  // same "id", if any.
  void put_row_from_before_bounds(const std::string& table, const std::string& row);
  // A fresh access token of that user, as a password grant would give it.
  std::string access_token_for(const std::string& user_id);
  // Lifetime the token grants announce ("expires_in").
  void set_expires_in(std::int64_t seconds);
  // Every refresh token stops working (the server refuses them with 400).
  void revoke_refresh_tokens();
  // Ends every session of the user, as an administrator's forced sign-out does: refresh
  // tokens stop working and calls with their access tokens get 401 "invalid JWT: session has
  // ended".
  void end_sessions(const std::string& user_id);
  // The next `count` requests to `path` ("/auth/v1/token", "/rest/v1/orders", ...) get `reply`.
  void inject(const std::string& path, Reply reply, int count = 1);
  // The same for requests of one method only ("POST" writes, not the reads of that table).
  void inject(const std::string& method, const std::string& path, Reply reply, int count);

  // The next request of that method to `path` waits this long before it is handled (so a
  // later request can overtake it).
  void delay_next(const std::string& method, const std::string& path, std::chrono::milliseconds delay);

  // From now on the double delivers each inserted "alert_fires" row as the delivery servers
  // do: one POST per enabled channel routed to the fire's alert (through "alert_channels"),
  // to the channel's address, which must be an http address on 127.0.0.1 (others are not
  // tried). The body is the channel kind's message: Discord {"content"}, Telegram
  // {"chat_id", "text"}, webhook {"alert_id", "message", "price", "schema_version", "symbol"}.
  void deliver_fires();

  // Rows of a table as the service role sees them (JSON texts of objects).
  std::vector<std::string> rows(const std::string& table) const;
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

  // Row changes made through the REST tables, as the realtime service would announce them
  // (records as JSON texts, "null" for none). The hook runs on the server's thread.
  struct RowChange {
    std::string table, type, user_id, record, old_record;
  };
  void on_row_change(std::function<void(const RowChange&)> fn);
  std::size_t count(std::string_view path) const { return server_.count(path); }

  struct State;

 private:
  Reply answer(const RecordedRequest& req);

  // The state outlives the server, whose threads may still answer while it stops.
  std::unique_ptr<State> state_;
  TestHttpServer server_;
};

}  // namespace korvane::testing
