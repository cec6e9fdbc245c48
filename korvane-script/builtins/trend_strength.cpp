// Trend strength: adx, dmi (one directional-movement computation) and aroon.
#include <fmt/format.h>

#include "korvane-script/builtins/builtins.h"
#include "korvane-script/builtins/volatility_builtins.h"

namespace korvane::script {

using namespace builtins;

namespace {

// Derives trend strength from highs, lows and closes. The adx and dmi builtins share
// directional_call, which checks the arguments, charges the work and runs directional_movement;
// they differ only in which of its lines they return. The aroon builtin is separate and measures
// how long ago the window's extreme occurred. Output columns start as NaN, so a bar the loops skip
// stays without a value.
struct Directional {
  SeriesData plus_di, minus_di, adx;
};

// One pass: each bar's movements and true range feed the Wilder sums as they come.
Directional directional_movement(const SeriesData& hi, const SeriesData& lo, const SeriesData& cl, std::uint64_t n) {
  const std::size_t count = hi.size();
  Directional out{SeriesData(count, kNaN32), SeriesData(count, kNaN32), SeriesData(count, kNaN32)};
  // The first bar has no predecessor, so count bars give count - 1 movements and n = 14 needs at
  // least 15 bars. This also covers empty input.
  if (n >= count) return out;
  const std::size_t per = static_cast<std::size_t>(n);
  const double nd = static_cast<double>(n);
  double sp = 0.0, sm = 0.0, st = 0.0;
  double adx_sum = 0.0, adx = kNaN64;
  std::uint64_t adx_count = 0;
  bool seeded = false;
  for (std::size_t k = 1; k < count; ++k) {
    const float up = hi[k] - hi[k - 1];
    const float down = lo[k - 1] - lo[k];
    // Only the larger of the two moves counts, and a tie counts for neither. If the high goes from
    // 10 to 13 and the low from 8 to 7, up is 3 and down is 1, so pdm is 3 and mdm is 0.
    const double pdm = (up > down && up > 0.0f) ? up : 0.0;
    const double mdm = (down > up && down > 0.0f) ? down : 0.0;
    const double range = static_cast<double>(hi[k] - lo[k]);
    const double pc = cl[k - 1];
    // fmax returns the other operand when one is NaN, so a NaN previous close leaves the plain
    // high-low range.
    const double tr = std::fmax(std::fmax(range, std::fabs(static_cast<double>(hi[k]) - pc)),
                                std::fabs(static_cast<double>(lo[k]) - pc));
    // The first n movements are added up whole, and bar n falls through to give the first output.
    // After that each bar drops one nth of the sum before adding its own: with n = 14, a sum of 28
    // and a new 3 give 29.
    if (k <= per) {
      sp += pdm;
      sm += mdm;
      st += tr;
      if (k < per) continue;
    } else {
      sp = sp - sp / nd + pdm;
      sm = sm - sm / nd + mdm;
      st = st - st / nd + tr;
    }
    // Without a positive true range there is nothing to divide by. Such a bar adds nothing to the
    // adx either, so it does not count towards the seed.
    if (!(std::isfinite(st) && st > 0.0)) continue;
    const float pdi = static_cast<float>(sp * 100.0 / st);
    const float mdi = static_cast<float>(sm * 100.0 / st);
    out.plus_di[k] = pdi;
    out.minus_di[k] = mdi;
    const float s = pdi + mdi;
    if (!(s > 0.0f)) continue;
    // The imbalance in percent: 30 against 10 gives 50.
    const double dx = static_cast<double>(std::fabs(pdi - mdi)) * 100.0 / static_cast<double>(s);
    if (!std::isfinite(dx)) continue;
    // The first n dx values are averaged as the seed. If no bar is skipped they start at bar n, so
    // adx first appears at bar 2n - 1, which is 27 for n = 14.
    if (!seeded) {
      adx_sum += dx;
      if (++adx_count < n) continue;
      adx = adx_sum / nd;
      seeded = true;
    } else {
      adx = (adx * (nd - 1.0) + dx) / nd;
    }
    out.adx[k] = static_cast<float>(adx);
  }
  return out;
}

std::expected<Directional, RuntimeError> directional_call(const Args& args, const char* mismatch, const Span& span,
                                                          EvalCounter& counter) {
  auto p = period_arg(args[3], span);
  if (!p) return Unexpected(std::move(p.error()));
  // directional_movement takes its length from the highs and indexes the other two series with it,
  // so this check has to come first.
  if (auto e = series_checks(args, 3, mismatch, span)) return Unexpected(std::move(*e));
  const std::size_t n = args[0].as_series().size();
  if (auto stop = charge_work(counter, 3 * n)) return Unexpected(stop_error(*stop, span));
  return directional_movement(args[0].as_series(), args[1].as_series(), args[2].as_series(), *p);
}

}  // namespace

BuiltinResult builtin_adx(Args args, const Span& span, EvalCounter& counter) {
  auto d = directional_call(args, "adx: HLC length mismatch", span, counter);
  if (!d) return Unexpected(std::move(d.error()));
  return record_of<3>(
      RecordKind::Adx, {"adx", "plus_di", "minus_di"},
      {Value::series(std::move(d->adx)), Value::series(std::move(d->plus_di)), Value::series(std::move(d->minus_di))});
}

BuiltinResult builtin_dmi(Args args, const Span& span, EvalCounter& counter) {
  auto d = directional_call(args, "dmi: HLC length mismatch", span, counter);
  if (!d) return Unexpected(std::move(d.error()));
  return record_of<2>(RecordKind::Dmi, {"plus_di", "minus_di"},
                      {Value::series(std::move(d->plus_di)), Value::series(std::move(d->minus_di))});
}

// Gives 100 when the extreme is on the current bar and 0 when it is n bars back; with n = 4, one
// bar back gives 75.
BuiltinResult builtin_aroon(Args args, const Span& span, EvalCounter& counter) {
  auto p = period_arg(args[2], span);
  if (!p) return Unexpected(std::move(p.error()));
  if (auto e = series_checks(args, 2, "aroon: HL length mismatch", span)) return Unexpected(std::move(*e));
  const SeriesData &hi = args[0].as_series(), &lo = args[1].as_series();
  const std::size_t count = hi.size();
  SeriesData up(count, kNaN32), down(count, kNaN32);
  // A longer period returns all NaN without charging any work. The bound also means n + 1 below
  // cannot wrap.
  if (*p < count) {
    const std::size_t n = static_cast<std::size_t>(*p);
    const float nf = static_cast<float>(n);
    if (auto stop = charge_work(counter, 3 * count)) return Unexpected(stop_error(*stop, span));
    // Windows of n + 1 bars; the latest bar wins a tie, found in O(n) rather than by scans.
    indicators::detail::rolling_extreme_index<true, true>(
        hi, n + 1, [&](std::size_t i, std::size_t h) { up[i] = (nf - static_cast<float>(i - h)) / nf * 100.0f; });
    indicators::detail::rolling_extreme_index<false, true>(
        lo, n + 1, [&](std::size_t i, std::size_t l) { down[i] = (nf - static_cast<float>(i - l)) / nf * 100.0f; });
  }
  return record_of<2>(RecordKind::Aroon, {"up", "down"},
                      {Value::series(std::move(up)), Value::series(std::move(down))});
}

}  // namespace korvane::script
