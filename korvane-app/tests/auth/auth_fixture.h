/*
 * Holds what a test needs to watch and steer the code under test: a sink that collects one
 * logger's lines while the object lives, a credential store whose failures are switched on by
 * flags, and a TLS backend with a matching client. A capture must exist before the code that logs
 * runs.
 */
#pragma once
// Shared pieces of the auth tests: environment overrides, a log capture, an in-memory
// credential store, and the backend double with a client that trusts its CA.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/platform/credential_store.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_backend.h"
#include "testing/scoped_env.h"
#include "testing/test_ca.h"

namespace korvane::auth::test {

using korvane::testing::ScopedEnv;

class LogCapture {
 public:
  // The pointer is kept and used again in the destructor, so the name must outlive the capture, as
  // a string literal does.
  explicit LogCapture(const char* target) : target_(target) {
    // Only the newest 1024 lines are kept.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024);
    auto log = kit::logger(target);
    log->sinks().push_back(sink_);
    log->set_level(spdlog::level::trace);
  }
  ~LogCapture() {
    auto& sinks = kit::logger(target_)->sinks();
    // Matching by pointer leaves the logger's other sinks in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> lines() { return sink_->last_formatted(); }
  bool any_contains(std::string_view text) {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  const char* target_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

class MemoryStore final : public platform::CredentialStore {
 public:
  std::optional<std::string> secret;
  bool refuse_writes = false;
  bool unreachable = false;
  // Counts successful writes only.
  int sets = 0;

  std::expected<std::optional<std::string>, std::string> get() override {
    // An unreachable store fails every call, while refuse_writes fails set alone. A missing secret
    // is a success with an empty value.
    if (unreachable) return std::unexpected("no secret service");
    return secret;
  }
  std::expected<void, std::string> set(const std::string& s) override {
    if (unreachable || refuse_writes) return std::unexpected("locked collection");
    ++sets;
    secret = s;
    return {};
  }
  std::expected<void, std::string> remove() override {
    if (unreachable) return std::unexpected("no secret service");
    secret.reset();
    return {};
  }
};

// The double over TLS, a runtime, and a client that trusts the double's CA through
// SSL_CERT_FILE.
struct BackendDouble {
  // Declared first because the two members after it are built from it.
  testing::TestCa ca;
  ScopedEnv cert{"SSL_CERT_FILE", ca.ca_file()};
  testing::FakeBackend fake{ca};
  net::Runtime rt{2};

  AuthClient client(std::chrono::milliseconds timeout = kBackendRequestTimeout) {
    return *AuthClient::make(fake.base_url(), testing::FakeBackend::kAnonKey, timeout);
  }
};

}  // namespace korvane::auth::test
