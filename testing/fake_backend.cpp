/*
 * Plays a hosted sign-in and REST backend for tests, answering from tables of JSON rows held in
 * memory. The server hands requests to answer(), which tries prepared delays and injected replies
 * first, then the API key, the sign-in routes, the session, the schema's names, and last the
 * procedures and the access rules of the table. State sits behind one mutex that answer() holds
 * while it works, apart from a delay. Tests set up and inspect the same State through the public
 * methods. Messages to notification channels are queued under the lock and posted after it is
 * released, before the reply goes back.
 */
#include "testing/fake_backend.h"

#include "testing/fake_backend_schema.h"

#include <ctime>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace korvane::testing {

using nlohmann::json;

// All that the backend knows. Functions that take a State& expect the caller to hold `mu` already,
// since a std::mutex cannot be locked twice by one thread.
struct FakeBackend::State {
  mutable std::mutex mu;
  std::vector<FakeBackend::RowChange> changes;
  std::function<void(const FakeBackend::RowChange&)> on_change;
  // Runs with `mu` held, so the callback must not call a FakeBackend method that locks, or it
  // would deadlock. The callback comes first because the change is moved into the list afterwards.
  void record_change(FakeBackend::RowChange c) {
    if (on_change) on_change(c);
    changes.push_back(std::move(c));
  }
  struct User {
    std::string id, email, password;
  };
  std::vector<User> users;
  std::map<std::string, std::string> access;   // access token -> user id
  std::map<std::string, std::string> refresh;  // refresh token -> user id
  // Kept apart from unknown tokens, so that a session ended by the server gets a refusal of its
  // own.
  std::set<std::string> ended;                 // access tokens of sessions ended by the server
  // Table name to rows, in the order they were inserted. Adding a table to a std::map leaves
  // references to the other tables' rows valid, which answer() relies on when it writes an audit
  // entry while holding rows of another table.
  std::map<std::string, std::vector<json>> tables;
  // Replies waiting per path, used up from the front, one per request.
  std::map<std::string, std::vector<Reply>> injected;
  std::map<std::string, std::vector<Reply>> injected_by_method;  // "METHOD path"
  std::map<std::string, std::chrono::milliseconds> delays;       // "METHOD path"
  std::int64_t expires_in = 3600;
  // One counter for tokens, generated row ids, audit ids and timestamps. It is raised before each
  // use, so a later write gets a later number.
  std::uint64_t serial = 0;
  // Fire deliveries to channels, sent once the request that made them has let go of the lock.
  struct Delivery {
    std::string url;
    json body;
  };
  bool deliver_fires = false;
  std::vector<Delivery> outbox;
};

namespace {

Reply error_reply(int status, json body) { return Reply::json(body.dump(), status); }

// The token after "Bearer ", or none when the header is missing or has another scheme.
// `rfind(prefix, 0) == 0` is the starts-with test used throughout this code.
std::optional<std::string> bearer(const RecordedRequest& req) {
  auto h = req.header("Authorization");
  if (!h || h->rfind("Bearer ", 0) != 0) return std::nullopt;
  return h->substr(7);
}

// The scripts' tables: owned through "owner"; the script tables are readable by every
// signed-in user once public, and stamp "updated_at" in milliseconds on every write.
bool is_script_table(const std::string& table) { return table.rfind("custom_", 0) == 0; }
bool is_owner_table(const std::string& table) {
  return is_script_table(table) || table == "script_stars" || table == "script_reports";
}
// Rows the servers write: read by their owner; a user changes only a secret's "enabled".
bool is_server_owner_table(const std::string& table) {
  return table == "alert_events" || table == "auto_orders" || table == "paper_orders" || table == "script_errors" ||
         table == "webhook_secrets";
}

// The owner column of a table's rows.
std::string owner_column(const std::string& table) {
  // Access checks, the default owner of an inserted row and account deletion all go by this
  // column, so a table with another owner column needs its own case here.
  if (is_owner_table(table) || is_server_owner_table(table)) return "owner";
  if (table == "profiles") return "id";
  if (table == "notification_channels") return "owner";
  return "user_id";
}

// "ilike" with "*" as the wildcard, ASCII case folded (what the double's tests need).
bool ilike_matches(std::string_view text, std::string_view pattern) {
  // std::tolower is undefined for negative values, hence the step through unsigned char.
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  if (pattern.empty()) return text.empty();
  // The star is tried against every tail of the text, the empty one included, which lets a star at
  // the end match nothing. "ab*" against "Abc" matches "A" and "b", then the star takes "c".
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (ilike_matches(text.substr(i), pattern.substr(1))) return true;
    return false;
  }
  return !text.empty() && lower(text.front()) == lower(pattern.front()) &&
         ilike_matches(text.substr(1), pattern.substr(1));
}

// Tells whether a row meets all the filters of a query. A condition that starts with none of the
// operators below does not filter, so parameters such as "on_conflict" pass through.
bool row_matches(const json& row, const std::vector<NameValue>& params) {
  for (const auto& [col, cond] : params) {
    if (col == "select" || col == "order" || col == "limit") continue;
    if (cond.rfind("eq.", 0) == 0) {
      const std::string want = cond.substr(3);
      if (!row.contains(col)) return false;
      const json& v = row[col];
      // A value that is not a string is compared by its JSON text, so "eq.true" matches the
      // boolean true and "eq.5" the number 5.
      const std::string have = v.is_string() ? v.get<std::string>() : v.dump();
      if (have != want) return false;
    } else if (cond.rfind("in.(", 0) == 0 && cond.back() == ')') {
      // "in.(a,b,c)": the column's text is one of the listed values.
      if (!row.contains(col) || !row[col].is_string()) return false;
      // Drops the four characters of "in.(" and the closing bracket.
      const std::string list = cond.substr(4, cond.size() - 5);
      const std::string have = row[col].get<std::string>();
      bool any = false;
      for (std::size_t at = 0; at <= list.size();) {
        // Without a further comma find gives npos, and min turns that into the end of the list.
        // For "a,b" the items start at 0 and 2, then `at` becomes 4 and the loop ends.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        any = any || list.compare(at, comma - at, have) == 0 && comma - at == have.size();
        at = comma + 1;
      }
      if (!any) return false;
    } else if (cond.rfind("ilike.", 0) == 0) {
      if (!row.contains(col) || !row[col].is_string() || !ilike_matches(row[col].get<std::string>(), cond.substr(6)))
        return false;
    }
  }
  return true;
}

// "order=col.asc|desc" and "limit=N" of a select, applied to the matching rows.
void order_and_limit(json& rows, const std::vector<NameValue>& params) {
  for (const auto& [col, value] : params) {
    if (col != "order") continue;
    // "created_at.desc" splits at its last dot into the column and the direction. Without a dot
    // the whole value is the column and the order is ascending.
    const auto dot = value.rfind('.');
    const std::string key = value.substr(0, dot);
    const bool desc = dot != std::string::npos && value.substr(dot + 1) == "desc";
    // Values compare by their JSON text, so ISO times come out in time order. A row without the
    // column counts as empty text and comes first when ascending, and equal rows keep their order.
    std::stable_sort(rows.begin(), rows.end(), [&](const json& a, const json& b) {
      const std::string x = a.contains(key) ? a[key].dump() : "";
      const std::string y = b.contains(key) ? b[key].dump() : "";
      return desc ? y < x : x < y;
    });
  }
  // A second pass, so the cut happens after sorting wherever "limit" stands in the query.
  for (const auto& [col, value] : params)
    if (col == "limit") {
      const std::size_t n = std::stoul(value);
      if (rows.size() > n) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end());
    }
}

// The constraint of the schema's checks on the size of a text in bytes that the row breaks.
std::optional<std::string> broken_byte_bound(const std::string& table, const json& row) {
  // Sizes are counted in bytes, not characters, and a text of exactly max_bytes passes. A missing
  // column or one that is not text is skipped, and the first broken bound is the one reported.
  const BackendSchemaNames& schema = backend_schema();
  if (const auto bounds = schema.byte_bounds.find(table); bounds != schema.byte_bounds.end())
    for (const ByteBound& b : bounds->second)
      if (const auto v = row.find(b.column);
          v != row.end() && v->is_string() && v->get_ref<const std::string&>().size() > b.max_bytes)
        return b.constraint;
  return std::nullopt;
}

// The broken bound as a client sees it: 23514 is PostgreSQL's code for a check violation.
std::optional<Reply> byte_bound_refusal(const std::string& table, const json& row) {
  const auto constraint = broken_byte_bound(table, row);
  if (!constraint) return std::nullopt;
  return error_reply(
      400, {{"code", "23514"},
            {"details", nullptr},
            {"hint", nullptr},
            {"message", "new row for relation \"" + table + "\" violates check constraint \"" + *constraint + "\""}});
}

// The REST service's refusal of a request naming a table, column or procedure the schema
// lacks (its texts and codes), or none.
std::optional<Reply> schema_refusal(const RecordedRequest& req, const std::string& table, const json& body) {
  // Runs before the table rules, so a misspelt name is refused here and does not quietly become a
  // new empty table in State.
  const BackendSchemaNames& schema = backend_schema();
  if (table.rfind("rpc/", 0) == 0) {
    const std::string fn = table.substr(4);
    if (schema.functions.contains(fn)) return std::nullopt;
    return error_reply(404, {{"code", "PGRST202"},
                             {"details", nullptr},
                             {"hint", nullptr},
                             {"message", "Could not find the function public." + fn + " in the schema cache"}});
  }
  const auto it = schema.tables.find(table);
  if (it == schema.tables.end())
    return error_reply(404, {{"code", "PGRST205"},
                             {"details", nullptr},
                             {"hint", nullptr},
                             {"message", "Could not find the table 'public." + table + "' in the schema cache"}});
  const auto& columns = it->second;
  auto unknown = [&](const std::string& col) {
    return error_reply(400, {{"code", "42703"},
                             {"details", nullptr},
                             {"hint", nullptr},
                             {"message", "column " + table + "." + col + " does not exist"}});
  };
  // Cuts an item at the first stop character: "created_at.desc" gives "created_at" in an order,
  // and "price::text" gives "price" in a select.
  auto head = [](const std::string& item, const char* stops) { return item.substr(0, item.find_first_of(stops)); };
  auto items = [](const std::string& list) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t end = std::min(list.find(',', at), list.size());
      out.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  for (const auto& [name, value] : req.query_params) {
    // These parameters are let through without looking at their values; other names must be
    // "select", "order" or a column of the table.
    if (name == "limit" || name == "offset" || name == "on_conflict" || name == "columns") continue;
    if (name == "select" || name == "order") {
      for (const auto& item : items(value)) {
        const std::string col = head(item, name == "select" ? ":(" : ".");
        if (col != "*" && !columns.contains(col)) return unknown(col);
      }
      continue;
    }
    if (!columns.contains(name)) return unknown(name);
  }
  if (req.method == "POST" || req.method == "PATCH") {
    // One row and a list of rows take the same path. An empty request body arrives as null and is
    // skipped below as not being an object.
    const json rows = body.is_array() ? body : json::array({body});
    for (const json& row : rows) {
      if (!row.is_object()) continue;
      for (const auto& [key, v] : row.items())
        if (!columns.contains(key))
          return error_reply(
              400, {{"code", "PGRST204"},
                    {"details", nullptr},
                    {"hint", nullptr},
                    {"message", "Could not find the '" + key + "' column of '" + table + "' in the schema cache"}});
      if (auto refusal = byte_bound_refusal(table, row)) return refusal;
    }
  }
  return std::nullopt;
}

// Every session of the user ends: refresh tokens stop working and access tokens are refused.
void end_sessions_locked(FakeBackend::State& s, const std::string& user_id) {
  // The caller holds the lock. Access tokens move to `ended` and are not merely dropped, so that
  // answer() can say the session has ended.
  std::erase_if(s.refresh, [&](const auto& kv) { return kv.second == user_id; });
  for (auto it = s.access.begin(); it != s.access.end();) {
    if (it->second == user_id) {
      // The token is copied before the erase, which destroys the key and returns the next entry;
      // that is why this branch does not advance `it`.
      s.ended.insert(it->first);
      it = s.access.erase(it);
    } else {
      ++it;
    }
  }
}

// The message a channel of that kind gets for one fire.
json fire_delivery_body(const json& channel, const json& fire) {
  const std::string kind = channel.value("kind", "");
  const std::string message = fire.value("message", "");
  if (kind == "discord") return {{"content", message}};
  if (kind == "telegram") return {{"chat_id", channel.value("telegram_chat_id", "")}, {"text", message}};
  // A channel of another kind gets the whole fire as JSON, with null for a missing price.
  return {{"alert_id", fire.value("alert_id", "")},
          {"message", message},
          {"price", fire.value("price", json())},
          {"schema_version", 1},
          {"symbol", fire.value("symbol", "")}};
}

// Queues the fire for every enabled channel of the user that its alert is routed to.
void queue_fire_deliveries(FakeBackend::State& s, const json& fire, const std::string& user) {
  // Follows the links from alert to channel. Both the link and the channel must belong to the
  // user, the link through "user_id" and the channel through "owner". A channel without an
  // "enabled" field counts as enabled.
  const json alert_id = fire.value("alert_id", json());
  for (const json& link : s.tables["alert_channels"]) {
    if (link.value("alert_id", json()) != alert_id || link.value("user_id", "") != user) continue;
    // If this table does not exist yet, the lookup creates it, which leaves the outer loop over
    // the links undisturbed.
    for (const json& c : s.tables["notification_channels"])
      if (c.value("id", json()) == link.value("channel_id", json()) && c.value("owner", "") == user &&
          c.value("enabled", true))
        s.outbox.push_back({c.value("url", ""), fire_delivery_body(c, fire)});
  }
}

// Only the loopback address is ever reached from a test.
void send_fire_delivery(const FakeBackend::State::Delivery& d) {
  constexpr std::string_view kLoopback = "http://127.0.0.1:";
  if (d.url.rfind(kLoopback, 0) != 0) return;
  // Searching starts after the prefix, so the slashes of the scheme are passed over. A URL ending
  // in port 8080 and "/hook" gives the origin up to the port and the path "/hook"; without a slash
  // the path becomes "/".
  const std::size_t path_at = std::min(d.url.find('/', kLoopback.size()), d.url.size());
  httplib::Client client(d.url.substr(0, path_at));
  const std::string path = path_at < d.url.size() ? d.url.substr(path_at) : "/";
  (void)client.Post(path, d.body.dump(), "application/json");
}

}  // namespace

// Wires the server to answer(). The handler uses `state_` on the server's side, so what it shares
// with the test is reached under the lock.
FakeBackend::FakeBackend(const TestCa& ca) : state_(std::make_unique<State>()), server_(ca) {
  server_.fallback([this](const RecordedRequest& req) {
    // answer() takes and releases the lock itself, so it cannot be called with the lock held.
    Reply reply = answer(req);
    std::vector<State::Delivery> outbox;
    {
      std::lock_guard lk(state_->mu);
      // Swapping empties the queue in one step. The posts then go out without the lock, so a
      // receiver may call this backend while it handles one.
      outbox.swap(state_->outbox);
    }
    for (const State::Delivery& d : outbox) send_fire_delivery(d);
    return reply;
  });
}

// Off at first. Fires inserted before this call are stored but not queued for later delivery.
void FakeBackend::deliver_fires() {
  std::lock_guard lk(state_->mu);
  state_->deliver_fires = true;
}

// Defined here because the unique_ptr needs the complete State type to destroy it.
FakeBackend::~FakeBackend() = default;

std::string FakeBackend::add_user(const std::string& email, const std::string& password) {
  std::lock_guard lk(state_->mu);
  const std::string num = std::to_string(state_->users.size() + 1);
  // Pads the number to the twelve digits of a UUID's last group: user 1 gets eleven zeros and a 1.
  const std::string id = "00000000-0000-4000-8000-" + std::string(12 - num.size(), '0') + num;
  state_->users.push_back({id, email, password});
  // The profile goes with the user, because the administrator check reads the role from this row.
  state_->tables["profiles"].push_back(
      {{"id", id}, {"email", email}, {"display_name", nullptr}, {"role", "user"}, {"suspended", false}});
  return id;
}

// The role is looked up on each request, so tokens already handed out gain the rights at once. An
// unknown id changes nothing.
void FakeBackend::make_admin(const std::string& id) {
  std::lock_guard lk(state_->mu);
  for (auto& p : state_->tables["profiles"])
    if (p.value("id", "") == id) p["role"] = "admin";
}

// Adds a row as the service itself would: no owner check, no defaults and no change notice. Text
// that is not JSON throws from the parse, and a broken byte bound throws invalid_argument, in both
// cases before the table is touched.
void FakeBackend::put_row(const std::string& table, const std::string& row) {
  json parsed = json::parse(row);
  // The service role's rows meet the schema's checks too.
  if (auto constraint = broken_byte_bound(table, parsed))
    throw std::invalid_argument("row for " + table + " violates check constraint " + *constraint);
  std::lock_guard lk(state_->mu);
  state_->tables[table].push_back(std::move(parsed));
}

// Leaves out the byte bounds, so a test can hold a row that the checks would now refuse. If a row
// with the same "id" exists, the given fields are laid over it and its other fields stay; a row
// without "id" is appended.
void FakeBackend::put_row_from_before_bounds(const std::string& table, const std::string& row) {
  json parsed = json::parse(row);
  std::lock_guard lk(state_->mu);
  auto& rows = state_->tables[table];
  const auto same = std::find_if(rows.begin(), rows.end(), [&](const json& r) {
    return parsed.contains("id") && r.value("id", json()) == parsed["id"];
  });
  if (same == rows.end())
    rows.push_back(std::move(parsed));
  else
    same->update(parsed);
}

bool FakeBackend::user_exists(const std::string& id) const {
  std::lock_guard lk(state_->mu);
  return std::any_of(state_->users.begin(), state_->users.end(), [&](const auto& u) { return u.id == id; });
}

// Both checks are needed: deleting an account removes the user but leaves the access token in the
// map.
bool FakeBackend::session_valid(const std::string& access_token) const {
  std::lock_guard lk(state_->mu);
  auto it = state_->access.find(access_token);
  return it != state_->access.end() &&
         std::any_of(state_->users.begin(), state_->users.end(), [&](const auto& u) { return u.id == it->second; });
}

// A session without a sign-in and without a refresh token. Sharing `serial` with the sign-in route
// keeps the two from giving out the same token.
std::string FakeBackend::access_token_for(const std::string& user_id) {
  std::lock_guard lk(state_->mu);
  const std::string token = "access-" + std::to_string(++state_->serial);
  state_->access[token] = user_id;
  return token;
}

// Changes the lifetime reported by later sign-ins and refreshes. Nothing here expires with time,
// so a test that wants a refusal ends the session instead.
void FakeBackend::set_expires_in(std::int64_t seconds) {
  std::lock_guard lk(state_->mu);
  state_->expires_in = seconds;
}

void FakeBackend::end_sessions(const std::string& user_id) {
  std::lock_guard lk(state_->mu);
  end_sessions_locked(*state_, user_id);
}

// Access tokens go on working; the next attempt to refresh is what fails.
void FakeBackend::revoke_refresh_tokens() {
  std::lock_guard lk(state_->mu);
  state_->refresh.clear();
}

// Queues `count` copies for the path, whatever the method. A count of zero adds nothing.
void FakeBackend::inject(const std::string& path, Reply reply, int count) {
  std::lock_guard lk(state_->mu);
  for (int i = 0; i < count; ++i) state_->injected[path].push_back(reply);
}

// The method and the path are joined by one space, and answer() must build the key in the same
// way.
void FakeBackend::inject(const std::string& method, const std::string& path, Reply reply, int count) {
  std::lock_guard lk(state_->mu);
  for (int i = 0; i < count; ++i) state_->injected_by_method[method + " " + path].push_back(reply);
}

// Returns copies as JSON text, so the caller can read them without the lock. An unknown table
// gives an empty list and is not created.
std::vector<std::string> FakeBackend::rows(const std::string& table) const {
  std::lock_guard lk(state_->mu);
  std::vector<std::string> out;
  if (auto it = state_->tables.find(table); it != state_->tables.end())
    for (const auto& r : it->second) out.push_back(r.dump());
  return out;
}

// Applies to one request. A second call before that request replaces the delay and does not add to
// it.
void FakeBackend::delay_next(const std::string& method, const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lk(state_->mu);
  state_->delays[method + " " + path] = delay;
}

Reply FakeBackend::answer(const RecordedRequest& req) {
  State& s = *state_;
  // A unique_lock, because the delay below has to let go of it for a while.
  std::unique_lock lk(s.mu);
  if (auto it = s.delays.find(req.method + " " + req.path); it != s.delays.end()) {
    // The delay is copied and its entry erased before sleeping, so a second request to the same
    // path is not held up. Sleeping without the lock lets other requests overtake this one, which
    // is how a test gets replies out of order.
    const auto delay = it->second;
    s.delays.erase(it);
    lk.unlock();
    std::this_thread::sleep_for(delay);
    lk.lock();
  }
  // Injected replies come before the API key and session checks, so they reach any caller. Those
  // set by path alone are used up before those set by method and path.
  if (auto it = s.injected.find(req.path); it != s.injected.end() && !it->second.empty()) {
    Reply r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
  }
  if (auto it = s.injected_by_method.find(req.method + " " + req.path);
      it != s.injected_by_method.end() && !it->second.empty()) {
    Reply r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
  }
  // A missing header is an empty optional, which differs from the key and is refused as well.
  if (req.header("apikey") != std::optional<std::string>(kAnonKey))
    return error_reply(401, {{"message", "Invalid API key"}});

  // Opens a session: a new access and refresh token with the same number, both pointing to the
  // user's id.
  auto issue = [&](const State::User& u) {
    const std::string n = std::to_string(++s.serial);
    const std::string at = "access-" + n, rt = "refresh-" + n;
    s.access[at] = u.id;
    s.refresh[rt] = u.id;
    json body = {
        {"access_token", at},
        {"refresh_token", rt},
        {"token_type", "bearer"},
        {"expires_in", s.expires_in},
        {"expires_at", 12345},
        {"provider_token", nullptr},
        {"user", {{"id", u.id}, {"email", u.email}, {"aud", "authenticated"}, {"user_metadata", json::object()}}}};
    return Reply::json(body.dump());
  };
  // The pointer leads into `users`, so it holds until that vector changes.
  auto find_user = [&](const std::string& id) -> const State::User* {
    for (const auto& u : s.users)
      if (u.id == id) return &u;
    return nullptr;
  };
  // The signed-in user's id, or none when the token is missing, unknown or belongs to a deleted
  // user. It is a copy, so it outlives the removal of the user during account deletion.
  auto caller = [&]() -> std::optional<std::string> {
    auto tok = bearer(req);
    if (!tok) return std::nullopt;
    auto it = s.access.find(*tok);
    if (it == s.access.end() || !find_user(it->second)) return std::nullopt;
    return it->second;
  };
  // Parsing without exceptions turns malformed JSON into a discarded value, which then fails the
  // is_object tests. An empty body becomes null for the same reason.
  const json body = json::parse(req.body.empty() ? "null" : req.body, nullptr, false);
  auto is_admin = [&](const std::string& uid) {
    for (const auto& p : s.tables["profiles"])
      if (p.value("id", "") == uid) return p.value("role", "") == "admin";
    return false;
  };
  // The audit entry of an administrator's change, written with the change.
  auto audit = [&](const std::string& actor, const std::string& action, json target_user, json target_account,
                   json details) {
    s.tables["admin_audit_log"].push_back({{"id", static_cast<std::int64_t>(++s.serial)},
                                           {"actor_id", actor},
                                           {"action", action},
                                           {"target_user_id", target_user},
                                           {"target_account_id", target_account},
                                           {"details", details},
                                           {"at", "2026-05-06T10:00:00Z"}});
  };
  // 42501 is PostgreSQL's code for insufficient privilege.
  auto refused = [] { return error_reply(403, {{"message", "not an administrator"}, {"code", "42501"}}); };

  if (req.method == "POST" && req.path == "/auth/v1/token") {
    const auto grant = req.param("grant_type").value_or("");
    if (grant == "password") {
      if (!body.is_object()) return error_reply(400, {{"error", "invalid_request"}});
      for (const auto& u : s.users)
        if (body.value("email", "") == u.email && body.value("password", "") == u.password) return issue(u);
      return error_reply(400, {{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}});
    }
    if (grant == "refresh_token") {
      // A refresh token works once: it is erased and a new pair is issued, so sending it again
      // ends in the 400 below. A token whose user was deleted gets the same answer as an unknown
      // one.
      const std::string rt = body.is_object() ? body.value("refresh_token", "") : "";
      auto it = s.refresh.find(rt);
      const State::User* u = it == s.refresh.end() ? nullptr : find_user(it->second);
      if (!u)
        return error_reply(
            400, {{"error", "invalid_grant"}, {"error_description", "Invalid Refresh Token: Refresh Token Not Found"}});
      s.refresh.erase(it);
      return issue(*u);
    }
    return error_reply(400, {{"error", "unsupported_grant_type"}});
  }
  if (req.method == "POST" && req.path == "/auth/v1/recover") {
    // The reply is the same whether or not the address belongs to a user.
    if (!body.is_object() || !body.contains("email")) return error_reply(422, {{"msg", "email missing"}});
    return Reply::json("{}");
  }
  if (req.method == "POST" && req.path == "/auth/v1/logout") {
    // The token is forgotten and not put among the ended ones, so later use of it meets the "JWT
    // expired" reply.
    if (auto tok = bearer(req)) s.access.erase(*tok);
    return Reply::json("", 204);
  }
  // A token of an ended session, as the service refuses it.
  if (auto tok = bearer(req); tok && s.ended.contains(*tok) &&
                              (req.path.rfind("/rest/v1/", 0) == 0 || req.path.rfind("/functions/v1/", 0) == 0))
    return error_reply(
        401,
        {{"code", "PGRST301"}, {"details", nullptr}, {"hint", nullptr}, {"message", "invalid JWT: session has ended"}});
  // Worked out after the ended-session check, since an ended token is no longer in `access` and
  // would look like an unknown one.
  const auto uid = caller();
  // The session's user: how a relay checks the token a signed-in terminal hands it.
  if (req.method == "GET" && req.path == "/auth/v1/user") {
    const State::User* u = uid ? find_user(*uid) : nullptr;
    if (!u) return error_reply(401, {{"msg", "invalid JWT: unable to parse or verify signature"}});
    return Reply::json(json{{"id", u->id}, {"email", u->email}, {"aud", "authenticated"}}.dump());
  }
  if (req.method == "POST" && req.path == "/functions/v1/delete-account") {
    if (!uid) return error_reply(401, {{"error", "not signed in"}});
    // Goes through all tables by their owner column; for "profiles" that is the row's own id. The
    // user's tokens stay in the map, but caller() refuses them once the user is gone.
    for (auto& [table, rows] : s.tables) {
      const std::string col = owner_column(table);
      std::erase_if(rows, [&](const json& r) { return r.value(col, "") == *uid; });
    }
    std::erase_if(s.users, [&](const auto& u) { return u.id == *uid; });
    return Reply::json("{\"deleted\":true}");
  }
  if (req.method == "POST" && req.path == "/functions/v1/admin-force-signout") {
    // The checks run from 401 through 403 to 404, so someone without the role does not learn
    // whether the target exists.
    if (!uid) return error_reply(401, {{"error", "not signed in"}});
    if (!is_admin(*uid)) return refused();
    const std::string target = body.is_object() ? body.value("user_id", "") : "";
    if (!find_user(target)) return error_reply(404, {{"error", "no such user"}});
    // The lock is already held here, so the public end_sessions would deadlock.
    end_sessions_locked(s, target);
    audit(*uid, "force_signout", target, nullptr, json::object());
    return Reply::json("", 204);
  }
  constexpr std::string_view kRest = "/rest/v1/";
  if (req.path.rfind(kRest, 0) == 0) {
    if (!uid) return error_reply(401, {{"message", "JWT expired"}, {"code", "PGRST301"}});
    // For a procedure this is "rpc/" and its name, which the branches below compare whole.
    const std::string table = req.path.substr(kRest.size());
    if (auto refusal = schema_refusal(req, table, body)) return *refusal;
    if (table.rfind("rpc/", 0) == 0) {
      if (table == "rpc/log_admin_action" && body.is_object()) {
        json row = body;
        // Set from the session after the body is copied, so a "user_id" sent by the client is
        // overwritten.
        row["user_id"] = *uid;
        s.tables["admin_audit_log"].push_back(row);
        return Reply::json("null");
      }
      if (table == "rpc/create_alert_with_channels" && body.is_object() && body.contains("alert_row")) {
        // The alert and its links are stored under one hold of the lock. The row must name the
        // caller as its user; unlike a plain insert, a missing "user_id" is refused and not filled
        // in.
        json row = body["alert_row"];
        if (!row.is_object() || row.value("user_id", "") != *uid)
          return error_reply(403, {{"message", "new row violates row-level security policy"}});
        // schema_refusal leaves procedures after checking their name, so the alert's byte bounds
        // are tested here, before anything is stored.
        if (auto refusal = byte_bound_refusal("alerts", row)) return *refusal;
        s.tables["alerts"].push_back(row);
        for (const auto& c : body.value("channel_ids", json::array()))
          s.tables["alert_channels"].push_back(
              {{"alert_id", row.value("id", "")}, {"channel_id", c}, {"user_id", *uid}});
        return Reply::json("null");
      }
      if (table == "rpc/resolve_flat_commission" && body.is_object()) {
        // The fee an administrator set for the caller's own account and that asset class.
        const json account = body.value("p_account_id", json());
        // For someone else's account the reply is an empty list and not an error, the same as for
        // an account without an override.
        const bool owns = std::any_of(s.tables["accounts"].begin(), s.tables["accounts"].end(), [&](const json& a) {
          return a.value("id", json()) == account && a.value("user_id", "") == *uid;
        });
        json out = json::array();
        if (owns)
          for (const auto& r : s.tables["account_commission_overrides"])
            if (r.value("account_id", json()) == account && r.value("asset_class", json()) == body["p_asset_class"])
              out.push_back(
                  {{"flat_usd", r.value("flat_usd", json())}, {"charge_mode", r.value("charge_mode", json())}});
        return Reply::json(out.dump());
      }
      if (table == "rpc/admin_set_suspended" || table == "rpc/admin_list_user_activity") {
        // One check covers both procedures, so neither is reachable without the role.
        if (!is_admin(*uid)) return refused();
        if (table == "rpc/admin_list_user_activity") {
          json out = json::array();
          for (const auto& u : s.users) {
            // Counted from the stored trades on each call, so rows added by a test show up at
            // once.
            const auto trades = std::count_if(s.tables["closed_trades"].begin(), s.tables["closed_trades"].end(),
                                              [&](const json& r) { return r.value("user_id", "") == u.id; });
            out.push_back(
                {{"user_id", u.id}, {"last_sign_in_at", nullptr}, {"trades_count", trades}, {"scripts_count", 0}});
          }
          return Reply::json(out.dump());
        }
        const std::string target = body.is_object() ? body.value("p_target_user_id", "") : "";
        // The loop returns at the first matching profile. Reaching its end means that no such user
        // exists, and nothing has been written.
        for (auto& p : s.tables["profiles"]) {
          if (p.value("id", "") != target) continue;
          p["suspended"] = body.value("p_suspended", false);
          audit(*uid, "set_suspended", target, nullptr,
                {{"suspended", p["suspended"]}, {"reason", body.value("p_reason", json())}});
          return Reply::json("null");
        }
        return error_reply(404, {{"message", "no such user"}});
      }
      // Reached by a procedure that the schema has but that has no branch above, or whose branch
      // did not accept the body.
      return error_reply(404, {{"message", "function not found"}});
    }
    // The administrative tables: administrators read and change every row, others none.
    const bool admin_table = table == "admin_audit_log" || table == "account_commission_overrides";
    // An administrator's own rows are made and removed as anyone's (the owner policies).
    const bool admin_reach = (table == "profiles" || table == "accounts") && is_admin(*uid) &&
                             (req.method == "GET" || req.method == "PATCH");
    if (admin_table || admin_reach) {
      // Matters for the administrative tables, as admin_reach already includes the role. Reading
      // gives an empty list, as if the rows were hidden, while writing is refused openly.
      if (!is_admin(*uid)) {
        if (req.method == "GET") return Reply::json("[]");
        return refused();
      }
      auto& all = s.tables[table];
      auto matches = [&](const json& r) { return row_matches(r, req.query_params); };
      if (req.method == "GET") {
        json out = json::array();
        for (const auto& r : all)
          if (matches(r)) out.push_back(r);
        return Reply::json(out.dump());
      }
      if (req.method == "PATCH") {
        for (auto& r : all) {
          if (!matches(r)) continue;
          // Must come before the update, since afterwards the two roles would be equal. Sending
          // the role a user already has leaves no audit entry.
          if (table == "profiles" && body.contains("role") && body["role"] != r["role"])
            audit(*uid, "set_role", r["id"], nullptr, {{"new_role", body["role"]}});
          // Fields in the body replace those of the row and the rest stay. For accounts the audit
          // entry follows the update, so it records the new terms.
          r.update(body);
          if (table == "accounts")
            audit(*uid, "set_broker_terms", nullptr, r["id"],
                  {{"taker_bps", r.value("commission_taker_bps", json())},
                   {"maker_bps", r.value("commission_maker_bps", json())},
                   {"leverage", r.value("leverage", json())},
                   {"position_mode", r.value("position_mode", json())}});
        }
        return Reply::json("", 204);
      }
      if (req.method == "POST" && table == "account_commission_overrides" && body.is_object()) {
        // Zero is a number and so a valid fee; null is refused.
        if (!body["flat_usd"].is_number()) return error_reply(400, {{"message", "null value in column \"flat_usd\""}});
        // Account and asset class together are the key, so setting a fee twice leaves one row with
        // the later values.
        auto same = std::find_if(all.begin(), all.end(), [&](const json& r) {
          return r["account_id"] == body["account_id"] && r["asset_class"] == body["asset_class"];
        });
        if (same != all.end())
          same->update(body);
        else
          all.push_back(body);
        audit(*uid, "set_account_commission", nullptr, body["account_id"],
              {{"asset_class", body["asset_class"]},
               {"flat_usd", body["flat_usd"]},
               {"charge_mode", body["charge_mode"]}});
        return Reply::json("", 201);
      }
      // What is left for an administrator here, such as DELETE or a POST to the audit log, is
      // refused too.
      return refused();
    }
    // The script servers' heartbeats: every signed-in user reads them all, nobody writes.
    if (table == "vps_health") {
      if (req.method != "GET") return error_reply(403, {{"message", "permission denied for table vps_health"}});
      json out = json::array();
      for (const auto& r : s.tables[table])
        if (row_matches(r, req.query_params)) out.push_back(r);
      order_and_limit(out, req.query_params);
      return Reply::json(out.dump());
    }
    if (is_server_owner_table(table) && req.method != "GET") {
      // Exactly one field may be sent: {"enabled": false} goes on to the PATCH code below, while
      // the same body with a second field is refused.
      const bool only_enabled = table == "webhook_secrets" && req.method == "PATCH" && body.is_object() &&
                                body.size() == 1 && body.contains("enabled");
      if (!only_enabled) return error_reply(403, {{"message", "permission denied for table " + table}});
    }
    const std::string col = owner_column(table);
    auto& rows = s.tables[table];
    // The owner test is joined to the query's filters, so other users' rows are passed over
    // without an error. PATCH and DELETE use this same test, which confines them to the caller's
    // rows.
    auto mine = [&](const json& r) { return r.value(col, "") == *uid && row_matches(r, req.query_params); };
    if (req.method == "GET") {
      // Widens reading alone: a public script row is visible to others, but changing it still goes
      // through `mine`.
      auto readable = [&](const json& r) {
        if (is_script_table(table) && r.value("visibility", "") == "public") return row_matches(r, req.query_params);
        return mine(r);
      };
      json out = json::array();
      for (const auto& r : rows)
        if (readable(r)) out.push_back(r);
      if (!is_owner_table(table)) {
        order_and_limit(out, req.query_params);
      } else {
        // Newest first when asked; the columns named by "select" only; "limit" honoured.
        if (req.param("order").value_or("").find(".desc") != std::string::npos)
          std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
            // Compares the millisecond stamps as numbers; a row without one counts as 0 and comes
            // last.
            return a.value("updated_at", std::int64_t{0}) > b.value("updated_at", std::int64_t{0});
          });
        if (auto limit = req.param("limit"); limit && out.size() > std::stoul(*limit))
          out.erase(out.begin() + std::stol(*limit), out.end());
        // Comes after the sort, which reads "updated_at", a column that the select may leave out.
        if (auto select = req.param("select"); select && *select != "*") {
          std::vector<std::string> cols;
          for (std::size_t at = 0; at <= select->size();) {
            const std::size_t end = std::min(select->find(',', at), select->size());
            cols.push_back(select->substr(at, end - at));
            at = end + 1;
          }
          for (json& r : out) {
            json picked = json::object();
            // A column that the row lacks is left out of the result and not returned as null.
            for (const auto& c : cols)
              if (r.contains(c)) picked[c] = r[c];
            r = std::move(picked);
          }
        }
      }
      return Reply::json(out.dump());
    }
    if (req.method == "POST") {
      // Without this preference a second row with the same key is a conflict; with it the row is
      // merged.
      const bool merge = req.header("Prefer").value_or("").find("merge-duplicates") != std::string::npos;
      const bool representation = req.header("Prefer").value_or("").find("return=representation") != std::string::npos;
      json stored = json::array();
      const json list = body.is_array() ? body : json::array({body});
      // Taken by value, since owner, key and timestamps are filled in before it is stored.
      for (json row : list) {
        if (!row.is_object()) return error_reply(400, {{"message", "bad row"}});
        // A missing owner becomes the caller, and one that names somebody else is refused on the
        // next line.
        if (!row.contains(col)) row[col] = *uid;
        if (row[col] != *uid) return error_reply(403, {{"message", "new row violates row-level security policy"}});
        // A star's key is its owner and script.
        if (table == "script_stars" && !row.contains("id"))
          row["id"] = row[col].dump() + ":" + row.value("script_id", json()).dump();
        // The settings row is keyed by its owner; every other table by "id".
        const std::string key = table == "user_settings" ? col : "id";
        if (!row.contains(key)) {
          // A UUID, as the tables' defaults make.
          const std::string n = std::to_string(++s.serial);
          // Serial 42 gives a last group of ten zeros and 42. The min keeps the unsigned
          // subtraction from wrapping if the number outgrows twelve digits.
          row[key] = "10000000-0000-4000-8000-" + std::string(12 - std::min<std::size_t>(n.size(), 12), '0') + n;
        }
        // Overwrites a stamp sent by the client. The growing serial makes a later write newer,
        // even within the same millisecond of real time.
        if (is_script_table(table)) row["updated_at"] = static_cast<std::int64_t>(1'700'000'000'000 + ++s.serial);
        // Looks through the rows of all users, so a key that is taken by somebody else is found
        // too.
        auto same =
            std::find_if(rows.begin(), rows.end(), [&](const json& r) { return r.value(key, json()) == row[key]; });
        if (same != rows.end()) {
          if (!merge) return error_reply(409, {{"message", "duplicate key value violates unique constraint"}});
          // An upsert never takes over another user's row.
          if ((*same)[col] != *uid)
            return error_reply(403, {{"message", "new row violates row-level security policy (USING expression)"}});
          // Copied before the merge, because the change notice carries the row as it was and as it
          // became.
          const json old = *same;
          same->update(row);
          stored.push_back(*same);
          s.record_change({table, "UPDATE", *uid, same->dump(), old.dump()});
        } else {
          // Tables fill their creation time; each insert gets a later one than the last.
          if (!row.contains("created_at")) {
            // The serial counts as seconds here: serial 5 gives 1'700'000'005. The text has a
            // fixed width, so sorting it as text is sorting by time.
            const auto second = 1'700'000'000 + static_cast<std::int64_t>(++s.serial);
            const std::time_t t = static_cast<std::time_t>(second);
            std::tm tm{};
            ::gmtime_r(&t, &tm);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
            row["created_at"] = text;
          }
          // Scripts start out private, so others cannot read them until "visibility" is "public".
          if (is_script_table(table) && !row.contains("visibility")) row["visibility"] = "private";
          if (table == "custom_alerts" && !row.contains("enabled")) row["enabled"] = false;
          rows.push_back(row);
          stored.push_back(row);
          s.record_change({table, "INSERT", *uid, row.dump(), "null"});
          // Merging into an existing fire does not come here, so it sends nothing. The queue is
          // emptied by the constructor's handler after the lock is released.
          if (table == "alert_fires" && s.deliver_fires) queue_fire_deliveries(s, row, *uid);
        }
      }
      return Reply::json(representation ? stored.dump() : "", 201);
    }
    if (req.method == "PATCH") {
      // An administrator's PATCH of profiles was answered further up, so this meets ordinary
      // users, who may change their other profile fields.
      if (table == "profiles" && body.is_object() && (body.contains("role") || body.contains("suspended")))
        return error_reply(403, {{"message", "only an administrator can change a role"}, {"code", "42501"}});
      for (auto& r : rows)
        if (mine(r)) {
          const json old = r;
          r.update(body);
          // Set after the update, so a stamp in the body does not win.
          if (is_script_table(table)) r["updated_at"] = static_cast<std::int64_t>(1'700'000'000'000 + ++s.serial);
          s.record_change({table, "UPDATE", *uid, r.dump(), old.dump()});
        }
      // The same reply goes out when no row matched.
      return Reply::json("", 204);
    }
    if (req.method == "DELETE") {
      // Notices are sent first, since the rows are gone after the erase. Both steps use `mine`, so
      // they cover the same rows.
      for (const auto& r : rows)
        if (mine(r)) s.record_change({table, "DELETE", *uid, "null", r.dump()});
      std::erase_if(rows, mine);
      return Reply::json("", 204);
    }
  }
  return error_reply(404, {{"message", "not found"}});
}

// Replaces the earlier callback, and an empty function turns notices off. Notices come from users'
// own inserts, updates and deletes on the table routes; put_row, the procedures, an
// administrator's changes and account deletion send none.
void FakeBackend::on_row_change(std::function<void(const RowChange&)> fn) {
  std::lock_guard lk(state_->mu);
  state_->on_change = std::move(fn);
}

}  // namespace korvane::testing
