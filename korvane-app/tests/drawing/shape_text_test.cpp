/*
 * Checks the JSON text of shapes from three sides: exact strings for chosen values, equal output
 * through a string, a streaming sink and a hashing sink, and golden files with one line per
 * sample. Most checks go through text_of, which serializes a single shape into a fresh string. The
 * value tree from shape_to_value acts as a second writer, and 64-bit numbers must read the same in
 * both. The golden checks lean on the order of testing::all_samples, because a line's index is
 * reported as its kind.
 */
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "korvane-app/drawing/shape_text.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/tests/drawing/samples.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::drawing {
namespace {

std::string text_of(const Shape& s) {
  std::string out;
  serialize_shape_to_vec(s, out);
  return out;
}

// The parse result is dereferenced unchecked, so the literal has to stay a valid id. Being fixed,
// it can be spelled out in the expected strings.
ShapeId id0() { return *ShapeId::parse("00000000-0000-4000-8000-000000000000"); }

TEST(ShapeText, TrendLineHasTheExactCompactForm) {
  TrendLine t;
  t.id = id0();
  t.p1 = {10.5, 100.0f};
  t.p2 = {20.0, 110.0f};
  // The style was left alone, so this string also pins its defaults: a changed default colour,
  // width, dash or label flag fails here.
  EXPECT_EQ(text_of(t), R"({"TrendLine":{"id":"00000000-0000-4000-8000-000000000000",)"
                        R"("p1":{"candle_idx":10.5,"price":100.0},"p2":{"candle_idx":20.0,"price":110.0},)"
                        R"("style":{"color":[0.4,0.7,1.0,1.0],"width":1.5,"dash":"Solid","show_label":true}}})");
}

TEST(ShapeText, NumbersAreShortestAtTheirOwnWidthAndNonFiniteIsNull) {
  HorizontalLine h;
  h.id = id0();
  h.style.width = 2.0f;
  // Negative zero keeps its sign, and the infinite channel turns into null in its own place, so
  // the array still has four entries.
  h.style.color = {0.0f, -0.0f, std::numeric_limits<float>::infinity(), 1.0f};
  // The cases stand on both sides of the switch to exponent form: 1e-5 is written out as 0.00001
  // but 1.5e-7 is not, and 16777216 keeps its digits while 1e16 does not.
  struct Case {
    float price;
    const char* text;
  } cases[] = {{0.1f, "0.1"},           {-3.0f, "-3.0"},         {-0.0f, "-0.0"},
               {1e20f, "1e20"},         {std::nanf(""), "null"}, {16777216.0f, "16777216.0"},
               {100000.0f, "100000.0"}, {1e-5f, "0.00001"},      {1.5e-7f, "1.5e-7"},
               {1e16f, "1e16"}};
  for (const Case& c : cases) {
    h.price = c.price;
    const std::string t = text_of(h);
    // The comma closes the number. Without it "0.1" would also be found at the start of a longer
    // text such as 0.10000000149.
    EXPECT_NE(t.find(std::string("\"price\":") + c.text + ","), std::string::npos) << t;
    EXPECT_NE(t.find(R"("color":[0.0,-0.0,null,1.0],"width":2.0)"), std::string::npos) << t;
  }
  VerticalLine v;
  v.candle_idx = 12.5;
  EXPECT_NE(text_of(v).find(R"("candle_idx":12.5,)"), std::string::npos);
  v.candle_idx = 0.1;  // 64-bit digits, not the 32-bit ones
  EXPECT_NE(text_of(v).find(R"("candle_idx":0.1,)"), std::string::npos);

  // The compact text and the value tree write a 64-bit number the same way.
  for (double d : {1700000000000.0, 100000.0, 1e15, 1e16, 1e22, 0.00001, 1.5e-7, -2.5e-300, 12.0}) {
    v.candle_idx = d;
    auto tree = shape_to_value(v);
    ASSERT_TRUE(tree.has_value());
    // The tree's own text of the number becomes the expected text, so this loop shows agreement
    // between the two writers, not a particular form.
    const std::string in_tree = kit::to_json_text(*tree->find("VerticalLine")->find("candle_idx"));
    EXPECT_NE(text_of(v).find("\"candle_idx\":" + in_tree + ","), std::string::npos) << in_tree << " " << text_of(v);
  }
  // A literal is needed as well, since the loop above would still pass if both writers changed
  // their form together.
  v.candle_idx = 1700000000000.0;
  EXPECT_NE(text_of(v).find(R"("candle_idx":1700000000000.0,)"), std::string::npos) << text_of(v);
}

TEST(ShapeText, TextsAreEscapedAndNonAsciiPassesThrough) {
  Note n;
  n.text = std::string("a\"b\\c\nd\te\x01") + "\u0645\U0001F600/";
  const std::string t = text_of(n);
  // The first piece is a raw string, so its \n is a backslash and a letter, as the escaped output
  // must be. The second is an ordinary literal and holds the real UTF-8 bytes, then the slash,
  // which stays unescaped, and the closing quote.
  EXPECT_NE(t.find(R"("text":"a\"b\\c\nd\te\u0001)"
                   "\u0645\U0001F600/\""),
            std::string::npos)
      << t;
}

TEST(ShapeText, EmptyListsMissingFillAndSidesAndDashes) {
  Brush b;
  b.style.dash = LineDash::Dotted;
  EXPECT_NE(text_of(b).find(R"("points":[],)"), std::string::npos);
  EXPECT_NE(text_of(b).find(R"("dash":"Dotted")"), std::string::npos);
  Rectangle r;
  // The closing brace in the pattern shows that fill_alpha ends the style. An unset fill colour is
  // written as null, not left out.
  EXPECT_NE(text_of(r).find(R"("fill_color":null,"fill_alpha":0.0})"), std::string::npos);
  r.style.fill_color = ColorRgba{1.0f, 0.5f, 0.25f, 1.0f};
  EXPECT_NE(text_of(r).find(R"("fill_color":[1.0,0.5,0.25,1.0],)"), std::string::npos);
  LiquidityLevel l;
  l.side = Side::Sell;
  EXPECT_NE(text_of(l).find(R"("side":"Sell",)"), std::string::npos);
  Highlighter h;
  EXPECT_NE(text_of(h).find(R"("points":[],"breaks":[],)"), std::string::npos);
  // The pattern has four points, each with its own candle_idx. The search restarts one past the
  // last hit, so no hit is counted twice.
  AbcdPattern a;
  const std::string at = text_of(a);
  std::size_t count = 0;
  for (std::size_t p = at.find("candle_idx"); p != std::string::npos; p = at.find("candle_idx", p + 1)) ++count;
  EXPECT_EQ(count, 4u);
}

TEST(ShapeText, KindsWithoutStyleWriteNoStyleMember) {
  const auto samples = testing::all_samples();
  // This list works both ways: a listed kind that writes a style fails, and so does an unlisted
  // kind that writes none. A new kind without a style has to be added here.
  const std::vector<ShapeKind> unstyled = {ShapeKind::Highlighter,
                                           ShapeKind::TextLabel,
                                           ShapeKind::PriceLabel,
                                           ShapeKind::ArrowUp,
                                           ShapeKind::ArrowDown,
                                           ShapeKind::ArrowLeft,
                                           ShapeKind::ArrowRight,
                                           ShapeKind::Flag,
                                           ShapeKind::Sticker,
                                           ShapeKind::Sign,
                                           ShapeKind::Measure,
                                           ShapeKind::WyckoffAccumulation,
                                           ShapeKind::WyckoffDistribution,
                                           ShapeKind::WyckoffReaccumulation,
                                           ShapeKind::WyckoffRedistribution,
                                           ShapeKind::ChochLabel,
                                           ShapeKind::BosLabel,
                                           ShapeKind::Inducement};
  for (const Shape& s : samples) {
    const bool expect_none = std::find(unstyled.begin(), unstyled.end(), shape_kind(s)) != unstyled.end();
    const std::string t = text_of(s);
    EXPECT_EQ(t.find("\"style\":") == std::string::npos, expect_none) << t;
    // style, when present, is the last member
    if (!expect_none) {
      // The first and the last hit being the same place means that there is just one style object.
      EXPECT_EQ(t.rfind("\"style\":{"), t.find("\"style\":{")) << t;
      // Three braces close the style, the shape's members and the outer object that carries the
      // kind name.
      EXPECT_TRUE(t.ends_with("}}}")) << t;
    }
  }
}

// Records every run it is given, and can be told to fail at the n-th write.
class RecordingSink final : public ByteSink {
 public:
  // Writes are counted from 0, so the default of -1 never matches and the sink accepts everything.
  explicit RecordingSink(int fail_at = -1) : fail_at_(fail_at) {}
  SinkResult write(std::string_view bytes) override {
    // The failing write is counted too, but its bytes are not kept. With fail_at 1 the first write
    // succeeds, the second fails, and writes() gives 2.
    if (writes_++ == fail_at_) return std::unexpected(std::string("disk full"));
    text += bytes;
    return {};
  }
  std::string text;
  int writes() const { return writes_; }

 private:
  int fail_at_;
  int writes_ = 0;
};

TEST(ShapeText, BufferAndStreamingSinkGetTheSameBytes) {
  for (const Shape& s : testing::all_samples()) {
    RecordingSink sink;
    ASSERT_TRUE(serialize_shape(s, sink).has_value());
    const std::string text = text_of(s);
    EXPECT_EQ(sink.text, text);
    kit::SipHasher13 hasher;
    SipHashSink hs(hasher);
    ASSERT_TRUE(serialize_shape(s, hs).has_value());
    // The hasher got the text run by run and must still match the hash of the whole text, so where
    // the writer splits its runs may not affect the result.
    EXPECT_EQ(hasher.finish(), kit::siphash13(text));
  }
  // Differing only in id gives a different text.
  TrendLine a, b;
  b.id = *ShapeId::parse("00000000-0000-4000-8000-000000000001");
  EXPECT_NE(text_of(a), text_of(b));
}

TEST(ShapeText, SinkErrorStopsTheWriter) {
  Note note;
  // The long text makes the writer need more than one write. If everything came in a single write,
  // the failure set for index 1 would not be reached.
  note.text = std::string(3000, 'a');
  RecordingSink sink(1);
  auto r = serialize_shape(note, sink);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "disk full");
  EXPECT_EQ(sink.writes(), 2);  // nothing after the failing write
}

TEST(ShapeText, WorldPointJsonObject) {
  std::string out;
  // A point is a bare object without a kind name, the same form that stands under "p1" in a trend
  // line.
  write_world_point_json({1.0, 2.5f}, out);
  EXPECT_EQ(out, R"({"candle_idx":1.0,"price":2.5})");
}

// Golden fixtures: one line per kind, in kind order. KORVANE_UPDATE_GOLDEN=1 rewrites them.
std::string fixture_path(const char* name) {
  // Without the variable the path is relative to the working directory, so the tests must then run
  // from the source root.
  const char* root = std::getenv("KORVANE_SOURCE_DIR");
  return std::string(root ? root : ".") + "/korvane-app/tests/drawing/fixtures/" + name;
}

void check_golden(const char* name, const std::vector<std::string>& lines) {
  const std::string path = fixture_path(name);
  // Only the variable's presence counts, whatever its value. In this mode the file is rewritten
  // and nothing is compared.
  if (std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << '\n';
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::string line;
  std::size_t i = 0;
  while (std::getline(in, line)) {
    // Stops before lines[i] would read past the end when the file has more lines than there are
    // samples.
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i], line) << "kind " << shape_kind_name(static_cast<ShapeKind>(i));
    ++i;
  }
  // Catches the opposite case, a file that ends before all lines were compared.
  EXPECT_EQ(i, lines.size());
}

TEST(ShapeGolden, CompactTextOfEveryKind) {
  std::vector<std::string> lines;
  for (const Shape& s : testing::all_samples()) lines.push_back(text_of(s));
  check_golden("shapes_text.jsonl", lines);
}

TEST(ShapeGolden, ValueFormOfEveryKind) {
  std::vector<std::string> lines;
  for (const Shape& s : testing::all_samples()) {
    // This form needs its own golden file: the tree orders members by name and widens 32-bit
    // numbers, so 0.1f gives 0.10000000149011612 here but 0.1 in the compact text.
    auto v = shape_to_value(s);
    ASSERT_TRUE(v.has_value());
    lines.push_back(kit::to_json_text(*v));
  }
  check_golden("shapes_value.jsonl", lines);
}

}  // namespace
}  // namespace korvane::drawing
