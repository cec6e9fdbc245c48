// News: the fetch against a search double (query form, merge without repeated links, limit,
// newest first, failing symbols skipped, every symbol failing as an error), the fetch job,
// the filter's symbols, the age texts and the panel's follow delay.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include <map>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/news/news_panel.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/http_server.h"

namespace korvane::windows {
namespace {

// Fetches headlines from a local server that answers by symbol, first as a plain call, then as the
// job behind the panel's state, and last through the panel itself under a hand-moved clock.
// news_fetch asks for one symbol after another and merges the answers; news_fetch_task carries
// that result through the job, and poll_news_fetch moves it into NewsState, so items and failure
// change only once it is polled. The panel test has no vendor runtime and watches when following
// the chart changes the filter.
std::string news_item_json(const std::string& link, std::int64_t t, const std::string& title = "T") {
  return fmt::format(R"({{"title":"{}","publisher":"Wire","link":"{}","provider_publish_time":{},)"
                     R"("related_tickers":["AAPL"]}})",
                     title, link, t);
}

class NewsFetch : public ::testing::Test {
 protected:
  // The search base is shared by the whole process and would outlive the server, so TearDown puts
  // the public one back.
  void SetUp() override { twelvedata::set_news_search_base(server.base_url()); }
  void TearDown() override { twelvedata::set_news_search_base("https://query1.finance.yahoo.com"); }
  void answer(std::map<std::string, testing::Reply> by_symbol) {
    // The handler keeps its own copy of the map, because it is called after answer() has returned.
    // Calling answer() again replaces the replies.
    server.get("/v1/finance/search", [by_symbol](const testing::RecordedRequest& r) {
      auto it = by_symbol.find(r.param("q").value_or(""));
      // A symbol without an entry gets an empty list, which counts as a success and not as a
      // failing request.
      return it == by_symbol.end() ? testing::Reply::json(R"({"news":[]})") : it->second;
    });
  }
  std::expected<std::vector<NewsItem>, twelvedata::TwelvedataError> fetch(std::vector<std::string> s,
                                                                          std::uint32_t total) {
    // There are two layers: the outer result says whether the task ran to its end, the inner one
    // is the fetch's own answer, left for the test to judge.
    auto r = net::block_on(rt, twelvedata::news_fetch(std::move(s), total));
    EXPECT_TRUE(r) << r.error();
    return std::move(*r);
  }

  net::Runtime rt{1, 1};
  testing::TestHttpServer server;
};

TEST_F(NewsFetch, MergesSortsAndSkipsFailingSymbols) {
  // "shared" comes from both symbols with different times. The one met first wins: AAPL's time
  // puts it between m1 and a1, while MSFT's time of 1 would have sorted it last. The item with a
  // null link is dropped, and BAD (a null title) and DOWN (status 429) are passed over.
  answer({{"AAPL", testing::Reply::json("{\"news\":[" + news_item_json("a1", 1700000000) + "," +
                                        news_item_json("shared", 1700000100) + "," +
                                        R"({"title":"no link","link":null})" + "]}")},
          {"MSFT", testing::Reply::json("{\"news\":[" + news_item_json("shared", 1) + "," +
                                        news_item_json("m1", 1700000200) + "]}")},
          {"BAD", testing::Reply::json(R"({"news":[{"title":null,"link":"x"}]})")},
          {"DOWN", testing::Reply::json("{}", 429)}});
  auto got = fetch({"AAPL", "BAD", "DOWN", "MSFT"}, 50);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].link, "m1");
  EXPECT_EQ((*got)[1].link, "shared");
  EXPECT_EQ((*got)[2].link, "a1");
  EXPECT_EQ((*got)[2].published, "2023-11-14T22:13:20+00:00");
  EXPECT_EQ((*got)[2].related_tickers, std::vector<std::string>{"AAPL"});
  const auto reqs = server.requests();
  // One request per symbol: the two that failed did not stop the one after them.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].target, "/v1/finance/search?q=AAPL&newsCount=50&lang=en-US&region=US");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Mozilla/5.0 korvane-terminal/1.0");
}

TEST_F(NewsFetch, IndicesWhenBlankLimitStopsRequestsAndAllFailingIsAnError) {
  std::string fifty = "{\"news\":[";
  for (int i = 0; i < 50; ++i) fifty += (i ? "," : "") + news_item_json("g" + std::to_string(i), 1700000000 + i);
  fifty += "]}";
  answer({{"^GSPC", testing::Reply::json(fifty)}});
  // An empty symbol list falls back to market indices. The first one alone delivers the 50 items
  // asked for, so the others are not requested.
  auto got = fetch({}, 50);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 50u);
  ASSERT_EQ(server.requests().size(), 1u) << "the limit was reached by the first index";
  EXPECT_EQ(server.requests()[0].target, "/v1/finance/search?q=%5EGSPC&newsCount=50&lang=en-US&region=US");

  server.clear_log();
  // An error status and a body that does not parse both count as a failed request.
  answer({{"AAPL", testing::Reply::json("{}", 503)}, {"MSFT", testing::Reply::json("not json")}});
  auto failed = net::block_on(rt, twelvedata::news_fetch({"AAPL", "MSFT"}, 50));
  // The task itself ran to its end; the error is in the inner result.
  ASSERT_TRUE(failed);
  ASSERT_FALSE(*failed) << "every request failing is an error, not an empty list";
  EXPECT_NE(failed->error().to_string().find("every headline request failed"), std::string::npos);
}

TEST_F(NewsFetch, AFailureKeepsTheItemsAndItsReasonStaysUntilAFetchSucceeds) {
  NewsState st;
  st.items = {NewsItem{"old", "o"}};
  answer({{"AAPL", testing::Reply::json("{}", 500)}});
  ASSERT_TRUE(net::block_on(rt, news_fetch_task({"AAPL"}, 50, st.fetch.start())));
  poll_news_fetch(st);
  EXPECT_FALSE(st.fetch.running());
  // The old item is still there: a failure adds its reason and leaves the list alone.
  EXPECT_EQ(st.items.size(), 1u);
  ASSERT_TRUE(st.fetch.failure());
  EXPECT_TRUE(st.fetch.failure()->starts_with("News: http error: ")) << *st.fetch.failure();
  answer({{"AAPL", testing::Reply::json("{\"news\":[" + news_item_json("n", 5) + "]}")}});
  ASSERT_TRUE(net::block_on(rt, news_fetch_task({"AAPL"}, 50, st.fetch.start())));
  poll_news_fetch(st);
  // A success replaces the list as a whole, so "old" is gone, and it clears the reason.
  EXPECT_EQ(st.items.at(0).link, "n");
  EXPECT_FALSE(st.fetch.failure());
}

TEST(NewsText, FilterSymbolsAgeAndTimeKeys) {
  // Entries are trimmed and put in upper case, and blank ones are dropped. Repeated symbols are
  // kept.
  EXPECT_EQ(news_filter_symbols(" aapl , ,msft "), (std::vector<std::string>{"AAPL", "MSFT"}));
  EXPECT_EQ(news_filter_symbols("aapl,aapl"), (std::vector<std::string>{"AAPL", "AAPL"}));
  EXPECT_TRUE(news_filter_symbols("  ").empty());
  const std::int64_t now = 1'700'000'000'000;
  // Ages are cut down, not rounded: 59,999 ms is still 59 seconds, and one millisecond more makes
  // it a minute.
  EXPECT_EQ(news_age_text(now - 59'999, now), "59s ago");
  EXPECT_EQ(news_age_text(now - 60'000, now), "1m ago");
  EXPECT_EQ(news_age_text(now - 3'600'000, now), "1h ago");
  EXPECT_EQ(news_age_text(now - 86'400'000 * 3, now), "3d ago");
  // A headline dated slightly ahead of the clock does not get a negative age.
  EXPECT_EQ(news_age_text(now + 5, now), "just now");
  EXPECT_EQ(news_age_text(std::nullopt, now), "\xE2\x80\x94");
  // A time without a zone is read as UTC, so both spellings give the same key and sort together.
  EXPECT_EQ(twelvedata::news_time_key_ms("2023-11-14 22:13:20"), 1'700'000'000'000);
  EXPECT_EQ(twelvedata::news_time_key_ms("2023-11-14T22:13:20+00:00"), 1'700'000'000'000);
  EXPECT_FALSE(twelvedata::news_time_key_ms("yesterday"));
  EXPECT_EQ(twelvedata::percent_encode_query_value("BINANCE:BTCUSDT"), "BINANCE%3ABTCUSDT");
  EXPECT_EQ(twelvedata::percent_encode_query_value("BRK.B"), "BRK.B");
}

TEST(NewsPanel, FollowWaitsTenSecondsOnTheSameChartSymbol) {
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  services.clock = &clock;
  std::optional<std::string> active = "AAPL";
  // Reads the variable by reference, so assigning to active is the same as switching the chart.
  services.active_chart_symbol = [&] { return active; };
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::News, 0};
  NewsState& st = states.get<NewsState>(id);
  st.follow_active_chart = true;
  // Filter and last followed symbol already agree with the chart, so no change is waiting when the
  // test begins.
  st.last_followed_symbol = "AAPL";
  st.symbol_filter = "AAPL";
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    ImGui::Begin("news", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    draw_news_panel(ctx);
    ImGui::End();
  };
  // The wait for MSFT starts with the frame that first sees it. Five seconds later the chart is
  // back on AAPL, and that frame drops the wait. The next MSFT frame starts a new one, and exactly
  // ten seconds are enough to complete it.
  active = "MSFT";
  gui.run_frame(draw);
  clock.advance(std::chrono::seconds(5));
  active = "AAPL";
  gui.run_frame(draw);
  EXPECT_EQ(st.symbol_filter, "AAPL") << "back within 10 s: nothing changes";
  active = "MSFT";
  gui.run_frame(draw);
  clock.advance(std::chrono::seconds(10));
  gui.run_frame(draw);
  EXPECT_EQ(st.symbol_filter, "MSFT");
  EXPECT_EQ(st.last_followed_symbol, "MSFT");
  // No vendor runtime in this process: the fetch the follow started reports it.
  gui.run_frame(draw);
  EXPECT_EQ(st.fetch.failure(), kNewsNotConfigured);
}

}  // namespace
}  // namespace korvane::windows
