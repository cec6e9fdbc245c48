#pragma once
// Connects the indicator library's custom-script kind to the script language. The library
// sits below the language, so the application installs this runner once at start-up.

#include <expected>
#include <string_view>

#include "korvane-core/market/candle_series.h"
#include "korvane-core/indicators/custom_script.h"

namespace korvane::app {

// Parses `source` and runs it over the series' columns with the relaxed sandbox counter.
std::expected<indicators::ScriptRunResult, indicators::ScriptRunError> run_custom_indicator_script(
    std::string_view source, const market::CandleSeries& series);

// Makes run_custom_indicator_script the runner of every custom-script indicator.
void install_custom_indicator_runner();

}  // namespace korvane::app
