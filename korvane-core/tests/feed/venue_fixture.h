#pragma once
// Shared set-up of the venue client tests: the four doubles as the venue hosts, no relay.
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/venue_feeds.h"
#include "korvane-core/net/runtime.h"
#include "testing/venue_fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::feed::venue_test {

inline constexpr std::int64_t kMin = 60'000;
// 2023-11-14T22:13:00Z, a whole minute.
inline constexpr std::int64_t kLast = 1'700'000'000'000 - 1'700'000'000'000 % kMin;

template <class Fake>
struct VenueFixture : ::testing::Test {
  net::Runtime rt{2};
  Fake fake;
  korvane::testing::FakeRelayRest relay{"relay-token"};

  void SetUp() override {
    clear_broker_rest_config();
    const std::string url = fake.base_url();
    set_venue_rest_hosts(VenueRestHosts{url, url, url, url});
    fake.set_history(kLast - 100'000 * kMin, kLast);
  }
  void TearDown() override {
    clear_broker_rest_config();
    set_venue_rest_hosts(VenueRestHosts{});
  }
  void use_relay() {
    fake.mount_relay(relay);
    set_broker_rest_config(BrokerRestConfig::make(relay.base_url(), "relay-token"));
  }

  // Runs a venue call that is expected to succeed.
  template <class T>
  T run(net::Task<std::expected<T, std::string>> task) {
    auto r = net::block_on(rt, std::move(task));
    if (!r) {
      ADD_FAILURE() << r.error();
      return T{};
    }
    if (!*r) {
      ADD_FAILURE() << r->error();
      return T{};
    }
    return std::move(**r);
  }
  // Runs a venue call that is expected to fail; its error text.
  template <class T>
  std::string fail(net::Task<std::expected<T, std::string>> task) {
    auto r = net::block_on(rt, std::move(task));
    if (!r) return "task: " + r.error();
    if (*r) {
      ADD_FAILURE() << "expected a failure";
      return {};
    }
    return r->error();
  }

  std::vector<korvane::testing::RecordedRequest> requests_to(std::string_view path) const {
    std::vector<korvane::testing::RecordedRequest> out;
    auto& server = const_cast<Fake&>(fake).server();
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
};

// Times ascending, one bar length apart, and none missing.
inline void expect_contiguous(const market::CandleSeries& s, std::int64_t step) {
  for (std::size_t i = 1; i < s.time.size(); ++i) ASSERT_EQ(s.time[i] - s.time[i - 1], step) << "at " << i;
}

}  // namespace korvane::feed::venue_test
