/*
 * Runs a custom script for the indicator library and translates the language's values and errors
 * into the library's own types. install_custom_indicator_runner registers a callback, and each
 * call through it parses and runs the source from scratch. Nothing is cached here, and the call
 * blocks until the script ends.
 */
#include "korvane-app/script_indicator/script_indicator_runner.h"

#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::app {
namespace {

using indicators::ScriptResultValue;
using indicators::ScriptRunError;

// Only the member that belongs to the reported type is filled; the others keep their defaults, so
// readers must check type first.
ScriptResultValue to_result_value(const script::Value& v) {
  using script::ValueKind;
  using T = ScriptResultValue::Type;
  ScriptResultValue out;
  switch (v.kind()) {
    case ValueKind::Number:
      out.type = T::Number;
      out.number = v.as_number();
      break;
    case ValueKind::Series:
      out.type = T::Series;
      out.series = v.as_series();
      break;
    case ValueKind::Bool:
      out.type = T::Bool;
      out.flag = v.as_bool();
      break;
    case ValueKind::BoolSeries:
      out.type = T::BoolSeries;
      out.bools = v.as_bool_series();
      break;
    // The library draws none of these; only their type name is reported.
    case ValueKind::Color:
      out.type = T::Color;
      break;
    case ValueKind::String:
      out.type = T::String;
      break;
    case ValueKind::Record:
      out.type = T::Record;
      break;
  }
  return out;
}

}  // namespace

std::expected<indicators::ScriptRunResult, ScriptRunError> run_custom_indicator_script(
    std::string_view source, const market::CandleSeries& series, const script::SandboxLimits& limits,
    script::CancelFlag cancel) {
  auto program = script::parse_program(source, limits.max_source_bytes);
  // The stage tells a script that never started from one that failed while running; both carry the
  // position in the source.
  if (!program)
    return std::unexpected(ScriptRunError{ScriptRunError::Stage::Parse, program.error().message,
                                          program.error().span.line, program.error().span.col});
  const script::ScriptInputs inputs{series.open, series.high, series.low, series.close, series.volume, series.time};
  auto run = script::run_script_program_relaxed(*program, inputs, limits, std::move(cancel));
  if (!run)
    return std::unexpected(ScriptRunError{ScriptRunError::Stage::Runtime, run.error().message, run.error().span.line,
                                          run.error().span.col});
  indicators::ScriptRunResult result;
  // Output and first plot are filled independently, so a script may give both, either or neither.
  // Plots after the first are not passed on.
  if (run->output) result.output = to_result_value(*run->output);
  if (!run->plots.empty()) result.first_plot = to_result_value(run->plots.front().value);
  return result;
}

void install_custom_indicator_runner(script::SandboxLimits limits) {
  // The limits are captured by value because the callback outlives this call. No cancel flag is
  // passed, so runs started this way end only by finishing, failing or reaching a limit.
  indicators::set_custom_script_runner([limits](std::string_view source, const market::CandleSeries& series) {
    return run_custom_indicator_script(source, series, limits);
  });
}

}  // namespace korvane::app
