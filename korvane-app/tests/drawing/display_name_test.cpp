/*
 * Checks the text that drawing_display_name gives a drawing. One table pairs shapes that carry a
 * price, a text or a direction with the exact string expected, and a second test covers fixed
 * names and the "Drawing" fallback. That second test looks shapes up by kind in the shared sample
 * list, so it relies on the list following the order of ShapeKind.
 */
#include <gtest/gtest.h>

#include "korvane-app/drawing/display_name.h"
#include "korvane-app/tests/drawing/samples.h"

namespace korvane::drawing {
namespace {

TEST(DisplayName, ValuedNames) {
  struct Case {
    Shape shape;
    std::string name;
  };
  auto hline = [](float p) {
    HorizontalLine h;
    h.price = p;
    return Shape{h};
  };
  auto label = [](std::string t) {
    TextLabel l;
    l.text = std::move(t);
    return Shape{l};
  };
  auto note = [](std::string t) {
    Note n;
    n.text = std::move(t);
    return Shape{n};
  };
  OrderBlock ob;
  ob.bullish = false;
  FairValueGap fvg;
  fvg.bullish = true;
  // With no precision given, small prices keep more decimals: 0.000012345 shows six, 432.5 four
  // and 41889.6719 two. Texts stop after 16 characters, so "Support zone near" ends at "nea" and
  // an empty text leaves just the prefix.
  const Case cases[] = {
      {hline(432.5f), "H-Line  432.5000"},
      {hline(0.000012345f), "H-Line  0.000012"},
      {hline(41889.6719f), "H-Line  41889.67"},  // no float noise past the price's own digits
      {hline(-1.5f), "H-Line  -1.5000"},
      {hline(std::nanf("")), "H-Line  NaN"},
      {hline(-INFINITY), "H-Line  -inf"},
      {label("Support zone near the weekly open"), "Text: Support zone nea"},
      {label(""), "Text: "},
      {note("sixteen chars ok"), "Note: sixteen chars ok"},
      // 17 Arabic letters / emoji: cut after the 16th character, never inside one.
      {note("\u0627\u0628\u062a\u062b\u062c\u062d\u062e\u062f\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637\u0638"),
       "Note: \u0627\u0628\u062a\u062b\u062c\u062d\u062e\u062f\u0630\u0631\u0632\u0633\u0634\u0635\u0636\u0637"},
      {note(std::string(17 * 1, 'x').replace(0, 1, "\U0001F600")), "Note: \U0001F600xxxxxxxxxxxxxxx"},
      {ob, "Bear Order Block"},
      {fvg, "Bull FVG"},
  };
  for (const Case& c : cases) EXPECT_EQ(drawing_display_name(c.shape), c.name);
  // The instrument's precision where the caller knows it.
  EXPECT_EQ(drawing_display_name(hline(41889.6719f), 1), "H-Line  41889.7");
  EXPECT_EQ(drawing_display_name(hline(1.08123f), 5), "H-Line  1.08123");
}

TEST(DisplayName, FixedNamesAndTheDrawingFallback) {
  const auto samples = testing::all_samples();
  // The kind's numeric value is the index into samples, so a list in another order would name the
  // wrong shape.
  auto name = [&](ShapeKind k) { return drawing_display_name(samples[static_cast<std::size_t>(k)]); };
  EXPECT_EQ(name(ShapeKind::TrendLine), "Trend Line");
  EXPECT_EQ(name(ShapeKind::RayLine), "Ray");
  EXPECT_EQ(name(ShapeKind::ParallelChannel), "Par. Channel");
  EXPECT_EQ(name(ShapeKind::ChochLabel), "CHoCH");
  EXPECT_EQ(name(ShapeKind::LiquidityLevel), "Liquidity Level");
  int drawing = 0;
  // Each comparison adds 0 or 1, so the sum counts the samples without a name of their own; naming
  // one more kind lowers the number expected below.
  for (const Shape& s : samples) drawing += drawing_display_name(s) == "Drawing";
  EXPECT_EQ(drawing, 59);
  for (ShapeKind k : {ShapeKind::PowerOfThree, ShapeKind::Inducement, ShapeKind::Imbalance, ShapeKind::FibFan,
                      ShapeKind::TrendBasedFibExt, ShapeKind::WyckoffRangeBox})
    EXPECT_EQ(name(k), "Drawing");
}

}  // namespace
}  // namespace korvane::drawing
