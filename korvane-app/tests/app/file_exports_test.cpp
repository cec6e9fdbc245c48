// The File menu's exports on an offline App: the dialog's title, filter and proposed name,
// the focused chart's candles, a cancelled dialog, and the export bar's apply row.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/file_exports.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::app::testing {
namespace {

class FileExports : public AppFixture {
 protected:
  struct Asked {
    std::string title, filter, ext, proposed;
  };
  std::vector<Asked> asked;
  std::optional<std::filesystem::path> answer;
  ExportSaveDialog dialog() {
    return [this](std::string_view t, std::string_view f, std::string_view e, std::string_view p) {
      asked.push_back({std::string(t), std::string(f), std::string(e), std::string(p)});
      return answer;
    };
  }
};

TEST_F(FileExports, TradesReportAndCancel) {
  App& app = make_app();
  answer = root_ / "t.csv";
  trading::ClosedTrade t;
  t.symbol = "BTCUSDT";
  app.paper.account.closed_trades.push_back(t);
  ASSERT_EQ(export_trades_from_menu(app, dialog()), answer);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Save trades as CSV");
  EXPECT_EQ(asked[0].filter, "CSV");
  EXPECT_EQ(asked[0].proposed.rfind("korvane-trades_", 0), 0u);
  EXPECT_NE(kit::read_file_bytes(*answer).value().find("\n1,BTCUSDT,LONG,"), std::string::npos);

  answer = root_ / "r.pdf";
  ASSERT_EQ(export_report_from_menu(app, dialog()), answer);
  EXPECT_EQ(asked.back().title, "Save trading report as PDF");
  EXPECT_EQ(kit::read_file_bytes(*answer).value().rfind("%PDF-", 0), 0u);

  answer.reset();  // cancelled: no file, no export
  EXPECT_FALSE(export_trades_from_menu(app, dialog()));
  // A folder that does not exist: the failure is logged and nothing is left behind.
  answer = root_ / "missing" / "t.csv";
  EXPECT_FALSE(export_trades_from_menu(app, dialog()));
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}

TEST_F(FileExports, CandlesOfTheFocusedChartOnly) {
  App& app = make_app();
  answer = root_ / "c.csv";
  app.charts.active_chart.reset();
  EXPECT_FALSE(focused_chart_symbol(app));
  EXPECT_FALSE(export_candles_from_menu(app, dialog()));
  EXPECT_TRUE(asked.empty());  // no chart: no dialog

  const ChartId id = app.charts.windows.begin()->first;
  app.charts.active_chart = id;
  app.charts.windows[id].view.symbol = "EUR/USD";
  EXPECT_FALSE(export_candles_from_menu(app, dialog()));  // no series for it yet
  auto series = feed::make_locked<market::CandleSeries>();
  series->write([](market::CandleSeries& s) { market::candle_series_push(s, {60'000, 1, 2, 0.5f, 1.5f, 10}); });
  app.market->symbols["EUR/USD"].series = series;
  ASSERT_EQ(export_candles_from_menu(app, dialog()), answer);
  EXPECT_EQ(asked.back().title, "Save candles as CSV");
  // The slash of the symbol does not make a folder of the proposed name.
  EXPECT_EQ(asked.back().proposed.rfind("korvane-EUR_USD-candles_", 0), 0u);
  EXPECT_EQ(kit::read_file_bytes(*answer).value(),
            "Timestamp,TimestampISO,Open,High,Low,Close,Volume\n"
            "60000,1970-01-01T00:01:00+00:00,1.000000,2.000000,0.500000,1.500000,10.000000\n");
}

TEST_F(FileExports, ExportBarRequestsAreCarriedOut) {
  App& app = make_app();
  trading::ClosedTrade t;
  app.paper.account.closed_trades.push_back(t);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  app.requests.sink.push(windows::ExportTradesCsvNow{});
  app.requests.sink.push(windows::ExportReportPdfNow{});
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(app, frame);
  std::size_t csv = 0, pdf = 0;
  for (const auto& e : std::filesystem::directory_iterator(root_)) {
    csv += e.path().extension() == ".csv";
    pdf += e.path().extension() == ".pdf";
  }
  std::filesystem::current_path(cwd);
  EXPECT_EQ(csv, 1u);
  EXPECT_EQ(pdf, 1u);
  app.requests.sink.push(windows::ClearClosedTrades{});
  step_window_requests(app, frame);
  EXPECT_TRUE(app.paper.account.closed_trades.empty());
}

}  // namespace
}  // namespace korvane::app::testing
