#pragma once
// The signed-in session: the tokens of the backend's auth service and the user they belong
// to, its one JSON form (token-grant replies and the stored copy), and where the stored copy
// lives between runs: the system credential store, else "session.json" (mode 0600).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::platform {
class CredentialStore;
}
namespace korvane::kit {
template <class T>
class Job;
}

namespace korvane::auth {

struct AuthUser {
  std::string id;
  std::optional<std::string> email;
  kit::JsonValue user_metadata;  // null when absent

  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

struct AuthSession {
  std::string access_token;
  std::string refresh_token;
  std::string token_type;
  std::int64_t expires_in = 0;
  std::int64_t expires_at = 0;
  AuthUser user;

  friend bool operator==(const AuthSession&, const AuthSession&) = default;
};

inline constexpr std::string_view kOfflineTokenType = "offline";

// The stand-in session of "Continue offline (read-only)": no tokens, never refreshed, no
// cloud loads.
AuthSession offline_session();
inline bool is_offline(const AuthSession& s) { return s.token_type == kOfflineTokenType; }

std::expected<AuthUser, kit::JsonError> json_decode(std::type_identity<AuthUser>, const kit::JsonValue& v,
                                                    kit::JsonSource src);
std::expected<AuthSession, kit::JsonError> json_decode(std::type_identity<AuthSession>, const kit::JsonValue& v,
                                                       kit::JsonSource src);

// Strict read of the JSON text: all six keys required, repeated keys refused, the two
// numbers whole, no control characters in the tokens; unknown keys ignored.
std::expected<AuthSession, kit::JsonError> session_from_json(std::string_view text);
// Compact JSON with the keys in declaration order; only the nine kept values.
std::string session_to_json(const AuthSession& s);
// The session as a value tree (what background events carry), and back.
kit::JsonValue session_to_record(const AuthSession& s);
std::expected<AuthSession, kit::JsonError> session_from_record(const kit::JsonValue& v);

// A stored session file larger than this is refused unread (kept aside as
// "session.json.oversized-<unix ms>") and never written.
inline constexpr std::size_t kSessionFileMaxBytes = 64 * 1024;

struct SessionBackground;

// Where the stored copy lives. `store` null: the system credential store is opened on use.
struct SessionStorage {
  platform::CredentialStore* store = nullptr;
  std::optional<std::filesystem::path> file;  // none: no session file
  // Set: the credential store is asked off the calling thread, its calls in order (see
  // in_background); copies share it.
  std::shared_ptr<SessionBackground> background;
};

// "<roaming app data>/korvane/session.json", none when that folder is unknown.
std::optional<std::filesystem::path> session_file_path();
// The system store and the standard file.
SessionStorage default_session_storage();

// KORVANE_NO_KEYRING set to non-empty text other than "0" switches the credential store off.
bool keyring_enabled();

// A session file that is refused or does not read is moved aside ("session.json.oversized-" or
// ".unreadable-<unix ms>", private as the file was) before a save could replace it; a clear
// removes those copies with the file.
std::optional<AuthSession> load_session(const SessionStorage& storage);
void save_session(const SessionStorage& storage, const AuthSession& s);
void clear_session(const SessionStorage& storage);

// The storage with its credential-store calls taken off the calling thread (the GUI's): saves
// and clears return at once and run in order on a thread of their own, each store call within
// its bound. A clear removes the file at once and notes, until the store confirms the entry
// is gone, that the store's entry is not to be loaded (`cleared_marker_path`), so a clear the
// store never answers leaves nothing the next start would load. At the end what is queued is
// finished within a bound.
SessionStorage in_background(SessionStorage storage);
// The stored session read on the storage's background thread (one result, then finished);
// none when the storage has no background thread or the credential store is not in use (then
// load_session reads the file without waiting on anything).
std::optional<kit::Job<std::optional<AuthSession>>> load_session_in_background(const SessionStorage& storage);
// "session.cleared" beside the session file: present, the credential store's entry belongs to
// a session that was cleared and is never loaded.
std::optional<std::filesystem::path> cleared_marker_path(const SessionStorage& storage);

inline std::optional<AuthSession> load_session() { return load_session(default_session_storage()); }
inline void save_session(const AuthSession& s) { save_session(default_session_storage(), s); }
inline void clear_session() { clear_session(default_session_storage()); }

}  // namespace korvane::auth
