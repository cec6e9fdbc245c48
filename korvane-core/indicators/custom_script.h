// The custom-script indicator. The script language sits above this library, so it plugs
// its parser and evaluator in through one registered runner.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::indicators {

// A script value as this library reads it.
struct ScriptResultValue {
  enum class Type : std::uint8_t { Number, Series, Bool, BoolSeries, Color, String, Record };
  Type type = Type::Number;
  double number = 0;                // Number
  std::vector<float> series;        // Series
  bool flag = false;                // Bool
  std::vector<std::uint8_t> bools;  // BoolSeries, 0 or 1 per element
};

std::string_view script_value_type_name(ScriptResultValue::Type type);

// What a run gives back: the `output` statement's value and the first `plot()` value, if any.
struct ScriptRunResult {
  std::optional<ScriptResultValue> output;
  std::optional<ScriptResultValue> first_plot;
};

struct ScriptRunError {
  enum class Stage : std::uint8_t { Parse, Runtime };
  Stage stage = Stage::Runtime;
  std::string message;
  std::uint32_t line = 0;
  std::uint32_t col = 0;
};

// Parses `source` and runs it (relaxed limits) over the series' columns.
using CustomScriptRunner = std::function<std::expected<ScriptRunResult, ScriptRunError>(
    std::string_view source, const market::CandleSeries& series)>;

// Installed once at start-up by the script runtime; an empty function removes it.
void set_custom_script_runner(CustomScriptRunner runner);

// Never fails: every failure is logged under "korvane_script" and gives a line of n NaN.
Line compute_custom_script(const market::CandleSeries& series, const IndicatorKind::Custom& spec);

// The line of n elements a script value converts to; a series of another length is copied
// from index 0 into n NaN. Returns nothing for the types that cannot be drawn.
std::optional<Line> script_value_to_line(const ScriptResultValue& value, std::size_t n);

}  // namespace korvane::indicators
