// The screener scan over scripted sources: quote batches, the merge, the capped daily-bar and
// statistics candidates, the P/E cache's 24 hours, credits and progress, and the relay's
// quote-batch shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "korvane-app/windows/screener/screener_runner.h"
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/net/http_client.h"
#include "korvane-core/net/runtime.h"
#include "testing/fake_relay.h"

namespace korvane::windows {
namespace {

using K = FilterOp::Kind;
using Clock = std::chrono::steady_clock;

// What the scripted sources answer and what they were asked.
struct ScriptedVendor {
  // Each source holds this lock for its whole body. None of the bodies has a co_await, and that
  // matters: a coroutine suspended under a lock_guard could resume and unlock on another thread,
  // which std::mutex forbids.
  std::mutex mu;
  std::vector<std::vector<std::string>> batches;
  std::vector<std::string> bar_requests, pe_requests;
  // Counted over the vendor's whole life, not per run, because batches is never cleared between
  // runs.
  std::optional<std::size_t> failing_batch;  // 0-based
  std::size_t bar_count = 60;
  // nullopt stands for a successful answer without a ratio, which is a different case from the
  // error that MSFT gets.
  std::optional<double> pe = 21.5;

  // The lambdas capture this, so the vendor must outlive the scan. A lambda coroutine also reads
  // its captures from the closure object, so the returned sources must stay alive until their
  // tasks finish; the by-value parameters live in the coroutine frame.
  ScreenerSources sources() {
    ScreenerSources s;
    s.quote_batch = [this](std::vector<std::string> batch) -> net::Task<std::expected<ScreenerQuotes, std::string>> {
      std::lock_guard lk(mu);
      batches.push_back(batch);
      // The batch was pushed just above, so size() - 1 is its own index. A failing batch is
      // therefore recorded as well.
      if (failing_batch && batches.size() - 1 == *failing_batch)
        co_return std::unexpected(std::string("http error: 503 Service Unavailable"));
      ScreenerQuotes out;
      for (const std::string& sym : batch) out[sym] = ScreenerQuote{10.0, 11.0, 1e6, 10.0, 10.0};
      co_return out;
    };
    s.daily_bars = [this](std::string t) -> net::Task<std::expected<std::vector<ScreenerDailyBar>, std::string>> {
      std::lock_guard lk(mu);
      bar_requests.push_back(t);
      std::vector<ScreenerDailyBar> bars;
      for (std::size_t i = 0; i < bar_count; ++i) {
        // Closes cycle through 100 to 106 and drop back, so the series has both gains and losses
        // for the RSI.
        const double c = 100 + static_cast<double>(i % 7);
        bars.push_back({c, c + 1, c - 1, c, 1000.0 + static_cast<double>(i)});
      }
      co_return bars;
    };
    s.trailing_pe = [this](std::string t) -> net::Task<std::expected<std::optional<double>, std::string>> {
      std::lock_guard lk(mu);
      // Recorded before the MSFT error, so failed requests count in pe_requests too.
      pe_requests.push_back(t);
      if (t == "MSFT") co_return std::unexpected(std::string("twelvedata api error 404: not found"));
      co_return pe;
    };
    return s;
  }
};

// Runs the real scan against the scripted vendor. The shared stores and the vendor's records last
// for a whole test, so a second run() sees the rows and the P/E cache of the first.
class ScreenerScan : public ::testing::Test {
 protected:
  net::Runtime rt{1, 1};
  ScriptedVendor vendor;
  ScreenerShared shared;
  Clock::time_point now = Clock::now();

  void run(ScreenerUniverse u, std::vector<ScreenerCondition> conditions) {
    ScreenerScanInput in;
    in.universe = u;
    in.conditions = std::move(conditions);
    // The copy still refers to the same stores: the tests read results and pe_cache through the
    // fixture's own shared after the run.
    in.shared = shared;
    // Reads the fixture's time at each call, so a test ages the cache by moving now between runs,
    // without sleeping.
    in.now = [this] { return now; };
    kit::JobReporter<ScreenerScanEnd> reporter = scan.start();
    job = scan.job();
    // True means the runner came to its end, not that the scan succeeded; a failed batch passes
    // here and shows in scan.failure(). A failing ASSERT leaves only this helper, and the test
    // body goes on.
    ASSERT_TRUE(net::block_on(rt, screener_runner(std::move(in), vendor.sources(), std::move(reporter))));
    const std::vector<ScreenerScanEnd> sent = scan.poll();
    ends = sent.size();
    // A failed run sends no end, so last keeps the figures of the earlier run.
    if (!sent.empty()) last = sent.back();
  }
  // The last run's requests counted as progress, against the universe's size.
  std::pair<std::uint64_t, std::uint64_t> counts() const {
    // job is empty until run() has been called, so call that first. The zero pair covers a job
    // that has reported no counts.
    return job->counts().value_or(std::pair<std::uint64_t, std::uint64_t>(0, 0));
  }
  kit::JobSlot<ScreenerScanEnd> scan;
  std::optional<kit::Job<ScreenerScanEnd>> job;
  std::optional<ScreenerScanEnd> last;  // of the last run that ran through
  std::size_t ends = 0;                 // of the last run
  ScreenerRow row(const std::string& t) { return shared.results->get().at(t); }
};

TEST_F(ScreenerScan, QuotesOnlyRunBatchesAndMergesWithCredits) {
  run(ScreenerUniverse::SP500Sample, {{Metric::Price, {K::GreaterThan, 5, 0}, true}});
  ASSERT_EQ(vendor.batches.size(), 3u);
  // 249 symbols split into 120 + 120 + 9. Each quoted symbol costs one credit, while the quote
  // batches add nothing to the progress count, which stays at 0.
  EXPECT_EQ(vendor.batches[0].size(), 120u);
  EXPECT_EQ(vendor.batches[2].size(), 9u);
  EXPECT_TRUE(vendor.bar_requests.empty());
  EXPECT_TRUE(vendor.pe_requests.empty());
  EXPECT_FALSE(scan.running());
  EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>(0, 249)));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->credits, 249u);
  EXPECT_EQ(last->finished_at, now);
  const ScreenerRow aapl = row("AAPL");
  EXPECT_EQ(aapl[Metric::Price], 11.0);
  // The scripted quote carries no such figure, so the market cap does not come from the vendor.
  EXPECT_EQ(aapl[Metric::MarketCap], 3500.0);
  EXPECT_DOUBLE_EQ(*aapl[Metric::GapPercent], 0.0);
  EXPECT_EQ(aapl.sector, 0);
}

TEST_F(ScreenerScan, AFailedBatchLeavesEveryRowAndTheLastRunsFigures) {
  run(ScreenerUniverse::CryptoTop50, {});
  const auto before = shared.results->get();
  ASSERT_TRUE(last);
  const auto finished = last->finished_at;
  // The crypto run's 25 symbols fit in one batch, index 0, so index 1 is the first batch of the
  // next run.
  vendor.failing_batch = 1;
  now += std::chrono::seconds(5);
  run(ScreenerUniverse::SP500Sample, {});
  EXPECT_FALSE(scan.running());
  EXPECT_EQ(scan.failure(), "quote_batch: http error: 503 Service Unavailable");
  EXPECT_EQ(ends, 0u) << "credits are published only by a complete run";
  EXPECT_EQ(last->finished_at, finished);
  EXPECT_EQ(shared.results->get(), before) << "no row changes, crypto rows stay";
}

TEST_F(ScreenerScan, DailyBarsGoToTheFirstHundredCandidatesEvenForADisabledCondition) {
  run(ScreenerUniverse::SP500Sample, {{Metric::Rsi14, {K::LessThan, 30, 0}, false}});
  ASSERT_EQ(vendor.bar_requests.size(), 100u);
  EXPECT_EQ(vendor.bar_requests.front(), "AAPL");
  EXPECT_EQ(counts().first, 100u);
  // 249 quotes plus 100 daily-bar requests at one credit each.
  EXPECT_EQ(last->credits, 349u);
  EXPECT_TRUE(row("AAPL")[Metric::Rsi14]);
  EXPECT_FALSE(row("EQR")[Metric::Rsi14]) << "beyond the cap";
}

TEST_F(ScreenerScan, ShortSeriesLeaveDailyMetricsAlone) {
  // One bar short of the 50 that the 50-day average needs. The RSI stays empty too, so the minimum
  // holds for the daily metrics as a group, although the bars are still requested.
  vendor.bar_count = 49;
  run(ScreenerUniverse::CryptoTop50, {{Metric::Rsi14, {K::LessThan, 30, 0}, true}});
  EXPECT_EQ(vendor.bar_requests.size(), 25u);
  EXPECT_FALSE(row("BTC/USD")[Metric::Rsi14]);
  vendor.bar_count = 50;
  run(ScreenerUniverse::CryptoTop50, {{Metric::Rsi14, {K::LessThan, 30, 0}, true}});
  EXPECT_TRUE(row("BTC/USD")[Metric::Rsi14]);
  EXPECT_TRUE(row("BTC/USD")[Metric::RelativeVolume]);
  EXPECT_TRUE(row("BTC/USD")[Metric::DistanceFromMa50]);
}

TEST_F(ScreenerScan, PeCacheSparesRequestsForADayAfterSuccessAndFailure) {
  const std::vector<ScreenerCondition> pe{{Metric::PERatio, {K::LessThan, 100, 0}, true}};
  run(ScreenerUniverse::SP500Sample, pe);
  ASSERT_EQ(vendor.pe_requests.size(), 30u);
  // At most 30 symbols are asked per run and each statistics request costs 25 credits: 249 + 750 =
  // 999.
  EXPECT_EQ(last->credits, 249u + 30 * 25);
  EXPECT_EQ(row("AAPL")[Metric::PERatio], 21.5);
  EXPECT_FALSE(row("MSFT")[Metric::PERatio]) << "failed statistics keep the row's P/E";

  // Ten hours on: the 30 cached symbols are copied, the next 30 are asked.
  vendor.pe_requests.clear();
  now += std::chrono::hours(10);
  // With the rows gone, a P/E found after the next run can only have come from the cache or a new
  // request.
  shared.results->write([](ScreenerResults& r) { r.clear(); });
  run(ScreenerUniverse::SP500Sample, pe);
  ASSERT_EQ(vendor.pe_requests.size(), 30u);
  EXPECT_EQ(std::count(vendor.pe_requests.begin(), vendor.pe_requests.end(), "MSFT"), 0);
  EXPECT_EQ(row("AAPL")[Metric::PERatio], 21.5) << "copied from the cache without a request";

  // A day after the first run, MSFT's failure no longer counts as fresh.
  vendor.pe_requests.clear();
  // 10 + 14 hours is exactly 24, so an entry of that age is already stale. The second run's
  // entries are only 14 hours old and still fresh.
  now += std::chrono::hours(14);
  run(ScreenerUniverse::SP500Sample, pe);
  EXPECT_EQ(std::count(vendor.pe_requests.begin(), vendor.pe_requests.end(), "MSFT"), 1);
}

TEST_F(ScreenerScan, UnusablePeIsCachedAsNone) {
  vendor.pe = -3.0;
  run(ScreenerUniverse::CryptoTop50, {{Metric::PERatio, {K::GreaterThan, 0, 0}, false}});
  EXPECT_EQ(vendor.pe_requests.size(), 25u);
  EXPECT_FALSE(row("BTC/USD")[Metric::PERatio]);
  // The entry exists, since at() would throw otherwise, but holds no value: a negative ratio is
  // remembered as having none.
  EXPECT_FALSE(shared.pe_cache->get().at("BTC/USD").pe);
}

TEST(ScreenerRelayQuotes, ObjectMembersOneQuoteOrAShapeError) {
  kit::JsonValue obj = kit::JsonValue::object();
  kit::JsonValue q = kit::JsonValue::object();
  q.set("symbol", "AAPL");
  q.set("close", "187.5");
  obj.set("AAPL", q);
  // A member that is not an object is skipped and does not fail the whole reply.
  obj.set("BAD", kit::JsonValue(5));
  auto got = screener_quotes_from_relay(obj);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  EXPECT_EQ(got->at("AAPL").close, 187.5);
  // An object is always read as quotes by member; a bare quote's members are not quotes.
  auto single = screener_quotes_from_relay(q);
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->empty());
  auto bad = screener_quotes_from_relay(kit::JsonValue::array());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("broker: unexpected response shape: ")) << bad.error();
}

}  // namespace
}  // namespace korvane::windows

namespace korvane::windows {
namespace {

TEST(ScreenerRelay, QuotesAndStatisticsGoThroughTheRelayDouble) {
  net::Runtime rt{1, 1};
  testing::FakeRelayRest relay("tok");
  relay.get("/v1/quote_batch", [](const testing::RecordedRequest& r) {
    std::string body = "{";
    std::string symbols = r.param("symbols").value_or("");
    std::size_t at = 0;
    bool first = true;
    // Splits the comma-separated list: for "A,B" the comma is at 1, so "A" is taken and at becomes
    // 2; then no comma is left, "B" is taken and the loop breaks.
    while (at <= symbols.size()) {
      const std::size_t comma = symbols.find(',', at);
      const std::string s = symbols.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      // The doubled braces are fmt escapes for single ones. Prices are sent as strings, so the
      // scan has to parse them.
      body += (first ? "" : ",") + fmt::format(R"("{}":{{"symbol":"{}","close":"10.5","percent_change":"1.5"}})", s, s);
      first = false;
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return testing::Reply::json(body + "}");
  });
  relay.get("/v1/statistics", testing::Reply::json(R"({"statistics":{"valuations_metrics":{"trailing_pe":12.5}}})"));
  auto client = std::make_shared<relay::BrokerClientState>();
  client->rest_url = relay.base_url();
  client->rest_client = std::make_unique<net::HttpClient>(net::HttpClientOptions{});
  // Must equal the token the double was built with, or the requests would count as unauthorized.
  client->token = "tok";
  twelvedata::TwelvedataConfig cfg;
  cfg.api_key = "unused";
  auto vendor = twelvedata::build_twelvedata_client(std::move(cfg));
  ASSERT_TRUE(vendor);
  ScreenerScanInput in;
  in.universe = ScreenerUniverse::CryptoTop50;
  in.conditions = {{Metric::PERatio, {FilterOp::Kind::GreaterThan, 0, 0}, true}};
  kit::JobSlot<ScreenerScanEnd> scan;
  // in is passed as a copy and stays usable; its shared.results leads to the store the scan wrote,
  // which is read below.
  ASSERT_TRUE(net::block_on(rt, screener_runner(in, vendor_screener_sources(*vendor, client), scan.start())));
  const std::vector<ScreenerScanEnd> ends = scan.poll();
  ASSERT_EQ(ends.size(), 1u);
  const ScreenerResults results = in.shared.results->get();
  EXPECT_EQ(results.at("BTC/USD")[Metric::Price], 10.5);
  EXPECT_EQ(results.at("BTC/USD")[Metric::PERatio], 12.5);
  // 25 quotes at one credit plus 25 statistics requests at 25 credits: 650.
  EXPECT_EQ(ends[0].credits, 25u + 25u * 25u);
  bool encoded = false;
  for (const auto& r : relay.server().requests())
    if (r.path == "/v1/statistics" && r.target.find("symbol=BTC%2FUSD") != std::string::npos) encoded = true;
  EXPECT_TRUE(encoded) << "crypto tickers reach the statistics URL percent-encoded";
  EXPECT_EQ(relay.unauthorized(), 0u);
}

}  // namespace
}  // namespace korvane::windows
