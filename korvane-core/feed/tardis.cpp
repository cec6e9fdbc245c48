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

// Decompresses a gzip stream chunk by chunk and hands out its lines (without the line feed).
// A line past kMaxTardisLineBytes, or more decoded bytes than the stream's bound, is an error:
// one line without a line feed, or a small stream that inflates without end, would otherwise
// be held whole.
class GzipLines {
 public:
  explicit GzipLines(std::string_view in) : in_(in), max_decoded_(tardis_decoded_bound(in.size())) {
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs_.avail_in = static_cast<uInt>(in.size());
    ok_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
    out_.resize(kInflateChunk);
  }
  ~GzipLines() {
    if (ok_) inflateEnd(&zs_);
  }
  GzipLines(const GzipLines&) = delete;
  GzipLines& operator=(const GzipLines&) = delete;

  // False at the end of the stream; an error is left in `error`.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      const auto nl = pending_.find('\n', pos_);
      const std::size_t take = (nl == std::string::npos ? pending_.size() : nl) - pos_;
      if (line.size() + take > kMaxTardisLineBytes) {
        error = fmt::format("a line longer than {} bytes", kMaxTardisLineBytes);
        return false;
      }
      if (nl != std::string::npos) {
        line.append(pending_, pos_, take);
        pos_ = nl + 1;
        return true;
      }
      line.append(pending_, pos_, take);
      pending_.clear();
      pos_ = 0;
      if (finished_) return !line.empty();
      if (!fill()) return false;
    }
  }

  std::optional<std::string> error;

 private:
  bool fill() {
    if (!ok_) {
      error = "cannot start the gzip decoder";
      return false;
    }
    zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
    zs_.avail_out = static_cast<uInt>(out_.size());
    int rc = inflate(&zs_, Z_NO_FLUSH);
    std::size_t got = out_.size() - zs_.avail_out;
    decoded_ += got;
    if (decoded_ > max_decoded_) {
      error = fmt::format("more than {} bytes once decompressed", max_decoded_);
      return false;
    }
    pending_.assign(out_.data(), got);
    if (rc == Z_STREAM_END) {
      // Concatenated members are part of the stream, as gzip readers take them.
      if (zs_.avail_in > 0 && inflateReset(&zs_) == Z_OK) return true;
      finished_ = true;
      return true;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && got > 0)) {
      if (rc == Z_OK && got == 0 && zs_.avail_in == 0) {
        error = "truncated gzip stream";
        return false;
      }
      return true;
    }
    error = zs_.msg ? std::string(zs_.msg) : (zs_.avail_in == 0 ? "truncated gzip stream" : "corrupt gzip stream");
    return false;
  }

  std::string_view in_;
  std::uint64_t max_decoded_;
  std::uint64_t decoded_ = 0;
  z_stream zs_{};
  bool ok_ = false;
  bool finished_ = false;
  std::string out_;
  std::string pending_;
  std::size_t pos_ = 0;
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
                                                                                     std::int64_t since_ms) {
  GzipLines lines(gz_bytes);
  std::string line;
  auto read_line = [&]() -> std::expected<bool, TardisError> {
    bool got = lines.next(line);
    if (lines.error) return std::unexpected(err(TardisError::Kind::Io, *lines.error));
    if (!got) return false;
    if (!kit::is_valid_utf8(line))
      return std::unexpected(err(TardisError::Kind::Io, "stream did not contain valid UTF-8"));
    line.resize(kit::trim_end(line).size());
    return true;
  };

  const std::size_t n = deep_book ? 25 : 5;
  auto first = read_line();
  if (!first) return std::unexpected(first.error());
  if (!*first) line.clear();
  std::vector<std::string_view> fields;
  split_commas(line, fields);
  if (fields.size() < 4 + 4 * n || fields[0] != "exchange" || fields[1] != "symbol" || fields[2] != "timestamp")
    return std::unexpected(err(TardisError::Kind::BadHeader, line));
  const std::size_t header_fields = fields.size();
  const std::vector<LevelColumns> columns = level_columns(fields, n);

  const float h = std::max(row_height, kMinRowHeight);
  const float inv = 1.0f / h;
  std::vector<market::HeatmapColumn> out;
  std::unordered_map<std::int32_t, market::HeatmapRow> rows;
  rows.reserve(2 * n);
  for (;;) {
    auto got = read_line();
    if (!got) return std::unexpected(got.error());
    if (!*got) break;
    if (line.empty()) continue;
    split_commas(line, fields);
    if (fields.size() < header_fields) {
      tardis_log()->trace("tardis: skipping short row: {}", line);
      continue;
    }
    auto us = parse_i64_text(fields[2]);
    if (!us) return std::unexpected(err(TardisError::Kind::BadRow, line));
    std::int64_t time = *us / 1000;
    if (time < since_ms) continue;

    rows.clear();
    float best_ask = std::numeric_limits<float>::infinity();
    float best_bid = 0;
    auto add = [&](float price, float amount, bool ask) {
      if (!(price > 0) || !(amount > 0)) return false;
      std::int32_t idx = kit::saturating_cast<std::int32_t>(std::floor(price * inv));
      auto& r = rows.try_emplace(idx, market::HeatmapRow{idx, 0, 0}).first->second;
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
    for (const auto& c : columns) {
      float ap = number(fields[c.ask_price]);
      if (add(ap, number(fields[c.ask_amount]), true)) best_ask = std::min(best_ask, ap);
      float bp = number(fields[c.bid_price]);
      if (add(bp, number(fields[c.bid_amount]), false)) best_bid = std::max(best_bid, bp);
    }
    if (!finite) return std::unexpected(err(TardisError::Kind::BadRow, line));
    if (rows.empty()) continue;

    market::HeatmapColumn col;
    col.rows.reserve(rows.size());
    for (const auto& [_, r] : rows) {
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
    col.row_height = h;
    out.push_back(std::move(col));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  return out;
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
  // A day of book snapshots of a busy pair runs to hundreds of megabytes compressed.
  opts.max_response_bytes = params.max_download_bytes;
  opts.ca_file = std::move(ca_file);
  std::unique_ptr<net::HttpClient> client;
  try {
    client = std::make_unique<net::HttpClient>(std::move(opts));
  } catch (const std::exception& e) {
    co_return Result(std::unexpected(err(TardisError::Kind::Http, e.what())));
  }
  auto send = client->get(url, {{"Authorization", "Bearer " + params.api_key}});
  auto resp = co_await std::move(send);
  if (!resp) co_return Result(std::unexpected(err(TardisError::Kind::Http, resp.error().text)));
  if (resp->is_success()) co_return parse_tardis_book_csv(resp->body, params.deep_book, row_height, 0);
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
