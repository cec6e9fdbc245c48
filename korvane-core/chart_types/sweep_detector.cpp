#include "korvane-core/chart_types/sweep_detector.h"

#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

// The writer stores a non-finite threshold as null: it reads back as the default.
KORVANE_ROW_FIELDS(korvane::chart_types::SweepDetectorConfig, "SweepDetectorConfig") {
  using Threshold = NullAsDefault<double>;
  v(column("max_aggregate_window_ms"), row.max_aggregate_window_ms), v(column("min_levels"), row.min_levels),
      v(column("min_prints"), row.min_prints), v(column("small_notional"), row.small_notional, Threshold{}),
      v(column("medium_notional"), row.medium_notional, Threshold{}),
      v(column("large_notional"), row.large_notional, Threshold{}), v(column("history_cap"), row.history_cap);
}

namespace korvane::chart_types {

namespace {
// Whether p is a price the run has not had. NaN never equals itself, so each NaN counts as new,
// as an exact scan would.
bool note_price(SweepRun& r, double p) {
  if (p != p) return true;
  if (!r.prices.empty()) return r.prices.insert(p).second;
  for (std::uint32_t i = 0; i < r.first_count; ++i)
    if (r.first_prices[i] == p) return false;
  if (r.first_count < r.first_prices.size()) {
    r.first_prices[r.first_count++] = p;
    return true;
  }
  r.prices.insert(r.first_prices.begin(), r.first_prices.end());
  return r.prices.insert(p).second;
}

// A new run in the place of the last one: trades of alternating sides open one per trade.
void open_run(std::optional<SweepRun>& run, std::int64_t t, double p, double s, std::uint8_t side) {
  SweepRun& r = run ? *run : run.emplace();
  r.first_count = 0;
  if (!r.prices.empty()) r.prices.clear();
  note_price(r, p);
  r.distinct = 1;
  r.start_ms = t;
  r.last_ms = t;
  r.volume = s;
  r.notional = p * s;
  r.prints = 1;
  r.side = side;
}
}  // namespace

SweepDetector sweep_detector_new(const SweepDetectorConfig& config) {
  SweepDetector d;
  d.config = config;
  return d;
}

std::optional<SweepEvent> sweep_detector_on_trade(SweepDetector& d, std::int64_t t, double p, double s,
                                                  std::uint8_t side) {
  if (!d.run) {
    open_run(d.run, t, p, s, side);
    return std::nullopt;
  }
  SweepRun& r = *d.run;
  // Signed gap: a trade stamped before the last one still extends the run.
  if (r.side == side && t - r.last_ms <= d.config.max_aggregate_window_ms) {
    r.last_ms = t;
    r.volume += s;
    r.notional += p * s;
    r.prints += 1;
    if (note_price(r, p)) ++r.distinct;
    return std::nullopt;
  }
  std::optional<SweepEvent> made;
  const SweepDetectorConfig& c = d.config;
  if (!(r.distinct < c.min_levels || r.prints < c.min_prints || r.notional < c.small_notional)) {
    SweepEvent e;
    e.start_ms = r.start_ms;
    e.end_ms = r.last_ms;
    e.volume = r.volume;
    e.notional = r.notional;
    e.levels = r.distinct;
    e.prints = r.prints;
    e.grade = r.notional < c.medium_notional ? 0 : (r.notional < c.large_notional ? 1 : 2);
    e.side = r.side;
    if (d.events.size() >= c.history_cap && !d.events.empty()) d.events.pop_back();
    d.events.push_front(e);
    made = e;
  }
  open_run(d.run, t, p, s, side);
  return made;
}

kit::JsonValue sweep_detector_config_to_value(const SweepDetectorConfig& c) { return kit::write_row(c); }

std::expected<SweepDetectorConfig, kit::JsonError> read_sweep_detector_config(const kit::JsonValue& v,
                                                                              kit::JsonSource src) {
  return kit::read_record<SweepDetectorConfig>(v, src);
}

}  // namespace korvane::chart_types
