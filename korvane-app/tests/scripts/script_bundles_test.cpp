// Script bundle files: the exact text an export writes, what an import accepts and skips, and
// the Library's import step from the file dialog to the request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "korvane-app/scripts/script_bundles.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::scripts {
namespace {

using namespace std::chrono;

// 2025-11-14 09:30:05 UTC
const system_clock::time_point kExportTime = sys_days{year{2025} / 11 / 14} + 9h + 30min + 5s;

TEST(ScriptBundles, ExportTextAndFileName) {
  // The name cuts the time to whole seconds: 5.7 s gives 05, not 06. It also spells the kind with
  // a capital, while the JSON uses lower case.
  EXPECT_EQ(script_bundle_file_name(ScriptKind::Indicator, kExportTime + 700ms),
            "korvane-export-Indicator-20251114-093005.json");
  EXPECT_EQ(script_bundle_text(ScriptKind::Alert, {}, kExportTime),
            "{\n  \"exported_at\": \"2025-11-14T09:30:05+00:00\",\n  \"kind\": \"alert\",\n  \"scripts\": []\n}");

  // The ids are expected nowhere in the text, so an import cannot tell which stored script a row
  // came from. The quotes in the name and the line break in the source check the escaping.
  StoredScript a{.id = "i", .name = "EMA \"fast\"", .source = "plot(ema(close, 9))\n", .runs_on = "both"};
  // No runs_on is given here; the export still writes the key, as "chart".
  StoredScript b{.id = "j", .name = "B", .source = "plot(close)"};
  // The 250 ms appear as a fraction of the second, which the whole-second export above leaves out.
  // Keys stand in alphabetical order with a two-space indent, and the text ends without a line
  // break, so a change of JSON formatting breaks this comparison.
  EXPECT_EQ(script_bundle_text(ScriptKind::Indicator, {a, b}, kExportTime + 250ms),
            "{\n"
            "  \"exported_at\": \"2025-11-14T09:30:05.250+00:00\",\n"
            "  \"kind\": \"indicator\",\n"
            "  \"scripts\": [\n"
            "    {\n"
            "      \"kind\": \"indicator\",\n"
            "      \"name\": \"EMA \\\"fast\\\"\",\n"
            "      \"runs_on\": \"both\",\n"
            "      \"source\": \"plot(ema(close, 9))\\n\"\n"
            "    },\n"
            "    {\n"
            "      \"kind\": \"indicator\",\n"
            "      \"name\": \"B\",\n"
            "      \"runs_on\": \"chart\",\n"
            "      \"source\": \"plot(close)\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // What an export writes reads back as the same scripts.
  auto back = read_script_bundle(script_bundle_text(ScriptKind::Indicator, {a, b}, kExportTime));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].name, a.name);
  EXPECT_EQ((*back)[0].source, a.source);
  EXPECT_EQ((*back)[0].runs_on, "both");
  EXPECT_EQ((*back)[1].runs_on, "chart");
}

// Two kinds of trouble are kept apart. A well-formed row whose kind is unknown is dropped and the
// rest is kept, while a row with a missing source, a wrong type or a repeated key rejects the
// bundle.
TEST(ScriptBundles, ImportMatchesRowKindsAndSkipsUnknownOnes) {
  auto entries = read_script_bundle(R"(
    {"kind":"alert","exported_at":1,"scripts":[
      {"kind":"Indicator","name":"a","source":"s1"},
      {"kind":"INDICATOR","name":"b","source":"s2","runs_on":"VPS","extra":true},
      {"kind":" indicator","name":"c","source":"s3"},
      {"kind":"indicators","name":"d","source":"s4"},
      ["strategy","e","s5"],
      {"kind":"drawing","name":"f","source":"s6","runs_on":null}
    ]} )");
  ASSERT_TRUE(entries) << entries.error();
  // Six rows go in and four come out. Letter case is ignored, but " indicator" with its leading
  // space and the plural "indicators" match no kind, so c and d are dropped.
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].kind, ScriptKind::Indicator) << "the rows' kinds count, not the file's";
  EXPECT_EQ((*entries)[0].runs_on, "chart");
  EXPECT_EQ((*entries)[1].kind, ScriptKind::Indicator);
  EXPECT_EQ((*entries)[1].runs_on, "VPS") << "carried unchanged";
  // A row may also be an array, read by position as kind, name and source. With no fourth element
  // it simply has no runs_on.
  EXPECT_EQ((*entries)[2].kind, ScriptKind::Strategy);
  EXPECT_EQ((*entries)[2].name, "e");
  EXPECT_EQ((*entries)[3].kind, ScriptKind::Drawing);
  // An explicit null counts the same as a missing runs_on.
  EXPECT_EQ((*entries)[3].runs_on, "chart");
  // The array form of the bundle itself.
  auto array_form = read_script_bundle(R"([[["alert","x","y"]]])");
  // The brackets nest as bundle, list of scripts, then row, so the first element of the outer
  // array stands for "scripts".
  ASSERT_TRUE(array_form) << array_form.error();
  EXPECT_EQ(array_form->at(0).kind, ScriptKind::Alert);

  // Any fault fails the whole bundle.
  for (const char* bad : {
           R"({"scripts":[{"kind":"alert","name":"a","source":"s"},{"kind":"alert","name":"b"}]})",
           "\xEF\xBB\xBF{\"scripts\":[]}",
           R"({"kind":"alert"})",
           R"({"scripts":{}})",
           R"({"scripts":[{"kind":"alert","name":"a","source":"s","name":"b"}]})",
           R"({"scripts":[],"kind":"a","kind":"b"})",
           R"({"scripts":[{"kind":"alert","name":1,"source":"s"}]})",
           R"({"scripts":[]} x)",
           "not json",
       })
    EXPECT_FALSE(read_script_bundle(bad)) << bad;
}

// Gives each test a directory of its own, named after the process id and the test, so that test
// processes running side by side do not touch each other's files.
class ScriptBundleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("korvane-bundle-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(std::string_view name, std::string_view bytes) {
    const auto p = dir_ / name;
    // Binary mode keeps the bytes exactly as given, which the invalid UTF-8 and size limit cases
    // rely on. The stream is a temporary, so it is flushed and closed before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(ScriptBundleFile, OnlyAReadableBundleWithAKnownKindRaisesTheImport) {
  // One state serves the whole test. The rejected inputs come first, so an import request raised
  // by one of them would still be there at the next check.
  ScriptsPanelState state;
  read_script_bundle_file(state, [] { return std::nullopt; });
  EXPECT_FALSE(state.requests.import_scripts) << "cancelled";
  // An empty picker must be tolerated like a cancelled dialog, not called.
  read_script_bundle_file(state, {});
  EXPECT_FALSE(state.requests.import_scripts);
  // The first file holds a lone 0xE9 byte, which is not valid UTF-8. The second is a correct
  // bundle with no row of a known kind, and it must raise no request at all rather than one with
  // an empty list.
  for (auto [name, bytes] : std::initializer_list<std::pair<const char*, std::string_view>>{
           {"latin1.json", "{\"scripts\":[{\"kind\":\"alert\",\"name\":\"caf\xE9\",\"source\":\"s\"}]}"},
           {"unknown.json", R"({"scripts":[{"kind":"macro","name":"a","source":"s"}]})"},
           {"broken.json", R"({"scripts":[)"}}) {
    const auto p = write(name, bytes);
    read_script_bundle_file(state, [p] { return p; });
    EXPECT_FALSE(state.requests.import_scripts) << name;
  }
  read_script_bundle_file(state, [this] { return dir_ / "missing.json"; });
  EXPECT_FALSE(state.requests.import_scripts);
  // A file over the size limit is not read, however valid.
  const std::string_view small = R"({"scripts":[{"kind":"alert","name":"a","source":"s"}]})";
  const auto limited = write("limited.json", small);
  // The limit is one byte below the file's size, so the refusal comes from the size alone; the
  // same text is accepted below under the default limit.
  read_script_bundle_file(
      state, [limited] { return limited; }, small.size() - 1);
  EXPECT_FALSE(state.requests.import_scripts);

  const auto first = write("one.json", R"({"scripts":[{"kind":"alert","name":"a","source":"s"}]})");
  read_script_bundle_file(state, [first] { return first; });
  ASSERT_TRUE(state.requests.import_scripts);
  ASSERT_EQ(state.requests.import_scripts->size(), 1u);
  // A second file in the same frame replaces the first list.
  const auto second = write("two.json", R"({"scripts":[{"kind":"screener","name":"a","source":"s"},
                                                       {"kind":"screener","name":"b","source":"t"}]})");
  read_script_bundle_file(state, [second] { return second; });
  // The request from one.json is still pending here, so a size of 2 and not 3 shows that the lists
  // are not joined.
  ASSERT_EQ(state.requests.import_scripts->size(), 2u);
  EXPECT_EQ(state.requests.import_scripts->at(1).kind, ScriptKind::Screener);
}

}  // namespace
}  // namespace korvane::scripts
