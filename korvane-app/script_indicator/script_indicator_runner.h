#pragma once
// Connects the indicator library's custom-script kind to the script language. The library
// sits below the language, so the application installs this runner once at start-up.

#include <expected>
#include <string_view>

#include "korvane-core/indicators/custom_script.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-script/src/eval/sandbox.h"

namespace korvane::app {

// Parses `source` and runs it over the series' columns under relaxed limits; `cancel` stops it.
std::expected<indicators::ScriptRunResult, indicators::ScriptRunError> run_custom_indicator_script(
    std::string_view source, const market::CandleSeries& series,
    const script::SandboxLimits& limits = script::relaxed_limits(), script::CancelFlag cancel = nullptr);

// Makes run_custom_indicator_script, with these limits, the runner of every custom-script
// indicator. The limits are read from the environment once, here, by default.
void install_custom_indicator_runner(script::SandboxLimits limits = script::relaxed_limits_from_env());

}  // namespace korvane::app
