/*
 * Holds the fixed tables and rules behind the indicator menus: which quick picks exist, how a kind
 * is labelled, described and grouped, and which rows a search keeps. Quick picks are tied to their
 * group and description by the exact label text, while stored indicators are resolved from the
 * variant held in IndicatorKind. Search text is normalised once and then tested with search_hit
 * against labels, descriptions and group names. English group names serve as identifiers and are
 * turned into display text by group_title. The study functions at the end read the chart's flags
 * and chart type and change nothing.
 */
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"

#include <fmt/format.h>

#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::indicator_menu {

namespace {

using K = IndicatorKind;

std::string_view catalogue_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

// Also the fallback for kinds beyond the description table and for unknown labels.
constexpr std::uint16_t kTechnicalIndicatorKey = 910;

// Description text keys by variant index; 910 is the shared "Technical indicator.".
constexpr std::array<std::uint16_t, 35> kDescriptionKeys{
    887, 888, 891, 893, 894, 892, 910, 898, 899, 910,  // Sma .. PivotPoints
    900, 902, 910, 905, 906, 910, 910, 910, 903, 895,  // Rsi .. Bollinger
    896, 910, 910, 897, 904, 910, 908, 909, 910, 907,  // Keltner .. Adx
    910, 910, 901, 910, 910};                          // Aroon .. Custom

// Wraps one variant alternative, so that the table entries below can be written as plain
// initialisers.
template <class T>
IndicatorKind kind_of(T v) {
  return IndicatorKind{v};
}

// The label doubles as a key: indicator_group_of and quick_pick_description compare it literally,
// so renaming an entry here means renaming it there too. The factories capture nothing, which lets
// them convert to the plain function pointer in the struct, and a call yields a fresh kind with
// the default parameters. The bool tells whether the study gets its own pane.
const std::array<IndicatorQuickPick, 21> kQuickPicks{{
    {"SMA 20", [] { return kind_of(K::Sma{20}); }, false, {255, 200, 50}},
    {"EMA 20", [] { return kind_of(K::Ema{20}); }, false, {100, 180, 255}},
    {"EMA 50", [] { return kind_of(K::Ema{50}); }, false, {200, 130, 255}},
    {"EMA 200", [] { return kind_of(K::Ema{200}); }, false, {255, 130, 100}},
    {"WMA 20", [] { return kind_of(K::Wma{20}); }, false, {180, 220, 100}},
    {"HMA 20", [] { return kind_of(K::Hma{20}); }, false, {60, 220, 180}},
    {"Bollinger",
     [] {
       return kind_of(K::Bollinger{20, 2.0f});
     },
     false,
     {100, 180, 255}},
    {"Keltner",
     [] {
       return kind_of(K::Keltner{20, 10, 1.5f});
     },
     false,
     {180, 100, 255}},
    {"VWAP", [] { return kind_of(K::Vwap{}); }, false, {255, 220, 80}},
    {"SAR",
     [] {
       return kind_of(K::ParabolicSar{0.02f, 0.2f});
     },
     false,
     {255, 140, 60}},
    {"SuperTrend",
     [] {
       return kind_of(K::SuperTrend{10, 3.0f});
     },
     false,
     {80, 255, 160}},
    {"RSI 14", [] { return kind_of(K::Rsi{14}); }, true, {100, 180, 255}},
    {"MACD",
     [] {
       return kind_of(K::Macd{12, 26, 9});
     },
     true,
     {100, 180, 255}},
    {"Stoch",
     [] {
       return kind_of(K::Stoch{14, 3, 3});
     },
     true,
     {100, 200, 160}},
    {"ATR 14", [] { return kind_of(K::Atr{14}); }, true, {200, 160, 60}},
    {"CCI 20", [] { return kind_of(K::Cci{20}); }, true, {220, 120, 80}},
    {"Williams R", [] { return kind_of(K::WilliamsR{14}); }, true, {160, 80, 220}},
    {"ADX 14", [] { return kind_of(K::Adx{14}); }, true, {200, 160, 80}},
    {"OBV", [] { return kind_of(K::Obv{}); }, true, {80, 200, 180}},
    {"RVOL", [] { return kind_of(K::Rvol{20}); }, true, {180, 180, 80}},
    {"OB Imbalance",
     [] {
       return kind_of(K::ObImbalance{5.0f, {45, 185, 135}, {239, 82, 80}, true, true});
     },
     true,
     {45, 185, 135}},
}};

// Keeps the decimal for whole values: a multiplier of 3 is shown as "3.0".
std::string one_decimal(float x) { return fmt::format("{:.1f}", x); }

// Drops the decimal when the value is less than 0.05 above a whole number: 5.0 and 5.04 give "OB
// Imbalance 5%", 2.5 gives "OB Imbalance 2.5%".
std::string ob_imbalance_label(float p) {
  const float whole = std::trunc(p);
  if (std::fabs(p - whole) < 0.05f) return fmt::format("OB Imbalance {}%", static_cast<long long>(std::lround(p)));
  return fmt::format("OB Imbalance {:.1f}%", p);
}

}  // namespace

const std::array<IndicatorQuickPick, 21>& quick_picks() { return kQuickPicks; }

// Everything passed to search_hit as the query should come through here, since search_hit lowers
// the candidate but not the query.
std::string normalise_indicator_search(std::string_view text) { return kit::ascii_lower(kit::trim(text)); }

// An empty query matches any candidate. A query with ASCII capitals can match nothing, because the
// candidate has none left after lowering.
bool search_hit(std::string_view candidate, std::string_view q) {
  return q.empty() || kit::ascii_lower(candidate).find(q) != std::string::npos;
}

// Picks the text at compile time for each variant alternative. Main parameters are included where
// they tell two instances apart, so Macd 12, 26, 9 gives "MACD 12/26/9" and Stoch shows its
// k_period alone. The last branch takes whatever is not named above it, so a newly added kind
// would read "Custom" until it gets a branch.
std::string indicator_short_label(const IndicatorKind& kind) {
  return std::visit(
      [](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Sma>)
          return fmt::format("SMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Ema>)
          return fmt::format("EMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Wma>)
          return fmt::format("WMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Dema>)
          return fmt::format("DEMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Tema>)
          return fmt::format("TEMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Hma>)
          return fmt::format("HMA {}", k.period);
        else if constexpr (std::is_same_v<T, K::Ichimoku>)
          return "Ichimoku";
        else if constexpr (std::is_same_v<T, K::ParabolicSar>)
          return "SAR";
        else if constexpr (std::is_same_v<T, K::SuperTrend>)
          return fmt::format("ST {}/{}", k.period, one_decimal(k.multiplier));
        else if constexpr (std::is_same_v<T, K::PivotPoints>)
          return "Pivots";
        else if constexpr (std::is_same_v<T, K::Rsi>)
          return fmt::format("RSI {}", k.period);
        else if constexpr (std::is_same_v<T, K::Stoch>)
          return fmt::format("Stoch {}", k.k_period);
        else if constexpr (std::is_same_v<T, K::StochRsi>)
          return "StochRSI";
        else if constexpr (std::is_same_v<T, K::Cci>)
          return fmt::format("CCI {}", k.period);
        else if constexpr (std::is_same_v<T, K::WilliamsR>)
          return "%R";
        else if constexpr (std::is_same_v<T, K::Roc>)
          return "ROC";
        else if constexpr (std::is_same_v<T, K::Mfi>)
          return "MFI";
        else if constexpr (std::is_same_v<T, K::Cmo>)
          return "CMO";
        else if constexpr (std::is_same_v<T, K::Atr>)
          return fmt::format("ATR {}", k.period);
        else if constexpr (std::is_same_v<T, K::Bollinger>)
          return fmt::format("BB {}/{}", k.period, one_decimal(k.std_dev));
        else if constexpr (std::is_same_v<T, K::Keltner>)
          return fmt::format("KC {}/{}", k.period, one_decimal(k.multiplier));
        else if constexpr (std::is_same_v<T, K::Donchian>)
          return "DC";
        else if constexpr (std::is_same_v<T, K::HistVolatility>)
          return "HV";
        else if constexpr (std::is_same_v<T, K::Vwap>)
          return "VWAP";
        else if constexpr (std::is_same_v<T, K::Obv>)
          return "OBV";
        else if constexpr (std::is_same_v<T, K::Cmf>)
          return "CMF";
        else if constexpr (std::is_same_v<T, K::Rvol>)
          return "RVOL";
        else if constexpr (std::is_same_v<T, K::ObImbalance>)
          return ob_imbalance_label(k.percentile);
        else if constexpr (std::is_same_v<T, K::AdLine>)
          return "A/D";
        else if constexpr (std::is_same_v<T, K::Adx>)
          return fmt::format("ADX {}", k.period);
        else if constexpr (std::is_same_v<T, K::Aroon>)
          return "Aroon";
        else if constexpr (std::is_same_v<T, K::Dmi>)
          return "DMI";
        else if constexpr (std::is_same_v<T, K::Macd>)
          return fmt::format("MACD {}/{}/{}", k.fast, k.slow, k.signal);
        else if constexpr (std::is_same_v<T, K::Ppo>)
          return "PPO";
        else
          return "Custom";
      },
      kind.value);
}

// The position of the alternative inside the variant selects the key, so kDescriptionKeys has to
// follow the variant's order; inserting a kind in the middle shifts the texts after it. Index 10,
// for example, reads key 900. The bounds test sends a variant that outgrows the table to the
// general text.
std::string_view indicator_description(const IndicatorKind& kind, ui::Language lang) {
  const std::size_t i = kind.value.index();
  return catalogue_text(i < kDescriptionKeys.size() ? kDescriptionKeys[i] : kTechnicalIndicatorKey, lang);
}

// The two longer EMAs have texts of their own and must be tested before the table: the lookup by
// kind ignores the period and would give them the same text as EMA 20. A label that is not in the
// table gets the general text.
std::string_view quick_pick_description(std::string_view label, ui::Language lang) {
  if (label == "EMA 50") return catalogue_text(889, lang);
  if (label == "EMA 200") return catalogue_text(890, lang);
  for (const auto& e : kQuickPicks)
    if (e.label == label) return indicator_description(e.make(), lang);
  return catalogue_text(kTechnicalIndicatorKey, lang);
}

// The four lists hold 9, 6, 3 and 3 labels, which together are the 21 quick picks. "Popular" is
// therefore left for labels outside the table. A new quick pick needs an entry here, or the
// category filters will not count it.
std::string_view indicator_group_of(std::string_view label) {
  static constexpr std::array<std::string_view, 9> trend{"SMA 20", "EMA 20", "EMA 50", "EMA 200",   "WMA 20",
                                                         "HMA 20", "VWAP",   "SAR",    "SuperTrend"};
  static constexpr std::array<std::string_view, 6> osc{"RSI 14", "MACD", "Stoch", "CCI 20", "Williams R", "ADX 14"};
  static constexpr std::array<std::string_view, 3> vola{"ATR 14", "Bollinger", "Keltner"};
  static constexpr std::array<std::string_view, 3> vol{"OBV", "RVOL", "OB Imbalance"};
  auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), label) != list.end(); };
  if (in(trend)) return "Trend";
  if (in(osc)) return "Oscillators";
  if (in(vola)) return "Volatility";
  if (in(vol)) return "Volume";
  return "Popular";
}

// Works from the kind, so it also covers indicators that have no quick pick. The last branch
// collects the remaining kinds, custom scripts among them. For the quick picks the result agrees
// with indicator_group_of, and a change to one grouping belongs in the other as well.
std::string_view indicator_kind_group(const IndicatorKind& kind) {
  return std::visit(
      [](const auto& k) -> std::string_view {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Sma> || std::is_same_v<T, K::Ema> || std::is_same_v<T, K::Wma> ||
                      std::is_same_v<T, K::Dema> || std::is_same_v<T, K::Tema> || std::is_same_v<T, K::Hma> ||
                      std::is_same_v<T, K::Ichimoku> || std::is_same_v<T, K::ParabolicSar> ||
                      std::is_same_v<T, K::SuperTrend> || std::is_same_v<T, K::PivotPoints> ||
                      std::is_same_v<T, K::Vwap>)
          return "Trend";
        else if constexpr (std::is_same_v<T, K::Atr> || std::is_same_v<T, K::Bollinger> ||
                           std::is_same_v<T, K::Keltner> || std::is_same_v<T, K::Donchian> ||
                           std::is_same_v<T, K::HistVolatility>)
          return "Volatility";
        else if constexpr (std::is_same_v<T, K::Obv> || std::is_same_v<T, K::Cmf> || std::is_same_v<T, K::Rvol> ||
                           std::is_same_v<T, K::ObImbalance> || std::is_same_v<T, K::AdLine>)
          return "Volume";
        else
          return "Oscillators";
      },
      kind.value);
}

// A name without a translation, such as "Popular", comes back as the same view, so it lives only
// as long as the caller's text.
std::string_view group_title(std::string_view g, ui::Language lang) {
  if (g == "Trend") return catalogue_text(806, lang);
  if (g == "Oscillators") return catalogue_text(807, lang);
  if (g == "Volume") return catalogue_text(808, lang);
  if (g == "Volatility") return catalogue_text(809, lang);
  if (g == "Profiles") return catalogue_text(810, lang);
  return g;
}

// The default branch stands for Tpo and also takes any value outside the enum.
std::string_view order_flow_name(OrderFlowEntry e) {
  switch (e) {
    case OrderFlowEntry::Vpvr:
      return "VPVR";
    case OrderFlowEntry::L2Heatmap:
      return "L2 Heatmap";
    default:
      return "TPO / Market Profile";
  }
}

// The keys run in enum order: Vpvr reads 911, L2Heatmap 912 and Tpo 913. Reordering the enum would
// swap the texts.
std::string_view order_flow_description(OrderFlowEntry e, ui::Language lang) {
  return catalogue_text(static_cast<std::uint16_t>(911 + static_cast<int>(e)), lang);
}

std::array<std::uint8_t, 3> order_flow_color(OrderFlowEntry e) {
  switch (e) {
    case OrderFlowEntry::Vpvr:
      return {110, 185, 255};
    case OrderFlowEntry::L2Heatmap:
      return {240, 140, 90};
    default:
      return {180, 120, 240};
  }
}

// Takes the raw search text and normalises it itself, unlike quick_pick_matches. Text of nothing
// but spaces becomes empty and matches.
bool order_flow_entry_matches(OrderFlowEntry e, std::string_view search) {
  if (search.empty()) return true;
  const std::string q = normalise_indicator_search(search);
  // Any part of the word "profiles" brings up all three entries, so typing "pro" lists them
  // together.
  if (search_hit(order_flow_name(e), q) || std::string_view("profiles").find(q) != std::string_view::npos) return true;
  // These extra words have to be typed in full: "liquidity" finds the heatmap, "liq" does not.
  switch (e) {
    case OrderFlowEntry::L2Heatmap:
      return q == "orderbook" || q == "liquidity" || q == "order book";
    case OrderFlowEntry::Vpvr:
      return q == "volume profile";
    default:
      return q == "market profile";
  }
}

// Needs a mapping, not a cast, because the two enums number their values differently: Vpvr is 0
// here and 1 in ChartStudy, Tpo is 2 here and 0 there.
ChartStudy study_of(OrderFlowEntry e) {
  switch (e) {
    case OrderFlowEntry::Vpvr:
      return ChartStudy::Vpvr;
    case OrderFlowEntry::L2Heatmap:
      return ChartStudy::Heatmap;
    default:
      return ChartStudy::Tpo;
  }
}

// The query must already be normalised. The description is searched in the given language but the
// group by its English name, so "trend" works in any language.
bool quick_pick_matches(std::string_view label, std::string_view q, ui::Language lang) {
  return q.empty() || search_hit(label, q) || search_hit(quick_pick_description(label, lang), q) ||
         search_hit(indicator_group_of(label), q);
}

// With an empty search, All gives 21 quick picks plus 3 order-flow entries, 24 in total; Trend
// gives 9, Oscillators 6, and Volume, Volatility and Profiles 3 each. Custom scripts count under
// Custom alone and are not part of All.
std::size_t count_indicator_matches(IndicatorCategory category, std::string_view search,
                                    const std::vector<std::string>& custom_names, ui::Language lang) {
  const std::string q = normalise_indicator_search(search);
  std::size_t n = 0;
  if (category == IndicatorCategory::Custom) {
    for (const auto& name : custom_names) n += search_hit(name, q) ? 1 : 0;
    return n;
  }
  for (const auto& e : kQuickPicks) {
    const std::string_view g = indicator_group_of(e.label);
    bool eligible = false;
    switch (category) {
      case IndicatorCategory::All:
        eligible = true;
        break;
      case IndicatorCategory::Trend:
        eligible = g == "Trend";
        break;
      case IndicatorCategory::Oscillators:
        eligible = g == "Oscillators";
        break;
      case IndicatorCategory::Volume:
        eligible = g == "Volume";
        break;
      case IndicatorCategory::Volatility:
        eligible = g == "Volatility";
        break;
      // Profiles arrives here, so no quick pick counts for it and the total comes from the
      // order-flow entries below.
      default:
        break;
    }
    if (eligible && quick_pick_matches(e.label, q, lang)) ++n;
  }
  if (category == IndicatorCategory::All || category == IndicatorCategory::Profiles)
    for (auto e : {OrderFlowEntry::Vpvr, OrderFlowEntry::L2Heatmap, OrderFlowEntry::Tpo})
      n += order_flow_entry_matches(e, search) ? 1 : 0;
  return n;
}

// Tpo and Vpvr are independent switches, while Footprint and Heatmap are values of the one chart
// type and so cannot both be present. A value outside the enum, such as kNoChartStudy, counts as
// absent.
bool study_present(const ChartWindowState& w, ChartStudy s) {
  switch (s) {
    case ChartStudy::Tpo:
      return w.tpo_enabled;
    case ChartStudy::Vpvr:
      return w.vpvr_enabled;
    case ChartStudy::Footprint:
      return w.view.chart_type == kChartTypeFootprint;
    case ChartStudy::Heatmap:
      return w.view.chart_type == kChartTypeHeatmap;
  }
  return false;
}

// The order is fixed by the list below, not by when a study was switched on. The result holds
// three entries at most, since the first two exclude each other.
std::vector<ChartStudy> active_chart_studies(const ChartWindowState& w) {
  std::vector<ChartStudy> out;
  for (auto s : {ChartStudy::Footprint, ChartStudy::Heatmap, ChartStudy::Vpvr, ChartStudy::Tpo})
    if (study_present(w, s)) out.push_back(s);
  return out;
}

std::string_view study_label(ChartStudy s) {
  switch (s) {
    case ChartStudy::Tpo:
      return "TPO";
    case ChartStudy::Vpvr:
      return "VPVR";
    case ChartStudy::Footprint:
      return "Footprint";
    case ChartStudy::Heatmap:
      return "Heatmap";
  }
  return "";
}

}  // namespace korvane::chart::indicator_menu
