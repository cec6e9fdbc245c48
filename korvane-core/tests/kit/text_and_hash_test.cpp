/*
 * Pins the exact results of the small text, hash and number helpers: SipHash, UUIDs, RFC 3339
 * times, shortest number text, base64url and percent coding, saturating casts and UTF-8 editing.
 * Most tests run a table of inputs against fixed outputs, and others check a round trip or that
 * two routes give one result. Error texts are compared word for word in places, so rewording a
 * message in a helper breaks a test here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/kit/uuid.h"

namespace kit = korvane::kit;

namespace {

TEST(SipHash13, MatchesIndependentZeroKeyValues) {
  EXPECT_EQ(kit::siphash13("a"), 0x407448d2b89b1813ULL);
  EXPECT_EQ(kit::siphash13("hello world"), 0xb1b1f2e707e4ac8aULL);
  EXPECT_EQ(kit::siphash13("0123456789abcdefXYZ"), 0x283e7687cd67183bULL);
  EXPECT_EQ(kit::siphash13_str("BTCUSDT"), 0xc2e01fde093ed467ULL);
  // The drawing fingerprint's fixed values: nothing written, and an empty list "[]".
  EXPECT_EQ(kit::SipHasher13{}.finish(), 0xD1FBA762150C532CULL);
  EXPECT_EQ(kit::siphash13_str("[]"), 0x7904DD65836C8FF4ULL);
  std::string kb;
  // Gives 1024 bytes, the values 0 to 255 four times over, so every byte value is hashed,
  // including those that are negative where char is signed.
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 256; ++i) kb.push_back(static_cast<char>(i));
  EXPECT_EQ(kit::siphash13(kb), 0x41032c18454f7c06ULL);
  // Feeding in pieces gives the same hash as one block; finish() leaves the state usable.
  kit::SipHasher13 h;
  // The pieces are 3, 1 and 1020 bytes. SipHash works on 8-byte words, so the hasher has to carry
  // 4 leftover bytes across the finish() call and join them to the next piece.
  h.write(kb.data(), 3);
  h.write_u8(static_cast<uint8_t>(kb[3]));
  (void)h.finish();
  h.write(kb.data() + 4, kb.size() - 4);
  EXPECT_EQ(h.finish(), 0x41032c18454f7c06ULL);
  kit::SipHasher13 le;
  // An integer is fed lowest byte first: 0x0706050403020100 goes in as 00 01 02 up to 07, which
  // are the first 8 bytes of kb.
  le.write_u64(0x0706050403020100ULL);
  EXPECT_EQ(le.finish(), kit::siphash13(kb.data(), 8));
}

TEST(Uuid, AcceptedFormsAndErrors) {
  const std::string want = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  // Upper or lower case, without hyphens, in braces or with the urn prefix: each form reads to the
  // same id, which prints in lower case with hyphens.
  for (std::string_view form : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                                "67E5504410B1426F9247BB680E5FE0C8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                                "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    auto u = kit::Uuid::parse(form);
    ASSERT_TRUE(u) << form << ": " << u.error();
    EXPECT_EQ(u->to_string(), want);
  }
  EXPECT_EQ(kit::Uuid::parse("").error(), "invalid length: expected length 32 for simple format, found 0");
  // In turn: one digit short, a last digit outside hex, a first digit outside hex, and the first
  // hyphen missing while the others stay. Hyphens are thus all there or all absent.
  EXPECT_FALSE(kit::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c"));
  EXPECT_FALSE(kit::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0cg"));
  EXPECT_FALSE(kit::Uuid::parse("x7e55044-10b1-426f-9247-bb680e5fe0c8"));
  EXPECT_FALSE(kit::Uuid::parse("67e5504410b1-426f-9247-bb680e5fe0c8"));
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string s = kit::Uuid::v4().to_string();
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit. Index 19 opens
    // the fourth group, whose top two bits are fixed at binary 10, which leaves 8, 9, a or b.
    EXPECT_EQ(s[14], '4');
    EXPECT_NE(std::string_view("89ab").find(s[19]), std::string_view::npos);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Rfc3339, ReadOffsetsAndFractions) {
  using namespace std::chrono;
  // An offset is subtracted to reach UTC: 00:13:20.250+02:00 on the 15th is 22:13:20.250 on the
  // 14th, and 16:43:20-05:30 is 22:13:20. Times before 1970 count down from zero, so 23:59:59.999
  // on the last day of 1969 is -1.
  const std::pair<std::string_view, int64_t> ok[] = {
      {"2023-11-14T22:13:20Z", 1700000000000},
      {"2023-11-14T22:13:20+00:00", 1700000000000},
      {"2023-11-15T00:13:20.250+02:00", 1700000000250},
      {"2023-11-14t16:43:20-05:30", 1700000000000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-02-29T00:00:00Z", 1709164800000},
      // Beyond a 64-bit nanosecond count (1677..2262).
      {"2263-01-01T00:00:00Z", 9246182400000},
      {"9999-12-31T23:59:59+00:00", 253402300799000},
      {"1600-01-01T00:00:00.001Z", -11676096000000 + 1},
      {"0000-01-01T00:00:00Z", -62167219200000},
  };
  for (auto [text, ms] : ok) {
    auto t = kit::parse_rfc3339(text);
    ASSERT_TRUE(t) << text << ": " << t.error();
    EXPECT_EQ(t->unix_ms(), ms) << text;
  }
  EXPECT_EQ(kit::parse_rfc3339("2023-11-14T22:13:20.123456789Z")->nanos, 123456789u);
  // The reason depends on where reading stops. A year of more than four digits needs a sign, so
  // 20231 fails on its fifth digit, while a signed year that is well formed but too large is out
  // of range. In the offset rows the wall time itself fits: 23:59:59 at -23:59 lies almost a day
  // later in UTC, past the last year.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"2023-11-14T22:13:20", "premature end of input"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2023-11-14T24:00:00Z", "input is out of range"},
      {"2023-11-14X22:13:20Z", "input contains invalid characters"},
      {"2023-11-14T22:13:20Zjunk", "trailing input"},
      {"20231-11-14T22:13:20Z", "input contains invalid characters"},
      {"+999999-01-01T00:00:00Z", "input is out of range"},
      {"+1234567890-01-01T00:00:00Z", "input is out of range"},
      {"+123-01-01T00:00:00Z", "input contains invalid characters"},
      // The offset carries the instant past the years the writer can write.
      {"+262142-12-31T23:59:59.999999999-23:59", "input is out of range"},
      {"+262142-12-31T23:59:60Z", "input is out of range"},
      {"-262143-01-01T00:00:00+00:01", "input is out of range"},
  };
  for (auto [text, why] : bad) EXPECT_EQ(kit::parse_rfc3339(text).error(), why) << text;
  // The same wall times with offsets that keep them inside the range still read.
  EXPECT_TRUE(kit::parse_rfc3339("+262142-12-31T23:59:59.999999999+23:59"));
  // A negative offset moves the first minute of the range forward, to 00:01 UTC, so it stays
  // inside.
  EXPECT_TRUE(kit::parse_rfc3339("-262143-01-01T00:00:00-00:01"));
}

TEST(Rfc3339, WriteForms) {
  using R = kit::Rfc3339Fraction;
  // Millis writes a fraction only when there is one: 0 has none and 250 gives ".250". None drops
  // it altogether, and the true argument writes "Z" in place of "+00:00".
  EXPECT_EQ(*kit::format_rfc3339_ms(0, R::Millis), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(*kit::format_rfc3339_ms(1700000000250, R::Millis), "2023-11-14T22:13:20.250+00:00");
  EXPECT_EQ(*kit::format_rfc3339_ms(-1, R::Millis), "1969-12-31T23:59:59.999+00:00");
  EXPECT_EQ(*kit::format_rfc3339_ms(1700000000250, R::None, true), "2023-11-14T22:13:20Z");
  const auto t = kit::UtcNanos{std::chrono::nanoseconds{1700000000'000123000}};
  // Auto picks the width from the value: 123000 ns needs six digits, so it prints .000123.
  EXPECT_EQ(*kit::format_rfc3339(t, R::Auto), "2023-11-14T22:13:20.000123+00:00");
  const int64_t y10000 = kit::days_from_civil(10000, 1, 1) * 86400000;
  EXPECT_EQ(*kit::format_rfc3339_ms(y10000, R::None), "+10000-01-01T00:00:00+00:00");
  EXPECT_EQ(*kit::format_rfc3339_ms(kit::days_from_civil(-1, 1, 1) * 86400000, R::None), "-0001-01-01T00:00:00+00:00");
  // This many milliseconds reach far beyond the last year the writer supports, so it must report
  // failure rather than give text.
  EXPECT_FALSE(kit::format_rfc3339_ms(INT64_MAX, R::None));
  // Whatever the writer produces reads back to the same millisecond.
  for (int64_t ms : {y10000 + 1500, kit::days_from_civil(-1, 1, 1) * 86400000 - 1,
                     kit::days_from_civil(kit::kMaxYear, 12, 31) * 86400000,
                     kit::days_from_civil(kit::kMinYear, 1, 1) * 86400000, int64_t{-1}, int64_t{253402300799999}}) {
    auto text = kit::format_rfc3339_ms(ms, R::Millis);
    ASSERT_TRUE(text) << ms;
    auto back = kit::parse_rfc3339(*text);
    ASSERT_TRUE(back) << *text << ": " << back.error();
    EXPECT_EQ(back->unix_ms(), ms) << *text;
  }
  // Day counts on both sides of day 0 must survive the trip to a date and back. 19675, for
  // example, is 2023-11-14, the day that holds 1700000000000 ms.
  for (int64_t d : {-719468LL, -1LL, 0LL, 19675LL, 2932896LL})
    EXPECT_EQ(
        kit::days_from_civil(kit::civil_from_days(d).year, kit::civil_from_days(d).month, kit::civil_from_days(d).day),
        d);
}

TEST(NumberText, ShortestAtEachWidth) {
  struct Case {
    double d;
    const char* f64;
    float f;
    const char* f32;
    const char* f32_plain;
  };
  // The float column shows its own rounding: 16777217 is 2^24 + 1, which a float can't hold, so it
  // prints as 16777216. The shortest form keeps a ".0" or moves to an exponent (1e16, 1.5e-7),
  // while the plain form has neither and drops the sign of -0.0.
  const Case cases[] = {
      {0.1, "0.1", 0.1f, "0.1", "0.1"},
      {-3.0, "-3.0", -3.0f, "-3.0", "-3"},
      {-0.0, "-0.0", -0.0f, "-0.0", "0"},
      {100000.0, "100000.0", 100000.0f, "100000.0", "100000"},
      {1700000000000.0, "1700000000000.0", 1.7e12f, "1700000000000.0", "1700000000000"},
      {1e16, "1e16", 1e16f, "1e16", "10000000000000000"},
      {1e-5, "0.00001", 1e-5f, "0.00001", "0.00001"},
      {1.5e-7, "1.5e-7", 1.5e-7f, "1.5e-7", "0.00000015"},
      {16777217.0, "16777217.0", 16777217.0f, "16777216.0", "16777216"},
      {3.4028234663852886e38, "3.4028234663852886e38", 3.4028235e38f, "3.4028235e38",
       "340282350000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    std::string d, f;
    kit::append_f64_shortest(d, c.d);
    kit::append_f32_shortest(f, c.f);
    EXPECT_EQ(d, c.f64);
    EXPECT_EQ(f, c.f32);
    EXPECT_EQ(kit::format_f32_plain(c.f), c.f32_plain);
  }
  EXPECT_EQ(kit::format_f64_plain(1.1), "1.1");
  EXPECT_EQ(kit::format_f32_plain(1.1f), "1.1");  // not the widened 1.100000023841858
}

TEST(Base64UrlAndPercent, Vectors) {
  // The two bytes fb ff split into six-bit values 62, 63 and 60, which gives "-_8"; the first two
  // are where this alphabet differs from standard base64.
  const std::pair<std::string_view, std::string_view> b64[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (auto [raw, enc] : b64) {
    EXPECT_EQ(kit::base64url_encode(raw), enc);
    EXPECT_EQ(*kit::base64url_decode_text(enc), raw);
  }
  EXPECT_FALSE(kit::base64url_decode("Zm9v="));  // padding refused
  EXPECT_FALSE(kit::base64url_decode("Zm+v"));
  EXPECT_FALSE(kit::base64url_decode("Zh"));  // non-zero spare bits
  // Four characters make three bytes, and the fifth alone carries 6 bits, too few for another
  // byte.
  EXPECT_FALSE(kit::base64url_decode("Zm9vY"));

  EXPECT_EQ(kit::percent_encode("BTC,ETH ^GSPC~a-b_c.d/é"), "BTC%2CETH%20%5EGSPC~a-b_c.d%2F%C3%A9");
  // Form coding differs from percent_encode above: a space becomes "+", and "~" is escaped while
  // "*" is kept.
  EXPECT_EQ(kit::form_urlencode("a b,c*~"), "a+b%2Cc*%7E");
  EXPECT_EQ(*kit::percent_decode("a%2Cb%c3%A9"), "a,b\xC3\xA9");
  EXPECT_FALSE(kit::percent_decode("a%2"));
  EXPECT_FALSE(kit::percent_decode("a%zz"));
}

TEST(SaturatingCast, NanInfinityAndRange) {
  // NaN has no nearest integer and gives 0, while the infinities go to the end of the range on
  // their side.
  EXPECT_EQ(kit::saturating_cast<int32_t>(std::nan("")), 0);
  EXPECT_EQ(kit::saturating_cast<int32_t>(1e300), INT32_MAX);
  EXPECT_EQ(kit::saturating_cast<int32_t>(-HUGE_VAL), INT32_MIN);
  EXPECT_EQ(kit::saturating_cast<uint8_t>(-3.5), 0);
  // The fraction is cut toward zero, so 255.9 still fits, and 256 is the first value that is
  // clamped.
  EXPECT_EQ(kit::saturating_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(kit::saturating_cast<uint8_t>(256.0f), 255);
  EXPECT_EQ(kit::saturating_cast<int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(kit::saturating_cast<int64_t>(-9.3e18), INT64_MIN);
  EXPECT_EQ(kit::saturating_cast<int64_t>(-2.9), -2);
  // This double is exactly 2^64, one more than the largest uint64_t.
  EXPECT_EQ(kit::saturating_cast<uint64_t>(1.8446744073709552e19), UINT64_MAX);
  EXPECT_EQ(kit::saturating_cast<uint32_t>(4294967295.0), UINT32_MAX);
}

TEST(Utf8, TrimCutEllipsizeAndCase) {
  EXPECT_EQ(kit::trim("\xE3\x80\x80 \t a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(kit::trim(" \xE2\x80\x8B "), "\xE2\x80\x8B");  // zero-width space is not white space
  EXPECT_EQ(kit::char_count("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
  // take_chars counts characters and cut_bytes counts bytes. Two bytes would end in the middle of
  // the two-byte é, so the cut moves back and leaves only "a".
  EXPECT_EQ(kit::take_chars("a\xC3\xA9z", 2), "a\xC3\xA9");
  EXPECT_EQ(kit::cut_bytes("a\xC3\xA9z", 2), "a");
  // The limit counts the kept characters and not the ellipsis, so the result here has four.
  EXPECT_EQ(kit::ellipsize("abcdef", 3), "abc\xE2\x80\xA6");
  EXPECT_EQ(kit::ellipsize("abc", 3), "abc");
  // Upper-casing can change the number of letters, as ß becomes SS. The literal is split because
  // the "e" would otherwise be read as another hex digit of \x9F.
  EXPECT_EQ(kit::to_upper("stra\xC3\x9F"
                          "e"),
            "STRASSE");
  EXPECT_EQ(kit::to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(kit::is_valid_utf8("a\xC3\xA9"));
  EXPECT_FALSE(kit::is_valid_utf8("a\xC3"));
  EXPECT_TRUE(kit::ascii_iequals("InFinity", "iNFINITY"));
  EXPECT_FALSE(kit::ascii_iequals("inf", "infinity"));
  EXPECT_FALSE(kit::ascii_iequals("[", "{"));  // no case folding outside the letters
}

}  // namespace
