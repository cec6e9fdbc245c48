/*
 * Reads, writes and deletes one secret in the desktop keyring through libsecret, which is loaded
 * at run time. Opening an entry first checks the session bus, then loads the library, and hands
 * back an object bound to one service and account pair. Its operations pack copies of their
 * strings into a closure and run it through a time-limited helper on a separate thread, so a mute
 * keyring costs the caller a bounded wait and comes back as error text.
 */
#include "korvane-app/platform/credential_store.h"
#include "korvane-app/platform/session_bus.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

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
  // Loaded once, on the first call, and a failure is kept too: if the library could not be opened,
  // later calls return the same error text without trying again. The pointer handed out points
  // into this static, so it does not depend on any entry's lifetime.
  static const std::expected<SecretLibrary, std::string> loaded = load_secret_library();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

const SecretSchema* korvane_schema() {
  // Service and account together identify an entry. Lookup, store and clear must pass these same
  // two attribute names, because the keyring finds the entry by them.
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

// Runs one keyring call on a thread of its own and waits for it within kKeyringBound. A call
// still under way then is left to end by itself (its thread holds only copies), and the bus
// counts as silent from then on, so later calls fail at once.
template <class T>
std::expected<T, std::string> within_bound(std::function<std::expected<T, std::string>()> call) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::expected<T, std::string>> result;
  };
  // Owned jointly by the waiter and the detached thread, so after a timeout the thread still has
  // somewhere to put its late result; plain locals of this function would be gone by then.
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    // The call runs before the lock is taken. Holding the mutex during it would keep the waiter
    // from returning at its time limit, since wait_for must get the mutex back first.
    auto result = call();
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  // The predicate covers spurious wake-ups and a result stored before the wait began. A timeout
  // says nothing about the outcome: a store or clear still under way may take effect after the
  // error is returned.
  if (!shared->done.wait_for(lock, kKeyringBound, [&] { return shared->result.has_value(); })) {
    const std::string why = fmt::format("the keyring did not answer within {} ms", kKeyringBound.count());
    mark_session_bus_silent(why);
    return std::unexpected(why);
  }
  return std::move(*shared->result);
}

// Consumes the error: the message is copied out before the GError is freed, so callers must not
// use err afterwards.
std::string take_error(const SecretLibrary& lib, GError* err) {
  std::string text = err && err->message ? err->message : "unknown secret service error";
  if (err) lib.error_free(err);
  return text;
}

class SecretServiceEntry final : public CredentialStore {
 public:
  SecretServiceEntry(const SecretLibrary& lib, std::string service, std::string account)
      : lib_(lib), service_(std::move(service)), account_(std::move(account)) {}

  std::expected<std::optional<std::string>, std::string> get() override {
    return within_bound<std::optional<std::string>>([&lib = lib_, service = service_, account = account_]()
                                                        -> std::expected<std::optional<std::string>, std::string> {
      GError* err = nullptr;
      gchar* secret =
          lib.lookup(korvane_schema(), nullptr, &err, "service", service.c_str(), "account", account.c_str(), nullptr);
      if (err) return std::unexpected(take_error(lib, err));
      // No error and no secret means that no such entry exists; this is a success holding an empty
      // optional, distinct from a failed lookup.
      if (!secret) return std::optional<std::string>{};
      std::string out(secret);
      lib.free_password(secret);
      return std::optional<std::string>{std::move(out)};
    });
  }

  std::expected<void, std::string> set(const std::string& value) override {
    return within_bound<void>(
        [&lib = lib_, service = service_, account = account_, value]() -> std::expected<void, std::string> {
          GError* err = nullptr;
          const std::string label = service + " (" + account + ")";
          const gboolean ok = lib.store(korvane_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                        nullptr, &err, "service", service.c_str(), "account", account.c_str(), nullptr);
          if (err) return std::unexpected(take_error(lib, err));
          if (!ok) return std::unexpected("the secret service refused the entry");
          return {};
        });
  }

  std::expected<void, std::string> remove() override {
    return within_bound<void>(
        [&lib = lib_, service = service_, account = account_]() -> std::expected<void, std::string> {
          GError* err = nullptr;
          // The returned boolean only tells whether something was deleted, so it is not checked:
          // removing an absent entry counts as success.
          lib.clear(korvane_schema(), nullptr, &err, "service", service.c_str(), "account", account.c_str(), nullptr);
          if (err) return std::unexpected(take_error(lib, err));
          return {};
        });
  }

 private:
  const SecretLibrary& lib_;
  std::string service_;
  std::string account_;
};

}  // namespace

std::expected<std::unique_ptr<CredentialStore>, std::string> open_system_credential(std::string service,
                                                                                    std::string account) {
  // Without a session bus libsecret would try to auto-launch one (and wait on it); a headless
  // run has no secret service to find anyway.
  if (session_bus_off()) return std::unexpected("no session bus (it did not answer)");
  if (!session_bus_reachable()) return std::unexpected("no session bus");
  auto lib = secret_library();
  if (!lib) return std::unexpected(lib.error());
  return std::unique_ptr<CredentialStore>(new SecretServiceEntry(**lib, std::move(service), std::move(account)));
}

}  // namespace korvane::platform
