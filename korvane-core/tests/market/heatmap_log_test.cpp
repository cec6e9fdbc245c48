#include "korvane-core/market/heatmap_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "testing/file_kind.h"

namespace korvane::market {
namespace {

namespace fs = std::filesystem;

class HeatmapLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kvl-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static HeatmapColumn col(std::int64_t t, std::size_t nrows = 2) {
    HeatmapColumn c;
    c.time = t;
    c.mid = 100.5f;
    c.best_bid = 100;
    c.best_ask = 101;
    c.max = 7;
    for (std::size_t i = 0; i < nrows; ++i) c.rows.push_back({static_cast<std::int32_t>(i), 1.5f, 2});
    return c;
  }

  void write(const std::string& symbol, float rh, std::vector<HeatmapColumn> cols) {
    auto w = open_heatmap_log(dir_, symbol, rh);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    for (auto& c : cols) ASSERT_TRUE(w->sender.send(c));
  }  // writer finishes and flushes here

  fs::path dir_;
};

TEST_F(HeatmapLog, WriteAppendAndReplay) {
  write("btcusdt", 0.5f, {col(3000), col(1000, 0)});
  const fs::path path = dir_ / "BTCUSDT.log";
  ASSERT_TRUE(fs::exists(path));
  write("BTCUSDT", 0.5f, {col(2000)});  // header matches without regard to case: appended
  EXPECT_FALSE(fs::exists(dir_ / "BTCUSDT.log.bak"));

  auto cols = load_heatmap_log(path, "BTCUSDT", 0);
  ASSERT_TRUE(cols.has_value());
  ASSERT_EQ(cols->size(), 3u);
  EXPECT_EQ((*cols)[0].time, 1000);
  EXPECT_TRUE((*cols)[0].rows.empty());
  auto expect = col(2000);
  expect.row_height = 0.5f;
  EXPECT_EQ((*cols)[1], expect);
  EXPECT_EQ((*cols)[2].time, 3000);

  auto recent = load_heatmap_log(path, "BTCUSDT", 1500);
  ASSERT_EQ(recent->size(), 2u);  // older records skipped, not ended on
  EXPECT_TRUE(load_heatmap_log(dir_ / "NOPE.log", "NOPE", 0)->empty());
}

TEST_F(HeatmapLog, ChangedRowHeightRotates) {
  write("ETHUSDT", 0.5f, {col(1000)});
  const fs::path path = dir_ / "ETHUSDT.log";
  std::ofstream(dir_ / "ETHUSDT.log.bak") << "old backup";
  auto old = load_heatmap_log(path, "ETHUSDT", 0);
  ASSERT_EQ(old->size(), 1u);
  EXPECT_EQ(old->front().row_height, 0.5f);

  write("ETHUSDT", 0.25f, {col(2000)});
  EXPECT_EQ(load_heatmap_log(dir_ / "ETHUSDT.log.bak", "ETHUSDT", 0)->front().time, 1000);
  auto fresh = load_heatmap_log(path, "ETHUSDT", 0);
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_EQ(fresh->front().row_height, 0.25f);
}

TEST_F(HeatmapLog, TornTailBadMarkerAndEmptyFile) {
  write("SOLUSDT", 1.0f, {col(1000), col(2000), col(3000)});
  const fs::path path = dir_ / "SOLUSDT.log";
  const auto full = fs::file_size(path);
  const std::uintmax_t record = 32 + 2 * 12;

  // Cut inside the rows of the last record, then inside the fixed part.
  for (std::uintmax_t cut : {full - 5, full - record + 10}) {
    fs::resize_file(path, cut);
    auto cols = load_heatmap_log(path, "SOLUSDT", 0);
    ASSERT_TRUE(cols.has_value());
    EXPECT_EQ(cols->size(), 2u);
  }
  // The next open cuts the torn bytes away so later records are readable.
  write("SOLUSDT", 1.0f, {col(4000)});
  EXPECT_EQ(fs::file_size(path), 32 + 3 * record);
  EXPECT_EQ(load_heatmap_log(path, "SOLUSDT", 0)->back().time, 4000);

  // A bad marker ends the replay.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 + record);
    f.write("XXXX", 4);
  }
  EXPECT_EQ(load_heatmap_log(path, "SOLUSDT", 0)->size(), 1u);

  // A zero-byte file: replay is empty, the next open rotates it and starts afresh.
  fs::resize_file(path, 0);
  EXPECT_TRUE(load_heatmap_log(path, "SOLUSDT", 0)->empty());
  write("SOLUSDT", 1.0f, {col(5000)});
  EXPECT_TRUE(fs::exists(dir_ / "SOLUSDT.log.bak"));
  EXPECT_EQ(load_heatmap_log(path, "SOLUSDT", 0)->size(), 1u);
}

TEST_F(HeatmapLog, HeaderChecks) {
  const fs::path path = dir_ / "X.log";
  auto check = [&](const std::string& bytes, std::string_view symbol) {
    std::ofstream(path, std::ios::binary) << bytes;
    std::ifstream in(path, std::ios::binary);
    return check_heatmap_log_header(in, symbol);
  };
  std::string good("KVL2\x01\0\0\0ABCDEFGHIJKLMNOP\0\0\x80?\0\0\0\0", 32);
  EXPECT_EQ(check(good, "abcdefghijklmnopqrst").value(), 1.0f);  // long symbols keep 16 bytes
  std::string bad = good;
  bad[0] = 'X';
  EXPECT_EQ(check(bad, "ABCDEFGHIJKLMNOP").error().text(), "BadMagic");
  bad = good;
  bad[4] = 2;
  EXPECT_EQ(check(bad, "ABCDEFGHIJKLMNOP").error().text(), "BadVersion");
  EXPECT_EQ(check(good, "ABCDEFGHIJKLMNOQ").error().text(), "SymbolMismatch");
  auto eof = check(good.substr(0, 10), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(eof.error().kind, HeatmapHeaderError::Kind::Io);
  EXPECT_TRUE(eof.error().end_of_file);

  // A multi-byte character straddling byte 16 is cut whole, so the file still matches next time.
  write("ABCDEFGHIJKLMNO\xC3\xA9X", 1.0f, {col(1)});
  write("ABCDEFGHIJKLMNO\xC3\xA9X", 1.0f, {col(2)});
  auto p = heatmap_log_path(dir_, "ABCDEFGHIJKLMNO\xC3\xA9X");
  EXPECT_EQ(load_heatmap_log(*p, "ABCDEFGHIJKLMNO\xC3\xA9X", 0)->size(), 2u);
}

TEST_F(HeatmapLog, DamagedColumnsAreRepairedOrRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  HeatmapColumn shuffled = col(1000, 0);
  shuffled.rows = {{5, 1, 0}, {2, nan, 1}, {3, 2, 2}, {-1, 0, inf}, {3, 9, 9}, {1, 0, 4}};
  shuffled.max = nan;
  HeatmapColumn bad_mid = col(2000);
  bad_mid.mid = inf;
  write("DMG", 1.0f, {shuffled, bad_mid, col(3000)});
  auto cols = load_heatmap_log(dir_ / "DMG.log", "DMG", 0);
  ASSERT_TRUE(cols);
  ASSERT_EQ(cols->size(), 2u);
  const std::vector<HeatmapRow> want = {{1, 0, 4}, {3, 2, 2}, {5, 1, 0}};
  EXPECT_EQ((*cols)[0].rows, want);
  EXPECT_EQ((*cols)[0].max, 4.0f);
  EXPECT_EQ((*cols)[1].time, 3000);

  // A zero or non-finite price grid in the header: the file is not replayed.
  const std::string record(
      "\xDD\xCC\xBB\xAA\xE8\x03\0\0\0\0\0\0\0\0\xC8\x42\0\0\xC8\x42\0\0\xC8\x42\0\0\x80\x3F"
      "\x01\0\0\0\x01\0\0\0\0\0\x80\x3F\0\0\x80\x3F",
      44);
  for (const char* grid : {"\0\0\0\0", "\0\0\xC0\x7F", "\0\0\x80\x7F"}) {
    std::string header("KVL2\x01\0\0\0ZERO\0\0\0\0\0\0\0\0\0\0\0\0", 24);
    header += std::string(grid, 4) + std::string(4, '\0');
    std::ofstream(dir_ / "ZERO.log", std::ios::binary) << header + record;
    std::ifstream in(dir_ / "ZERO.log", std::ios::binary);
    EXPECT_EQ(check_heatmap_log_header(in, "ZERO").error().text(), "BadRowHeight");
    EXPECT_TRUE(load_heatmap_log(dir_ / "ZERO.log", "ZERO", 0)->empty());
  }
  // Reading the well-formed record with a good grid shows the fixture itself is sound.
  std::string header("KVL2\x01\0\0\0ZERO\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x80\x3F\0\0\0\0", 32);
  std::ofstream(dir_ / "ZERO.log", std::ios::binary) << header + record;
  auto good = load_heatmap_log(dir_ / "ZERO.log", "ZERO", 0);
  ASSERT_EQ(good->size(), 1u);
  EXPECT_EQ(good->front().time, 1000);
  EXPECT_EQ(good->front().rows, (std::vector<HeatmapRow>{{1, 1, 1}}));
}

TEST_F(HeatmapLog, FileNamesStayInsideTheFolder) {
  struct Case {
    const char* symbol;
    const char* file;
  };
  const Case cases[] = {{"btcusdt", "BTCUSDT.log"},   {"BINANCE-FUTURES:ethusdt", "BINANCE-FUTURES:ETHUSDT.log"},
                        {"EUR/USD", "EUR%2FUSD.log"}, {"../x", "..%2FX.log"},
                        {"..", "%2E%2E.log"},         {"a\\b", "A%5CB.log"},
                        {"50%", "50%25.log"}};
  for (const auto& c : cases) {
    auto p = heatmap_log_path(dir_, c.symbol);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->parent_path(), dir_);
    EXPECT_EQ(p->filename().string(), c.file);
  }
  EXPECT_FALSE(heatmap_log_path(dir_, "").has_value());

  write("EUR/USD", 1.0f, {col(1)});
  EXPECT_TRUE(fs::exists(dir_ / "EUR%2FUSD.log"));
  EXPECT_FALSE(fs::exists(dir_ / "EUR"));
}

// A few MB of records of mixed sizes (one larger than any read block) replay intact; a record
// head announcing more than 500000 rows ends the replay there.
TEST_F(HeatmapLog, LargeFileReplaysWhole) {
  std::vector<HeatmapColumn> cols;
  for (std::int64_t t = 0; t < 900; ++t) {
    HeatmapColumn c = col(t, static_cast<std::size_t>(t % 7 == 0 ? 700 : t % 300));
    for (std::size_t r = 0; r < c.rows.size(); ++r) c.rows[r].bid = static_cast<float>(t * 1000 + r);
    cols.push_back(std::move(c));
  }
  cols[450] = col(450, 200000);
  write("ADAUSDT", 1.0f, cols);
  const fs::path path = dir_ / "ADAUSDT.log";
  ASSERT_GT(fs::file_size(path), std::uintmax_t{4} << 20);

  auto back = load_heatmap_log(path, "ADAUSDT", 0);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    cols[i].row_height = 1.0f;
    ASSERT_EQ((*back)[i], cols[i]) << i;
  }

  {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    const std::uint32_t head[8] = {kHeatmapLogMarker, 5000, 0, 0, 0, 0, 0, kHeatmapLogMaxRows + 1};
    f.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  write("ADAUSDT", 1.0f, {col(6000)});  // open keeps the file but cuts the bad head away
  EXPECT_EQ(load_heatmap_log(path, "ADAUSDT", 0)->back().time, 6000);
  {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    const std::uint32_t head[8] = {kHeatmapLogMarker, 7000, 0, 0, 0, 0, 0, kHeatmapLogMaxRows + 1};
    f.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  EXPECT_EQ(load_heatmap_log(path, "ADAUSDT", 0)->size(), cols.size() + 1);
}

// Past its bound the file keeps its newest whole records within half of it, readable as ever,
// both while it is written and when an earlier run left it larger.
TEST_F(HeatmapLog, TheFileStaysWithinItsBoundKeepingTheNewestRecords) {
  constexpr std::uint64_t kBound = 64 << 10;
  constexpr std::uint64_t kRecord = 32 + 10 * 12;
  std::vector<HeatmapColumn> cols;
  for (std::int64_t t = 0; t < 3000; ++t) cols.push_back(col(t, 10));
  const fs::path path = dir_ / "XRPUSDT.log";
  auto expect_newest = [&](std::int64_t newest) {
    ASSERT_LE(fs::file_size(path), kBound);
    ASSERT_EQ((fs::file_size(path) - 32) % kRecord, 0u);
    auto back = load_heatmap_log(path, "XRPUSDT", 0);
    ASSERT_TRUE(back);
    ASSERT_GE(back->size(), (kBound / 2 - 32) / kRecord);
    for (std::size_t i = 0; i < back->size(); ++i)
      ASSERT_EQ((*back)[i].time, newest - static_cast<std::int64_t>(back->size() - 1 - i)) << i;
  };
  {
    HeatmapLogOptions small;
    small.max_bytes = kBound;
    auto w = open_heatmap_log(dir_, "XRPUSDT", 1.0f, small);
    ASSERT_TRUE(w);
    for (const auto& c : cols) ASSERT_TRUE(w->sender.send(c));
  }
  expect_newest(2999);

  // A log an earlier build let grow: the next open replays it whole, then cuts it.
  write("XRPUSDT", 1.0f, cols);
  ASSERT_GT(fs::file_size(path), kBound);
  std::size_t replayed = 0;
  {
    HeatmapLogOptions small;
    small.max_bytes = kBound;
    small.replay = [&](HeatmapReplay r) { replayed = r ? r->size() : 0; };
    auto w = open_heatmap_log(dir_, "XRPUSDT", 1.0f, small);
    ASSERT_TRUE(w);
    w->sender.send(col(3000, 10));
  }
  EXPECT_GT(replayed, cols.size());
  expect_newest(3000);
}

// The open reads nothing of the log on the caller's thread: the writer thread replays it (the
// records since the given time, in order) and only then appends.
TEST_F(HeatmapLog, TheReplayRunsOnTheWriterThread) {
  std::vector<HeatmapColumn> cols;
  for (std::int64_t t = 0; t < 20000; ++t) cols.push_back(col(t, 3));
  write("LTCUSDT", 1.0f, cols);
  const HeatmapLogReads before = heatmap_log_reads_on_this_thread();
  std::thread::id replayed_on;
  std::vector<HeatmapColumn> replayed;
  {
    HeatmapLogOptions o;
    o.replay_since_ms = 15000;
    o.replay = [&](HeatmapReplay r) {
      replayed_on = std::this_thread::get_id();
      replayed = std::move(*r);
    };
    auto w = open_heatmap_log(dir_, "LTCUSDT", 1.0f, std::move(o));
    ASSERT_TRUE(w);
    const HeatmapLogReads after = heatmap_log_reads_on_this_thread();
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.records, before.records);
    w->sender.send(col(20000));
  }
  EXPECT_NE(replayed_on, std::this_thread::get_id());
  ASSERT_EQ(replayed.size(), 5000u);
  EXPECT_EQ(replayed.front().time, 15000);
  EXPECT_EQ(replayed.front().row_height, 1.0f);
  EXPECT_EQ(load_heatmap_log(dir_ / "LTCUSDT.log", "LTCUSDT", 19999)->size(), 2u);
}

TEST_F(HeatmapLog, DirFromHomeAndSecondSender) {
  const char* old = std::getenv("HOME");
  std::string saved = old ? old : "";
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(heatmap_dir(), dir_ / ".korvane" / "heatmap");
  if (old) setenv("HOME", saved.c_str(), 1);

  EXPECT_FALSE(heatmap_log_sender(nullptr).has_value());
  {
    auto w = open_heatmap_log(dir_ / "nested" / "deeper", "BNBUSDT", 1.0f);
    ASSERT_TRUE(w.has_value());
    auto second = heatmap_log_sender(&*w);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->send(col(2)));
    second->reset();
    EXPECT_TRUE(w->sender.send(col(1)));
  }
  auto cols = load_heatmap_log(dir_ / "nested" / "deeper" / "BNBUSDT.log", "BNBUSDT", 0);
  ASSERT_EQ(cols->size(), 2u);
  EXPECT_EQ(cols->front().time, 1);
}

// A FIFO or a device under the log's name (or a link to one) neither holds the replay nor takes
// a byte: the replay finds nothing, and the writer sets the name aside and starts a file of its
// own, the FIFO or device left as it was.
TEST_F(HeatmapLog, WhatIsNoFileIsNeitherReplayedNorWrittenInto) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* symbol;
    fs::path end;  // what the log's name is, or links to
    bool link;
  };
  const Case cases[] = {{"AUSDT", dir_ / "AUSDT.log", false},
                        {"BUSDT", dir_ / "fifo", true},
                        {"CUSDT", "/dev/zero", true},
                        {"DUSDT", "/dev/null", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const fs::path path = dir_ / (std::string(c.symbol) + ".log");
    if (c.link)
      fs::create_symlink(c.end, path);
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const testing::FileKind before = testing::file_kind(c.end);

    auto replay = std::async(std::launch::async, [&] { return load_heatmap_log(path, c.symbol, 0); });
    if (replay.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      const int writer = ::open(c.end.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the replay blocked";
      replay.wait();
      if (writer >= 0) ::close(writer);
      continue;
    }
    auto cols = replay.get();
    ASSERT_TRUE(cols.has_value()) << cols.error().message();
    EXPECT_TRUE(cols->empty());

    write(c.symbol, 1.0f, {col(1000)});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(load_heatmap_log(path, c.symbol, 0)->size(), 1u);
    // What was there went aside by name, and is as it was.
    const auto aside = testing::set_aside_of(path);
    ASSERT_TRUE(aside);
    EXPECT_TRUE(testing::file_kind(*aside) == before);
  }
}

}  // namespace
}  // namespace korvane::market
