#pragma once
// The operating system's credential store: one secret under a service and account name.
// On Linux this is the Secret Service (libsecret) on the session bus.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace korvane::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret, none when there is no entry; an error when the store cannot be reached.
  virtual std::expected<std::optional<std::string>, std::string> get() = 0;
  virtual std::expected<void, std::string> set(const std::string& secret) = 0;
  // Removes the entry; a missing entry is not an error.
  virtual std::expected<void, std::string> remove() = 0;
};

// A keyring on the same machine answers within milliseconds; one that takes longer than this
// counts as not answering (and the session bus as silent for the rest of the run).
inline constexpr std::chrono::milliseconds kKeyringBound{2000};

// The entry (service, account) in the system store, or the reason it cannot be opened
// (no session bus, no secret service). Each of its calls runs on a thread of its own and is
// waited for within kKeyringBound at most: without an answer by then it fails.
std::expected<std::unique_ptr<CredentialStore>, std::string> open_system_credential(std::string service,
                                                                                    std::string account);

}  // namespace korvane::platform
