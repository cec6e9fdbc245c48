/*
 * Checks the CSV exports of trades and candles and the PDF trading report, from file names and
 * number texts up to finished files. Many checks compare text or figures built in memory; tests
 * that write files do so in an ExportTmp folder that goes away with the test. The PDF tests write
 * a report, read it back with command line tools through export_run, and are skipped when their
 * probe for the tools does not answer "yes". Nearly all trades come from export_trade, whose fixed
 * prices let the expected texts be worked out by hand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "korvane-app/export/export_files.h"
#include "korvane-app/export/trading_report.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::exports {
namespace {

using trading::ClosedTrade;
using trading::Side;

// The result is given, not computed: the prices and quantity alone would make 0.375, but both
// profit fields take net. Tests can thus pick any profit without matching prices.
ClosedTrade export_trade(std::string symbol, Side side, double net, std::int64_t exit_ms = 1'700'000'000'000) {
  ClosedTrade t;
  t.symbol = std::move(symbol);
  t.side = side;
  t.quantity = 0.5;
  t.entry_price = 12.5;
  t.exit_price = 13.25;
  t.pnl = net;
  t.net_pnl = net;
  // The trade lasts 1999 ms, one short of two seconds, which tells truncated seconds (1) from
  // rounded ones (2).
  t.entry_time = exit_ms - 1999;
  t.exit_time = exit_ms;
  t.duration_ms = 1999;
  return t;
}

// A test's own folder under the temp folder, removed with everything in it when the test ends.
class ExportTmp {
 public:
  // The process id and the test name keep tests that run side by side out of each other's folders.
  // The name comes from the running test, so an ExportTmp must be created inside a test.
  ExportTmp()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("korvane_export_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir_);
  }
  ~ExportTmp() { std::filesystem::remove_all(dir_); }
  // A copy would remove the same folder a second time, and while the other object still uses it.
  ExportTmp(const ExportTmp&) = delete;
  ExportTmp& operator=(const ExportTmp&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

TEST(ExportFileName, UtcStampAndUnsafeCharactersReplaced) {
  // 2023-11-14 22:13:20 UTC.
  const std::chrono::system_clock::time_point at{std::chrono::seconds(1'700'000'000)};
  EXPECT_EQ(export_file_name("korvane-trades", "csv", at), "korvane-trades_20231114_221320.csv");
  // The slash has to go, or the name would point into a subfolder "korvane-EUR".
  EXPECT_EQ(export_file_name("korvane-EUR/USD-candles", "csv", at), "korvane-EUR_USD-candles_20231114_221320.csv");
  EXPECT_EQ(safe_file_name("a\\b:c*d?e\"f<g>h|i"), "a_b_c_d_e_f_g_h_i");
  // Two dots alone would mean the parent folder, so here the dots are replaced as well.
  EXPECT_EQ(safe_file_name(".."), "__");
  // Before the epoch the date still floors.
  EXPECT_EQ(export_file_name("x", "pdf", std::chrono::system_clock::time_point{std::chrono::seconds(-1)}),
            "x_19691231_235959.pdf");
}

TEST(ExportTexts, NumbersTimesAndQuoting) {
  // Rounding to four places leaves zero, but the sign stays.
  EXPECT_EQ(fixed_text(-0.00001, 4), "-0.0000");
  EXPECT_EQ(fixed_text(0.5, 6), "0.500000");
  EXPECT_EQ(fixed_text(std::numeric_limits<double>::quiet_NaN(), 4), "NaN");
  EXPECT_EQ(fixed_text(-std::numeric_limits<double>::infinity(), 4), "-inf");
  // The float nearest to 100.12 lies slightly above it, and six decimals are enough to show that
  // after widening.
  EXPECT_EQ(fixed_text(static_cast<double>(100.12f), 6), "100.120003");
  EXPECT_EQ(iso_time_text(1'700'000'000'000), "2023-11-14T22:13:20+00:00");
  // Milliseconds appear only when they are not zero, always with three digits in these cases; the
  // whole second above has no fraction.
  EXPECT_EQ(iso_time_text(1'700'000'000'250), "2023-11-14T22:13:20.250+00:00");
  EXPECT_EQ(iso_time_text(-1), "1969-12-31T23:59:59.999+00:00");
  // A time too far off for a calendar date gives an empty text.
  EXPECT_EQ(iso_time_text(std::numeric_limits<std::int64_t>::max()), "");
  EXPECT_EQ(csv_field("BTC,USD"), "\"BTC,USD\"");
  // A quote inside a field is doubled and the field is wrapped in quotes, while a plain symbol is
  // left as it is.
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_field("BTCUSDT"), "BTCUSDT");
}

TEST(ExportTradesCsv, ByteForByte) {
  // With no trades the header line is still written.
  EXPECT_EQ(trades_csv_text({}),
            "#,Symbol,Side,Qty,Entry,Exit,P&L,P&L%,Net P&L,Commission,Duration(s),EntryTimeISO,ExitTimeISO\n");
  ClosedTrade a = export_trade("BTC,USD", Side::Buy, -0.00001, 1'700'000'000'250);
  a.pnl_pct = 1.5;
  a.commission = 0.0123;
  ClosedTrade b = export_trade("ETHUSDT", Side::Sell, 2.0);
  // Seconds are cut toward zero: -1500 ms gives -1, where flooring would give -2.
  b.duration_ms = -1500;
  const std::vector<ClosedTrade> trades{a, b};
  EXPECT_EQ(trades_csv_text(trades),
            "#,Symbol,Side,Qty,Entry,Exit,P&L,P&L%,Net P&L,Commission,Duration(s),EntryTimeISO,ExitTimeISO\n"
            "1,\"BTC,USD\",LONG,0.500000,12.5000,13.2500,-0.0000,1.5000,-0.0000,0.012300,1,"
            "2023-11-14T22:13:18.251+00:00,2023-11-14T22:13:20.250+00:00\n"
            "2,ETHUSDT,SHORT,0.500000,12.5000,13.2500,2.0000,0.0000,2.0000,0.000000,-1,"
            "2023-11-14T22:13:18.001+00:00,2023-11-14T22:13:20+00:00\n");
}

TEST(ExportCandlesCsv, ByteForByteAndWrittenWhole) {
  // The series is stored by column, so the entries at one index across all the vectors make up one
  // row.
  market::CandleSeries s;
  s.time = {1'700'000'000'000, 1'700'000'060'000};
  s.open = {100.12f, 1.0f};
  s.high = {101.0f, 2.0f};
  s.low = {99.5f, 0.5f};
  s.close = {100.0f, 1.5f};
  s.volume = {3.25f, 0.0f};
  const std::string want =
      "Timestamp,TimestampISO,Open,High,Low,Close,Volume\n"
      "1700000000000,2023-11-14T22:13:20+00:00,100.120003,101.000000,99.500000,100.000000,3.250000\n"
      "1700000060000,2023-11-14T22:14:20+00:00,1.000000,2.000000,0.500000,1.500000,0.000000\n";
  EXPECT_EQ(candles_csv_text(s), want);
  const ExportTmp tmp;
  const auto path = tmp / "candles.csv";
  ASSERT_TRUE(export_candles_csv(s, path));
  // The file must hold exactly the bytes of the in-memory text, with nothing added before or
  // after.
  EXPECT_EQ(kit::read_file_bytes(path).value(), want);
}

TEST(ExportFailure, NamesThePathAndLeavesNoFile) {
  const ExportTmp tmp;
  const auto dir = tmp / "no_such_folder";
  std::filesystem::remove_all(dir);
  const auto path = dir / "trades.csv";
  auto r = export_trades_csv({}, path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ExportError::Kind::Csv);
  // Searching backwards from position 0 can only match at the very start, so this is a "starts
  // with" test.
  EXPECT_EQ(r.error().text().rfind("CSV error: ", 0), 0u);
  EXPECT_NE(r.error().text().find(path.string()), std::string::npos);
  // The export must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir));

  trading::SimAccount account = trading::new_paper_account(500);
  // The same missing folder shows up as an IO error for the PDF, not as a CSV error.
  auto pdf = export_trading_report_pdf(account, dir / "r.pdf");
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().text().rfind("IO error: ", 0), 0u);
}

// The texts that stand at a height, for the layout checks.
std::vector<std::string> report_texts_at(const std::vector<ReportText>& layout, double y) {
  std::vector<std::string> out;
  for (const ReportText& t : layout)
    if (std::abs(t.y_mm - y) < 1e-9) out.push_back(t.text);
  return out;
}

TEST(TradingReport, SummaryFiguresByHand) {
  trading::SimAccount account = trading::new_paper_account(500);
  // Equity 500 -> 600 -> 480 (drop 120 from 600) -> 360 (drop 240 from 600) -> 600 -> 360 (equal drop, kept).
  for (double net : {100.0, -120.0, -120.0, 240.0, -240.0, 0.0})
    account.closed_trades.push_back(export_trade("BTCUSDT", Side::Buy, net));
  const ReportSummary s = report_summary(account);
  EXPECT_EQ(s.trades, 6u);
  EXPECT_EQ(s.wins, 2u);
  EXPECT_DOUBLE_EQ(s.net_pnl, -140.0);
  EXPECT_DOUBLE_EQ(s.max_drawdown, 240.0);
  EXPECT_DOUBLE_EQ(s.max_drawdown_pct, 40.0);
  // Wins add up to 340 over two trades and losses to 480 over three, so the averages are 170 and
  // 160; the zero trade is in neither. With w = 2/6, the expectancy is 170 * 2/6 - 160 * 4/6 =
  // -50, whereas the plain mean would be -140 / 6.
  EXPECT_DOUBLE_EQ(s.profit_factor, 340.0 / 480.0);
  EXPECT_DOUBLE_EQ(s.avg_win, 170.0);
  EXPECT_DOUBLE_EQ(s.avg_loss, 160.0);
  // The break-even trade weighs in (1 - w).
  EXPECT_NEAR(s.expectancy, -50.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.return_pct, -28.0);

  // An account that starts at 0 has no base for a percentage, so the return is 0, and without
  // losses the profit factor is infinite.
  trading::SimAccount only_wins = trading::new_paper_account(0);
  only_wins.closed_trades.push_back(export_trade("A", Side::Buy, 5));
  const ReportSummary w = report_summary(only_wins);
  EXPECT_TRUE(std::isinf(w.profit_factor));
  EXPECT_DOUBLE_EQ(w.return_pct, 0.0);
  // An open short whose price rose lowers the final equity.
  trading::SimPosition p;
  p.side = Side::Sell;
  p.quantity = 2;
  p.entry_price = 10;
  p.current_price = 12;
  only_wins.positions.push_back(p);
  only_wins.balance = 100;
  // The short loses (12 - 10) * 2 = 4, so 100 becomes 96. The closed win of 5 is not added on top
  // of the balance.
  EXPECT_DOUBLE_EQ(report_summary(only_wins).final_equity, 96.0);
}

TEST(TradingReport, LayoutOfEmptyAndTiedAccounts) {
  const std::chrono::system_clock::time_point at{std::chrono::seconds(1'700'000'000)};
  trading::SimAccount empty = trading::new_paper_account(500);
  const auto layout = report_layout(empty, at);
  EXPECT_EQ(report_texts_at(layout, 263), std::vector<std::string>{"Generated: 2023-11-14T22:13:20+00:00"});
  EXPECT_EQ(report_texts_at(layout, 246), (std::vector<std::string>{"Initial Balance", "$500.00"}));
  // Summary rows go down from 246 in steps of 5.5 mm, so this is the row five below the first. No
  // trades must give 0.0%, not a division by zero.
  EXPECT_EQ(report_texts_at(layout, 246 - 5.5 * 5), (std::vector<std::string>{"Win Rate", "0.0% (0/0)"}));
  EXPECT_EQ(report_texts_at(layout, 246 - 5.5 * 8), (std::vector<std::string>{"Max Drawdown", "-$0.00 (0.00%)"}));
  // The escaped bytes are the UTF-8 form of the em dash. The heading is there even when no trade
  // follows it.
  EXPECT_EQ(report_texts_at(layout, 175), std::vector<std::string>{"\xE2\x80\x94 TOP 10 LOSERS \xE2\x80\x94"});

  trading::SimAccount three = trading::new_paper_account(500);
  // The first two trades tie at 1, so a sort that reorders equal results would swap them. With
  // only three trades, each list holds all of them, winners among the losers too.
  three.closed_trades = {export_trade("FIRST", Side::Buy, 1), export_trade("SECONDSYMBOL", Side::Sell, 1),
                         export_trade("LOSS", Side::Buy, -3)};
  std::vector<std::string> lines;
  for (const ReportText& t : report_layout(three, at))
    if (t.size_pt == 8.5 && t.y_mm < 191) lines.push_back(t.text.substr(0, t.text.find(' ')));
  // Equal results keep their closing order in both lists.
  EXPECT_EQ(lines, (std::vector<std::string>{"FIRST", "SECONDSYMBOL", "LOSS", "LOSS", "FIRST", "SECONDSYMBOL"}));
  // The index counts every text laid out before this line, so adding or removing one higher up
  // means changing it.
  EXPECT_EQ(report_layout(three, at)[25].text,
            "FIRST       LONG   qty 0.5000    entry 12.5000     exit 13.2500     net $+1.00");
}

// Returns what the command prints to standard output; error output is included only if the command
// redirects it. A status other than 0 adds a marker line that callers can search for. The command
// goes through a shell, which is why callers put quotes around paths.
std::string export_run(const std::string& cmd) {
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    if (::pclose(f) != 0) out += "\n<exit status not 0>";
  }
  return out;
}

TEST(TradingReport, PdfPassesQpdfAndReadsBack) {
  if (export_run("command -v qpdf pdftotext >/dev/null 2>&1 && echo yes").find("yes") == std::string::npos)
    GTEST_SKIP() << "qpdf and pdftotext are installed by scripts/setup";
  trading::SimAccount account = trading::new_paper_account(500);
  // Trades 0 to 10 win 10 to 20 and trades 11 to 19 lose 16 to 24. That makes 11 wins of 20, or
  // 55.0%, and SYM10 the best trade with +20.00.
  for (int i = 0; i < 20; ++i)
    account.closed_trades.push_back(export_trade("SYM" + std::to_string(i), Side::Buy, i < 11 ? 10.0 + i : -5.0 - i));
  const ExportTmp tmp;
  const auto path = tmp / "report.pdf";
  ASSERT_TRUE(export_trading_report_pdf(account, path));
  // A failed check ends with a status other than 0, so the marker must be absent.
  EXPECT_EQ(export_run("qpdf --check '" + path.string() + "' 2>&1").find("<exit status not 0>"), std::string::npos);
  const std::string text = export_run("pdftotext -layout '" + path.string() + "' -");
  for (const char* want : {"KORVANE TERMINAL", "Trading Performance Report", "Initial Balance", "$500.00",
                           "55.0% (11/20)", "TOP 10 WINNERS", "TOP 10 LOSERS", "SYM10", "net $+20.00"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  const std::string info = export_run("pdfinfo '" + path.string() + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Korvane Trading Report\n"), std::string::npos) << info;
  // A4 is 210 x 297 mm; at 72 points per 25.4 mm that is 595.276 x 841.89.
  EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
}

// The reader finds the two standard fonts, in WinAnsi and not embedded, and every figure.
TEST(TradingReport, PdfUsesTheStandardFontsNotEmbedded) {
  if (export_run("command -v pdffonts pdftotext >/dev/null 2>&1 && echo yes").find("yes") == std::string::npos)
    GTEST_SKIP() << "pdffonts and pdftotext are installed by scripts/setup";
  trading::SimAccount account = trading::new_paper_account(500);
  // Parentheses delimit strings in a PDF, so a symbol that contains them only reads back whole if
  // the writer escapes them.
  account.closed_trades.push_back(export_trade("BTC(USDT)", Side::Buy, 5));
  const ExportTmp tmp;
  const auto path = tmp / "report.pdf";
  ASSERT_TRUE(export_trading_report_pdf(account, path));
  const std::string fonts = export_run("pdffonts '" + path.string() + "'");
  std::vector<std::string> rows;
  std::istringstream lines(fonts);
  // Both font names begin with "Helvetica", so this keeps their rows and drops the table's heading
  // lines.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Helvetica", 0) == 0) rows.push_back(line);
  ASSERT_EQ(rows.size(), 2u) << fonts;
  for (const std::string& row : rows) {
    std::istringstream cols(row);
    std::string name, type, one, encoding, emb;
    // The type "Type 1" contains a space and therefore fills two variables; reading it into one
    // would shift every later column.
    cols >> name >> type >> one >> encoding >> emb;
    EXPECT_TRUE(name == "Helvetica" || name == "Helvetica-Bold") << row;
    EXPECT_EQ(type + " " + one, "Type 1") << row;
    EXPECT_EQ(encoding, "WinAnsi") << row;
    EXPECT_EQ(emb, "no") << row;
  }
  // Both rows pass the name check even if they name the same font, so they must also differ.
  // "Helvetica-Bold" departs from "Helvetica" at the tenth character, within the 15 compared.
  EXPECT_NE(rows[0].substr(0, 15), rows[1].substr(0, 15));
  // The profit factor's infinity sign has no WinAnsi code and reads back as "?"; the dashes do.
  const std::string text = export_run("pdftotext -layout -enc UTF-8 '" + path.string() + "' -");
  // One win of 5 on a balance of 500 gives +1.00% and 100.0% (1/1), with an average loss of $0.00.
  for (const char* want :
       {"KORVANE TERMINAL", "\xE2\x80\x94 SUMMARY \xE2\x80\x94", "$500.00", "$+5.00", "+1.00%", "100.0% (1/1)",
        "Profit Factor", "?", "$5.00 / $0.00", "-$0.00 (0.00%)", "BTC(USDT)", "net $+5.00"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
}  // namespace korvane::exports
