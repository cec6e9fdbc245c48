// The plain-frame scanner against the general readers: whatever it accepts must read to the very
// values (bit for bit) the general reader gives, and whatever it leaves must still decode, or
// fail with the same text, through the general reader.
#include "korvane-core/feed/frame_scan.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/relay/broker_frames.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace korvane::feed {
namespace {

namespace scan = frame_scan;

// ---- primitives ----------------------------------------------------------------------------

template <class F>
bool scan_test_from_chars(std::string_view s, F& out) {
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Random decimal texts around the limits of the one-division path: long fractions, trailing
// zeros, leading zeros, signs, and a few texts that are not plain decimals at all.
std::string scan_test_decimal(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> len(0, 12), digit(0, 9), pick(0, 19);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + digit(rng));
    return s;
  };
  std::string s;
  if (pick(rng) < 3) s += '-';
  s += digits(len(rng) + (pick(rng) < 2 ? 8 : 0));
  if (pick(rng) < 14) s += "." + digits(len(rng)) + std::string(static_cast<std::size_t>(pick(rng) % 9), '0');
  switch (pick(rng)) {
    case 0:
      return s + "e5";
    case 1:
      return "+" + s;
    case 2:
      return s + "x";
    default:
      return s;
  }
}

TEST(FrameScan, DecimalTextsReadExactlyAsFromChars) {
  std::mt19937_64 rng(7);
  int fast = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string s =
        i < 40000 ? scan_test_decimal(rng) : std::to_string(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    const std::string quoted = "\"" + s + "\",";
    float f = 0, f_ref = 0;
    double d = 0, d_ref = 0;
    if (scan::decimal_text(s, f)) {
      ASSERT_TRUE(scan_test_from_chars(s, f_ref)) << s;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(f_ref)) << s;
    }
    if (scan::decimal_text(s, d)) {
      ++fast;
      ASSERT_TRUE(scan_test_from_chars(s, d_ref)) << s;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(d_ref)) << s;
    }
    // Read while the text is scanned: the same value, and the cursor just past the quote (or
    // where it was).
    scan::Cursor c(quoted);
    double d_in = 0;
    if (scan::decimal_in_text(c, d_in)) {
      ASSERT_TRUE(scan::decimal_text(s, d)) << s;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(d_in), std::bit_cast<std::uint64_t>(d)) << s;
      ASSERT_EQ(*c.p, ',') << s;
    } else {
      ASSERT_EQ(c.p, quoted.data()) << s;
    }
  }
  EXPECT_GT(fast, 150000);  // the usual texts do take the fast path

  // At the edges of exactness the texts are left to the library.
  float f = 0;
  double d = 0;
  EXPECT_TRUE(scan::decimal_text("16777216", f));
  EXPECT_FALSE(scan::decimal_text("16777217", f));
  EXPECT_TRUE(scan::decimal_text("43251.37000000", f));
  EXPECT_EQ(f, 43251.37f);
  EXPECT_FALSE(scan::decimal_text("9007199254740993", d));
  EXPECT_TRUE(scan::decimal_text("-0.000", d));
  EXPECT_TRUE(std::signbit(d));
  for (const char* bad : {"", "-", ".5", "5.", "1e5", "+1", " 1", "0x10", "inf", "1.2.3"})
    EXPECT_FALSE(scan::decimal_text(bad, d)) << bad;
}

TEST(FrameScan, NumbersFollowTheJsonGrammar) {
  struct Case {
    const char* text;
    const char* token;  // nullptr: refused
    bool u64;
    std::uint64_t u = 0;
  };
  const Case cases[] = {
      {"0,", "0", true, 0},
      {"-0,", "-0", false},
      {"01", "0", true, 0},  // the token ends at the 0; the frame then fails on the 1
      {"123456789,", "123456789", true, 123456789},
      {"9999999999999999999}", "9999999999999999999", true, 9999999999999999999ull},
      {"12345678901234567890]", "12345678901234567890", false},  // past 19 digits: the general reader
      {"1.5e-3 ", "1.5e-3", false},
      {"2E+8", "2E+8", false},
      {"-", nullptr, false},
      {"1.", nullptr, false},
      {"1.e5", nullptr, false},
      {"1e", nullptr, false},
      {"1e+", nullptr, false},
      {"-a", nullptr, false},
      {"+1", nullptr, false},
      {".5", nullptr, false},
  };
  for (const auto& c : cases) {
    scan::Cursor cur{std::string_view(c.text)};
    scan::Number n;
    const bool ok = scan::number(cur, n);
    ASSERT_EQ(ok, c.token != nullptr) << c.text;
    if (!ok) continue;
    EXPECT_EQ(n.token, c.token);
    std::uint64_t u = 0;
    EXPECT_EQ(scan::to_u64(n, u), c.u64) << c.text;
    if (c.u64) {
      EXPECT_EQ(u, c.u);
    }
  }
  // Signed integers keep 18 digits; "-0" goes to the general reader.
  std::int64_t i = 0;
  scan::Number n;
  scan::Cursor a{std::string_view("-123456789012345678")};
  ASSERT_TRUE(scan::number(a, n));
  ASSERT_TRUE(scan::to_i64(n, i));
  EXPECT_EQ(i, -123456789012345678);
  scan::Cursor b{std::string_view("1234567890123456789")};
  ASSERT_TRUE(scan::number(b, n));
  EXPECT_FALSE(scan::to_i64(n, i));
  scan::Cursor z{std::string_view("-0")};
  ASSERT_TRUE(scan::number(z, n));
  EXPECT_FALSE(scan::to_i64(n, i));
}

TEST(FrameScan, TextsStopAtQuotesAndRefuseEscapesControlsAndHighBytes) {
  struct Case {
    std::string text;
    const char* content;  // nullptr: refused
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("BTCUSDT")", "BTCUSDT"},
      {R"("a long name past eight bytes", 1)", "a long name past eight bytes"},
      {R"("btcusdt@trade")", "btcusdt@trade"},
      {R"("a\"b")", nullptr},
      {R"("0123456789abcde\n")", nullptr},
      {"\"tab\there\"", nullptr},
      {"\"caf\xc3\xa9\"", nullptr},
      {"\"12345678\x01\"", nullptr},
      {R"("unterminated)", nullptr},
      {R"("12345678)", nullptr},
  };
  for (const auto& c : cases) {
    scan::Cursor cur{std::string_view(c.text)};
    std::string_view out;
    const bool ok = scan::text(cur, out);
    ASSERT_EQ(ok, c.content != nullptr) << c.text;
    if (ok) {
      EXPECT_EQ(out, c.content);
    }
  }
}

// ---- combined-stream frames against the on-demand reader -------------------------------------

// The same frame with its stream key escaped: the scanner leaves it, and the on-demand reader,
// which read every frame before the scanner came, reads it.
std::string scan_test_escaped_twin(const std::string& frame) {
  std::string out = frame;
  const auto at = out.find("\"stream\"");
  return out.replace(at, 8, R"("str\u0065am")");
}

void scan_test_expect_same(StreamDecoder& fast, StreamDecoder& whole, const std::string& frame) {
  const auto k = fast.decode(frame);
  const auto k_ref = whole.decode(scan_test_escaped_twin(frame));
  ASSERT_EQ(k, k_ref) << frame;
  if (k == StreamDecoder::Kind::trade) {
    const auto& t = fast.trade();
    const auto& r = whole.trade();
    EXPECT_EQ(t.id, r.id) << frame;
    EXPECT_EQ(t.time, r.time) << frame;
    EXPECT_EQ(t.buyer_is_maker, r.buyer_is_maker) << frame;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.price), std::bit_cast<std::uint32_t>(r.price)) << frame;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.size), std::bit_cast<std::uint32_t>(r.size)) << frame;
  }
  if (k == StreamDecoder::Kind::depth) {
    ASSERT_EQ(fast.depth().has_value(), whole.depth().has_value()) << frame;
    if (!fast.depth()) return;
    const auto& d = *fast.depth();
    const auto& r = *whole.depth();
    EXPECT_EQ(d.first_update_id, r.first_update_id) << frame;
    EXPECT_EQ(d.final_update_id, r.final_update_id) << frame;
    EXPECT_EQ(d.prev_final_update_id, r.prev_final_update_id) << frame;
    auto same_levels = [&](const std::vector<market::BookLevel>& a, const std::vector<market::BookLevel>& b) {
      ASSERT_EQ(a.size(), b.size()) << frame;
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i].price), std::bit_cast<std::uint64_t>(b[i].price)) << frame;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i].size), std::bit_cast<std::uint64_t>(b[i].size)) << frame;
      }
    };
    same_levels(d.bids, r.bids);
    same_levels(d.asks, r.asks);
  }
}

std::string scan_test_integer(std::mt19937_64& rng) {
  static const char* const kEdges[] = {"0",
                                       "-0",
                                       "-1",
                                       "18446744073709551615",
                                       "18446744073709551616",
                                       "9223372036854775807",
                                       "-9223372036854775808",
                                       "1.5",
                                       "1e3",
                                       "01",
                                       "\"7\""};
  std::uniform_int_distribution<int> pick(0, 39);
  const int p = pick(rng);
  if (p < 11) return kEdges[p];
  return std::to_string(rng() >> (rng() % 64));
}

TEST(FrameScan, StreamFramesReadAsTheOnDemandReaderReadsThem) {
  std::mt19937_64 rng(11);
  StreamDecoder fast, whole;
  std::uniform_int_distribution<int> pick(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const std::string frame = fmt::format(
        R"({{"stream":"btcusdt@trade","data":{{"e":"trade","E":{},"s":"BTCUSDT","t":{},"p":"{}","q":"{}","T":{},"m":{},"M":true}}}})",
        scan_test_integer(rng), scan_test_integer(rng), scan_test_decimal(rng), scan_test_decimal(rng),
        scan_test_integer(rng), pick(rng) < 5 ? "true" : "false");
    scan_test_expect_same(fast, whole, frame);
  }
  for (int i = 0; i < 5000; ++i) {
    std::string levels[2];
    for (auto& side : levels) {
      side = "[";
      const int n = pick(rng);
      for (int k = 0; k < n; ++k)
        side += fmt::format(R"({}["{}","{}"])", k ? "," : "", scan_test_decimal(rng), scan_test_decimal(rng));
      side += "]";
    }
    const std::string pu = pick(rng) < 3 ? ",\"pu\":" + scan_test_integer(rng) : "";
    const std::string frame = fmt::format(
        R"({{"stream":"btcusdt@depth@100ms","data":{{"e":"depthUpdate","E":1,"T":2,"s":"BTCUSDT","U":{},"u":{}{},"b":{},"a":{}}}}})",
        scan_test_integer(rng), scan_test_integer(rng), pu, levels[0], levels[1]);
    scan_test_expect_same(fast, whole, frame);
  }
}

TEST(FrameScan, StreamFramesOffThePlainFormDecodeAlike) {
  // Each is left by the scanner (or taken with white space and any member order) and must give
  // what the on-demand reader gives; the ones it refuses stay refused.
  const char* const frames[] = {
      // members in another order, white space, unknown members
      R"({"stream":"btcusdt@trade","data":{"t":5,"T":9,"m":true,"q":"1","p":"2.5","zz":null}})",
      " { \"stream\" : \"btcusdt@trade\" ,\n\"data\":{ \"p\" : \"2.5\" , \"q\":\"1\",\"T\":9,\"m\":false,\"t\":5 } "
      "}\r\n",
      // a nested unknown member, escapes in a key and in a value, a non-ASCII text
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":true,"t":5,"x":{"y":[1]}}})",
      R"({"stream":"btcusdt@trade","data":{"\u0070":"2.5","q":"1","T":9,"m":true,"t":5}})",
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":true,"t":5,"s":"BTC\"USDT"}})",
      "{\"stream\":\"btcusdt@trade\",\"data\":{\"p\":\"2.5\",\"q\":\"1\",\"T\":9,\"m\":true,\"t\":5,\"s\":\"\xc3\xa9\"}"
      "}",
      // refused: a repeated key, a missing key, a wrong type, trailing bytes, invalid UTF-8
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":true,"t":5,"t":6}})",
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","T":9,"m":true,"t":5}})",
      R"({"stream":"btcusdt@trade","data":{"p":2.5,"q":"1","T":9,"m":true,"t":5}})",
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":1,"t":5}})",
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":true,"t":5}}])",
      R"({"stream":"btcusdt@trade","data":{"p":"2.5","q":"1","T":9,"m":true,"t":5,"E":12a}})",
      "{\"stream\":\"btcusdt@trade\",\"data\":{\"p\":\"2.5\",\"q\":\"1\",\"T\":9,\"m\":true,\"t\":5,\"s\":\"\xff\"}}",
      // depth: a level with a third element, a short level, a repeated side, levels with escapes
      R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[["1","2","x"]],"a":[]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[["1"]],"a":[]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[],"a":[],"a":[]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"b":[["1\u002e5","2"]],"a":[[ "3" , "4" ]]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"pu":0,"b":[[1,"2"]],"a":[]}})",
  };
  StreamDecoder fast, whole;
  for (const char* f : frames) scan_test_expect_same(fast, whole, f);
  // A few of them, spelled out: the white-space frame is a trade, the nested member does not
  // hide it, the repeated key and the invalid byte are refused.
  EXPECT_EQ(fast.decode(frames[1]), StreamDecoder::Kind::trade);
  EXPECT_EQ(fast.trade().price, 2.5f);
  EXPECT_EQ(fast.decode(frames[2]), StreamDecoder::Kind::trade);
  EXPECT_EQ(fast.decode(frames[6]), StreamDecoder::Kind::dropped);
  EXPECT_EQ(fast.decode(frames[12]), StreamDecoder::Kind::dropped);
  ASSERT_EQ(fast.decode(frames[16]), StreamDecoder::Kind::depth);
  EXPECT_EQ(fast.depth()->bids[0].price, 1.5);
}

TEST(FrameScan, StreamTradesOneStepOffTheExchangeOrderDecodeAlike) {
  // The exchange's own frame with one thing changed: each leaves the fixed-order reader and must
  // give what the on-demand reader gives.
  const std::string head = R"({"stream":"btcusdt@trade","data":{"e":"trade","E":2,"s":"BTCUSDT","t":5,)";
  const std::string body = R"("p":"2.5","q":"1","T":9,"m":true,"M":true)";
  const std::string frame = head + body + "}}";
  const struct {
    std::string text;
    StreamDecoder::Kind kind;
  } cases[] = {
      {frame + " \r\n", StreamDecoder::Kind::trade},
      {head + body + R"(,"x":1}})", StreamDecoder::Kind::trade},
      {head + R"("p":"2.5","q":"1","T":9,"m":true}})", StreamDecoder::Kind::trade},
      {head + R"("p":"2.5","q":"1","T":9,"m":true,"M":null}})", StreamDecoder::Kind::trade},
      {R"({"stream":"btcusdt@trade","data":{"e":1,"E":2,"s":"BTCUSDT","t":5,)" + body + "}}",
       StreamDecoder::Kind::trade},
      {head + R"("p":"2.5e1","q":"1.","T":9,"m":true,"M":true}})", StreamDecoder::Kind::trade},
      {head + R"("p":"40000.01000000","q":"0.00100000","T":9,"m":false,"M":true}})", StreamDecoder::Kind::trade},
      {head + body + R"(,"m":false}})", StreamDecoder::Kind::dropped},
      {R"({"stream":"btcusdt@trade","data":{"e":"trade","E":2,"s":"BTCUSDT","t":-5,)" + body + "}}",
       StreamDecoder::Kind::dropped},
      {frame.substr(0, frame.size() - 1), StreamDecoder::Kind::dropped},
      {frame + "}", StreamDecoder::Kind::dropped},
      {head + R"("p":"2.5","q":"1","T":9,"m":tru,"M":true}})", StreamDecoder::Kind::dropped},
  };
  StreamDecoder fast, whole;
  for (const auto& c : cases) {
    scan_test_expect_same(fast, whole, c.text);
    EXPECT_EQ(fast.decode(c.text), c.kind) << c.text;
  }
  // A refused frame leaves the last trade as it was.
  ASSERT_EQ(fast.decode(frame), StreamDecoder::Kind::trade);
  ASSERT_EQ(fast.decode(head + R"("p":"7.5","q":"3","T":10,"m":false,"M":true}}x)"), StreamDecoder::Kind::dropped);
  EXPECT_EQ(fast.trade().price, 2.5f);
  EXPECT_EQ(fast.trade().time, 9);
  EXPECT_TRUE(fast.trade().buyer_is_maker);
}

// ---- relay trades against the on-demand reader ----------------------------------------------

// The same trade with its symbol escaped: the scanner leaves it, and the on-demand reader (with
// the whole-document reader behind it), which read every trade before the scanner came, reads it.
std::string scan_test_escaped_sym(const std::string& frame) {
  std::string out = frame;
  const auto at = out.find(R"("sym":"BTCUSDT")");
  return at == std::string::npos ? out : out.replace(at, 15, R"("sym":"BTC\u0055SDT")");
}

std::string scan_test_json_number(std::mt19937_64& rng) {
  static const char* const kEdges[] = {
      "-0",   "-0.0",  "0",    "1e3", "1.5E-2", "12345678901234567890", "9007199254740993", "0.1",
      "true", "\"1\"", "null", "1.",  "01"};
  std::uniform_int_distribution<int> pick(0, 49), len(0, 20), digit(0, 9), exp(-30, 30);
  const int p = pick(rng);
  if (p < 13) return kEdges[p];
  if (p < 35) {
    std::string s = pick(rng) < 10 ? "-" : "";
    s += static_cast<char>('1' + digit(rng) % 9);
    for (int n = len(rng); n > 0; --n) s += static_cast<char>('0' + digit(rng));
    if (pick(rng) < 35) {
      s += '.';
      for (int n = 1 + len(rng); n > 0; --n) s += static_cast<char>('0' + digit(rng));
    }
    if (pick(rng) < 3) s += "e" + std::to_string(exp(rng));
    return s;
  }
  return fmt::format("{}",
                     std::uniform_real_distribution<double>(-1e5, 1e5)(rng) / static_cast<double>(1 + rng() % 1000));
}

TEST(FrameScan, RelayTradesReadAsTheOnDemandReaderReadsThem) {
  std::mt19937_64 rng(13);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int i = 0; i < 30000; ++i) {
    std::string frame =
        fmt::format(R"({{"ev":"trade","sym":"{}","p":{},"v":{},"ts":{})", pick(rng) == 0 ? "A\\\"B" : "BTCUSDT",
                    scan_test_json_number(rng), scan_test_json_number(rng), scan_test_integer(rng));
    const int buy = pick(rng);
    if (buy < 7) frame += buy < 3 ? R"(,"is_buy":true)" : buy < 6 ? R"(,"is_buy":false)" : R"(,"is_buy":null)";
    const int venue = pick(rng);
    if (venue < 7) frame += venue < 5 ? R"(,"venue":"okx")" : R"(,"venue":null)";
    if (pick(rng) < 2) frame += R"(,"x":)" + (pick(rng) == 0 ? std::string("1e400") : scan_test_json_number(rng));
    if (pick(rng) == 0) frame += R"(,"p":1)";
    frame += "}";
    const auto got = relay::decode_server_frame(frame);
    const auto want = relay::decode_server_frame(scan_test_escaped_sym(frame));
    ASSERT_EQ(got.has_value(), want.has_value()) << frame;
    if (!got) {
      EXPECT_EQ(got.error(), want.error()) << frame;
      continue;
    }
    const auto& t = std::get<relay::server_frame::Trade>(*got);
    const auto& r = std::get<relay::server_frame::Trade>(*want);
    EXPECT_EQ(t, r) << frame;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.p), std::bit_cast<std::uint64_t>(r.p)) << frame;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.v), std::bit_cast<std::uint64_t>(r.v)) << frame;
  }
}

TEST(FrameScan, RelayTradesOffThePlainFormDecodeAlikeOrFailWithTheGeneralTexts) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: decodes to the trade below
  };
  const relay::server_frame::Trade want{"BTCUSDT", 1.5, 2, 5, true, std::nullopt};
  const Case cases[] = {
      {R"({"sym":"BTCUSDT","ev":"trade","p":1.5,"v":2,"ts":5,"is_buy":true})", nullptr},  // tag not first
      {R"({"ev":"trade","ts":5,"is_buy":true,"v":2,"p":1.5,"sym":"BTCUSDT"})", nullptr},  // members reordered
      {R"({"ev":"trade","sym":"BTCUSDT","p":1.5,"v":2,"ts":5,"is_buy":true,"x":{"y":1}})", nullptr},  // extra
      {R"({"ev":"trade","sym":"BTCUSDT","p":15e-1,"v":2.0,"ts":5,"is_buy":true})", nullptr},  // escape, exponent
      {R"({"ev":"trade","sym":"S","p":1,"p":1,"v":2,"ts":5})", "duplicate field `p`"},
      {R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"ev":"trade","sym":"S","p":"1","v":2,"ts":5})", "invalid type: string \"1\", expected f64"},
      {R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5,"is_buy":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"ev":"trade","sym":"S","p":1,"v":2})", "missing field `ts`"},
  };
  for (const auto& c : cases) {
    const auto got = relay::decode_server_frame(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(std::get<relay::server_frame::Trade>(*got), want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace korvane::feed
