// The administration console headless with 100 users and 100 accounts: every row is drawn,
// the suspension button fits each user's state, and saves are offered only when they may be
// made.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui_internal.h>

#include <map>
#include <vector>

#include "korvane-app/windows/admin_console/admin_console_window.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

kit::Uuid console_id(int i, int kind) {
  return *kit::Uuid::parse(fmt::format("{:08x}-0000-4000-8000-{:012x}", kind, i));
}

class AdminConsoleWindow : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1600, 4000)};
  ui::ThemeColors theme = ui::default_theme();
  AdminConsoleState st;
  AdminConsoleRequests all;
  ImVec2 host_size{0, 0};  // 0: the whole display

  void SetUp() override {
    for (int i = 0; i < 100; ++i) {
      auth::UserProfile u;
      u.id = console_id(i, 1);
      u.email = fmt::format("user{:03}@x.io", i);
      u.suspended = i % 2 == 1;
      st.users.push_back(u);
      auth::AccRow a;
      a.id = console_id(i, 2);
      a.user_id = u.id;
      a.name = fmt::format("Paper {:03}", i);
      a.balance = 1000 + i;
      st.accounts.push_back(make_admin_account_row(a, {}));
    }
    st.accounts_loaded = true;
  }
  void frame() {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImVec2 size = ImGui::GetIO().DisplaySize;
      if (host_size.x > 0) size = host_size;
      ImGui::SetNextWindowSize(size);
      ImGui::Begin("console_host", nullptr, ImGuiWindowFlags_NoTitleBar);
      // Every section open, as an administrator would have them.
      for (const char* title : {"Broker Terms (commission, leverage)", "Account Commission Overrides"})
        ImGui::GetStateStorage()->SetInt(ImGui::GetID(title), 1);
      AdminConsoleRequests r;
      admin_console_body(st, theme, r);
      ImGui::End();
      if (r.suspension) all.suspension = r.suspension;
      if (r.account_commission) all.account_commission = r.account_commission;
      all.broker_terms.insert(all.broker_terms.end(), r.broker_terms.begin(), r.broker_terms.end());
    });
  }
  void click(const std::string& key) {
    ASSERT_TRUE(st.drawn_buttons.contains(key)) << key;
    const auto& r = st.drawn_buttons.at(key).rect;
    gui.mouse_move(ImVec2((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f));
    gui.mouse_button(0, true);
    frame();
    gui.mouse_button(0, false);
    frame();
  }
};

TEST_F(AdminConsoleWindow, HundredAccountsDrawAndEachActionFitsItsRow) {
  frame();
  frame();
  // Six override rows per account were made on the first draw.
  EXPECT_EQ(st.commission_edits.size(), 600u);
  // A suspended user is offered the way back.
  const std::string first = st.users[0].id.to_string(), second = st.users[1].id.to_string();
  EXPECT_TRUE(st.drawn_buttons.contains("Suspend#" + first));
  EXPECT_TRUE(st.drawn_buttons.contains("Unsuspend#" + second));
  EXPECT_FALSE(st.drawn_buttons.contains("Suspend#" + second));
  // Freshly loaded terms cannot be saved; an empty fee row can (and sends nothing).
  const std::string account = st.accounts[0].id.to_string();
  EXPECT_FALSE(st.drawn_buttons.at("Save#" + account).enabled);
  EXPECT_TRUE(st.drawn_buttons.at("Save#" + account + "/crypto").enabled);

  click("Unsuspend#" + second);
  ASSERT_TRUE(all.suspension);
  EXPECT_EQ(*all.suspension, std::pair(st.users[1].id, false));

  st.accounts[0].position_mode_edit = "Hedged";
  frame();
  click("Save#" + account);
  ASSERT_EQ(all.broker_terms.size(), 1u);
  EXPECT_EQ(all.broker_terms[0].position_mode, "Hedged");

  st.commission_edits[{st.accounts[0].id, "stock"}].flat_text = " 2 ";
  frame();
  click("Save#" + account + "/stock");
  ASSERT_TRUE(all.account_commission);
  EXPECT_EQ(all.account_commission->flat_usd, 2.0);
  EXPECT_EQ(all.account_commission->charge_mode, "per_side");
  st.commission_edits[{st.accounts[0].id, "etf"}].flat_text = "-1";
  frame();
  EXPECT_FALSE(st.drawn_buttons.at("Save#" + account + "/etf").enabled);
}

// A list that failed shows its error in place of a count, and a row left out is named where
// its list is.
TEST_F(AdminConsoleWindow, AFailedListSaysSoAndLeftOutRowsAreNamed) {
  auto drawn = [] {
    std::string all_text;
    for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) all_text += text;
    return all_text;
  };
  auto squeezed = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  frame();
  EXPECT_NE(drawn().find("100users"), std::string::npos);
  st.users_error = "The users did not load: the answer passed its cap";
  st.accounts_refused = {"account 2 left out: its name is 300 bytes"};
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find(squeezed(*st.users_error)), std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.find("100users"), std::string::npos);
  EXPECT_NE(text.find(squeezed(st.accounts_refused[0])), std::string::npos);
  EXPECT_NE(text.find("100accounts"), std::string::npos);
}

TEST_F(AdminConsoleWindow, BothUserActionsFitTheConsolesDefaultSize) {
  // The console opens 880 x 640, so with its sections open it scrolls, and so does the user
  // table: the longer pair, "Sign out" and "Unsuspend", still ends left of the table's
  // scroll bar.
  host_size = ImVec2(880, 640);
  frame();
  frame();
  const std::string suspended = st.users[1].id.to_string();
  ASSERT_TRUE(st.drawn_buttons.contains("Unsuspend#" + suspended));
  const auto& sign_out = st.drawn_buttons.at("Sign out#" + suspended).rect;
  const auto& unsuspend = st.drawn_buttons.at("Unsuspend#" + suspended).rect;
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_LE(unsuspend[2], host_size.x - style.WindowPadding.x - 2 * style.ScrollbarSize);
  EXPECT_GT(unsuspend[0], sign_out[2]);
}

TEST_F(AdminConsoleWindow, TermsAndCommissionColumnsKeepEightyInASmallConsole) {
  host_size = ImVec2(420, 4000);
  frame();
  frame();
  // The broker terms grid has eight columns, the commission grid five.
  std::map<int, std::vector<float>> widths;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.Tables.GetMapSize(); ++i)
    if (const ImGuiTable* t = g.Tables.TryGetMapData(i); t && (t->ColumnsCount == 8 || t->ColumnsCount == 5))
      for (int c = 0; c < t->ColumnsCount; ++c) widths[t->ColumnsCount].push_back(t->Columns[c].WidthGiven);
  ASSERT_EQ(widths.size(), 2u);
  for (const auto& [columns, given] : widths)
    for (float w : given) EXPECT_GE(w, 80.0f) << columns << " columns";
  // Wider, the columns share the width.
  host_size = ImVec2(1600, 4000);
  frame();
  frame();
  for (int i = 0; i < g.Tables.GetMapSize(); ++i)
    if (const ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->ColumnsCount == 5) {
      EXPECT_GT(t->Columns[0].WidthGiven, 200.0f);
    }
}

}  // namespace
}  // namespace korvane::windows
