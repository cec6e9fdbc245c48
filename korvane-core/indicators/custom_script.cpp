/*
 * Runs a custom script over a candle series and turns its result into one indicator line. The
 * runner is installed from outside and kept behind a mutex-guarded pointer; a computation takes
 * its own copy of that pointer, runs the script, picks a value and converts it to a line as long
 * as the series. A missing runner, an exception, a script error or an unusable value is logged and
 * gives a NaN line.
 */
#include "korvane-core/indicators/custom_script.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include <spdlog/spdlog.h>
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/panic_text.h"

#include "korvane-core/indicators/moving_averages.h"

namespace korvane::indicators {

namespace {

spdlog::logger& log() {
  static const std::shared_ptr<spdlog::logger> logger = kit::logger("korvane_script");
  return *logger;
}

std::mutex g_runner_mutex;
std::shared_ptr<const CustomScriptRunner> g_runner;

std::shared_ptr<const CustomScriptRunner> current_runner() {
  std::lock_guard lock(g_runner_mutex);
  // The copy keeps this runner alive for a run in progress even if another is installed meanwhile,
  // and the mutex is not held while the script runs.
  return g_runner;
}

}  // namespace

std::string_view script_value_type_name(ScriptResultValue::Type type) {
  switch (type) {
    case ScriptResultValue::Type::Number:
      return "Number";
    case ScriptResultValue::Type::Series:
      return "Series";
    case ScriptResultValue::Type::Bool:
      return "Bool";
    case ScriptResultValue::Type::BoolSeries:
      return "BoolSeries";
    case ScriptResultValue::Type::Color:
      return "Color";
    case ScriptResultValue::Type::String:
      return "String";
    case ScriptResultValue::Type::Record:
      return "Record";
  }
  // Reached only by a value outside the enumerators.
  return "Record";
}

void set_custom_script_runner(CustomScriptRunner runner) {
  // An empty function becomes a null pointer, which compute_custom_script takes as no runtime.
  auto next = runner ? std::make_shared<const CustomScriptRunner>(std::move(runner)) : nullptr;
  std::lock_guard lock(g_runner_mutex);
  g_runner = std::move(next);
}

std::optional<Line> script_value_to_line(const ScriptResultValue& value, std::size_t n) {
  using T = ScriptResultValue::Type;
  switch (value.type) {
    case T::Number:
      // A single number becomes a flat line, repeated for each bar.
      return Line(n, static_cast<float>(value.number));
    case T::Bool:
      return Line(n, value.flag ? 1.0f : 0.0f);
    case T::Series: {
      if (value.series.size() == n) return value.series;
      Line out = nan_line(n);
      // With n = 5, three values fill indexes 0 to 2 and leave NaN at 3 and 4; of seven values the
      // last two are cut.
      std::copy_n(value.series.begin(), std::min(n, value.series.size()), out.begin());
      return out;
    }
    case T::BoolSeries: {
      // Padded or cut to n like a Series: readers take the last element as the newest bar.
      Line out = nan_line(n);
      const std::size_t m = std::min(n, value.bools.size());
      for (std::size_t i = 0; i < m; ++i) out[i] = value.bools[i] ? 1.0f : 0.0f;
      return out;
    }
    case T::Color:
    case T::String:
    case T::Record:
      return std::nullopt;
  }
  return std::nullopt;
}

Line compute_custom_script(const market::CandleSeries& series, const IndicatorKind::Custom& spec) {
  const std::size_t n = series.size();
  const auto runner = current_runner();
  if (!runner) {
    log().warn("custom script runtime unavailable script_id={}", spec.script_id);
    return nan_line(n);
  }
  std::expected<ScriptRunResult, ScriptRunError> run;
  // Whatever the runner throws stops here, so a failing script costs its own line and does not
  // unwind into the caller.
  try {
    run = (*runner)(spec.source, series);
  } catch (...) {
    log().error("custom script panicked (isolated): {} script_id={}", kit::panic_payload_text(std::current_exception()),
                spec.script_id);
    return nan_line(n);
  }
  if (!run) {
    const ScriptRunError& e = run.error();
    const char* what = e.stage == ScriptRunError::Stage::Parse ? "parse" : "runtime";
    log().warn("custom script {} error: {} script_id={} line={} col={}", what, e.message, spec.script_id, e.line,
               e.col);
    return nan_line(n);
  }
  // output wins over the first plot even when its type cannot be drawn: a String output beside a
  // valid plot still gives NaN.
  const std::optional<ScriptResultValue>& value = run->output ? run->output : run->first_plot;
  if (!value) {
    log().warn("custom script has no `output` and no `plot()` calls script_id={}", spec.script_id);
    return nan_line(n);
  }
  if (auto line = script_value_to_line(*value, n)) return std::move(*line);
  log().warn("custom script produced unsupported output type {} (expected Series/Number/Bool) script_id={}",
             script_value_type_name(value->type), spec.script_id);
  return nan_line(n);
}

}  // namespace korvane::indicators
