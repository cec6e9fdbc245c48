#include "korvane-app/windows/screener/screener_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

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

namespace {

// Inlined into the row filter, which runs it for every condition of every row.
inline bool screener_op_passes(const FilterOp& op, double v) {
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

}  // namespace

namespace {

// The metric of the first enabled condition on `metrics` the row fails, none when it passes them.
MetricSet screener_first_failing(const ScreenerRow& row, std::span<const ScreenerCondition> conditions,
                                 MetricSet metrics) {
  for (const ScreenerCondition& c : conditions) {
    if (!c.enabled || !(metrics & metric_bit(c.metric))) continue;
    const auto& v = row[c.metric];
    if (!v || !screener_op_passes(c.op, *v)) return metric_bit(c.metric);
  }
  return 0;
}

}  // namespace

bool row_passes(const ScreenerRow& row, std::span<const ScreenerCondition> conditions, MetricSet skip) {
  return screener_first_failing(row, conditions, static_cast<MetricSet>(~skip)) == 0;
}

namespace {

constexpr std::uint32_t kNotShown = UINT32_MAX;

// The row's sort key, NaN when it has no usable number.
double screener_key_or_nan(const ScreenerRow& r, Metric m) {
  return screener_sort_key(r, m).value_or(std::numeric_limits<double>::quiet_NaN());
}

// (key, position) among rows with a number: the order a stable sort by key gives.
struct ScreenerKeyLess {
  std::span<const double> keys;
  bool operator()(std::uint32_t x, std::uint32_t y) const { return keys[x] < keys[y] || (keys[x] == keys[y] && x < y); }
};

// A key rounded to single precision as an unsigned integer in the same order (both zeros as one):
// rounding never reverses two keys, so an order by these leaves only runs of equal ones to settle.
std::uint32_t screener_key_bits32(double x) {
  // Clamped first: a conversion out of single range is undefined; the clamped ones tie.
  constexpr double kMax = std::numeric_limits<float>::max();
  const auto f = static_cast<float>(std::clamp(x, -kMax, kMax));
  const auto b = std::bit_cast<std::uint32_t>(f == 0 ? 0.0f : f);
  return b >> 31 ? ~b : b | (std::uint32_t{1} << 31);
}

// Sorts positions with a key by (key, position). A comparison sort of fresh keys is bound by
// mispredicted branches (4x the time of digit passes for 5,000 rows), so beyond a few rows:
// (rounded key, position) pairs, least significant digit first, each pass stable and reading its
// input in order, digits every key shares skipped; then runs of equal rounded keys are put in
// (key, position) order (mostly they are single rows).
void screener_sort_keyed(std::span<std::uint32_t> positions, std::span<const double> keys) {
  const ScreenerKeyLess less{keys};
  const std::size_t n = positions.size();
  if (n < 128) {
    std::sort(positions.begin(), positions.end(), less);
    return;
  }
  constexpr unsigned kDigit = 11, kDigits = (32 + kDigit - 1) / kDigit;
  constexpr std::uint32_t kMask = (std::uint32_t{1} << kDigit) - 1;
  struct Keyed {
    std::uint32_t bits;
    std::uint32_t at;
  };
  std::vector<Keyed> buffer(2 * n);
  std::vector<std::array<std::uint32_t, std::size_t{1} << kDigit>> counts(kDigits);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t bits = screener_key_bits32(keys[positions[k]]);
    buffer[k] = {bits, positions[k]};
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][(bits >> (kDigit * d)) & kMask];
  }
  std::span<Keyed> from(buffer.data(), n), to(buffer.data() + n, n);
  for (unsigned d = 0; d < kDigits; ++d) {
    auto& count = counts[d];
    if (count[(from[0].bits >> (kDigit * d)) & kMask] == n) continue;
    std::uint32_t at = 0;
    for (std::uint32_t& c : count) at += std::exchange(c, at);
    for (const Keyed& x : from) to[count[(x.bits >> (kDigit * d)) & kMask]++] = x;
    std::swap(from, to);
  }
  for (std::size_t k = 0; k < n; ++k) positions[k] = from[k].at;
  for (std::size_t begin = 0, end; begin < n; begin = end) {
    end = begin + 1;
    while (end < n && from[end].bits == from[begin].bits) ++end;
    if (end - begin > 1) std::sort(positions.begin() + begin, positions.begin() + end, less);
  }
}

// Every position of `keys` ascending by key, then those without a key (NaN) in their order;
// gives how many have a key.
std::size_t screener_ascending_positions(std::span<const double> keys, std::vector<std::uint32_t>& out) {
  out.resize(keys.size());
  std::size_t keyed = 0, unkeyed = keys.size();
  for (std::size_t i = keys.size(); i-- > 0;)
    if (std::isnan(keys[i])) out[--unkeyed] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!std::isnan(keys[i])) out[keyed++] = static_cast<std::uint32_t>(i);
  screener_sort_keyed(std::span(out.data(), keyed), keys);
  return keyed;
}

// fn(position) in display order from an ascending order: high to low keeps equal keys in table
// order by taking the ascending runs of equal keys last run first; rows without a key come last.
template <class F>
void screener_for_each_in_order(std::span<const double> keys, std::span<const std::uint32_t> ascending,
                                std::size_t keyed, bool sort_desc, F&& fn) {
  if (!sort_desc) {
    for (std::size_t k = 0; k < keyed; ++k) fn(ascending[k]);
  } else {
    std::size_t end = keyed;
    while (end > 0) {
      const double key = keys[ascending[end - 1]];
      std::size_t begin = end - 1;
      while (begin > 0 && keys[ascending[begin - 1]] == key) --begin;
      for (std::size_t k = begin; k < end; ++k) fn(ascending[k]);
      end = begin;
    }
  }
  for (std::size_t k = keyed; k < ascending.size(); ++k) fn(ascending[k]);
}

// string_view::compare for tickers: a few bytes, so a loop beats a library call per entry.
int screener_compare_ticker(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Bit for bit: the check every frame makes, cheaper than comparing the bounds as numbers.
bool screener_same_conditions(std::span<const ScreenerCondition> a, std::span<const ScreenerCondition> b) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const ScreenerCondition& x, const ScreenerCondition& y) {
                      return x.metric == y.metric && x.op.kind == y.op.kind && x.enabled == y.enabled &&
                             bits(x.op.a) == bits(y.op.a) && bits(x.op.b) == bits(y.op.b);
                    });
}

// Set in a row's changes when its sector changed: no condition or key reads it, the shown row does.
constexpr MetricSet kSectorChanged = MetricSet{1} << 15;
constexpr MetricSet kAllMetrics = (MetricSet{1} << kMetricCount) - 1;

// The metrics whose values differ bit for bit (so a NaN equals itself; a zero that changed sign
// counts), with kSectorChanged when the sector did.
MetricSet screener_row_changes(const ScreenerRow& a, const ScreenerRow& b) {
  MetricSet out = a.sector != b.sector ? kSectorChanged : 0;
  for (std::size_t m = 0; m < kMetricCount; ++m) {
    const auto &x = a.values[m], &y = b.values[m];
    if (x.has_value() != y.has_value() || (x && std::bit_cast<std::uint64_t>(*x) != std::bit_cast<std::uint64_t>(*y)))
      out |= static_cast<MetricSet>(1u << m);
  }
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
  std::vector<double> keys(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keys[i] = screener_key_or_nan(rows[i].row, *sort_metric);
  std::vector<std::uint32_t> ascending;
  const std::size_t keyed = screener_ascending_positions(keys, ascending);
  std::vector<ScreenerDisplayRow> out;
  out.reserve(rows.size());
  screener_for_each_in_order(keys, ascending, keyed, sort_desc, [&](std::uint32_t i) { out.push_back(rows[i]); });
  rows = std::move(out);
}

namespace {

// Bytes of two strings of one size: tickers are short, so two overlapping word compares settle
// most of them without a library call.
bool screener_same_bytes(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* p, auto w) {
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return word(a, std::uint64_t{}) == word(b, std::uint64_t{}) &&
           word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4)
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

}  // namespace

void ScreenerTable::set_ranges() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  conditioned_ = 0;
  for (const ScreenerCondition& c : conditions_) {
    if (!c.enabled) continue;
    Range& r = ranges_[static_cast<std::size_t>(c.metric)];
    if (!(conditioned_ & metric_bit(c.metric))) r = {-kInf, kInf, false, false};
    conditioned_ |= metric_bit(c.metric);
    const auto above = [&](double a, bool strict) {
      if (a > r.lo)
        r.lo = a, r.lo_strict = strict;
      else if (a == r.lo)
        r.lo_strict |= strict;
    };
    const auto below = [&](double b, bool strict) {
      if (b < r.hi)
        r.hi = b, r.hi_strict = strict;
      else if (b == r.hi)
        r.hi_strict |= strict;
    };
    // A NaN bound passes nothing: the range is made empty.
    const auto empty = [&] { r = {kInf, -kInf, true, true}; };
    switch (c.op.kind) {
      case FilterOp::Kind::GreaterThan:
        std::isnan(c.op.a) ? empty() : above(c.op.a, true);
        break;
      case FilterOp::Kind::LessThan:
        std::isnan(c.op.a) ? empty() : below(c.op.a, true);
        break;
      case FilterOp::Kind::Between: {
        const bool a_nan = std::isnan(c.op.a), b_nan = std::isnan(c.op.b);
        if (a_nan && b_nan) {
          empty();
          break;
        }
        const double a = a_nan ? c.op.b : c.op.a, b = b_nan ? c.op.a : c.op.b;
        above(std::min(a, b), false);
        below(std::max(a, b), false);
        break;
      }
    }
  }
}

MetricSet ScreenerTable::failing_metric(const ScreenerRow& row, MetricSet metrics) const {
  for (unsigned left = metrics & conditioned_; left; left &= left - 1) {
    const auto m = static_cast<std::size_t>(std::countr_zero(left));
    const Range& r = ranges_[m];
    const auto& v = row.values[m];
    if (!v || !((*v > r.lo) | ((*v == r.lo) & !r.lo_strict)) || !((*v < r.hi) | ((*v == r.hi) & !r.hi_strict)))
      return static_cast<MetricSet>(1u << m);
  }
  return 0;
}

// One walk over the map in key order beside the entries in the same order, so no entry is
// looked up by itself; rows a write left as they were cost one comparison.
bool ScreenerTable::read_results(const ScreenerResults& results, bool check_filter) {
  const ScreenerRow empty;
  bool passing_changed = false;
  auto it = results.begin();
  const auto end = results.end();
  bool at_previous = false;  // `it` holds the previous entry's own key
  for (std::size_t j = 0; j < seen_.size(); ++j) {
    const Seen& s = seen_[j];
    // A new ticker sorts after the previous entry's key, so the walk steps past that key
    // unasked; then mostly the next key is the entry's own, which an equal size and bytes settle.
    if (at_previous && !s.repeats) ++it;
    int order = 1;
    for (; it != end; ++it) {
      const std::string& key = it->first;
      if (key.size() == s.ticker.size() && screener_same_bytes(key.data(), s.ticker.data(), key.size())) {
        order = 0;
        break;
      }
      if ((order = screener_compare_ticker(key, s.ticker)) > 0) break;
    }
    at_previous = it != end && order == 0;
    const ScreenerRow& row = at_previous ? it->second : empty;
    const std::uint32_t i = s.at;
    const MetricSet changes = screener_row_changes(joined_[i].row, row);
    if (!changes) continue;
    joined_[i].row = row;
    changed_.push_back(i);
    // Checked here while the row is at hand: a row that passed only needs the conditions on the
    // metrics that changed, and one failing a condition whose metric did not change still fails.
    if (check_filter) {
      const MetricSet was = failing_[i];
      const MetricSet failing = !was               ? failing_metric(row, changes)
                                : (was & ~changes) ? was
                                                   : screener_first_failing(row, conditions_, kAllMetrics);
      passing_changed |= (failing == 0) != (was == 0);
      failing_[i] = failing;
    }
    if (ascending_metric_ && (changes & metric_bit(*ascending_metric_))) {
      const double key = screener_key_or_nan(row, *ascending_metric_);
      if (!(key == keys_[i] || (std::isnan(key) && std::isnan(keys_[i])))) {
        keys_[i] = key;
        moved_.push_back(i);
      }
    }
  }
  return passing_changed;
}

void ScreenerTable::order_all(Metric m) {
  // A read keeps the keys of the current metric up to date.
  if (ascending_metric_ != m) {
    keys_.resize(joined_.size());
    for (std::size_t i = 0; i < joined_.size(); ++i) keys_[i] = screener_key_or_nan(joined_[i].row, m);
  }
  keyed_count_ = screener_ascending_positions(keys_, ascending_);
  ascending_metric_ = m;
}

// The rows whose key changed leave the kept order and are merged back in at their new places:
// the same order sorting everything again would give, for the cost of sorting the moved ones.
void ScreenerTable::reorder_moved() {
  marked_.resize(joined_.size());
  for (std::uint32_t i : moved_) marked_[i] = 1;
  scratch_.clear();
  for (std::size_t k = 0; k < keyed_count_; ++k)
    if (!marked_[ascending_[k]]) scratch_.push_back(ascending_[k]);
  const std::size_t rest_keyed = scratch_.size();
  for (std::size_t k = keyed_count_; k < ascending_.size(); ++k)
    if (!marked_[ascending_[k]]) scratch_.push_back(ascending_[k]);
  for (std::uint32_t i : moved_) marked_[i] = 0;
  const auto moved_keyed =
      std::partition(moved_.begin(), moved_.end(), [&](std::uint32_t i) { return !std::isnan(keys_[i]); });
  const ScreenerKeyLess less{keys_};
  screener_sort_keyed(std::span(moved_.data(), static_cast<std::size_t>(moved_keyed - moved_.begin())), keys_);
  std::sort(moved_keyed, moved_.end());
  const auto split = scratch_.begin() + static_cast<std::ptrdiff_t>(rest_keyed);
  const auto rest_end = std::merge(scratch_.begin(), split, moved_.begin(), moved_keyed, ascending_.begin(), less);
  keyed_count_ = static_cast<std::size_t>(rest_end - ascending_.begin());
  std::merge(split, scratch_.end(), moved_keyed, moved_.end(), rest_end);
}

void ScreenerTable::rebuild_rows() {
  // Filled in place: the kept capacity spares a fresh block (and its page faults) per change.
  rows_.clear();
  std::fill(shown_at_.begin(), shown_at_.end(), kNotShown);
  const auto pick = [&](std::uint32_t i) {
    if (failing_[i]) return;
    shown_at_[i] = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back(joined_[i]);
  };
  if (!sort_metric_) {
    for (std::size_t i = 0; i < joined_.size(); ++i) pick(static_cast<std::uint32_t>(i));
    return;
  }
  screener_for_each_in_order(keys_, ascending_, keyed_count_, sort_desc_, pick);
}

bool ScreenerTable::update(std::span<const UniverseEntry> entries, const ScreenerResults& results, std::uint64_t writes,
                           std::span<const ScreenerCondition> conditions, std::optional<Metric> sort_metric,
                           bool sort_desc) {
  const bool reset = entries_ != entries.data() || entry_count_ != entries.size();
  if (reset) {
    entries_ = entries.data();
    entry_count_ = entries.size();
    joined_.clear();
    for (const UniverseEntry& e : entries) joined_.push_back({e.ticker, e.name, {}});
    seen_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
      seen_.push_back({entries[i].ticker, static_cast<std::uint32_t>(i)});
    std::stable_sort(seen_.begin(), seen_.end(), [](const Seen& x, const Seen& y) { return x.ticker < y.ticker; });
    for (std::size_t j = 1; j < seen_.size(); ++j) seen_[j].repeats = seen_[j].ticker == seen_[j - 1].ticker;
    failing_.assign(entries.size(), 0);
    shown_at_.assign(entries.size(), kNotShown);
    ascending_metric_.reset();
  }
  const bool written = reset || writes_ != writes;
  const bool same_filter = screener_same_conditions(conditions, conditions_);
  changed_.clear();
  moved_.clear();
  bool passing_changed = false;
  if (written) {
    writes_ = writes;
    passing_changed = read_results(results, !reset && same_filter);
  }
  const bool same_order = sort_metric_ == sort_metric && sort_desc_ == sort_desc;
  if (!reset && shown_ && same_filter && same_order && changed_.empty()) return written;
  bool rebuild = reset || !shown_ || !same_filter || !same_order || passing_changed;
  if (!same_filter) {
    conditions_.assign(conditions.begin(), conditions.end());
    set_ranges();
  }
  sort_metric_ = sort_metric;
  sort_desc_ = sort_desc;
  shown_ = true;
  if (reset || !same_filter)
    for (std::size_t i = 0; i < joined_.size(); ++i)
      failing_[i] = screener_first_failing(joined_[i].row, conditions_, kAllMetrics);
  // Every row's place is kept per metric, so an edited filter or a flipped direction only walks
  // it, and a write only moves the rows whose key it changed.
  if (sort_metric && ascending_metric_ != sort_metric) {
    order_all(*sort_metric);
    rebuild = true;
  } else if (ascending_metric_ && moved_.size() * 4 > joined_.size()) {
    // Most keys changed (a scan's quote merge): ordering afresh is cheaper than merging.
    order_all(*ascending_metric_);
    rebuild |= sort_metric.has_value();
  } else if (ascending_metric_ && !moved_.empty()) {
    reorder_moved();
    if (sort_metric)
      for (std::uint32_t i : moved_) rebuild |= failing_[i] == 0;
  }
  if (rebuild) {
    rebuild_rows();
  } else {
    // Same rows in the same order: only the values shown change.
    for (std::uint32_t i : changed_)
      if (shown_at_[i] != kNotShown) rows_[shown_at_[i]].row = joined_[i].row;
  }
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
