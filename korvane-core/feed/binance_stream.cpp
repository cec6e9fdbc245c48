/*
 * Feeds an order book, a trade ring and a trade tape from Binance streams. A connection loop reads
 * text frames, StreamDecoder turns each into a trade or a depth update, and handle_stream_message
 * passes it to the targets. Depth updates queue in DepthSyncState until sync_cycle gets a REST
 * snapshot they can continue from; then they apply directly, until a gap in the ids starts the
 * queueing again. Decoding tries a cursor-based reader first and simdjson second. Hosts and
 * timings are shared behind one mutex, while decoder and sync state belong to a single connection.
 */
#include "korvane-core/feed/binance_stream.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/frame_scan.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/websocket.h"

#include <fmt/format.h>
#include <simdjson.h>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace korvane::feed {

namespace {

constexpr const char* kLogTarget = "korvane_core::feed::ws";

std::shared_ptr<spdlog::logger> binance_ws_log() {
  static auto l = kit::logger(kLogTarget);
  return l;
}

// One mutex guards both the hosts and the timing slot; the accessors below copy values in or out
// while holding it.
std::mutex& settings_mu() {
  static std::mutex m;
  return m;
}
BinanceStreamHosts& stream_hosts_slot() {
  static BinanceStreamHosts h;
  return h;
}
BinanceTiming& timing_slot() {
  static BinanceTiming t;
  return t;
}

template <class F>
std::optional<F> parse_float(std::string_view text) {
  // std::from_chars does not accept a leading plus sign, so one is removed: "+1.5" reads as 1.5,
  // and a lone "+" gives nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  F out{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be a number, so "1.5x" gives nothing. For a value out of range from_chars
  // still moves ptr past the digits, which lets "1e999" through to the range case below.
  if (ptr != text.data() + text.size()) return std::nullopt;
  // Overflow reads as infinity, underflow as zero (from_chars leaves the value untouched then).
  if (ec == std::errc::result_out_of_range) return static_cast<F>(kit::parse_decimal_double(text));
  if (ec != std::errc()) return std::nullopt;
  return out;
}

// Without the stop at the maximum the sum would wrap to 0, and the id comparisons that use it
// would report a gap.
std::uint64_t saturating_add1(std::uint64_t v) { return v == UINT64_MAX ? v : v + 1; }

// Levels of a delta: unparsable ones dropped, a size of 0 kept (it removes the level).
bool read_levels(simdjson::dom::element el, std::vector<market::BookLevel>& out, bool drop_empty) {
  simdjson::dom::array arr;
  // simdjson's get returns an error code, so a true result means failure, here and in the readers
  // below.
  if (el.get_array().get(arr)) return false;
  out.clear();
  out.reserve(arr.size());
  for (auto lv : arr) {
    simdjson::dom::array pair;
    if (lv.get_array().get(pair)) return false;
    std::string_view p, s;
    auto it = pair.begin();
    // A level with fewer than two strings fails the whole list, unlike a level whose strings are
    // merely no numbers, which is skipped.
    if (it == pair.end() || (*it).get_string().get(p)) return false;
    ++it;
    if (it == pair.end() || (*it).get_string().get(s)) return false;
    auto price = parse_float<double>(p);
    auto size = parse_float<double>(s);
    if (!price || !size) continue;
    // Written as a negated comparison so that NaN is dropped along with zero and negative sizes.
    if (drop_empty && !(*size > 0)) continue;
    out.push_back({*price, *size});
  }
  return true;
}

void apply_levels(market::OrderBook& book, const DepthUpdate& d) {
  for (const auto& l : d.bids) market::order_book_apply_level(book, 0, l.price, l.size);
  for (const auto& l : d.asks) market::order_book_apply_level(book, 1, l.price, l.size);
  // The id advances even when both lists are empty; otherwise the next event would look like a
  // gap.
  book.last_update_id = d.final_update_id;
}

// True when the snapshot at `L` leaves nothing missing before `d`: spot events straddle it
// (U <= L + 1); a futures event may also start past it when its "pu" is at or before it.
bool snapshot_reaches(std::uint64_t L, const DepthUpdate& d) {
  // With L = 100, an event starting at 101 connects. One starting at 105 connects only if it
  // carries a previous final id of 100 or less.
  return d.first_update_id <= saturating_add1(L) || (d.prev_final_update_id && *d.prev_final_update_id <= L);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

BinanceStreamHosts binance_stream_hosts() {
  std::lock_guard lk(settings_mu());
  return stream_hosts_slot();
}
void set_binance_stream_hosts(BinanceStreamHosts hosts) {
  std::lock_guard lk(settings_mu());
  stream_hosts_slot() = std::move(hosts);
}
BinanceTiming binance_timing() {
  std::lock_guard lk(settings_mu());
  return timing_slot();
}
void set_binance_timing(BinanceTiming timing) {
  std::lock_guard lk(settings_mu());
  timing_slot() = timing;
}

const char* depth_sync_error_name(DepthSyncError e) {
  return e == DepthSyncError::MissingBridge ? "MissingBridge" : "SequenceGap";
}

std::vector<market::BookLevel> parse_depth_levels(const std::vector<std::pair<std::string, std::string>>& levels) {
  std::vector<market::BookLevel> out;
  out.reserve(levels.size());
  for (const auto& [p, s] : levels) {
    auto price = parse_float<double>(p);
    auto size = parse_float<double>(s);
    // Levels with a size of 0 are left out here, whereas the delta readers keep them as removals.
    if (!price || !size || !(*size > 0)) continue;
    out.push_back({*price, *size});
  }
  return out;
}

// Applies one event to a synced book and returns the book's last id afterwards. All checks come
// before the first level is written, so a refused event leaves the book as it was.
std::expected<std::uint64_t, DepthSyncError> order_book_apply_depth_update(market::OrderBook& book,
                                                                           const DepthUpdate& d) {
  const std::uint64_t last = book.last_update_id;
  // An event the book already covers counts as success and changes nothing. With last = 100, an
  // event ending at 100 returns 100.
  if (d.final_update_id <= last) return last;
  if (d.prev_final_update_id) {
    // Futures: each event names the final id of the one before it.
    if (*d.prev_final_update_id != last) return std::unexpected(DepthSyncError::SequenceGap);
  } else if (d.first_update_id > saturating_add1(last)) {
    // With last = 100, a spot event covering 101 to 105 is applied and one covering 99 to 103 as
    // well, since it overlaps; one starting at 102 has lost update 101.
    return std::unexpected(DepthSyncError::SequenceGap);
  }
  apply_levels(book, d);
  return d.final_update_id;
}

// Replaces the book with the snapshot, then replays the queued events on top. The book and the
// queue are changed even when the result is an error, so after a failure the book must be treated
// as unsynced until another snapshot replaces it.
std::expected<std::uint64_t, DepthSyncError> order_book_sync_from_snapshot(market::OrderBook& book,
                                                                           std::deque<DepthUpdate>& queue,
                                                                           std::span<const market::BookLevel> bids,
                                                                           std::span<const market::BookLevel> asks,
                                                                           std::uint64_t L) {
  market::order_book_replace(book, bids, asks, L);
  while (!queue.empty() && queue.front().final_update_id <= L) queue.pop_front();
  if (queue.empty()) return L;
  // The events still queued stay there on this error, so a later snapshot can be tried against
  // them.
  if (!snapshot_reaches(L, queue.front())) return std::unexpected(DepthSyncError::MissingBridge);
  std::uint64_t last = L;
  // The first replayed event may begin before the snapshot, so its previous id need not equal L.
  // With L = 100, a futures event with ids 95 to 105 and "pu" 94 is accepted; the next one must
  // then carry "pu" 105.
  bool first = true;
  while (!queue.empty()) {
    DepthUpdate d = std::move(queue.front());
    queue.pop_front();
    // A repeated or older event is passed over without counting as a gap.
    if (d.final_update_id <= last) continue;
    // The bridging event was checked above; later futures events chain by "pu".
    const bool gap = !first && (d.prev_final_update_id ? *d.prev_final_update_id != last
                                                       : d.first_update_id > saturating_add1(last));
    if (gap) return std::unexpected(DepthSyncError::SequenceGap);
    apply_levels(book, d);
    last = d.final_update_id;
    first = false;
  }
  return last;
}

// ---- decoding --------------------------------------------------------------------------------

// Frames the plain reader does not take are read with simdjson's on-demand API from one reused
// padded buffer: one forward pass when "stream" comes before "data", a second one for the data
// otherwise, so both orders follow the same rules.
struct StreamDecoder::Impl {
  // Parser and buffer live as long as the decoder, so a frame needs a new buffer only when it is
  // larger than the capacity reached so far.
  simdjson::ondemand::parser od;
  std::unique_ptr<char[]> buf;
  std::size_t cap = 0;
};

namespace {

namespace od = simdjson::ondemand;

// A key as written, without copying; a key with an escape (never sent, but legal) is unescaped.
bool stream_od_key(od::field& f, std::string_view& key) {
  // raw() points just past the key's opening quote, so the scan stops at the closing quote or the
  // first backslash. The resulting view points into the frame buffer and must not outlive the
  // frame.
  const char* raw = f.key().raw();
  std::size_t n = 0;
  while (raw[n] != '"' && raw[n] != '\\') ++n;
  if (raw[n] == '"') {
    key = std::string_view(raw, n);
    return true;
  }
  return f.unescaped_key().get(key) == simdjson::SUCCESS;
}

// Follows the delta rules of the other readers: a level whose texts are not numbers is skipped, a
// size of 0 is kept, and a wrong shape fails the frame.
bool stream_od_levels(od::value v, std::vector<market::BookLevel>& out) {
  od::array arr;
  if (v.get_array().get(arr)) return false;
  out.clear();
  for (auto lv : arr) {
    od::array pair;
    if (lv.get_array().get(pair)) return false;
    std::string_view p, s;
    int at = 0;
    for (auto e : pair) {
      if (at == 0 && e.get_string().get(p)) return false;
      if (at == 1 && e.get_string().get(s)) return false;
      // Elements after price and size are tolerated, but a parse error among them still fails the
      // frame.
      if (at >= 2 && e.error()) return false;
      ++at;
    }
    if (at < 2) return false;
    auto price = parse_float<double>(p);
    auto size = parse_float<double>(s);
    if (!price || !size) continue;
    out.push_back({*price, *size});
  }
  return true;
}

// Reads the five needed members in any order and ignores the rest. On failure the trade may be
// partly written, so the caller passes a temporary.
bool stream_od_trade(od::value v, StreamTrade& t) {
  od::object obj;
  if (v.get_object().get(obj)) return false;
  std::string_view p, q;
  int mask = 0;
  for (auto fr : obj) {
    if (fr.error()) return false;
    od::field& f = fr.value_unsafe();  // in place: a copy of the field costs a store-forwarding stall
    std::string_view k;
    if (!stream_od_key(f, k)) return false;
    if (k.size() != 1) continue;
    int bit = 0;
    bool bad = false;
    switch (k[0]) {
      case 'p':
        bit = 1;
        bad = f.value().get_string().get(p) != simdjson::SUCCESS;
        break;
      case 'q':
        bit = 2;
        bad = f.value().get_string().get(q) != simdjson::SUCCESS;
        break;
      case 'T':
        bit = 4;
        bad = f.value().get_int64().get(t.time) != simdjson::SUCCESS;
        break;
      case 'm':
        bit = 8;
        bad = f.value().get_bool().get(t.buyer_is_maker) != simdjson::SUCCESS;
        break;
      case 't':
        bit = 16;
        bad = f.value().get_uint64().get(t.id) != simdjson::SUCCESS;
        break;
      default:
        continue;
    }
    // Each member owns one bit of the mask, so a bit that is already set means the member came
    // twice, which fails the frame.
    if (bad || (mask & bit)) return false;
    mask |= bit;
  }
  // 31 is 1 + 2 + 4 + 8 + 16, so a trade lacking any of the five members is refused.
  if (mask != 31) return false;
  // A price or size that is a string but not a number becomes 0 and the trade is kept; in a depth
  // list such a level is dropped.
  t.price = parse_float<float>(p).value_or(0.0f);
  t.size = parse_float<float>(q).value_or(0.0f);
  return true;
}

bool stream_od_depth(od::value v, DepthUpdate& d) {
  od::object obj;
  if (v.get_object().get(obj)) return false;
  // The update object is reused between frames. An id left from an earlier frame would make an
  // event without "pu" be judged by the futures rule.
  d.prev_final_update_id.reset();
  int mask = 0;
  for (auto fr : obj) {
    if (fr.error()) return false;
    od::field& f = fr.value_unsafe();  // in place: a copy of the field costs a store-forwarding stall
    std::string_view k;
    if (!stream_od_key(f, k)) return false;
    int bit = 0;
    bool bad = false;
    if (k == "b") {
      bit = 1;
      // Tested before reading, so a second "b" list fails the frame instead of overwriting the
      // first.
      bad = (mask & bit) || !stream_od_levels(f.value(), d.bids);
    } else if (k == "a") {
      bit = 2;
      bad = (mask & bit) || !stream_od_levels(f.value(), d.asks);
    } else if (k == "U") {
      bit = 4;
      bad = f.value().get_uint64().get(d.first_update_id) != simdjson::SUCCESS;
    } else if (k == "u") {
      bit = 8;
      bad = f.value().get_uint64().get(d.final_update_id) != simdjson::SUCCESS;
    } else if (k == "pu") {
      bit = 16;
      std::uint64_t pu = 0;
      bad = f.value().get_uint64().get(pu) != simdjson::SUCCESS;
      d.prev_final_update_id = pu;
    } else
      continue;
    if (bad || (mask & bit)) return false;
    mask |= bit;
  }
  // Only the low four bits are required; "pu" is optional. Both 15 and 31 pass, while 23 fails
  // because "u" is absent.
  return (mask & 15) == 15;
}

// ---- plain frames, read straight from the socket's bytes ----------------------------------

// The exchange writes every frame the same compact way, so nearly all of them are read here
// without the padded copy and the structural index; a frame this reader does not take (another
// envelope order, an escape, a nested extra member, a number near its type's limits) goes to
// the on-demand reader below, which decides as before.
namespace stream_scan = frame_scan;

// A level's text as parse_float reads it (nothing when it does not parse).
[[gnu::always_inline]] inline bool plain_frame_double(stream_scan::Cursor& c, std::optional<double>& out) {
  double v = 0;
  // The text attempt below starts from the same cursor, so it relies on a failed decimal_in_text
  // leaving the cursor where it was.
  if (stream_scan::decimal_in_text(c, v)) {
    out = v;
    return true;
  }
  std::string_view s;
  if (!stream_scan::text(c, s)) return false;
  // Text that is not a number still returns true with an empty result: the frame is well formed,
  // and the caller drops just this level.
  out = parse_float<double>(s);
  return true;
}

// Each reader works on its own copy of the cursor, kept in registers, and hands it back.
bool plain_frame_trade(stream_scan::Cursor& io, StreamTrade& t) {
  stream_scan::Cursor c = io;
  if (!stream_scan::eat(c, '{')) return false;
  std::string_view p, q;
  bool p_read = false, q_read = false;
  int mask = 0;
  do {
    std::string_view k;
    if (!stream_scan::key(c, k)) return false;
    int bit = 0;
    bool ok = false;
    stream_scan::Number n;
    // Keys of any other length map to '\0' and so reach the default case, where the value is
    // skipped if it is a scalar. A nested value makes the read fail and sends the frame to
    // simdjson.
    switch (k.size() == 1 ? k[0] : '\0') {
      case 'p':
        bit = 1;
        // p_read remembers whether the direct decimal path filled the price. If it did not, the
        // text is kept in p and parsed after the loop.
        ok = (p_read = stream_scan::decimal_in_text(c, t.price)) || stream_scan::text(c, p);
        break;
      case 'q':
        bit = 2;
        ok = (q_read = stream_scan::decimal_in_text(c, t.size)) || stream_scan::text(c, q);
        break;
      case 'T':
        bit = 4;
        ok = stream_scan::number(c, n) && stream_scan::to_i64(n, t.time);
        break;
      case 'm':
        bit = 8;
        ok = stream_scan::boolean(c, t.buyer_is_maker);
        break;
      case 't':
        bit = 16;
        ok = stream_scan::number(c, n) && stream_scan::to_u64(n, t.id);
        break;
      default:
        ok = stream_scan::skip_scalar(c);
        break;
    }
    if (!ok || (mask & bit)) return false;
    mask |= bit;
  } while (stream_scan::eat(c, ','));
  if (!stream_scan::eat(c, '}') || mask != 31) return false;
  if (!p_read) t.price = parse_float<float>(p).value_or(0.0f);
  if (!q_read) t.size = parse_float<float>(q).value_or(0.0f);
  // The caller's cursor moves only on success, so a failed read leaves it at the start of the
  // object.
  io = c;
  return true;
}

// A trade in the exchange's own member order ("e","E","s","t","p","q","T","m","M", compact, prices
// as plain decimals, nothing after the envelope) read as a fixed run to the frame's last byte, with
// no key dispatch; `out` is written only when all of it reads. Anything else (another order, white
// space, a missing or extra member, a price the one-division path does not take) is left to
// plain_frame_trade, which reads whatever this reads to the same values.
bool plain_frame_trade_in_order(stream_scan::Cursor c, StreamTrade& out) {
  std::string_view s;
  stream_scan::Number n;
  std::int64_t time = 0;
  std::uint64_t id = 0;
  float price = 0, size = 0;
  bool maker = false, flag = false;
  // The values of "e", "E", "s" and "M" are checked for form and then discarded. The one Number is
  // reused, so the conversions for "t" and "T" must directly follow their own reads.
  if (!stream_scan::exact(c, "{\"e\":") || !stream_scan::text(c, s) || !stream_scan::exact(c, ",\"E\":") ||
      !stream_scan::number(c, n) || !stream_scan::exact(c, ",\"s\":") || !stream_scan::text(c, s) ||
      !stream_scan::exact(c, ",\"t\":") || !stream_scan::number(c, n) || !stream_scan::to_u64(n, id) ||
      !stream_scan::exact(c, ",\"p\":") || !stream_scan::decimal_in_text(c, price) ||
      !stream_scan::exact(c, ",\"q\":") || !stream_scan::decimal_in_text(c, size) ||
      !stream_scan::exact(c, ",\"T\":") || !stream_scan::number(c, n) || !stream_scan::to_i64(n, time) ||
      !stream_scan::exact(c, ",\"m\":") || !stream_scan::boolean(c, maker) || !stream_scan::exact(c, ",\"M\":") ||
      !stream_scan::boolean(c, flag) || !stream_scan::exact(c, "}}") || c.p != c.end)
    return false;
  // Field by field: a whole-struct copy from a stack temporary would stall on its narrow stores.
  out.time = time;
  out.id = id;
  out.price = price;
  out.size = size;
  out.buyer_is_maker = maker;
  return true;
}

// The stream's name ends with `suffix` (its length known when compiled).
template <std::size_t N>
[[gnu::always_inline]] inline bool stream_named(std::string_view stream, const char (&suffix)[N]) {
  // N includes the literal's terminating zero: for "@trade" N is 7 and the last 6 bytes are
  // compared. The size test must come first, or the pointer could fall before the name.
  return stream.size() >= N - 1 && stream_scan::same_bytes<N - 1>(stream.data() + stream.size() - (N - 1), suffix);
}

bool plain_frame_levels(stream_scan::Cursor& io, std::vector<market::BookLevel>& out) {
  stream_scan::Cursor c = io;
  if (!stream_scan::eat(c, '[')) return false;
  // A failed read can leave some levels in the list; the on-demand reader clears it again before
  // filling it.
  out.clear();
  // The loop below expects at least one level, so an empty list has to be recognised first.
  if (stream_scan::eat(c, ']')) {
    io = c;
    return true;
  }
  do {
    if (!stream_scan::eat(c, '[')) return false;
    std::optional<double> price, size;
    // A level must have exactly two elements here. One with more is refused and goes to the
    // on-demand reader, which accepts it.
    if (!plain_frame_double(c, price) || !stream_scan::eat(c, ',') || !plain_frame_double(c, size) ||
        !stream_scan::eat(c, ']'))
      return false;
    if (price && size) out.push_back({*price, *size});
  } while (stream_scan::eat(c, ','));
  if (!stream_scan::eat(c, ']')) return false;
  io = c;
  return true;
}

bool plain_frame_depth(stream_scan::Cursor& io, DepthUpdate& d) {
  stream_scan::Cursor c = io;
  if (!stream_scan::eat(c, '{')) return false;
  d.prev_final_update_id.reset();
  int mask = 0;
  do {
    std::string_view k;
    if (!stream_scan::key(c, k)) return false;
    int bit = 0;
    bool ok = false;
    stream_scan::Number n;
    std::uint64_t pu = 0;
    if (stream_scan::same(k, "b")) {
      bit = 1;
      // The duplicate test stands before the read because plain_frame_levels clears the list it
      // fills.
      ok = !(mask & bit) && plain_frame_levels(c, d.bids);
    } else if (stream_scan::same(k, "a")) {
      bit = 2;
      ok = !(mask & bit) && plain_frame_levels(c, d.asks);
    } else if (stream_scan::same(k, "U")) {
      bit = 4;
      ok = stream_scan::number(c, n) && stream_scan::to_u64(n, d.first_update_id);
    } else if (stream_scan::same(k, "u")) {
      bit = 8;
      ok = stream_scan::number(c, n) && stream_scan::to_u64(n, d.final_update_id);
    } else if (stream_scan::same(k, "pu")) {
      bit = 16;
      ok = stream_scan::number(c, n) && stream_scan::to_u64(n, pu);
      d.prev_final_update_id = pu;
    } else {
      ok = stream_scan::skip_scalar(c);
    }
    if (!ok || (mask & bit)) return false;
    mask |= bit;
  } while (stream_scan::eat(c, ','));
  // "b", "a", "U" and "u" make up 15, and "pu" adds 16 when present, so masking with 15 treats it
  // as optional.
  if (!stream_scan::eat(c, '}') || (mask & 15) != 15) return false;
  io = c;
  return true;
}

}  // namespace

StreamDecoder::StreamDecoder() : impl_(std::make_unique<Impl>()) {}
StreamDecoder::~StreamDecoder() = default;

// False means that this reader does not take the frame, not that the frame is invalid; decode then
// tries simdjson. The kind is set only when the result is true.
bool StreamDecoder::decode_plain(std::string_view text, Kind& kind) {
  stream_scan::Cursor c(text);
  std::string_view stream;
  // The envelope as the exchange writes it, else in any spelling the reader takes.
  if (!(stream_scan::exact(c, "{\"stream\":") && stream_scan::text(c, stream) && stream_scan::exact(c, ",\"data\":"))) {
    // The failed attempt may have moved the cursor, so the general form starts again from the
    // first byte.
    c = stream_scan::Cursor(text);
    if (!stream_scan::eat(c, '{') || !stream_scan::text_is(c, "stream") || !stream_scan::eat(c, ':') ||
        !stream_scan::text(c, stream) || !stream_scan::eat(c, ',') || !stream_scan::text_is(c, "data") ||
        !stream_scan::eat(c, ':'))
      return false;
  }
  if (stream_named(stream, "@trade")) {
    if (plain_frame_trade_in_order(c, trade_)) {
      kind = Kind::trade;
      return true;
    }
    // The general reader writes members as it meets them, so it fills a temporary and trade_ keeps
    // its old value if the frame is refused.
    StreamTrade t;
    if (!plain_frame_trade(c, t) || !stream_scan::eat(c, '}') || !stream_scan::at_end(c)) return false;
    trade_ = t;
    kind = Kind::trade;
    return true;
  }
  if (stream_named(stream, "@depth@100ms")) {
    // The optional is empty at first and after the handler has taken an update; otherwise the
    // existing object and its list storage are reused.
    if (!depth_) depth_.emplace();
    if (!plain_frame_depth(c, *depth_) || !stream_scan::eat(c, '}') || !stream_scan::at_end(c)) return false;
    // An event that ends before it starts, such as U = 105 and u = 104, is emptied but still
    // reported as depth. The handler ignores a depth frame without an update, and simdjson need
    // not read it again.
    if (depth_->final_update_id < depth_->first_update_id) depth_.reset();
    kind = Kind::depth;
    return true;
  }
  return false;
}

namespace {

StreamDecoder::Kind kind_of_stream(std::string_view stream) {
  if (stream.size() >= 6 && ends_with(stream, "@trade")) return StreamDecoder::Kind::trade;
  if (stream.size() >= 12 && ends_with(stream, "@depth@100ms")) return StreamDecoder::Kind::depth;
  return StreamDecoder::Kind::dropped;
}

// The envelope's data, by the kind its stream names.
bool decode_data(od::value data, StreamDecoder::Kind kind, StreamTrade& t, std::optional<DepthUpdate>& depth) {
  // Must not be called with the dropped kind, since everything except a trade is read as depth.
  // Both callers rule that out first.
  if (kind == StreamDecoder::Kind::trade) return stream_od_trade(data, t);
  if (!depth) depth.emplace();
  return stream_od_depth(data, *depth);
}

}  // namespace

StreamDecoder::Kind StreamDecoder::decode(std::string_view text) {
  if (Kind kind; decode_plain(text, kind)) return kind;
  Impl& im = *impl_;
  // simdjson may read beyond the end of the text, so the buffer needs this much extra room after
  // the copied bytes.
  const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
  if (im.cap < need) {
    im.cap = std::max<std::size_t>(need, 4096);
    im.buf = std::make_unique<char[]>(im.cap);
  }
  std::memcpy(im.buf.get(), text.data(), text.size());
  Kind kind = Kind::dropped;
  bool data_first = false;
  StreamTrade t;
  {
    // The document is confined to this block because a parser serves one on-demand document at a
    // time, and the second pass below iterates the same parser again.
    od::document doc;
    if (im.od.iterate(im.buf.get(), text.size(), im.cap).get(doc)) return Kind::dropped;
    od::object env;
    if (doc.get_object().get(env)) return Kind::dropped;
    int seen_stream = 0, seen_data = 0;
    for (auto fr : env) {
      if (fr.error()) return Kind::dropped;
      od::field& f = fr.value_unsafe();
      std::string_view k;
      if (!stream_od_key(f, k)) return Kind::dropped;
      if (k == "stream") {
        std::string_view stream;
        if (++seen_stream > 1 || f.value().get_string().get(stream)) return Kind::dropped;
        kind = kind_of_stream(stream);
      } else if (k == "data") {
        if (++seen_data > 1) return Kind::dropped;
        // Data named before its stream is read in a second pass below, by the same readers.
        if (seen_stream == 0)
          data_first = true;
        else if (kind != Kind::dropped && !decode_data(f.value(), kind, t, depth_))
          return Kind::dropped;
      }
    }
    // The envelope is complete and nothing follows it.
    if (seen_stream != 1 || seen_data != 1 || doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
      return Kind::dropped;
  }
  // A frame from a stream of neither kind stops here, with its data never decoded.
  if (kind == Kind::dropped) return kind;
  // An on-demand document can only be read forward, so data that came before its stream name needs
  // a new iteration over the same buffer.
  if (data_first) {
    od::document doc;
    od::object env;
    if (im.od.iterate(im.buf.get(), text.size(), im.cap).get(doc) || doc.get_object().get(env)) return Kind::dropped;
    for (auto fr : env) {
      if (fr.error()) return Kind::dropped;
      od::field& f = fr.value_unsafe();
      std::string_view k;
      if (!stream_od_key(f, k)) return Kind::dropped;
      if (k != "data") continue;
      if (!decode_data(f.value(), kind, t, depth_)) return Kind::dropped;
      // The first pass has already shown that the envelope is complete and holds "data" once, so
      // the remainder need not be read.
      break;
    }
  }
  // Stored only now, after the whole envelope has been accepted, so a dropped frame leaves the
  // previous trade in place.
  if (kind == Kind::trade) trade_ = t;
  if (kind == Kind::depth && depth_->final_update_id < depth_->first_update_id) depth_.reset();
  return kind;
}

namespace {

std::optional<std::chrono::milliseconds> retry_after_of(const net::HttpResponse& r) {
  // Binance answers 429 when the rate limit is exceeded and 418 when the address is banned for
  // going on; other statuses ask for no wait.
  if (r.status != 429 && r.status != 418) return std::nullopt;
  std::chrono::milliseconds wait = binance_timing().ban_default;
  if (auto h = r.header("Retry-After")) {
    long long secs = 0;
    auto [p, ec] = std::from_chars(h->data(), h->data() + h->size(), secs);
    // Only a count of seconds is taken: "30" gives 30 seconds. A date, a negative number or a
    // missing header keeps the default wait.
    if (ec == std::errc() && secs >= 0) wait = std::chrono::seconds(secs);
  }
  return wait;
}

std::expected<DepthSnapshot, std::string> decode_snapshot(std::string_view body) {
  // One parser per thread keeps its memory between snapshots. Parsed elements are valid only until
  // its next parse, so the levels are copied out as numbers before returning.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto err = parser.parse(body.data(), body.size()).get(doc))
    return std::unexpected(fmt::format("depth snapshot decode: {}", simdjson::error_message(err)));
  simdjson::dom::object obj;
  if (doc.get_object().get(obj)) return std::unexpected(std::string("depth snapshot decode: not an object"));
  DepthSnapshot snap;
  int mask = 0;
  for (auto f : obj) {
    const std::string_view k = f.key;
    int bit = 0;
    bool bad = false;
    if (k == "lastUpdateId") {
      bit = 1;
      bad = f.value.get_uint64().get(snap.last_update_id) != simdjson::SUCCESS;
    } else if (k == "bids") {
      bit = 2;
      // Empty levels are dropped because a snapshot replaces the whole book and has nothing to
      // remove.
      bad = !read_levels(f.value, snap.bids, true);
    } else if (k == "asks") {
      bit = 4;
      bad = !read_levels(f.value, snap.asks, true);
    } else
      continue;
    if (bad) return std::unexpected(fmt::format("depth snapshot decode: bad field {}", k));
    if (mask & bit) return std::unexpected(fmt::format("depth snapshot decode: duplicate field {}", k));
    // Bits 1, 2 and 4 stand for the three required fields, which lets the checks below name the
    // one that is absent.
    mask |= bit;
  }
  if (!(mask & 1)) return std::unexpected(std::string("depth snapshot decode: missing field lastUpdateId"));
  if (!(mask & 2)) return std::unexpected(std::string("depth snapshot decode: missing field bids"));
  if (!(mask & 4)) return std::unexpected(std::string("depth snapshot decode: missing field asks"));
  return snap;
}

net::Task<std::expected<DepthSnapshot, SnapshotError>> snapshot_coro(std::string symbol, std::uint64_t limit) {
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(SnapshotError{std::move(parsed.error()), std::nullopt});
  const std::uint64_t cap = parsed->is_futures ? futures_snapshot_limit : spot_snapshot_limit;
  const auto path = fmt::format("/depth?symbol={}&limit={}", parsed->pair, std::min(limit, cap));
  // No relay path is passed, so snapshots go straight to the exchange even when a relay is
  // configured.
  auto target = binance_request_target(*parsed, path, std::nullopt);
  // Uses the client directly, because binance_get returns just the body and the status and
  // Retry-After header are needed here.
  auto op = binance_http_client().get(target.url, target.headers());
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(SnapshotError{res.error().text, std::nullopt});
  if (auto wait = retry_after_of(*res))
    co_return std::unexpected(SnapshotError{fmt::format("depth snapshot {} -> {}", target.url, res->status), wait});
  // Other error statuses reach the decoder too; a JSON error object then fails with a missing
  // lastUpdateId.
  auto snap = decode_snapshot(res->body);
  if (!snap) co_return std::unexpected(SnapshotError{std::move(snap.error()), std::nullopt});
  co_return std::move(*snap);
}

}  // namespace

net::Task<std::expected<DepthSnapshot, SnapshotError>> binance_depth_snapshot(std::string symbol, std::uint64_t limit) {
  return snapshot_coro(std::move(symbol), limit);
}

// Returns one URL for spot, two for futures with trades before depth, and none for a symbol that
// does not parse. stream_coro relies on that count and order.
std::vector<std::string> binance_stream_urls(std::string_view symbol) {
  auto parsed = market::parse_binance_symbol(symbol);
  if (!parsed) return {};
  // Stream names use the pair in lower case: BTCUSDT becomes "btcusdt@trade".
  const std::string pair = kit::ascii_lower(parsed->pair);
  const auto hosts = binance_stream_hosts();
  if (!parsed->is_futures) return {fmt::format("{}/stream?streams={}@trade/{}@depth@100ms", hosts.spot, pair, pair)};
  // The futures root no longer serves streams: trades on "/market", depth on "/public".
  return {fmt::format("{}/market/stream?streams={}@trade", hosts.futures, pair),
          fmt::format("{}/public/stream?streams={}@depth@100ms", hosts.futures, pair)};
}

void record_stream_trade(const StreamTargets& targets, const StreamTrade& t) {
  // When the buyer is the maker, the seller took the liquidity, so the trade counts as a sell.
  const std::uint8_t side = t.buyer_is_maker ? market::kTradeSideSell : market::kTradeSideBuy;
  const market::Trade trade{t.time, t.price, t.size, side};
  // The writer takes precedence and the ring is only the alternative; pushing to both would record
  // a trade twice.
  if (targets.trade_writer != nullptr) {
    targets.trade_writer->push(trade);
  } else if (targets.trade_ring) {
    market::trade_ring_push(*targets.trade_ring, trade);
  }
  if (targets.tape) {
    const TapeTrade trade{t.time, t.id, t.price, t.size, std::nullopt, !t.buyer_is_maker};
    targets.tape->write([&](TradeTape& tape) { trade_tape_push(tape, trade); });
  }
}

namespace {

// Fetches snapshots until one connects with the queue, then replays the queue into the book. The
// queue must not be empty, as its front is read at once; handle_coro adds an event just before the
// call.
net::Task<void> sync_cycle(const StreamTargets& targets, DepthSyncState& state, const std::string& upper) {
  const auto timing = binance_timing();
  // The oldest queued event's ids (its levels are not needed to judge a snapshot).
  DepthUpdate oldest;
  oldest.first_update_id = state.pending.front().first_update_id;
  oldest.prev_final_update_id = state.pending.front().prev_final_update_id;
  // This value stands if no attempt yields a usable snapshot, whether the requests failed or the
  // snapshots were too old.
  std::optional<DepthSyncError> failure = DepthSyncError::MissingBridge;
  std::optional<std::chrono::milliseconds> banned;
  for (int attempt = 0; attempt < snapshot_attempts; ++attempt) {
    if (attempt > 0 && timing.snapshot_pause.count() > 0) {
      auto op = net::sleep_for(timing.snapshot_pause);
      co_await std::move(op);
    }
    auto op = binance_depth_snapshot(targets.symbol, state.futures ? futures_snapshot_limit : spot_snapshot_limit);
    auto snap = co_await std::move(op);
    if (!snap) {
      if (snap.error().retry_after) {
        // A rate limit or ban ends the attempts at once, as more requests would only prolong it;
        // other errors use up one attempt.
        banned = snap.error().retry_after;
        break;
      }
      continue;
    }
    // Usable when it reaches the event just before the first queued one.
    if (!snapshot_reaches(snap->last_update_id, oldest)) continue;
    // The instrument list may have come in since the last snapshot.
    const std::optional<double> tick = instrument_tick_size(targets.symbol);
    // Tick size, snapshot and replay go into a single write call, so the book is not handed out
    // between these steps.
    auto r = targets.book->write([&](market::OrderBook& book) {
      if (tick) market::order_book_set_tick_size(book, *tick);
      return order_book_sync_from_snapshot(book, state.pending, snap->bids, snap->asks, snap->last_update_id);
    });
    if (r) {
      state.synced = true;
      state.backoff = std::chrono::milliseconds(0);
      binance_ws_log()->debug("Depth stream synced for {} at update {}", upper, *r);
      co_return;
    }
    failure = r.error();
    // The sync has already altered the book and perhaps the queue, so another attempt waits for a
    // later cycle.
    break;
  }
  state.synced = false;
  binance_ws_log()->warn("Depth sync failed for {}: {}; waiting for more deltas", upper,
                         depth_sync_error_name(*failure));
  // Hold further snapshots back so a stream that cannot bridge does not hammer the REST limits.
  state.backoff =
      state.backoff.count() == 0 ? timing.resync_backoff : std::min(state.backoff * 2, timing.resync_backoff_max);
  // The backoff doubles with each failed cycle up to its maximum: a base of 1 s gives 1, 2, 4.
  // With a ban of 30 s and a backoff of 4 s, the wait is 30 s.
  auto wait = banned ? std::max(*banned, state.backoff) : state.backoff;
  state.next_cycle_at = std::chrono::steady_clock::now() + wait;
}

// Handles one frame to the end. The references must stay valid until the task finishes, which
// connection_loop ensures by awaiting it before the next read.
net::Task<void> handle_coro(std::string text, const StreamTargets& targets, StreamDecoder& decoder,
                            DepthSyncState& state) {
  const auto kind = decoder.decode(text);
  if (kind == StreamDecoder::Kind::trade) {
    record_stream_trade(targets, decoder.trade());
    co_return;
  }
  // A stream that does not feed the book (the futures trade route) leaves depth alone.
  if (kind != StreamDecoder::Kind::depth || !decoder.depth() || !targets.book) co_return;
  DepthUpdate update = std::move(*decoder.depth());
  // The moved-from update is discarded, so the decoder builds a new one for the next depth frame.
  decoder.depth().reset();
  // An event with "pu" marks the stream as futures for good, which selects the futures snapshot
  // limit.
  if (update.prev_final_update_id) state.futures = true;
  if (state.synced) {
    auto r = targets.book->write([&](market::OrderBook& book) { return order_book_apply_depth_update(book, update); });
    if (r) co_return;
    binance_ws_log()->warn("Depth sequence broke for {} ({}); resyncing", kit::ascii_upper(targets.symbol),
                           depth_sync_error_name(r.error()));
    // The event that broke the sequence becomes the first of the new queue, and the next depth
    // event may start a sync. Until then the book keeps its last state.
    state.synced = false;
    state.pending.clear();
    state.pending.push_back(std::move(update));
    co_return;
  }
  state.pending.push_back(std::move(update));
  while (state.pending.size() > max_pending_depth_updates) state.pending.pop_front();
  // During the backoff events are only queued. Past it, this frame's handler runs the sync itself,
  // and the connection reads no further frame until that ends.
  if (std::chrono::steady_clock::now() < state.next_cycle_at) co_return;
  const std::string upper = kit::ascii_upper(targets.symbol);
  auto op = sync_cycle(targets, state, upper);
  co_await std::move(op);
}

// One stream's connection loop: reconnects for ever with the same waits whatever it carries.
net::Task<void> connection_loop(std::string url, StreamTargets targets, bool futures) {
  const std::string upper = kit::ascii_upper(targets.symbol);
  // This loop is the connection's only producer, so its trades take a lane of their own.
  market::TradeRingWriter writer = market::trade_ring_writer(targets.trade_ring);
  // The writer lives in this coroutine's frame, so the pointer is valid only while the loop runs
  // and this copy of the targets must not be passed beyond it.
  if (targets.trade_ring) targets.trade_writer = &writer;
  std::chrono::milliseconds connect_wait{0};
  for (;;) {
    // Read again for each connection, so changed timings take effect at the next connect without a
    // restart.
    const auto timing = binance_timing();
    auto op = net::WebSocket::connect(url);
    auto conn = co_await std::move(op);
    if (!conn) {
      binance_ws_log()->error("Binance WS connect error: {}", conn.error().text);
      // Failed connects double the wait up to its maximum, and a successful one resets it. A
      // dropped connection instead waits the fixed reconnect delay at the end of the loop.
      connect_wait =
          connect_wait.count() == 0 ? timing.reconnect_delay : std::min(connect_wait * 2, timing.reconnect_delay_max);
      auto wait = net::sleep_for(connect_wait);
      co_await std::move(wait);
      continue;
    }
    connect_wait = std::chrono::milliseconds(0);
    binance_ws_log()->info("Binance stream connected: {}", upper);
    net::WebSocket ws = std::move(*conn);
    // A half-open link would otherwise freeze prices silently.
    ws.set_read_timeout(timing.silence_limit);
    // Decoder and sync state start afresh with each connection, because updates sent while
    // disconnected are lost and the book needs a new snapshot.
    StreamDecoder decoder;
    DepthSyncState state;
    state.futures = futures;
    for (;;) {
      auto rd = ws.read();
      auto msg = co_await std::move(rd);
      // A close, an error or the read timeout ends the inner loop and leads to a reconnect.
      if (!msg) break;
      if (msg->binary) continue;
      auto h = handle_stream_message(std::move(msg->data), targets, decoder, state);
      co_await std::move(h);
    }
    binance_ws_log()->warn("Binance stream disconnected, reconnecting...");
    auto wait = net::sleep_for(timing.reconnect_delay);
    co_await std::move(wait);
  }
}

net::Task<void> stream_coro(StreamTargets targets) {
  auto urls = binance_stream_urls(targets.symbol);
  if (urls.empty()) {
    binance_ws_log()->warn("Binance WS skipped for unsupported symbol: {}", targets.symbol);
    co_return;
  }
  // The parse cannot come back empty here, since binance_stream_urls has just produced URLs for
  // the same symbol.
  const bool futures = market::parse_binance_symbol(targets.symbol)->is_futures;
  if (urls.size() == 1) {
    auto op = connection_loop(std::move(urls[0]), std::move(targets), futures);
    co_await std::move(op);
    co_return;
  }
  // Trades and depth on their own connections: each leaves the other's targets alone.
  StreamTargets trades = targets;
  // Without a book, handle_coro ignores depth on this connection, so no snapshot is requested for
  // it.
  trades.book = nullptr;
  StreamTargets depth = std::move(targets);
  depth.trade_ring = nullptr;
  depth.tape = nullptr;
  using namespace boost::asio::experimental::awaitable_operators;
  // The && operator runs both loops together and waits for both; if one ends with an exception,
  // the other is cancelled.
  auto both = connection_loop(std::move(urls[0]), std::move(trades), futures) &&
              connection_loop(std::move(urls[1]), std::move(depth), futures);
  co_await std::move(both);
}

}  // namespace

net::Task<void> handle_stream_message(std::string text, const StreamTargets& targets, StreamDecoder& decoder,
                                      DepthSyncState& state) {
  return handle_coro(std::move(text), targets, decoder, state);
}

net::Task<void> binance_stream_task(StreamTargets targets) { return stream_coro(std::move(targets)); }

}  // namespace korvane::feed
