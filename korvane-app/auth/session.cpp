#include "korvane-app/auth/session.h"

#include <fcntl.h>
#include <spdlog/logger.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "korvane-app/platform/credential_store.h"
#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) log->warn("session file {}: {}", path.string(), std::strerror(errno));
    return std::nullopt;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    log->warn("session file {} is not a regular file; ignored", path.string());
    return std::nullopt;
  }
  if (st.st_size > static_cast<off_t>(kSessionFileMaxBytes)) {
    log->warn("session file {} is {} bytes, more than {}; ignored", path.string(), st.st_size, kSessionFileMaxBytes);
    return std::nullopt;
  }
  if ((st.st_mode & 077) != 0) {
    if (::fchmod(fd, 0600) != 0) {
      log->warn("session file {} is readable by other users and cannot be made private ({}); ignored", path.string(),
                std::strerror(errno));
      return std::nullopt;
    }
    log->warn("session file {} was readable by other users; made private (0600)", path.string());
  }
  // Read at most one byte past the limit: the file may grow after the size check.
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kSessionFileMaxBytes) {
      log->warn("session file {} is more than {} bytes; ignored", path.string(), kSessionFileMaxBytes);
      return std::nullopt;
    }
  }
  return text;
}

// Missing folders of the session file's path, the last one (which holds only our files)
// private to this user whatever the umask.
void make_session_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
}

// Whole-file replace through a temporary in the same folder, created 0600 so the tokens are
// never readable by others, not even for a moment (the kit's writer makes files readable by
// all). The temporary is named per process and call, as the kit's is: two terminals (or two
// tasks) saving at once never write into one file or rename the other's away.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path, const std::string& text) {
  static std::atomic<std::uint64_t> serial{0};
  const std::filesystem::path tmp =
      path.string() + "." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1)) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(why);
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return std::unexpected(why);
  }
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

std::optional<AuthSession> load_session(const SessionStorage& storage) {
  if (keyring_enabled()) {
    if (auto opened = open_store(storage)) {
      if (auto secret = opened->store->get(); secret && *secret) {
        if (auto s = session_from_json(**secret)) return std::move(*s);
      }
    }
  }
  if (!storage.file) return std::nullopt;
  auto text = read_session_file(*storage.file);
  if (!text) return std::nullopt;
  auto s = session_from_json(*text);
  if (!s) return std::nullopt;
  return std::move(*s);
}

void save_session(const SessionStorage& storage, const AuthSession& s) {
  const auto log = kit::logger(kLogTarget);
  const std::string text = session_to_json(s);
  if (keyring_enabled()) {
    auto opened = open_store(storage);
    if (!opened) {
      log->warn("keyring entry: {}", opened.error());
    } else if (auto set = opened->store->set(text); !set) {
      log->warn("keyring set: {}", set.error());
    } else {
      // The keyring holds the tokens now: a file left by an earlier run without it would
      // keep an old refresh token in clear on disk.
      if (storage.file) {
        std::error_code ec;
        std::filesystem::remove(*storage.file, ec);
      }
      log->info("session stored in the system keyring");
      return;
    }
  }
  if (!storage.file) return;
  make_session_folder(storage.file->parent_path());
  if (auto w = write_private_file(*storage.file, text); !w) {
    log->warn("session save: file write failed: {}", w.error());
    return;
  }
  log->info("session stored in the file {} (readable by this user only)", storage.file->string());
}

void clear_session(const SessionStorage& storage) {
  if (keyring_enabled()) {
    if (auto opened = open_store(storage)) (void)opened->store->remove();
  }
  if (storage.file) {
    std::error_code ec;
    std::filesystem::remove(*storage.file, ec);
  }
}

}  // namespace korvane::auth
