#include "korvane-app/state/chart_indicator.h"

#include <limits>
#include <type_traits>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-core/chart_types/settings_values.h"

namespace korvane::state {

namespace {

using IK = indicators::IndicatorKind;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<std::string_view, IK::kCount> kKindNames = {
    "Sma",        "Ema",         "Wma",   "Dema",        "Tema",     "Hma",      "Ichimoku",       "ParabolicSar",
    "SuperTrend", "PivotPoints", "Rsi",   "Stoch",       "StochRsi", "Cci",      "WilliamsR",      "Roc",
    "Mfi",        "Cmo",         "Atr",   "Bollinger",   "Keltner",  "Donchian", "HistVolatility", "Vwap",
    "Obv",        "Cmf",         "Rvol",  "ObImbalance", "AdLine",   "Adx",      "Aroon",          "Dmi",
    "Macd",       "Ppo",         "Custom"};
constexpr std::array<std::string_view, 5> kPivotNames = {"Standard", "Fibonacci", "Woodie", "Camarilla", "DeMark"};
constexpr std::array<std::string_view, 3> kDashNames = {"Solid", "Dashed", "Dotted"};

// Parameter lists, in stored key order, for reading and writing alike.
#define KORVANE_PARAMS(T, ...)         \
  template <class F>                   \
  void params(IK::T& k, F&& f) {       \
    __VA_ARGS__                        \
  }                                    \
  template <class F>                   \
  void params(const IK::T& k, F&& f) { \
    __VA_ARGS__                        \
  }
#define P(name) f(#name, k.name);
KORVANE_PARAMS(Sma, P(period))
KORVANE_PARAMS(Ema, P(period))
KORVANE_PARAMS(Wma, P(period))
KORVANE_PARAMS(Dema, P(period))
KORVANE_PARAMS(Tema, P(period))
KORVANE_PARAMS(Hma, P(period))
KORVANE_PARAMS(Ichimoku, P(tenkan) P(kijun) P(senkou_b))
KORVANE_PARAMS(ParabolicSar, P(step) P(max_step))
KORVANE_PARAMS(SuperTrend, P(period) P(multiplier))
KORVANE_PARAMS(PivotPoints, P(pivot_type))
KORVANE_PARAMS(Rsi, P(period))
KORVANE_PARAMS(Stoch, P(k_period) P(d_period) P(smooth))
KORVANE_PARAMS(StochRsi, P(rsi_period) P(stoch_period) P(k) P(d))
KORVANE_PARAMS(Cci, P(period))
KORVANE_PARAMS(WilliamsR, P(period))
KORVANE_PARAMS(Roc, P(period))
KORVANE_PARAMS(Mfi, P(period))
KORVANE_PARAMS(Cmo, P(period))
KORVANE_PARAMS(Atr, P(period))
KORVANE_PARAMS(Bollinger, P(period) P(std_dev))
KORVANE_PARAMS(Keltner, P(period) P(atr_period) P(multiplier))
KORVANE_PARAMS(Donchian, P(period))
KORVANE_PARAMS(HistVolatility, P(period))
KORVANE_PARAMS(Cmf, P(period))
KORVANE_PARAMS(Rvol, P(period))
KORVANE_PARAMS(ObImbalance, P(percentile) P(up_color) P(down_color) P(show_scale_label) P(show_plot_label))
KORVANE_PARAMS(Adx, P(period))
KORVANE_PARAMS(Aroon, P(period))
KORVANE_PARAMS(Dmi, P(period))
KORVANE_PARAMS(Macd, P(fast) P(slow) P(signal))
KORVANE_PARAMS(Ppo, P(fast) P(slow) P(signal))
KORVANE_PARAMS(Custom, P(script_id) P(source))
#undef P
#undef KORVANE_PARAMS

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
    kit::JsonValue arr = kit::JsonValue::array();
    for (uint8_t c : x) arr.push(kit::JsonValue(c));
    return arr;
  } else {
    return kit::JsonValue(x);
  }
}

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
    const std::string record(tag.name);
    if (!obj.is_object())
      return std::unexpected(kit::invalid_type(obj, src, "struct variant IndicatorKind::" + record));
    size_t n = 0;
    K probe{};
    params(probe, [&](std::string_view, auto&) { ++n; });
    kit::RecordReader r(obj, src, "variant IndicatorKind::" + record, n);
    K k{};
    params(k, [&](std::string_view name, auto& field) {
      using F = std::remove_reference_t<decltype(field)>;
      field = r.field_with(name, read_param<F>);
    });
    if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
    return IK(std::move(k));
  }
}

template <size_t... I>
std::expected<IK, kit::JsonError> read_kind_at(size_t index, const kit::EnumTag& tag, const kit::JsonValue& at,
                                               kit::JsonSource src, std::index_sequence<I...>) {
  std::expected<IK, kit::JsonError> out = IK(IK::Vwap{});
  ((I == index ? (out = read_kind_params<std::variant_alternative_t<I, IK::Variant>>(tag, at, src), 0) : 0), ...);
  return out;
}

std::expected<drawing::LineDash, kit::JsonError> read_dash(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_line_dash_value(v);
}

}  // namespace

std::expected<IK, kit::JsonError> read_indicator_kind_value(const kit::JsonValue& v, kit::JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto idx = kit::match_variant(tag->name, v, src, kKindNames);
  if (!idx) return std::unexpected(std::move(idx.error()));
  return read_kind_at(*idx, *tag, v, src, std::make_index_sequence<IK::kCount>{});
}

kit::JsonValue indicator_kind_to_value(const IK& kind) {
  return std::visit(
      [&](const auto& k) -> kit::JsonValue {
        using K = std::decay_t<decltype(k)>;
        const auto name = kKindNames[kind.index()];
        if constexpr (std::is_empty_v<K>) {
          return kit::JsonValue(name);
        } else {
          kit::JsonValue body = kit::JsonValue::object();
          params(k, [&](std::string_view key, const auto& field) { body.set(key, param_value(field)); });
          kit::JsonValue obj = kit::JsonValue::object();
          obj.set(name, std::move(body));
          return obj;
        }
      },
      kind.value);
}

std::expected<IndicatorPaneGuides, kit::JsonError> read_indicator_pane_guides(const kit::JsonValue& v,
                                                                              kit::JsonSource src) {
  kit::RecordReader r(v, src, "IndicatorPaneGuides", 5);
  IndicatorPaneGuides g;
  g.visible = r.field<bool>("visible");
  g.low = r.field_with("low", read_param<float>);
  g.high = r.field_with("high", read_param<float>);
  g.line_style = r.field_with("line_style", read_dash);
  g.line_width = r.field_with("line_width", read_param<float>);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return g;
}

kit::JsonValue indicator_pane_guides_to_value(const IndicatorPaneGuides& g) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("visible", g.visible);
  obj.set("low", kit::JsonValue(g.low));
  obj.set("high", kit::JsonValue(g.high));
  obj.set("line_style", kDashNames[static_cast<size_t>(g.line_style)]);
  obj.set("line_width", kit::JsonValue(g.line_width));
  return obj;
}

std::expected<ChartIndicator, kit::JsonError> read_chart_indicator(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "ChartIndicator", 8);
  ChartIndicator c;
  c.id = r.field<uint32_t>("id");
  // The kind has no default value, so it is carried through an optional.
  auto params = r.field_with(
      "params", [](const kit::JsonValue& e, kit::JsonSource s) -> std::expected<std::optional<IK>, kit::JsonError> {
        auto k = read_indicator_kind_value(e, s);
        if (!k) return std::unexpected(std::move(k.error()));
        return std::optional<IK>(std::move(*k));
      });
  c.color = r.field<std::array<uint8_t, 3>>("color");
  c.line_width = r.field_with("line_width", read_param<float>);
  c.visible = r.field<bool>("visible");
  c.in_pane = r.field<bool>("in_pane");
  c.pane_id = r.optional_field<uint32_t>("pane_id");
  c.pane_guides = r.field_with("pane_guides", read_indicator_pane_guides);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  c.params = std::move(*params);
  return c;
}

std::expected<ChartIndicator, kit::JsonError> json_decode(std::type_identity<ChartIndicator>, const kit::JsonValue& v,
                                                          kit::JsonSource src) {
  return read_chart_indicator(v, src);
}

std::expected<std::vector<ChartIndicator>, kit::JsonError> read_chart_indicator_list(const kit::JsonValue& v,
                                                                                     kit::JsonSource src) {
  return kit::decode<std::vector<ChartIndicator>>(v, src);
}

kit::JsonValue serialize_indicator_template(const ChartIndicator& ind) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("id", ind.id);
  obj.set("params", indicator_kind_to_value(ind.params));
  obj.set("color", param_value(ind.color));
  obj.set("line_width", kit::JsonValue(ind.line_width));
  obj.set("visible", ind.visible);
  obj.set("in_pane", ind.in_pane);
  obj.set("pane_id", ind.pane_id ? kit::JsonValue(*ind.pane_id) : kit::JsonValue());
  obj.set("pane_guides", indicator_pane_guides_to_value(ind.pane_guides));
  return obj;
}

kit::JsonValue chart_indicator_list_to_value(const std::vector<ChartIndicator>& list) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (const auto& ind : list) arr.push(serialize_indicator_template(ind));
  return arr;
}

}  // namespace korvane::state
