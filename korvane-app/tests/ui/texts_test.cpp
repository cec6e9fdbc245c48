/*
 * Holds the text catalogue to its rules in five languages, then tests the lookups built on it and
 * the parser for its table files. The catalogue tests walk the keys from 0 to kTextKeyCount - 1
 * and compare the translations with the English text. Two readings of a text matter throughout:
 * raw_text gives it as stored, while tr gives it as displayed, which for Arabic means joined
 * letter forms in visual order. Expectations written in plain Arabic letters are therefore
 * compared with raw_text.
 */
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/text_table.h"

namespace korvane::ui {
namespace {

constexpr Language kTranslations[] = {Language::Arabic, Language::Spanish, Language::French, Language::German};
constexpr Language kAll[] = {Language::English, Language::Arabic, Language::Spanish, Language::French,
                             Language::German};

// Casts without a range check, so a test can also build the key one past the last.
TextKey key(int n) { return static_cast<TextKey>(n); }

// Returns the sorted {name} marks of a text, repeats included. Key 1604 gives {distance}, {price}
// in any language, whatever order its sentence puts them in. Only lower-case letters between the
// braces count as a mark.
std::vector<std::string> placeholders(std::string_view text) {
  static const std::regex re(R"(\{[a-z]+\})");
  std::vector<std::string> out;
  // The regex iterators point into this string, so it has to outlive the loop.
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TextCatalogue, EveryKeyHasATextInEveryLanguage) {
  for (Language lang : kAll) {
    int missing = 0;
    for (int k = 0; k < kTextKeyCount; ++k) {
      // Fails when just one of the two texts is empty. A key empty in both passes, so unused
      // numbers in the key range are allowed.
      if (english_text(key(k)).empty() != raw_text(key(k), lang).empty()) {
        // Only the first five keys are named for a language, but counting goes on, so the check
        // after the loop reports the full total.
        if (++missing <= 5)
          ADD_FAILURE() << language_english_name(lang) << " key " << k
                        << " has a text in only one of English and this language";
      }
    }
    EXPECT_EQ(missing, 0) << language_english_name(lang);
  }
}

TEST(TextCatalogue, TranslationsCarryExactlyTheEnglishPlaceholders) {
  for (int k = 0; k < kTextKeyCount; ++k) {
    // The lists are compared whole, so a translation that drops one of two equal marks fails as
    // well as one that misspells a mark.
    const auto english = placeholders(english_text(key(k)));
    for (Language lang : kTranslations) {
      const std::string_view text = raw_text(key(k), lang);
      if (text.empty()) continue;  // reported by the completeness test
      EXPECT_EQ(placeholders(text), english) << language_english_name(lang) << " key " << k;
    }
  }
}

TEST(TextCatalogue, MultiLineTextsKeepTheirLines) {
  std::vector<int> multi_line;
  for (int k = 0; k < kTextKeyCount; ++k)
    if (english_text(key(k)).find('\n') != std::string_view::npos) multi_line.push_back(k);
  // Pins which keys hold line breaks. A multi-line text added to or removed from the catalogue has
  // to be entered here too.
  ASSERT_EQ(multi_line, (std::vector<int>{1242, 1244, 1246, 1250}));
  for (int k : multi_line) {
    const auto lines = std::ranges::count(english_text(key(k)), '\n');
    for (Language lang : kTranslations) {
      EXPECT_EQ(std::ranges::count(raw_text(key(k), lang), '\n'), lines) << language_english_name(lang) << " key " << k;
      // Counted again on the displayed text, because Arabic is reordered for display and its line
      // breaks have to survive that.
      EXPECT_EQ(std::ranges::count(tr(key(k), lang), '\n'), lines)
          << language_english_name(lang) << " key " << k << " as displayed";
    }
  }
}

TEST(TextCatalogue, TellingRows) {
  struct Row {
    int key;
    std::string_view en, ar, es, fr, de;
  };
  const Row rows[] = {
      {0, "Sign in", "تسجيل الدخول", "Iniciar sesión", "Se connecter", "Anmelden"},
      {90, "DOM", "عمق السوق", "DOM", "DOM", "DOM"},
      {128, "Connecting…", "جاري الاتصال…", "Conectando…", "Connexion…", "Verbinde…"},
      {390, "Loading {n} overlays…", "جارٍ تحميل {n} تراكبات…", "Cargando {n} overlays…", "Chargement de {n} overlays…",
       "Lade {n} Overlays…"},
      {713, "Link group", "مجموعة ربط", "Grupo de enlace", "Groupe de liaison", "Link-Gruppe"},
      // The toolbar overflow menu's short labels, the picker's meta word and the backfill venue.
      {842, "Vol", "حجم", "Vol", "Vol", "Vol"},
      {844, "Sync", "مزامنة", "Sync", "Sync", "Sync"},
      {884, "Overlay", "تراكب", "Superposición", "Superposition", "Overlay"},
      {1310, "Exchange", "البورصة", "Bolsa", "Bourse", "Börse"},
      {1166, "≈ {value} value", "≈ قيمة {value}", "≈ valor {value}", "≈ valeur {value}", "≈ Wert {value}"},
      {1604, "Next alert above: {price} (+{distance})", "التنبيه التالي للأعلى: {price} (+{distance})",
       "Próxima alerta arriba: {price} (+{distance})", "Alerte suivante au-dessus : {price} (+{distance})",
       "Nächster Alarm darüber: {price} (+{distance})"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(tr(key(r.key), Language::English), r.en) << r.key;
    // Arabic is compared as stored: tr would return presentation forms, which never equal the
    // plain letters in the rows.
    EXPECT_EQ(raw_text(key(r.key), Language::Arabic), r.ar) << r.key;
    EXPECT_EQ(tr(key(r.key), Language::Spanish), r.es) << r.key;
    EXPECT_EQ(tr(key(r.key), Language::French), r.fr) << r.key;
    EXPECT_EQ(tr(key(r.key), Language::German), r.de) << r.key;
  }
}

TEST(TextCatalogue, EveryArabicTextShapesToPresentationForms) {
  // Letters left in their plain form would show unjoined on screen (tatweel stays as is).
  for (int k = 0; k < kTextKeyCount; ++k) {
    const std::string_view shown = tr(key(k), Language::Arabic);
    for (std::size_t i = 0; i < shown.size();) {
      const auto lead = static_cast<unsigned char>(shown[i]);
      // The UTF-8 lead byte tells how many bytes the character takes, so the walk moves by whole
      // characters.
      const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The plain Arabic letters all take two bytes; the presentation forms take three and are
      // passed over. For example, D8 A7 decodes to (0x18 << 6) | 0x27 = U+0627, a plain alef,
      // which would fail.
      if (len == 2) {
        const char32_t cp = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(shown[i + 1]) & 0x3F);
        // The unary plus turns the char32_t into an integer, so the message shows a hex number.
        EXPECT_FALSE(cp >= 0x0621 && cp <= 0x064A && cp != 0x0640) << "key " << k << " keeps U+" << std::hex << +cp;
      }
      i += len;
    }
  }
}

TEST(TextLookup, TrIsStableAndArabicComesShaped) {
  const TextKey sign_in = key(0);
  // Compares addresses, not words: two calls must return the same storage, so a caller may keep
  // the pointer from one frame to the next.
  EXPECT_EQ(tr(sign_in, Language::English).data(), tr(sign_in, Language::English).data());
  const std::string_view ar = tr(sign_in, Language::Arabic);
  EXPECT_EQ(ar.data(), tr(sign_in, Language::Arabic).data());
  EXPECT_NE(ar, raw_text(sign_in, Language::Arabic));  // presentation forms, visual order
  EXPECT_EQ(english_text(sign_in), "Sign in");
  // One past the last key yields an empty text in all five languages rather than a read beyond the
  // table.
  for (Language lang : kAll) EXPECT_EQ(tr(key(kTextKeyCount), lang), "");
}

// A text looked up by its English words is answered by what it says, never by where it lies.
TEST(TextLookup, ByEnglishAnswersTheTextNotItsAddress) {
  std::string buffer = "Sign in";
  EXPECT_EQ(tr_text(buffer, Language::German), tr(key(0), Language::German));
  buffer = "Sign up";  // the same address and length, another text
  EXPECT_EQ(tr_text(buffer, Language::German), tr(key(1), Language::German));
  buffer = "Sign_up";  // not in the catalogue: as written
  EXPECT_EQ(tr_text(buffer, Language::German), "Sign_up");
  EXPECT_EQ(tr_text("Sign up", Language::English), "Sign up");
}

TEST(TextLookup, LanguageOfTheFrameIsKeptPerContext) {
  ImGuiContext* a = ImGui::CreateContext();
  ImGuiContext* b = ImGui::CreateContext();
  EXPECT_EQ(current_language(a), Language::English);  // before the first frame stores one
  store_current_language(a, Language::Arabic);
  // The second store replaces the first, and context b still reads English afterwards, so the
  // value is not shared between contexts.
  store_current_language(a, Language::German);
  EXPECT_EQ(current_language(a), Language::German);
  EXPECT_EQ(current_language(b), Language::English);
  ImGui::DestroyContext(b);
  ImGui::DestroyContext(a);
}

TEST(TextLookup, MonthShortNames) {
  struct Case {
    std::uint32_t month;
    Language lang;
    std::string_view want;
  };
  // Months outside 1 to 12 are clamped to the nearest end: 0 reads as January, 13 and the largest
  // unsigned value as December. French June and July both begin with "jui", so July is shortened
  // to "jul" to keep them apart.
  const Case cases[] = {
      {0, Language::English, "Jan"}, {1, Language::English, "Jan"},
      {13, Language::German, "Dez"}, {0xFFFFFFFFu, Language::Spanish, "dic"},
      {6, Language::French, "jui"},  {7, Language::French, "jul"},
      {3, Language::German, "Mär"},  {8, Language::Arabic, "أغس"},
      {2, Language::French, "fév"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(month_short_name(c.month, c.lang), c.want) << c.month << " " << language_english_name(c.lang);
}

TEST(TextLookup, LanguageNames) {
  EXPECT_EQ(language_native_name(Language::French), "Français");
  // Presentation forms in visual order: the isolated alef ends up rightmost.
  EXPECT_EQ(language_native_name(Language::Arabic), "\uFE94\uFEF4\uFE91\uFEAE\uFECC\uFEDF\uFE8D");
}

TEST(TextTable, ParsesKeysEscapesAndComments) {
  // The number before the tab decides the place, not the line order: key 2 comes first in the file
  // and last in the result, and key 1, never given, stays empty. The carriage return is dropped,
  // and the written \n becomes a real line break.
  const auto t = parse_text_table("# heading\n## area\n2\tTwo\\nlines\r\n0\tZero\n\n", 3);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->texts, (std::vector<std::string_view>{"Zero", "", "Two\nlines"}));
  // The GUI takes them as C strings.
  for (std::string_view text : t->texts) EXPECT_EQ(text.data()[text.size()], '\0') << text;
  auto last = parse_text_table("1\tNo line end", 2);  // short enough to sit inside a string
  ASSERT_TRUE(last) << last.error();
  // The texts are views into storage the table owns. Characters held inside a short std::string
  // would change address in a move and leave the views dangling, so the text is read again from
  // the moved table.
  const TextTable moved = std::move(*last);
  EXPECT_EQ(moved.texts[1], "No line end");
  EXPECT_EQ(moved.texts[1].data()[moved.texts[1].size()], '\0');
}

TEST(TextTable, RejectsBrokenLines) {
  struct Case {
    std::string_view file, error;
  };
  const Case cases[] = {
      {"0\tA\n1 B\n", "line 2: no tab after the key"},
      {"x\tA\n", "line 1: bad key \"x\""},
      {"-1\tA\n", "line 1: bad key \"-1\""},
      {"3\tA\n", "line 1: key 3 out of range"},
      {"1\tA\n# c\n1\tB\n", "line 3: key 1 given twice"},
  };
  for (const Case& c : cases) {
    const auto t = parse_text_table(c.file, 3);
    ASSERT_FALSE(t) << c.file;
    EXPECT_EQ(t.error(), c.error);
  }
}

// The tour's chart step holds at every width: the toolbar shows timeframe buttons when wide and a
// drop-down when narrow, so the text names neither.
TEST(Texts, TourNamesNoTimeframeControlKind) {
  const std::pair<Language, std::vector<std::string>> words[] = {
      {Language::English, {"pill", "button"}},
      {Language::Spanish, {"botones"}},
      {Language::French, {"boutons"}},
      {Language::German, {"Schaltfl"}},
      {Language::Arabic, {"\u0628\u0627\u0644\u0623\u0632\u0631\u0627\u0631"}},
  };
  for (const auto& [lang, banned] : words) {
    // The stored text is searched, since the banned Arabic word is spelt in plain letters and
    // would not be found in the shaped one.
    const std::string_view body = raw_text(TextKey{134}, lang);
    // Requires the timeframe example to be present, so an empty or missing text cannot pass the
    // searches below.
    EXPECT_NE(body.find("1m"), std::string_view::npos);
    for (const std::string& w : banned) EXPECT_EQ(body.find(w), std::string_view::npos) << w;
  }
}

}  // namespace
}  // namespace korvane::ui
