/*
 * Reads the backend's channel rows into records, writes records back as request bodies, and hides
 * or checks the addresses they hold. Reading is strict: the body is parsed as JSON, each row goes
 * through one reader, and the first error ends the whole read. The address functions work on plain
 * text and share no state. The channel list lives in a ChannelsState guarded by its mutex, from
 * which the last functions copy under the lock.
 */
#include "korvane-app/alerts/notification_channel.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "korvane-core/kit/json_reader.h"

namespace korvane::alerts {

namespace {

// Both tables are indexed by the numeric value of ChannelKind, and read_channel_kind casts an
// index back to the enum. A new kind therefore needs its entry at the same position in both; a
// value past the end makes at() throw.
constexpr std::array<std::string_view, 3> kChannelKindTexts = {"discord", "telegram", "webhook"};
constexpr std::array<std::string_view, 3> kChannelKindNames = {"Discord", "Telegram", "Webhook"};

std::string_view kind_of_value(const kit::JsonValue& v) {
  switch (v.kind()) {
    case kit::JsonKind::Null:
      return "null";
    case kit::JsonKind::Bool:
      return "a boolean";
    case kit::JsonKind::UInt:
    case kit::JsonKind::Int:
    case kit::JsonKind::Float:
      return "a number";
    case kit::JsonKind::String:
      return "a string";
    case kit::JsonKind::Array:
      return "an array";
    case kit::JsonKind::Object:
      return "an object";
  }
  return "a value";
}

std::string member_error(std::size_t row, std::string_view key, std::string_view want, const kit::JsonValue& v) {
  return "row " + std::to_string(row) + ": `" + std::string(key) + "` must be " + std::string(want) + ", found " +
         std::string(kind_of_value(v));
}

// Walks the members in the order they arrive and fills a record that starts with its defaults, so
// an absent optional field simply keeps its default. The row number n serves only the error texts.
std::expected<NotificationChannel, std::string> read_channel_row(const kit::JsonValue& row, std::size_t n) {
  if (!row.is_object()) return std::unexpected("row " + std::to_string(n) + " is not an object");
  NotificationChannel c;
  bool has_id = false, has_owner = false, has_kind = false, has_name = false;
  std::vector<std::string_view> seen;
  const auto keys = row.keys();
  const auto values = row.items();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key = keys[i];
    const kit::JsonValue& v = values[i];
    static constexpr std::array<std::string_view, 11> kKnown = {"id",
                                                                "owner",
                                                                "kind",
                                                                "name",
                                                                "url",
                                                                "enabled",
                                                                "fail_streak",
                                                                "telegram_chat_id",
                                                                "headers_encrypted",
                                                                "last_delivery_at",
                                                                "last_delivery_status"};
    // Unknown members are skipped before the duplicate check, so a column added by the backend
    // doesn't break reading, and even a repeated unknown one passes.
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end()) continue;
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      return std::unexpected("row " + std::to_string(n) + ": duplicate field `" + std::string(key) + "`");
    seen.push_back(key);
    auto text = [&](std::string& out) -> std::expected<void, std::string> {
      if (!v.is_string()) return std::unexpected(member_error(n, key, "a string", v));
      out = v.as_string();
      return {};
    };
    // Null leaves the optional empty here, while the plain text reader above refuses null: a null
    // url fails the row, a null last_delivery_at doesn't.
    auto opt_text = [&](std::optional<std::string>& out) -> std::expected<void, std::string> {
      if (v.is_null()) return {};
      if (!v.is_string()) return std::unexpected(member_error(n, key, "a string or null", v));
      out = v.as_string();
      return {};
    };
    auto uuid = [&](kit::Uuid& out) -> std::expected<void, std::string> {
      if (!v.is_string()) return std::unexpected(member_error(n, key, "a UUID text", v));
      auto u = kit::Uuid::parse(v.as_string());
      if (!u) return std::unexpected("row " + std::to_string(n) + ": `" + std::string(key) + "`: " + u.error());
      out = *u;
      return {};
    };
    // Starts out as success, so the branches that return their own errors (kind, enabled,
    // fail_streak) pass the common check below without touching it.
    std::expected<void, std::string> ok;
    if (key == "id") {
      ok = uuid(c.id);
      has_id = true;
    } else if (key == "owner") {
      ok = uuid(c.owner);
      has_owner = true;
    } else if (key == "kind") {
      has_kind = true;
      std::optional<ChannelKind> k = v.is_string() ? read_channel_kind(v.as_string()) : std::nullopt;
      if (!k) return std::unexpected("row " + std::to_string(n) + ": unknown channel kind");
      c.kind = *k;
    } else if (key == "name") {
      ok = text(c.name);
      has_name = true;
    } else if (key == "url")
      ok = text(c.url);
    else if (key == "telegram_chat_id")
      ok = text(c.telegram_chat_id);
    else if (key == "headers_encrypted")
      ok = opt_text(c.headers_encrypted);
    else if (key == "last_delivery_at")
      ok = opt_text(c.last_delivery_at);
    else if (key == "last_delivery_status")
      ok = opt_text(c.last_delivery_status);
    else if (key == "enabled") {
      if (!v.is_bool()) return std::unexpected(member_error(n, key, "a boolean", v));
      c.enabled = v.as_bool();
    } else if (key == "fail_streak") {
      // The JSON value keeps signed and unsigned integers apart, so both must be handled. An
      // unsigned value above INT64_MAX, such as 9223372036854775808, is refused because the cast
      // would make it negative.
      if (v.kind() == kit::JsonKind::Int)
        c.fail_streak = v.as_i64();
      else if (v.kind() == kit::JsonKind::UInt && v.as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
        c.fail_streak = static_cast<std::int64_t>(v.as_u64());
      else
        return std::unexpected(member_error(n, key, "a 64-bit integer", v));
    }
    if (!ok) return std::unexpected(ok.error());
  }
  // Checked after the loop because members may come in any order. When several are missing, the
  // first in this list is the one reported.
  for (auto [has, key] : {std::pair{has_id, "id"}, {has_owner, "owner"}, {has_kind, "kind"}, {has_name, "name"}})
    if (!has) return std::unexpected("row " + std::to_string(n) + ": missing field `" + std::string(key) + "`");
  return c;
}

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

}  // namespace

std::string_view channel_kind_text(ChannelKind kind) { return kChannelKindTexts.at(static_cast<std::size_t>(kind)); }
std::string_view channel_kind_name(ChannelKind kind) { return kChannelKindNames.at(static_cast<std::size_t>(kind)); }

// The match is exact and case-sensitive: "discord" reads, while the display name "Discord" gives
// none.
std::optional<ChannelKind> read_channel_kind(std::string_view text) {
  for (std::size_t i = 0; i < kChannelKindTexts.size(); ++i)
    if (kChannelKindTexts[i] == text) return static_cast<ChannelKind>(i);
  return std::nullopt;
}

std::expected<std::vector<NotificationChannel>, std::string> parse_channel_rows(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_array()) return std::unexpected("expected an array of channel rows");
  std::vector<NotificationChannel> out;
  // Counts from 0, so "row 2" in an error is the third element of the array.
  std::size_t n = 0;
  for (const kit::JsonValue& row : parsed->items()) {
    auto c = read_channel_row(row, n++);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

kit::JsonValue channel_insert_row(const NotificationChannel& c) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("enabled", c.enabled);
  o.set("id", c.id.to_string());
  o.set("kind", channel_kind_text(c.kind));
  o.set("name", c.name);
  o.set("owner", c.owner.to_string());
  o.set("telegram_chat_id", c.telegram_chat_id);
  o.set("url", c.url);
  return o;
}

// Leaves out id and owner, which the insert row carries, so the body alone doesn't say which row
// it changes. The delivery results, fail_streak and headers_encrypted are in neither body.
kit::JsonValue channel_update_body(const NotificationChannel& c) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("enabled", c.enabled);
  o.set("kind", channel_kind_text(c.kind));
  o.set("name", c.name);
  o.set("telegram_chat_id", c.telegram_chat_id);
  o.set("url", c.url);
  return o;
}

std::string mask_channel_url(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    // Not an address we can read: show only that something is there.
    return url.empty() ? std::string() : std::string("…");
  }
  const std::size_t auth_start = scheme_end + 3;
  std::size_t auth_end = url.find_first_of("/?#", auth_start);
  if (auth_end == std::string_view::npos) auth_end = url.size();
  std::string_view authority = url.substr(auth_start, auth_end - auth_start);
  // Searches for the last '@', so user information that itself holds an '@' is cut off whole.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string out(url.substr(0, auth_start));
  out += authority;
  const std::string_view rest = url.substr(auth_end);
  const std::size_t q = rest.find_first_of("?#");
  const std::string_view path = rest.substr(0, q);
  if (!path.empty() && path != "/") out += "/…";
  if (q != std::string_view::npos) out += "?…";
  return out;
}

// Copies the text from left to right, each round masking whichever comes first, the own address or
// a web address. The position i marks how much of the text has been dealt with.
std::string mask_urls_in_text(std::string_view text, std::string_view own_url) {
  // The channel's own address is masked whole wherever it occurs: its secret may hold a
  // blank, a quote or a bracket, where an address found in free text is taken to end.
  const std::string own_masked = own_url.empty() ? std::string() : mask_channel_url(own_url);
  auto find_own = [&](std::size_t from) { return own_url.empty() ? std::string_view::npos : text.find(own_url, from); };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t own = find_own(i);
    const std::size_t web = std::min(text.find("http://", i), text.find("https://", i));
    if (own == std::string_view::npos && web == std::string_view::npos) break;
    // A tie goes to the own address, since it is usually found as a web address at the same spot
    // and only this branch covers its full length. With no own match, npos is larger than any web
    // position and the other branch runs.
    if (own <= web) {
      out.append(text.substr(i, own - i));
      out += own_masked;
      i = own + own_url.size();
      continue;
    }
    std::size_t end = std::min(text.find_first_of(" \t\n'\"<>()", web), own);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(i, web - i));
    out += mask_channel_url(text.substr(web, end - web));
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

bool channel_url_allowed(std::string_view url) {
  constexpr std::string_view kHttps = "https://", kHttp = "http://";
  auto host_of = [](std::string_view rest) {
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (authority.find('@') != std::string_view::npos) return std::string_view();
    // An IPv6 host holds colons itself, so it is taken up to its bracket: "[::1]:9000" gives
    // "[::1]", the form is_loopback_host compares with.
    if (authority.starts_with("[")) {
      std::size_t close = authority.find(']');
      return close == std::string_view::npos ? std::string_view() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
  };
  if (url.starts_with(kHttps)) return !host_of(url.substr(kHttps.size())).empty();
  if (url.starts_with(kHttp)) return is_loopback_host(host_of(url.substr(kHttp.size())));
  return false;
}

// Builds the body only and doesn't look at the address; channel_url_allowed is a separate call.
// Each kind gets its own member names.
kit::JsonValue channel_test_body(const NotificationChannel& c) {
  kit::JsonValue o = kit::JsonValue::object();
  switch (c.kind) {
    case ChannelKind::Discord:
      o.set("content", kChannelTestMessage);
      break;
    case ChannelKind::Telegram:
      o.set("chat_id", c.telegram_chat_id);
      o.set("disable_web_page_preview", true);
      o.set("text", kChannelTestMessage);
      break;
    case ChannelKind::Webhook:
      o.set("message", kChannelTestMessage);
      o.set("schema_version", 1);
      break;
  }
  return o;
}

std::shared_ptr<ChannelsState> new_notification_channel_store() { return std::make_shared<ChannelsState>(); }

ChannelsSnapshot snapshot(ChannelsState& state) {
  std::lock_guard lk(state.mu);
  // The values are matched to the snapshot's fields by position. loaded and busy are both bool, so
  // swapping them would still compile. The copies are finished before the lock is released.
  return {state.channels, state.status, state.test_results, state.loaded, state.busy};
}

// Ids and the loaded flag are read under one lock so that they belong together: an empty list with
// true means no channel is enabled, with false that nothing has been loaded yet.
std::pair<std::vector<kit::Uuid>, bool> enabled_channel_ids(ChannelsState& state) {
  std::lock_guard lk(state.mu);
  std::vector<kit::Uuid> ids;
  for (const NotificationChannel& c : state.channels)
    if (c.enabled) ids.push_back(c.id);
  return {std::move(ids), state.loaded};
}

}  // namespace korvane::alerts
