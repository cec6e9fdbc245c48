#include "korvane-app/platform/credential_store.h"
#include "korvane-app/platform/session_bus.h"

#include <libsecret/secret.h>

#include <cstdlib>

#include "korvane-core/kit/shared_library.h"

namespace korvane::platform {
namespace {

// libsecret, opened when a credential is first asked for (see kit/shared_library.h).
struct SecretLibrary {
  decltype(&::secret_password_lookup_sync) lookup = nullptr;
  decltype(&::secret_password_store_sync) store = nullptr;
  decltype(&::secret_password_clear_sync) clear = nullptr;
  decltype(&::secret_password_free) free_password = nullptr;
  decltype(&::g_error_free) error_free = nullptr;  // from GLib, which libsecret loads
};

std::expected<SecretLibrary, std::string> load_secret_library() {
  return kit::open_library_functions<SecretLibrary>({"libsecret-1.so.0"},
                                                    [](kit::SharedLibrary& lib, SecretLibrary& s) {
                                                      lib.bind(s.lookup, "secret_password_lookup_sync");
                                                      lib.bind(s.store, "secret_password_store_sync");
                                                      lib.bind(s.clear, "secret_password_clear_sync");
                                                      lib.bind(s.free_password, "secret_password_free");
                                                      lib.bind(s.error_free, "g_error_free");
                                                    });
}

std::expected<const SecretLibrary*, std::string> secret_library() {
  static const std::expected<SecretLibrary, std::string> loaded = load_secret_library();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

const SecretSchema* korvane_schema() {
  static const SecretSchema schema = {
      "org.korvane.Terminal.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

class SecretServiceEntry final : public CredentialStore {
 public:
  SecretServiceEntry(const SecretLibrary& lib, std::string service, std::string account)
      : lib_(lib), service_(std::move(service)), account_(std::move(account)) {}

  std::expected<std::optional<std::string>, std::string> get() override {
    GError* err = nullptr;
    gchar* secret =
        lib_.lookup(korvane_schema(), nullptr, &err, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    if (!secret) return std::optional<std::string>{};
    std::string out(secret);
    lib_.free_password(secret);
    return std::optional<std::string>{std::move(out)};
  }

  std::expected<void, std::string> set(const std::string& value) override {
    GError* err = nullptr;
    const std::string label = service_ + " (" + account_ + ")";
    const gboolean ok = lib_.store(korvane_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &err, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    if (!ok) return std::unexpected("the secret service refused the entry");
    return {};
  }

  std::expected<void, std::string> remove() override {
    GError* err = nullptr;
    lib_.clear(korvane_schema(), nullptr, &err, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    return {};
  }

 private:
  std::string take_error(GError* err) const {
    std::string text = err && err->message ? err->message : "unknown secret service error";
    if (err) lib_.error_free(err);
    return text;
  }

  const SecretLibrary& lib_;
  std::string service_;
  std::string account_;
};

}  // namespace

std::expected<std::unique_ptr<CredentialStore>, std::string> open_system_credential(std::string service,
                                                                                    std::string account) {
  // Without a session bus libsecret would try to auto-launch one (and wait on it); a headless
  // run has no secret service to find anyway.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return std::unexpected("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  if (session_bus_off()) return std::unexpected("no session bus (it did not answer at start)");
  auto lib = secret_library();
  if (!lib) return std::unexpected(lib.error());
  return std::unique_ptr<CredentialStore>(new SecretServiceEntry(**lib, std::move(service), std::move(account)));
}

}  // namespace korvane::platform
