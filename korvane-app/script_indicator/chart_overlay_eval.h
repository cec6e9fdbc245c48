#pragma once
// Pinned indicator scripts turned into drawable lines: one evaluation over a chart's real
// price columns, where its lines belong (price scale or a sub-pane of their own), and a
// per-chart cache that runs each script off the GUI thread and keeps its last result until
// the script, its limits or the series change.
#include <array>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-script/src/eval/sandbox.h"

namespace korvane::app {

struct OverlayLine {
  std::vector<float> values;  // one per bar, oldest first; NaN are gaps
  std::optional<std::array<std::uint8_t, 3>> color;
  float width = 1.6f;  // 0.5 .. 6.0
};

struct OverlayEvalResult {
  std::vector<OverlayLine> lines;
  std::optional<std::string> error;  // set: no lines
};

// The named colours a plot's `color` option may give (ASCII case ignored).
std::optional<std::array<std::uint8_t, 3>> overlay_color_by_name(std::string_view name);

// Parses and runs `source` over the series' own columns (open, high, low, close, volume and
// bar times) under `limits`; `cancel` stops a run early.
OverlayEvalResult eval_chart_overlay(std::string_view source, const market::CandleSeries& series,
                                     const script::SandboxLimits& limits = script::relaxed_limits(),
                                     script::CancelFlag cancel = nullptr);

bool is_oscillator_overlay_expr(const CustomIndicatorEntry& entry);

// Palette index of an entry's first uncoloured line: h = h * 33 + byte over `key`, mod 8.
std::uint32_t overlay_palette_base(std::string_view key);
std::array<std::uint8_t, 3> overlay_palette_color(std::uint32_t index);

// One chart's results of its pinned scripts. poll() is called once a frame on the GUI thread:
// it hands finished runs in, starts a run for every entry whose key changed (one run per entry
// at a time) and returns at once; results() are the last finished ones.
class CustomOverlayCache {
 public:
  explicit CustomOverlayCache(script::SandboxLimits limits = script::relaxed_limits());
  ~CustomOverlayCache();
  CustomOverlayCache(const CustomOverlayCache&) = delete;
  CustomOverlayCache& operator=(const CustomOverlayCache&) = delete;

  void poll(const std::vector<CustomIndicatorEntry>& entries, std::shared_ptr<const market::CandleSeries> series);
  // The finished result of an entry, none before its first run ends.
  const OverlayEvalResult* result(const std::string& id) const;
  bool running(const std::string& id) const;
  // Blocks until every run in flight has finished (tests and shutdown).
  void wait_idle();
  std::uint64_t runs_started() const { return runs_started_; }

 private:
  struct RunKey {
    std::uint64_t source_hash = 0, bars = 0, change_count = 0, revision = 0;
    std::int64_t last_time = 0;
    friend bool operator==(const RunKey&, const RunKey&) = default;
  };
  struct Slot {
    std::optional<RunKey> done_key;
    std::shared_ptr<const OverlayEvalResult> result;
    std::optional<RunKey> running_key;
    std::future<OverlayEvalResult> job;
    script::CancelFlag cancel;
  };
  static RunKey key_of(const CustomIndicatorEntry& e, const market::CandleSeries& s);
  void collect(Slot& slot);

  script::SandboxLimits limits_;
  std::map<std::string, Slot> slots_;
  std::uint64_t runs_started_ = 0;
};

}  // namespace korvane::app
