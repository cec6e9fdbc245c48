/*
 * Turns gzipped CSV files of order book snapshots into heatmap columns, first by handing the bytes
 * straight to the parser and then by downloading them from a local HTTP server. The two helpers at
 * the top build header and row text that most of the tests compress and pass on. Failures are told
 * apart by kind or by exact text, since that text is what the user sees. Several tests check the
 * bounds on a line, on the decompressed total and on the download, each of which must end in an
 * error.
 */
#include "korvane-core/feed/tardis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvane-core/net/runtime.h"
#include "testing/gzip.h"
#include "testing/http_server.h"
#include "testing/resident_peak.h"

namespace korvane::feed {
namespace {

// The vendor's own layout: each level's ask and bid side by side.
std::string interleaved_header(int n) {
  // Four leading fields and four per level, so five levels give 24 fields and 25 levels give 104.
  std::string h = "exchange,symbol,timestamp,local_timestamp";
  for (int i = 0; i < n; ++i) h += fmt::format(",asks[{0}].price,asks[{0}].amount,bids[{0}].price,bids[{0}].amount", i);
  return h;
}

// One row in the interleaved layout; levels beyond the given ones are empty.
std::string interleaved_row(std::string ts, std::vector<std::array<std::string, 4>> levels, int n = 5) {
  // The timestamp is in microseconds and is passed as text, so that tests can also put in values
  // that are not numbers. Each level lists ask price, ask amount, bid price and bid amount.
  std::string r = "binance,BTCUSDT," + ts + ",0";
  for (int i = 0; i < n; ++i) {
    if (i < static_cast<int>(levels.size()))
      r += fmt::format(",{},{},{},{}", levels[i][0], levels[i][1], levels[i][2], levels[i][3]);
    else
      r += ",,,,";
  }
  return r;
}

TEST(TardisCsv, LevelsAreFoundByTheirHeaderNames) {
  // The header ends in a carriage return and line feed, the row in a line feed alone; both endings
  // have to be read.
  std::string csv = interleaved_header(5) + "\r\n" +
                    interleaved_row("1000000", {{"100.5", "2", "99.9", "4"}, {"101", "1", "", ""}}) + "\n";
  auto cols = parse_tardis_book_csv(testing::gzip(csv), false, 10.0f, 0);
  ASSERT_TRUE(cols) << cols.error().text();
  ASSERT_EQ(cols->size(), 1u);
  const auto& c = (*cols)[0];
  // 1000000 microseconds become 1000 milliseconds.
  EXPECT_EQ(c.time, 1000);
  ASSERT_EQ(c.rows.size(), 2u);
  // With a row height of 10 the bid at 99.9 falls in row 9 with amount 4. The asks at 100.5 and
  // 101 share row 10, where 2 + 1 = 3, and the level with an empty bid adds nothing to that side.
  EXPECT_EQ(c.rows[0], (market::HeatmapRow{9, 4, 0}));
  EXPECT_EQ(c.rows[1], (market::HeatmapRow{10, 0, 3}));
  EXPECT_FLOAT_EQ(c.best_bid, 99.9f);
  EXPECT_FLOAT_EQ(c.best_ask, 100.5f);
  EXPECT_FLOAT_EQ(c.mid, (100.5f + 99.9f) / 2);
  // The maximum is taken over the summed rows: 4 on the bid side beats 3 on the ask side.
  EXPECT_FLOAT_EQ(c.max, 4.0f);
  EXPECT_FLOAT_EQ(c.row_height, 10.0f);
}

TEST(TardisCsv, HeaderWithoutLevelNamesIsReadAsAsksThenBids) {
  std::string header = "exchange,symbol,timestamp,local";
  for (int i = 0; i < 20; ++i) header += fmt::format(",f{}", i);
  // Asks occupy fields 4..13, bids 14..23.
  std::string row = "x,y,2000,0,101,1,0,0,0,0,0,0,0,0,99,2,0,0,0,0,0,0,0,0";
  auto cols = parse_tardis_book_csv(testing::gzip(header + "\n" + row + "\n"), false, 1.0f, 0);
  ASSERT_TRUE(cols);
  ASSERT_EQ(cols->size(), 1u);
  // The other levels of the row are pairs of zeros, which count as no level; otherwise the best
  // ask would be 0.
  EXPECT_FLOAT_EQ((*cols)[0].best_ask, 101.0f);
  EXPECT_FLOAT_EQ((*cols)[0].best_bid, 99.0f);
}

TEST(TardisCsv, HeaderChecks) {
  struct Case {
    std::string header;
    bool deep;
    bool ok;
  };
  std::string h24 = interleaved_header(5);
  std::string capital = "E" + h24.substr(1);
  // Five levels do not satisfy the deep format, which needs 25. The names are compared with their
  // case, so a capital E is refused, and so is an empty line.
  for (const auto& c : {Case{h24, false, true}, Case{h24, true, false}, Case{capital, false, false},
                        Case{interleaved_header(25), true, true}, Case{"", false, false}}) {
    auto r = parse_tardis_book_csv(testing::gzip(c.header + "\n"), c.deep, 1.0f, 0);
    EXPECT_EQ(r.has_value(), c.ok) << c.header.substr(0, 20);
    if (!c.ok) {
      EXPECT_EQ(r.error().kind, TardisError::Kind::BadHeader);
      EXPECT_EQ(r.error().text(), "tardis: unexpected CSV header: " + c.header);
    }
  }
}

TEST(TardisCsv, TimestampsBoundsAndSkippedRows) {
  std::string h = interleaved_header(5);
  // Times are cut toward zero: -999 microseconds give 0 ms and pass the lower bound of 0, while
  // -1000 give -1 ms and are dropped.
  std::string csv = h + "\n" + interleaved_row("123456", {{"", "", "50", "1"}}) + "\n" +  // bids only
                    interleaved_row("-999", {{"60", "1", "", ""}}) + "\n" +
                    interleaved_row("-1000", {{"60", "1", "", ""}}) + "\n" +  // before the bound
                    interleaved_row("5000", {}) + "\n" +                      // no usable level
                    "binance,BTCUSDT,7000\n" +                                // short row
                    "\n" + interleaved_row("100", {{"70", "1", "0", "9"}}) + "\n";
  auto cols = parse_tardis_book_csv(testing::gzip(csv), false, 1.0f, 0);
  ASSERT_TRUE(cols) << cols.error().text();
  // Rows too short, blank, without a level or before the bound are skipped without an error; three
  // are left.
  ASSERT_EQ(cols->size(), 3u);
  // Sorted by time: -999 us -> 0 ms, 100 us -> 0 ms (file order kept), 123456 us -> 123 ms.
  EXPECT_EQ((*cols)[0].time, 0);
  EXPECT_FLOAT_EQ((*cols)[0].best_ask, 60.0f);
  // With only one side present the mid is that side's best price, not half of it.
  EXPECT_FLOAT_EQ((*cols)[0].mid, 60.0f);
  EXPECT_FLOAT_EQ((*cols)[1].best_ask, 70.0f);
  EXPECT_FLOAT_EQ((*cols)[1].best_bid, 0.0f);  // a zero price is no level
  EXPECT_EQ((*cols)[2].time, 123);
  EXPECT_FLOAT_EQ((*cols)[2].best_ask, 0.0f);
  EXPECT_FLOAT_EQ((*cols)[2].mid, 50.0f);

  auto bad =
      parse_tardis_book_csv(testing::gzip(h + "\n" + interleaved_row("+", {{"1", "1", "", ""}}) + "\n"), false, 1, 0);
  ASSERT_FALSE(bad);
  // A timestamp that cannot be read fails the whole file, unlike the short and blank rows above,
  // which are passed over.
  EXPECT_EQ(bad.error().kind, TardisError::Kind::BadRow);
}

TEST(TardisCsv, NonFiniteValuesAreRefusedAndTheMidStaysFinite) {
  const std::string h = interleaved_header(5);
  // Common number parsers accept these words as valid floats, so they need a check of their own,
  // for amounts as well as for prices.
  for (const char* bad : {"inf", "nan", "-inf", "INF"}) {
    auto r = parse_tardis_book_csv(testing::gzip(h + "\n" + interleaved_row("1000", {{"10", bad, "9", "1"}}) + "\n"),
                                   false, 1.0f, 0);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, TardisError::Kind::BadRow) << bad;
    auto price = parse_tardis_book_csv(testing::gzip(h + "\n" + interleaved_row("1000", {{bad, "1", "9", "1"}}) + "\n"),
                                       false, 1.0f, 0);
    EXPECT_FALSE(price) << bad;
  }
  // Both prices fit in a float, whose largest value is about 3.4028e38, but their sum of 6.7e38
  // does not. The mid therefore cannot be formed by adding them as floats and halving.
  auto huge = parse_tardis_book_csv(
      testing::gzip(h + "\n" + interleaved_row("1000", {{"3.4e38", "1", "3.3e38", "1"}}) + "\n"), false, 1.0f, 0);
  ASSERT_TRUE(huge) << huge.error().text();
  ASSERT_EQ(huge->size(), 1u);
  EXPECT_TRUE(std::isfinite((*huge)[0].mid));
  EXPECT_FLOAT_EQ((*huge)[0].mid, 3.35e38f);
}

TEST(TardisCsv, ZeroRowHeightAndBrokenStreams) {
  std::string csv = interleaved_header(5) + "\n" + interleaved_row("1000", {{"1", "1", "", ""}}) + "\n";
  auto fine = parse_tardis_book_csv(testing::gzip(csv), false, 0.0f, 0);
  ASSERT_TRUE(fine);
  // A height of 0 is raised to the float epsilon, so dividing a price by it stays finite.
  EXPECT_FLOAT_EQ((*fine)[0].row_height, 1.1920929e-7f);

  std::string gz = testing::gzip(csv);
  // Half a stream ends in an error; the rows that could be read up to there are not returned.
  auto truncated = parse_tardis_book_csv(std::string_view(gz).substr(0, gz.size() / 2), false, 1, 0);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind, TardisError::Kind::Io);
  auto garbage = parse_tardis_book_csv("not gzip at all", false, 1, 0);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, TardisError::Kind::Io);
}

// One line without a line feed, or a small stream that inflates without end, is refused at its
// bound instead of being held whole. A line of the bound itself is still a row.
TEST(TardisCsv, LinesAndTheDecompressedTotalAreBounded) {
  const std::string header = interleaved_header(5) + "\n";
  const std::string row = interleaved_row("1000", {{"10", "1", "9", "1"}});
  const std::string line_error = "tardis: IO error: a line longer than 65536 bytes";
  struct Case {
    const char* name;
    std::string csv;
    std::string error;  // empty: read
  };
  // The padded rows come to exactly 65536 and 65537 bytes, the line feed not counted. The blanks
  // land in the last field, which belongs to an unused level, so they do not spoil the row.
  const Case cases[] = {
      {"header without a line feed", std::string(8u << 20, 'x'), line_error},
      {"row without a line feed", header + row + std::string(8u << 20, ' '), line_error},
      {"row of the bound", header + row + std::string(kMaxTardisLineBytes - row.size(), ' ') + "\n", ""},
      {"row one past the bound", header + row + std::string(kMaxTardisLineBytes + 1 - row.size(), ' ') + "\n",
       line_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_tardis_book_csv(testing::gzip(c.csv), false, 1.0f, 0);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().text();
      EXPECT_EQ(read->size(), 1u);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), c.error);
    }
  }

  // Well-formed rows that inflate past 64 to 1 (and past the floor) are refused as a whole.
  std::string rows = header;
  while (rows.size() <= kMinTardisDecodedBound) rows += row + "\n";
  const std::string gz = testing::gzip(rows);
  // Checks the test's own premise: 64 times the compressed size is still under the floor, so the
  // floor of 67108864 bytes is the bound that applies.
  ASSERT_LT(std::uint64_t{kTardisMaxRatio} * gz.size(), kMinTardisDecodedBound);
  auto bomb = parse_tardis_book_csv(gz, false, 1.0f, 0);
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().text(), "tardis: IO error: more than 67108864 bytes once decompressed");

  // The bound is 64 times the compressed size, held between a floor and a ceiling: 0 gives the
  // floor, 10 MiB give 640 MiB, and 2 GiB would give 128 GiB and are cut to the ceiling.
  EXPECT_EQ(tardis_decoded_bound(0), kMinTardisDecodedBound);
  EXPECT_EQ(tardis_decoded_bound(10u << 20), std::uint64_t{640} << 20);
  EXPECT_EQ(tardis_decoded_bound(std::size_t{2} << 30), kMaxTardisDecodedBytes);
}

TEST(TardisSymbol, DatasetNameIsTheExchangePair) {
  // A bare coin gets USDT, blanks around the name are trimmed and letters are raised.
  EXPECT_EQ(tardis_dataset_symbol("BTC"), "BTCUSDT");
  EXPECT_EQ(tardis_dataset_symbol(" ethusdt "), "ETHUSDT");
  TardisParams p{"k", "binance", true, "http://127.0.0.1:1/"};
  // The slash in the symbol is encoded, so the name stays one path segment. The base's closing
  // slash is not doubled, the deep flag picks the 25 level set, and the date is written as given,
  // even a 31 February.
  EXPECT_EQ(tardis_dataset_url(p, "../x", {2025, 2, 31}),
            "http://127.0.0.1:1/v1/binance/book_snapshot_25/2025/02/31/..%2FX.csv.gz");
}

class TardisFetch : public ::testing::Test {
 protected:
  net::Runtime rt{2};
  testing::TestHttpServer server;
  TardisParams params() { return TardisParams{"secret key", "binance", false, server.base_url()}; }
  // Peels off the task's own result, which must be a success, and returns the inner one, so tests
  // look only at Tardis errors.
  std::expected<std::vector<market::HeatmapColumn>, TardisError> fetch(TardisParams p) {
    auto r = net::block_on(rt, fetch_tardis_snapshots(std::move(p), "BTCUSDT", {2025, 11, 4}, 1.0f));
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
  }
};

TEST_F(TardisFetch, DownloadsAndReadsTheDay) {
  std::string csv = interleaved_header(5) + "\n" + interleaved_row("2000", {{"10", "1", "9", "1"}}) + "\n";
  testing::Reply r;
  r.body = testing::gzip(csv);
  r.content_type = "application/gzip";
  // The path has month and day padded to two digits, and the 5 level set because params() leaves
  // the deep flag off.
  server.get("/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz", r);
  auto cols = fetch(params());
  ASSERT_TRUE(cols) << cols.error().text();
  EXPECT_EQ(cols->size(), 1u);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The blank inside the key is sent as it is, neither trimmed nor encoded.
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer secret key");
}

TEST_F(TardisFetch, StatusesAndBlankKey) {
  auto p = params();
  server.get("/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz", testing::Reply::text("no", 403));
  EXPECT_EQ(fetch(p).error().text(), "tardis: unauthorized \u2014 check your API key");
  // Setting the same path again replaces the reply, so each fetch meets the status set just before
  // it.
  server.get("/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz", testing::Reply::text("", 404));
  EXPECT_EQ(fetch(p).error().kind, TardisError::Kind::NotFound);
  server.get("/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz", testing::Reply::text(std::string(500, 'x'), 500));
  // Of the 500 characters in the body only the first 400 are quoted.
  EXPECT_EQ(fetch(p).error().text(), "tardis: server returned 500: " + std::string(400, 'x'));

  server.clear_log();
  // A key of blanks counts as empty and is refused before a request is made, which the cleared log
  // shows.
  p.api_key = "   ";
  EXPECT_EQ(fetch(p).error().text(), "tardis: API key is empty");
  EXPECT_TRUE(server.requests().empty());
}

// A gzip body without a line feed and a body without end both end in the error the backfill
// shows, the first at the line bound, the second at the download bound.
TEST_F(TardisFetch, BodiesWithoutEndOrLineFeedEndInAnError) {
  const std::string route = "/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz";
  testing::Reply no_line_feed;
  // 64 MiB of one letter pack into a small body, so the download bound is not what stops it.
  no_line_feed.body = testing::gzip(std::string(64u << 20, 'x'));
  no_line_feed.content_type = "application/gzip";
  server.get(route, no_line_feed);
  auto first = fetch(params());
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "tardis: IO error: a line longer than 65536 bytes");

  server.get(route, testing::Reply::flooding(testing::Reply::Flood::endless, "x"));
  auto p = params();
  // Lowered to 1 MiB so that the endless body is cut off early; the error names this number.
  p.max_download_bytes = 1u << 20;
  auto endless = fetch(p);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().kind, TardisError::Kind::Http);
  EXPECT_NE(endless.error().text().find("response larger than the 1048576 bytes allowed"), std::string::npos)
      << endless.error().text();
}

// The download is read as it comes, never held: an endless day and a gzip bomb, sent as the file
// or as an encoded body, each end in the backfill's error at the download bound with the memory
// a few buffers take, far below that bound, which holding the download would fill.
TEST_F(TardisFetch, EndlessAndBombBodiesEndInAnErrorWithoutBeingHeld) {
  constexpr std::size_t kAllowed = std::size_t{64} << 20;
  // The limit on memory growth is a quarter of the 64 MiB allowed for the download, so holding the
  // whole body would go well past it.
  constexpr std::size_t kBuffers = std::size_t{16} << 20;
  // Rows too short to read, which pack a few to 1 as real rows do: the day goes on to the bound.
  std::string short_rows;
  // The fixed seed gives the same rows on every run.
  std::mt19937_64 random(7);
  while (short_rows.size() < (1u << 20)) short_rows += fmt::format("binance,BTCUSDT,{}\n", random());
  const std::string blank_lines(1u << 20, '\n');
  const struct {
    const char* name;
    // A reference, so the two strings above must outlive the table.
    const std::string& repeat;
    bool encoded;
  } cases[] = {
      {"endless day", short_rows, false},
      {"gzip bomb", blank_lines, false},
      {"gzip bomb as an encoded body", blank_lines, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid header comes first, so that the parser gets past its header check and keeps
    // reading until the download bound stops it.
    auto reply = testing::Reply::flooding(testing::Reply::Flood::gzip_file, interleaved_header(5) + "\n");
    reply.repeat = c.repeat;
    if (c.encoded) reply.headers.push_back({"Content-Encoding", "gzip"});
    server.get("/v1/binance/book_snapshot_5/2025/11/04/BTCUSDT.csv.gz", reply);
    auto p = params();
    p.max_download_bytes = kAllowed;
    // Set up right before the fetch, after the large strings are built, so that only the memory
    // the fetch takes is counted.
    const testing::ResidentPeak peak;
    auto got = fetch(p);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, TardisError::Kind::Http);
    EXPECT_NE(got.error().text().find("response larger than the 67108864 bytes allowed"), std::string::npos)
        << got.error().text();
    const auto growth = peak.growth();
    // The growth may have no value, so this has to hold before it is read.
    ASSERT_TRUE(growth);
    EXPECT_LT(*growth, kBuffers);
  }
}

}  // namespace
}  // namespace korvane::feed
