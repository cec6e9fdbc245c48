/*
 * Runs a script over 200 synthetic bars derived from its own text and describes the outcome.
 * test_run_script gives a short verdict and stops at the first stage that fails: parse, lint
 * errors, then evaluation. preview_run evaluates the statements one by one instead, so that it can
 * charge time and steps to source lines and keep every column for a bar-by-bar trace.
 * playground_evaluate only parses. Because the bars depend on nothing but the source, the same
 * text meets the same data each time.
 */
#include "korvane-app/scripts/script_test_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "korvane-app/scripts/script_lint.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::scripts {
namespace {

using script::Value;
using script::ValueKind;

constexpr std::size_t kTestRunBars = 200;

script::ScriptInputs inputs_of(const SyntheticBars& bars) {
  // The columns are passed by position, so their order here must follow the members of
  // ScriptInputs.
  return {bars.open, bars.high, bars.low, bars.close, bars.volume, bars.time};
}

std::string describe_output(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number:
      return "✓ output Number = " + number_text(v.as_number());
    case ValueKind::Series:
      return fmt::format("✓ output Series[len={}] range={}", v.as_series().size(), series_range_text(v.as_series()));
    case ValueKind::Bool:
      return fmt::format("✓ output Bool = {}", v.as_bool() ? "true" : "false");
    case ValueKind::BoolSeries: {
      const auto& b = v.as_bool_series();
      // True bars are counted as elements equal to 1.
      return fmt::format("✓ output BoolSeries[len={}] true={}", b.size(), std::count(b.begin(), b.end(), 1));
    }
    case ValueKind::String:
      return "✓ output Str = " + v.as_string();
    case ValueKind::Color:
      return "✓ output Color = …";
    case ValueKind::Record:
      return "✓ output Record = …";
  }
  return {};
}

std::string describe_plot(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number:
      return "Number=" + number_text(v.as_number());
    case ValueKind::Series: {
      const auto& s = v.as_series();
      // The share counts infinities as well as NaN: 50 such values in 200 bars show as nan%=25. An
      // empty series is given 100 outright, which avoids dividing by zero.
      const auto bad = std::count_if(s.begin(), s.end(), [](float x) { return !std::isfinite(x); });
      const double nan_pct = s.empty() ? 100.0 : 100.0 * static_cast<double>(bad) / static_cast<double>(s.size());
      return fmt::format("Series[len={}] range={} nan%={:.0f}", s.size(), series_range_text(s), nan_pct);
    }
    case ValueKind::Bool:
      return fmt::format("Bool={}", v.as_bool() ? "true" : "false");
    case ValueKind::BoolSeries:
      return fmt::format("BoolSeries[len={}]", v.as_bool_series().size());
    case ValueKind::Color:
      return "Color";
    case ValueKind::String:
      return "String";
    case ValueKind::Record:
      return "Record";
  }
  return {};
}

// A value at one bar, as the trace shows it.
std::string value_at_bar(const Value& v, std::size_t bar) {
  switch (v.kind()) {
    case ValueKind::Number:
      return number_text(v.as_number());
    case ValueKind::Series:
      return bar < v.as_series().size() ? number_text(v.as_series()[bar]) : std::string();
    case ValueKind::Bool:
      return v.as_bool() ? "true" : "false";
    case ValueKind::BoolSeries:
      return bar < v.as_bool_series().size() ? (v.as_bool_series()[bar] ? "true" : "false") : std::string();
    case ValueKind::String:
      return v.as_string();
    case ValueKind::Color:
      return "Color";
    case ValueKind::Record:
      return "Record";
  }
  return {};
}

std::vector<std::string> split_source_lines(std::string_view source) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets an empty last line through: "a\n" gives "a" and "", and an empty source gives one
  // empty line. This keeps line n of the source at index n - 1, which preview_run relies on, and
  // means the result is never empty.
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == source.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The seed is the plain sum of the bytes, so the order of characters does not matter: "ab" and
// "ba" both give 97 + 98 = 195. A sum of 0, as for an empty source, becomes 1.
std::uint64_t source_seed(std::string_view source) {
  std::uint64_t sum = 0;
  for (unsigned char c : source) sum += c;
  return sum == 0 ? 1 : sum;
}

SyntheticWalk::SyntheticWalk(std::string_view source) : state_(source_seed(source)) {}

SyntheticBar SyntheticWalk::next() {
  // A linear congruential step that wraps modulo 2^64 by unsigned arithmetic. The upper 32 bits
  // are used because the low bits of such a generator repeat with short periods.
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  const double u = static_cast<double>(static_cast<std::uint32_t>(state_ >> 32)) / 4294967295.0;
  // u lies in 0 to 1, so a bar moves the price by at most 0.75 either way; u = 0.75 moves it up by
  // 0.375.
  price_ = price_ + static_cast<float>(u - 0.5) * 1.5f;
  // The floor keeps the price positive on a long way down. The low needs its own floor below,
  // since it sits 0.5 under the price.
  price_ = std::max(price_, 0.01f);
  const float p = price_;
  // Open and close are the same price, and successive bars are 60,000 ms apart.
  return {1700000000000 + index_++ * 60000, p, p + 0.5f, std::max(p - 0.5f, 0.01f), p, 100.0f};
}

// Each step appends to all six columns, so they share one length and an index means the same bar
// in each.
SyntheticBars synthetic_bars(std::string_view source, std::size_t count) {
  SyntheticBars bars;
  for (auto* col : {&bars.open, &bars.high, &bars.low, &bars.close, &bars.volume}) col->reserve(count);
  bars.time.reserve(count);
  SyntheticWalk walk(source);
  for (std::size_t i = 0; i < count; ++i) {
    const SyntheticBar b = walk.next();
    bars.open.push_back(b.open);
    bars.high.push_back(b.high);
    bars.low.push_back(b.low);
    bars.close.push_back(b.close);
    bars.volume.push_back(b.volume);
    bars.time.push_back(b.time);
  }
  return bars;
}

std::string number_text(double value) {
  // NaN and the infinities are named here, so the formatter below receives only finite values.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return kit::format_f64_plain(value);
}

std::string series_range_text(std::span<const float> values) {
  std::optional<float> lo, hi, last;
  for (float v : values) {
    // Non-finite values are skipped, so `last` is the last finite value, not necessarily the last
    // element: 1, NaN, 3, NaN gives "[1.0000..3.0000] last=3.0000". A series with no finite value
    // has no range at all.
    if (!std::isfinite(v)) continue;
    lo = lo ? std::min(*lo, v) : v;
    hi = hi ? std::max(*hi, v) : v;
    last = v;
  }
  if (!last) return "(all NaN)";
  return fmt::format("[{:.4f}..{:.4f}] last={:.4f}", *lo, *hi, *last);
}

std::string test_run_script(std::string_view source) {
  const script::SandboxLimits limits = script::sandbox_limits_from_env();
  // The parser gets the sandbox's own source cap, while the lint below uses its default limits.
  auto program = script::parse_program(source, limits.max_source_bytes);
  if (!program)
    return fmt::format("❌ parse error at line {}:{} — {}", program.error().span.line, program.error().span.col,
                       program.error().message);
  std::vector<std::string> errors;
  // Warnings are dropped here; only errors stop the run, and the message shows the first with a
  // count of the rest. preview_run logs both kinds.
  for (const Diagnostic& d : lint_program(*program, source.size()))
    if (d.severity == Severity::Error) errors.push_back(fmt::format("[{}] {}", d.code, d.message));
  if (!errors.empty())
    return errors.size() == 1 ? "❌ " + errors.front()
                              : fmt::format("❌ {} (+{} more)", errors.front(), errors.size() - 1);

  const SyntheticBars bars = synthetic_bars(source, kTestRunBars);
  // The cancel flag is created for this call and not kept, so nothing here can raise it later; the
  // limits are what bound the run.
  script::EvalCounter counter = script::sandbox_run_start(limits, script::make_cancel_flag());
  auto run = script::run_script_program(*program, inputs_of(bars), counter);
  if (!run)
    return fmt::format("❌ eval error at line {}:{} — {}", run.error().span.line, run.error().span.col,
                       run.error().message);
  // An output takes precedence: when a script has both, its plots are not mentioned.
  if (run->output) return describe_output(*run->output);
  if (!run->plots.empty()) {
    std::string text = fmt::format("✓ {} plot(s):", run->plots.size());
    for (std::size_t i = 0; i < run->plots.size(); ++i)
      text += fmt::format("\n  {}. {}", i + 1, describe_plot(run->plots[i].value));
    return text;
  }
  return "⚠ script ran but produced no plots and no output — add at least one `plot(...)` or `output ...` statement";
}

std::string playground_evaluate(std::string_view input) {
  auto program = script::parse_program(input);
  if (!program)
    return fmt::format("parse error at {}:{} — {}", program.error().span.line, program.error().span.col,
                       program.error().message);
  return fmt::format("parsed OK · {} statement(s)", program->stmts.size());
}

PreviewRecord preview_run(std::string_view source, std::int64_t now_ms) {
  PreviewRecord rec;
  rec.lines = split_source_lines(source);
  // The per-line arrays are sized before parsing, so even a record that ends at a parse error has
  // one zero entry for every line.
  rec.line_time_us.assign(rec.lines.size(), 0);
  rec.line_steps.assign(rec.lines.size(), 0);
  // All entries carry the caller's now_ms, so their order in the log, not their time, tells what
  // came first.
  auto log = [&](LogLevel level, std::string message) { rec.log.push_back({std::move(message), now_ms, level}); };

  auto program = script::parse_program(source);
  if (!program) {
    log(LogLevel::Error, fmt::format("parse error at line {}:{} — {}", program.error().span.line,
                                     program.error().span.col, program.error().message));
    return rec;
  }
  // Lint errors are logged but do not stop the preview. A script with an unknown name still runs
  // until a statement fails, so the lines before it get their figures.
  for (const Diagnostic& d : lint_program(*program, source.size()))
    log(d.severity == Severity::Error ? LogLevel::Error : LogLevel::Warn, fmt::format("[{}] {}", d.code, d.message));

  const SyntheticBars bars = synthetic_bars(source, kTestRunBars);
  const script::ScriptInputs inputs = inputs_of(bars);
  script::EvalCounter counter =
      script::sandbox_run_start(script::sandbox_limits_from_env(), script::make_cancel_flag());
  // Bindings build up here as statements run, so a statement sees only the `let` names above it.
  script::Env env;
  // Columns of the trace: bindings, plots and the output, in statement order.
  std::vector<std::pair<std::string, Value>> columns;
  std::size_t plot_number = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const script::Stmt& stmt : program->stmts) {
    // A statement without a line of its own takes that of its value. If that is not a valid line
    // either, the cost goes to the first line rather than out of bounds.
    const std::uint32_t line = stmt.span.line != 0 ? stmt.span.line : stmt.value.span.line;
    const std::size_t at = line >= 1 && line <= rec.lines.size() ? line - 1 : 0;
    // Read before check_step, so any steps that call counts belong to this statement.
    const std::uint64_t steps_before = counter.steps.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<script::RuntimeError> failure;
    if (auto stop = script::check_step(counter)) {
      failure = script::stop_error(*stop, script::Span{});
    } else if (stmt.kind == script::StmtKind::Let && env.contains(stmt.name)) {
      failure = script::RuntimeError{fmt::format("'{}' is already bound", stmt.name), stmt.span};
    } else if (auto value = script::eval_expr(stmt.value, inputs, env, counter); !value) {
      failure = std::move(value.error());
    } else {
      switch (stmt.kind) {
        case script::StmtKind::Let:
          // The column takes a copy because the value itself is moved into the environment on the
          // next line; swapping the two would record a moved-from value.
          columns.emplace_back(stmt.name, *value);
          env.bind(stmt.name, std::move(*value));
          break;
        case script::StmtKind::Plot: {
          // The number advances for titled plots too: an untitled plot after a titled one is "plot
          // 2". Only a literal string title replaces the name, and the last one given wins.
          std::string name = fmt::format("plot {}", ++plot_number);
          for (const script::PlotOption& o : stmt.options)
            if (o.name == "title" && o.value.kind == script::ExprKind::Str) name = o.value.text;
          columns.emplace_back(std::move(name), std::move(*value));
          break;
        }
        case script::StmtKind::Output:
          columns.emplace_back("output", std::move(*value));
          break;
        case script::StmtKind::ExprStmt:
          break;
      }
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    if (!rec.lines.empty()) {
      // Added rather than assigned, since several statements can share a line. This comes before
      // the failure check so that the failing statement's cost is counted as well.
      rec.line_time_us[at] += static_cast<std::uint64_t>(us.count());
      rec.line_steps[at] += counter.steps.load() - steps_before;
    }
    if (failure) {
      log(LogLevel::Error,
          fmt::format("eval error at line {}:{} — {}", failure->span.line, failure->span.col, failure->message));
      // A failed run keeps its log, line figures and step total, but the trace stays empty because
      // it is built only after the last statement.
      rec.total_steps = counter.steps.load();
      return rec;
    }
  }
  // Set before the log entry below, which prints it.
  rec.total_steps = counter.steps.load();
  const auto total_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  log(LogLevel::Info, fmt::format("preview ran {} statement(s) over {} bars in {} steps ({} µs)", program->stmts.size(),
                                  bars.size(), rec.total_steps, total_us));
  rec.trace.reserve(bars.size());
  for (std::size_t bar = 0; bar < bars.size(); ++bar) {
    TraceRow row;
    row.bar = bar;
    row.values.reserve(columns.size());
    // Each row repeats the column names in the same order, so all rows have the same width, and a
    // script with no columns gives rows without values.
    for (const auto& [name, value] : columns) row.values.emplace_back(name, value_at_bar(value, bar));
    rec.trace.push_back(std::move(row));
  }
  return rec;
}

}  // namespace korvane::scripts
