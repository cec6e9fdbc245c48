#pragma once
// The bodies of the built-in functions, as the registry rows refer to them. A whole-series
// body takes the call's arguments and span; a streaming body (suffix _stream) also takes
// the run's state table and the call site's key.

#include "korvane-script/src/runtime/registry.h"

namespace korvane::script {

#define KORVANE_WHOLE(name) BuiltinResult builtin_##name(Args args, const Span& span, EvalCounter& counter);
#define KORVANE_STREAM(name)                                                                                    \
  BuiltinResult builtin_##name##_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span, \
                                        EvalCounter& counter);
#define KORVANE_BOTH(name) KORVANE_WHOLE(name) KORVANE_STREAM(name)

// One declaration per line: the macros end without a semicolon, which the formatter cannot lay out.
// clang-format off
// Element-wise math (abs, floor and ceil live in the dispatcher).
KORVANE_WHOLE(round)
KORVANE_WHOLE(log)
KORVANE_WHOLE(log10)
KORVANE_WHOLE(exp)
KORVANE_WHOLE(sqrt)
KORVANE_WHOLE(sign)
KORVANE_WHOLE(min)
KORVANE_WHOLE(max)
KORVANE_WHOLE(pow)
KORVANE_WHOLE(try_or)

// Rolling-window statistics and moving averages.
KORVANE_BOTH(sum)
KORVANE_BOTH(average)
KORVANE_BOTH(variance)
KORVANE_BOTH(stddev)
KORVANE_BOTH(highest)
KORVANE_BOTH(lowest)
KORVANE_BOTH(sma)
KORVANE_BOTH(ema)
KORVANE_BOTH(wma)
KORVANE_WHOLE(hma)
KORVANE_WHOLE(dema)
KORVANE_WHOLE(tema)

// Signals. crossover and crossunder share one body of each form.
KORVANE_BOTH(change)
KORVANE_BOTH(barssince)
KORVANE_BOTH(since)
KORVANE_BOTH(crossover)
KORVANE_BOTH(crossunder)
// clang-format on
BuiltinResult builtin_cross(Args args, const Span& span, EvalCounter& counter, bool over);
BuiltinResult builtin_cross_stream(Args args, BuiltinStateTable& table, CallSiteKey key, const Span& span,
                                   EvalCounter& counter, bool over);
// clang-format off

// Oscillators.
KORVANE_BOTH(rsi)
KORVANE_WHOLE(cci)
KORVANE_WHOLE(williams_r)
KORVANE_WHOLE(roc)
KORVANE_WHOLE(mfi)
KORVANE_WHOLE(cmo)
KORVANE_WHOLE(stoch)
KORVANE_WHOLE(stoch_rsi)
KORVANE_BOTH(macd)
KORVANE_WHOLE(ppo)

// Volatility, channels and trend strength.
KORVANE_BOTH(atr)
KORVANE_BOTH(bbands)
KORVANE_WHOLE(keltner)
KORVANE_WHOLE(donchian)
KORVANE_WHOLE(hist_vol)
KORVANE_WHOLE(adx)
KORVANE_WHOLE(dmi)
KORVANE_WHOLE(aroon)

// Volume.
KORVANE_BOTH(vwap)
KORVANE_BOTH(obv)
KORVANE_WHOLE(cmf)
KORVANE_WHOLE(rvol)
KORVANE_WHOLE(ad_line)
// clang-format on

#undef KORVANE_WHOLE
#undef KORVANE_STREAM
#undef KORVANE_BOTH

}  // namespace korvane::script
