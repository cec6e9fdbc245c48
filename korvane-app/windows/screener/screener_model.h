#pragma once
// The screener's model: nine metrics, filter conditions and the rule a row passes by, result
// rows and the shared records a scan writes, the display rows, their order, the table's
// columns, the credit estimate and the CSV text of the results.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/state/sections.h"
#include "korvane-app/windows/screener/screener_universe.h"
#include "korvane-core/feed/feed.h"

namespace korvane::windows {

enum class Metric : std::uint8_t {
  Price,
  MarketCap,
  PERatio,
  Volume,
  RelativeVolume,
  PercentChange,
  GapPercent,
  Rsi14,
  DistanceFromMa50,
};
inline constexpr std::size_t kMetricCount = 9;

// The stored name ("PERatio"), the window's label ("P/E").
std::string_view metric_name(Metric m);
std::optional<Metric> metric_from_name(std::string_view name);
std::string_view metric_label(Metric m);
// The threshold a newly chosen metric or "between" starts from.
double metric_default_threshold(Metric m);
// The range a filter field accepts for the metric (typed values are clamped into it).
std::pair<double, double> metric_bounds(Metric m);
// The display text of a value ("$3.50T", "1.2M", "+1.23%", "1.50×").
std::string format_metric_value(Metric m, double x);

using FilterOp = state::FilterOp;

struct ScreenerCondition {
  Metric metric = Metric::PercentChange;
  FilterOp op{FilterOp::Kind::GreaterThan, 2.0, 0.0};
  bool enabled = true;
  friend bool operator==(const ScreenerCondition&, const ScreenerCondition&) = default;
};

// A set of metrics, bit i for Metric i.
using MetricSet = std::uint16_t;
constexpr MetricSet metric_bit(Metric m) { return static_cast<MetricSet>(1u << static_cast<unsigned>(m)); }

struct ScreenerRow {
  std::array<std::optional<double>, kMetricCount> values{};
  std::uint8_t sector = kNoSector;
  std::optional<double>& operator[](Metric m) { return values[static_cast<std::size_t>(m)]; }
  const std::optional<double>& operator[](Metric m) const { return values[static_cast<std::size_t>(m)]; }
  friend bool operator==(const ScreenerRow&, const ScreenerRow&) = default;
};

// Whether the row passes every enabled condition whose metric is not in `skip`.
bool row_passes(const ScreenerRow& row, std::span<const ScreenerCondition> conditions, MetricSet skip = 0);

// What a scan that ran to its end reports; its progress and failure go through its job.
struct ScreenerScanEnd {
  std::chrono::steady_clock::time_point finished_at;
  std::uint32_t credits = 0;
};

struct PeCacheEntry {
  std::optional<double> pe;
  std::chrono::steady_clock::time_point fetched_at;
};

// Ordered by symbol, so an export lists the symbols in a stable order.
using ScreenerResults = std::map<std::string, ScreenerRow, std::less<>>;
using PeCache = std::map<std::string, PeCacheEntry>;

// The scan's results behind their lock, with a count of the writes: the window rebuilds its
// rows only after a write.
class ScreenerResultsBox {
 public:
  // fn(const ScreenerResults&) under the lock.
  template <class F>
  auto read(F&& fn) const {
    std::lock_guard lk(mu_);
    return std::forward<F>(fn)(value_);
  }
  // fn(const ScreenerResults&, writes so far) under the lock.
  template <class F>
  auto read_counted(F&& fn) const {
    std::lock_guard lk(mu_);
    return std::forward<F>(fn)(value_, writes_);
  }
  // fn(ScreenerResults&) under the lock; counts as a write.
  template <class F>
  auto write(F&& fn) {
    std::lock_guard lk(mu_);
    ++writes_;
    return std::forward<F>(fn)(value_);
  }
  ScreenerResults get() const {
    return read([](const ScreenerResults& r) { return r; });
  }
  void set(ScreenerResults v) {
    write([&](ScreenerResults& r) { r = std::move(v); });
  }

 private:
  mutable std::mutex mu_;
  ScreenerResults value_;
  std::uint64_t writes_ = 0;
};

// The records a scan writes and the window reads, each behind its own lock.
struct ScreenerShared {
  std::shared_ptr<ScreenerResultsBox> results = std::make_shared<ScreenerResultsBox>();
  feed::SharedLocked<PeCache> pe_cache = feed::make_locked<PeCache>();
};

struct ScreenerDisplayRow {
  std::string_view ticker;
  std::string_view name;
  ScreenerRow row;
};

// The universe entries whose row (an empty row when the map has none) passes, in table order.
std::vector<ScreenerDisplayRow> collect_screener_rows(std::span<const UniverseEntry> entries,
                                                      const ScreenerResults& results,
                                                      std::span<const ScreenerCondition> conditions);
// Stable sort by the metric; rows without a number stay below in table order either way.
void screener_row_order(std::vector<ScreenerDisplayRow>& rows, std::optional<Metric> sort_metric, bool sort_desc);
// The rows the window shows, kept between frames. A write of the results is read by one walk
// over the map in ticker order, and only the rows whose values it changed are filtered and
// placed again; the filter and the order are redone whole only when the conditions, the sort or
// the universe changed. A frame where nothing changed rebuilds nothing.
class ScreenerTable {
 public:
  // Brings the rows up to date; `writes` is the results' write count. True when anything was
  // rebuilt or the results were read again.
  bool update(std::span<const UniverseEntry> entries, const ScreenerResults& results, std::uint64_t writes,
              std::span<const ScreenerCondition> conditions, std::optional<Metric> sort_metric, bool sort_desc);
  // The entries passing every enabled condition, in display order (as collect_screener_rows and
  // screener_row_order give them).
  const std::vector<ScreenerDisplayRow>& rows() const { return rows_; }

 private:
  // Gives whether a changed row now passes where it failed or fails where it passed; with
  // `check_filter` false the caller filters every row again.
  bool read_results(const ScreenerResults& results, bool check_filter);
  void order_all(Metric m);
  void reorder_moved();
  void rebuild_rows();

  const UniverseEntry* entries_ = nullptr;
  std::size_t entry_count_ = 0;
  std::optional<std::uint64_t> writes_;
  // Every entry in the map's key order with its place in joined_ (which holds the row last read
  // for it): a write is read by walking both in step, front to back.
  struct Seen {
    std::string_view ticker;
    std::uint32_t at = 0;
    bool repeats = false;  // the same ticker as the entry before
  };
  std::vector<Seen> seen_;
  std::vector<ScreenerDisplayRow> joined_;  // every entry with its row, in table order
  std::vector<MetricSet> failing_;          // a metric of a condition joined_[i] fails; none: it passes
  std::vector<ScreenerCondition> conditions_;
  // The enabled conditions on each metric as one range: a value passes them all when it lies
  // above lo (or on it, unless strict) and below hi likewise. Metrics without one are not set.
  struct Range {
    double lo, hi;
    bool lo_strict, hi_strict;
  };
  std::array<Range, kMetricCount> ranges_{};
  MetricSet conditioned_ = 0;
  void set_ranges();
  // The lowest metric of `metrics` whose conditions the row fails, none when it passes them: for
  // the few metrics a write changed, cheaper than going through every condition.
  MetricSet failing_metric(const ScreenerRow& row, MetricSet metrics) const;
  std::optional<Metric> sort_metric_;
  bool sort_desc_ = false;
  bool shown_ = false;
  // Every joined row by (key, position) for `ascending_metric_`: the first `keyed_count_` have a
  // number, the rest keep table order. keys_[i] is joined_[i]'s key, NaN for none.
  std::optional<Metric> ascending_metric_;
  std::vector<double> keys_;
  std::vector<std::uint32_t> ascending_;
  std::size_t keyed_count_ = 0;
  // What the last read changed: rows with other values, and among them rows with another key.
  std::vector<std::uint32_t> changed_;
  std::vector<std::uint32_t> moved_;
  std::vector<std::uint32_t> scratch_;
  std::vector<std::uint8_t> marked_;
  std::vector<std::uint32_t> shown_at_;  // joined_[i]'s place in rows_, or none
  std::vector<ScreenerDisplayRow> rows_;
};

// Price, % Change, Volume, Market Cap, then each condition's metric not yet listed.
std::vector<Metric> screener_table_columns(std::span<const ScreenerCondition> conditions);
// 249 or 25, plus 100 for a daily-bar metric and 750 for P/E among the conditions.
std::uint32_t screener_credit_estimate(ScreenerUniverse universe, std::span<const ScreenerCondition> conditions);
// Whether some condition, enabled or not, uses a metric of the set.
bool conditions_use(std::span<const ScreenerCondition> conditions, MetricSet metrics);

// The CSV file: header, then one line per symbol of the results.
std::string screener_csv_text(const ScreenerResults& results);
// "korvane-screener_YYYYMMDD_HHMMSS.csv" for a UTC time in milliseconds.
std::string screener_csv_file_name(std::int64_t unix_ms);

// The live screener settings from their stored form and back. A condition naming an unknown
// metric is left out (its stored entry stays set aside by the reader).
struct ScreenerFilters {
  ScreenerUniverse universe = ScreenerUniverse::SP500Sample;
  std::vector<ScreenerCondition> conditions;
  std::optional<Metric> sort_metric;
  bool sort_desc = false;
  // Stored conditions this window cannot use (unreadable, or an unknown metric): written
  // back as they were, so editing the live filters never drops them.
  std::vector<state::SetAside> set_aside;
  friend bool operator==(const ScreenerFilters&, const ScreenerFilters&) = default;
};
ScreenerFilters screener_filters_from_state(const state::PersistedScreenerState& s);
state::PersistedScreenerState screener_filters_to_state(const ScreenerFilters& f);

}  // namespace korvane::windows
