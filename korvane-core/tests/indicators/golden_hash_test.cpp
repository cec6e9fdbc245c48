// Every output bit of every kind over a long series, and over a copy salted with NaN, pinned by
// a hash: a faster loop must give the very same floats (and the same NaN bits).
#include <string>

#include "korvane-core/indicators/indicator.h"
#include "korvane-core/kit/siphash.h"
#include "testing/synthetic_candles.h"

namespace korvane::indicators {
namespace {

using K = IndicatorKind;

// The length goes in first so that the split between lines counts: without it {1, 2} then {3}
// would hash like {1} then {2, 3}.
void hash_line(kit::SipHasher13& h, const Line& l) {
  h.write_len(l.size());
  for (float v : l) h.write_f32(v);
}

// Hashes which alternative the output holds, then its lines or numbers in a fixed order. The
// indicator kind itself does not go in, which is why Adx14 and Dmi, both with an Adx output, share
// their hashes in the table. Reordering the fields here changes the pinned values even though no
// indicator changed.
std::uint64_t output_hash(const IndicatorOutput& out) {
  kit::SipHasher13 h;
  h.write_len(out.value.index());
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        using O = IndicatorOutput;
        // The chain has to be if constexpr: a branch names members that its own alternative has,
        // and with a plain if it would not compile for the others.
        if constexpr (std::is_same_v<T, O::Line>) {
          hash_line(h, o.values);
        } else if constexpr (std::is_same_v<T, O::Bands>) {
          // Pointers, because an initializer list of Line values would copy each line.
          for (const Line* l : {&o.upper, &o.middle, &o.lower}) hash_line(h, *l);
        } else if constexpr (std::is_same_v<T, O::Macd>) {
          for (const Line* l : {&o.macd, &o.signal, &o.hist}) hash_line(h, *l);
        } else if constexpr (std::is_same_v<T, O::Pair>) {
          for (const Line* l : {&o.first, &o.second}) hash_line(h, *l);
        } else if constexpr (std::is_same_v<T, O::Ichimoku>) {
          for (const Line* l : {&o.tenkan, &o.kijun, &o.senkou_a, &o.senkou_b, &o.chikou}) hash_line(h, *l);
        } else if constexpr (std::is_same_v<T, O::Pivots>) {
          // Seven single numbers instead of lines, so no length is written.
          for (float v : {o.pp, o.r1, o.r2, o.r3, o.s1, o.s2, o.s3}) h.write_f32(v);
        } else if constexpr (std::is_same_v<T, O::Adx>) {
          for (const Line* l : {&o.adx, &o.plus_di, &o.minus_di}) hash_line(h, *l);
        } else {
          // Takes whatever alternative is not named above; one without line and direction stops
          // the build here.
          for (const Line* l : {&o.line, &o.direction}) hash_line(h, *l);
        }
      },
      out.value);
  return h.finish();
}

// Sparse NaN in every price column and the volume, and zeros of both signs in the highs and
// lows (ties that fmin / fmax settle by sign), at unrelated strides.
market::CandleSeries salted(market::CandleSeries s) {
  // The series is taken by value, so the edits below leave the caller's plain one as it was.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Hits bars 500, 1509, 2518 and so on, 99 of the 100,003 bars in the test.
    if (i % 1009 == 500) s.close[i] = nan;
    // The first hit is bar 7, and the volume's is bar 11: both fall inside the first window of the
    // longer periods, so the start-up of a running sum meets NaN as well.
    if (i % 1013 == 7) s.high[i] = nan;
    if (i % 1019 == 300) s.low[i] = nan;
    if (i % 1021 == 11) s.volume[i] = nan;
    if (i % 2003 == 900) s.open[i] = nan;
    // The stride is odd, so hits alternate between odd and even bars and the sign with them: +0 at
    // bar 17, -0 at bar 1048. The highs use the opposite signs: -0 at 29, +0 at 1068.
    if (i % 1031 == 17) s.low[i] = i % 2 ? 0.0f : -0.0f;
    if (i % 1039 == 29) s.high[i] = i % 2 ? -0.0f : 0.0f;
  }
  return s;
}

// One row per kind and parameter set, with the hash expected for each of the two series.
struct Golden {
  const char* name;
  IndicatorKind kind;
  // These depend on output_hash, the candle generator and the strides in salted as much as on the
  // indicator; a change to one of those can move the whole table.
  std::uint64_t plain, salted;
};

// Periods cover 1, odd and even, and windows longer than a vector of lanes.
const std::vector<Golden>& goldens() {
  // Some values repeat for a reason. Sma1 and Wma1 agree on the plain series, where an average
  // over one bar is the close itself, but differ on the salted one, so the two loops treat NaN
  // differently. PivotPoints has the same hash in both columns: none of the salted values reaches
  // its seven numbers.
  static const std::vector<Golden> g = {
      {"Sma1", K::Sma{1}, 0xbf5b83df6f9cb49eull, 0x104094bae08f3022ull},
      {"Sma20", K::Sma{20}, 0x3655fb9458a22c87ull, 0x07f16b2fece64b5full},
      {"Sma63", K::Sma{63}, 0x87cecc7de0b7a672ull, 0x44410be926b90287ull},
      {"Ema20", K::Ema{20}, 0x550977e9f1c73ba2ull, 0x301ff721ca59726bull},
      {"Wma1", K::Wma{1}, 0xbf5b83df6f9cb49eull, 0x21db9095912bd144ull},
      {"Wma7", K::Wma{7}, 0x54975193645f9f0eull, 0x07c2c7c9b7633488ull},
      {"Wma20", K::Wma{20}, 0xce905eedf85227a6ull, 0xa5f12b27aa54b274ull},
      {"Wma33", K::Wma{33}, 0x7ac0eef71e646bb6ull, 0x366072a214078b94ull},
      {"Dema20", K::Dema{20}, 0xc44442f8c8f1ac04ull, 0x6d5f343b982e98d2ull},
      {"Tema20", K::Tema{20}, 0x8a48fd70587c6474ull, 0xe8d331b6bd874097ull},
      {"Hma4", K::Hma{4}, 0x49b703a5977c9574ull, 0x27e292571da44400ull},
      {"Hma20", K::Hma{20}, 0x1983f9b977639031ull, 0x38fbd2231eefbf98ull},
      {"Hma55", K::Hma{55}, 0xbb4c667fce5b3329ull, 0x64b39fc720ee65b6ull},
      {"Ichimoku", K::Ichimoku{9, 26, 52}, 0x5a30dd9fe0b87c10ull, 0x32e45dc7a0d61c4cull},
      {"ParabolicSar", K::ParabolicSar{0.02f, 0.2f}, 0x74bc934119341846ull, 0x3c8a79d79a5a9c7eull},
      {"ParabolicSarSlow", K::ParabolicSar{0.01f, 0.1f}, 0x9e2dbe2c63f6efd0ull, 0x8ae13d8ca239a697ull},
      {"SuperTrend", K::SuperTrend{10, 3.0f}, 0xe16a6f63db4188f7ull, 0xf460d7710c3be47cull},
      {"PivotPoints", K::PivotPoints{PivotType::Standard}, 0x196b415660c5453eull, 0x196b415660c5453eull},
      {"Rsi", K::Rsi{14}, 0x629d7c10b95da1b3ull, 0x4551b1116e2aa2bcull},
      {"Stoch", K::Stoch{14, 3, 3}, 0xbbaecf9f97605601ull, 0x860f3cdbb934ff3eull},
      {"StochRsi", K::StochRsi{14, 14, 3, 3}, 0x3963ca11ce8f65b3ull, 0xd6c43b10f44deb0aull},
      {"Cci", K::Cci{20}, 0x69464cd66338c206ull, 0xfe37cfcaacf6253dull},
      {"WilliamsR", K::WilliamsR{14}, 0x4100335e8816ce76ull, 0x5c73aa55894e30a7ull},
      {"Roc", K::Roc{12}, 0x3fe14ea72232d384ull, 0x7d5039d678e823c2ull},
      {"Mfi1", K::Mfi{1}, 0x19b703004d5b7d64ull, 0x9e130f9d5e759b52ull},
      {"Mfi14", K::Mfi{14}, 0xed77d30cffdf4df6ull, 0x4b375b4480f70631ull},
      {"Mfi33", K::Mfi{33}, 0x87c352c9b5c38017ull, 0x86cc720984f4f803ull},
      {"Cmo", K::Cmo{14}, 0x93c65bee923c0224ull, 0xba7ba8c9d072e4b4ull},
      {"Atr", K::Atr{14}, 0xf7ed8504633ecf1full, 0x3fa7bcf3c183c6d0ull},
      {"Bollinger", K::Bollinger{20, 2.0f}, 0x2a97c80fd5efec74ull, 0x55500fd15f0ea4bdull},
      {"Keltner", K::Keltner{20, 10, 1.5f}, 0x0cb1bef9abffb64eull, 0x732bf2d76192d00dull},
      {"Donchian", K::Donchian{20}, 0xe94f81dffdc753bdull, 0xdc221c906c4be9e0ull},
      {"HistVolatility", K::HistVolatility{20}, 0x0b745b76c1268ed5ull, 0xbf80ecdbfacca84dull},
      {"Vwap", K::Vwap{}, 0x4f2c81cd748ef725ull, 0xd79d601b82020a96ull},
      {"Obv", K::Obv{}, 0x5c2da353baf78487ull, 0x07e23ae8367a9011ull},
      {"Cmf", K::Cmf{20}, 0x4bb5d0caff46e0c4ull, 0x7d122e2ba19b6384ull},
      {"Rvol", K::Rvol{20}, 0xc7417bf0e28be676ull, 0xe8f5b833931302a0ull},
      {"AdLine", K::AdLine{}, 0x49f9ecb03c2aae69ull, 0xfa7c0812edbe8804ull},
      {"Adx1", K::Adx{1}, 0x69a9bfabedebca1aull, 0x0d5f81743c350c56ull},
      {"Adx14", K::Adx{14}, 0xba6ab61f16c0b104ull, 0xeb819cd84b43e72aull},
      {"Adx33", K::Adx{33}, 0xd7ff14cb99d2f81full, 0xe9c98a8652f97c5cull},
      {"Aroon", K::Aroon{14}, 0xaf7d815aaa1da253ull, 0xacb1270c3aa4bf43ull},
      {"Dmi", K::Dmi{14}, 0xba6ab61f16c0b104ull, 0xeb819cd84b43e72aull},
      {"Macd", K::Macd{12, 26, 9}, 0x4116d28c172e6763ull, 0xda024c3e77c92dd0ull},
      {"Ppo", K::Ppo{12, 26, 9}, 0x928495f6aeb876edull, 0xcc597650ba2a4715ull},
  };
  return g;
}

TEST(GoldenHash, EveryKindBitForBit) {
  // An odd length, so vector loops end in a partial block.
  const market::CandleSeries plain = testing::random_walk_candles(100'003);
  const market::CandleSeries salt = salted(plain);
  for (const Golden& g : goldens()) {
    // Names the row in a failure; the checks below do not stop the loop, so one run reports each
    // row that differs.
    SCOPED_TRACE(g.name);
    const std::uint64_t a = output_hash(compute_indicator(plain, g.kind));
    const std::uint64_t b = output_hash(compute_indicator(salt, g.kind));
    // Prints the computed hash in the table's notation. std::hex drops leading zeros, so 0x07f1
    // would show as 0x7f1, the same number.
    EXPECT_EQ(a, g.plain) << std::hex << "0x" << a;
    EXPECT_EQ(b, g.salted) << std::hex << "0x" << b;
  }
}

}  // namespace
}  // namespace korvane::indicators
