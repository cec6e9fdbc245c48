#pragma once
// Relay REST double: every route demands "Authorization: Bearer {token}" and answers 401
// {"error":"unauthorized"} otherwise.
#include "testing/http_server.h"

#include <atomic>
#include <mutex>
#include <string>

namespace korvane::testing {

class FakeRelayRest {
 public:
  explicit FakeRelayRest(std::string token);

  ~FakeRelayRest() { server_.stop(); }
  TestHttpServer& server() { return server_; }
  std::string base_url() const { return server_.base_url(); }

  void set_token(std::string token);
  // A "/v1/..." route behind the bearer check.
  void get(const std::string& path, Handler handler);
  void get(const std::string& path, Reply fixed);
  std::size_t unauthorized() const { return unauthorized_.load(); }

 private:
  TestHttpServer server_;
  std::mutex mu_;
  std::string token_;
  std::atomic<std::size_t> unauthorized_{0};
};

}  // namespace korvane::testing
