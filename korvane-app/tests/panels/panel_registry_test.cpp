#include <gtest/gtest.h>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/registry/panel_registry.h"

namespace korvane::panels {
namespace {

TEST(PanelRegistry, OneRowPerKindWithTheStoredNameAndInstanceRule) {
  ASSERT_EQ(panel_rows().size(), docking::kPanelKindCount);
  for (const PanelRow& row : panel_rows()) {
    EXPECT_EQ(row.key, docking::panel_stored_name(row.kind));
    EXPECT_EQ(row.multiple, docking::has_instance(row.kind)) << row.key;
  }
  EXPECT_EQ(panel_row(docking::PanelKind::None).body, nullptr);
  EXPECT_EQ(panel_title(docking::PanelKind::Dom, ui::Language::German), "DOM");
  EXPECT_EQ(panel_title(docking::PanelKind::InstrumentCatalog, ui::Language::German), "Instrumentenkatalog");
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
  EXPECT_EQ(states.find<Counter>(a), nullptr);
}

}  // namespace
}  // namespace korvane::panels
