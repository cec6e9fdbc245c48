#pragma once
// The stocks window's tests: a vendor double answering every route the window asks for, a
// vendor runtime pointing at it, and a headless panel whose drawn texts can be read back.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/stocks/stocks_panel.h"
#include "korvane-app/windows/stocks/stocks_state.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/stock_fixtures.h"
#include "testing/vendor_fake.h"
#include "testing/wait.h"

namespace korvane::windows::stocks_test {

using namespace korvane::testing::stock_fixtures;

class StocksVendorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed::clear_broker_rest_config();
    twelvedata::set_twelvedata_hosts({fake.base_url(), "ws://127.0.0.1:1"});
    korvane::testing::stock_fixtures::load_stock_fixtures(fake);
    twelvedata::TwelvedataConfig cfg;
    cfg.api_key = "test-key";
    // A loaded machine may take longer than a request's usual bound: only the hang bound ends one.
    cfg.timeout = korvane::testing::kHangBound;
    auto client = twelvedata::build_twelvedata_client(std::move(cfg));
    ASSERT_TRUE(client.has_value());
    vendor.handle = &rt;
    vendor.client = std::move(*client);
    vendor.catalog_cache = std::make_shared<twelvedata::CatalogCache>();
    auto [tx, rx] = net::make_bounded<twelvedata::SchedulerCommand>(16);
    vendor.scheduler.commands = std::move(tx);
    commands = std::move(rx);
    vendor.scheduler.watched = feed::make_locked<std::unordered_set<std::string>, std::shared_mutex>();
  }
  void TearDown() override {
    rt.shutdown();
    twelvedata::set_twelvedata_hosts({});
  }

  // Waits until the condition holds (bounded only against a hang).
  static bool eventually(const std::function<bool()>& done) { return korvane::testing::wait_until(done); }
  // The window's error: the last failure among its loads that ended.
  std::optional<std::string> error() {
    st.loads.take();
    return st.loads.failure();
  }

  net::Runtime rt{2};
  testing::FakeVendorRest fake;
  twelvedata::TwelvedataRuntime vendor;
  net::Receiver<twelvedata::SchedulerCommand> commands;
  StocksWindowState st;
};

}  // namespace korvane::windows::stocks_test
