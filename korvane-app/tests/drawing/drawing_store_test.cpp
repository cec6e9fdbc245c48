/*
 * Covers how drawings are kept per symbol: writing the store to JSON and reading it back, the
 * exact error texts for malformed input, the limit of twenty symbols, and the conversions around
 * saving and loading a window. Text goes through parse into read_drawings_per_symbol, and
 * snapshot_with supplies one-shape snapshots from the shared samples. The expected strings fix
 * member order and number format, so a change to the writer shows up here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/tests/drawing/samples.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

// Bad JSON is reported as a test failure, yet an empty value comes back so that the caller can
// carry on without dereferencing a missing result.
kit::JsonValue parse(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : kit::JsonValue();
}

// Success becomes the marker "<ok>", which lets one table of strings hold both accepted and
// refused input.
std::string store_error(std::string_view text) {
  auto r = read_drawings_per_symbol(parse(text));
  return r ? std::string("<ok>") : r.error().to_string();
}

// The argument indexes the sample list, whose order gives the kind: 0 is a trend line and 3 a
// horizontal line, as later checks confirm.
DrawingSnapshot snapshot_with(std::size_t kind) {
  DrawingSnapshot s;
  s.shapes.push_back(testing::all_samples()[kind]);
  return s;
}

constexpr const char* kIdA = "00000000-0000-4000-8000-00000000000a";
constexpr const char* kIdB = "00000000-0000-4000-8000-00000000000b";

TEST(DrawingStore, WritesSortedMembersAndReadsBack) {
  DrawingsPerSymbol store;
  kit::JsonValue obj = kit::JsonValue::object();
  ASSERT_TRUE(json_map_put_drawings_per_symbol(obj, store));
  EXPECT_EQ(kit::to_json_text(obj), R"({"drawings_per_symbol":{}})");
  EXPECT_TRUE(read_drawings_per_symbol(*obj.find("drawings_per_symbol"))->empty());

  DrawingSnapshot eth = snapshot_with(0);
  eth.locked_ids = {*ShapeId::parse(kIdB), *ShapeId::parse(kIdA)};  // order kept as given
  // JSON has no NaN, so the second time is written as null and has to come back as NaN. Dropping
  // it instead would shift later times onto the wrong anchors.
  eth.shape_timestamps = {{*ShapeId::parse(kIdA), {1.5e12, std::numeric_limits<double>::quiet_NaN()}}};
  store.put("ETHUSDT", eth);
  store.put("BTCUSDT", snapshot_with(80));
  // Symbols are case-sensitive keys, so this entry stays apart from "BTCUSDT". It holds no shapes,
  // just one hidden id, and is still written.
  store.put("btcusdt", DrawingSnapshot{{}, {}, {*ShapeId::parse(kIdA)}, {}});
  ASSERT_TRUE(json_map_put_drawings_per_symbol(obj, store));
  const std::string text = kit::to_json_text(obj);
  // Symbols come out in byte order and not in the order of the puts, so capitals precede small
  // letters and "btcusdt" is last.
  EXPECT_LT(text.find("\"BTCUSDT\""), text.find("\"ETHUSDT\""));
  EXPECT_LT(text.find("\"ETHUSDT\""), text.find("\"btcusdt\""));
  // Members are sorted too: "shape_timestamps" precedes "shapes" because the underscore sorts
  // before "s".
  EXPECT_NE(text.find(R"("btcusdt":{"hidden_ids":[")" + std::string(kIdA) +
                      R"("],"locked_ids":[],"shape_timestamps":[],"shapes":[]})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("shape_timestamps":[[")" + std::string(kIdA) + R"(",[1500000000000.0,null]]])"),
            std::string::npos)
      << text;

  // The parsed value is a temporary that lives until the end of this statement, so the pointer
  // from find is good for this call but must not be kept.
  auto back = read_drawings_per_symbol(*parse(text).find("drawings_per_symbol"));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  ASSERT_EQ(back->size(), 3u);
  const DrawingSnapshot* e = back->find("ETHUSDT");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->locked_ids, eth.locked_ids);
  ASSERT_EQ(e->shape_timestamps.size(), 1u);
  EXPECT_EQ(e->shape_timestamps[0].second[0], 1.5e12);
  EXPECT_TRUE(std::isnan(e->shape_timestamps[0].second[1]));  // a null time is not fatal
  EXPECT_TRUE(same_shape(e->shapes.at(0), eth.shapes[0]));
  EXPECT_EQ(back->find("btcusdt")->hidden_ids.size(), 1u);
}

TEST(DrawingStore, SnapshotFormsAndErrors) {
  // The id with its JSON quotes, ready to be spliced between raw string pieces.
  const std::string id = std::string("\"") + kIdA + "\"";
  // A snapshot may be an object or an array. Unknown members are skipped and names are
  // case-sensitive, so "Shapes":[5] does no harm. Missing members, or missing trailing array
  // elements, are empty, but a fifth element is an error. A time entry must be exactly an id and a
  // list, so lengths 1 and 3 are both refused.
  struct Case {
    std::string in;
    std::string error;
  } cases[] = {
      {R"({"S":{"shapes":[]}})", "<ok>"},
      {R"({"S":{}})", "<ok>"},
      {R"({"S":{"Shapes":[5],"other":null}})", "<ok>"},
      {R"({"S":[[],[)" + id + "]]}", "<ok>"},
      {R"({"S":[[],[],[],[],[]]})", "invalid length 5, expected fewer elements in array"},
      {R"({"S":null})", "invalid type: null, expected struct DrawingSnapshot"},
      {R"({"S":{"locked_ids":5}})", "invalid type: integer `5`, expected a sequence"},
      {R"({"S":{"hidden_ids":[1]}})", "invalid type: integer `1`, expected a formatted UUID string"},
      {R"({"S":{"shape_timestamps":[[)" + id + ",[1],2]]}}", "invalid length 3, expected fewer elements in array"},
      {R"({"S":{"shape_timestamps":[[)" + id + "]]}}", "invalid length 1, expected a tuple of size 2"},
      {R"({"S":{"shape_timestamps":[[)" + id + R"(,["1"]]]}})", "invalid type: string \"1\", expected f64"},
      {R"({"S":{"shapes":[{"Bad":{}}]}})",
       "unknown variant `Bad`, expected one of `TrendLine`, `ExtendedLine`, `RayLine`, "
       "`HorizontalLine`, `VerticalLine`, `HorizontalChannel`, `ParallelChannel`, "
       "`RegressionChannel`, `PriceRange`, `DateRange`, `PriceDateRange`, `CrossLine`, "
       "`DisjointAngle`, `FibRetracement`, `FibExtension`, `TrendBasedFibExt`, `FibFan`, "
       "`FibArcs`, `FibWedge`, `FibSpiral`, `FibSpeedResistanceArcs`, `FibSpeedResistanceFan`, "
       "`FibTimeZones`, `TrendBasedFibTime`, `FibCircles`, `Pitchfork`, `PitchforkSchiff`, "
       "`InsidePitchfork`, `GannFan`, `GannSquare`, `GannBox`, `GannLine`, `Rectangle`, "
       "`RotatedRectangle`, `Ellipse`, `Triangle`, `ParallelLines`, `Arc`, `Curve`, `Brush`, "
       "`Highlighter`, `TextLabel`, `Note`, `CalloutBox`, `PriceLabel`, `AnchoredNote`, "
       "`ArrowUp`, `ArrowDown`, `ArrowLeft`, `ArrowRight`, `Flag`, `Sticker`, `Sign`, `Measure`, "
       "`LongPosition`, `ShortPosition`, `Forecast`, `BarsPattern`, `GhostFeed`, `CyclicLines`, "
       "`TimeCycles`, `SineWave`, `ElliottWave`, `AbcdPattern`, `XabcdPattern`, `ThreeDrives`, "
       "`HeadShoulders`, `CypherPattern`, `WyckoffAccumulation`, `WyckoffDistribution`, "
       "`WyckoffRangeBox`, `WyckoffCauseEffect`, `WyckoffReaccumulation`, "
       "`WyckoffRedistribution`, `OrderBlock`, `FairValueGap`, `BreakerBlock`, `OteZone`, "
       "`PremiumDiscount`, `LiquidityLevel`, `ChochLabel`, `BosLabel`, `PowerOfThree`, "
       "`Inducement`, `Imbalance`"},
  };
  for (const Case& c : cases) EXPECT_EQ(store_error(c.in), c.error) << c.in;
  // The outer value has to be an object keyed by symbol; the array form is accepted for a snapshot
  // but not here.
  EXPECT_FALSE(read_drawings_per_symbol(parse("[]")).has_value());

  // Array elements go by position: shapes first, then locked ids, so the single id must land in
  // locked_ids and nowhere else.
  auto arr = read_drawings_per_symbol(parse(R"({"S":[[],[)" + id + "]]}"));
  const DrawingSnapshot* s = arr->find("S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->locked_ids.size(), 1u);
  EXPECT_TRUE(s->shapes.empty() && s->hidden_ids.empty() && s->shape_timestamps.empty());
  EXPECT_TRUE(arr->find("S") != nullptr && read_drawings_per_symbol(parse(R"({"S":{}})"))->find("S")->empty());
}

std::string sym(int i) { return "SYM" + std::to_string(100 + i); }

TEST(DrawingStore, SymbolSwitchKeepsTwentyAndDropsTheLeastRecentlyUsed) {
  DrawingsPerSymbol store;
  // Visit SYM100..SYM120 in turn, drawing one thing on each.
  for (int i = 0; i < 20; ++i) {
    // Each step saves the symbol being left and asks for the next one, which has no entry yet and
    // so loads empty. After twenty steps the store holds SYM100 to SYM119.
    auto loaded = switch_symbol_drawings(store, sym(i), snapshot_with(static_cast<std::size_t>(i)), sym(i + 1));
    EXPECT_TRUE(loaded.empty());
  }
  ASSERT_EQ(store.size(), 20u);
  // Go back to the first symbol: it is now the most recently used.
  auto first = switch_symbol_drawings(store, sym(20), snapshot_with(20), sym(0));
  EXPECT_EQ(store.size(), 20u);  // 21 entries trimmed to 20
  // SYM100 was the oldest entry, so this also shows that the symbol being opened is not the one
  // trimmed.
  ASSERT_EQ(first.shapes.size(), 1u);
  EXPECT_EQ(shape_kind(first.shapes[0]), ShapeKind::TrendLine);
  EXPECT_NE(store.find(sym(0)), nullptr);   // the symbol shown
  EXPECT_NE(store.find(sym(20)), nullptr);  // the symbol just left
  EXPECT_EQ(store.find(sym(1)), nullptr);   // least recently used
  // Next save evicts the next oldest, not the one just revisited.
  switch_symbol_drawings(store, sym(0), snapshot_with(0), sym(30));
  // SYM130 would be the 21st entry. SYM101 went earlier and SYM100 has been used since, so SYM102
  // is the oldest and makes room.
  switch_symbol_drawings(store, sym(30), snapshot_with(1), sym(31));
  EXPECT_EQ(store.size(), 20u);
  EXPECT_NE(store.find(sym(0)), nullptr);
  EXPECT_EQ(store.find(sym(2)), nullptr);
  // Leaving a symbol with nothing drawn removes its entry.
  switch_symbol_drawings(store, sym(31), DrawingSnapshot{}, sym(0));
  EXPECT_EQ(store.find(sym(31)), nullptr);
}

TEST(DrawingStore, SaveAndLoadConversions) {
  DrawingsPerSymbol store;
  store.put("A", snapshot_with(1));
  store.put("B", snapshot_with(2));
  // An empty current snapshot removes the symbol from the saved copy, so drawings that were
  // cleared do not return on the next load.
  const auto saved = store_for_save(store, "A", DrawingSnapshot{});
  EXPECT_EQ(saved.find("A"), nullptr);
  EXPECT_NE(store.find("A"), nullptr);  // the window's own store is untouched
  const auto replaced = store_for_save(store, "B", snapshot_with(3));
  EXPECT_EQ(shape_kind(replaced.find("B")->shapes[0]), ShapeKind::HorizontalLine);

  DrawingState window;
  window.shapes = snapshot_with(4).shapes;
  // A loaded store with entries is taken as it is: the size stays 2, so the window's own drawings
  // are not added under "Z".
  EXPECT_EQ(store_on_load(store, "Z", window).size(), 2u);
  // With nothing loaded, the drawings already in the window are kept under its symbol. If the
  // window is empty as well, no entry is made.
  const auto fresh = store_on_load(DrawingsPerSymbol{}, "Z", window);
  ASSERT_EQ(fresh.size(), 1u);
  ASSERT_NE(fresh.find("Z"), nullptr);
  EXPECT_EQ(fresh.find("Z")->shapes, window.shapes);
  EXPECT_TRUE(store_on_load(DrawingsPerSymbol{}, "Z", DrawingState{}).empty());
}

}  // namespace
}  // namespace korvane::drawing
