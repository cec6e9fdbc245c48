#include "korvane-app/platform/credential_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace korvane::platform {
namespace {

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

std::string take_error(GError* err) {
  std::string text = err && err->message ? err->message : "unknown secret service error";
  if (err) g_error_free(err);
  return text;
}

class SecretServiceEntry final : public CredentialStore {
 public:
  SecretServiceEntry(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  std::expected<std::optional<std::string>, std::string> get() override {
    GError* err = nullptr;
    gchar* secret = secret_password_lookup_sync(korvane_schema(), nullptr, &err, "service", service_.c_str(), "account",
                                                account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    if (!secret) return std::optional<std::string>{};
    std::string out(secret);
    secret_password_free(secret);
    return std::optional<std::string>{std::move(out)};
  }

  std::expected<void, std::string> set(const std::string& value) override {
    GError* err = nullptr;
    const std::string label = service_ + " (" + account_ + ")";
    const gboolean ok =
        secret_password_store_sync(korvane_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &err, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    if (!ok) return std::unexpected("the secret service refused the entry");
    return {};
  }

  std::expected<void, std::string> remove() override {
    GError* err = nullptr;
    secret_password_clear_sync(korvane_schema(), nullptr, &err, "service", service_.c_str(), "account",
                               account_.c_str(), nullptr);
    if (err) return std::unexpected(take_error(err));
    return {};
  }

 private:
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
  return std::unique_ptr<CredentialStore>(new SecretServiceEntry(std::move(service), std::move(account)));
}

}  // namespace korvane::platform
