// The Library, Community and Templates sections drawn headless: what each shows for a search
// text or chip, and what a click asks for.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/scripts/scripts_library.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-core/kit/utf8.h"
#include "testing/gui/headless_gui.h"

namespace korvane::scripts {
namespace {

// Draws the Scripts window without a display, clicks its items by id and checks what each click
// leaves in ScriptsPanelState. An observer records the rectangle of each item reported while
// drawing, so a test finds a button by a name such as "lib:pin:" plus the script id instead of by
// fixed coordinates. Clicks that need the backend only fill in state.requests, which nothing here
// carries out, so earlier requests stay visible to later checks. The two filter tests skip the
// window and call the matching and sorting functions directly.
constexpr const char* kIdA = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f60";
constexpr const char* kIdB = "0c9a4a5e-2f4e-4b7e-9d7a-1b2c3d4e5f61";

struct Rect {
  float x0, y0, x1, y1;
  ImVec2 centre() const { return ImVec2((x0 + x1) / 2, (y0 + y1) / 2); }
};

// Holds one window, one panel state and the item rectangles of the latest frame. The observer and
// the indicator registry live outside the fixture, so they have to be set up and cleared around
// each test.
class ScriptsLibrary : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1400, 1000)};
  ScriptsPanelState state;
  std::map<std::string, Rect> items;
  ScriptsWindowContext ctx{ui::Language::English, {}};

  void SetUp() override {
    app::reset_custom_indicator_registry();
    set_scripts_item_observer([this](std::string_view id, float x0, float y0, float x1, float y1) {
      items[std::string(id)] = {x0, y0, x1, y1};
    });
    state.open = true;
    // List 0 belongs to the Indicator kind, the one the panel starts with. Both rows carry their
    // sources, so opening and pinning work without asking for them; one test clears the sources to
    // see the other path.
    state.my_scripts[0] = {{kIdA, "my RSI cross", "plot(rsi(close, 14))", "vps", {}, {}, 0},
                           {kIdB, "EMA", "plot(ema(close, 9))", {}, {}, {}, 1700000000000}};
  }
  void TearDown() override {
    // The observer captures this fixture; left in place, a later draw would call into a destroyed
    // object. Resetting the registry keeps one test's pins out of the next.
    set_scripts_item_observer({});
    app::reset_custom_indicator_registry();
  }
  void frame() {
    // Clearing first means an item no longer drawn is also gone from the map, which is what the
    // checks for absent buttons rely on.
    items.clear();
    gui.run_frame([&] { scripts_window(state, ctx); });
  }
  // Draws two frames before looking up the item, so that its position has settled by the time the
  // click is aimed. The state is drawn again during the click, and the map then describes the last
  // of those frames. A missing id ends only this helper, not the calling test, whose later checks
  // still run.
  void click(const std::string& id) {
    frame();
    frame();
    ASSERT_TRUE(items.contains(id)) << id;
    gui.click(items.at(id).centre(), [&] {
      items.clear();
      scripts_window(state, ctx);
    });
  }
};

TEST(ScriptsLibraryFilters, SearchChipsAndTemplateFilter) {
  const StoredScript rsi{kIdA, "my rsi cross", "", "both", {}, {}, 0};
  const StoredScript plain{kIdB, "rsi", "", {}, {}, {}, 0};
  // The runs_on filter 3 lets both scripts through, while 2 keeps the one stored as "both" and
  // drops the one without a value. The search text must arrive in lower case, as the first case
  // shows by lowering it itself. It is not trimmed: "rsi " does not match the name "rsi".
  struct Case {
    const StoredScript* entry;
    ScriptKind kind;
    std::uint8_t runs_on, chip;
    std::string search;
    bool shown;
  } cases[] = {
      {&rsi, ScriptKind::Indicator, 3, 0, kit::to_lower("RSI"), true},
      {&plain, ScriptKind::Indicator, 3, 0, "rsi ", false},  // spaces count
      {&rsi, ScriptKind::Alert, 3, 1, "", false},            // the "Indicators" chip on an Alert list
      {&rsi, ScriptKind::Alert, 3, 2, "", true},
      {&rsi, ScriptKind::Alert, 3, 0, "", true},
      {&rsi, ScriptKind::Indicator, 2, 0, "", true},
      {&plain, ScriptKind::Indicator, 2, 0, "", false},  // no runs_on counts as chart
  };
  for (const auto& c : cases)
    EXPECT_EQ(library_entry_matches(*c.entry, c.kind, c.runs_on, c.chip, c.search), c.shown)
        << c.entry->name << " / " << c.search << " / chip " << int(c.chip);

  // Collects the names of the templates that match a filter, in template order; the filter is
  // lowered here because template_matches is given it that way.
  auto shown = [](std::string_view filter) {
    std::vector<std::string_view> names;
    for (const auto& t : script_templates())
      if (template_matches(t, kit::to_lower(filter))) names.push_back(t.name);
    return names;
  };
  EXPECT_EQ(shown("ALERT").size(), 4u);
  EXPECT_TRUE(shown("rvol").empty()) << "the source is not searched";
  EXPECT_EQ(shown("vwap"), std::vector<std::string_view>{"VWAP cross"});
  EXPECT_EQ(format_minute_time(0), "1970-01-01 00:00");
}

TEST(ScriptsLibraryFilters, CommunityFilterAndStableSort) {
  std::vector<CommunityScriptEntry> entries(4);
  // Entries differ in the time (5, 0, 9, 9) and have equal stars. The last one has its hidden flag
  // set, and its name matches the search used below, so it would show up if hiding were applied
  // only to an empty search.
  entries[0] = {"a", "Indicator", "zeta", "", {}, 5, 0, 0, false};
  entries[1] = {"b", "Indicator", "beta", "rsi_author", {}, 0, 0, 0, false};
  entries[2] = {"c", "Indicator", "gamma", "", {"momentum", "RSI"}, 9, 0, 0, false};
  entries[3] = {"d", "Indicator", "rsi hidden", "", {}, 9, 0, 0, true};
  auto ids = [](const std::vector<CommunityScriptEntry>& v) {
    std::string s;
    for (const auto& e : v) s += e.id;
    return s;
  };
  // Sorting by name would give "bca", so the order seen here can come only from a stable sort on
  // the equal stars.
  EXPECT_EQ(ids(shown_community_entries(entries, "", 0)), "abc") << "equal stars keep the backend's order";
  EXPECT_EQ(ids(shown_community_entries(entries, "", 1)), "cab") << "recent first, no time last";
  // The search is passed in capitals and still finds the author "rsi_author" and the tag "RSI", so
  // case is handled inside this function, unlike in library_entry_matches.
  EXPECT_EQ(ids(shown_community_entries(entries, "RSI", 1)), "cb") << "author and tags are searched";
}

TEST_F(ScriptsLibrary, ClicksBecomeRequestsAndEditorLoads) {
  state.section = ScriptsSection::Library;
  click("lib:dup:" + std::string(kIdB));
  EXPECT_EQ(state.requests.duplicate_script.kind, ScriptKind::Indicator);
  EXPECT_EQ(state.requests.duplicate_script.id.to_string(), kIdB);

  // The source is at hand, so the pin takes effect in the registry within the click itself, and
  // the notice only reports it.
  click("lib:pin:" + std::string(kIdB));
  ASSERT_TRUE(state.requests.pin_notice);
  EXPECT_EQ(state.requests.pin_notice->name, "EMA");
  ASSERT_EQ(app::active_custom_indicators().size(), 1u);
  frame();
  EXPECT_TRUE(items.contains("lib:unpin:" + std::string(kIdB))) << "pinned: the button turns into unpin";
  click("lib:unpin:" + std::string(kIdB));
  EXPECT_TRUE(app::active_custom_indicators().empty());

  // Deleting is only asked for; this test checks the request and not the list.
  click("lib:delete:" + std::string(kIdA));
  EXPECT_EQ(state.requests.delete_script.id.to_string(), kIdA);

  // A name opens the script in the editor at once.
  state.editor_source = "unsaved";
  click("lib:open:" + std::string(kIdA));
  EXPECT_EQ(state.section, ScriptsSection::Editor);
  EXPECT_EQ(state.editor_script_id, kIdA);
  EXPECT_EQ(state.editor_source, "plot(rsi(close, 14))");
  // The text now equals the stored script, so there is nothing to save.
  EXPECT_FALSE(state.editor_dirty);

  // A Screener list has no pin buttons.
  state.section = ScriptsSection::Library;
  select_script_kind(state, ScriptKind::Screener);
  // List 2 is the Screener's. Copying the same rows there makes the kind the only difference when
  // the pin button is missing.
  state.my_scripts[2] = state.my_scripts[0];
  frame();
  EXPECT_TRUE(items.contains("lib:dup:" + std::string(kIdA)));
  EXPECT_FALSE(items.contains("lib:pin:" + std::string(kIdA)));
}

// Rows are listed without their sources: opening or pinning one asks for its source instead of
// loading an empty text; a failed list is said over the rows, which stay.
TEST_F(ScriptsLibrary, RowsWithoutSourcesAskForThemAndAFailedListIsShownOverTheRows) {
  state.section = ScriptsSection::Library;
  for (StoredScript& row : state.my_scripts[0]) row.source.clear();
  state.editor_source = "unsaved";
  click("lib:open:" + std::string(kIdA));
  // Without a source the click must leave both the section and the editor text alone; the id is
  // remembered as pending instead, so the open can be finished later.
  EXPECT_EQ(state.section, ScriptsSection::Library);
  EXPECT_EQ(state.editor_source, "unsaved");
  EXPECT_EQ(state.pending_open_id, std::optional<std::string>(kIdA));
  click("lib:pin:" + std::string(kIdB));
  EXPECT_TRUE(app::active_custom_indicators().empty());
  EXPECT_FALSE(state.requests.pin_notice);
  // Both clicks wait in one queue, in click order, and each entry says what its source is wanted
  // for, since an open and a pin continue differently.
  ASSERT_EQ(state.requests.read_sources.size(), 2u);
  EXPECT_EQ(state.requests.read_sources[0].id.to_string(), kIdA);
  EXPECT_EQ(state.requests.read_sources[0].use, SourceUse::Open);
  EXPECT_EQ(state.requests.read_sources[1].id.to_string(), kIdB);
  EXPECT_EQ(state.requests.read_sources[1].use, SourceUse::Pin);

  // Errors are kept per kind, with index 0 for Indicator, which is why switching to Alert below
  // makes the message go away.
  state.library_errors[0] = "List scripts: server returned an error: db down";
  frame();
  frame();
  ASSERT_TRUE(items.contains("lib:error"));
  ASSERT_TRUE(items.contains("lib:open:" + std::string(kIdA))) << "the rows shown stay";
  // Screen y grows downwards, so the message's bottom edge lying above the row's top edge means
  // the two don't overlap.
  EXPECT_LT(items.at("lib:error").y1, items.at("lib:open:" + std::string(kIdA)).y0) << "said over the rows";
  select_script_kind(state, ScriptKind::Alert);
  frame();
  EXPECT_FALSE(items.contains("lib:error")) << "another kind's list did not fail";
}

TEST_F(ScriptsLibrary, TemplateStartsANewScriptAndCommunityClicksCarryTheKind) {
  state.section = ScriptsSection::Templates;
  state.editor_script_id = kIdA;  // a stored script was open
  // The number picks the template; 1 is the one named "RSI oversold". Its text goes into the
  // editor as an unsaved new script, hence the dirty flag, and the kind stays as it was.
  click("tpl:create:1");
  EXPECT_EQ(state.section, ScriptsSection::Editor);
  EXPECT_EQ(state.editor_name, "RSI oversold");
  EXPECT_EQ(state.editor_source, "output rsi(close, 14) < 30");
  EXPECT_TRUE(state.editor_dirty);
  EXPECT_TRUE(state.editor_script_id.empty()) << "saving it must not overwrite the open script";
  EXPECT_EQ(state.kind, ScriptKind::Indicator);

  select_script_kind(state, ScriptKind::Alert);
  state.section = ScriptsSection::Community;
  // List 1 is the Alert's. The rows are copied from the Indicator list, so the Alert kind in the
  // fork request can come only from the selected kind.
  state.public_scripts[1] = state.my_scripts[0];
  click("com:fork:" + std::string(kIdB));
  EXPECT_EQ(state.requests.fork_script.kind, ScriptKind::Alert);
  EXPECT_EQ(state.requests.fork_script.id.to_string(), kIdB);
  click("com:star:" + std::string(kIdA));
  click("com:report:" + std::string(kIdB));
  // Star and report requests carry just an id and no kind, unlike the fork, and each has a field
  // of its own, so the second click does not replace the first.
  EXPECT_EQ(state.requests.star_script->to_string(), kIdA);
  EXPECT_EQ(state.requests.report_script->to_string(), kIdB);
}

}  // namespace
}  // namespace korvane::scripts
