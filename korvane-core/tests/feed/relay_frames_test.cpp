/*
 * Pins the relay protocol down with literal JSON: the exact text written for client messages, and
 * which server frames and snapshot items are accepted or refused. Decoding tests pass text to
 * decode_server_frame or decode_snapshot_item, check that a result is present, then take one
 * variant alternative out and compare it as a whole struct. Refusal tests expect an empty result
 * and in places search its error text for the part that names the fault. Trades get the most
 * cases, because a one-pass reader and a whole-document reader must agree on them. The tests share
 * no state and can run in any order.
 */
#include "korvane-core/feed/relay/broker_frames.h"
#include "korvane-core/feed/relay/broker_messages.h"
#include "korvane-core/kit/number_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace korvane::relay {
namespace {

namespace sf = server_frame;
namespace si = snapshot_item;
namespace cf = client_frame;

// ---- client messages -----------------------------------------------------------------------

TEST(RelayMessages, ExactTexts) {
  // Comparing whole strings rather than parsed JSON fixes member order and the absence of white
  // space as well as the values.
  EXPECT_EQ(serialize_client_frame(cf::Auth{"", 1, std::string("korvane-app/native-0.1.0")}),
            R"({"op":"auth","token":"","protocol":1,"client_label":"korvane-app/native-0.1.0"})");
  // An unset optional leaves its member out entirely; it is not written as null. The same holds
  // for tf and nonce below.
  EXPECT_EQ(serialize_client_frame(cf::Auth{"t", 1, std::nullopt}), R"({"op":"auth","token":"t","protocol":1})");
  EXPECT_EQ(serialize_client_frame(cf::Subscribe{BrokerChannel::Trade, "BTCUSDT", std::nullopt}),
            R"({"op":"subscribe","ch":"trade","sym":"BTCUSDT"})");
  EXPECT_EQ(serialize_client_frame(cf::Subscribe{BrokerChannel::Depth, "BTCUSDT", std::nullopt}),
            R"({"op":"subscribe","ch":"depth","sym":"BTCUSDT"})");
  EXPECT_EQ(serialize_client_frame(cf::Unsubscribe{BrokerChannel::Candle, "ETHUSDT", std::string("1m")}),
            R"({"op":"unsubscribe","ch":"candle","sym":"ETHUSDT","tf":"1m"})");
  EXPECT_EQ(serialize_client_frame(cf::Ping{}), R"({"op":"ping"})");
  EXPECT_EQ(serialize_client_frame(cf::Ping{}).size(), 13u);
  EXPECT_EQ(serialize_client_frame(cf::Ping{42}), R"({"op":"ping","nonce":42})");
}

TEST(RelayMessages, EscapesKeepValidJson) {
  // The hex escape ends at z because z is not a hex digit. A letter from a to f in its place would
  // be absorbed into the escape and change the string under test.
  const std::string nasty = "a\"b\\c\n\t\x01z";
  const auto text = serialize_client_frame(cf::Auth{nasty, 1, std::nullopt});
  // JSON forbids raw control characters inside strings, so parse would throw here if the newline,
  // the tab or the 0x01 byte were written unescaped.
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["token"], nasty);
  EXPECT_NE(text.find("\\u0001"), std::string::npos);
  // The symbol takes the same awkward text as the token, so escaping is checked on a second
  // message type and member.
  const auto sub = serialize_client_frame(cf::Subscribe{BrokerChannel::Quote, nasty, std::nullopt});
  EXPECT_EQ(nlohmann::json::parse(sub)["sym"], nasty);
}

TEST(RelayMessages, StreamKeysAndChannels) {
  // A trade key carries no timeframe, and the subscription built from it must report none rather
  // than an empty text.
  EXPECT_EQ(BrokerSubscription::from_key(BrokerStreamKey::trade("X")).timeframe, std::nullopt);
  EXPECT_EQ(BrokerSubscription::from_key(BrokerStreamKey::candle("X", "5m")).timeframe, "5m");
  // Goes from name to channel and back, so the reading and writing tables cannot drift apart for
  // these four names.
  for (auto name : {"trade", "candle", "quote", "depth"}) {
    auto ch = read_broker_channel(name);
    ASSERT_TRUE(ch) << name;
    EXPECT_EQ(broker_channel_name(*ch), name);
  }
  // Names match by case and in full: neither a capital letter nor a trailing s is forgiven. The
  // error must list the accepted names in this order.
  for (auto bad : {"Trade", "DEPTH", "", "trades"}) {
    auto ch = read_broker_channel(bad);
    ASSERT_FALSE(ch) << bad;
    EXPECT_NE(ch.error().find("`trade`, `candle`, `quote`, `depth`"), std::string::npos);
  }
}

// ---- server frames -------------------------------------------------------------------------

TEST(RelayFrames, TradeObjectPositionalAndMemberOrder) {
  const sf::Trade want{"BTCUSDT", 101.5, 2.0, 5, std::nullopt, std::nullopt};
  // Five spellings of one trade. They show that "ev" may come last, that null in an optional
  // member equals leaving it out, that unknown members such as "x" are skipped, that the array
  // form works, and that white space around the frame is allowed.
  for (auto text : {R"({"ev":"trade","sym":"BTCUSDT","p":101.5,"v":2,"ts":5})",
                    R"({"sym":"BTCUSDT","p":101.5,"v":2,"ts":5,"ev":"trade"})",
                    R"({"ev":"trade","sym":"BTCUSDT","p":101.5,"v":2,"ts":5,"is_buy":null,"venue":null,"x":[1]})",
                    R"(["trade","BTCUSDT",101.5,2,5])", "  [\"trade\",\"BTCUSDT\",101.5,2,5]\r\n\t "}) {
    auto f = decode_server_frame(text);
    ASSERT_TRUE(f) << text << ": " << f.error();
    EXPECT_EQ(std::get<sf::Trade>(*f), want) << text;
  }
  // In the array form the two optional values sit at the end, so a frame may stop after the time,
  // as above, or run on to the venue as here.
  auto full = decode_server_frame(R"(["trade","X",1,2,3,false,"okx"])");
  ASSERT_TRUE(full);
  EXPECT_EQ(std::get<sf::Trade>(*full), (sf::Trade{"X", 1, 2, 3, false, "okx"}));
}

TEST(RelayFrames, TradeShapesOffTheFastPathDecodeAlike) {
  // Escaped keys and texts, integers beyond i64, white space and a trailing value: the one-pass
  // trade reader must give what the whole-document reader gives, or hand the frame to it.
  struct Case {
    // The frame text, paired with the trade it must give; an empty want means the frame must be
    // refused.
    const char* text;
    std::optional<sf::Trade> want;
  };
  const Case cases[] = {
      {R"({"ev":"trade","sym":"A\"B","p":1.5,"v":2,"ts":-5,"is_buy":true,"venue":"okx"})",
       sf::Trade{"A\"B", 1.5, 2, -5, true, "okx"}},
      {R"({"ev":"trade","sym":"S","\u0070":1.5,"v":2,"ts":5})", sf::Trade{"S", 1.5, 2, 5, std::nullopt, std::nullopt}},
      {R"({"ev":"trade","sym":"S","p":18446744073709551615,"v":0,"ts":5})",
       sf::Trade{"S", 18446744073709551615.0, 0, 5, std::nullopt, std::nullopt}},
      {" {\"ev\":\"trade\",\"sym\":\"S\",\"p\":1,\"v\":2,\"ts\":5}\n ",
       sf::Trade{"S", 1, 2, 5, std::nullopt, std::nullopt}},
      {R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5} x)", std::nullopt},
      {R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5}{})", std::nullopt},
      {R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5,"venue":"x","venue":"y"})", std::nullopt},
      {R"({"ev":"trade","sym":"S","p":1,"v":2})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto f = decode_server_frame(c.text);
    // Comparing presence first covers both outcomes and stops the test before the next line could
    // read a trade from a refused frame.
    ASSERT_EQ(f.has_value(), c.want.has_value()) << c.text;
    if (c.want) EXPECT_EQ(std::get<sf::Trade>(*f), *c.want) << c.text;
  }
  // The loop has already asserted that this same text is refused, so an error is present to read.
  auto dup = decode_server_frame(R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5,"venue":"x","venue":"y"})");
  EXPECT_NE(dup.error().find("duplicate field `venue`"), std::string::npos) << dup.error();
}

TEST(RelayFrames, LongNumbersReadAlikeInEveryMemberOrder) {
  // Any JSON number is the nearest double, wherever "ev" stands and whichever reader takes it.
  const std::string numbers[] = {
      "0.95000000000000000000", "0.18446744073709551616",         "1.2345678901234567890123", "18446744073709551616",
      "-18446744073709551616",  "123456789012345678901234567890", "-9223372036854775809",     "101.5"};
  for (const std::string& n : numbers) {
    // The expected value comes from the kit's own decimal parser, and the comparison below is
    // exact, so a result one rounding step away from it fails.
    const double want = kit::parse_decimal_double(n);
    // Four placements for each number: "ev" first, "ev" last, an extra array member after the
    // trade's own, and the positional form. With eight numbers that makes 32 frames.
    const std::string texts[] = {
        R"({"ev":"trade","sym":"S","p":)" + n + R"(,"v":)" + n + R"(,"ts":5})",
        R"({"sym":"S","p":)" + n + R"(,"v":)" + n + R"(,"ts":5,"ev":"trade"})",
        R"({"ev":"trade","sym":"S","p":)" + n + R"(,"v":)" + n + R"(,"ts":5,"x":[)" + n + "]}",
        R"(["trade","S",)" + n + "," + n + ",5]",
    };
    for (const std::string& text : texts) {
      auto f = decode_server_frame(text);
      ASSERT_TRUE(f) << text << ": " << f.error();
      EXPECT_EQ(std::get<sf::Trade>(*f), (sf::Trade{"S", want, want, 5, std::nullopt, std::nullopt})) << text;
    }
  }
  // Oversized numbers in skipped members must not spoil the frame. The second text also puts such
  // digits in a string after an escaped quote, where they must stay text and not be taken for a
  // number.
  for (auto text : {R"({"ev":"pong","server_ts_ms":5,"extra":18446744073709551616})",
                    R"({"extra":[-99999999999999999999,"\"18446744073709551616"],"ev":"pong","server_ts_ms":5})"}) {
    auto f = decode_server_frame(text);
    ASSERT_TRUE(f) << text << ": " << f.error();
    EXPECT_EQ(std::get<sf::Pong>(*f), (sf::Pong{std::nullopt, 5})) << text;
  }
  // An integer field still refuses what no 64-bit integer holds.
  EXPECT_FALSE(decode_server_frame(R"({"sym":"S","p":1,"v":2,"ts":18446744073709551616,"ev":"trade"})"));
}

TEST(RelayFrames, EveryVariantDecodes) {
  auto welcome = decode_server_frame(R"({"ev":"welcome","user_id":"u","tier":"pro","server_ts_ms":-3,"protocol":1})");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(std::get<sf::Welcome>(*welcome), (sf::Welcome{"u", "pro", -3, 1}));

  // A candle without "closed" reads as not closed. Only absence gives this default; an explicit
  // null is refused in StrictRefusals.
  auto candle = decode_server_frame(R"({"ev":"candle","sym":"S","tf":"1m","o":1,"h":2,"l":0.5,"c":1.5,"v":10,"ts":7})");
  ASSERT_TRUE(candle);
  EXPECT_EQ(std::get<sf::Candle>(*candle), (sf::Candle{"S", "1m", 1, 2, 0.5, 1.5, 10, 7, false}));

  // Only the symbol and the time are needed here; bid, ask and last stay empty rather than
  // becoming zero.
  auto quote = decode_server_frame(R"({"ev":"quote","sym":"S","ts":9})");
  ASSERT_TRUE(quote);
  EXPECT_EQ(std::get<sf::Quote>(*quote), (sf::Quote{"S", std::nullopt, std::nullopt, std::nullopt, 9}));

  // Update ids use the full unsigned 64-bit range. Passing this value through a signed integer or
  // a double would change it.
  auto snap = decode_server_frame(
      R"({"ev":"depth_snapshot","sym":"S","last_id":18446744073709551615,"bids":[[1,2]],"asks":[],"ts":1})");
  ASSERT_TRUE(snap) << snap.error();
  EXPECT_EQ(std::get<sf::DepthSnapshot>(*snap).last_id, std::numeric_limits<std::uint64_t>::max());

  // A level with size 0 is handed on as it stands; the decoder does not drop it.
  auto delta = decode_server_frame(
      R"({"ev":"depth_delta","sym":"S","first_id":3,"last_id":4,"bids":[],"asks":[[100.0,0]],"ts":1})");
  ASSERT_TRUE(delta);
  EXPECT_EQ(std::get<sf::DepthDelta>(*delta), (sf::DepthDelta{"S", 3, 4, {}, {{100.0, 0.0}}, 1}));

  // The three members after the symbol fall back to empty texts and 0 when absent.
  auto du = decode_server_frame(R"({"ev":"depth_unavailable","sym":"S"})");
  ASSERT_TRUE(du);
  EXPECT_EQ(std::get<sf::DepthUnavailable>(*du), (sf::DepthUnavailable{"S", "", "", 0}));

  // A member that has a meaning in other frames is still just an unknown one to a pong.
  auto pong = decode_server_frame(R"({"ev":"pong","server_ts_ms":5,"sym":"ignored"})");
  ASSERT_TRUE(pong);
  EXPECT_EQ(std::get<sf::Pong>(*pong), (sf::Pong{std::nullopt, 5}));

  auto err = decode_server_frame(R"({"ev":"error","code":"c","msg":"m"})");
  ASSERT_TRUE(err);
  EXPECT_EQ(std::get<sf::Error>(*err), (sf::Error{"c", "m"}));

  // The items are tagged by "kind", not "ev", and carry no symbol of their own; it stands once on
  // the enclosing frame.
  auto snapshot = decode_server_frame(
      R"({"ev":"snapshot","ch":"depth","sym":"S","tf":null,"items":[{"kind":"depth_snapshot","last_id":1,"bids":[],"asks":[],"ts":2}]})");
  ASSERT_TRUE(snapshot) << snapshot.error();
  const auto& s = std::get<sf::Snapshot>(*snapshot);
  EXPECT_EQ(s.ch, BrokerChannel::Depth);
  EXPECT_EQ(s.tf, std::nullopt);
  // Asserted, not merely expected, because the next line indexes the first item.
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(std::get<si::DepthSnapshot>(s.items[0]).last_id, 1u);
}

TEST(RelayFrames, StrictRefusals) {
  // When adding an entry, keep the rest of the frame valid, or it may be refused for some other
  // reason and prove nothing. Bounds are probed just outside: 9223372036854775808 is one more than
  // the largest signed 64-bit time, and protocol fails at 256 and at -1. In the snapshot with
  // three trades only the last lacks its ts, yet the whole frame is refused.
  const char* bad[] = {
      R"({"ev":"trade","sym":"S","p":"101.5","v":2,"ts":5})",  // number as string
      R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":1.5})",      // fractional time
      R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":1e12})",     // exponent time
      R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":9223372036854775808})",
      R"({"ev":"trade","sym":"S","p":1,"v":2,"ts":5,"is_buy":1})",
      R"({"ev":"trade","sym":"S","p":1,"p":1,"v":2,"ts":5})",  // repeated member
      R"({"ev":"trade","ev":"trade","sym":"S","p":1,"v":2,"ts":5})",
      R"({"ev":"welcome","user_id":"u","tier":"t","server_ts_ms":1})",
      R"({"ev":"welcome","user_id":"u","tier":"t","server_ts_ms":1,"protocol":256})",
      R"({"ev":"welcome","user_id":"u","tier":"t","server_ts_ms":1,"protocol":-1})",
      R"({"ev":"Trade","sym":"S","p":1,"v":2,"ts":5})",
      R"({"ev":2,"sym":"S","p":1,"v":2,"ts":5})",
      R"({"sym":"S","p":1,"v":2,"ts":5})",
      R"({"ev":"candle","sym":"S","o":1,"h":2,"l":0.5,"c":1.5,"v":10,"ts":7})",  // no tf
      R"({"ev":"candle","sym":"S","tf":"1m","o":1,"h":2,"l":0.5,"c":1.5,"v":10,"ts":7,"closed":null})",
      R"({"ev":"depth_delta","sym":"S","first_id":1,"last_id":2,"bids":[[100.5]],"asks":[],"ts":1})",
      R"({"ev":"depth_delta","sym":"S","first_id":1,"last_id":2,"bids":[[100.5,2,7]],"asks":[],"ts":1})",
      R"({"ev":"depth_delta","sym":"S","first_id":1,"last_id":2,"bids":[["1","2"]],"asks":[],"ts":1})",
      R"({"ev":"depth_delta","sym":"S","first_id":1,"last_id":2,"bids":null,"asks":[],"ts":1})",
      R"({"ev":"depth_snapshot","sym":"S","last_id":-1,"bids":[],"asks":[],"ts":1})",
      R"({"ev":"depth_unavailable","sym":"S","reason":null})",
      R"({"ev":"error","code":"c"})",
      R"({"ev":"snapshot","ch":"Depth","sym":"S","items":[]})",
      R"({"ev":"snapshot","ch":"trade","sym":"S","items":null})",
      R"({"ev":"snapshot","ch":"trade","sym":"S","items":[{"kind":"trade","p":1,"v":1,"ts":1},{"kind":"trade","p":1,"v":1,"ts":2},{"kind":"trade","p":1,"v":1}]})",
      R"(["pong",5])",
      R"(["quote","S",1,2])",
      R"(["trade","S",1,2,3,true,"x","extra"])",
      R"([])",
      R"("trade")",
      "5",
      "true",
      "null",
      R"({"ev":"pong","server_ts_ms":5} x)",
      R"({"ev":"pong","server_ts_ms":5)",
  };
  for (const char* text : bad) EXPECT_FALSE(decode_server_frame(text)) << text;
}

TEST(RelayFrames, ErrorsNameTheProblem) {
  // Both o and ts are absent, and the error must name o, the earlier field of the two.
  auto missing = decode_server_frame(R"({"ev":"candle","sym":"S","tf":"1m","h":2,"l":0.5,"c":1.5,"v":10})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `o`"), std::string::npos) << missing.error();
  auto dup = decode_server_frame(R"({"ev":"trade","sym":"S","p":1,"p":1,"v":2,"ts":5})");
  EXPECT_NE(dup.error().find("duplicate field `p`"), std::string::npos);
  // The frame has no other members, yet the error must be the list of known event names, so the
  // name is judged before missing fields are.
  auto unknown = decode_server_frame(R"({"ev":"Trade"})");
  EXPECT_NE(unknown.error().find("`welcome`, `snapshot`"), std::string::npos);
}

TEST(RelayFrames, NestingLimit) {
  std::string deep = R"({"ev":"pong","server_ts_ms":5,"x":)";
  // Copied before any bracket is added, so both texts start from the same prefix.
  std::string shallow = deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  // The brackets sit in an unknown member, so depth counts even inside values that are skipped.
  // Together with the 100 brackets accepted below, this places the limit between the two depths
  // without fixing its exact value.
  EXPECT_FALSE(decode_server_frame(deep));
  for (int i = 0; i < 100; ++i) shallow += "[";
  for (int i = 0; i < 100; ++i) shallow += "]";
  shallow += "}";
  EXPECT_TRUE(decode_server_frame(shallow));
}

// ---- snapshot items ------------------------------------------------------------------------

TEST(RelaySnapshotItems, Accepted) {
  struct Case {
    const char* text;
    SnapshotItem want;
  };
  // "kind" may also be a number counting from 0 in the order trade, candle, quote, depth_snapshot,
  // so 2 selects a quote. The positional candle stops after its time, which leaves closed false.
  const Case cases[] = {
      {R"({"kind":"trade","p":101.5,"v":2,"ts":1700000000000})", si::Trade{101.5, 2, 1700000000000, {}, {}}},
      {R"({"kind":"trade","p":101.5,"v":2,"ts":1700000000000,"is_buy":null,"venue":null})",
       si::Trade{101.5, 2, 1700000000000, {}, {}}},
      {R"({"p":101.5,"v":2,"ts":1,"kind":"trade","sym":"BTCUSDT","tf":"1m"})", si::Trade{101.5, 2, 1, {}, {}}},
      {R"({"kind":"candle","o":1,"h":2,"l":0.5,"c":1.5,"v":10,"ts":3})", si::Candle{1, 2, 0.5, 1.5, 10, 3, false}},
      {R"({"kind":"quote","ts":5})", si::Quote{{}, {}, {}, 5}},
      {R"({"kind":2,"bid":1,"ask":2,"last":null,"ts":5})", si::Quote{1.0, 2.0, {}, 5}},
      {R"({"kind":"depth_snapshot","last_id":4,"bids":[],"asks":[[100.0,0]],"ts":1})",
       si::DepthSnapshot{4, {}, {{100.0, 0.0}}, 1}},
      {R"(["candle",1,2,0.5,1.5,10,1700000000000])", si::Candle{1, 2, 0.5, 1.5, 10, 1700000000000, false}},
      {R"(["trade",1,2,3,true,"binance"])", si::Trade{1, 2, 3, true, "binance"}},
  };
  for (const auto& c : cases) {
    auto r = decode_snapshot_item(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    // Compares the variants themselves, so an item decoded as the wrong alternative fails too.
    EXPECT_EQ(*r, c.want) << c.text;
  }
}

TEST(RelaySnapshotItems, Refused) {
  // Numeric kinds are refused at 4, one past the last of the four, and at -1. The positional quote
  // gives three values where a quote holds four, and the positional trade has one value too many.
  const char* bad[] = {
      R"({"kind":"trade","p":101.5,"v":2,"ts":1,"is_buy":1})",
      R"({"kind":"candle","o":1,"h":2,"l":0.5,"c":1.5,"v":10,"ts":3,"closed":null})",
      R"({"kind":"depth_snapshot","last_id":4,"bids":[["100","1"]],"asks":[],"ts":1})",
      R"({"kind":"depth_snapshot","last_id":4,"bids":[[100.5]],"asks":[],"ts":1})",
      R"({"kind":"depth_snapshot","last_id":4,"bids":[[100.5,2,7]],"asks":[],"ts":1})",
      R"({"kind":"depth_snapshot","last_id":4,"bids":null,"asks":[],"ts":1})",
      R"({"kind":"depth_snapshot","last_id":-1,"bids":[],"asks":[],"ts":1})",
      R"({"kind":"trade","p":1,"v":2,"ts":1.5})",
      R"({"kind":"Trade","p":1,"v":2,"ts":1})",
      R"({"kind":4,"p":1,"v":2,"ts":1})",
      R"({"kind":-1,"p":1,"v":2,"ts":1})",
      R"({"kind":"trade","p":1,"p":1,"v":2,"ts":1})",
      R"({"kind":"trade","kind":"trade","p":1,"v":2,"ts":1})",
      R"({"p":1,"v":2,"ts":1})",
      R"(["quote",1,2,3])",
      R"(["trade",1,2,3,true,"binance","x"])",
      R"([])",
      R"("trade")",
  };
  for (const char* text : bad) EXPECT_FALSE(decode_snapshot_item(text)) << text;
  // As with server frames, o is reported although ts is missing too.
  auto two_missing = decode_snapshot_item(R"({"kind":"candle","h":2,"l":0.5,"c":1.5,"v":10})");
  ASSERT_FALSE(two_missing);
  EXPECT_NE(two_missing.error().find("missing field `o`"), std::string::npos);
  auto unknown = decode_snapshot_item(R"({"kind":"Trade"})");
  EXPECT_NE(unknown.error().find("`trade`, `candle`, `quote`, `depth_snapshot`"), std::string::npos);
}

}  // namespace
}  // namespace korvane::relay
