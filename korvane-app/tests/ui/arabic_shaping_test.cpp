/*
 * Checks that Arabic text is turned into joined presentation forms in left-to-right drawing order,
 * and that the cached lookup agrees with the uncached one. shape_arabic_uncached is tested on
 * plain input and output pairs. shape_arabic is tested for returning the same stored characters on
 * each call, also when several threads ask at once.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-app/ui/arabic_shaping.h"

namespace korvane::ui {
namespace {

// Expected strings are presentation forms in visual (left-to-right) order.
struct Case {
  const char* name;
  std::string_view input;
  std::string_view want;
};

// Traced on the second row: seen, lam, alef, meem become three code points, since lam and alef
// merge, and they are listed last letter first. The first letter of a line sets its direction, so
// "BTC" at the front stays at the left, while a leading number doesn't count and "1" ends up at
// the right.
const Case kCases[] = {
    {"empty", "", ""},
    {"lam-alef ligature, isolated meem", "سلام", "\uFEE1\uFEFC\uFEB3"},
    {"harakat deleted", "سَلَامٌ", "\uFEE1\uFEFC\uFEB3"},
    {"lam-alef with hamza above at word start", "لأن", "\uFEE5\uFEF7"},
    {"Allah ligature", "الله", "\uFDF2"},
    {"lone hamza takes its isolated form", "جزء", "\uFE80\uFEB0\uFE9F"},
    {"no Allah ligature when joined before", "بالله", "\uFEEA\uFEE0\uFEDF\uFE8E\uFE91"},
    {"tatweel kept and joined", "بـب", "\uFE90\u0640\uFE91"},
    {"Arabic then Latin", "سعر BTC", "BTC \uFEAE\uFECC\uFEB3"},
    {"Latin then Arabic", "BTC سعر", "BTC \uFEAE\uFECC\uFEB3"},
    {"digits stay left to right", "سعر 123.5", "123.5 \uFEAE\uFECC\uFEB3"},
    {"placeholder in braces, brackets mirrored", "قيمة {value}", "{value} \uFE94\uFEE4\uFEF4\uFED7"},
    {"line break: each line on its own, lines in order", "سعر\nBTC سعر", "\uFEAE\uFECC\uFEB3\nBTC \uFEAE\uFECC\uFEB3"},
    {"three lines", "سعر\nسلام\n1 سعر", "\uFEAE\uFECC\uFEB3\n\uFEE1\uFEFC\uFEB3\n\uFEAE\uFECC\uFEB3 1"},
    {"latin only unchanged", "Jan 5, 2024 (UTC)", "Jan 5, 2024 (UTC)"},
};

TEST(ArabicShaping, ShapesAndReorders) {
  for (const Case& c : kCases) EXPECT_EQ(shape_arabic_uncached(c.input), c.want) << c.name;
}

TEST(ArabicShaping, CachedCopyMatchesUncachedAndKeepsItsIdentity) {
  // Static, so that the address stays the same; the cache tells texts apart by address and length,
  // not by content.
  static constexpr std::string_view kLabel = "سعر BTC";
  const std::string_view first = shape_arabic(kLabel);
  EXPECT_EQ(first, shape_arabic_uncached(kLabel));
  EXPECT_EQ(shape_arabic(kLabel).data(), first.data());
  // The identity is the text's address and length: a prefix is a text of its own.
  const std::string_view prefix = shape_arabic(kLabel.substr(0, 6));
  // Six bytes are the three two-byte letters before the space.
  EXPECT_EQ(prefix, "\uFEAE\uFECC\uFEB3");
  // Storing the second entry must not move the characters of the first, since callers may still
  // hold a view of them.
  EXPECT_EQ(shape_arabic(kLabel).data(), first.data());
}

TEST(ArabicShaping, ThreadsMissingTogetherGetTheOneStoredCopy) {
  // This label occurs in no other test here, so the threads start without a stored copy and race
  // to make it.
  static constexpr std::string_view kLabel = "التنبيه التالي للأعلى: {price}";
  // Sized up front and written by each thread at its own index, so no lock is needed; the results
  // are read after the joins.
  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = shape_arabic(kLabel).data(); });
  for (auto& t : threads) t.join();
  for (const char* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(shape_arabic(kLabel).data(), seen[0]);
}

TEST(ArabicShaping, UncachedDateLabels) {
  // Without Arabic letters the text comes back unchanged.
  EXPECT_EQ(shape_arabic_uncached("12 Mar 14:30"), "12 Mar 14:30");
  // An Arabic month abbreviation in a label is shaped and the label reordered.
  EXPECT_EQ(shape_arabic_uncached("12 ينا"), "\uFE8E\uFEE8\uFEF3 12");
}

}  // namespace
}  // namespace korvane::ui
