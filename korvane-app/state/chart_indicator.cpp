/*
 * Converts chart indicators, their parameters and their pane guides to and from JSON. One field
 * list per struct serves both directions, with small codecs for values that need their own form,
 * such as enums, colours and floats. An indicator's kind is a variant stored under its name:
 * reading matches the name to an index and the index to a type, and writing goes the other way.
 * Read errors are returned through std::expected.
 */
#include "korvane-app/state/chart_indicator.h"

#include <limits>
#include <type_traits>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::state {

namespace {

using IK = indicators::IndicatorKind;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The order must follow the alternatives of IK::Variant, since writing picks the name by variant
// index and reading picks the alternative by name position. These are also the stored spellings,
// so changing one makes files that use the old name unreadable. A name too many does not compile,
// but one too few would leave an empty name at the end.
constexpr std::array<std::string_view, IK::kCount> kKindNames = {
    "Sma",        "Ema",         "Wma",   "Dema",        "Tema",     "Hma",      "Ichimoku",       "ParabolicSar",
    "SuperTrend", "PivotPoints", "Rsi",   "Stoch",       "StochRsi", "Cci",      "WilliamsR",      "Roc",
    "Mfi",        "Cmo",         "Atr",   "Bollinger",   "Keltner",  "Donchian", "HistVolatility", "Vwap",
    "Obv",        "Cmf",         "Rvol",  "ObImbalance", "AdLine",   "Adx",      "Aroon",          "Dmi",
    "Macd",       "Ppo",         "Custom"};
// Indexed by the numeric value of PivotType and cast back from the position on reading, so the
// order must match the enum.
constexpr std::array<std::string_view, 5> kPivotNames = {"Standard", "Fibonacci", "Woodie", "Camarilla", "DeMark"};
// Used for writing only, indexed by the LineDash value; reading goes through the drawing module,
// whose accepted names must agree with these.
constexpr std::array<std::string_view, 3> kDashNames = {"Solid", "Dashed", "Dotted"};

// The branch is chosen at compile time from the member's type, so a new member type with its own
// stored form needs a branch here and one in param_value.
template <class T>
std::expected<T, kit::JsonError> read_param(const kit::JsonValue& v, kit::JsonSource src) {
  if constexpr (std::is_same_v<T, float>) {
    // null is how a non-finite float is written; it reads back as NaN.
    return chart_types::read_f32_or_null(v, src, kNaN);
  } else if constexpr (std::is_same_v<T, indicators::PivotType>) {
    auto i = kit::read_unit_enum(v, src, kPivotNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<indicators::PivotType>(*i);
  } else {
    return kit::decode<T>(v, src);
  }
}

template <class T>
kit::JsonValue param_value(const T& x) {
  if constexpr (std::is_same_v<T, indicators::PivotType>) {
    return kit::JsonValue(kPivotNames[static_cast<size_t>(x)]);
  } else if constexpr (std::is_same_v<T, std::array<uint8_t, 3>>) {
    // A colour becomes an array of three numbers: {255, 128, 0} is written as [255,128,0].
    kit::JsonValue arr = kit::JsonValue::array();
    for (uint8_t c : x) arr.push(kit::JsonValue(c));
    return arr;
  } else {
    return kit::JsonValue(x);
  }
}

// Bundles the two directions into one stateless type, which a field list passes along with the
// member.
template <class T>
struct Param {
  static std::expected<T, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_param<T>(v, src);
  }
  static kit::JsonValue write(const T& x) { return param_value(x); }
};

// The source goes unused because the drawing reader takes the value alone; the parameter is there
// to fit the shape of the other readers.
std::expected<drawing::LineDash, kit::JsonError> read_dash(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_line_dash_value(v);
}
kit::JsonValue dash_value(drawing::LineDash d) { return kit::JsonValue(kDashNames[static_cast<size_t>(d)]); }

// Declared ahead because the ChartIndicator field list names both functions as template arguments,
// while their bodies come after the parameter lists they depend on.
std::expected<IK, kit::JsonError> read_kind(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue kind_value(const IK& k);

}  // namespace
}  // namespace korvane::state

// Parameter lists, in stored key order.
#define KORVANE_PARAMS(T, ...) \
  KORVANE_ROW_FIELDS(korvane::indicators::IndicatorKind::T, "variant IndicatorKind::" #T) { __VA_ARGS__; }
// The member's name doubles as its stored key: P(period) visits row.period under "period".
// Renaming a member in an indicator struct therefore changes the file format.
#define P(name) v(column(#name), row.name, state::Param<std::remove_cvref_t<decltype(row.name)>>{})
// Commas between the entries join them into one expression evaluated left to right, which keeps
// the listed order. Vwap, Obv and AdLine have no list, as kinds without members are stored as a
// bare name.
KORVANE_PARAMS(Sma, P(period))
KORVANE_PARAMS(Ema, P(period))
KORVANE_PARAMS(Wma, P(period))
KORVANE_PARAMS(Dema, P(period))
KORVANE_PARAMS(Tema, P(period))
KORVANE_PARAMS(Hma, P(period))
KORVANE_PARAMS(Ichimoku, P(tenkan), P(kijun), P(senkou_b))
KORVANE_PARAMS(ParabolicSar, P(step), P(max_step))
KORVANE_PARAMS(SuperTrend, P(period), P(multiplier))
KORVANE_PARAMS(PivotPoints, P(pivot_type))
KORVANE_PARAMS(Rsi, P(period))
KORVANE_PARAMS(Stoch, P(k_period), P(d_period), P(smooth))
KORVANE_PARAMS(StochRsi, P(rsi_period), P(stoch_period), P(k), P(d))
KORVANE_PARAMS(Cci, P(period))
KORVANE_PARAMS(WilliamsR, P(period))
KORVANE_PARAMS(Roc, P(period))
KORVANE_PARAMS(Mfi, P(period))
KORVANE_PARAMS(Cmo, P(period))
KORVANE_PARAMS(Atr, P(period))
KORVANE_PARAMS(Bollinger, P(period), P(std_dev))
KORVANE_PARAMS(Keltner, P(period), P(atr_period), P(multiplier))
KORVANE_PARAMS(Donchian, P(period))
KORVANE_PARAMS(HistVolatility, P(period))
KORVANE_PARAMS(Cmf, P(period))
KORVANE_PARAMS(Rvol, P(period))
KORVANE_PARAMS(ObImbalance, P(percentile), P(up_color), P(down_color), P(show_scale_label), P(show_plot_label))
KORVANE_PARAMS(Adx, P(period))
KORVANE_PARAMS(Aroon, P(period))
KORVANE_PARAMS(Dmi, P(period))
KORVANE_PARAMS(Macd, P(fast), P(slow), P(signal))
KORVANE_PARAMS(Ppo, P(fast), P(slow), P(signal))
KORVANE_PARAMS(Custom, P(script_id), P(source))
#undef P
#undef KORVANE_PARAMS

KORVANE_ROW_FIELDS(korvane::state::IndicatorPaneGuides, "IndicatorPaneGuides") {
  using namespace state;
  // The three floats go through Param, so a stored null gives NaN here instead of an error; code
  // using the guides has to allow for that.
  v(column("visible"), row.visible), v(column("low"), row.low, Param<float>{}),
      v(column("high"), row.high, Param<float>{}),
      v(column("line_style"), row.line_style, kit::FnCodec<read_dash, dash_value>{}),
      v(column("line_width"), row.line_width, Param<float>{});
}

KORVANE_ROW_FIELDS(korvane::state::ChartIndicator, "ChartIndicator") {
  using namespace state;
  // The kind is stored under "params" through the tagged form, not as plain fields. Only pane_id
  // is declared nullable, and pane_guides is a nested row with its own field list.
  v(column("id"), row.id), v(column("params"), row.params, kit::FnCodec<read_kind, kind_value>{}),
      v(column("color"), row.color, Param<std::array<uint8_t, 3>>{}),
      v(column("line_width"), row.line_width, Param<float>{}), v(column("visible"), row.visible),
      v(column("in_pane"), row.in_pane), v(nullable("pane_id"), row.pane_id),
      v(column("pane_guides"), row.pane_guides, RowOf<IndicatorPaneGuides>{});
}

namespace korvane::state {
namespace {

// Reads the data that belongs to one known kind. An empty struct must come without data, as in
// "Vwap"; the others need an object of parameters, as in {"Sma":{"period":20}}.
template <class K>
std::expected<IK, kit::JsonError> read_kind_params(const kit::EnumTag& tag, const kit::JsonValue& at,
                                                   kit::JsonSource src) {
  if constexpr (std::is_empty_v<K>) {
    if (auto ok = kit::expect_unit_data(tag, at, src); !ok) return std::unexpected(std::move(ok.error()));
    return IK(K{});
  } else {
    auto data = kit::expect_newtype_data(tag, at, src);
    if (!data) return std::unexpected(std::move(data.error()));
    const kit::JsonValue& obj = **data;
    // Checked before the row is read, so that the error names the variant that was expected.
    if (!obj.is_object())
      return std::unexpected(kit::invalid_type(obj, src, "struct variant IndicatorKind::" + std::string(tag.name)));
    auto k = kit::read_row<K>(obj, src);
    if (!k) return std::unexpected(std::move(k.error()));
    return IK(std::move(*k));
  }
}

template <size_t... I>
std::expected<IK, kit::JsonError> read_kind_at(size_t index, const kit::EnumTag& tag, const kit::JsonValue& at,
                                               kit::JsonSource src, std::index_sequence<I...>) {
  // A starting value that the matching reader overwrites. The index must be below IK::kCount, or
  // this Vwap would be returned as if it had been read.
  std::expected<IK, kit::JsonError> out = IK(IK::Vwap{});
  ((I == index ? (out = read_kind_params<std::variant_alternative_t<I, IK::Variant>>(tag, at, src), 0) : 0), ...);
  return out;
}

std::expected<IK, kit::JsonError> read_kind(const kit::JsonValue& v, kit::JsonSource src) {
  return read_indicator_kind_value(v, src);
}
kit::JsonValue kind_value(const IK& k) { return indicator_kind_to_value(k); }

}  // namespace

// Works in three steps, each returning its own error: split the value into tag and data, find the
// tag among kKindNames, then read the data as that kind. An unknown name stops at the second step.
std::expected<IK, kit::JsonError> read_indicator_kind_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kKindNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  return read_kind_at(*idx, *tag, v, src, std::make_index_sequence<IK::kCount>{});
}

// The inverse of read_indicator_kind_value: Vwap gives the string "Vwap", and Sma with period 20
// gives {"Sma":{"period":20}}.
kit::JsonValue indicator_kind_to_value(const IK& kind) {
  return std::visit(
      [&](const auto& k) -> kit::JsonValue {
        using K = std::decay_t<decltype(k)>;
        const auto name = kKindNames[kind.index()];
        if constexpr (std::is_empty_v<K>) {
          return kit::JsonValue(name);
        } else {
          // The object holds exactly one key, the kind's name, which the reader takes as the tag.
          kit::JsonValue obj = kit::JsonValue::object();
          obj.set(name, kit::write_row(k));
          return obj;
        }
      },
      kind.value);
}

std::expected<IndicatorPaneGuides, kit::JsonError> read_indicator_pane_guides(const kit::JsonValue& v,
                                                                              kit::JsonSource src) {
  return kit::read_row<IndicatorPaneGuides>(v, src);
}

kit::JsonValue indicator_pane_guides_to_value(const IndicatorPaneGuides& g) { return kit::write_row(g); }

std::expected<ChartIndicator, kit::JsonError> read_chart_indicator(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<ChartIndicator>(v, src);
}

// Found by argument-dependent lookup through the type_identity argument, which lets the kit's
// generic decode handle vectors of ChartIndicator. It has to stay in this namespace for that.
std::expected<ChartIndicator, kit::JsonError> json_decode(std::type_identity<ChartIndicator>, const kit::JsonValue& v,
                                                          kit::JsonSource src) {
  return read_chart_indicator(v, src);
}

std::expected<std::vector<ChartIndicator>, kit::JsonError> read_chart_indicator_list(const kit::JsonValue& v,
                                                                                     kit::JsonSource src) {
  return kit::decode<std::vector<ChartIndicator>>(v, src);
}

// Writes the whole row, including id and pane_id, so a template also carries the identity of the
// indicator it was made from.
kit::JsonValue serialize_indicator_template(const ChartIndicator& ind) { return kit::write_row(ind); }

// Keeps the list's order; an empty list gives an empty array, not null.
kit::JsonValue chart_indicator_list_to_value(const std::vector<ChartIndicator>& list) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (const auto& ind : list) arr.push(serialize_indicator_template(ind));
  return arr;
}

}  // namespace korvane::state
