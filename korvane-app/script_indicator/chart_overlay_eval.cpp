/*
 * Turns an indicator script's text into line values for a chart and keeps the latest result for
 * each pinned script. eval_chart_overlay parses, runs and converts in one blocking call, and
 * CustomOverlayCache::poll runs it in at most one background task per script id. A poll first
 * drops the slots of unpinned scripts, then collects finished tasks and starts new ones where the
 * script or series differs from the last finished run. The slots have no lock: tasks work on their
 * own copies and answer through a future, so the cache's methods belong on one thread.
 */
#include "korvane-app/script_indicator/chart_overlay_eval.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-script/src/eval/evaluator.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::app {

namespace {

constexpr std::string_view kNoRenderableSeries =
    "script evaluated but produced no renderable Series — every `plot(...)` must take a Series or Number expression";

struct NamedOverlayColor {
  std::string_view name;
  std::array<std::uint8_t, 3> rgb;
};
// Names are stored in lower case because overlay_color_by_name lowers the request before it
// compares.
constexpr std::array<NamedOverlayColor, 16> kOverlayColors{{
    {"red", {240, 90, 90}},
    {"blue", {100, 160, 255}},
    {"cyan", {120, 230, 230}},
    {"pink", {240, 130, 220}},
    {"gray", {170, 175, 185}},
    {"grey", {170, 175, 185}},
    {"teal", {90, 210, 200}},
    {"green", {90, 220, 130}},
    {"white", {235, 240, 250}},
    {"black", {30, 32, 40}},
    {"coral", {255, 140, 130}},
    {"yellow", {255, 220, 90}},
    {"orange", {255, 170, 80}},
    {"purple", {180, 130, 255}},
    {"magenta", {240, 130, 220}},
    {"lavender", {200, 180, 240}},
}};
constexpr std::array<std::array<std::uint8_t, 3>, 8> kOverlayPalette{{
    {255, 175, 75},
    {120, 200, 255},
    {180, 255, 140},
    {255, 130, 200},
    {220, 180, 255},
    {255, 240, 120},
    {255, 110, 110},
    {120, 255, 220},
}};
// The opening parenthesis keeps a bare word, such as rsi inside a variable name, from matching.
constexpr std::array<std::string_view, 20> kOscillatorMarkers{
    "rsi(",  "stoch(",    "stoch_rsi(", "macd(",       "ppo(",   "cci(",          "roc(",
    "mfi(",  "cmf(",      "cmo(",       "williams_r(", "atr(",   "obv(",          "ad_line(",
    "rvol(", "hist_vol(", "adx(",       "dmi(",        "aroon(", "parabolic_sar("};

// A Number becomes a flat line, so 70 over 3 bars gives 70, 70, 70. A Series keeps its own length;
// other kinds give nothing and the caller skips them.
std::optional<std::vector<float>> overlay_value_to_series(const script::Value& v, std::size_t n) {
  switch (v.kind()) {
    case script::ValueKind::Number:
      return std::vector<float>(n, static_cast<float>(v.as_number()));
    case script::ValueKind::Series:
      return v.as_series();
    default:
      return std::nullopt;
  }
}

const script::PlotOption* first_option(const std::vector<script::PlotOption>& options, std::string_view name) {
  for (const auto& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

OverlayLine plot_line(const script::PlotOutput& plot, std::vector<float> values) {
  OverlayLine line;
  line.values = std::move(values);
  if (const auto* c = first_option(plot.options, "color"); c && c->value.kind == script::ExprKind::Str)
    line.color = overlay_color_by_name(c->value.text);
  if (const auto* w = first_option(plot.options, "width"); w && w->value.kind == script::ExprKind::Number) {
    const float x = static_cast<float>(w->value.number);
    // A width of 0.2 becomes 0.5 and 9 becomes 6; zero, negative and non-finite widths keep the
    // line's default.
    if (std::isfinite(x) && x > 0.0f) line.width = std::clamp(x, 0.5f, 6.0f);
  }
  return line;
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> overlay_color_by_name(std::string_view name) {
  const std::string lower = kit::ascii_lower(name);
  for (const auto& c : kOverlayColors)
    if (c.name == lower) return c.rgb;
  return std::nullopt;
}

OverlayEvalResult eval_chart_overlay(std::string_view source, const market::CandleSeries& series,
                                     const script::SandboxLimits& limits, script::CancelFlag cancel) {
  OverlayEvalResult out;
  // Parsing comes before the empty-series check, so a syntax error is reported even for a chart
  // without bars; a valid script then returns neither lines nor an error.
  auto program = script::parse_program(source, limits.max_source_bytes);
  if (!program) {
    const auto& e = program.error();
    kit::logger("korvane_app::chart_overlays")
        ->warn("overlay parse failed: {} at {}:{}", e.message, e.span.line, e.span.col);
    out.error = fmt::format("parse error at line {}:{} — {}", e.span.line, e.span.col, e.message);
    return out;
  }
  const std::size_t n = series.close.size();
  if (n == 0) return out;
  // The chart's own columns: range, volume and time built-ins see what the chart shows.
  const script::ScriptInputs inputs{series.open, series.high, series.low, series.close, series.volume, series.time};
  auto run = script::run_script_program_relaxed(*program, inputs, limits, std::move(cancel));
  if (!run) {
    const auto& e = run.error();
    kit::logger("korvane_app::chart_overlays")
        ->warn("overlay eval failed: {} at {}:{}", e.message, e.span.line, e.span.col);
    out.error = fmt::format("eval error at line {}:{} — {}", e.span.line, e.span.col, e.message);
    return out;
  }
  // The output counts only when the script has no plots at all. If there are plots but none
  // converts, the output is not tried and the error below is set.
  if (!run->plots.empty()) {
    for (const auto& plot : run->plots)
      if (auto values = overlay_value_to_series(plot.value, n))
        out.lines.push_back(plot_line(plot, std::move(*values)));
  } else if (run->output) {
    if (auto values = overlay_value_to_series(*run->output, n)) out.lines.push_back(OverlayLine{std::move(*values)});
  }
  if (out.lines.empty()) out.error = std::string(kNoRenderableSeries);
  return out;
}

bool is_oscillator_overlay_expr(const CustomIndicatorEntry& entry) {
  const std::string lower = kit::to_lower(entry.source);
  for (std::string_view m : kOscillatorMarkers)
    if (lower.find(m) != std::string::npos) return true;
  return false;
}

// 33 leaves 1 when divided by 8 and the 32-bit wrap keeps the remainder, so the index equals the
// byte sum modulo 8: "ab" is 97 * 33 + 98 = 3299, which gives 3, as does 97 + 98 = 195.
std::uint32_t overlay_palette_base(std::string_view key) {
  std::uint32_t h = 0;
  for (unsigned char c : key) h = h * 33u + c;
  return h % 8u;
}

std::array<std::uint8_t, 3> overlay_palette_color(std::uint32_t index) { return kOverlayPalette[index % 8u]; }

CustomOverlayCache::CustomOverlayCache(script::SandboxLimits limits) : limits_(limits) {}

CustomOverlayCache::~CustomOverlayCache() {
  // Raising all flags before the first wait lets the runs wind down together.
  for (auto& [id, slot] : slots_)
    if (slot.cancel) slot.cancel->store(true);
  wait_idle();
}

CustomOverlayCache::RunKey CustomOverlayCache::key_of(const CustomIndicatorEntry& e, const market::CandleSeries& s) {
  RunKey k;
  k.source_hash = std::hash<std::string>{}(e.source);
  k.bars = s.close.size();
  k.change_count = s.change_count;
  k.revision = s.revision;
  k.last_time = s.time.empty() ? 0 : s.time.back();
  return k;
}

void CustomOverlayCache::collect(Slot& slot) {
  // The zero wait only asks whether the task has ended. After get() the future is invalid, so a
  // repeated call returns here.
  if (!slot.job.valid() || slot.job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  slot.result = std::make_shared<const OverlayEvalResult>(slot.job.get());
  // This is the key the run started with, not the series' present one, which lets poll see that
  // bars arrived meanwhile.
  slot.done_key = slot.running_key;
  slot.running_key.reset();
  slot.cancel.reset();
}

void CustomOverlayCache::poll(const std::vector<CustomIndicatorEntry>& entries,
                              std::shared_ptr<const market::CandleSeries> series) {
  // Unpinned scripts: stop their runs and forget them.
  for (auto it = slots_.begin(); it != slots_.end();) {
    const bool pinned = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == it->first; });
    if (pinned) {
      ++it;
      continue;
    }
    if (it->second.cancel) it->second.cancel->store(true);
    // The flag goes up before this wait, which then lasts only until the run notices it.
    if (it->second.job.valid()) it->second.job.wait();
    it = slots_.erase(it);
  }
  if (!series) return;
  for (const auto& e : entries) {
    Slot& slot = slots_[e.id];
    collect(slot);
    const RunKey key = key_of(e, *series);
    // A run in flight is left to finish even if the key has moved on. If a run over 500 bars ends
    // when the chart has 501, its result is shown and the next run starts in the same poll. A
    // failed run also sets done_key, so it is not retried until the key changes.
    if (slot.running_key || slot.done_key == key) continue;
    slot.running_key = key;
    slot.cancel = script::make_cancel_flag();
    ++runs_started_;
    // launch::async is required: a deferred task would never report ready to the zero wait in
    // collect. The captured copies keep the source and the series alive for the task.
    slot.job = std::async(std::launch::async, [source = e.source, series, limits = limits_, cancel = slot.cancel] {
      return eval_chart_overlay(source, *series, limits, cancel);
    });
  }
}

// The pointer is good only until a later poll or wait_idle replaces the result or drops the slot,
// so do not keep it across frames.
const OverlayEvalResult* CustomOverlayCache::result(const std::string& id) const {
  auto it = slots_.find(id);
  return it == slots_.end() || !it->second.result ? nullptr : it->second.result.get();
}

bool CustomOverlayCache::running(const std::string& id) const {
  auto it = slots_.find(id);
  return it != slots_.end() && it->second.running_key.has_value();
}

void CustomOverlayCache::wait_idle() {
  for (auto& [id, slot] : slots_) {
    if (slot.job.valid()) slot.job.wait();
    collect(slot);
  }
}

}  // namespace korvane::app
