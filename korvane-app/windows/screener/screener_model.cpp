#include "korvane-app/windows/screener/screener_model.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace korvane::windows {

namespace {

struct ScreenerMetricRow {
  std::string_view name;
  std::string_view label;
  double default_threshold;
  double lo, hi;
};

constexpr std::array<ScreenerMetricRow, kMetricCount> kScreenerMetrics{{
    {"Price", "Price", 100, 0, 1e9},
    {"MarketCap", "Market Cap ($B)", 100, 0, 1e6},
    {"PERatio", "P/E", 25, -1e6, 1e6},
    {"Volume", "Volume", 1000000, 0, 1e15},
    {"RelativeVolume",
     "Rel. Vol (\xC3\x97"
     "20d)",
     1.5, 0, 1e4},
    {"PercentChange", "% Change", 2, -100, 1e6},
    {"GapPercent", "Gap %", 1, -100, 1e6},
    {"Rsi14", "RSI(14)", 30, 0, 100},
    {"DistanceFromMa50", "Dist. from 50-MA %", -5, -100, 1e6},
}};

const ScreenerMetricRow& screener_metric_row(Metric m) { return kScreenerMetrics[static_cast<std::size_t>(m)]; }

std::optional<std::string> screener_non_finite(double x) {
  if (std::isnan(x)) return std::string("NaN");
  if (std::isinf(x)) return std::string(x > 0 ? "inf" : "-inf");
  return std::nullopt;
}

// A usable number of the row for sorting: present and not NaN.
std::optional<double> screener_sort_key(const ScreenerRow& r, Metric m) {
  const auto& v = r[m];
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

void screener_csv_field(std::string& out, const std::optional<double>& v, int decimals) {
  out += ',';
  if (!v) return;
  if (auto t = screener_non_finite(*v)) {
    out += *t;
    return;
  }
  out += fmt::format("{:.{}f}", *v, decimals);
}

}  // namespace

std::string_view metric_name(Metric m) { return screener_metric_row(m).name; }
std::string_view metric_label(Metric m) { return screener_metric_row(m).label; }
double metric_default_threshold(Metric m) { return screener_metric_row(m).default_threshold; }
std::pair<double, double> metric_bounds(Metric m) { return {screener_metric_row(m).lo, screener_metric_row(m).hi}; }

std::optional<Metric> metric_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kMetricCount; ++i)
    if (kScreenerMetrics[i].name == name) return static_cast<Metric>(i);
  return std::nullopt;
}

std::string format_metric_value(Metric m, double x) {
  const bool signed_percent = m == Metric::PercentChange || m == Metric::GapPercent || m == Metric::DistanceFromMa50;
  // A signed percentage keeps its sign and percent sign when infinite: "+inf%".
  if (signed_percent && std::isinf(x)) return x > 0 ? "+inf%" : "-inf%";
  if (auto t = screener_non_finite(x)) return *t;
  switch (m) {
    case Metric::Price:
      return fmt::format("{:.2f}", x);
    case Metric::MarketCap:
      if (x >= 1000) return fmt::format("${:.2f}T", x / 1000);
      if (x >= 1) return fmt::format("${:.0f}B", x);
      return fmt::format("${:.0f}M", x * 1000);
    case Metric::PERatio:
    case Metric::Rsi14:
      return fmt::format("{:.1f}", x);
    case Metric::Volume:
      if (x >= 1e9) return fmt::format("{:.2f}B", x / 1e9);
      if (x >= 1e6) return fmt::format("{:.1f}M", x / 1e6);
      if (x >= 1000) return fmt::format("{:.0f}K", x / 1000);
      return fmt::format("{:.0f}", x);
    case Metric::RelativeVolume:
      return fmt::format("{:.2f}\xC3\x97", x);
    case Metric::PercentChange:
    case Metric::GapPercent:
    case Metric::DistanceFromMa50:
      return fmt::format("{}{:.2f}%", x >= 0 ? "+" : "-", std::abs(x));
  }
  return {};
}

bool filter_op_passes(const FilterOp& op, double v) {
  switch (op.kind) {
    case FilterOp::Kind::GreaterThan:
      return v > op.a;
    case FilterOp::Kind::LessThan:
      return v < op.a;
    case FilterOp::Kind::Between: {
      const bool a_nan = std::isnan(op.a), b_nan = std::isnan(op.b);
      if (a_nan && b_nan) return false;
      const double a = a_nan ? op.b : op.a, b = b_nan ? op.a : op.b;
      return std::min(a, b) <= v && v <= std::max(a, b);
    }
  }
  return false;
}

bool row_passes(const ScreenerRow& row, std::span<const ScreenerCondition> conditions, MetricSet skip) {
  for (const ScreenerCondition& c : conditions) {
    if (!c.enabled || (skip & metric_bit(c.metric))) continue;
    const auto& v = row[c.metric];
    if (!v || !filter_op_passes(c.op, *v)) return false;
  }
  return true;
}

namespace {

// Positions into `rows` of the `picked` ones in display order: by the metric, ties and rows
// without a number in their given order, the latter below.
void screener_order_positions(std::span<const ScreenerDisplayRow> rows, std::vector<std::uint32_t>& picked, Metric m,
                              bool sort_desc) {
  // The key is taken once per row; a (key, position) order equals a stable sort by key.
  std::vector<std::pair<double, std::uint32_t>> keyed;
  keyed.reserve(picked.size());
  std::size_t unkeyed = 0;
  for (std::uint32_t i : picked) {
    if (auto k = screener_sort_key(rows[i].row, m))
      keyed.emplace_back(*k, i);
    else
      picked[unkeyed++] = i;
  }
  std::sort(keyed.begin(), keyed.end(), [sort_desc](const auto& x, const auto& y) {
    if (x.first != y.first) return sort_desc ? x.first > y.first : x.first < y.first;
    return x.second < y.second;
  });
  // Unkeyed rows move behind the keyed ones, keeping their order.
  std::move_backward(picked.begin(), picked.begin() + static_cast<std::ptrdiff_t>(unkeyed), picked.end());
  for (std::size_t k = 0; k < keyed.size(); ++k) picked[k] = keyed[k].second;
}

std::vector<ScreenerDisplayRow> screener_rows_at(std::span<const ScreenerDisplayRow> rows,
                                                 std::span<const std::uint32_t> picked) {
  std::vector<ScreenerDisplayRow> out;
  out.reserve(picked.size());
  for (std::uint32_t i : picked) out.push_back(rows[i]);
  return out;
}

}  // namespace

std::vector<ScreenerDisplayRow> collect_screener_rows(std::span<const UniverseEntry> entries,
                                                      const ScreenerResults& results,
                                                      std::span<const ScreenerCondition> conditions) {
  std::vector<ScreenerDisplayRow> out;
  out.reserve(entries.size());
  const ScreenerRow empty;
  for (const UniverseEntry& e : entries) {
    auto it = results.find(e.ticker);
    const ScreenerRow& row = it == results.end() ? empty : it->second;
    if (row_passes(row, conditions)) out.push_back({e.ticker, e.name, row});
  }
  return out;
}

void screener_row_order(std::vector<ScreenerDisplayRow>& rows, std::optional<Metric> sort_metric, bool sort_desc) {
  if (!sort_metric) return;
  std::vector<std::uint32_t> picked(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) picked[i] = static_cast<std::uint32_t>(i);
  screener_order_positions(rows, picked, *sort_metric, sort_desc);
  rows = screener_rows_at(rows, picked);
}

bool ScreenerTable::update(std::span<const UniverseEntry> entries, const ScreenerResults& results, std::uint64_t writes,
                           std::span<const ScreenerCondition> conditions, std::optional<Metric> sort_metric,
                           bool sort_desc) {
  const bool rejoin = writes_ != writes || entries_ != entries.data() || entry_count_ != entries.size();
  if (rejoin) {
    writes_ = writes;
    entries_ = entries.data();
    entry_count_ = entries.size();
    joined_ = collect_screener_rows(entries, results, {});
    ascending_metric_.reset();
  }
  const bool same_filter = std::equal(conditions.begin(), conditions.end(), conditions_.begin(), conditions_.end());
  if (!rejoin && shown_ && same_filter && sort_metric_ == sort_metric && sort_desc_ == sort_desc) return false;
  if (!same_filter) conditions_.assign(conditions.begin(), conditions.end());
  sort_metric_ = sort_metric;
  sort_desc_ = sort_desc;
  shown_ = true;
  // Filled in place: the kept capacity spares a fresh block (and its page faults) per change.
  rows_.clear();
  const auto pick = [&](std::uint32_t i) {
    if (row_passes(joined_[i].row, conditions_)) rows_.push_back(joined_[i]);
  };
  if (!sort_metric) {
    for (std::size_t i = 0; i < joined_.size(); ++i) pick(static_cast<std::uint32_t>(i));
    return true;
  }
  // Every row's place is kept per metric, so an edited filter or a flipped direction only walks
  // it: (key, position) is a total order, so the rows passing the filter come out in the order
  // sorting them alone would give.
  if (ascending_metric_ != sort_metric) {
    ascending_.resize(joined_.size());
    for (std::size_t i = 0; i < joined_.size(); ++i) ascending_[i] = static_cast<std::uint32_t>(i);
    screener_order_positions(joined_, ascending_, *sort_metric, false);
    keyed_count_ = 0;
    while (keyed_count_ < ascending_.size() && screener_sort_key(joined_[ascending_[keyed_count_]].row, *sort_metric))
      ++keyed_count_;
    ascending_metric_ = sort_metric;
  }
  if (!sort_desc) {
    for (std::size_t k = 0; k < keyed_count_; ++k) pick(ascending_[k]);
  } else {
    // High to low with equal keys still in table order: the ascending runs of equal keys, last
    // run first.
    const Metric m = *sort_metric;
    std::size_t end = keyed_count_;
    while (end > 0) {
      const double key = *joined_[ascending_[end - 1]].row[m];
      std::size_t begin = end - 1;
      while (begin > 0 && *joined_[ascending_[begin - 1]].row[m] == key) --begin;
      for (std::size_t k = begin; k < end; ++k) pick(ascending_[k]);
      end = begin;
    }
  }
  for (std::size_t k = keyed_count_; k < ascending_.size(); ++k) pick(ascending_[k]);
  return true;
}

std::vector<Metric> screener_table_columns(std::span<const ScreenerCondition> conditions) {
  std::vector<Metric> cols{Metric::Price, Metric::PercentChange, Metric::Volume, Metric::MarketCap};
  for (const ScreenerCondition& c : conditions)
    if (std::find(cols.begin(), cols.end(), c.metric) == cols.end()) cols.push_back(c.metric);
  return cols;
}

bool conditions_use(std::span<const ScreenerCondition> conditions, MetricSet metrics) {
  return std::any_of(conditions.begin(), conditions.end(),
                     [&](const ScreenerCondition& c) { return (metrics & metric_bit(c.metric)) != 0; });
}

std::uint32_t screener_credit_estimate(ScreenerUniverse universe, std::span<const ScreenerCondition> conditions) {
  std::uint32_t credits = universe == ScreenerUniverse::CryptoTop50 ? 25 : 249;
  if (conditions_use(conditions, metric_bit(Metric::RelativeVolume) | metric_bit(Metric::Rsi14) |
                                     metric_bit(Metric::DistanceFromMa50)))
    credits += 100;
  if (conditions_use(conditions, metric_bit(Metric::PERatio))) credits += 750;
  return credits;
}

std::string screener_csv_text(const ScreenerResults& results) {
  std::string out = "symbol,price,pct_change,volume,market_cap_b,pe,rsi14,dist_ma50,rel_vol\n";
  for (const auto& [symbol, row] : results) {
    out += symbol;
    screener_csv_field(out, row[Metric::Price], 2);
    screener_csv_field(out, row[Metric::PercentChange], 2);
    screener_csv_field(out, row[Metric::Volume], 0);
    screener_csv_field(out, row[Metric::MarketCap], 1);
    screener_csv_field(out, row[Metric::PERatio], 2);
    screener_csv_field(out, row[Metric::Rsi14], 1);
    screener_csv_field(out, row[Metric::DistanceFromMa50], 2);
    screener_csv_field(out, row[Metric::RelativeVolume], 2);
    out += '\n';
  }
  return out;
}

std::string screener_csv_file_name(std::int64_t unix_ms) {
  const std::time_t t = static_cast<std::time_t>(unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("korvane-screener_{:04}{:02}{:02}_{:02}{:02}{:02}.csv", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

ScreenerFilters screener_filters_from_state(const state::PersistedScreenerState& s) {
  ScreenerFilters f;
  f.universe = s.universe;
  f.set_aside = s.conditions.set_aside;
  for (const state::FilterCondition& c : s.conditions.entries) {
    if (auto m = metric_from_name(c.metric))
      f.conditions.push_back({*m, c.op, c.enabled});
    else
      f.set_aside.push_back({state::filter_condition_to_value(c), "unknown metric `" + c.metric + "`"});
  }
  if (s.sort_metric) f.sort_metric = metric_from_name(*s.sort_metric);
  f.sort_desc = s.sort_desc;
  return f;
}

state::PersistedScreenerState screener_filters_to_state(const ScreenerFilters& f) {
  state::PersistedScreenerState s;
  s.universe = f.universe;
  for (const ScreenerCondition& c : f.conditions)
    s.conditions.entries.push_back({std::string(metric_name(c.metric)), c.op, c.enabled});
  s.conditions.set_aside = f.set_aside;
  if (f.sort_metric) s.sort_metric = std::string(metric_name(*f.sort_metric));
  s.sort_desc = f.sort_desc;
  return s;
}

}  // namespace korvane::windows
