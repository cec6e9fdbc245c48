// The Alerts panel drawn by the shell under a real X display: every family's form scrolls to its
// create controls inside the editor at 1280 x 800, on screen, and the panel
// lists 50 alerts at 1920 x 1080.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/tests/alerts/alert_fixtures.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/display.h"

namespace korvane::windows {
namespace {

// The probe uses this one id both in the context it draws with and in its state lookup, so a form
// the test writes through st() sits under the id the panel is drawn with.
const docking::PanelId kAlertsRenderPanel{docking::PanelKind::Alerts, 0};

// Hosts the panel as the shell's application. A test fills its data, hands ownership over with
// adopt(), then keeps working through a plain reference. The services hold pointers to sibling
// members, so the object has to stay at one address; moving the unique_ptr leaves it in place.
struct AlertsProbe final : shell::Application {
  ImVec2 size;
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  alerts::AlertStore store;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  shell::Image pixels;

  explicit AlertsProbe(ImVec2 s) : size(s) {
    services.clock = &clock;
    services.trading = &paper;
    services.alerts = &store;
  }
  AlertsPanelState& st() { return states.get<AlertsPanelState>(kAlertsRenderPanel); }
  void update(shell::FrameContext& frame) override {
    // The window starts at the origin and covers the display, so panel coordinates can be used
    // directly as pixel coordinates in the captured image.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("alerts", nullptr, ImGuiWindowFlags_NoDecoration);
    panels::PanelContext ctx{kAlertsRenderPanel, theme, ui::Language::English, services, states, sink};
    draw_alerts_panel(ctx);
    ImGui::End();
    sink.untaken();
    // The callback receives a reference, so the image is copied into the probe for the test to
    // inspect after step() returns.
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

// The variable asks Mesa for software rendering and has to be set before the shell opens. A failed
// open records a non-fatal failure and returns null, because gtest's ASSERT macros cannot be used
// in a function that returns a value; callers assert on the pointer.
std::unique_ptr<shell::Shell> open_alerts_shell(ImVec2 size) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  shell::WindowOptions options;
  options.title = "Alerts test";
  options.inner_size = {static_cast<int>(size.x), static_cast<int>(size.y)};
  auto opened = shell::Shell::open("korvane-alerts-test", options);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

// Sums the red, green and blue differences and ignores alpha, giving 0 to 765: (10, 20, 30)
// against (13, 18, 30) is 5.
int alerts_colour_distance(std::array<std::uint8_t, 4> a, kit::Color b) {
  const kit::Color s = kit::unmultiply(b);
  return std::abs(a[0] - s.r) + std::abs(a[1] - s.g) + std::abs(a[2] - s.b);
}

// The scroll area inside the new-alert window that holds the editor.
ImGuiWindow* alerts_editor_area() {
  ImGuiWindow* modal = ImGui::FindWindowByName("##new_alert_modal");
  if (modal == nullptr) return nullptr;
  // ImGui builds a child's full name from its parent's name, its own label and an id, so the label
  // is searched for as a substring.
  for (ImGuiWindow* w : modal->DC.ChildWindows)
    if (std::string_view(w->Name).find("##new_alert_scroll") != std::string_view::npos) return w;
  return nullptr;
}

TEST(AlertsRender, EveryFamilysFormScrollsToItsCreateControlAt1280x800) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  const ImVec2 screen(1280, 800);
  auto sh = open_alerts_shell(screen);
  ASSERT_TRUE(sh);
  auto owned = std::make_unique<AlertsProbe>(screen);
  AlertsProbe& p = *owned;
  p.paper.account.positions.push_back({.id = Uuid::v4(), .symbol = "BTCUSDT", .quantity = 1, .entry_price = 100});
  p.store.calendar.loaded = true;
  // Events fall one to eight hours after the probe's own clock, so all are upcoming whatever the
  // real time is.
  for (int i = 0; i < 8; ++i)
    p.store.calendar.events.push_back({Uuid::v4(), "CPI", "US", 3, p.clock.now_unix_ms() + 3'600'000LL * (i + 1)});
  sh->adopt(std::move(owned));
  // Each category's first form, and the longest forms of their families.
  struct Form {
    std::uint8_t category, sub;
  };
  const Form forms[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 4},
                        {6, 2}, {7, 0}, {7, 6}, {8, 0}, {9, 1}, {10, 0}};
  for (const Form& f : forms) {
    // The cast makes the numbers print as digits; a uint8_t would be streamed as a character.
    SCOPED_TRACE(::testing::Message() << int(f.category) << "/" << int(f.sub));
    NewAlertForm form;
    form.alert_category = f.category;
    form.indicator_choice = form.drawing_shape = form.orderflow_kind = form.cross_feed_kind = form.position_kind =
        form.time_kind = f.sub;
    if (f.category == 4) form.legs = {new_alert_leg("BTCUSDT"), new_alert_leg("ETHUSDT"), new_alert_leg("SOLUSDT")};
    // Replacing the whole form keeps one case's choices from leaking into the next.
    p.st().form = form;
    p.st().new_alert_open = true;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sh->step());
    // The user scrolls the editor to its end.
    ImGuiWindow* area = alerts_editor_area();
    ASSERT_NE(area, nullptr);
    // ScrollMax comes from content already laid out, hence the frames before this. The call only
    // sets a target that ImGui applies when the window next begins, hence the frames after it.
    ImGui::SetScrollY(area, area->ScrollMax.y);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(sh->step());
    ASSERT_EQ(p.pixels.width, 1280u);
    // The create control is drawn inside the scroll area, which lies inside the 560 x 440
    // window at the centre, in its own colours.
    EXPECT_EQ(area->Pos.y, (screen.y - 440.0f) * 0.5f + 14.0f);
    // The area runs from y = 194 for 414 pixels, so the control's bottom edge may reach 608 at
    // most.
    EXPECT_EQ(area->Size.y, 440.0f - 14.0f - 12.0f);
    const auto r = p.st().create_buttons[0];
    // The rectangle is left, top, right, bottom. Requiring a positive width first stops an empty
    // one from passing the bounds checks below.
    ASSERT_GT(r[2], r[0]);
    EXPECT_GE(r[1], area->Pos.y);
    EXPECT_LE(r[3], area->Pos.y + area->Size.y) << "the create control is cut off";
    const auto px = p.pixels.pixel(static_cast<std::uint32_t>(r[0] + 4), static_cast<std::uint32_t>((r[1] + r[3]) / 2));
    EXPECT_GT(alerts_colour_distance(px, p.theme.bg1), 20) << "the create control is not painted";
  }
}

TEST(AlertsRender, FiftyAlertsAt1920x1080) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  const ImVec2 screen(1920, 1080);
  auto sh = open_alerts_shell(screen);
  ASSERT_TRUE(sh);
  auto owned = std::make_unique<AlertsProbe>(screen);
  AlertsProbe& p = *owned;
  const auto kinds = alerts::testing::one_of_each_kind();
  for (int i = 0; i < 50; ++i) {
    AlertRecord a;
    a.id = Uuid::v4();
    a.name = "alert " + std::to_string(i);
    // Cycles through the kinds by remainder, so the list mixes them however many there are.
    a.condition = kinds[static_cast<std::size_t>(i) % kinds.size()];
    // One day ahead of the probe's clock, so no alert has reached its expiry when drawn.
    a.expires_at = p.clock.now_unix_ms() + 86'400'000;
    p.store.alerts.push_back(a);
  }
  sh->adopt(std::move(owned));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sh->step());
  ASSERT_EQ(p.pixels.width, 1920u);
  // Every armed card has a bar in the bull colour at its left edge: count its pixels down
  // the column the bars share.
  int bar_px = 0;
  // The break counts each row once however many of columns 6 to 13 match, so the total is a height
  // in pixels, at most 1080.
  for (std::uint32_t y = 0; y < 1080; ++y)
    for (std::uint32_t x = 6; x < 14; ++x)
      if (alerts_colour_distance(p.pixels.pixel(x, y), p.theme.bull) < 40) {
        ++bar_px;
        break;
      }
  // The threshold allows 50 rows of bar per card for ten cards: more than 500 of the 1080 rows
  // must match.
  EXPECT_GT(bar_px, 10 * 50) << "at least ten cards are on screen";
}

}  // namespace
}  // namespace korvane::windows
