#include "korvane-app/auth/session.h"

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "korvane-app/platform/credential_store.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-app/platform/session_bus.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/job.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"
#include "korvane-core/kit/serial_worker.h"

// The session as stored; its text (session_to_json) keeps this order.
KORVANE_ROW_FIELDS(korvane::auth::AuthUser, "AuthUser") {
  v(column("id"), row.id), v(nullable("email"), row.email), v(defaulted("user_metadata"), row.user_metadata);
}
KORVANE_ROW_FIELDS(korvane::auth::AuthSession, "AuthSession") {
  v(column("access_token"), row.access_token), v(column("refresh_token"), row.refresh_token),
      v(column("token_type"), row.token_type), v(column("expires_in"), row.expires_in),
      v(column("expires_at"), row.expires_at), v(column("user"), row.user, DecodedRow<auth::AuthUser>{});
}

namespace korvane::auth {

// What the session file's writers share: a clear counts up, and a save queued before it
// writes no file after it.
struct SessionFileGuard {
  std::mutex mutex;
  std::uint64_t clears = 0;  // under `mutex`
};

struct SessionBackground {
  // A store that answers takes milliseconds; at the end the queued calls get this long (a
  // clear needs none of it: its marker is down before it is queued).
  static constexpr std::chrono::milliseconds kExitBound{250};
  std::shared_ptr<SessionFileGuard> guard = std::make_shared<SessionFileGuard>();
  kit::SerialWorker worker{kExitBound, kit::SerialWorker::AtEnd::finish_queued, "session store"};
};

namespace {

constexpr const char* kLogTarget = "korvane_app::auth::session";
constexpr const char* kService = "korvane-terminal";
constexpr const char* kAccount = "session";

// The store a storage names: the injected one, else the system entry opened now.
struct OpenedStore {
  std::unique_ptr<platform::CredentialStore> owned;
  platform::CredentialStore* store = nullptr;
};

std::expected<OpenedStore, std::string> open_store(const SessionStorage& storage) {
  OpenedStore out;
  if (storage.store) {
    out.store = storage.store;
    return out;
  }
  auto opened = platform::open_system_credential(kService, kAccount);
  if (!opened) return std::unexpected(opened.error());
  out.owned = std::move(*opened);
  out.store = out.owned.get();
  return out;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The stored file's text, or none (with a warning saying why). A file that others can read
// is tightened to 0600 first, or refused when that fails; a file over the size limit is
// refused without being read.
std::optional<std::string> read_session_file(const std::filesystem::path& path) {
  const auto log = kit::logger(kLogTarget);
  // A link is refused: the tokens are read only from the file the terminal wrote.
  auto file = kit::ReadableFile::open(path, {.follow_links = false});
  if (!file) {
    if (file.error().kind == kit::ReadFileError::Kind::not_a_file)
      log->warn("session file {} is not a regular file; ignored", path.string());
    else if (file.error().system_error != ENOENT)
      log->warn("session file {}: {}", path.string(), std::strerror(file.error().system_error));
    return std::nullopt;
  }
  // Private first, so that a copy set aside below stays this user's alone.
  if ((file->permissions() & 077) != 0) {
    if (!file->set_permissions(0600)) {
      log->warn("session file {} is readable by other users and cannot be made private ({}); ignored", path.string(),
                std::strerror(errno));
      return std::nullopt;
    }
    log->warn("session file {} was readable by other users; made private (0600)", path.string());
  }
  // Past the limit the file is kept aside unread: the sign-in's save would replace it.
  if (file->size() > kSessionFileMaxBytes) {
    log->warn("session file {} is {} bytes, more than {}; ignored", path.string(), file->size(), kSessionFileMaxBytes);
    kit::log_set_aside(kit::move_aside(path, "oversized"), kLogTarget, "session load");
    return std::nullopt;
  }
  // The file may grow after the size check: the read stops one byte past the limit.
  auto text = file->read_rest(kSessionFileMaxBytes);
  if (!text) {
    if (text.error().kind == kit::ReadFileError::Kind::too_large) {
      log->warn("session file {} is more than {} bytes; ignored", path.string(), kSessionFileMaxBytes);
      kit::log_set_aside(kit::move_aside(path, "oversized"), kLogTarget, "session load");
    }
    return std::nullopt;
  }
  return std::move(*text);
}

// The kinds of copy read_session_file and load_session set aside.
constexpr std::string_view kSetAsideKinds[] = {"oversized", "unreadable"};

// Missing folders of the session file's path, the last one (which holds only our files)
// private to this user whatever the umask.
void make_session_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
}

// Whole-file replace, the temporary created 0600 so the tokens are never readable by others, not
// even for a moment.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path, const std::string& text) {
  // The next start would refuse it: the file on disk stays as it is.
  if (text.size() > kSessionFileMaxBytes) {
    return std::unexpected(fmt::format("the session is {} bytes, more than the {} a session file holds; {} left",
                                       text.size(), kSessionFileMaxBytes, path.string()));
  }
  auto written = kit::write_file_atomic(path, text, 0600);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

AuthSession offline_session() {
  AuthSession s;
  s.token_type = std::string(kOfflineTokenType);
  s.user.id = "offline";
  return s;
}

std::expected<AuthUser, kit::JsonError> json_decode(std::type_identity<AuthUser>, const kit::JsonValue& v,
                                                    kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct AuthUser"));
  return kit::read_row<AuthUser>(v, src);
}

std::expected<AuthSession, kit::JsonError> json_decode(std::type_identity<AuthSession>, const kit::JsonValue& v,
                                                       kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct AuthSession"));
  AuthSession s;
  if (auto ok = kit::read_row_into(s, v, src); !ok) return std::unexpected(ok.error());
  // The tokens go into request headers: a CR or LF would add headers of its own.
  for (const char* key : {"access_token", "refresh_token", "token_type"}) {
    const kit::JsonValue* field = v.find(key);
    if (field && field->is_string() && has_control_character(field->as_string()))
      return std::unexpected(kit::custom_error(*field, src, std::string(key) + " holds a control character"));
  }
  return s;
}

std::expected<AuthSession, kit::JsonError> session_from_json(std::string_view text) {
  return kit::read_json_text<AuthSession>(text);
}

std::string session_to_json(const AuthSession& s) {
  std::string out = "{\"access_token\":";
  kit::append_json_string(out, s.access_token);
  out += ",\"refresh_token\":";
  kit::append_json_string(out, s.refresh_token);
  out += ",\"token_type\":";
  kit::append_json_string(out, s.token_type);
  out += ",\"expires_in\":" + std::to_string(s.expires_in);
  out += ",\"expires_at\":" + std::to_string(s.expires_at);
  out += ",\"user\":{\"id\":";
  kit::append_json_string(out, s.user.id);
  out += ",\"email\":";
  if (s.user.email)
    kit::append_json_string(out, *s.user.email);
  else
    out += "null";
  out += ",\"user_metadata\":";
  kit::write_json(out, s.user.user_metadata);
  out += "}}";
  return out;
}

kit::JsonValue session_to_record(const AuthSession& s) { return kit::write_row(s); }

std::expected<AuthSession, kit::JsonError> session_from_record(const kit::JsonValue& v) {
  return kit::decode<AuthSession>(v, kit::JsonSource::Tree);
}

std::optional<std::filesystem::path> session_file_path() {
  auto dir = platform::roaming_app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "korvane" / "session.json";
}

SessionStorage default_session_storage() { return SessionStorage{nullptr, session_file_path()}; }

bool keyring_enabled() {
  const char* v = std::getenv("KORVANE_NO_KEYRING");
  if (!v) return true;
  const std::string_view text(v);
  return text.empty() || text == "0";
}

namespace {

// The storage as its background thread uses it.
SessionStorage in_place(const SessionStorage& storage) { return SessionStorage{storage.store, storage.file, nullptr}; }

// A credential store the entry may be in: one was given, or the bus is there (or went silent
// during a call, which may still land).
bool store_may_hold_entry(const SessionStorage& storage) {
  return storage.store != nullptr || platform::session_bus_reachable() || platform::session_bus_off();
}

// The text stored: in the credential store, else in the file. With a guard, a clear made after
// the save was asked for wins: no file is written and the clear's marker stays.
void save_text(const SessionStorage& storage, const std::string& text, SessionFileGuard* guard,
               std::uint64_t clears_before) {
  const auto log = kit::logger(kLogTarget);
  std::unique_lock<std::mutex> lock;
  const auto still_current = [&] {
    if (guard == nullptr) return true;
    lock = std::unique_lock(guard->mutex);
    return guard->clears == clears_before;
  };
  if (keyring_enabled()) {
    auto opened = open_store(storage);
    if (!opened) {
      log->warn("keyring entry: {}", opened.error());
    } else if (auto set = opened->store->set(text); !set) {
      log->warn("keyring set: {}", set.error());
    } else {
      if (!still_current()) return;
      // The keyring holds the tokens now: a file left by an earlier run without it would
      // keep an old refresh token in clear on disk; the entry is no cleared session's.
      std::error_code ec;
      if (storage.file) std::filesystem::remove(*storage.file, ec);
      if (auto marker = cleared_marker_path(storage)) std::filesystem::remove(*marker, ec);
      log->info("session stored in the system keyring");
      return;
    }
  }
  if (!storage.file || !still_current()) return;
  make_session_folder(storage.file->parent_path());
  if (auto w = write_private_file(*storage.file, text); !w) {
    log->warn("session save: file write failed: {}", w.error());
    return;
  }
  log->info("session stored in the file {} (readable by this user only)", storage.file->string());
}

// The credential store's entry removed; once it is confirmed gone (and no later clear
// counts on the marker), the marker goes too.
void remove_entry(const SessionStorage& storage, SessionFileGuard* guard, std::uint64_t clears) {
  auto opened = open_store(storage);
  if (!opened || !opened->store->remove()) return;
  const auto marker = cleared_marker_path(storage);
  if (!marker) return;
  std::unique_lock<std::mutex> lock;
  if (guard != nullptr) {
    lock = std::unique_lock(guard->mutex);
    if (guard->clears != clears) return;
  }
  std::error_code ec;
  std::filesystem::remove(*marker, ec);
}

}  // namespace

std::optional<std::filesystem::path> cleared_marker_path(const SessionStorage& storage) {
  if (!storage.file) return std::nullopt;
  return storage.file->parent_path() / "session.cleared";
}

std::optional<AuthSession> load_session(const SessionStorage& storage) {
  if (keyring_enabled()) {
    const auto marker = cleared_marker_path(storage);
    std::error_code ec;
    if (marker && std::filesystem::exists(*marker, ec)) {
      // The entry may hold a cleared session: it goes now if the store answers, and is never
      // loaded.
      remove_entry(storage, nullptr, 0);
    } else if (auto opened = open_store(storage)) {
      if (auto secret = opened->store->get(); secret && *secret) {
        if (auto s = session_from_json(**secret)) return std::move(*s);
      }
    }
  }
  if (!storage.file) return std::nullopt;
  auto text = read_session_file(*storage.file);
  if (!text) return std::nullopt;
  auto s = session_from_json(*text);
  if (!s) {
    // Kept from the sign-in's save, which would replace it; private as the file was.
    kit::logger(kLogTarget)->warn("session file {} does not read: {}", storage.file->string(), s.error().to_string());
    kit::log_set_aside(kit::move_aside(*storage.file, "unreadable"), kLogTarget, "session load");
    return std::nullopt;
  }
  return std::move(*s);
}

void save_session(const SessionStorage& storage, const AuthSession& s) {
  std::string text = session_to_json(s);
  if (!storage.background || !keyring_enabled()) {
    save_text(storage, text, nullptr, 0);
    return;
  }
  const std::shared_ptr<SessionFileGuard> guard = storage.background->guard;
  std::uint64_t clears = 0;
  {
    std::lock_guard lock(guard->mutex);
    clears = guard->clears;
  }
  storage.background->worker.post([storage = in_place(storage), text = std::move(text), guard,
                                   clears](std::stop_token) { save_text(storage, text, guard.get(), clears); });
}

void clear_session(const SessionStorage& storage) {
  const bool keyring = keyring_enabled();
  const std::shared_ptr<SessionFileGuard> guard =
      storage.background ? storage.background->guard : std::make_shared<SessionFileGuard>();
  std::uint64_t clears = 0;
  {
    std::lock_guard lock(guard->mutex);
    clears = ++guard->clears;
    // Until the store confirms the entry is gone, nothing loads it: a store that never
    // answers the removal leaves no session for the next start.
    if (auto marker = cleared_marker_path(storage); marker && keyring && store_may_hold_entry(storage)) {
      make_session_folder(marker->parent_path());
      if (auto w = write_private_file(*marker, ""); !w)
        kit::logger(kLogTarget)->warn("session clear: cannot note the cleared keyring entry: {}", w.error());
    }
    if (storage.file) {
      std::error_code ec;
      std::filesystem::remove(*storage.file, ec);
      for (std::string_view kind : kSetAsideKinds) kit::prune_set_aside(*storage.file, kind, {}, 0);
    }
  }
  if (!keyring) return;
  if (!storage.background) {
    remove_entry(storage, guard.get(), clears);
    return;
  }
  storage.background->worker.post(
      [storage = in_place(storage), guard, clears](std::stop_token) { remove_entry(storage, guard.get(), clears); });
}

SessionStorage in_background(SessionStorage storage) {
  storage.background = std::make_shared<SessionBackground>();
  return storage;
}

std::optional<kit::Job<std::optional<AuthSession>>> load_session_in_background(const SessionStorage& storage) {
  if (!storage.background || !keyring_enabled() || (storage.store == nullptr && !platform::session_bus_reachable()))
    return std::nullopt;
  auto [job, reporter] = kit::start_job<std::optional<AuthSession>>();
  storage.background->worker.post([storage = in_place(storage), reporter = std::move(reporter)](
                                      std::stop_token) mutable { reporter.send(load_session(storage)); });
  return std::move(job);
}

}  // namespace korvane::auth
