/*
 * Wraps each registered route in a bearer-token check that counts refusals and otherwise calls the
 * handler.
 */
#include "testing/fake_relay.h"

namespace korvane::testing {

FakeRelayRest::FakeRelayRest(std::string token) : token_(std::move(token)) {}

void FakeRelayRest::set_token(std::string token) {
  std::lock_guard lk(mu_);
  token_ = std::move(token);
}

void FakeRelayRest::get(const std::string& path, Handler handler) {
  server_.get(path, [this, handler = std::move(handler)](const RecordedRequest& r) {
    std::string expected;
    {
      // The token is read per request, so set_token affects existing routes; releasing the lock
      // before the handler runs lets a handler call set_token without deadlock.
      std::lock_guard lk(mu_);
      expected = "Bearer " + token_;
    }
    if (r.header("Authorization") != expected) {
      ++unauthorized_;
      return Reply::json(R"({"error":"unauthorized"})", 401);
    }
    return handler(r);
  });
}

void FakeRelayRest::get(const std::string& path, Reply fixed) {
  get(path, [fixed](const RecordedRequest&) { return fixed; });
}

}  // namespace korvane::testing
