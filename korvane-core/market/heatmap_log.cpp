#include "korvane-core/market/heatmap_log.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spanstream>
#include <tuple>

#include <fmt/format.h>
#include <fmt/std.h>
#include <spdlog/spdlog.h>
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"

#if defined(__linux__)
#include <pthread.h>
#endif

#include "korvane-core/kit/utf8.h"

namespace korvane::market {

static_assert(std::endian::native == std::endian::little, "the log is written in host byte order");
static_assert(sizeof(HeatmapRow) == 12, "rows are copied to and from the file as they lie in memory");

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReplayBlock = std::size_t{1} << 20;
constexpr std::size_t kHeaderSymbolBytes = 16;

spdlog::logger& log() {
  static const std::shared_ptr<spdlog::logger> logger = kit::logger("korvane_core::heatmap_persist");
  return *logger;
}

std::error_code last_errno() { return std::error_code(errno ? errno : EIO, std::generic_category()); }

template <class T>
void put(std::vector<char>& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The header keeps at most 16 bytes of the symbol, cut on a character boundary so that the
// stored name stays valid UTF-8 and matches on the next start.
std::string_view header_symbol(std::string_view symbol) { return kit::cut_bytes(symbol, kHeaderSymbolBytes); }

std::vector<char> encode_header(std::string_view symbol, float row_height) {
  std::vector<char> h;
  h.reserve(kHeatmapLogHeaderSize);
  h.insert(h.end(), {'K', 'V', 'L', '2'});
  put<std::uint32_t>(h, 1);
  std::string_view name = header_symbol(symbol);
  h.insert(h.end(), name.begin(), name.end());
  h.resize(8 + kHeaderSymbolBytes, '\0');
  put<float>(h, row_height);
  put<std::uint32_t>(h, 0);
  return h;
}

void encode_record(std::vector<char>& out, const HeatmapColumn& c) {
  out.clear();
  put<std::uint32_t>(out, kHeatmapLogMarker);
  put<std::int64_t>(out, c.time);
  put<float>(out, c.mid);
  put<float>(out, c.best_bid);
  put<float>(out, c.best_ask);
  put<float>(out, c.max);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(c.rows.size()));
  const char* rows = reinterpret_cast<const char*>(c.rows.data());
  out.insert(out.end(), rows, rows + c.rows.size() * sizeof(HeatmapRow));
}

struct RecordHead {
  std::uint32_t marker;
  std::int64_t time;
  float mid, best_bid, best_ask, max;
  std::uint32_t count;
};

RecordHead decode_head(const char* p) {
  return {get<std::uint32_t>(p), get<std::int64_t>(p + 4), get<float>(p + 12),        get<float>(p + 16),
          get<float>(p + 20),    get<float>(p + 24),       get<std::uint32_t>(p + 28)};
}

// A damaged record must not break the promise that readers binary-search on: rows ascending,
// each at most once, finite non-negative sizes. Rows are repaired; a column whose prices are
// not finite is refused.
bool repair_logged_heatmap_column(HeatmapColumn& c) {
  if (!std::isfinite(c.mid) || !std::isfinite(c.best_bid) || !std::isfinite(c.best_ask)) return false;
  auto bad = [](const HeatmapRow& r) {
    return !std::isfinite(r.bid) || !std::isfinite(r.ask) || r.bid < 0 || r.ask < 0;
  };
  c.rows.erase(std::remove_if(c.rows.begin(), c.rows.end(), bad), c.rows.end());
  auto by_row = [](const HeatmapRow& a, const HeatmapRow& b) { return a.row < b.row; };
  if (!std::is_sorted(c.rows.begin(), c.rows.end(), by_row)) std::stable_sort(c.rows.begin(), c.rows.end(), by_row);
  c.rows.erase(std::unique(c.rows.begin(), c.rows.end(),
                           [](const HeatmapRow& a, const HeatmapRow& b) { return a.row == b.row; }),
               c.rows.end());
  if (!std::isfinite(c.max) || c.max < 0) {
    c.max = 0;
    for (const HeatmapRow& r : c.rows) c.max = std::max(c.max, r.bid + r.ask);
  }
  return true;
}

bool file_name_byte_unsafe(unsigned char c) {
  if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%') return true;
#ifdef _WIN32
  if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return true;
#endif
  return false;
}

thread_local HeatmapLogReads reads_on_this_thread;

// Every read of a log goes through here, so a test can tell which thread did the work.
std::expected<std::size_t, int> read_log_at(kit::ReadableFile& in, std::uint64_t offset, char* dst, std::size_t n) {
  auto got = in.read_at(offset, dst, n);
  if (got) reads_on_this_thread.bytes += *got;
  return got;
}

// The header checked as it lies at the start of the file.
std::expected<float, HeatmapHeaderError> check_header_of(kit::ReadableFile& in, std::string_view symbol) {
  char h[kHeatmapLogHeaderSize];
  auto got = read_log_at(in, 0, h, sizeof h);
  if (!got)
    return std::unexpected(
        HeatmapHeaderError{HeatmapHeaderError::Kind::Io, std::error_code(got.error(), std::generic_category()), false});
  std::ispanstream head(std::span<const char>(h, *got));
  return check_heatmap_log_header(head, symbol);
}

std::error_code error_of(const kit::ReadFileError& e) {
  return std::error_code(e.system_error != 0 ? e.system_error : EIO, std::generic_category());
}

std::error_code error_of(int system_error) { return std::error_code(system_error, std::generic_category()); }

// The records after the header in file order, decoded straight out of large blocks: one read
// call per block instead of one per record head and row block. The walk ends where the
// readable part ends: at the end of the file, a torn record, a bad marker or a head announcing
// more rows than any record holds.
class RecordWalk {
 public:
  struct Record {
    std::uint64_t offset = 0;
    RecordHead head{};
    const char* rows = nullptr;  // head.count rows, valid until the next call
  };

  explicit RecordWalk(kit::ReadableFile& in, std::uint64_t from = kHeatmapLogHeaderSize)
      : in_(in), block_(kReplayBlock), base_(from), read_to_(from), end_(from) {}

  // The next whole record, none past the readable part, or the error of a failed read.
  std::expected<std::optional<Record>, std::error_code> next() {
    auto have = fill(kHeatmapLogRecordHead);
    if (!have) return std::unexpected(have.error());
    if (!*have) return std::nullopt;
    Record r;
    r.offset = base_ + begin_;
    r.head = decode_head(block_.data() + begin_);
    if (r.head.marker != kHeatmapLogMarker || r.head.count > kHeatmapLogMaxRows) return std::nullopt;
    const std::size_t size = kHeatmapLogRecordHead + std::size_t{r.head.count} * sizeof(HeatmapRow);
    have = fill(size);
    if (!have) return std::unexpected(have.error());
    if (!*have) return std::nullopt;  // torn tail
    r.offset = base_ + begin_;
    r.rows = block_.data() + begin_ + kHeatmapLogRecordHead;
    begin_ += size;
    end_ = r.offset + size;
    ++reads_on_this_thread.records;
    return r;
  }

  // Just past the last whole record handed out.
  std::uint64_t end() const { return end_; }

 private:
  // True when at least `need` unread bytes are buffered; false at the end of the file.
  std::expected<bool, std::error_code> fill(std::size_t need) {
    if (used_ - begin_ >= need) return true;
    std::memmove(block_.data(), block_.data() + begin_, used_ - begin_);
    used_ -= begin_;
    base_ += begin_;
    begin_ = 0;
    if (need > block_.size()) block_.resize(need);
    while (used_ < need && !at_eof_) {
      auto got = read_log_at(in_, read_to_, block_.data() + used_, block_.size() - used_);
      if (!got) return std::unexpected(error_of(got.error()));
      if (*got < block_.size() - used_) at_eof_ = true;
      used_ += *got;
      read_to_ += *got;
    }
    return used_ >= need;
  }

  kit::ReadableFile& in_;
  std::vector<char> block_;
  std::uint64_t base_;     // file offset of block_[0]
  std::uint64_t read_to_;  // file offset of the next read
  std::uint64_t end_;
  std::size_t begin_ = 0, used_ = 0;
  bool at_eof_ = false;
};

struct LogScan {
  std::vector<HeatmapColumn> columns;  // ascending time
  std::uint64_t end = kHeatmapLogHeaderSize;
};

// One walk over the file: its readable end and, when `since_ms` is given, the columns at or
// after it.
std::expected<LogScan, std::error_code> scan_log(kit::ReadableFile& in, float row_height,
                                                 std::optional<std::int64_t> since_ms) {
  LogScan scan;
  RecordWalk walk(in);
  bool sorted = true;
  for (;;) {
    auto r = walk.next();
    if (!r) return std::unexpected(r.error());
    if (!*r) break;
    const RecordHead& h = (*r)->head;
    if (!since_ms || h.time < *since_ms) continue;
    HeatmapColumn c;
    c.rows.resize(h.count);
    if (h.count > 0) std::memcpy(c.rows.data(), (*r)->rows, std::size_t{h.count} * sizeof(HeatmapRow));
    c.time = h.time;
    c.mid = h.mid;
    c.best_bid = h.best_bid;
    c.best_ask = h.best_ask;
    c.max = h.max;
    c.row_height = row_height;
    if (!repair_logged_heatmap_column(c)) continue;
    if (!scan.columns.empty() && c.time < scan.columns.back().time) sorted = false;
    scan.columns.push_back(std::move(c));
  }
  scan.end = walk.end();
  if (!sorted)
    std::stable_sort(scan.columns.begin(), scan.columns.end(),
                     [](const HeatmapColumn& a, const HeatmapColumn& b) { return a.time < b.time; });
  return scan;
}

// Rewrites the file as its header and its newest whole records within `keep` bytes, of the
// readable part that ends at `end`. The file is replaced whole, so a crash leaves the old one.
std::expected<std::uint64_t, std::error_code> compact_log(const fs::path& path, kit::ReadableFile& in,
                                                          std::uint64_t end, std::uint64_t keep) {
  if (end < kHeatmapLogHeaderSize) return std::unexpected(std::make_error_code(std::errc::io_error));
  const std::uint64_t want_from = end - std::min(end - kHeatmapLogHeaderSize, keep);
  RecordWalk walk(in);
  std::uint64_t from = end;
  for (;;) {
    auto r = walk.next();
    if (!r) return std::unexpected(r.error());
    if (!*r || (*r)->offset >= end) break;
    if ((*r)->offset >= want_from) {
      from = (*r)->offset;
      break;
    }
  }
  std::string header(kHeatmapLogHeaderSize, '\0');
  std::string kept(end - from, '\0');
  for (auto [buf, at, n] :
       {std::tuple{header.data(), std::uint64_t{0}, header.size()}, std::tuple{kept.data(), from, kept.size()}}) {
    auto got = read_log_at(in, at, buf, n);
    if (!got) return std::unexpected(error_of(got.error()));
    if (*got != n) return std::unexpected(std::make_error_code(std::errc::io_error));
  }
  const std::string_view pieces[] = {header, kept};
  if (auto w = kit::write_file_atomic(path, pieces); !w) {
    log().warn("heatmap persist: could not cut {} back to its newest records: {}", path.string(), w.error());
    return std::unexpected(std::make_error_code(std::errc::io_error));
  }
  log().info("heatmap persist: cut {} from {} to {} bytes, its newest records", path.string(), end,
             header.size() + kept.size());
  return header.size() + kept.size();
}

}  // namespace

fs::path heatmap_dir() {
  const char* home = std::getenv("HOME");
  fs::path base = (home != nullptr && kit::is_valid_utf8(home)) ? fs::path(home) : fs::path(".");
  return base / ".korvane" / "heatmap";
}

std::expected<fs::path, std::error_code> heatmap_log_path(const fs::path& dir, std::string_view symbol) {
  if (symbol.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::string upper = kit::to_upper(symbol);
  const bool dots_only = upper == "." || upper == "..";
  bool safe = !dots_only;
  for (unsigned char c : upper) safe = safe && !file_name_byte_unsafe(c);
  std::string name;
  if (safe) {
    name = std::move(upper);
  } else {
    // '%' is never in a plain name, so encoded names cannot collide with plain ones.
    for (unsigned char c : upper) {
      if (file_name_byte_unsafe(c) || (dots_only && c == '.'))
        name += fmt::format("%{:02X}", c);
      else
        name.push_back(static_cast<char>(c));
    }
  }
  return dir / (name + ".log");
}

std::string HeatmapHeaderError::text() const {
  switch (kind) {
    case Kind::BadMagic:
      return "BadMagic";
    case Kind::BadVersion:
      return "BadVersion";
    case Kind::SymbolMismatch:
      return "SymbolMismatch";
    case Kind::BadRowHeight:
      return "BadRowHeight";
    case Kind::Io:
      break;
  }
  return fmt::format("Io({})", end_of_file ? std::string("unexpected end of file") : io.message());
}

std::expected<float, HeatmapHeaderError> check_heatmap_log_header(std::istream& in, std::string_view symbol) {
  using Kind = HeatmapHeaderError::Kind;
  char h[kHeatmapLogHeaderSize];
  errno = 0;
  if (!in.read(h, sizeof h)) {
    HeatmapHeaderError e;
    e.kind = Kind::Io;
    e.end_of_file = in.eof();
    e.io = e.end_of_file ? std::make_error_code(std::errc::io_error) : last_errno();
    return std::unexpected(e);
  }
  if (std::memcmp(h, "KVL2", 4) != 0) return std::unexpected(HeatmapHeaderError{Kind::BadMagic, {}, false});
  if (get<std::uint32_t>(h + 4) != 1) return std::unexpected(HeatmapHeaderError{Kind::BadVersion, {}, false});
  std::string_view stored(h + 8, kHeaderSymbolBytes);
  if (auto z = stored.find('\0'); z != std::string_view::npos) stored = stored.substr(0, z);
  if (!kit::is_valid_utf8(stored) || !ascii_iequal(stored, header_symbol(symbol)))
    return std::unexpected(HeatmapHeaderError{Kind::SymbolMismatch, {}, false});
  // A zero or non-finite price grid cannot place a single row.
  const float row_height = get<float>(h + 24);
  if (!std::isfinite(row_height) || row_height < kMinRowHeight)
    return std::unexpected(HeatmapHeaderError{Kind::BadRowHeight, {}, false});
  return row_height;
}

std::expected<void, std::error_code> rotate_heatmap_log(const fs::path& path, std::string_view reason) {
  fs::path backup = path;
  backup.replace_extension("log.bak");
  log().warn("heatmap persist: rotating {} \u2192 {} ({})", path.string(), backup.string(), reason);
  std::error_code ec;
  fs::remove(backup, ec);
  fs::rename(path, backup, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

namespace detail {

struct HeatmapLogChannel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<HeatmapColumn> queue;
  std::size_t senders = 0;
  bool closed = false;  // the writer stopped; later columns are dropped
};

}  // namespace detail

HeatmapLogSender::HeatmapLogSender(std::shared_ptr<detail::HeatmapLogChannel> ch) : channel_(std::move(ch)) {
  if (channel_) {
    std::lock_guard lk(channel_->mutex);
    ++channel_->senders;
  }
}

HeatmapLogSender::HeatmapLogSender(const HeatmapLogSender& other) : HeatmapLogSender(other.channel_) {}

HeatmapLogSender& HeatmapLogSender::operator=(const HeatmapLogSender& other) {
  if (this != &other) {
    HeatmapLogSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

HeatmapLogSender& HeatmapLogSender::operator=(HeatmapLogSender&& other) noexcept {
  if (this != &other) {
    reset();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

HeatmapLogSender::~HeatmapLogSender() { reset(); }

void HeatmapLogSender::reset() {
  if (!channel_) return;
  {
    std::lock_guard lk(channel_->mutex);
    if (--channel_->senders == 0) channel_->ready.notify_all();
  }
  channel_.reset();
}

bool HeatmapLogSender::send(HeatmapColumn column) const {
  if (!channel_) return false;
  std::lock_guard lk(channel_->mutex);
  if (channel_->closed) return false;
  channel_->queue.push_back(std::move(column));
  channel_->ready.notify_one();
  return true;
}

HeatmapLogWriter& HeatmapLogWriter::operator=(HeatmapLogWriter&& other) noexcept {
  if (this != &other) {
    finish();
    sender = std::move(other.sender);
    path = std::move(other.path);
    thread = std::move(other.thread);
  }
  return *this;
}

HeatmapLogWriter::~HeatmapLogWriter() { finish(); }

void HeatmapLogWriter::finish() {
  sender.reset();
  if (thread.joinable()) thread.join();
}

namespace {

// The replay's text for a header it cannot take; an empty or short file goes without one.
void note_incompatible_header(const fs::path& path, const HeatmapHeaderError& e) {
  if (!(e.kind == HeatmapHeaderError::Kind::Io && e.end_of_file))
    log().warn("heatmap persist: ignoring file {} with incompatible header ({})", path.string(), e.text());
}

struct WriterSetup {
  fs::path path;
  std::string symbol;
  float row_height = 0;
  HeatmapLogOptions options;
};

struct PreparedLog {
  kit::AppendFile file;
  std::uint64_t size = 0;
};

// What the open does to an existing file, on the writer thread before it writes: one walk
// gives the replay and where the readable records end; then an incompatible file is rotated,
// a file past its bound cut to its newest records, a torn tail cut away. Reader and writer
// never overlap on the file: all of it runs here, in order.
std::expected<PreparedLog, std::error_code> prepare_log(WriterSetup& s) {
  const fs::path& path = s.path;
  const bool replaying = static_cast<bool>(s.options.replay);
  std::optional<HeatmapReplay> replay;
  std::optional<std::string> rotate_reason;
  std::error_code ec;
  bool keep_existing = fs::exists(path, ec);
  if (keep_existing) {
    // Closed before the file is renamed or cut.
    if (auto in = kit::ReadableFile::open(path); !in) {
      log().warn("heatmap persist: could not probe {}: {}", path.string(), in.error().text);
      if (in.error().system_error != ENOENT && in.error().kind != kit::ReadFileError::Kind::not_a_file)
        replay = std::unexpected(error_of(in.error()));
    } else if (auto header = check_header_of(*in, s.symbol); !header) {
      if (replaying) note_incompatible_header(path, header.error());
      rotate_reason = fmt::format("header error {}", header.error().text());
    } else {
      auto scan = scan_log(*in, *header, replaying ? std::optional(s.options.replay_since_ms) : std::nullopt);
      if (!scan) {
        // A failed read tells nothing of where the records end: nothing is cut.
        replay = std::unexpected(scan.error());
        log().warn("heatmap persist: could not read {}: {}", path.string(), scan.error().message());
      } else {
        replay = std::move(scan->columns);
        if (replaying) {
          s.options.replay(std::move(*replay));
          s.options.replay = nullptr;
        }
        if (std::fabs(*header - s.row_height) > 1.1920929e-7f) {
          rotate_reason = fmt::format("price_grid changed {} \u2192 {}", *header, s.row_height);
        } else if (scan->end > s.options.max_bytes) {
          if (auto cut = compact_log(path, *in, scan->end, s.options.max_bytes / 2); !cut)
            return std::unexpected(cut.error());
        } else if (scan->end < in->size()) {
          // Appends after a torn record would never be read back: cut the file to what replays.
          log().warn("heatmap persist: cutting {} back to {} bytes after a torn record", path.string(), scan->end);
          fs::resize_file(path, scan->end, ec);
          if (ec) return std::unexpected(ec);
        }
      }
    }
  }
  if (s.options.replay) s.options.replay(replay ? std::move(*replay) : HeatmapReplay{});
  if (rotate_reason) {
    if (auto r = rotate_heatmap_log(path, *rotate_reason); !r) return std::unexpected(r.error());
    keep_existing = false;
  }

  // Appended record by record as the columns come: a whole-file replace per column would
  // rewrite the log each time.
  auto file = kit::AppendFile::open(path);
  if (!file) return std::unexpected(error_of(file.error()));
  PreparedLog out{std::move(*file), 0};
  out.size = out.file.size();
  if (!keep_existing || out.size == 0) {
    std::vector<char> header = encode_header(s.symbol, s.row_height);
    if (auto w = out.file.write(std::string_view(header.data(), header.size())); !w)
      return std::unexpected(error_of(w.error()));
    out.size += header.size();
  }
  return out;
}

// The file past its bound, cut to its newest records and opened again for appending.
std::expected<PreparedLog, std::error_code> cut_to_bound(const WriterSetup& s, std::uint64_t size) {
  auto in = kit::ReadableFile::open(s.path);
  if (!in) return std::unexpected(error_of(in.error()));
  auto kept = compact_log(s.path, *in, std::min<std::uint64_t>(size, in->size()), s.options.max_bytes / 2);
  if (!kept) return std::unexpected(kept.error());
  auto file = kit::AppendFile::open(s.path);
  if (!file) return std::unexpected(error_of(file.error()));
  return PreparedLog{std::move(*file), *kept};
}

void close_channel(detail::HeatmapLogChannel& ch) {
  std::lock_guard lk(ch.mutex);
  ch.closed = true;
  ch.queue.clear();
}

void heatmap_log_writer_loop(std::shared_ptr<detail::HeatmapLogChannel> ch, WriterSetup setup) {
  auto log_file = prepare_log(setup);
  if (!log_file) {
    log().warn("heatmap persist: writer init failed for {}: {}; running without persistence", setup.symbol,
               log_file.error().message());
    close_channel(*ch);
    return;
  }
  std::deque<HeatmapColumn> columns;
  std::vector<char> record;
  std::string out;
  for (;;) {
    {
      std::unique_lock lk(ch->mutex);
      ch->ready.wait(lk, [&] { return !ch->queue.empty() || ch->senders == 0; });
      if (ch->queue.empty()) break;  // every sending end is gone
      columns.swap(ch->queue);
    }
    // What has come since the last write goes out in one.
    out.clear();
    for (const HeatmapColumn& column : columns) {
      encode_record(record, column);
      out.append(record.data(), record.size());
    }
    columns.clear();
    if (auto w = log_file->file.write(out); !w) {
      log().warn("heatmap persist: write error for {}: {}", setup.symbol, error_of(w.error()).message());
      close_channel(*ch);
      break;
    }
    log_file->size += out.size();
    if (log_file->size > setup.options.max_bytes) {
      auto cut = cut_to_bound(setup, log_file->size);
      if (!cut) {
        log().warn("heatmap persist: write error for {}: {}", setup.symbol, cut.error().message());
        close_channel(*ch);
        break;
      }
      *log_file = std::move(*cut);
    }
  }
}

}  // namespace

std::expected<HeatmapLogWriter, std::error_code> open_heatmap_log(const fs::path& dir, std::string_view symbol,
                                                                  float row_height, HeatmapLogOptions options) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec);
  auto path_or = heatmap_log_path(dir, symbol);
  if (!path_or) return std::unexpected(path_or.error());
  const fs::path path = *path_or;
  // A FIFO would hold the probe's open for ever and a device is no log: the name goes aside.
  if (kit::names_other_than_a_file(path)) {
    auto aside = kit::move_aside(path, "not-a-file");
    if (!aside) return std::unexpected(std::make_error_code(std::errc::not_supported));
    log().error("heatmap persist: {} is not a regular file; moved aside as {}", path.string(), aside->string());
  }
  // A log that could hold a gigabyte is never read here: the caller may be the GUI thread.
  options.max_bytes = std::max<std::uint64_t>(options.max_bytes, 2 * kHeatmapLogHeaderSize);

  auto channel = std::make_shared<detail::HeatmapLogChannel>();
  HeatmapLogWriter writer;
  writer.sender = HeatmapLogSender(channel);
  writer.path = path;
  try {
    writer.thread = std::thread(heatmap_log_writer_loop, channel,
                                WriterSetup{path, std::string(symbol), row_height, std::move(options)});
  } catch (const std::system_error& e) {
    writer.sender.reset();
    return std::unexpected(e.code());
  }
#if defined(__linux__)
  std::string name = fmt::format("heatmap-persist-{}", symbol).substr(0, 15);  // the kernel keeps 15 bytes
  pthread_setname_np(writer.thread.native_handle(), name.c_str());
#endif
  return writer;
}

std::expected<std::vector<HeatmapColumn>, std::error_code> load_heatmap_log(const fs::path& path,
                                                                            std::string_view symbol,
                                                                            std::int64_t since_ms) {
  auto in = kit::ReadableFile::open(path);
  if (!in) {
    if (in.error().system_error == ENOENT) return std::vector<HeatmapColumn>{};
    // Nothing to replay; the writer sets the name aside when it opens the log.
    if (in.error().kind == kit::ReadFileError::Kind::not_a_file) {
      log().warn("heatmap persist: {} is not a regular file; nothing replayed", path.string());
      return std::vector<HeatmapColumn>{};
    }
    return std::unexpected(error_of(in.error()));
  }
  auto header = check_header_of(*in, symbol);
  if (!header) {
    note_incompatible_header(path, header.error());
    return std::vector<HeatmapColumn>{};
  }
  auto scan = scan_log(*in, *header, since_ms);
  if (!scan) return std::unexpected(scan.error());
  return std::move(scan->columns);
}

HeatmapLogReads heatmap_log_reads_on_this_thread() { return reads_on_this_thread; }

std::optional<HeatmapLogSender> heatmap_log_sender(const HeatmapLogWriter* writer) {
  if (writer == nullptr || !writer->sender) return std::nullopt;
  return writer->sender;
}

}  // namespace korvane::market
