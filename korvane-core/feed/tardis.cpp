#include "korvane-core/feed/tardis.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "korvane-core/feed/venue_feeds.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/http_client.h"

namespace korvane::feed {

namespace {

constexpr float kMinRowHeight = 1.1920929e-7f;
constexpr std::size_t kInflateChunk = 32 * 1024;
constexpr std::size_t kErrorBodyChars = 400;

auto tardis_log() { return kit::logger("korvane_core::feed::tardis"); }

TardisError err(TardisError::Kind k, std::string detail = {}, std::uint16_t status = 0) {
  return TardisError{k, status, std::move(detail)};
}

// Decompresses a gzip stream as its bytes come and hands out its lines (without the line feed),
// holding no more than one line, one chunk of output and the decoder's window. A line past
// kMaxTardisLineBytes, or more decoded bytes than the compressed bytes so far allow, is an
// error: one line without a line feed, or a small stream that inflates without end, would
// otherwise be held or read for ever.
class GzipLines {
 public:
  GzipLines() {
    ok_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
    out_.resize(kInflateChunk);
  }
  ~GzipLines() {
    if (ok_) inflateEnd(&zs_);
  }
  GzipLines(const GzipLines&) = delete;
  GzipLines& operator=(const GzipLines&) = delete;

  // Takes the next compressed bytes and hands each whole line to `on_line`. False once the
  // stream has stopped: an error left in `error`, or `on_line` said false.
  template <class OnLine>
  bool feed(std::string_view in, OnLine&& on_line) {
    if (stopped_) return false;
    if (!ok_) return stop("cannot start the gzip decoder");
    compressed_ += in.size();
    const std::uint64_t max_decoded = tardis_decoded_bound(compressed_);
    while (!in.empty()) {
      const std::size_t part = std::min<std::size_t>(in.size(), std::numeric_limits<uInt>::max());
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      zs_.avail_in = static_cast<uInt>(part);
      in.remove_prefix(part);
      for (;;) {
        if (member_ended_) {
          // Concatenated members are part of the stream, as gzip readers take them.
          if (zs_.avail_in == 0) break;
          if (inflateReset(&zs_) != Z_OK) return stop("corrupt gzip stream");
          member_ended_ = false;
        }
        zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
        zs_.avail_out = static_cast<uInt>(out_.size());
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        const std::size_t got = out_.size() - zs_.avail_out;
        decoded_ += got;
        if (decoded_ > max_decoded) return stop(fmt::format("more than {} bytes once decompressed", max_decoded));
        if (rc == Z_STREAM_END)
          member_ended_ = true;
        else if ((rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && zs_.avail_in != 0))
          return stop(zs_.msg ? std::string(zs_.msg) : std::string("corrupt gzip stream"));
        if (!split(std::string_view(out_.data(), got), on_line)) return false;
        // Output left inside the decoder fills the whole chunk; otherwise it waits for input.
        if (!member_ended_ && zs_.avail_in == 0 && zs_.avail_out != 0) break;
      }
    }
    return true;
  }

  // The end of the input: the last line, if it has no line feed, goes to `on_line`. False
  // when the stream had stopped or is cut short.
  template <class OnLine>
  bool finish(OnLine&& on_line) {
    if (stopped_) return false;
    if (!ok_) return stop("cannot start the gzip decoder");
    if (!member_ended_) return stop("truncated gzip stream");
    stopped_ = true;
    return partial_.empty() || on_line(std::string_view(partial_));
  }

  std::optional<std::string> error;

 private:
  bool stop(std::string why) {
    error = std::move(why);
    stopped_ = true;
    return false;
  }

  template <class OnLine>
  bool split(std::string_view chunk, OnLine& on_line) {
    while (!chunk.empty()) {
      const auto nl = chunk.find('\n');
      const std::size_t take = nl == std::string_view::npos ? chunk.size() : nl;
      if (partial_.size() + take > kMaxTardisLineBytes)
        return stop(fmt::format("a line longer than {} bytes", kMaxTardisLineBytes));
      if (nl == std::string_view::npos) {
        partial_.append(chunk);
        return true;
      }
      bool go = false;
      if (partial_.empty()) {
        go = on_line(chunk.substr(0, nl));
      } else {
        partial_.append(chunk.substr(0, nl));
        go = on_line(std::string_view(partial_));
        partial_.clear();
      }
      if (!go) {
        stopped_ = true;
        return false;
      }
      chunk.remove_prefix(nl + 1);
    }
    return true;
  }

  z_stream zs_{};
  bool ok_ = false;
  bool stopped_ = false;
  bool member_ended_ = false;
  std::uint64_t compressed_ = 0;
  std::uint64_t decoded_ = 0;
  std::string out_;
  std::string partial_;  // a line whose line feed has not come yet
};

void split_commas(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    auto c = line.find(',', start);
    if (c == std::string_view::npos) {
      out.push_back(line.substr(start));
      return;
    }
    out.push_back(line.substr(start, c - start));
    start = c + 1;
  }
}

float parse_f32_or_zero(std::string_view s) { return parse_f32_text(kit::trim(s)).value_or(0.0f); }

// Field indices of one level's price and amount on each side.
struct LevelColumns {
  std::size_t ask_price, ask_amount, bid_price, bid_amount;
};

std::optional<std::size_t> find_field(const std::vector<std::string_view>& header, const std::string& name) {
  auto it = std::find(header.begin(), header.end(), name);
  if (it == header.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header.begin());
}

std::vector<LevelColumns> level_columns(const std::vector<std::string_view>& header, std::size_t n) {
  std::vector<LevelColumns> named;
  for (std::size_t i = 0; i < n; ++i) {
    auto ap = find_field(header, fmt::format("asks[{}].price", i));
    auto aa = find_field(header, fmt::format("asks[{}].amount", i));
    auto bp = find_field(header, fmt::format("bids[{}].price", i));
    auto ba = find_field(header, fmt::format("bids[{}].amount", i));
    if (!ap || !aa || !bp || !ba) break;
    named.push_back({*ap, *aa, *bp, *ba});
  }
  if (named.size() == n) return named;
  std::vector<LevelColumns> block;
  for (std::size_t i = 0; i < n; ++i) block.push_back({4 + 2 * i, 5 + 2 * i, 4 + 2 * n + 2 * i, 5 + 2 * n + 2 * i});
  return block;
}

// The dataset's lines read as their compressed bytes come: the header, then a column per row.
class BookReader {
 public:
  BookReader(bool deep_book, float row_height, std::int64_t since_ms, std::size_t max_columns)
      : levels_(deep_book ? 25 : 5),
        height_(std::max(row_height, kMinRowHeight)),
        inv_(1.0f / height_),
        since_ms_(since_ms),
        max_columns_(max_columns) {
    rows_.reserve(2 * levels_);
  }

  // False once reading has stopped, at an error; what comes after it is not read.
  bool feed(std::string_view gz) {
    return lines_.feed(gz, [this](std::string_view line) { return take(line); });
  }

  // The columns in time order, or the first error.
  std::expected<std::vector<market::HeatmapColumn>, TardisError> finish() {
    const bool read = lines_.finish([this](std::string_view line) { return take(line); });
    if (error_) return std::unexpected(std::move(*error_));
    if (!read) return std::unexpected(err(TardisError::Kind::Io, lines_.error.value_or("")));
    if (!header_read_ && !take({})) return std::unexpected(std::move(*error_));
    if (max_columns_ > 0)
      keep_newest();
    else
      std::stable_sort(out_.begin(), out_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return std::move(out_);
  }

 private:
  // The newest max_columns_ columns, the first of each time in file order: what the heatmap
  // takes of them.
  void keep_newest() {
    std::stable_sort(out_.begin(), out_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    out_.erase(std::unique(out_.begin(), out_.end(), [](const auto& a, const auto& b) { return a.time == b.time; }),
               out_.end());
    if (out_.size() > max_columns_) out_.erase(out_.begin(), out_.end() - static_cast<std::ptrdiff_t>(max_columns_));
  }

  bool fail(TardisError e) {
    error_ = std::move(e);
    return false;
  }

  bool take(std::string_view line) {
    if (!kit::is_valid_utf8(line)) return fail(err(TardisError::Kind::Io, "stream did not contain valid UTF-8"));
    line = kit::trim_end(line);
    if (!header_read_) return take_header(line);
    if (line.empty()) return true;
    split_commas(line, fields_);
    if (fields_.size() < header_fields_) {
      tardis_log()->trace("tardis: skipping short row: {}", line);
      return true;
    }
    auto us = parse_i64_text(fields_[2]);
    if (!us) return fail(err(TardisError::Kind::BadRow, std::string(line)));
    std::int64_t time = *us / 1000;
    if (time < since_ms_) return true;

    rows_.clear();
    float best_ask = std::numeric_limits<float>::infinity();
    float best_bid = 0;
    auto add = [&](float price, float amount, bool ask) {
      if (!(price > 0) || !(amount > 0)) return false;
      std::int32_t idx = kit::saturating_cast<std::int32_t>(std::floor(price * inv_));
      auto& r = rows_.try_emplace(idx, market::HeatmapRow{idx, 0, 0}).first->second;
      (ask ? r.ask : r.bid) += amount;
      return true;
    };
    // "inf" and "nan" parse as numbers; a dataset holding them is damaged, not a book.
    bool finite = true;
    auto number = [&](std::string_view field) {
      const float v = parse_f32_or_zero(field);
      if (!std::isfinite(v)) finite = false;
      return v;
    };
    for (const auto& c : columns_) {
      float ap = number(fields_[c.ask_price]);
      if (add(ap, number(fields_[c.ask_amount]), true)) best_ask = std::min(best_ask, ap);
      float bp = number(fields_[c.bid_price]);
      if (add(bp, number(fields_[c.bid_amount]), false)) best_bid = std::max(best_bid, bp);
    }
    if (!finite) return fail(err(TardisError::Kind::BadRow, std::string(line)));
    if (rows_.empty()) return true;

    market::HeatmapColumn col;
    col.rows.reserve(rows_.size());
    for (const auto& [_, r] : rows_) {
      col.rows.push_back(r);
      col.max = std::max(col.max, r.bid + r.ask);
    }
    std::sort(col.rows.begin(), col.rows.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
    const bool ask_finite = std::isfinite(best_ask);
    col.time = time;
    // Halved in double: two prices near the float maximum would overflow a float sum.
    col.mid = best_bid > 0 && ask_finite
                  ? static_cast<float>((static_cast<double>(best_ask) + static_cast<double>(best_bid)) / 2)
                  : std::max(best_bid, ask_finite ? best_ask : 0.0f);
    col.best_bid = best_bid;
    col.best_ask = ask_finite ? best_ask : 0;
    col.row_height = height_;
    out_.push_back(std::move(col));
    // Trimmed once twice the bound is held: each column is sorted a bounded number of times.
    if (max_columns_ > 0 && out_.size() >= 2 * max_columns_) keep_newest();
    return true;
  }

  bool take_header(std::string_view line) {
    header_read_ = true;
    split_commas(line, fields_);
    if (fields_.size() < 4 + 4 * levels_ || fields_[0] != "exchange" || fields_[1] != "symbol" ||
        fields_[2] != "timestamp")
      return fail(err(TardisError::Kind::BadHeader, std::string(line)));
    header_fields_ = fields_.size();
    columns_ = level_columns(fields_, levels_);
    return true;
  }

  GzipLines lines_;
  const std::size_t levels_;
  const float height_;
  const float inv_;
  const std::int64_t since_ms_;
  const std::size_t max_columns_;
  bool header_read_ = false;
  std::size_t header_fields_ = 0;
  std::vector<LevelColumns> columns_;
  std::vector<std::string_view> fields_;
  std::unordered_map<std::int32_t, market::HeatmapRow> rows_;
  std::vector<market::HeatmapColumn> out_;
  std::optional<TardisError> error_;
};

}  // namespace

std::uint64_t tardis_decoded_bound(std::size_t compressed_bytes) {
  const std::uint64_t by_ratio = std::uint64_t{kTardisMaxRatio} * compressed_bytes;
  return std::min(kMaxTardisDecodedBytes, std::max(kMinTardisDecodedBound, by_ratio));
}

std::string TardisError::text() const {
  switch (kind) {
    case Kind::EmptyKey:
      return "tardis: API key is empty";
    case Kind::Http:
      return fmt::format("tardis: HTTP error: {}", detail);
    case Kind::Io:
      return fmt::format("tardis: IO error: {}", detail);
    case Kind::Unauthorized:
      return "tardis: unauthorized \u2014 check your API key";
    case Kind::NotFound:
      return "tardis: dataset not found for this symbol/date/exchange";
    case Kind::Server:
      return fmt::format("tardis: server returned {}: {}", status, detail);
    case Kind::BadHeader:
      return fmt::format("tardis: unexpected CSV header: {}", detail);
    case Kind::BadRow:
      return fmt::format("tardis: could not parse CSV row: {}", detail);
  }
  return {};
}

std::string tardis_dataset_symbol(std::string_view chart_symbol) {
  std::string_view s = kit::trim(chart_symbol);
  std::optional<market::VenueSymbol> venue;
  if (market::is_okx_symbol(s))
    venue = market::parse_okx_symbol(s);
  else if (market::is_bybit_symbol(s))
    venue = market::parse_bybit_symbol(s);
  else if (market::is_bitfinex_symbol(s))
    venue = market::parse_bitfinex_symbol(s);
  else if (market::is_bitmex_symbol(s))
    venue = market::parse_bitmex_symbol(s);
  if (venue) return kit::ascii_upper(venue->pair);
  if (auto b = market::parse_binance_symbol(s)) return kit::ascii_upper(b->pair);
  return kit::ascii_upper(s);
}

std::string tardis_dataset_url(const TardisParams& params, std::string_view symbol, TardisDate date) {
  std::string_view base = params.base;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Each part is one path component: a symbol or exchange text never adds a folder.
  return fmt::format("{}/v1/{}/{}/{:04}/{:02}/{:02}/{}.csv.gz", base, kit::percent_encode(params.exchange),
                     params.deep_book ? "book_snapshot_25" : "book_snapshot_5", date.year, date.month, date.day,
                     kit::percent_encode(kit::ascii_upper(symbol)));
}

std::expected<std::vector<market::HeatmapColumn>, TardisError> parse_tardis_book_csv(std::string_view gz_bytes,
                                                                                     bool deep_book, float row_height,
                                                                                     std::int64_t since_ms,
                                                                                     std::size_t max_columns) {
  BookReader reader(deep_book, row_height, since_ms, max_columns);
  reader.feed(gz_bytes);
  return reader.finish();
}

namespace {

net::Task<std::expected<std::vector<market::HeatmapColumn>, TardisError>> fetch_impl(TardisParams params,
                                                                                     std::string symbol,
                                                                                     TardisDate date, float row_height,
                                                                                     std::string ca_file) {
  using Result = std::expected<std::vector<market::HeatmapColumn>, TardisError>;
  if (kit::trim(params.api_key).empty()) co_return Result(std::unexpected(err(TardisError::Kind::EmptyKey)));
  std::string url = tardis_dataset_url(params, symbol, date);
  tardis_log()->info("tardis: requesting {}", url);
  net::HttpClientOptions opts;
  opts.timeout = std::chrono::seconds(120);
  opts.max_response_bytes = params.max_download_bytes;
  opts.ca_file = std::move(ca_file);
  std::unique_ptr<net::HttpClient> client;
  try {
    client = std::make_unique<net::HttpClient>(std::move(opts));
  } catch (const std::exception& e) {
    co_return Result(std::unexpected(err(TardisError::Kind::Http, e.what())));
  }
  // Read as it arrives, on the client's thread (the client is this download's own): nothing
  // of the download is held but a line and the decoder's window, however large the day.
  auto reader = std::make_shared<BookReader>(params.deep_book, row_height, params.since_ms, params.max_columns);
  net::HttpRequest request;
  request.url = url;
  request.headers = {{"Authorization", "Bearer " + params.api_key}};
  // A reading error waits for the download's end: a download that fails (past its bound, cut,
  // timed out) gives that failure, as when the day was read once downloaded.
  request.body_sink = [reader](std::string_view piece) {
    reader->feed(piece);
    return true;
  };
  auto send = client->send(std::move(request));
  auto resp = co_await std::move(send);
  if (!resp) co_return Result(std::unexpected(err(TardisError::Kind::Http, resp.error().text)));
  if (resp->is_success()) co_return reader->finish();
  std::string body =
      kit::is_valid_utf8(resp->body) ? std::string(kit::take_chars(resp->body, kErrorBodyChars)) : std::string();
  if (resp->status == 401 || resp->status == 403)
    co_return Result(std::unexpected(err(TardisError::Kind::Unauthorized)));
  if (resp->status == 404) co_return Result(std::unexpected(err(TardisError::Kind::NotFound)));
  co_return Result(std::unexpected(
      err(TardisError::Kind::Server, std::move(body), static_cast<std::uint16_t>(std::clamp(resp->status, 0, 65535)))));
}

}  // namespace

net::Task<std::expected<std::vector<market::HeatmapColumn>, TardisError>> fetch_tardis_snapshots(
    TardisParams params, std::string symbol, TardisDate date, float row_height, std::string ca_file) {
  return fetch_impl(std::move(params), std::move(symbol), date, row_height, std::move(ca_file));
}

}  // namespace korvane::feed
