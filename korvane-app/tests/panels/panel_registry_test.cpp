/*
 * Holds the panel registry to the docking kinds and the stored settings formats, and checks two
 * stores that windows use, the request sink and the per-panel states. The record test carries the
 * most: a sample settings bundle is read with the registry's own formats, then each kind's first
 * record goes through the normalizer, through load into a WindowStates and out through save. Load
 * has to come before save, since a panel without state yields no record. The sink and state tests
 * use no registry rows.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::panels {
namespace {

TEST(PanelRegistry, OneRowPerKindWithTheStoredNameAndInstanceRule) {
  ASSERT_EQ(panel_rows().size(), docking::kPanelKindCount);
  for (const PanelRow& row : panel_rows()) {
    EXPECT_EQ(row.key, docking::panel_stored_name(row.kind));
    EXPECT_EQ(row.multiple, docking::has_instance(row.kind)) << row.key;
  }
  // None has a row too, but one without a body, so a caller has to check the body before drawing.
  EXPECT_EQ(panel_row(docking::PanelKind::None).body, nullptr);
  EXPECT_EQ(panel_title(docking::PanelKind::Dom, ui::Language::German), "DOM");
  EXPECT_EQ(panel_title(docking::PanelKind::InstrumentCatalog, ui::Language::German), "Instrumentenkatalog");
}

// Every top-level boolean of a record flipped: a record unlike the defaults, whatever the kind.
kit::JsonValue with_flipped_flags(const kit::JsonValue& record) {
  kit::JsonValue out = record;
  // Only the top level changes: {"a":true,"b":{"c":false}} becomes {"a":false,"b":{"c":false}}.
  for (std::size_t i = 0; i < record.size(); ++i)
    if (record.items()[i].is_bool()) out.set(record.keys()[i], !record.items()[i].as_bool());
  return out;
}

// Each kind with a stored record: its row's format is the kind's, its keys are its own, and a
// record goes through the row's hooks into a window state and back out unchanged.
TEST(PanelRecordHooks, EveryKindsRecordRoundTripsThroughItsRow) {
  const state::SettingsSnapshot sample = state::testing::snapshot_from(state::testing::sample_records(1, 1, 1, 1));
  auto bundle = state::read_panel_bundle(*sample.panel_settings, panel_record_formats());
  ASSERT_TRUE(bundle) << bundle.error().to_string();
  // Both sorts of key go into one set, so a by-id key that matches another kind's default key
  // fails as surely as two equal by-id keys.
  std::set<std::string_view> keys;
  std::size_t kinds = 0;
  for (const PanelRow& row : panel_rows()) {
    if (!row.record) continue;
    ++kinds;
    const PanelRecordHooks& hooks = *row.record;
    SCOPED_TRACE(std::string(row.key));
    EXPECT_EQ(hooks.format.kind, row.kind);
    EXPECT_TRUE(keys.insert(hooks.format.by_id_key).second) << hooks.format.by_id_key;
    if (!hooks.format.default_key.empty()) EXPECT_TRUE(keys.insert(hooks.format.default_key).second);
    EXPECT_FALSE(hooks.seeds_new_panels && hooks.format.default_key.empty()) << "seeds from a default it never reads";
    EXPECT_EQ(hooks.load == nullptr, hooks.save == nullptr) << "a kind that loads its record saves it too";
    const state::PanelRecords* stored = bundle->records_of(row.kind);
    ASSERT_NE(stored, nullptr);
    ASSERT_FALSE(stored->by_id.entries.empty()) << "the sample stores no record of this kind";
    const kit::JsonValue record = with_flipped_flags(stored->by_id.entries.front().settings);
    // A record with no top-level boolean would come out of the flip unchanged; stop there, since
    // hooks that ignored it and saved their defaults could then pass.
    ASSERT_NE(kit::to_json_text(record), kit::to_json_text(stored->by_id.entries.front().settings));
    auto normal = hooks.format.normalize(record, kit::JsonSource::Tree);
    ASSERT_TRUE(normal) << normal.error().to_string();
    EXPECT_EQ(kit::to_json_text(*normal), kit::to_json_text(record));
    if (!hooks.load) continue;
    WindowStates states;
    const docking::PanelId panel = docking::panel(row.kind, 3);
    EXPECT_FALSE(hooks.save(states, panel)) << "a panel with no state has no record";
    hooks.load(states, panel, record);
    const auto saved = hooks.save(states, panel);
    ASSERT_TRUE(saved);
    // A window may mend a value as it loads (the DOM raises a zero tick); the flags come back
    // as stored, and what it saved loads and saves again unchanged.
    for (std::size_t i = 0; i < record.size(); ++i)
      if (record.items()[i].is_bool()) EXPECT_EQ(*saved->find(record.keys()[i]), record.items()[i]) << record.keys()[i];
    // A fresh store, so the second save can show only what the saved record carried, with nothing
    // left from the first load.
    WindowStates again;
    hooks.load(again, panel, *saved);
    const auto resaved = hooks.save(again, panel);
    ASSERT_TRUE(resaved);
    EXPECT_EQ(kit::to_json_text(*resaved), kit::to_json_text(*saved));
    EXPECT_FALSE(hooks.save(states, docking::panel(row.kind, 4))) << "another instance keeps its own state";
  }
  // Rows with a record and known formats must match in number; the check after it rules out a
  // match of zero with zero.
  EXPECT_EQ(kinds, panel_record_formats().size());
  EXPECT_GT(kinds, 0u);
}

TEST(RequestSink, KeepsEachTypeInOrderAndReportsWhatNobodyTook) {
  RequestSink sink;
  sink.push(SubscribeSymbol{"BTCUSDT"});
  sink.push(OpenUrl{"https://example.org"});
  sink.push(SubscribeSymbol{"ETHUSDT", true});
  const auto subs = sink.take<SubscribeSymbol>();
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0].symbol, "BTCUSDT");
  EXPECT_TRUE(subs[1].depth);
  EXPECT_TRUE(sink.take<SubscribeSymbol>().empty());
  // Taking one type leaves the others queued, so the OpenUrl is still reported here. untaken()
  // also empties the sink, which is why the count below is 0 rather than 1.
  EXPECT_EQ(sink.untaken().size(), 1u);
  EXPECT_EQ(sink.count<OpenUrl>(), 0u);
}

TEST(WindowStates, StateLivesPerPanelUntilErased) {
  struct Counter {
    int n = 0;
  };
  WindowStates states;
  const auto a = docking::panel(docking::PanelKind::Dom, 1);
  const auto b = docking::panel(docking::PanelKind::Dom, 2);
  states.get<Counter>(a).n = 5;
  EXPECT_EQ(states.get<Counter>(a).n, 5);
  EXPECT_EQ(states.get<Counter>(b).n, 0);
  states.erase(a);
  // find() creates nothing, unlike get(), which would hand back a new zeroed Counter here.
  EXPECT_EQ(states.find<Counter>(a), nullptr);
}

}  // namespace
}  // namespace korvane::panels
