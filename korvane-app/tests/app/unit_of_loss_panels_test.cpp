// One unreadable member of a panel record, or one unreadable entry of the panel settings'
// small lists, costs that alone: the start-up read applies the rest, the save writes the bad
// text back at its place, and a second start and save write the same bytes.
#include <cmath>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/workspaces/floating.h"
#include "korvane-app/workspaces/workspace_model.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "unit_of_loss_table.h"

namespace korvane::app {
namespace unit_of_loss_panels {

using testing::AppFixture;

// Opened in binary mode so that the bytes on disk are exactly `text`, with no newline translation,
// and truncated so that nothing of a longer earlier file stays behind it. The stream closes when
// the function returns, so a start made right after sees the complete file.
void put(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The value at `path`: object members by key, array elements by index; nullptr when absent.
kit::JsonValue* at_path(kit::JsonValue& doc, const std::vector<std::string>& path) {
  return testing::value_at(doc, path, path.size());
}

// `obj` with `key` set to `value`, or without it when `value` is empty.
kit::JsonValue with_member(const kit::JsonValue& obj, const std::string& key, const std::string& value) {
  kit::JsonValue out = kit::JsonValue::object();
  // Leaving `key` out of the copy is what removes the member, and when a value follows it cannot
  // meet an older one under the same key. `obj` itself is not touched, so a caller may assign the
  // result back over it.
  for (std::size_t i = 0; i < obj.size(); ++i)
    if (obj.keys()[i] != key) out.set(obj.keys()[i], obj.items()[i]);
  // `value` is parsed as JSON text, not taken as a string: `5` sets a number, `"x"` needs its own
  // quotes, and `null` sets a null member, which is a different case from a missing one.
  if (!value.empty()) out.set(key, testing::json_tree(value));
  return out;
}

// The registry's own starting record for a kind. `base()` fills the file from it and a later test
// compares against it, so neither needs a copy of the members. The `record` pointer is followed
// unchecked: ask only for a kind whose row has one.
kit::JsonValue builtin(docking::PanelKind kind) { return panels::panel_row(kind).record->format.builtin(); }

// One edit of the settled file. `path` leads to the container and `key` says what to replace in
// it, so the same struct covers a member of an object and a whole element of an array: path `tabs`
// with key `1` replaces the entire second tab.
struct Case {
  const char* what;
  std::vector<std::string> path;  // down to the record or list
  std::string key;                // the member, or the element's index
  std::string value;              // its stored text; empty: the member is missing
};

// These paths hold only for the document `base()` builds. A record or list dropped there makes the
// lookup in `run()` return null and fail the test.
std::vector<Case> record_cases() {
  const std::vector<std::string> orderbook = {"panel_settings", "orderbook"};
  const std::vector<std::string> tape = {"panel_settings", "tape"};
  const std::vector<std::string> dom = {"panel_settings", "dom"};
  // The `0` in this path and in the two below is a place in the list, not a panel id: the DOM
  // entry at place 0 has id 7, and the watchlist entry at place 0 has id 9.
  const std::vector<std::string> book_entry = {"panel_settings", "orderbook_by_id", "0", "settings"};
  const std::vector<std::string> watchlist = {"panel_settings", "watchlist_by_id", "0", "settings"};
  const std::vector<std::string> closed_dom = {"panel_settings", "dom_by_id", "0", "settings"};
  // An object with an array inside, so an unknown member has to come back with its whole nested
  // structure, not just as a plain value.
  const std::string later = R"({"x":[1,2]})";
  // The large numbers differ in where they stop fitting. 1e400 is past the largest double, about
  // 1.8e308. 1e39 is a fine double but is past the largest float, about 3.4e38, and past any
  // 32-bit integer, so it reads as a number and fails only when it is narrowed.
  return {
      {"orderbook: a later build's member", orderbook, "from_a_later_build", later},
      {"orderbook: a wrong type", orderbook, "levels", R"("x")"},
      {"orderbook: a missing member", orderbook, "decimals", ""},
      {"orderbook: null", orderbook, "levels", "null"},
      {"orderbook: beyond the double range", orderbook, "default_qty", "1e400"},
      {"orderbook: below the double range", orderbook, "highlight_large_size", "-1e400"},
      {"orderbook: beyond the float range", orderbook, "heatmap_normal_alpha", "1e39"},
      {"tape: a later build's member", tape, "from_a_later_build", later},
      {"tape: a wrong type", tape, "max_rows", R"("many")"},
      {"tape: a missing member", tape, "show_time_col", ""},
      {"tape: beyond the double range", tape, "whale_multiplier", "-1e400"},
      {"tape: beyond the float range", tape, "small_multiplier", "1e39"},
      {"dom: a later build's member", dom, "from_a_later_build", later},
      {"dom: a wrong type", dom, "rows_per_side", "true"},
      {"dom: a missing member", dom, "show_own_column", ""},
      {"dom: beyond the double range", dom, "tick_size", "1e400"},
      {"dom: beyond the 32-bit range", dom, "rows_per_side", "1e39"},
      {"orderbook entry: a wrong type", book_entry, "click_to_trade", "7"},
      {"orderbook entry: beyond the float range", book_entry, "imbalance_bar_alpha", "-1e39"},
      {"dom entry of a closed panel: a tick size of 0", closed_dom, "tick_size", "0.0"},
      {"dom entry of a closed panel: fewer rows than a ladder takes", closed_dom, "rows_per_side", "3"},
      {"lang: a later build's language", {"panel_settings"}, "lang", R"("Japanese")"},
      {"watchlist entry: a later build's member", watchlist, "from_a_later_build", later},
      {"watchlist entry: a wrong type", watchlist, "show_change_strip", R"("yes")"},
      {"watchlist entry: a missing member", watchlist, "strip_max_alpha", ""},
      {"watchlist entry: beyond the double range", watchlist, "strip_max_pct", "1e400"},
      {"default_qty: a later build's member", {"default_qty"}, "from_a_later_build", later},
      {"default_qty: a wrong type", {"default_qty"}, "dom", R"("x")"},
      {"default_qty: beyond the double range", {"default_qty"}, "orderbook", "1e400"},
      {"filters: a later build's member", {"filters"}, "from_a_later_build", later},
      {"filters: a later build's range", {"filters"}, "history", R"({"Later":1})"},
      {"filters: a wrong type", {"filters"}, "positions", "5"},
  };
}

// The live workspace, its tabs and floating workspaces, and the nodes of their docks.
std::vector<Case> workspace_cases() {
  const std::vector<std::string> workspace = {"panel_settings", "live_workspace"};
  const std::vector<std::string> tabs = {"panel_settings", "live_workspace", "tabs"};
  const std::vector<std::string> floating = {"panel_settings", "live_workspace", "floating"};
  // Takes the path by value, so `tabs` and `floating` stay as they are and can be extended again
  // for the next case.
  auto in = [](std::vector<std::string> path, const std::string& i) {
    path.push_back(i);
    return path;
  };
  // The floating workspace from `base()` has a single leaf as node 0 of its main surface, so this
  // path ends at that leaf's members and `in(leaf, "tabs")` at its panel list.
  std::vector<std::string> leaf = in(floating, "0");
  for (const char* key : {"dock", "surfaces", "0", "Main", "nodes", "0", "Leaf"}) leaf.push_back(key);
  // Relies on the default layout: node 0 of the first tab has to be a horizontal split. If the
  // default layout changes, this path no longer resolves and the split cases fail on the null
  // check, not on a comparison.
  std::vector<std::string> split = in(tabs, "0");
  for (const char* key : {"dock", "surfaces", "0", "Main", "nodes", "0", "Horizontal"}) split.push_back(key);
  const std::string later = R"({"x":[1,2]})";
  // The leaf has three panels and its stored active index is 2. Edits at places 0 and 1 therefore
  // hit a panel beside the active one, while those at place 2 hit the active one itself, whose
  // index must also survive the save.
  return {
      {"workspace: a wrong type", workspace, "active", R"("x")"},
      {"workspace: beyond the double range", workspace, "active", "1e400"},
      {"workspace: a later build's member", workspace, "from_a_later_build", later},
      {"tab: a later build's kind", tabs, "1", R"("LaterTab")"},
      {"tab: a later build's member", in(tabs, "0"), "from_a_later_build", later},
      {"tab: a wrong type", in(tabs, "0"), "locked", R"("no")"},
      {"tab: a wrong type of its name", in(tabs, "1"), "name", "5"},
      {"tab: a missing member", in(tabs, "1"), "dock", ""},
      {"tab: beyond the double range", in(tabs, "0"), "locked", "1e400"},
      {"tab: below the double range", in(tabs, "1"), "linked_workspace_name", "-1e400"},
      {"floating: a later build's kind", floating, "0", R"({"Later":1})"},
      {"floating: a later build's member", in(floating, "0"), "from_a_later_build", later},
      {"floating: a wrong type", in(floating, "0"), "locked", R"("no")"},
      {"floating: a missing member", in(floating, "0"), "name", ""},
      {"floating: beyond the double range", in(floating, "0"), "locked", "-1e400"},
      {"leaf: a later build's panel", in(leaf, "tabs"), "1", R"({"FuturePanel":9})"},
      {"leaf: a wrong type", in(leaf, "tabs"), "0", "5"},
      {"leaf: beyond the double range", in(leaf, "tabs"), "2", R"({"Dom":1e400})"},
      {"leaf: beyond the 32-bit range", in(leaf, "tabs"), "1", R"({"OrderBook":1e39})"},
      {"leaf: the active tab a later build's", in(leaf, "tabs"), "2", R"({"FuturePanel":9})"},
      {"leaf: a missing member", leaf, "scroll", ""},
      {"leaf: beyond the float range", leaf, "scroll", "1e39"},
      {"leaf: beyond the double range of its scroll", leaf, "scroll", "1e400"},
      {"leaf: below the double range of its scroll", leaf, "scroll", "-1e400"},
      {"split: beyond the float range", split, "fraction", "-1e39"},
      {"split: beyond the double range", split, "fraction", "1e400"},
  };
}

// Runs the App against one file in the fixture's data folder: a test writes the file with `put()`,
// starts an App on it, saves, and reads the file back. The file is the only thing carried from one
// start to the next, so what a save fails to write is lost to the following round.
class UnitOfLoss : public AppFixture {
 protected:
  std::filesystem::path file() const { return data_folder() / "app_state.json"; }

  // A start and the save the exit and the periodic saves make; the file it wrote.
  std::string start_and_save() {
    App& app = make_app();
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, so they do not
    // compile in a function returning a string. After a failed save the function goes on and
    // returns whatever the file holds.
    EXPECT_TRUE(save_local_state(app, take_state_document(app)));
    return testing::slurp_file(file());
  }

  // The file a default App writes, with the shared records and an entry of two panels.
  std::string base() {
    // The first start finds no prepared file and writes the defaults. That gives a complete
    // document to edit, including the live workspace that the steps below look up and dereference
    // without a check.
    start_and_save();
    kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
    kit::JsonValue& panel = *at_path(doc, {"panel_settings"});
    // The shared records are stored in full, so that a case can take a member away or spoil one
    // while its neighbours are present to show they were not harmed.
    panel.set("orderbook", builtin(docking::PanelKind::OrderBook));
    panel.set("tape", builtin(docking::PanelKind::Tape));
    panel.set("dom", builtin(docking::PanelKind::Dom));
    kit::JsonValue book = kit::JsonValue::object();
    book.set("id", 0);
    book.set("settings", builtin(docking::PanelKind::OrderBook));
    panel.set("orderbook_by_id", kit::JsonValue::array());
    // `find` gives a pointer to const, but the array belongs to `doc`, which is not const, so
    // writing through the cast is defined. The list is set first and filled in place.
    const_cast<kit::JsonValue*>(panel.find("orderbook_by_id"))->push(book);
    // A DOM record of a panel no workspace shows.
    kit::JsonValue dom = kit::JsonValue::object();
    dom.set("id", 7);
    dom.set("settings", builtin(docking::PanelKind::Dom));
    panel.set("dom_by_id", kit::JsonValue::array());
    const_cast<kit::JsonValue*>(panel.find("dom_by_id"))->push(dom);
    kit::JsonValue list = kit::JsonValue::object();
    list.set("id", 9);
    list.set("settings", builtin(docking::PanelKind::Watchlist));
    panel.set("watchlist_by_id", kit::JsonValue::array());
    const_cast<kit::JsonValue*>(panel.find("watchlist_by_id"))->push(list);
    const state::FilterDateRange all{state::FilterDateRange::Kind::All};
    doc.set("filters", state::filters_to_value(all, all, all));
    // Two tabs and a floating workspace whose leaf shows its third tab.
    kit::JsonValue& tabs = *at_path(doc, {"panel_settings", "live_workspace", "tabs"});
    // The second tab is a copy of the first with other names, so both have the same layout and the
    // same panels. The floating panel test depends on this: each tab has a chart of its own. The
    // copy is finished before the push, which may move the elements of `tabs`.
    kit::JsonValue second = with_member(tabs.items()[0], "name", R"("Scalp")");
    tabs.push(with_member(second, "linked_workspace_name", R"("Scalp")"));
    // The active index 2 is the last panel, Account. With an earlier panel set aside, the index
    // among the shown panels differs from the stored one, which an active index of 0 could not
    // reveal.
    docking::Node leaf =
        docking::Node::leaf({docking::panel(docking::PanelKind::Positions), docking::panel(docking::PanelKind::History),
                             docking::panel(docking::PanelKind::Account)},
                            2);
    docking::DockState dock = docking::DockState::with_tabs({});
    dock.surfaces[0].tree.nodes[0] = leaf;
    kit::JsonValue f = kit::JsonValue::object();
    f.set("name", "F");
    f.set("dock", docking::dock_state_to_value(dock));
    f.set("locked", false);
    at_path(doc, {"panel_settings", "live_workspace"})->set("floating", kit::JsonValue::array());
    at_path(doc, {"panel_settings", "live_workspace", "floating"})->push(f);
    put(file(), kit::to_json_text(doc));
    // The edited document goes through the App once more, so the result is the text the App itself
    // writes for this content. Tests start from that settled form, and a later difference comes
    // from their own edit. The file on disk holds the same text when this returns.
    return start_and_save();
  }

  // Each case: what the first save writes at its place is what was stored there, and a second
  // start and save write the same bytes.
  void run(const std::vector<Case>& cases) {
    // Built once for the whole list. Each case parses it afresh, so an edit never carries over
    // into the next case.
    const std::string settled = base();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      kit::JsonValue doc = testing::json_tree(settled);
      kit::JsonValue* container = at_path(doc, c.path);
      // A fatal failure leaves `run()` itself, so the cases after this one are not tried. The
      // trace above names the case that stopped it.
      ASSERT_NE(container, nullptr);
      // An array element is replaced at its place, so its neighbours keep their indexes. An object
      // is rebuilt through `with_member`, which can also drop the key.
      if (container->is_array()) {
        const std::size_t i = std::stoul(c.key);
        ASSERT_LT(i, container->size());
        container->items()[i] = testing::json_tree(c.value);
      } else {
        *container = with_member(*container, c.key, c.value);
      }
      // Taken after the edit and from the whole container. The later comparison thus catches a
      // lost or changed neighbour as well as the edited value: for a panel list with place 1
      // replaced, places 0 and 2 must match too.
      const std::string stored = kit::to_json_text(*container);
      // Written in the pretty style, so the layout of this file need not be the one the App
      // writes. That is why the stored value is compared after parsing and printing again, and
      // bytes are compared only between two files the App wrote.
      put(file(), kit::to_json_text(doc, kit::JsonStyle::Pretty));
      const std::string first = start_and_save();
      kit::JsonValue saved = testing::json_tree(first);
      const kit::JsonValue* written = at_path(saved, c.path);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(kit::to_json_text(*written), stored);
      // This start reads the file the first save wrote, where the bad value has already been put
      // back once. A value that was doubled, moved or reformatted on each round would show here
      // even though the first comparison passed.
      EXPECT_EQ(start_and_save(), first) << "a second round wrote other bytes";
    }
  }
};

// GoogleTest makes a new fixture for each test, but the cases of one `run()` share a folder, so
// each case overwrites the file the case before it left.
TEST_F(UnitOfLoss, OneBadMemberOfAPanelRecordCostsThatMemberAlone) { run(record_cases()); }

TEST_F(UnitOfLoss, OneBadTabOrPanelCostsThatAlone) { run(workspace_cases()); }

// With every stored tab set aside the default tab shows, and the stored active tab goes back.
TEST_F(UnitOfLoss, EveryTabSetAsideKeepsTheStoredActiveOne) {
  const std::string settled = base();
  // Both indexes name one of the two stored tabs. With 0 alone the test could not tell a kept
  // index from one that was simply reset to the first tab.
  for (std::uint64_t active : {0u, 1u}) {
    SCOPED_TRACE(active);
    kit::JsonValue doc = testing::json_tree(settled);
    kit::JsonValue* workspace = at_path(doc, {"panel_settings", "live_workspace"});
    // Two shapes of an unknown tab, a bare name and an object with one member, so neither is put
    // back in the shape of the other.
    workspace->set("tabs", testing::json_tree(R"(["LaterTab",{"LaterTab":2}])"));
    workspace->set("active", active);
    put(file(), kit::to_json_text(doc));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      kit::JsonValue saved = testing::json_tree(start_and_save());
      EXPECT_EQ(at_path(saved, {"panel_settings", "live_workspace", "active"})->as_u64(), active);
      const kit::JsonValue* tabs = at_path(saved, {"panel_settings", "live_workspace", "tabs"});
      // At least two, not exactly two: the default tab that was shown may be saved as well. The
      // stored ones must still come first, at places 0 and 1, or the stored active index would
      // name another tab.
      ASSERT_TRUE(tabs && tabs->size() >= 2);
      EXPECT_EQ(kit::to_json_text(tabs->items()[0]), R"("LaterTab")");
      EXPECT_EQ(kit::to_json_text(tabs->items()[1]), R"({"LaterTab":2})");
    }
  }
}

// A later build's language shows English; its name goes back until the user picks a language
// from the list, English (the one shown) as much as any other.
TEST_F(UnitOfLoss, ALaterBuildsLanguageShowsEnglishUntilTheUserPicksOne) {
  kit::JsonValue doc = testing::json_tree(base());
  at_path(doc, {"panel_settings"})->set("lang", "Japanese");
  const std::string stored = kit::to_json_text(doc);
  for (const auto& [pick, name] : {std::pair{ui::Language::English, "English"}, {ui::Language::French, "French"}}) {
    SCOPED_TRACE(name);
    // Written again for each pick, because the pass before ended by saving the picked language
    // into this file.
    put(file(), stored);
    App& app = make_app();
    EXPECT_EQ(app.ui.language, ui::Language::English);
    // Saving before any pick shows that running with English does not by itself replace the stored
    // name.
    ASSERT_TRUE(save_local_state(app));
    kit::JsonValue saved = testing::json_tree(testing::slurp_file(file()));
    EXPECT_EQ(at_path(saved, {"panel_settings", "lang"})->as_string(), "Japanese");
    windows::AccountPageRequests picked;
    // For the English pass the language value is the same before and after the request, so
    // comparing the two could not show that the user chose something. The request carries the pick
    // as a flag of its own.
    picked.settings_changed = picked.language_picked = true;
    // The email alert default is handed back with its current value, so the language is the only
    // setting this request changes.
    apply_account_page_requests(app, picked, pick, {}, app.alert_store.delivery.default_email_alerts);
    EXPECT_EQ(app.ui.language, pick);
    ASSERT_TRUE(save_local_state(app));
    saved = testing::json_tree(testing::slurp_file(file()));
    EXPECT_EQ(at_path(saved, {"panel_settings", "lang"})->as_string(), name);
  }
}

// The other tabs load and work; the leaf shows the tabs it can and its stored active one.
TEST_F(UnitOfLoss, TheReadableTabsAndPanelsLoad) {
  base();
  kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
  kit::JsonValue& tabs = *at_path(doc, {"panel_settings", "live_workspace", "tabs"});
  // The two tabs are spoiled in different ways: a `locked` of the wrong type costs only that
  // member, while a tab without its dock cannot be shown and is set aside whole. Hence one loaded
  // tab and one set aside below.
  tabs.items()[0] = with_member(tabs.items()[0], "locked", R"("no")");
  tabs.items()[1] = with_member(tabs.items()[1], "dock", "");
  // Points at the tab that still loads, so the active index plays no part in what is checked here.
  at_path(doc, {"panel_settings", "live_workspace"})->set("active", 0);
  kit::JsonValue* leaf = at_path(doc, {"panel_settings", "live_workspace", "floating", "0", "dock", "surfaces", "0",
                                       "Main", "nodes", "0", "Leaf", "tabs"});
  // Replaces Positions, the first of the three panels. The leaf then shows History and Account,
  // and the stored active index 2 has to become 1 for Account to remain the active one.
  leaf->items()[0] = testing::json_tree(R"({"FuturePanel":9})");
  put(file(), kit::to_json_text(doc));
  App& app = make_app();
  const workspaces::WorkspaceState& ws = app.workspaces.model;
  ASSERT_EQ(ws.tabs.size(), 1u);
  EXPECT_EQ(ws.tabs[0].name, "Trading");
  EXPECT_FALSE(ws.tabs[0].locked);
  EXPECT_EQ(ws.tabs_set_aside.size(), 1u);
  ASSERT_EQ(ws.floating.size(), 1u);
  const docking::Node& shown = ws.floating[0].dock.surfaces[0].tree.nodes[0];
  EXPECT_EQ(shown.tabs, (std::vector<docking::PanelId>{docking::panel(docking::PanelKind::History),
                                                       docking::panel(docking::PanelKind::Account)}));
  // Compared by panel and not by index, since the index is expected to change when a panel before
  // it is not shown.
  EXPECT_EQ(shown.tabs[shown.active], docking::panel(docking::PanelKind::Account));
  // Locked by the user: the value set wins over the stored text.
  app.workspaces.model.tabs[0].locked = true;
  ASSERT_TRUE(save_local_state(app));
  kit::JsonValue saved = testing::json_tree(testing::slurp_file(file()));
  // The file held the text "no" here. A save that always put back the kept text would undo the
  // user's change.
  EXPECT_TRUE(at_path(saved, {"panel_settings", "live_workspace", "tabs", "0", "locked"})->as_bool());
}

// A split's fraction or a leaf's scroll beyond the double range costs that value alone: the
// workspace shows, its layout falls back from the value; and the notice names each kept part.
TEST_F(UnitOfLoss, AnUnusableValueKeepsItsWorkspaceAndEveryKeptPartIsNamed) {
  base();
  kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
  const std::vector<std::string> nodes = {"dock", "surfaces", "0", "Main", "nodes", "0"};
  auto in = [&](std::vector<std::string> path) {
    path.insert(path.end(), nodes.begin(), nodes.end());
    return path;
  };
  // This stops at the node, one level above its `Horizontal` member, because `with_member` returns
  // a new object that has to be set back under that key. The leaf below is handled the same way.
  kit::JsonValue* split = at_path(doc, in({"panel_settings", "live_workspace", "tabs", "0"}));
  split->set("Horizontal", with_member(*split->find("Horizontal"), "fraction", "1e400"));
  kit::JsonValue* leaf = at_path(doc, in({"panel_settings", "live_workspace", "floating", "0"}));
  // `data` is a copy, so the panel list is edited in it and the result reaches the document only
  // with the `set` that follows.
  kit::JsonValue data = with_member(*leaf->find("Leaf"), "scroll", "-1e400");
  const_cast<kit::JsonValue*>(data.find("tabs"))->items()[1] = testing::json_tree(R"({"FuturePanel":9})");
  leaf->set("Leaf", data);
  at_path(doc, {"panel_settings", "live_workspace"})->set("active", testing::json_tree(R"("x")"));
  put(file(), kit::to_json_text(doc));
  App& app = make_app();
  const workspaces::WorkspaceState& ws = app.workspaces.model;
  EXPECT_EQ(ws.tabs.size(), 2u);
  // The contrast with a missing dock: a number out of range inside the layout leaves the tab
  // loaded, and nothing is set aside.
  EXPECT_TRUE(ws.tabs_set_aside.empty());
  EXPECT_EQ(ws.floating.size(), 1u);
  EXPECT_TRUE(ws.floating_set_aside.empty());
  ASSERT_FALSE(ws.tabs.empty());
  // The unusable fraction is held as NaN. It needs `isnan`, because NaN compares unequal to
  // everything, itself included, so an equality check would fail even when the value is right.
  EXPECT_TRUE(std::isnan(ws.tabs[0].dock.surfaces[0].tree.nodes[0].fraction));
  EXPECT_EQ(ws.active, 0u);

  // Reads the bundle straight from the edited document, not through the App, to get at the error
  // list. `doc` still has the bad values at this point, whatever the App does with its file.
  auto bundle = state::read_panel_bundle(*at_path(doc, {"panel_settings"}), panels::panel_record_formats());
  ASSERT_TRUE(bundle);
  const std::vector<std::string> errors = state::panel_bundle_errors(*bundle);
  // Matches the start of a message and a piece anywhere in it, so the rest of the wording can
  // change without breaking the test.
  auto named = [&](std::string_view start, std::string_view holds) {
    return std::ranges::any_of(
        errors, [&](const std::string& e) { return e.starts_with(start) && e.find(holds) != std::string::npos; });
  };
  EXPECT_TRUE(named("live_workspace active: ", "")) << ::testing::PrintToString(errors);
  EXPECT_TRUE(named("live_workspace floating panel: ", "FuturePanel")) << ::testing::PrintToString(errors);

  // The tab the user switches to wins over the stored text.
  app.workspaces.model.active = 1;
  ASSERT_TRUE(save_local_state(app));
  kit::JsonValue saved = testing::json_tree(testing::slurp_file(file()));
  EXPECT_EQ(at_path(saved, {"panel_settings", "live_workspace", "active"})->as_u64(), 1u);
}

// A floating panel names its tab among the stored ones: a set-aside tab before its own leaves
// it floating from its own tab, and it is written back as stored; with its own tab set aside it
// is set aside at its place.
TEST_F(UnitOfLoss, AFloatingPanelKeepsItsTabPastASetAsideOne) {
  base();
  {
    App& app = make_app();
    workspaces::WorkspaceState& ws = app.workspaces.model;
    // Asks for the chart of the second tab, index 1, to be popped out. The check after the loop
    // makes sure the layout has exactly one, since the rest of the test follows that single panel.
    for (const docking::PanelId& p : docking::all_tabs(ws.tabs[1].dock))
      if (p.kind == docking::PanelKind::Chart) ws.pop_out_requests.push_back(p);
    ASSERT_EQ(ws.pop_out_requests.size(), 1u);
    workspaces::apply_pop_out_requests(ws);
    ASSERT_EQ(ws.floating_panels.size(), 1u);
    ASSERT_TRUE(save_local_state(app));
  }
  kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
  kit::JsonValue* workspace = at_path(doc, {"panel_settings", "live_workspace"});
  // The unknown tab goes in front, so the two readable tabs move from places 0 and 1 to 1 and 2.
  // The `workspace` index of the floating panel must move along with them, from 1 to 2.
  kit::JsonValue tabs = kit::JsonValue::array();
  tabs.push(testing::json_tree(R"("LaterTab")"));
  for (const kit::JsonValue& t : workspace->find("tabs")->items()) tabs.push(t);
  workspace->set("tabs", tabs);
  kit::JsonValue* floating = at_path(doc, {"panel_settings", "live_workspace", "floating_panels", "0"});
  ASSERT_NE(floating, nullptr);
  ASSERT_EQ(floating->find("workspace")->as_u64(), 1u);
  floating->set("workspace", 2);
  const std::string stored = kit::to_json_text(*workspace);
  put(file(), kit::to_json_text(doc));
  {
    App& app = make_app();
    const workspaces::WorkspaceState& ws = app.workspaces.model;
    // Stored places and loaded indexes now differ by one: stored tab 2 is `ws.tabs[1]`. The
    // floating panel's index 2 would be out of range if it were used on the loaded tabs as it
    // stands.
    ASSERT_EQ(ws.tabs.size(), 2u);
    ASSERT_EQ(ws.floating_panels.size(), 1u);
    EXPECT_EQ(ws.floating_panels[0].panel.kind, docking::PanelKind::Chart);
    EXPECT_FALSE(docking::dock_contains(ws.tabs[1].dock, ws.floating_panels[0].panel));
    // The first tab has a chart too, as the tabs are copies. If the floating panel were matched to
    // the wrong tab, the charts would be missing or left over here: one must stay in this tab and
    // none in the other.
    EXPECT_EQ(
        std::ranges::count(docking::all_tabs(ws.tabs[0].dock), docking::PanelKind::Chart, &docking::PanelId::kind), 1);
    EXPECT_EQ(
        std::ranges::count(docking::all_tabs(ws.tabs[1].dock), docking::PanelKind::Chart, &docking::PanelId::kind), 0);
    ASSERT_TRUE(save_local_state(app, take_state_document(app)));
  }
  const std::string first = testing::slurp_file(file());
  kit::JsonValue saved = testing::json_tree(first);
  // Comparing the whole workspace also shows that `workspace` goes back as 2, its stored place,
  // and not as the loaded index 1.
  EXPECT_EQ(kit::to_json_text(*at_path(saved, {"panel_settings", "live_workspace"})), stored);
  EXPECT_EQ(start_and_save(), first);

  // Its own tab set aside: not shown, and the entry goes back at its place.
  at_path(doc, {"panel_settings", "live_workspace", "tabs", "2"})->set("name", 5);
  const std::string both = kit::to_json_text(*at_path(doc, {"panel_settings", "live_workspace"}));
  put(file(), kit::to_json_text(doc));
  const std::string again = start_and_save();
  saved = testing::json_tree(again);
  EXPECT_EQ(kit::to_json_text(*at_path(saved, {"panel_settings", "live_workspace"})), both);
  EXPECT_EQ(start_and_save(), again);
}

// The record applies with its readable members; a value the user sets over a kept member wins.
TEST_F(UnitOfLoss, TheReadableMembersApplyAndTheUsersValueWins) {
  base();
  kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
  kit::JsonValue* book = at_path(doc, {"panel_settings", "orderbook"});
  *book = with_member(with_member(*book, "levels", R"("x")"), "decimals", "4");
  put(file(), kit::to_json_text(doc));
  App& app = make_app();
  // The record is kept as JSON under its kind. `at` throws when there is none, so a record dropped
  // because of its one bad member fails the test here.
  const kit::JsonValue& stored = app.workspaces.window_defaults.at(docking::PanelKind::OrderBook);
  EXPECT_EQ(stored.find("decimals")->as_u64(), 4u);
  // The unreadable member shows the built-in value, while `decimals` beside it keeps the stored 4.
  EXPECT_EQ(*stored.find("levels"), *builtin(docking::PanelKind::OrderBook).find("levels"));
  // The new record is built as a separate value first, because `stored` refers into the map and
  // the assignment below replaces what it refers to.
  kit::JsonValue set = with_member(stored, "levels", "12");
  app.workspaces.window_defaults.insert_or_assign(docking::PanelKind::OrderBook, std::move(set));
  ASSERT_TRUE(save_local_state(app));
  kit::JsonValue saved = testing::json_tree(testing::slurp_file(file()));
  // 12 replaces the kept text "x". The next check shows that setting one member leaves the others
  // of the record as they were stored.
  EXPECT_EQ(at_path(saved, {"panel_settings", "orderbook", "levels"})->as_u64(), 12u);
  EXPECT_EQ(at_path(saved, {"panel_settings", "orderbook", "decimals"})->as_u64(), 4u);
}

// The link groups and the pins leave in one order whatever the maps hold; an empty pin does not
// undo an earlier pin of the same panel.
TEST_F(UnitOfLoss, LinkGroupsAndPinsLeaveInStoredOrder) {
  base();
  kit::JsonValue doc = testing::json_tree(testing::slurp_file(file()));
  // By the panels' stored names: a file written so reads and writes itself again.
  const std::string groups = R"([{"group":2,"panel":"Account"},{"group":4,"panel":{"Dom":0}},)"
                             R"({"group":1,"panel":"History"},{"group":5,"panel":{"OrderBook":0}},)"
                             R"({"group":3,"panel":"Positions"},{"group":1,"panel":{"Tape":0}}])";
  // The same six panels as in the groups, sorted by name, whether the name stands alone or is the
  // key of an object with an id. Neither the symbols A, D, B, E, C, F nor the group numbers 2, 4,
  // 1, 5, 3, 1 are in order, so the panel name alone explains the sequence.
  const std::string pins = R"([{"panel":"Account","symbol":"A"},{"panel":{"Dom":0},"symbol":"D"},)"
                           R"({"panel":"History","symbol":"B"},{"panel":{"OrderBook":0},"symbol":"E"},)"
                           R"({"panel":"Positions","symbol":"C"},{"panel":{"Tape":0},"symbol":"F"}])";
  at_path(doc, {"panel_settings"})->set("panel_link_groups", testing::json_tree(groups));
  at_path(doc, {"panel_settings"})->set("panel_manual_symbols", testing::json_tree(pins));
  put(file(), kit::to_json_text(doc));
  const std::string first = start_and_save();
  kit::JsonValue saved = testing::json_tree(first);
  EXPECT_EQ(kit::to_json_text(*at_path(saved, {"panel_settings", "panel_link_groups"})), groups);
  EXPECT_EQ(kit::to_json_text(*at_path(saved, {"panel_settings", "panel_manual_symbols"})), pins);
  EXPECT_EQ(start_and_save(), first);

  // Both entries name History, so they meet at one key of the map. If the later one were simply
  // assigned, it would overwrite ETHUSDT.
  at_path(doc, {"panel_settings"})
      ->set("panel_manual_symbols",
            testing::json_tree(R"([{"panel":"History","symbol":"ETHUSDT"},{"panel":"History","symbol":""}])"));
  put(file(), kit::to_json_text(doc));
  App& app = make_app();
  EXPECT_EQ(app.workspaces.links.panel_manual_symbols.at(docking::panel(docking::PanelKind::History)), "ETHUSDT");
}

}  // namespace unit_of_loss_panels
}  // namespace korvane::app
