#pragma once
// Shared fixture of the vendor client tests: a fake vendor, a client on a manual clock whose
// sleeps only advance it, and a runtime to drive the tasks.
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/net/runtime.h"
#include "testing/vendor_fake.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::twelvedata::test {

class VendorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed::clear_broker_rest_config();
    set_twelvedata_hosts({fake.base_url(), "ws://127.0.0.1:1"});
  }
  void TearDown() override {
    feed::clear_broker_rest_config();
    set_twelvedata_hosts({});
  }

  TwelvedataClient make_client(std::string key = "test-key", TwelvedataPlan plan = TwelvedataPlan::Grow,
                               bool eligible = false) {
    TwelvedataConfig cfg;
    cfg.api_key = std::move(key);
    cfg.plan = plan;
    cfg.broker_eligible = eligible;
    auto c = build_twelvedata_client(std::move(cfg), manual_time_source(clock));
    EXPECT_TRUE(c.has_value());
    return *c;
  }

  template <class T>
  T run(net::Task<T> task) {
    auto r = net::block_on(rt, std::move(task));
    EXPECT_TRUE(r.has_value()) << r.error();
    return std::move(*r);
  }

  std::chrono::nanoseconds elapsed() const { return clock->now_mono() - start; }

  net::Runtime rt{2};
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
  kit::Clock::Mono start = clock->now_mono();
  testing::FakeVendorRest fake;
};

}  // namespace korvane::twelvedata::test
