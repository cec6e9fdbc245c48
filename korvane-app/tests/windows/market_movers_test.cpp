// Market movers: the refresh task against the vendor double (query pairs in order, rows
// published, an empty list, a vendor error keeping the old rows, no key), the filter bounds and
// the cell texts.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <future>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/market_movers/market_movers_panel.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/vendor_fake.h"
#include "testing/wait.h"

namespace korvane::windows {
namespace {

// Runs the refresh task to its end against a local vendor double, draws the panel headless over a
// vendor runtime, and checks the text helpers as plain functions. The task tests share the
// fixture's runtime, server and state: refresh() starts the state's job, blocks until the task
// ends, then polls, so the outcome is in st before the test looks at it. The window tests go
// another way: MoversWindow holds its own panel states, and drawing frames is what moves a load
// along, so they wait on the drawn text and not on st. The vendor hosts are set outside the client
// and outlive a test, so the fixture sets them before each test and resets them after.
class MoversRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    // Broker settings are also held outside the fixture; clearing them keeps what another test
    // left behind from reaching this one.
    feed::clear_broker_rest_config();
    twelvedata::set_twelvedata_hosts({fake.base_url(), "ws://127.0.0.1:1"});
  }
  void TearDown() override { twelvedata::set_twelvedata_hosts({}); }
  // The default plan is enough for tests that load one list; the test that loads two in a row
  // passes a larger one.
  twelvedata::TwelvedataClient client(twelvedata::TwelvedataPlan plan = twelvedata::TwelvedataPlan::Grow) {
    twelvedata::TwelvedataConfig cfg;
    cfg.api_key = "test-key";
    cfg.plan = plan;
    auto c = twelvedata::build_twelvedata_client(std::move(cfg));
    EXPECT_TRUE(c);
    return *c;
  }
  // start() marks the job as running and gives the task its end of it; the poll then moves the
  // outcome into st. The job must have stopped running on success and on failure alike, so the
  // error cases come through here too. A failed ASSERT leaves only this helper, and the calling
  // test goes on.
  void refresh(twelvedata::TwelvedataClient c, MoverMarket m, MoversDirection d, std::optional<double> lo = {},
               std::optional<double> hi = {}) {
    ASSERT_TRUE(net::block_on(rt, movers_refresh_task(std::move(c), m, d, lo, hi, st.refresh.start())));
    poll_movers_refresh(st);
    EXPECT_FALSE(st.refresh.running());
  }

  // Members are destroyed in reverse order, so the runtime goes last, after the double and the
  // state. The vendor runtimes that borrow &rt are locals of the test bodies and end earlier
  // still.
  net::Runtime rt{1, 1};
  testing::FakeVendorRest fake;
  MarketMoversState st;
};

TEST_F(MoversRefresh, PublishesRowsInTheVendorsOrderWithTheQueryInOrder) {
  // The figures come as text ("187.2"), as a bare number (190.5), as null and as an empty string.
  // The first two must both parse; the last two must become an absent figure, not 0.
  fake.set_body("/market_movers/stocks", R"({"values":[
    {"symbol":"NVDA","name":"NVIDIA","exchange":"NASDAQ","last":"187.2","volume":123456,"change":"4.1","percent_change":null},
    {"symbol":"AAPL","last":190.5,"volume":"","percent_change":"-0.5"}],"status":"ok"})");
  refresh(client(), MoverMarket::Stocks, MoversDirection::Gainers, 5.0, 12.75);
  const auto reqs = fake.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  // param() looks a value up by name and would not notice a changed order, so the names are
  // collected as they arrived and compared as a list.
  std::vector<std::string> keys;
  for (const auto& p : reqs[0].query_params) keys.push_back(p.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"apikey", "direction", "outputsize", "country", "price_greater_than",
                                            "price_lesser_than"}));
  EXPECT_EQ(reqs[0].param("direction"), "gainers");
  EXPECT_EQ(reqs[0].param("outputsize"), "50");
  EXPECT_EQ(reqs[0].param("country"), "USA");
  // A whole bound is sent without a fraction: 5.0 goes out as "5", while 12.75 keeps its digits.
  EXPECT_EQ(reqs[0].param("price_greater_than"), "5");
  EXPECT_EQ(reqs[0].param("price_lesser_than"), "12.75");
  const auto rows = st.rows;
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (MoverDisplayRow{"NVDA", "NVIDIA", "NASDAQ", 187.2, 4.1, std::nullopt, 123456}));
  EXPECT_EQ((*rows)[1].symbol, "AAPL");
  EXPECT_FALSE((*rows)[1].volume);
  EXPECT_FALSE(st.refresh.failure());
}

// The movers window drawn over a vendor, as the text the toolkit logs of each frame.
struct MoversWindow {
  // Only the address of the vendor is kept, so the runtime must outlive this window; the tests
  // declare it first. A width of 0 leaves the size to the toolkit.
  explicit MoversWindow(twelvedata::TwelvedataRuntime& vendor, float width = 0.0f) : width(width) {
    services.vendor = &vendor;
  }
  // Each call draws one whole frame. The panel starts and picks up its loads while it draws, so a
  // test has to call this repeatedly in a wait loop to see a list arrive.
  std::string shown() {
    std::string text;
    gui.run_frame([&] {
      if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 300));
      ImGui::Begin("movers");
      ImGui::LogToBuffer();
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      draw_market_movers_panel(ctx);
      // Copied before LogFinish, which empties the buffer.
      text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      ImGui::End();
    });
    return text;
  }
  // The panel finds its state by the same id, so a market set here is the one the next frame
  // draws.
  MarketMoversState& state() { return states.get<MarketMoversState>(id); }

  float width;
  korvane::testing::HeadlessGui gui;
  const ui::ThemeColors theme = ui::default_theme();
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::MarketMovers, 0};
};

// While another market's list loads, the rows of the one before are not shown under its tab.
TEST_F(MoversRefresh, RowsOfAnotherMarketAreNotShownWhileItsListLoads) {
  fake.set_body("/market_movers/stocks", R"({"values":[{"symbol":"AAPL","last":"190.5"}],"status":"ok"})");
  std::promise<void> release;
  testing::Reply etfs = testing::Reply::json(R"({"values":[{"symbol":"SPY","last":"98.7"}],"status":"ok"})");
  // The reply is held until the promise is set, which keeps the ETF list loading for as many
  // frames as the test wants. share() gives a future that can be copied along with the reply.
  etfs.held_until = release.get_future().share();
  fake.inject("/market_movers/etf", etfs, 1);
  // Two lists of 100 credits each within a minute: a plan whose credits cover both.
  twelvedata::TwelvedataRuntime vendor{&rt, client(twelvedata::TwelvedataPlan::Pro)};
  MoversWindow w(vendor);
  const auto shown = [&] { return w.shown(); };
  ASSERT_TRUE(testing::wait_until([&] { return shown().find("AAPL") != std::string::npos; }));
  w.state().market = MoverMarket::Etf;
  // Drawing is what sends the request, so the text is thrown away and only the count matters. Once
  // it is 1 the load has begun and is held, and the frames checked next are surely drawn during
  // the wait.
  ASSERT_TRUE(testing::wait_until([&] {
    (void)shown();
    return fake.server().count("/market_movers/etf") == 1;
  }));
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(shown().find("AAPL"), std::string::npos);
  release.set_value();
  ASSERT_TRUE(testing::wait_until([&] { return shown().find("SPY") != std::string::npos; }));
}

// A long company name is cut with an ellipsis inside its column, so the figures keep their room.
TEST_F(MoversRefresh, ALongNameIsCutWithAnEllipsis) {
  const std::string name = "International Consolidated Holdings and Industrial Trust of the Americas";
  fake.set_body("/market_movers/stocks",
                R"({"values":[{"symbol":"ICHT","name":")" + name +
                    R"(","last":"190.5","volume":123456,"change":"2.1","percent_change":"1.5"}],"status":"ok"})");
  twelvedata::TwelvedataRuntime vendor{&rt, client()};
  MoversWindow w(vendor, 420.0f);
  const auto shown = [&] { return w.shown(); };
  ASSERT_TRUE(testing::wait_until([&] { return shown().find("ICHT") != std::string::npos; }));
  // One more frame is drawn, and the checks below all read this one text.
  const std::string text = shown();
  EXPECT_EQ(text.find(name), std::string::npos);
  EXPECT_NE(text.find("Intern"), std::string::npos);
  // The single ellipsis character as its UTF-8 bytes, not three dots.
  EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_NE(text.find("1.5"), std::string::npos) << "the figures are still drawn";
}

TEST_F(MoversRefresh, EmptyListErrorsAndMissingKey) {
  fake.set_body("/market_movers/crypto", R"({"values":[]})");
  refresh(client(), MoverMarket::Crypto, MoversDirection::Losers);
  // The optional must be set and the list in it empty: "loaded, nothing there" differs from "not
  // loaded yet".
  ASSERT_TRUE(st.rows);
  EXPECT_TRUE(st.rows->empty()) << "an empty list is published as such";
  EXPECT_EQ(fake.server().requests().at(0).path, "/market_movers/crypto");
  EXPECT_EQ(fake.server().requests().at(0).param("direction"), "losers");

  // A marker row that no reply contains, so finding it later proves that the old rows survived.
  st.rows = std::vector<MoverDisplayRow>{{"KEEP"}};
  fake.inject("/market_movers/etf", testing::Reply{401, "Unauthorized", "text/plain"}, 1);
  refresh(client(), MoverMarket::Etf, MoversDirection::Gainers);
  EXPECT_EQ(st.refresh.failure(), "The stock-data service refused the request (error 401: Unauthorized).");
  EXPECT_EQ(st.rows->at(0).symbol, "KEEP") << "a failed refresh keeps the rows";

  // Forgets the requests made above, so the count of zero at the end covers the last refresh
  // alone.
  fake.server().clear_log();
  auto relay_only = client();
  relay_only.api_key = std::make_shared<const std::string>("");
  refresh(relay_only, MoverMarket::Stocks, MoversDirection::Gainers);
  EXPECT_EQ(st.refresh.failure(), "Market movers need a stock-data API key, and none is set.");
  // The missing key is noticed before anything is sent.
  EXPECT_EQ(fake.server().requests().size(), 0u);
}

// What the window says when the vendor fails: never the request's address, the transfer
// library's words or a proxy's web page; the vendor's own message without its markup.
TEST(MoversText, VendorFailuresReadAsOneShortLine) {
  using E = twelvedata::TwelvedataError;
  // A transport error loses all its detail, while a vendor error keeps its code. Its message is
  // kept without markup and closing dots; if nothing is left, as with "...", or if it is a web
  // page, the code stands alone. Long messages are cut: 300 characters become 120 and an ellipsis.
  const struct {
    E error;
    std::string shown;
  } cases[] = {
      {E::http("connection error for url (http://127.0.0.1:9/market_movers/stocks?apikey=***&direction=gainers): "
               "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"),
       "Could not reach the stock-data service; check the connection and Refresh."},
      {E::api(401, "**apikey** parameter is incorrect or not specified."),
       "The stock-data service refused the request (error 401: apikey parameter is incorrect or not specified)."},
      {E::api(403, "Forbidden. "), "The stock-data service refused the request (error 403: Forbidden)."},
      {E::api(400, "..."), "The stock-data service refused the request (error 400)."},
      {E::api(502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>"),
       "The stock-data service refused the request (error 502)."},
      {E::api(500, std::string(300, 'x')),
       "The stock-data service refused the request (error 500: " + std::string(120, 'x') + "\u2026)."},
  };
  for (const auto& c : cases) EXPECT_EQ(movers_error_text(c.error), c.shown) << c.error.text;
}

TEST(MoversText, BoundsAndCells) {
  // Volumes are typed in thousands, so "100" means 100 * 1000 = 100,000. A closing k in either
  // case adds nothing to that. Outer spaces are trimmed, but a space before the k or another
  // suffix makes the bound absent.
  EXPECT_EQ(movers_volume_bound("100"), 100000.0);
  EXPECT_EQ(movers_volume_bound(" 100k "), 100000.0);
  EXPECT_EQ(movers_volume_bound("100K"), 100000.0);
  EXPECT_EQ(movers_volume_bound("0.5"), 500.0);
  EXPECT_FALSE(movers_volume_bound("100 k"));
  EXPECT_FALSE(movers_volume_bound("1m"));
  EXPECT_FALSE(movers_volume_bound(""));
  // A price is taken as typed, with no thousands, and exponents are accepted: "1e2" is 100.
  EXPECT_EQ(movers_price_bound("5"), 5.0);
  EXPECT_EQ(movers_price_bound("1e2"), 100.0);
  EXPECT_FALSE(movers_price_bound("abc"));
  EXPECT_EQ(movers_decimal4(187.2), "187.2000");
  EXPECT_EQ(movers_decimal4(std::nullopt), "\xE2\x80\x94");
  EXPECT_EQ(movers_volume_text(2.5e9), "2.50B");
  EXPECT_EQ(movers_volume_text(1234567), "1.23M");
  EXPECT_EQ(movers_volume_text(1000), "1.00K");
  EXPECT_EQ(movers_volume_text(999), "999");
  // The unit is chosen before rounding: 999.6 is below 1000, so it gets no K, and then rounds to
  // "1000".
  EXPECT_EQ(movers_volume_text(999.6), "1000");
  EXPECT_EQ(movers_percent_text(3.14159), "+3.14%");
  EXPECT_EQ(movers_percent_text(-0.5), "-0.50%");
  EXPECT_EQ(movers_percent_text(std::nullopt), "\xE2\x80\x94") << "absent is not a flat day";
}

}  // namespace
}  // namespace korvane::windows
