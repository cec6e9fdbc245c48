// A window's text resolves to the window's own key: one English wording stands under several
// keys, and the five tables translate them apart.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane-app/tests/layering/source_root.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::ui {
namespace {

constexpr std::array kLanguages = {Language::English, Language::Arabic, Language::Spanish, Language::French,
                                   Language::German};

struct Site {
  const char* window;
  std::string_view words;
  std::initializer_list<TextKeyRange> areas;
  std::uint16_t key;
};

// Wordings other windows use too, looked up within the window's blocks.
TEST(TextKeys, AWindowsWordingsResolveToItsOwnKeysInEveryLanguage) {
  const Site sites[] = {
      {"economic calendar", "Range", {kCalendarTexts}, 1552},
      {"economic calendar", "All", {kCalendarTexts}, 1563},
      {"economic calendar", "Low", {kCalendarTexts}, 1564},
      {"economic calendar", "Medium", {kCalendarTexts}, 1565},
      {"economic calendar", "High", {kCalendarTexts}, 1566},
      {"economic calendar", "Refresh", {kCalendarTexts}, 1556},
      {"alerts filter", "All", {kAlertTexts}, 496},
      {"alerts filter", "Disabled", {kAlertTexts}, 499},
      {"activity", "Time", {kActivityTexts}, 1253},
      {"activity", "Side", {kActivityTexts}, 1255},
      {"journal", "Side", {kJournalTexts, kJournalFilterTexts, kMarketColumnTexts}, 219},
      {"journal", "Exit", {kJournalTexts, kJournalFilterTexts, kMarketColumnTexts}, 375},
      {"positions", "Open", {kPositionTexts, kMarketColumnTexts, kOrderTexts}, 288},
      {"working orders", "Side", {kTradingTexts, kMarketColumnTexts}, 219},
      {"market movers", "Refresh", {kMarketMoversTexts}, 1120},
      {"market movers", "Stocks", {kMarketMoversTexts}, 1112},
      {"order ticket", "Trigger", {kOrderTicketTexts}, 1180},
      {"quick trade", "Long", {kOrderTicketTexts}, 1205},
      {"theme preferences", "Preset", {kThemeTexts}, 587},
      {"alert editor", "Custom", {kAlertTexts, kAlertConditionTexts, kNotificationTexts, kMarketColumnTexts}, 1397},
      {"menu bar", "View", {kMenuTexts}, 53},
  };
  for (const Site& s : sites) {
    SCOPED_TRACE(std::string(s.window) + ": " + std::string(s.words));
    const auto key = text_key_in(s.words, s.areas);
    ASSERT_TRUE(key);
    EXPECT_EQ(static_cast<std::uint16_t>(*key), s.key);
    for (const Language lang : kLanguages) EXPECT_EQ(tr_text(s.words, s.areas, lang), tr(TextKey{s.key}, lang));
  }
  // The calendar's importance chips in its own words, not the chart's price words.
  EXPECT_EQ(tr_text("Low", {kCalendarTexts}, Language::French), "Faible");
  EXPECT_EQ(tr_text("High", {kCalendarTexts}, Language::French), "Haute");
  EXPECT_EQ(tr_text("Low", {kCalendarTexts}, Language::Spanish), "Baja");
  EXPECT_EQ(tr_text("High", {kCalendarTexts}, Language::Spanish), "Alta");
  EXPECT_EQ(tr_text("Low", {kCalendarTexts}, Language::German), "Niedrig");
  EXPECT_EQ(tr_text("Range", {kCalendarTexts}, Language::German), "Zeitraum");
  // The stocks window's class chips in Arabic.
  EXPECT_EQ(raw_text(TextKey{968}, Language::Arabic), "\u0623\u0633\u0647\u0645");
  EXPECT_EQ(raw_text(TextKey{969}, Language::Arabic), "\u0633\u0644\u0639");
  // The fired-alert toast's key.
  EXPECT_EQ(tr(TextKey{430}, Language::German), "Schlie\u00dfen");
}

TEST(TextKeys, AWordingTranslatedApartIsNotGuessedFromItsWords) {
  EXPECT_EQ(ambiguous_text_keys("Low"), (std::vector<TextKey>{TextKey{210}, TextKey{1549}, TextKey{1564}}));
  EXPECT_TRUE(ambiguous_text_keys("Medium").empty());
  // Refused: the English words, never another window's translation.
  EXPECT_EQ(tr_text("Low", Language::French), "Low");
  EXPECT_EQ(tr_text("Dismiss", Language::German), "Dismiss");
  // A wording alike in one language still reads translated there.
  EXPECT_EQ(tr_text("Dismiss", Language::French), "Ignorer");
  // A key kept in English (the Scripts window's "Alerts") does not hold back the translation.
  EXPECT_EQ(tr_text("Alerts", Language::French), "Alertes");
  EXPECT_EQ(tr_text("Medium", Language::French), tr(TextKey{1548}, Language::French));
}

// The text of a C++ string literal starting at `at` (just after its opening quote).
std::string literal_text(const std::string& src, std::size_t& at) {
  std::string out;
  while (at < src.size() && src[at] != '"') {
    if (src[at] != '\\') {
      out += src[at++];
      continue;
    }
    const char c = src[++at];
    ++at;
    if (c == 'x') {
      std::size_t n = 0;
      out += static_cast<char>(std::stoi(src.substr(at, 2), &n, 16));
      at += n;
    } else if (c == 'u') {
      kit::append_utf8(out, static_cast<char32_t>(std::stoul(src.substr(at, 4), nullptr, 16)));
      at += 4;
    } else if (c == 'n') {
      out += '\n';
    } else {
      out += c;
    }
  }
  ++at;
  return out;
}

// No place in the program looks up a wording translated apart by its words alone.
TEST(TextKeys, NoLookupByWordsNamesAWordingTranslatedApart) {
  namespace fs = std::filesystem;
  const fs::path root = layering::source_root();
  ASSERT_FALSE(root.empty()) << "set KORVANE_SOURCE_DIR to the source tree";
  std::vector<std::string> found;
  std::size_t lookups = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "korvane-app")) {
    const fs::path& p = entry.path();
    if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    if (p.string().find("/tests/") != std::string::npos) continue;
    std::ifstream in(p, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string src = buffer.str();
    for (const std::string_view call : {"tr_text(", "tr_string("}) {
      for (std::size_t at = src.find(call); at != std::string::npos; at = src.find(call, at + 1)) {
        // The first argument's literals (one, adjacent ones joined, or both ends of a ?:).
        std::vector<std::string> words;
        bool joining = false;
        char prev = '(';
        int depth = 0;
        std::size_t q = at + call.size();
        for (; q < src.size(); ++q) {
          const char ch = src[q];
          if (ch == '"') {
            ++q;
            std::string w = literal_text(src, q);
            --q;
            if (joining && !words.empty())
              words.back() += w;
            else if ((prev == '(' && depth == 0) || prev == '?' || prev == ':')  // a text, not an operand
              words.push_back(std::move(w));
            joining = true;
            continue;
          }
          if (std::isspace(static_cast<unsigned char>(ch))) continue;
          joining = false;
          prev = ch;
          if (ch == '(' || ch == '[' || ch == '{') ++depth;
          if (ch == ')' || ch == ']' || ch == '}') {
            if (depth == 0) break;
            --depth;
          }
          if (ch == ',' && depth == 0) break;
        }
        if (words.empty()) continue;
        if (q < src.size() && src[q] == ',') {
          std::size_t r = q + 1;
          while (r < src.size() && std::isspace(static_cast<unsigned char>(src[r]))) ++r;
          if (r < src.size() && src[r] == '{') continue;  // looked up within the window's blocks
        }
        for (const std::string& w : words) {
          ++lookups;
          if (!ambiguous_text_keys(w).empty()) found.push_back(fs::relative(p, root).string() + ": \"" + w + "\"");
        }
      }
    }
  }
  EXPECT_GT(lookups, 100u) << "the scan finds the program's lookups";
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace korvane::ui
