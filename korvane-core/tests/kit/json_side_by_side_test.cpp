/*
 * Checks that parse_json_members_as_trees gives the same result when a text is split into pieces
 * as when one thread reads it whole. Jobs supplies the runner that decides the order in which the
 * pieces and the document's pass run, and remembers how many jobs were asked for. expect_same_read
 * parses a text both ways in the three orders and hands each pair to expect_same_document. The
 * tests feed it a written document, hand-made awkward texts and truncated ones, and mostly require
 * more than one job, so that a read that was never split cannot pass.
 */
#include "korvane-core/kit/json_side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "korvane-core/kit/json_writer.h"

namespace kit = korvane::kit;

namespace {

// How a pool may order the jobs: every piece read before the document's pass (so the pass
// takes each), the pass before any piece (so it takes none), or each job on a thread of its own.
enum class Order { PiecesFirst, PassFirst, Threads };

struct Jobs {
  Order order;
  size_t most = 0;  // the most jobs asked for at once
  // The runner captures this, so the Jobs object must stay in place and outlive the parse that
  // uses the returned settings.
  kit::JsonSideBySide side(size_t piece_bytes) {
    kit::JsonSideBySide s;
    s.piece_bytes = piece_bytes;
    s.run = [this](size_t count, const std::function<void(size_t)>& job) {
      // Recorded on the calling thread before any job starts, so the Threads order needs no lock
      // for it.
      most = std::max(most, count);
      if (order == Order::PassFirst) {
        // Job 0 is the document's pass and the higher numbers are pieces, so counting up runs the
        // pass first.
        for (size_t k = 0; k < count; ++k) job(k);
      } else if (order == Order::PiecesFirst) {
        // The test compares before it decrements: a count of 3 runs jobs 2, 1, 0, and a count of 0
        // runs none, without the unsigned k wrapping round into the body.
        for (size_t k = count; k-- > 0;) job(k);
      } else {
        std::vector<std::thread> threads;
        // k is captured by value because the loop goes on changing it; job can be a reference
        // because the joins below finish before run returns.
        for (size_t k = 0; k < count; ++k) threads.emplace_back([&job, k] { job(k); });
        for (auto& t : threads) t.join();
      }
    };
    return s;
  }
};

// Takes both results by non-const reference because it moves their members out while comparing.
// Neither can be compared or read again afterwards.
void expect_same_document(std::expected<kit::JsonValue, kit::JsonError>& side,
                          std::expected<kit::JsonValue, kit::JsonError>& one, const std::string& what) {
  EXPECT_EQ(side.has_value(), one.has_value()) << what;
  // The expectation above does not stop the function, so this guard keeps a failed result from
  // being dereferenced. Two failures must carry equal errors.
  if (!one || !side) {
    if (!one && !side) {
      EXPECT_EQ(side.error(), one.error()) << what;
    }
    return;
  }
  EXPECT_EQ(side->kind(), one->kind()) << what;
  EXPECT_EQ(side->begin_pos(), one->begin_pos()) << what;
  EXPECT_EQ(side->end_pos(), one->end_pos()) << what;
  EXPECT_TRUE(std::ranges::equal(side->keys(), one->keys())) << what;
  EXPECT_EQ(side->size(), one->size()) << what;
  // Member i is looked up in both documents below, so unequal sizes would index past the end of
  // the shorter one.
  if (side->size() != one->size()) return;
  for (size_t i = 0; i < one->size(); ++i) {
    const std::string member = what + " member " + std::to_string(i);
    EXPECT_EQ(side->key_end_pos(i), one->key_end_pos(i)) << member;
    EXPECT_EQ(side->items()[i].begin_pos(), one->items()[i].begin_pos()) << member;
    EXPECT_EQ(side->items()[i].end_pos(), one->items()[i].end_pos()) << member;
    // take_tree_member reports a number beyond the double range through this flag, not in the tree
    // it returns, so the flag is compared separately.
    bool want_oor = false, got_oor = false;
    const kit::JsonValue want = kit::take_tree_member(std::move(one->items()[i]), want_oor);
    const kit::JsonValue got = kit::take_tree_member(std::move(side->items()[i]), got_oor);
    EXPECT_EQ(got, want) << member;
    EXPECT_EQ(got_oor, want_oor) << member;
    EXPECT_EQ(got.keys_in_order(), want.keys_in_order()) << member;
  }
}

// The side-by-side read gives what the one-thread read gives, in every order of its jobs: the
// error, or the document with its positions and each member's tree and out-of-range verdict.
// Returns the most jobs asked for at once (more than one: pieces were planned).
size_t expect_same_read(const std::string& text, size_t piece_bytes, const std::string& what) {
  size_t most = 0;
  for (Order order : {Order::PiecesFirst, Order::PassFirst, Order::Threads}) {
    Jobs jobs{order};
    // Both reads are made afresh for each order, since the comparison empties them.
    auto one = kit::parse_json_members_as_trees(text);
    auto side = kit::parse_json_members_as_trees(text, jobs.side(piece_bytes));
    expect_same_document(side, one, what + " order " + std::to_string(static_cast<int>(order)));
    most = std::max(most, jobs.most);
  }
  return most;
}

// A document as the settings writer lays one out: two-space indent, a member a line.
std::string pretty_document() {
  kit::JsonValue doc = kit::JsonValue::object();
  kit::JsonValue charts = kit::JsonValue::object();
  for (int c = 0; c < 6; ++c) {
    kit::JsonValue chart = kit::JsonValue::object();
    // The quote and the two-byte letter here, and the backslash and newline in the labels below,
    // put escapes and multi-byte text inside the pieces.
    chart.set("symbol", "BTC\"USDT \u00e9 " + std::to_string(c));
    kit::JsonValue drawings = kit::JsonValue::array();
    for (int d = 0; d < 4; ++d) {
      kit::JsonValue pt = kit::JsonValue::object();
      pt.set("price", 50000.25 + d);
      pt.set("idx", d - 2);
      pt.set("label", std::string(20 + d, 'x') + "\\\n");
      drawings.push(std::move(pt));
    }
    chart.set("drawings", std::move(drawings));
    chart.set("empty", kit::JsonValue::array());
    charts.set(std::to_string(c + 1), std::move(chart));
  }
  kit::JsonValue panels = kit::JsonValue::object();
  panels.set("charts", std::move(charts));
  panels.set("zoom", 1.5);
  doc.set("panel_settings", std::move(panels));
  kit::JsonValue layouts = kit::JsonValue::array();
  for (int l = 0; l < 3; ++l) {
    kit::JsonValue layout = kit::JsonValue::object();
    layout.set("name", "Layout " + std::to_string(l));
    layout.set("dock", kit::JsonValue::array());
    layout.set("ids", kit::JsonValue::array());
    layouts.push(std::move(layout));
  }
  doc.set("workspaces", std::move(layouts));
  doc.set("theme", kit::JsonValue::object());
  return kit::to_json_text(doc, kit::JsonStyle::Pretty);
}

}  // namespace

TEST(JsonSideBySide, WrittenDocumentReadsTheSameAndIsSharedOut) {
  const std::string text = pretty_document();
  // Without this, two reads that failed with the same error would count as agreement.
  ASSERT_TRUE(kit::parse_json_members_as_trees(text));
  for (size_t piece_bytes : {16, 200, 1000}) {
    EXPECT_GT(expect_same_read(text, piece_bytes, "pieces of " + std::to_string(piece_bytes)), 1u);
  }
}

// Texts the indentation misleads, or that are broken where a piece lies: each reads, or fails,
// exactly as on one thread.
TEST(JsonSideBySide, MisleadingOrBrokenTextsReadAsOnOneThread) {
  // In the case at the nesting limit, three open objects and 125 arrays make 128 levels, while the
  // four-space indent of "c" suggests only two objects and so 127. A piece that trusted the indent
  // would judge the depth wrongly. The case that is too deep has 130 arrays inside two objects.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"nested member at two-space indent",
       "{\n  \"a\": {\n    \"b\": {\n  \"c\": [1, 2],\n      \"d\": {\"e\": 3}\n"
       "    },\n    \"f\": [4]\n  }\n}"},
      {"member deeper than its indent", "{\n  \"a\": {\"b\": {\n    \"c\": [1, {\"x\": 2}],\n    \"d\": [3]\n  }}\n}"},
      {"element looking like a member", "{\n  \"a\": [\n    \"k\", [1, 2, 3, 4, 5, 6],\n    {\"x\": 1}\n  ]\n}"},
      {"raw newline inside a string", "{\n  \"a\": {\n    \"b\": [\"one\n    \"two\"],\n    \"c\": [1]\n  }\n}"},
      {"duplicate top-level key",
       "{\n  \"a\": {\n    \"b\": [1, 2, 3]\n  },\n  \"a\": {\n    \"b\": [4, 5, 6]\n  }\n}"},
      {"keys out of order and repeated in a piece",
       "{\n  \"a\": {\n    \"b\": {\"z\": 1, \"y\": [2], \"z\": 3},\n    \"a\": {\"q\": 4}\n  }\n}"},
      {"1e400 inside a piece and beside one",
       "{\n  \"a\": {\n    \"b\": [1, 1e400, 2],\n    \"c\": [3, 4, 5]\n  },\n  \"d\": {\n    \"e\": [6, 7]\n  },\n"
       "  \"f\": 1e400\n}"},
      {"trailing comma in a piece", "{\n  \"a\": {\n    \"b\": [1, 2, 3,],\n    \"c\": [4, 5, 6]\n  }\n}"},
      {"too deep for the limit", "{\n  \"a\": {\n    \"b\": " + std::string(130, '[') + std::string(130, ']') +
                                     ",\n    \"c\": [1, 2, 3]\n  }\n}"},
      {"nesting at the limit only at its real depth",
       "{\n  \"a\": {\"b\": {\n    \"c\": " + std::string(125, '[') + std::string(125, ']') + "\n  }}\n}"},
      {"section closing on its piece's last line", "{\n  \"a\": {\n    \"b\": [1,\n      2]},\n  \"c\": [3]\n}"},
      {"trailing characters", "{\n  \"a\": {\n    \"b\": [1, 2, 3]\n  }\n} x"},
      {"not an object", "[\n  {\n    \"b\": [1, 2, 3]\n  },\n  {\n    \"c\": [4, 5, 6]\n  }\n]"},
  };
  // A piece size of 16 bytes is small enough for even these short texts to be split, which the job
  // count confirms.
  for (const auto& c : cases) EXPECT_GT(expect_same_read(c.text, 16, c.what), 1u) << c.what;
}

TEST(JsonSideBySide, TruncatedTextFailsWhereTheOneThreadReadDoes) {
  const std::string text = pretty_document();
  // Cuts fall at 32, 85, 138 and so on, always short of the full size, so the closing brace is
  // missing from each part. The job count is not checked here, only that both reads agree.
  for (size_t cut = 32; cut < text.size(); cut += 53) {
    std::string part = text.substr(0, cut);
    expect_same_read(part, 16, "cut at " + std::to_string(cut));
  }
}
