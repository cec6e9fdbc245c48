/*
 * Declares the chart drawings and the generic means of walking over them, by expanding one macro
 * table several times with different row and field macros. The expansions yield a struct per kind,
 * the kind enum, the count, the variant's alternatives, a visit_fields overload per kind and a
 * ShapeKindOf trait. All of them follow the row order, so an enumerator's value equals the variant
 * index of its struct. Generic code goes from a Shape through std::visit to the kind's struct,
 * through visit_fields to its fields, and through visit_part_fields into each style part. The
 * style parts are written by hand, so their structs and visit_part_fields have to be changed
 * together.
 */
#pragma once
// The drawing record: 85 kinds of chart drawing, their anchors and styles.
//
// KORVANE_SHAPE_KINDS is the one table of kinds and fields. The structs, the text and
// value writers, the readers and the display names are all generated from it, so a
// field added here reaches every form at once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "korvane-core/kit/uuid.h"

namespace korvane::drawing {

using ShapeId = kit::Uuid;

// Four 32-bit components r, g, b, a in 0..1: the 8-bit sRGB value / 255, not premultiplied.
using ColorRgba = std::array<float, 4>;

// Chart coordinates: fractional bar index (whole values are bar centres) and price.
struct WorldPoint {
  // The fraction places an anchor between bars: 10.5 is halfway between the centres of bars 10 and
  // 11. A double leaves room for such fractions even at large bar indices.
  double candle_idx = 0.0;
  // A float has 24 significant bits, so the step between neighbouring prices grows with the price.
  // From 65,536 up to 131,072 it is 1/128, or 0.0078125. Compare a price that went through double
  // arithmetic only after converting it back to float.
  float price = 0.0f;
  // Exact comparison without a tolerance. A point with a NaN coordinate is unequal even to itself
  // here; same_shape is the comparison that accepts it.
  bool operator==(const WorldPoint&) const = default;
};

// Solid is zero, so a value-initialised LineDash is a solid line, the same as the default in
// LineStyle.
enum class LineDash : std::uint8_t { Solid = 0, Dashed = 1, Dotted = 2 };

// Every kind with a LineStyle field starts from these defaults, because the table declares its
// fields with empty braces. Changing a value here therefore changes the starting look of all those
// kinds. The components follow the scale of ColorRgba: red 0.4 is 102 / 255.
struct LineStyle {
  ColorRgba color{0.4f, 0.7f, 1.0f, 1.0f};
  float width = 1.5f;
  LineDash dash = LineDash::Solid;
  bool show_label = true;
  bool operator==(const LineStyle&) const = default;
};

struct ShapeStyle {
  LineStyle line;
  // An absent colour is a state of its own and does not compare equal to a present colour of four
  // zeros. The colour has its own alpha as fourth component, separate from fill_alpha below, so
  // code that sets one leaves the other as it was.
  std::optional<ColorRgba> fill_color;
  float fill_alpha = 0.0f;
  bool operator==(const ShapeStyle&) const = default;
};

// One entry of the levels list that FibRetracement, FibFan, FibArcs and FibCircles carry. The list
// belongs to the drawing and is copied with it, so editing a level in one drawing leaves the
// others alone. A hidden level remains an entry and still counts in comparisons.
struct FibLevel {
  float ratio = 0.0f;
  std::string label;
  bool visible = true;
  ColorRgba color{1.0f, 1.0f, 1.0f, 1.0f};
  bool operator==(const FibLevel&) const = default;
};

// The position is itself a style part, so a visitor that handles the fields of a phase has to
// descend once more to reach candle_idx and price.
struct WyckoffPhase {
  std::string label;
  WorldPoint pos;
  ColorRgba color{1.0f, 1.0f, 1.0f, 1.0f};
  bool operator==(const WyckoffPhase&) const = default;
};

// The one field list of each style part: `visit_part_fields(p, v)` calls `v(key, member)` once
// per field in stored order. The stored reader and text, the value form and the comparison that
// treats NaN as equal are made from it.
template <class T>
inline constexpr bool kIsStylePart =
    std::is_same_v<T, WorldPoint> || std::is_same_v<T, LineStyle> || std::is_same_v<T, ShapeStyle> ||
    std::is_same_v<T, FibLevel> || std::is_same_v<T, WyckoffPhase>;

// P is deduced with its constness, so one function serves both a visitor that reads a const part
// and one that fills in a mutable part. The type tests below use T, which has the const removed. A
// field added to a part's struct but not listed here would be skipped by same_shape while the
// defaulted operator== still compared it.
template <class P, class V>
requires kIsStylePart<std::remove_const_t<P>>
constexpr void visit_part_fields(P& p, V&& v) {
  using T = std::remove_const_t<P>;
  if constexpr (std::is_same_v<T, WorldPoint>) {
    // The comma operator runs the calls strictly from left to right. Passing them as function
    // arguments would leave the order open, and same_fields relies on the same order in both of
    // its visits.
    v("candle_idx", p.candle_idx), v("price", p.price);
  } else if constexpr (std::is_same_v<T, LineStyle>) {
    v("color", p.color), v("width", p.width), v("dash", p.dash), v("show_label", p.show_label);
  } else if constexpr (std::is_same_v<T, ShapeStyle>) {
    // The nested line is handed over whole under one key. A visitor that needs single values has
    // to recognise it with kIsStylePart and call visit_part_fields on it, as same_value does.
    v("line", p.line), v("fill_color", p.fill_color), v("fill_alpha", p.fill_alpha);
  } else if constexpr (std::is_same_v<T, FibLevel>) {
    v("ratio", p.ratio), v("label", p.label), v("visible", p.visible), v("color", p.color);
  } else {
    // Only WyckoffPhase can get here, since the constraint admits five types and four are handled
    // above. A sixth type added to kIsStylePart needs its own branch, or it is treated as if it
    // had label, pos and color.
    v("label", p.label), v("pos", p.pos), v("color", p.color);
  }
}

// Buy is zero and so is the side of a LiquidityLevel that was created without setting one.
enum class Side : std::uint8_t { Buy = 0, Sell = 1 };

using PointList = std::vector<WorldPoint>;
using FourPoints = std::array<WorldPoint, 4>;
using FivePoints = std::array<WorldPoint, 5>;
using StrokeBreaks = std::vector<std::uint64_t>;  // absent in stored form = empty
using TextList = std::vector<std::string>;
using FibLevelList = std::vector<FibLevel>;
using WyckoffPhaseList = std::vector<WyckoffPhase>;

// Sidebar groups, in the sidebar's order.
enum class ShapeGroup : std::uint8_t {
  // A kind's group comes from the third column of the table, not from its position. PriceRange,
  // for example, follows three rows of Channels but belongs to Lines. Rows of one group need not
  // be adjacent, and moving a kind to another group does not alter its kind number.
  Lines,
  Channels,
  Pitchforks,
  Fibonacci,
  Gann,
  Shapes,
  Brushes,
  Arrows,
  Annotations,
  // Measure is also the name of a kind. The two do not clash because this enum is scoped and the
  // table's group column is always written out as ShapeGroup::group.
  Measure,
  Cycles,
  Patterns,
  SmartMoney,
  Wyckoff,
};

// K(Kind, snake_name, group, display_name_or_nullptr, FIELDS) with FIELDS a run of F(type, key)
// after the implicit `id`. A null display name means "Drawing" unless display_name.cpp
// builds the name from the drawing's values.
#define KORVANE_SHAPE_KINDS(K, F)                                                                                      \
  K(TrendLine, trend_line, Lines, "Trend Line", F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))               \
  K(ExtendedLine, extended_line, Lines, "Extended Line", F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))      \
  K(RayLine, ray_line, Lines, "Ray", F(WorldPoint, origin) F(WorldPoint, p2) F(LineStyle, style))                      \
  K(HorizontalLine, horizontal_line, Lines, nullptr, F(float, price) F(LineStyle, style))                              \
  K(VerticalLine, vertical_line, Lines, "V-Line", F(double, candle_idx) F(LineStyle, style))                           \
  K(HorizontalChannel, horizontal_channel, Channels, "H-Channel", F(float, top) F(float, bottom) F(LineStyle, style))  \
  K(ParallelChannel, parallel_channel, Channels, "Par. Channel",                                                       \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(RegressionChannel, regression_channel, Channels, "Reg. Channel",                                                   \
    F(WorldPoint, p1) F(WorldPoint, p2) F(float, stddev_mult) F(LineStyle, style))                                     \
  K(PriceRange, price_range, Lines, nullptr, F(float, top) F(float, bottom) F(ShapeStyle, style))                      \
  K(DateRange, date_range, Lines, nullptr, F(double, t1) F(double, t2) F(ShapeStyle, style))                           \
  K(PriceDateRange, price_date_range, Lines, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))        \
  K(CrossLine, cross_line, Lines, nullptr, F(WorldPoint, pos) F(LineStyle, style))                                     \
  K(DisjointAngle, disjoint_angle, Lines, nullptr, F(PointList, points) F(LineStyle, style))                           \
  K(FibRetracement, fib_retracement, Fibonacci, "Fib Retracement",                                                     \
    F(WorldPoint, p1) F(WorldPoint, p2) F(FibLevelList, levels) F(LineStyle, style))                                   \
  K(FibExtension, fib_extension, Fibonacci, "Fib Extension",                                                           \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(TrendBasedFibExt, trend_based_fib_ext, Fibonacci, nullptr,                                                         \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(FibFan, fib_fan, Fibonacci, nullptr,                                                                               \
    F(WorldPoint, p1) F(WorldPoint, p2) F(FibLevelList, levels) F(LineStyle, style))                                   \
  K(FibArcs, fib_arcs, Fibonacci, nullptr,                                                                             \
    F(WorldPoint, p1) F(WorldPoint, p2) F(FibLevelList, levels) F(LineStyle, style))                                   \
  K(FibWedge, fib_wedge, Fibonacci, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))                  \
  K(FibSpiral, fib_spiral, Fibonacci, nullptr, F(WorldPoint, origin) F(WorldPoint, p2) F(LineStyle, style))            \
  K(FibSpeedResistanceArcs, fib_speed_resistance_arcs, Fibonacci, nullptr,                                             \
    F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))                                                           \
  K(FibSpeedResistanceFan, fib_speed_resistance_fan, Fibonacci, nullptr,                                               \
    F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))                                                           \
  K(FibTimeZones, fib_time_zones, Fibonacci, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))         \
  K(TrendBasedFibTime, trend_based_fib_time, Fibonacci, nullptr,                                                       \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(FibCircles, fib_circles, Fibonacci, nullptr,                                                                       \
    F(WorldPoint, center) F(WorldPoint, p2) F(FibLevelList, levels) F(LineStyle, style))                               \
  K(Pitchfork, pitchfork, Pitchforks, "Pitchfork",                                                                     \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(PitchforkSchiff, pitchfork_schiff, Pitchforks, nullptr,                                                            \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(InsidePitchfork, inside_pitchfork, Pitchforks, nullptr,                                                            \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(LineStyle, style))                                         \
  K(GannFan, gann_fan, Gann, "Gann Fan", F(WorldPoint, origin) F(float, scale) F(LineStyle, style))                    \
  K(GannSquare, gann_square, Gann, nullptr, F(WorldPoint, origin) F(float, size) F(ShapeStyle, style))                 \
  K(GannBox, gann_box, Gann, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))                        \
  K(GannLine, gann_line, Gann, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(float, angle) F(LineStyle, style))       \
  K(Rectangle, rectangle, Shapes, "Rectangle", F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))               \
  K(RotatedRectangle, rotated_rectangle, Shapes, nullptr,                                                              \
    F(WorldPoint, p1) F(WorldPoint, p2) F(float, angle) F(ShapeStyle, style))                                          \
  K(Ellipse, ellipse, Shapes, "Ellipse", F(WorldPoint, center) F(double, rx) F(float, ry) F(ShapeStyle, style))        \
  K(Triangle, triangle, Shapes, "Triangle",                                                                            \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(ShapeStyle, style))                                        \
  K(ParallelLines, parallel_lines, Shapes, nullptr,                                                                    \
    F(WorldPoint, p1) F(WorldPoint, p2) F(float, offset) F(LineStyle, style))                                          \
  K(Arc, arc, Shapes, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(float, bulge) F(LineStyle, style))                \
  K(Curve, curve, Shapes, nullptr,                                                                                     \
    F(WorldPoint, p1) F(WorldPoint, cp1) F(WorldPoint, cp2) F(WorldPoint, p2) F(LineStyle, style))                     \
  K(Brush, brush, Brushes, nullptr, F(PointList, points) F(LineStyle, style))                                          \
  K(Highlighter, highlighter, Brushes, nullptr,                                                                        \
    F(PointList, points) F(StrokeBreaks, breaks) F(ColorRgba, color) F(float, width))                                  \
  K(TextLabel, text_label, Annotations, nullptr,                                                                       \
    F(WorldPoint, pos) F(std::string, text) F(float, font_size) F(ColorRgba, color))                                   \
  K(Note, note, Annotations, nullptr, F(WorldPoint, pos) F(std::string, text) F(ShapeStyle, style))                    \
  K(CalloutBox, callout_box, Annotations, nullptr, F(WorldPoint, anchor) F(std::string, text) F(ShapeStyle, style))    \
  K(PriceLabel, price_label, Annotations, nullptr, F(WorldPoint, pos) F(std::string, text) F(ColorRgba, color))        \
  K(AnchoredNote, anchored_note, Annotations, nullptr,                                                                 \
    F(double, candle_idx) F(std::string, text) F(ShapeStyle, style))                                                   \
  K(ArrowUp, arrow_up, Arrows, nullptr, F(WorldPoint, pos) F(ColorRgba, color))                                        \
  K(ArrowDown, arrow_down, Arrows, nullptr, F(WorldPoint, pos) F(ColorRgba, color))                                    \
  K(ArrowLeft, arrow_left, Arrows, nullptr, F(WorldPoint, pos) F(ColorRgba, color))                                    \
  K(ArrowRight, arrow_right, Arrows, nullptr, F(WorldPoint, pos) F(ColorRgba, color))                                  \
  K(Flag, flag, Arrows, nullptr, F(double, candle_idx) F(float, price) F(ColorRgba, color) F(std::string, text))       \
  K(Sticker, sticker, Annotations, nullptr, F(WorldPoint, pos) F(std::string, emoji))                                  \
  K(Sign, sign, Annotations, nullptr, F(WorldPoint, anchor) F(std::string, text) F(ColorRgba, color))                  \
  K(Measure, measure, Measure, "Measure", F(WorldPoint, p1) F(WorldPoint, p2))                                         \
  K(LongPosition, long_position, Measure, "Long Position",                                                             \
    F(float, entry) F(float, stop) F(float, target) F(double, t1) F(double, t2) F(ShapeStyle, style))                  \
  K(ShortPosition, short_position, Measure, "Short Position",                                                          \
    F(float, entry) F(float, stop) F(float, target) F(double, t1) F(double, t2) F(ShapeStyle, style))                  \
  K(Forecast, forecast, Measure, nullptr, F(PointList, points) F(float, cone_pct) F(LineStyle, style))                 \
  K(BarsPattern, bars_pattern, Measure, nullptr,                                                                       \
    F(double, src_start) F(double, src_end) F(double, dst_start) F(LineStyle, style))                                  \
  K(GhostFeed, ghost_feed, Measure, nullptr, F(PointList, points) F(LineStyle, style))                                 \
  K(CyclicLines, cyclic_lines, Cycles, nullptr,                                                                        \
    F(double, start) F(double, period) F(std::uint32_t, count) F(LineStyle, style))                                    \
  K(TimeCycles, time_cycles, Cycles, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(LineStyle, style))                 \
  K(SineWave, sine_wave, Cycles, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(float, amplitude) F(LineStyle, style)) \
  K(ElliottWave, elliott_wave, Patterns, nullptr, F(PointList, points) F(TextList, labels) F(LineStyle, style))        \
  K(AbcdPattern, abcd_pattern, Patterns, nullptr, F(FourPoints, points) F(LineStyle, style))                           \
  K(XabcdPattern, xabcd_pattern, Patterns, nullptr, F(FivePoints, points) F(LineStyle, style))                         \
  K(ThreeDrives, three_drives, Patterns, nullptr, F(PointList, points) F(LineStyle, style))                            \
  K(HeadShoulders, head_shoulders, Patterns, nullptr, F(PointList, points) F(bool, inverted) F(LineStyle, style))      \
  K(CypherPattern, cypher_pattern, Patterns, nullptr, F(FivePoints, points) F(LineStyle, style))                       \
  K(WyckoffAccumulation, wyckoff_accumulation, Wyckoff, nullptr,                                                       \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WyckoffPhaseList, phases))                                                   \
  K(WyckoffDistribution, wyckoff_distribution, Wyckoff, nullptr,                                                       \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WyckoffPhaseList, phases))                                                   \
  K(WyckoffRangeBox, wyckoff_range_box, Wyckoff, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))    \
  K(WyckoffCauseEffect, wyckoff_cause_effect, Wyckoff, nullptr,                                                        \
    F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))                                                          \
  K(WyckoffReaccumulation, wyckoff_reaccumulation, Wyckoff, nullptr,                                                   \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WyckoffPhaseList, phases))                                                   \
  K(WyckoffRedistribution, wyckoff_redistribution, Wyckoff, nullptr,                                                   \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WyckoffPhaseList, phases))                                                   \
  K(OrderBlock, order_block, SmartMoney, nullptr,                                                                      \
    F(WorldPoint, p1) F(WorldPoint, p2) F(bool, bullish) F(ShapeStyle, style))                                         \
  K(FairValueGap, fair_value_gap, SmartMoney, nullptr,                                                                 \
    F(WorldPoint, p1) F(WorldPoint, p2) F(bool, bullish) F(ShapeStyle, style))                                         \
  K(BreakerBlock, breaker_block, SmartMoney, "Breaker Block",                                                          \
    F(WorldPoint, p1) F(WorldPoint, p2) F(bool, bullish) F(ShapeStyle, style))                                         \
  K(OteZone, ote_zone, SmartMoney, nullptr,                                                                            \
    F(float, swing_high) F(float, swing_low) F(double, t1) F(double, t2) F(ShapeStyle, style))                         \
  K(PremiumDiscount, premium_discount, SmartMoney, nullptr,                                                            \
    F(float, high) F(float, low) F(double, t1) F(double, t2) F(ShapeStyle, style))                                     \
  K(LiquidityLevel, liquidity_level, SmartMoney, "Liquidity Level",                                                    \
    F(float, price) F(double, t1) F(double, t2) F(Side, side) F(LineStyle, style))                                     \
  K(ChochLabel, choch_label, SmartMoney, "CHoCH", F(WorldPoint, pos) F(bool, bullish))                                 \
  K(BosLabel, bos_label, SmartMoney, "BOS", F(WorldPoint, pos) F(bool, bullish))                                       \
  K(PowerOfThree, power_of_three, SmartMoney, nullptr,                                                                 \
    F(WorldPoint, p1) F(WorldPoint, p2) F(WorldPoint, p3) F(ShapeStyle, style))                                        \
  K(Inducement, inducement, SmartMoney, nullptr, F(WorldPoint, pos) F(bool, bullish))                                  \
  K(Imbalance, imbalance, SmartMoney, nullptr, F(WorldPoint, p1) F(WorldPoint, p2) F(ShapeStyle, style))

// The empty braces give numbers zero, flags false, lists no entries and styles their own defaults.
// A bare ColorRgba field, as in ArrowUp, thus starts as four zeros, fully transparent, unlike the
// colour inside a LineStyle. A type is passed as one macro argument, so it must not contain a bare
// comma; this is why the table says FourPoints rather than std::array<WorldPoint, 4>.
#define KORVANE_SHAPE_FIELD_DECL(type, key) type key{};
// The BosLabel row becomes a struct with id, then WorldPoint pos{}, then bool bullish{}, and a
// member-wise operator==. These structs are aggregates, so the field order in the table is also
// the order of a braced initialiser. Swapping two fields of the same type, such as t1 and t2,
// would still compile but give existing positional initialisers another meaning.
#define KORVANE_SHAPE_KIND_STRUCT(Kind, snake, group, display, FIELDS) \
  struct Kind {                                                        \
    ShapeId id{};                                                      \
    FIELDS                                                             \
    bool operator==(const Kind&) const = default;                      \
  };
// Defines all the kind structs. It has to come after the style parts and list aliases, which the
// fields hold by value, and before the variant, whose alternatives must be complete types.
KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_STRUCT, KORVANE_SHAPE_FIELD_DECL)
#undef KORVANE_SHAPE_KIND_STRUCT
#undef KORVANE_SHAPE_FIELD_DECL

// A new sticker's text: the pushpin emoji (U+1F4CC), a character every reader of a stored or
// shared drawing can show. The chart paints it with the icon font's push-pin.
inline constexpr std::string_view kPushpinEmoji = "\xF0\x9F\x93\x8C";

// Leaves a comma after every name, the last one included. An enumerator list allows that, but a
// template argument list does not, which is why the variant's list below ends with KindListEnd.
// The numbers follow from the order: TrendLine is 0, ExtendedLine 1 and RayLine 2, so RayLine
// belongs to tool 3. A row inserted in the middle shifts the number of every kind after it.
#define KORVANE_SHAPE_KIND_NAME_LIST(Kind, snake, group, display, FIELDS) Kind,
// Turns each row into one term of a sum, so the table becomes 0 +1 +1 and so on.
#define KORVANE_SHAPE_KIND_ONE(Kind, snake, group, display, FIELDS) +1
// The table needs a field macro as its second argument even when the row macro drops the fields.
// This one expands to nothing and stays defined until the traits below have been generated.
#define KORVANE_SHAPE_IGNORE_FIELD(type, key)
// The kind number is the position in the table (0..84); drawing tool n + 1 creates kind n.
enum class ShapeKind : std::uint8_t { KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_NAME_LIST, KORVANE_SHAPE_IGNORE_FIELD) };

namespace detail {
// Fills the place after the last comma in the expanded name list. It is dropped again before the
// variant is formed, so no drawing can hold it and std::visit never has to handle it.
struct KindListEnd {};
// Declared without a body, so any use that does not pass an index sequence first fails to compile.
template <class Seq, class... Ts>
struct VariantDropLast;
// Keeps the types whose positions are in the index sequence. With indices 0 and 1 and the list
// TrendLine, ExtendedLine, KindListEnd, the result is a variant of TrendLine and ExtendedLine. The
// tuple serves only to look up a type by position; no tuple object is created.
template <std::size_t... I, class... Ts>
struct VariantDropLast<std::index_sequence<I...>, Ts...> {
  using type = std::variant<std::tuple_element_t<I, std::tuple<Ts...>>...>;
};
}  // namespace detail

inline constexpr std::size_t kShapeKindCount =
    0 KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_ONE, KORVANE_SHAPE_IGNORE_FIELD);
// The length of the list including the end marker, 86. The alias below subtracts one again to get
// the indices 0 to 84, which leave out just the marker.
inline constexpr std::size_t kShapeKindCountWithEnd = kShapeKindCount + 1;
// A row added or removed stops the build here until the number is changed. Reordered rows keep the
// count and pass, although they change the kind numbers. The enum is stored in eight bits, which
// leaves room for 256 kinds.
static_assert(kShapeKindCount == 85);
#undef KORVANE_SHAPE_KIND_ONE

using ShapeVariant = detail::VariantDropLast<std::make_index_sequence<kShapeKindCountWithEnd - 1>,
                                             KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_NAME_LIST,
                                                                 KORVANE_SHAPE_IGNORE_FIELD) detail::KindListEnd>::type;
#undef KORVANE_SHAPE_KIND_NAME_LIST

// One drawing; the variant index is the kind number. Copies are deep. A class over the
// variant (std::visit, std::get and std::holds_alternative take it as one) so that its copy,
// move, destruction and comparison, each a switch over all 85 kinds, are compiled once in
// shape.cpp instead of in every source that holds drawings.
struct Shape : ShapeVariant {
  using ShapeVariant::ShapeVariant;
  // Inherited constructors let a kind's struct convert to a Shape, but they do not include the
  // default constructor, and the declared copy constructor suppresses the implicit one. The result
  // holds the first alternative, a TrendLine with both points at zero. A Shape therefore has no
  // empty state after default construction; use std::optional where a drawing may be missing.
  Shape() = default;
  Shape(const Shape&);
  // Being noexcept lets std::vector move drawings when it grows; otherwise it would make a deep
  // copy of each, with its points and texts. A moved-from drawing keeps its kind, but the contents
  // of its lists and strings should not be relied on.
  Shape(Shape&&) noexcept;
  // Hides the assignment operators of the variant. Assigning a kind's struct first converts it to
  // a temporary Shape, which is then moved in.
  Shape& operator=(const Shape&);
  Shape& operator=(Shape&&) noexcept;
  // A declared destructor would suppress the implicit moves, so the copy and move members are all
  // declared alongside it.
  ~Shape();
  // The id takes part, so two drawings with the same anchors and style but different ids are
  // unequal. The same holds for same_shape.
  friend bool operator==(const Shape& a, const Shape& b);
};

// Calls v(key, field) for every field of a kind, `id` first, in declaration order.
#define KORVANE_SHAPE_FIELD_VISIT(type, key) v(#key, s.key);
// Produces one overload per kind, and the constraint admits exactly that kind, const or not. A
// Shape itself matches none of them; call std::visit first and pass on the struct it yields. With
// a mutable struct the visitor receives references it can write through.
#define KORVANE_SHAPE_KIND_VISIT(Kind, snake, group, display, FIELDS) \
  template <class S, class V>                                         \
  requires std::is_same_v<std::remove_const_t<S>, Kind>               \
  constexpr void visit_fields(S& s, V&& v) {                          \
    v("id", s.id);                                                    \
    FIELDS                                                            \
  }
// For a BosLabel the visitor is called three times, with the keys id, pos and bullish. The key is
// the field's name as text, so renaming a field in the table also changes the key that every
// visitor sees.
KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_VISIT, KORVANE_SHAPE_FIELD_VISIT)
#undef KORVANE_SHAPE_KIND_VISIT
#undef KORVANE_SHAPE_FIELD_VISIT

template <class T>
struct ShapeKindOf;
// Gives compile-time facts about a kind from its struct type alone. The general template has no
// definition, so asking about a type outside the table is a compile error. fixed_display_name is
// null for rows without a fixed name, such as HorizontalLine, and has to be tested before it is
// turned into a string or string_view.
#define KORVANE_SHAPE_KIND_TRAIT(Kind, snake, group, display, FIELDS) \
  template <>                                                         \
  struct ShapeKindOf<Kind> {                                          \
    static constexpr ShapeKind kind = ShapeKind::Kind;                \
    static constexpr std::string_view name = #Kind;                   \
    static constexpr ShapeGroup sidebar_group = ShapeGroup::group;    \
    static constexpr const char* fixed_display_name = display;        \
  };
// The last expansion in this header. The helper macros are undefined afterwards, but
// KORVANE_SHAPE_KINDS stays available, and shape.cpp expands it again with a row macro of its own.
KORVANE_SHAPE_KINDS(KORVANE_SHAPE_KIND_TRAIT, KORVANE_SHAPE_IGNORE_FIELD)
#undef KORVANE_SHAPE_KIND_TRAIT
#undef KORVANE_SHAPE_IGNORE_FIELD

ShapeKind shape_kind(const Shape& shape);
// The kind tag of the stored forms ("TrendLine" ...).
std::string_view shape_kind_name(ShapeKind kind);
// The reference points into the drawing. It is valid only while that object lives and keeps its
// kind, so copy the id before erasing the drawing, assigning another kind to it or letting the
// vector that holds it grow.
const ShapeId& shape_id(const Shape& shape);

// Field-wise equality that treats NaN numbers as equal to themselves, so a record read
// back from its stored form compares equal to the one written.
bool same_shape(const Shape& a, const Shape& b);

}  // namespace korvane::drawing
