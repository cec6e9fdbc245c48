// The Alerts panel drawn headless over an alert store: the editor creates an alert of every
// kind it offers (each read back by the backend codec), refuses bad entries, and the list's
// actions and the edit window change the alerts through their requests.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "korvane-app/alerts/alert_payload_writer.h"
#include "korvane-app/alerts/alert_row.h"
#include "korvane-app/alerts/alert_share.h"
#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/alerts/condition_summary.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/tests/alerts/alert_fixtures.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/alerts/alerts_panel.h"
#include "korvane-app/windows/alerts/shared_alert_import.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

using alerts::AlertKind;

// The same id keys the panel's state in st() and goes into the PanelContext in draw(), so what a
// test sets through st() is what the panel draws from.
const docking::PanelId kAlertsPanel{docking::PanelKind::Alerts, 0};
// parse gives an optional that is dereferenced at once, so these literals must stay well-formed.
// This id counts as an open position only in a test that adds it to the paper account, because
// each test starts from a new fixture.
const Uuid kAlertPosition = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid kAlertOrder = *Uuid::parse("01234567-89ab-4cde-8f01-23456789abcd");
const Uuid kAlertEvent = *Uuid::parse("fedcba98-7654-4321-8fed-cba987654321");
const Uuid kAlertUser = *Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

// What the apply step does with the alert requests.
void apply_alert_requests(panels::RequestSink& sink, alerts::AlertStore& store) {
  // take empties the sink of one request type, so a second call does not apply the same request
  // twice. The types are applied in the order written here, not in the order the panel raised
  // them: a patch lands before the channel routing of the same alert, which the edit-window test
  // relies on when it expects SetChannels as the second pending operation.
  for (auto& r : sink.take<alerts::CreateAlert>()) alerts::create_alert(store, std::move(r.record));
  for (auto& r : sink.take<alerts::PatchAlert>())
    alerts::patch_alert(store, std::move(r.record), std::move(r.patch_json));
  for (auto& r : sink.take<alerts::SetAlertChannels>())
    alerts::set_alert_channels(store, r.id, std::move(r.channel_ids));
  for (auto& r : sink.take<alerts::DeleteAlert>()) alerts::delete_alert(store, r.id);
}

// Rectangles are {left, top, right, bottom}. For {100, 200, 180, 224} the click lands at (140,
// 212).
ImVec2 alerts_centre(const std::array<float, 4>& r) { return ImVec2((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f); }

// Holds everything the panel needs for a frame and drives it by pointer and key as a user would.
// Clicks leave requests in the sink, and nothing in the fixture applies them: the store changes
// only when a test calls apply_alert_requests or writes to it directly.
class AlertsPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  // The clock stands still unless a test moves it, so a time derived from it is exact. The
  // edit-window test counts one day on from this moment.
  kit::ManualClock clock;  // 2023-11-14 22:13:20 UTC
  PaperTrading paper;
  alerts::AlertStore store;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  ui::Language language = ui::Language::English;

  // Services holds plain pointers to the fixture's own members. They are set here, before any
  // frame, because the panel reads them while it draws.
  void SetUp() override {
    services.clock = &clock;
    services.trading = &paper;
    services.alerts = &store;
  }
  void draw() {
    // The host window is pinned to the top left corner at the full display size, so the tests can
    // aim at fixed screen positions such as 22 points in from x = 1280.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("alerts_host", nullptr, ImGuiWindowFlags_NoTitleBar);
    // The context is built anew for each frame, so a test that changes language sees the change in
    // the next frame.
    panels::PanelContext ctx{kAlertsPanel, theme, language, services, states, sink};
    draw_alerts_panel(ctx);
    ImGui::End();
  }
  // The scroll area inside the new-alert window that holds the editor.
  static ImGuiWindow* editor_area() {
    // ImGui finds a window by name only once it has been drawn, and keeps it after it closes. A
    // result other than null therefore doesn't show that the editor is open; new_alert_open tells
    // that.
    ImGuiWindow* modal = ImGui::FindWindowByName("##new_alert_modal");
    if (modal == nullptr) return nullptr;
    // ImGui builds a child window's name from its parent's name, its own label and a hash, so the
    // label is searched for inside the name rather than compared with it.
    for (ImGuiWindow* w : modal->DC.ChildWindows)
      if (std::string_view(w->Name).find("##new_alert_scroll") != std::string_view::npos) return w;
    return nullptr;
  }
  void frame() {
    gui.run_frame([&] { draw(); });
  }
  // Opens the new-alert window and finds it and its editor area.
  void open_editor(ImGuiWindow*& win, ImGuiWindow*& area) {
    // The first frame creates the window and the second draws it with its settled layout. The
    // asserts below only leave this helper, so a caller that must stop on failure wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    st().new_alert_open = true;
    frame();
    frame();
    win = ImGui::FindWindowByName("##new_alert_modal");
    area = editor_area();
    ASSERT_NE(win, nullptr);
    ASSERT_NE(area, nullptr);
  }
  void click(ImVec2 at) {
    gui.click(at, [&] { draw(); });
  }
  // Tests call this before the first frame too, to set up the state the panel will open with.
  AlertsPanelState& st() { return states.get<AlertsPanelState>(kAlertsPanel); }
  // The pointer goes down the column at `x` from `y0` to `y1` until the item `id` is under it.
  std::optional<ImVec2> point_down(float x, float y0, float y1, ImGuiID id) {
    // ImGui works out the hovered item while a frame is drawn, so each step moves the pointer and
    // then draws before it reads HoveredId. Steps of 3 points could jump over an item thinner than
    // that. On success the pointer is left on the item, and some tests go on to check the hover
    // there.
    for (float y = y0; y < y1; y += 3.0f) {
      gui.mouse_move(ImVec2(x, y));
      frame();
      if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
  }
  // Opens the editor on the form as `setup` leaves it and clicks the create button `slot`.
  std::vector<alerts::CreateAlert> create_with(const std::function<void(NewAlertForm&)>& setup, int slot = 0) {
    // The panel keeps its form between openings, so the form is reset here before setup runs.
    // Without this, an entry from one table row would leak into the next.
    st().form = NewAlertForm{};
    setup(st().form);
    st().new_alert_open = true;
    frame();
    frame();
    // A form taller than the window scrolls its create buttons into view under the wheel.
    if (ImGuiWindow* area = editor_area()) {
      gui.mouse_move(ImVec2(area->Pos.x + area->Size.x * 0.5f, area->Pos.y + area->Size.y * 0.5f));
      // Index 3 is the button's bottom edge in screen coordinates, rewritten as the editor draws,
      // so each wheel notch needs a frame before the test is made again. The cap of 40 notches
      // ends the loop if the button never comes into view.
      for (int i = 0; i < 40 && st().create_buttons[0][3] > area->Pos.y + area->Size.y; ++i) {
        gui.mouse_wheel(-1.0f);
        frame();
      }
      frame();
    }
    // Read only after the scrolling is over, since the rectangle moves with the form. A copy taken
    // earlier would send the click to the wrong place.
    const auto rect = st().create_buttons[static_cast<std::size_t>(slot)];
    // A button that was not drawn has an empty rectangle. The result is then the same empty list
    // as for a disabled button, so an empty return means that nothing was created but doesn't say
    // why.
    if (rect[2] <= rect[0]) return {};
    click(alerts_centre(rect));
    return sink.take<alerts::CreateAlert>();
  }
};

// One row of the table below: the form to fill in, the create button to press, and the kind and
// exact name the new alert must have.
struct EditorKindCase {
  const char* what;
  std::function<void(NewAlertForm&)> setup;
  int button;  // 0 rising / "Create alert", 1 falling
  AlertKind kind;
  std::string name;
};

TEST_F(AlertsPanel, TheEditorCreatesEveryKindItOffersAndTheCodecReadsEachBack) {
  // The stop, P&L, age and unfilled forms need a position that is open or an order that is
  // working. Without these two entries their create buttons would stay disabled, as the test of
  // bad entries shows.
  paper.account.positions.push_back({.id = kAlertPosition, .symbol = "BTCUSDT", .quantity = 1, .entry_price = 100});
  trading::SimOrder order;
  order.id = kAlertOrder;
  order.symbol = "ETHUSDT";
  order.quantity = 2;
  paper.account.orders.push_back(order);
  // Builds a setup that picks the category first and then applies the row's own entries. Both
  // values are captured by copy, because the returned function runs long after this call has
  // ended.
  auto cat = [](std::uint8_t c, std::function<void(NewAlertForm&)> more = {}) {
    return [c, more](NewAlertForm& f) {
      f.alert_category = c;
      if (more) more(f);
    };
  };
  // The names also pin how entries are cleaned up and rounded: " 1234.5 " gives 1234.50, "ethusdt"
  // gives ETHUSDT, "-250.4" gives -250 and "37.6" gives 38%. Rows that set only a category or a
  // kind rest on the form's defaults, so a changed default (15m before, 5 ticks, 150%) shows up
  // here as a changed name.
  const std::vector<EditorKindCase> cases = {
      {"price", cat(0, [](auto& f) { f.price_text = " 1234.5 "; }), 0, AlertKind::PriceCross, "BTCUSDT > 1234.50"},
      {"rsi", cat(1, [](auto& f) { f.rsi_timeframe_text = "1h"; }), 1, AlertKind::IndicatorCross,
       "BTCUSDT RSI(14) < 70 on 1h"},
      {"macd", cat(1, [](auto& f) { f.indicator_choice = 1, f.macd_timeframe_text = "4h", f.symbol_text = "ethusdt"; }),
       0, AlertKind::IndicatorCross, "ETHUSDT MACD(12,26,9) ▲ on 4h"},
      {"hline", cat(2, [](auto& f) { f.hline_price_text = "100"; }), 0, AlertKind::DrawingTouch,
       "BTCUSDT H-line ▲ 100.00"},
      {"trendline",
       cat(2, [](auto& f) { f.drawing_shape = 1, f.anchor1_price_text = "90", f.anchor2_price_text = "110"; }), 1,
       AlertKind::DrawingTouch, "BTCUSDT trendline ▼"},
      {"custom", cat(3, [](auto& f) { f.custom_timeframe_text = "1h"; }), 0, AlertKind::Expression, "BTCUSDT DSL [1h]"},
      {"composite",
       cat(4,
           [](auto& f) {
             // Combinator 2 is the one that names the alert [SEQ]. The second leg's symbol is
             // typed in lower case with a trailing blank, and the name shows it trimmed and in
             // capitals.
             f.combinator = 2;
             f.legs = {new_alert_leg("BTCUSDT"), new_alert_leg("ethusdt ")};
             f.legs[0].price_text = "100";
             f.legs[1].price_text = "200";
           }),
       0, AlertKind::Composite, "BTCUSDT / ETHUSDT [SEQ]"},
      {"delta", cat(5), 0, AlertKind::DeltaCross, "BTCUSDT · orderflow"},
      {"cvd", cat(5, [](auto& f) { f.orderflow_kind = 1; }), 0, AlertKind::CvdDivergence, "BTCUSDT · orderflow"},
      {"absorption", cat(5, [](auto& f) { f.orderflow_kind = 2; }), 0, AlertKind::Absorption, "BTCUSDT · orderflow"},
      {"imbalance", cat(5, [](auto& f) { f.orderflow_kind = 3; }), 0, AlertKind::StackedImbalance,
       "BTCUSDT · orderflow"},
      {"iceberg", cat(5, [](auto& f) { f.orderflow_kind = 4, f.iceberg_price_text = "64000"; }), 0,
       AlertKind::IcebergRefresh, "BTCUSDT · orderflow"},
      {"wall", cat(5, [](auto& f) { f.orderflow_kind = 5; }), 0, AlertKind::LiquidityWall, "BTCUSDT · orderflow"},
      {"spoofing", cat(5, [](auto& f) { f.orderflow_kind = 6; }), 0, AlertKind::SpoofingPattern, "BTCUSDT · orderflow"},
      {"sweep", cat(5, [](auto& f) { f.orderflow_kind = 7; }), 0, AlertKind::Sweep, "BTCUSDT · orderflow"},
      {"poc", cat(5, [](auto& f) { f.orderflow_kind = 8; }), 0, AlertKind::PocMigration, "BTCUSDT · orderflow"},
      {"spread", cat(6), 0, AlertKind::SpreadAlert, "BTCUSDT · cross-feed"},
      {"leadlag", cat(6, [](auto& f) { f.cross_feed_kind = 1; }), 0, AlertKind::LeadLag, "BTCUSDT · cross-feed"},
      {"crossasset", cat(6, [](auto& f) { f.cross_feed_kind = 2, f.trigger_price_text = "3000"; }), 0,
       AlertKind::CrossAssetTrigger, "ETHUSDT · cross-feed"},
      {"depeg", cat(6, [](auto& f) { f.cross_feed_kind = 3, f.symbol_text = "USDCUSDT"; }), 0,
       AlertKind::StablecoinDepeg, "USDCUSDT · cross-feed"},
      {"funding", cat(6, [](auto& f) { f.cross_feed_kind = 4; }), 0, AlertKind::FundingRateCross,
       "BTCUSDT · cross-feed"},
      {"stop", cat(7, [](auto& f) { f.selected_position_id = kAlertPosition; }), 0, AlertKind::StopProximity,
       "Stop ≤ 5 ticks"},
      {"pnl position", cat(7, [](auto& f) { f.position_kind = 1, f.selected_position_id = kAlertPosition; }), 0,
       AlertKind::PnlThreshold, "Position P&L 100"},
      {"pnl daily", cat(7, [](auto& f) { f.position_kind = 2, f.pnl_threshold_text = "-250.4"; }), 0,
       AlertKind::PnlThreshold, "Daily P&L -250"},
      {"pnl total", cat(7, [](auto& f) { f.position_kind = 3; }), 0, AlertKind::PnlThreshold, "Total P&L 100"},
      {"age", cat(7, [](auto& f) { f.position_kind = 4, f.selected_position_id = kAlertPosition; }), 0,
       AlertKind::PositionAge, "Position age ≥ 3600s"},
      {"loss", cat(7, [](auto& f) { f.position_kind = 5; }), 0, AlertKind::DailyLossLimit, "Daily loss ≥ $500"},
      {"winrate", cat(7, [](auto& f) { f.position_kind = 6; }), 0, AlertKind::WinRateDrop,
       "Win-rate < 50% / 10 trades"},
      {"unfilled", cat(7, [](auto& f) { f.position_kind = 7, f.selected_order_id = kAlertOrder; }), 0,
       AlertKind::OrderUnfilled, "Order unfilled ≥ 300s"},
      {"margin", cat(7, [](auto& f) { f.position_kind = 8; }), 0, AlertKind::MarginLevel, "Margin 150%"},
      {"volatility", cat(8, [](auto& f) { f.atr_multiplier_text = "2.5"; }), 0, AlertKind::VolatilityRegime,
       "BTCUSDT vol 2.5×ATR(14)"},
      {"dryup", cat(8, [](auto& f) { f.market_state_kind = 1, f.drop_pct_text = "37.6"; }), 0,
       AlertKind::LiquidityDryUp, "BTCUSDT liquidity −38%"},
      {"session", cat(8, [](auto& f) { f.market_state_kind = 2; }), 0, AlertKind::SessionBoundary, "Session ny_open"},
      {"oi", cat(8, [](auto& f) { f.market_state_kind = 3; }), 0, AlertKind::OpenInterestSpike, "BTCUSDT OI ≥5%"},
      {"flip", cat(8, [](auto& f) { f.market_state_kind = 4; }), 0, AlertKind::FundingFlip, "BTCUSDT funding flip"},
      {"cron", cat(9), 0, AlertKind::CronAlert, "Cron · 0 9 * * 1-5"},
      {"calendar", cat(9, [](auto& f) { f.time_kind = 1, f.selected_event_id = kAlertEvent; }), 0,
       AlertKind::CalendarEvent, "Calendar 15m before"},
      {"barclose", cat(9, [](auto& f) { f.time_kind = 2, f.bar_price_text = "100.5"; }), 0, AlertKind::BarClose,
       "BTCUSDT 1h close"},
      {"structure", cat(10), 0, AlertKind::StructureBreak, "BTCUSDT 1h BOS/CHoCH"},
      {"orderblock", cat(10, [](auto& f) { f.pattern_kind = 1; }), 0, AlertKind::OrderBlockTouch,
       "BTCUSDT 1h OB touch"},
      {"fvg", cat(10, [](auto& f) { f.pattern_kind = 2; }), 0, AlertKind::FvgFill, "BTCUSDT 1h FVG fill"},
      {"sweep pattern", cat(10, [](auto& f) { f.pattern_kind = 3; }), 0, AlertKind::LiquiditySweep,
       "BTCUSDT 1h liquidity sweep"},
  };
  std::set<AlertKind> kinds;
  for (const EditorKindCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The requests are taken out of the sink but never applied, so the store stays empty and no
    // case depends on the alerts made before it.
    auto created = create_with(k.setup, k.button);
    ASSERT_EQ(created.size(), 1u);
    const AlertRecord& r = created.front().record;
    EXPECT_EQ(r.condition.kind(), k.kind);
    EXPECT_EQ(r.name, k.name);
    // None of the rows touches delivery, so these are the settings a new alert starts with:
    // active, shown in the app and with sound, but with no system popup.
    EXPECT_TRUE(r.active && !r.triggered && r.notify_in_app && r.notify_sound && !r.notify_popup_os);
    EXPECT_FALSE(r.trigger_time || r.expires_at || r.sound_id);
    EXPECT_FALSE(alerts::condition_summary(r.condition).empty());
    // The backend row of the new alert reads back as the same record.
    auto back = alerts::decode_alert_row(alerts::encode_alert_payload(r, kAlertUser));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The whole record is compared, so a field that the writer and the reader treat differently
    // fails here even if no other check names it.
    EXPECT_EQ(*back, r);
    EXPECT_FALSE(st().new_alert_open) << "a created alert closes the editor";
    kinds.insert(k.kind);
  }
  // The table has 42 rows but 38 kinds: RSI and MACD share IndicatorCross, the two drawing shapes
  // share DrawingTouch, and three rows make a PnlThreshold. A kind newly offered by the editor
  // needs a row above and a higher number here.
  EXPECT_EQ(kinds.size(), 38u);
}

TEST_F(AlertsPanel, CreatedAlertsCarryTheFormsChoicesAndTheDeliveryDefaults) {
  const Uuid a = Uuid::v4(), b = Uuid::v4(), off = Uuid::v4();
  store.delivery.default_email_alerts = true;
  // Two channels are switched on and the one between them is off. The new alert must be routed to
  // a and b, in that order, and not to the one that is off.
  store.delivery.channels = {{a, "desk", 0, true}, {off, "old", 1, false}, {b, "hook", 2, true}};
  auto created = create_with([](NewAlertForm& f) {
    f.price_text = "1234.5";
    f.auto_rearm = true;
  });
  ASSERT_EQ(created.size(), 1u);
  const AlertRecord& r = created.front().record;
  EXPECT_EQ(r.message, "BTCUSDT crossed above 1234.50");
  EXPECT_TRUE(r.notify_email);
  EXPECT_TRUE(r.auto_reset);
  EXPECT_EQ(r.channel_ids, (std::vector<Uuid>{a, b}));
  // create_with resets the form only at its start, so what st().form holds here is what the panel
  // itself left after creating the alert.
  EXPECT_TRUE(st().form.price_text.empty()) << "the price is emptied after a price alert";
  EXPECT_TRUE(st().form.auto_rearm) << "the footer's tick stays for the next alert";
  EXPECT_EQ(alerts::condition_summary(r.condition), "BTCUSDT ▲ 1234.50");
}

// Choosing another kind keeps the window where it is, so the kind pills stay under the pointer;
// the taller form scrolls inside the window, down to its create button.
TEST_F(AlertsPanel, TheEditorKeepsItsPlaceWhenAnotherKindIsChosen) {
  ImGuiWindow *win = nullptr, *area = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
  // win points at ImGui's live window, whose position and size change with the layout. Copies are
  // needed to compare the values before and after the click.
  const ImVec2 pos = win->Pos, size = win->Size;
  // The pointer goes down the pills' fourth column until it is over the "Position" pill (the
  // second row's last), and clicks there.
  const ImGuiID pill =
      ImHashStr("##hit", 0, ImHashStr("Position##category7", 0, ImHashStr("alert_editor", 0, area->ID)));
  // Each pill column takes 114 points, so 3 * 114 + 55 = 397 points from the area's left edge is
  // about the middle of the fourth. The search starts at the bottom edge of the symbol button,
  // because the pills lie below it. The id repeats the chain of ImGui ids from the area down to
  // the pill's "##hit" item, so renaming any link of that chain breaks the search.
  const std::optional<ImVec2> at =
      point_down(area->Pos.x + 3 * 114.0f + 55.0f, st().symbol_button[3], pos.y + size.y, pill);
  ASSERT_TRUE(at) << "no Position pill in the fourth column";
  click(*at);
  frame();
  frame();
  ASSERT_EQ(st().form.alert_category, 7);
  EXPECT_EQ(win->Pos.x, pos.x);
  EXPECT_EQ(win->Pos.y, pos.y);
  EXPECT_EQ(win->Size.x, size.x);
  EXPECT_EQ(win->Size.y, size.y);
  // Guards the rest of the test: if the form fitted without scrolling, the create button would be
  // in view anyway and the checks below would prove nothing.
  EXPECT_GT(area->ScrollMax.y, 0.0f) << "the Position form needs more than the window's height";
  gui.mouse_move(*at);
  frame();
  EXPECT_EQ(GImGui->HoveredId, pill) << "the pill is still under the pointer";
  // The wheel brings the create button into the scroll area.
  for (int i = 0; i < 40 && area->Scroll.y < area->ScrollMax.y; ++i) {
    gui.mouse_wheel(-1.0f);
    frame();
  }
  frame();
  // Copied after the last frame, when scrolling has ended, so the rectangle is where the button
  // now stands.
  const auto r = st().create_buttons[0];
  ASSERT_GT(r[2], r[0]);
  EXPECT_GE(r[1], area->Pos.y);
  EXPECT_LE(r[3], area->Pos.y + area->Size.y) << "the create button is cut off at the bottom";
}

// The window is 560 x 440 at the centre, filled with bg1 inside its outline; the editor sits in
// a scroll area 18 / 16 in from the left and right and 14 / 12 from the top and bottom, and in
// Arabic as in English nothing it draws reaches past the area's edges.
TEST_F(AlertsPanel, TheEditorSitsInsideTheWindowsMargins) {
  // Both languages run in one test, so the editor is closed at the end of each pass and opened
  // afresh with the next language.
  for (ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
    SCOPED_TRACE(static_cast<int>(lang));
    language = lang;
    ImGuiWindow *win = nullptr, *area = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
    // Centred on the 1280 x 800 display, the window starts at (1280 - 560) / 2 = 360 across and
    // (800 - 440) / 2 = 180 down.
    EXPECT_EQ(win->Pos.x, 360.0f);
    EXPECT_EQ(win->Pos.y, 180.0f);
    EXPECT_EQ(win->Size.x, 560.0f);
    EXPECT_EQ(win->Size.y, 440.0f);
    EXPECT_EQ(win->ScrollMax.y, 0.0f) << "the window itself never scrolls";
    EXPECT_EQ(area->Pos.x - win->Pos.x, 18.0f);
    EXPECT_EQ(area->Pos.y - win->Pos.y, 14.0f);
    EXPECT_EQ(win->Pos.x + win->Size.x - (area->Pos.x + area->Size.x), 16.0f);
    EXPECT_EQ(win->Pos.y + win->Size.y - (area->Pos.y + area->Size.y), 12.0f);
    // The bg1 fill covers the window inside its 1-point outline.
    const ImU32 bg1 = ui::im(theme.bg1);
    bool filled = false;
    // Looks for a vertex in the fill colour exactly one point in from the left edge, where the
    // fill has to begin if it meets the outline without a gap.
    for (const ImDrawVert& v : win->DrawList->VtxBuffer) filled |= v.col == bg1 && v.pos.x == win->Pos.x + 1.0f;
    EXPECT_TRUE(filled) << "no bg1 fill at the window's inner left edge";
    // Nothing the editor draws is clipped at the sides, and all of it lies inside the window.
    const ImDrawList& dl = *area->DrawList;
    // Walks each draw command's indices to the vertices it really uses, because the clip rectangle
    // belongs to the command and not to the vertex.
    for (const ImDrawCmd& cmd : dl.CmdBuffer)
      for (unsigned k = 0; k < cmd.ElemCount; ++k) {
        const ImVec2 v = dl.VtxBuffer[static_cast<int>(dl.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)])].pos;
        // Rows scrolled out above or below are cut off by design, so vertices outside the clip's
        // vertical range are skipped and only the sides are judged.
        if (v.y < cmd.ClipRect.y || v.y > cmd.ClipRect.w) continue;
        ASSERT_GE(v.x, cmd.ClipRect.x) << "cut at the left, at y " << v.y;
        ASSERT_LE(v.x, cmd.ClipRect.z) << "cut at the right, at y " << v.y;
        // Strict bounds also keep the drawing off the window's own outline: with the window at 360
        // and 560 wide, x must lie between 361 and 919.
        ASSERT_GT(v.x, win->Pos.x + 1.0f);
        ASSERT_LT(v.x, win->Pos.x + win->Size.x - 1.0f);
      }
    // The flag alone changes nothing on screen. The frame after it lets the panel draw once with
    // the editor closed before it is opened again.
    st().new_alert_open = false;
    frame();
  }
}

// A leg's frame spans the editor with its rows a margin inside; the calendar's Refresh keeps
// to the right end of the importance row.
TEST_F(AlertsPanel, LegFramesSpanTheEditorAndRefreshSitsAtTheRowsRightEnd) {
  ImGuiWindow *win = nullptr, *area = nullptr;
  // The form is set before the window opens, so the two legs are already laid out in the frames
  // open_editor draws.
  st().form.alert_category = static_cast<std::uint8_t>(AlertCategory::Composite);
  st().form.legs = {new_alert_leg("BTCUSDT"), new_alert_leg("ETHUSDT")};
  ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
  const float right = area->WorkRect.Max.x;
  float outline_right = 0;
  // Colours are compared without their alpha, because ImGui's smoothed edges use the same colour
  // faded out. The largest x found may therefore lie slightly past the frame, which is why the
  // check allows one point.
  for (const ImDrawVert& v : area->DrawList->VtxBuffer)
    if ((v.col & ~IM_COL32_A_MASK) == (ui::im(theme.border1) & ~IM_COL32_A_MASK))
      outline_right = std::max(outline_right, v.pos.x);
  EXPECT_NEAR(outline_right, right, 1.0f) << "the leg frame stops short of the editor's right edge";
  st().new_alert_open = false;
  frame();

  st().form.alert_category = static_cast<std::uint8_t>(AlertCategory::Time);
  st().form.time_kind = static_cast<std::uint8_t>(TimeKind::EconomicCalendar);
  store.calendar.loaded = true;
  ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
  std::optional<ImVec4> refresh;
  // Boxes are {left, top, right, bottom}. The Refresh button is told apart from other boxes of the
  // same fill by its height, 21 points give or take one, and if several match, the last one drawn
  // is used.
  for (const ImVec4& b : korvane::testing::filled_boxes(*area->DrawList, ui::im(theme.bg2)))
    if (std::abs(b.w - b.y - 21.0f) <= 1.0f) refresh = b;
  ASSERT_TRUE(refresh);
  // The button's right edge stands 4 points inside the work area's right edge, not flush with it.
  EXPECT_NEAR(refresh->z, right - 4.0f, 1.0f);
}

// A composite alert's leg frames stand 4 points apart in English and in Arabic, whatever the
// language's item spacing.
TEST_F(AlertsPanel, LegFramesStandFourApartInEveryLanguage) {
  for (const ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
    SCOPED_TRACE(static_cast<int>(lang));
    language = lang;
    // The style has to be applied as well as the language, since the item spacing comes from the
    // style. Setting language alone would leave the spacing of the previous pass in place, and the
    // check would say nothing about Arabic.
    ui::apply_theme_style(theme, lang, gui.ctx());
    ImGuiWindow *win = nullptr, *area = nullptr;
    st().form.alert_category = static_cast<std::uint8_t>(AlertCategory::Composite);
    st().form.legs = {new_alert_leg("BTCUSDT"), new_alert_leg("ETHUSDT")};
    ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
    // A frame's 1-point outline is stroked through the pixel centres; its outer corners stand a
    // point outside the frame, at x = left - 1 and y = top - 1 and bottom + 1. The frames are the
    // tall outlines there (the pills and "+ Add leg" are 24 high and rounded).
    const float left = area->WorkRect.Min.x;
    // Collects the heights at which outlines have a corner on the left edge. Sorted and with
    // repeats removed, they read from top to bottom as top, bottom, top, bottom.
    std::vector<float> ys;
    for (const ImDrawVert& v : area->DrawList->VtxBuffer)
      if (v.col == ui::im(theme.border1) && std::abs(v.pos.x - (left - 1.0f)) < 0.01f) ys.push_back(v.pos.y);
    std::sort(ys.begin(), ys.end());
    // std::unique drops only neighbours, so it depends on the sort above. The tolerance merges
    // vertices of the same corner that differ by rounding.
    ys.erase(std::unique(ys.begin(), ys.end(), [](float a, float b) { return std::abs(a - b) < 0.01f; }), ys.end());
    // Two tall outlines one after the other, a short step between them.
    std::size_t first = 0;
    // True when i, i + 1, i + 2 and i + 3 are the top and bottom of one tall frame and then of the
    // next. It reads up to i + 3 without checking the size, so the loop below tests first + 3
    // before calling it.
    auto frames_at = [&](std::size_t i) {
      return ys[i + 1] - ys[i] > 40.0f && ys[i + 2] - ys[i + 1] < 10.0f && ys[i + 3] - ys[i + 2] > 40.0f;
    };
    while (first + 3 < ys.size() && !frames_at(first)) ++first;
    ASSERT_LT(first + 3, ys.size());
    // Turns the outer outline corners back into frame edges. Frames 4 points apart have corners
    // only 2 apart, for instance at 359 and 361; taking 1 from the first and adding 1 to the
    // second gives 358 and 362, a gap of 4 again.
    const float bottom = ys[first + 1] - 1.0f, next_top = ys[first + 2] + 1.0f;
    EXPECT_NEAR(next_top - bottom, 4.0f, 0.01f);
    st().new_alert_open = false;
    frame();
  }
}

// The drawing alert's "▲ Above" and "▼ Below" are filled in bull and bear (140 x 32), like the
// price and indicator forms' buttons.
TEST_F(AlertsPanel, DrawingDirectionButtonsAreFilledBullAndBear) {
  ImGuiWindow *win = nullptr, *area = nullptr;
  st().form.alert_category = static_cast<std::uint8_t>(AlertCategory::Drawing);
  st().form.symbol_text = "BTCUSDT";
  st().form.hline_price_text = "100";
  ASSERT_NO_FATAL_FAILURE(open_editor(win, area));
  // Scrolled into view under the wheel, as a user reaches them.
  gui.mouse_move(ImVec2(area->Pos.x + area->Size.x * 0.5f, area->Pos.y + area->Size.y * 0.5f));
  // Without this the buttons could lie below the visible part of the scroll area, where their
  // fills might not be drawn at all. The loop is the same as in create_with, which cannot be used
  // here because it would also press the button.
  for (int i = 0; i < 40 && st().create_buttons[0][3] > area->Pos.y + area->Size.y; ++i) {
    gui.mouse_wheel(-1.0f);
    frame();
  }
  // Moves the pointer off the screen so that no button is hovered and both are compared in their
  // resting colours.
  gui.mouse_move(ImVec2(-100, -100));
  frame();
  frame();
  // Each colour needs its own button of the right size, so two buttons in one colour would still
  // fail the test.
  for (const ui::Color fill : {theme.bull, theme.bear}) {
    bool found = false;
    for (const ImVec4& b : korvane::testing::filled_boxes(*area->DrawList, ui::im(fill)))
      // The outline in the same colour reaches a point past the fill.
      found |= std::abs(b.z - b.x - 142.0f) <= 1.0f && std::abs(b.w - b.y - 34.0f) <= 1.0f;
    EXPECT_TRUE(found) << "no 140 x 32 button filled " << int(fill.r) << "," << int(fill.g) << "," << int(fill.b);
  }
}

// A long message stops short of the three buttons at a fired row's right end.
TEST_F(AlertsPanel, AFiredRowsMessageStopsBeforeItsButtons) {
  // 400 wide letters are far longer than any row, so the message has to be cut. The alert id is
  // random and matches nothing in the store, which the row must cope with.
  store.recent_triggers = {{"BTCUSDT", std::string(400, 'W'), Uuid::v4(), 1000}};
  frame();
  // The row spans the list's scroll area, the innermost window of the panel.
  ImGuiWindow* list = ImGui::FindWindowByName("alerts_host");
  ASSERT_NE(list, nullptr);
  while (!list->DC.ChildWindows.empty()) list = list->DC.ChildWindows.back();
  bool drawn = false;
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (g.code == 'W') {
      drawn = true;
      // The last 96 points of the row are kept for the three buttons, so no letter may start
      // there.
      ASSERT_LT(g.pos.x, list->WorkRect.Max.x - 96.0f) << "the message runs under the buttons";
    }
  // Without this, a row that was never drawn would pass, because the loop above would have had
  // nothing to check.
  EXPECT_TRUE(drawn);
}

// The footer's check box points with a hand while hovered, and ticks on a click.
TEST_F(AlertsPanel, TheAutoRearmCheckBoxShowsAHandAndTicks) {
  st().new_alert_open = true;
  frame();
  frame();
  ImGuiWindow* area = editor_area();
  ASSERT_NE(area, nullptr);
  // The check box is an item under its own label, with no "##hit" level as the pills have. The
  // label is part of the id, so this works only while the panel is drawn in English.
  const ImGuiID box = ImHashStr("Auto-rearm##auto_rearm", 0, ImHashStr("alert_editor", 0, area->ID));
  const std::optional<ImVec2> at = point_down(area->Pos.x + 8.0f, area->Pos.y, area->Pos.y + area->Size.y, box);
  ASSERT_TRUE(at) << "no Auto-rearm check box at the editor's left edge";
  // point_down stops with the pointer on the box, so the cursor shape read here is that of its
  // last frame.
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  // The starting value is read rather than assumed, so the test holds whichever way the form's
  // default is set.
  const bool before = st().form.auto_rearm;
  click(*at);
  EXPECT_NE(st().form.auto_rearm, before);
}

// "×", Cancel, Escape and a click beside the window each close the editor with its form as it
// was; a create keeps it too, but for the price it used.
TEST_F(AlertsPanel, ClosingTheEditorKeepsItsForm) {
  // Finds an editor button by its id, scanning down a column measured from the area's right edge,
  // and clicks it. The scan makes the test independent of the button's height in the form, but
  // from_right must still fall inside the button.
  const auto button_in = [&](ImGuiWindow* area, const char* label, float from_right) {
    const ImGuiID id = ImHashStr("##hit", 0, ImHashStr(label, 0, ImHashStr("alert_editor", 0, area->ID)));
    const std::optional<ImVec2> at =
        point_down(area->Pos.x + area->Size.x - from_right, area->Pos.y, area->Pos.y + area->Size.y, id);
    ASSERT_TRUE(at) << "no " << label << " at the editor's right edge";
    click(*at);
  };
  // Four ways to close, run through the same checks. Escape is pressed and released with a frame
  // for each, so the key isn't still held down when the next case starts. The backdrop click at
  // (4, 4) is well outside the window, which starts at (360, 180).
  const std::vector<std::pair<const char*, std::function<void(ImGuiWindow*)>>> closes = {
      {"close button", [&](ImGuiWindow* area) { button_in(area, "\xC3\x97##editor_close", 12.0f); }},
      {"Cancel", [&](ImGuiWindow* area) { button_in(area, "Cancel##editor_cancel", 30.0f); }},
      {"Escape",
       [&](ImGuiWindow*) {
         gui.key(ImGuiKey_Escape, true);
         frame();
         gui.key(ImGuiKey_Escape, false);
         frame();
       }},
      {"backdrop", [&](ImGuiWindow*) { click(ImVec2(4, 4)); }},
  };
  // Entries from several categories are filled in, not only from the price form on show, so a
  // close that resets a hidden part of the form is noticed too.
  const auto fill = [](NewAlertForm& f) {
    f.price_text = "64000";
    f.symbol_text = "ETHUSDT";
    f.rsi_period_text = "21";
    f.combinator = 1;
    f.legs.emplace_back();
    f.auto_rearm = false;
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    st().form = NewAlertForm{};
    fill(st().form);
    ImGuiWindow* win = nullptr;
    ImGuiWindow* area = nullptr;
    open_editor(win, area);
    close(area);
    EXPECT_FALSE(st().new_alert_open);
    EXPECT_EQ(st().form.price_text, "64000");
    EXPECT_EQ(st().form.symbol_text, "ETHUSDT");
    EXPECT_EQ(st().form.rsi_period_text, "21");
    EXPECT_EQ(st().form.legs.size(), 1u);
    EXPECT_EQ(st().form.combinator, 1);
    EXPECT_FALSE(st().form.auto_rearm);
    // Opening must not reset the form either; the checks before this line only show that closing
    // kept it.
    open_editor(win, area);
    EXPECT_EQ(st().form.symbol_text, "ETHUSDT") << "the editor opens again on the kept form";
    st().new_alert_open = false;
  }
  SCOPED_TRACE("create");
  // The filled-in form is used for a price alert at 64000. After the create only price_text is
  // emptied, while the symbol and the RSI period stay.
  ASSERT_EQ(create_with([&](NewAlertForm& f) { fill(f), f.legs.clear(), f.alert_category = 0; }).size(), 1u);
  EXPECT_FALSE(st().new_alert_open);
  EXPECT_TRUE(st().form.price_text.empty());
  EXPECT_EQ(st().form.symbol_text, "ETHUSDT");
  EXPECT_EQ(st().form.rsi_period_text, "21");
}

// Each bad entry: the create button stays disabled and nothing is created.
TEST_F(AlertsPanel, BadEntriesAreRefusedPerFormFamily) {
  // Several rows sit just past a limit: 4294967296 is one more than an unsigned 32-bit number
  // holds, and 1e39 is finite as a double but too large for a float. "25 " with its blank is
  // refused for the delta threshold, although the price field accepts blanks around its number.
  // Two rows name a position or an order that would be accepted if the paper account held it.
  const std::vector<std::pair<const char*, std::function<void(NewAlertForm&)>>> bad = {
      {"price inf", [](auto& f) { f.price_text = "INF"; }},
      {"price nan", [](auto& f) { f.price_text = "nan"; }},
      {"price empty symbol", [](auto& f) { f.price_text = "5", f.symbol_text = "  "; }},
      {"rsi period 0", [](auto& f) { f.alert_category = 1, f.rsi_period_text = "0"; }},
      {"macd fast above slow", [](auto& f) { f.alert_category = 1, f.indicator_choice = 1, f.macd_fast_text = "30"; }},
      {"trendline same hours",
       [](auto& f) {
         f.alert_category = 2, f.drawing_shape = 1, f.anchor1_price_text = "1", f.anchor2_price_text = "2",
         f.anchor2_hours_text = "24";
       }},
      {"hline infinite tolerance",
       [](auto& f) { f.alert_category = 2, f.hline_price_text = "1", f.tolerance_text = "inf"; }},
      {"custom blank script", [](auto& f) { f.alert_category = 3, f.script_text = " \n \n"; }},
      {"composite one leg",
       [](auto& f) { f.alert_category = 4, f.legs = {new_alert_leg("BTCUSDT")}, f.legs[0].price_text = "1"; }},
      {"delta inf", [](auto& f) { f.alert_category = 5, f.delta_threshold_text = "inf"; }},
      {"delta trailing blank", [](auto& f) { f.alert_category = 5, f.delta_threshold_text = "25 "; }},
      {"cvd 201", [](auto& f) { f.alert_category = 5, f.orderflow_kind = 1, f.cvd_lookback_text = "201"; }},
      {"absorption empty window",
       [](auto& f) { f.alert_category = 5, f.orderflow_kind = 2, f.absorption_window_text = ""; }},
      {"imbalance ratio inf",
       [](auto& f) { f.alert_category = 5, f.orderflow_kind = 3, f.imbalance_ratio_text = "1e39"; }},
      {"max move beyond u32",
       [](auto& f) { f.alert_category = 5, f.orderflow_kind = 2, f.absorption_max_move_text = "4294967296"; }},
      {"lead lag window 99",
       [](auto& f) { f.alert_category = 6, f.cross_feed_kind = 1, f.follower_window_text = "99"; }},
      {"cross asset inf",
       [](auto& f) { f.alert_category = 6, f.cross_feed_kind = 2, f.trigger_price_text = "INFINITY"; }},
      {"stop without position", [](auto& f) { f.alert_category = 7; }},
      {"stop on a position no longer open",
       [](auto& f) { f.alert_category = 7, f.selected_position_id = kAlertPosition; }},
      {"unfilled with no working order",
       [](auto& f) { f.alert_category = 7, f.position_kind = 7, f.selected_order_id = kAlertOrder; }},
      {"winrate 101", [](auto& f) { f.alert_category = 7, f.position_kind = 6, f.winrate_trades_text = "101"; }},
      {"loss limit nan", [](auto& f) { f.alert_category = 7, f.position_kind = 5, f.loss_limit_text = "NAN"; }},
      {"session 721", [](auto& f) { f.alert_category = 8, f.market_state_kind = 2, f.session_offset_text = "721"; }},
      {"oi spike 0.05", [](auto& f) { f.alert_category = 8, f.market_state_kind = 3, f.oi_spike_text = "0.05"; }},
      {"cron 60", [](auto& f) { f.alert_category = 9, f.cron_text = "60 * * * *"; }},
      {"calendar 1441",
       [](auto& f) {
         f.alert_category = 9, f.time_kind = 1, f.selected_event_id = kAlertEvent, f.calendar_offset_text = "1441";
       }},
      {"bar close 2h",
       [](auto& f) { f.alert_category = 9, f.time_kind = 2, f.bar_timeframe_text = "2h", f.bar_price_text = "1"; }},
      {"bar close 1x", [](auto& f) { f.alert_category = 9, f.time_kind = 2, f.bar_price_text = "1x"; }},
      {"pattern 2h", [](auto& f) { f.alert_category = 10, f.pattern_timeframe_text = "2h"; }},
      {"swing 65", [](auto& f) { f.alert_category = 10, f.pattern_kind = 3, f.swing_lookback_text = "65"; }},
  };
  for (const auto& [what, setup] : bad) {
    SCOPED_TRACE(what);
    // create_with still clicks wherever the button is drawn, so this shows that the disabled
    // button ignores the press, and the next line that the editor stays open for a correction.
    EXPECT_TRUE(create_with(setup).empty());
    EXPECT_TRUE(st().new_alert_open);
    // The editor stays open after a refusal, so it is closed by hand before the next row.
    st().new_alert_open = false;
  }
  EXPECT_TRUE(store.alerts.empty());
}

// A level to cross may sit at or below zero (a spread, a basis, a rate): each price form takes it.
TEST_F(AlertsPanel, PriceLevelsAtOrBelowZeroMakeAlerts) {
  // The same forms as elsewhere, with zero or a negative number typed in. The composite has one
  // leg of each, so both must pass for its button to work.
  const std::vector<std::tuple<const char*, std::function<void(NewAlertForm&)>, AlertKind>> rows = {
      {"price", [](auto& f) { f.price_text = " -5 "; }, AlertKind::PriceCross},
      {"price zero", [](auto& f) { f.price_text = "0"; }, AlertKind::PriceCross},
      {"hline", [](auto& f) { f.alert_category = 2, f.hline_price_text = "-3"; }, AlertKind::DrawingTouch},
      {"composite",
       [](auto& f) {
         f.alert_category = 4, f.legs = {new_alert_leg("BTCUSDT"), new_alert_leg("ETHUSDT")};
         f.legs[0].price_text = "-2", f.legs[1].price_text = "0";
       },
       AlertKind::Composite},
      {"cross asset", [](auto& f) { f.alert_category = 6, f.cross_feed_kind = 2, f.trigger_price_text = "-1"; },
       AlertKind::CrossAssetTrigger},
      {"bar close", [](auto& f) { f.alert_category = 9, f.time_kind = 2, f.bar_price_text = "-1"; },
       AlertKind::BarClose},
  };
  for (const auto& [what, setup, kind] : rows) {
    SCOPED_TRACE(what);
    auto created = create_with(setup);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().record.condition.kind(), kind);
  }
  // The rows above check only the kind. This one reads the stored price to show that the sign
  // survives and isn't dropped on the way into the condition.
  auto created = create_with([](NewAlertForm& f) { f.price_text = "-5"; });
  ASSERT_EQ(created.size(), 1u);
  const auto* cross = created.front().record.condition.get_if<alerts::PriceCross>();
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->price, -5.0);
}

TEST(AlertFieldRules, SayWhyAValueIsRefused) {
  namespace R = field_rules;
  // Each row is the typed text, the rule and the message expected, with nullopt meaning accepted.
  // Whole-number rules take a plus sign but no blanks, while the price rule takes " 12.5 ".
  // Finiteness is judged before the sign, so "NaN" under kPositive is called not finite rather
  // than not above 0. 18446744073709551616 is 2^64, one past the largest u64.
  const std::vector<std::tuple<std::string, FieldRule, std::optional<std::string>>> rows = {
      {"+5", R::kU32, std::nullopt},
      {"-5", R::kU32, "Enter a whole number"},
      {"5 ", R::kU32, "Enter a whole number"},
      {"4294967296", R::kU32, "Out of range for this field"},
      {"18446744073709551616", R::kU64, "Out of range for this field"},
      {"-15", R::kSessionOffset, std::nullopt},
      {"-721", R::kSessionOffset, "Must be from -720 to 720"},
      {"1e3", R::kFinite, std::nullopt},
      {"inf", R::kFinite, "Enter a finite number"},
      {"NaN", R::kPositive, "Enter a finite number"},
      {"abc", R::kFinite, "Enter a number"},
      {" 12.5 ", R::kPrice, std::nullopt},
      {"-5", R::kPrice, std::nullopt},
      {"inf", R::kPrice, "Enter a finite number"},
      {"0", R::kPositive, "Must be above 0"},
      {"1", R::kU32AtLeast2, "Must be at least 2"},
      {"1e39", R::kPositiveF32, "Out of range for this field"},
  };
  for (const auto& [text, rule, want] : rows) {
    // A missing problem is turned into nullopt so that accepted and refused entries compare in one
    // line.
    auto got = field_problem(text, rule);
    EXPECT_EQ(got ? std::optional<std::string>(got->text()) : std::nullopt, want) << text;
  }
}

TEST_F(AlertsPanel, TheSymbolFieldTakesASuggestionOrTheTypedTextAsIs) {
  st().new_alert_open = true;
  frame();
  frame();
  // Copied before the list opens, so the clicks are measured from where the field stood.
  const auto button = st().symbol_button;
  // Returns whether some click below the field changed the symbol.
  auto pick_below = [&] {
    // Clicks down a column below the field, 4 points at a time, until the symbol differs. The
    // exact place of a suggestion therefore doesn't matter, but a choice equal to the current
    // symbol would go unnoticed, so each search below is for a different one.
    const std::string before = st().form.symbol_text;
    for (float y = button[3] + 4; y < button[3] + 260; y += 4) {
      click(ImVec2(button[0] + 100, y));
      if (st().form.symbol_text != before) return true;
      st().symbol_class_filter.clear();  // a click on a class chip on the way down
    }
    return false;
  };
  click(alerts_centre(button));
  frame();  // the search takes the keyboard focus
  gui.type_text("eth");
  frame();
  ASSERT_TRUE(pick_below());
  EXPECT_EQ(st().form.symbol_text, "ETHUSDT");
  EXPECT_TRUE(st().symbol_query.empty()) << "a choice empties the search";
  click(alerts_centre(button));
  frame();
  gui.type_text(" abc ");
  frame();
  ASSERT_TRUE(pick_below());
  EXPECT_EQ(st().form.symbol_text, "abc") << "nothing matches: the typed text, trimmed, as it was typed";
  EXPECT_TRUE(st().new_alert_open);
}

TEST_F(AlertsPanel, EscapeAndTheBackdropCloseTheEditorButAClickInsideDoesNot) {
  st().new_alert_open = true;
  frame();
  click(ImVec2(640, 400));  // inside the 560 x 440 window at the centre
  EXPECT_TRUE(st().new_alert_open);
  click(ImVec2(20, 20));  // the dimmed backdrop
  EXPECT_FALSE(st().new_alert_open);
  st().new_alert_open = true;
  frame();
  gui.key(ImGuiKey_Escape, true);
  frame();
  gui.key(ImGuiKey_Escape, false);
  // No frame is drawn after the release, so it was the press that closed the editor.
  EXPECT_FALSE(st().new_alert_open);
}

// A record with a fresh id, a price condition at 100 crossing upwards, and the defaults for
// everything else. Two calls with the same arguments still give different alerts.
AlertRecord sample_price_alert(std::string name, std::string symbol) {
  AlertRecord r;
  r.id = Uuid::v4();
  r.name = std::move(name);
  r.condition = alerts::PriceCross{std::move(symbol), 100, alerts::CrossDirection::Above};
  return r;
}

TEST(AlertRowActions, ApplyInTheirFixedOrderOverACopy) {
  AlertRecord fired = sample_price_alert("fired", "BTCUSDT");
  fired.triggered = true;
  fired.trigger_time = 5;
  AlertRecord plain = sample_price_alert("plain", "ETHUSDT");
  AlertRowActions act;
  // The actions overlap on purpose: one alert is re-armed, switched off and copied, while the
  // other is deleted and at the same time asked to be copied and edited. Only a fixed order gives
  // a single answer.
  act.rearm = {fired.id};
  act.toggle_active = {fired.id};
  act.duplicate = {fired.id, plain.id};
  act.remove = {plain.id};  // removed before its duplicate is made
  act.edit = {plain.id, fired.id};
  act.show_on_chart = {"BTCUSDT", "ETHUSDT"};
  RowActionResult r = apply_row_actions({fired, plain}, act);
  // Six changes are asked for but four come out: re-arm, toggle, delete and one copy. The second
  // duplicate names the deleted alert and yields nothing.
  ASSERT_EQ(r.changes.size(), 4u);
  const auto& rearm = std::get<alerts::PatchAlert>(r.changes[0]);
  EXPECT_EQ(rearm.patch_json, R"({"trigger_time":null,"triggered":false})");
  // The request carries the record as it stands after the patch, beside the JSON that holds only
  // the changed columns.
  EXPECT_FALSE(rearm.record.triggered || rearm.record.trigger_time);
  const auto& toggle = std::get<alerts::PatchAlert>(r.changes[1]);
  EXPECT_EQ(toggle.patch_json, R"({"active":false})");
  EXPECT_EQ(std::get<alerts::DeleteAlert>(r.changes[2]).id, plain.id);
  const AlertRecord& copy = std::get<alerts::CreateAlert>(r.changes[3]).record;
  EXPECT_NE(copy.id, fired.id);
  EXPECT_EQ(copy.name, "fired");
  EXPECT_FALSE(copy.active) << "the copy is made after the toggle";
  EXPECT_EQ(r.edit, fired.id) << "the deleted alert cannot be edited";
  // Only one symbol can be shown, so the first in the list is taken.
  EXPECT_EQ(r.show_on_chart, "BTCUSDT");
}

TEST(AlertListFilters, ChipsHeaderAndFiltersClassifyAsTheListSays) {
  const std::int64_t now = 1'000'000;
  AlertRecord armed = sample_price_alert("a", "BTCUSDT");
  AlertRecord off_fired = sample_price_alert("b", "ETHUSDT");
  off_fired.active = false;
  off_fired.triggered = true;
  AlertRecord expired = sample_price_alert("my swing idea", "SOLUSDT");
  expired.expires_at = now - 1;
  AlertRecord due = sample_price_alert("c", "XRPUSDT");
  due.expires_at = now;  // not yet expired at its own millisecond
  AlertRecord legs;
  legs.name = "combo";
  legs.condition = alerts::Composite{alerts::CompositeMode::AllOf,
                                     {alerts::PriceCross{"ETHUSDT", 1, {}}, alerts::PriceCross{"BTCUSDT", 2, {}}},
                                     std::nullopt};
  const std::vector<AlertRecord> list{armed, off_fired, expired, due, legs};
  const AlertChipCounts c = alert_chip_counts(list, now);
  // Each alert falls under one chip: a, c and combo are armed, while the switched-off and the
  // expired one are disabled, so 3 + 0 + 2 = 5. The alert that is both off and triggered counts as
  // disabled and not as fired.
  EXPECT_EQ(c.all, 5u);
  EXPECT_EQ(c.armed, 3u);
  EXPECT_EQ(c.fired, 0u);
  EXPECT_EQ(c.disabled, 2u);
  // The header counts differently from the chips: first the active alerts, with the expired one
  // included, then the triggered ones, with the switched-off one included.
  EXPECT_EQ(alert_header_counts(list), (std::pair<std::size_t, std::size_t>{4, 1}));
  // Filters may overlap where the chip counts do not: this alert shows under Fired as well as
  // under Disabled, although the Fired chip says 0.
  EXPECT_TRUE(alert_passes_filter(off_fired, AlertListFilter::Fired, now));
  EXPECT_TRUE(alert_passes_filter(off_fired, AlertListFilter::Disabled, now));
  EXPECT_TRUE(alert_passes_filter(expired, AlertListFilter::Disabled, now));
  EXPECT_FALSE(alert_passes_filter(expired, AlertListFilter::Armed, now));
  EXPECT_EQ(alert_state_label(expired, now).english, "expired");
  // The name "combo" has no "btc" in it, so the match comes from the symbol of the composite's
  // second leg. Blanks around the query and the case of its letters don't matter, and a query of
  // blanks matches.
  EXPECT_TRUE(alert_matches_search(legs, " btc "));
  EXPECT_TRUE(alert_matches_search(expired, "SWING"));
  EXPECT_FALSE(alert_matches_search(armed, "eth"));
  EXPECT_TRUE(alert_matches_search(armed, "   "));
  EXPECT_EQ(alert_symbol_label(alerts::SessionBoundary{}), "SESSION");
  EXPECT_EQ(alert_symbol_label(alerts::Composite{}), "");
  // One millisecond before the epoch has to round down into the previous day. Plain integer
  // division would round towards zero and give 00:00:00.
  EXPECT_EQ(format_time_hms_utc(-1), "23:59:59");
  // The cron editor's next fire, 2024-05-01 11:00 UTC.
  EXPECT_EQ(format_minute_utc(1'714'561'200'000), "2024-05-01 11:00 UTC");
}

TEST_F(AlertsPanel, ListButtonsDeleteAndTheEditWindowAppliesOnePatchAndTheRouting) {
  AlertRecord a = sample_price_alert("BTC 100", "BTCUSDT");
  // The alert starts with a sound of its own, so choosing "default" below is a real change, and
  // the patch must write it as null.
  a.sound_id = "chime";
  store.alerts = {a};
  const Uuid ch = Uuid::v4();
  store.delivery.channels = {{ch, "desk", 0, true}};
  frame();
  // The edit window opens on the list's Edit action; the form is loaded from the alert.
  st().edit_alert_open = true;
  st().edit_alert_id = a.id;
  st().edit_form = load_edit_form(a, clock.now_unix_ms());
  st().edit_form.alert.message = "level hit";
  st().edit_form.sound_id = "default";
  // 86400 seconds after 2023-11-14 22:13:20 would be 22:13:20 on the next day. The form holds
  // whole minutes, so the patch below expects 22:13:00.
  set_expiry_from_now(st().edit_form, clock.now_unix_ms(), 86400);
  toggle_channel_chip(st().edit_form, ch);
  frame();
  frame();  // a window that sizes itself is laid out on its second frame
  click(alerts_centre(st().edit_buttons[0]));
  EXPECT_FALSE(st().edit_alert_open);
  // peek leaves the requests in the sink, because apply_alert_requests has to find them
  // afterwards.
  auto patches = sink.peek<alerts::PatchAlert>();
  ASSERT_EQ(patches.size(), 1u);
  // Every edited column goes, changed or not (auto_reset and the flags were not touched).
  EXPECT_EQ(
      patches[0].patch_json,
      R"({"auto_reset":false,"channel_optouts":[],"expires_at":"2023-11-15T22:13:00+00:00","message":"level hit",)"
      R"("notify_email":false,"notify_in_app":true,"notify_popup_os":false,"notify_sound":true,"sound_id":null})");
  apply_alert_requests(sink, store);
  ASSERT_EQ(store.alerts.size(), 1u);
  EXPECT_EQ(store.alerts[0].message, "level hit");
  EXPECT_EQ(store.alerts[0].channel_ids, std::vector<Uuid>{ch});
  // One Save gives two operations, the patch and then the channel routing. The channel ids are not
  // part of the patch JSON; they travel in SetAlertChannels.
  ASSERT_EQ(store.pending_alert_ops.size(), 2u);
  EXPECT_EQ(store.pending_alert_ops[1].kind, alerts::PendingAlertOp::Kind::SetChannels);

  // The card's "×" is its rightmost button: scan down the right edge for it.
  bool deleted = false;
  for (float y = 100; y < 400 && !deleted; y += 4) {
    click(ImVec2(1280 - 22, y));
    deleted = !sink.peek<alerts::DeleteAlert>().empty();
    // A click on the way down may open the new-alert window, whose backdrop would take the clicks
    // that follow, so it is closed again after each step.
    st().new_alert_open = false;
  }
  ASSERT_TRUE(deleted);
  apply_alert_requests(sink, store);
  EXPECT_TRUE(store.alerts.empty());
}

TEST_F(AlertsPanel, CancelInTheEditWindowLeavesTheAlertAsItWas) {
  const AlertRecord a = sample_price_alert("BTC 100", "BTCUSDT");
  store.alerts = {a};
  st().edit_alert_open = true;
  st().edit_alert_id = a.id;
  st().edit_form = load_edit_form(a, clock.now_unix_ms());
  st().edit_form.alert.message = "changed";
  // A second change besides the message, so that Cancel is tried on a form with more than one
  // difference from the alert.
  st().edit_form.never_expires = false;
  frame();
  frame();
  click(alerts_centre(st().edit_buttons[1]));
  EXPECT_FALSE(st().edit_alert_open);
  // Both request types are counted because saving can raise either of them.
  EXPECT_EQ(sink.count<alerts::PatchAlert>() + sink.count<alerts::SetAlertChannels>(), 0u);
  EXPECT_EQ(store.alerts[0], a);
}

TEST_F(AlertsPanel, RecentTriggersClearAndShareTheNewestFire) {
  const AlertRecord a = sample_price_alert("BTC 100", "BTCUSDT");
  store.alerts = {a};
  // Only the last and newest fire belongs to the alert in the store; the other 29 carry random
  // ids. The link found on the clipboard can therefore only have come from the newest fire's row.
  for (int i = 0; i < 30; ++i)
    store.recent_triggers.push_back({"BTCUSDT", "fire " + std::to_string(i), i == 29 ? a.id : Uuid::v4(), 1000LL * i});
  frame();
  bool cleared = false, shared = false;
  for (float y = 100; y < 800 && !shared; y += 3) {
    click(ImVec2(1280 - 32, y));  // left of the list's scroll bar
    // The clear request stays in the sink and is never applied, so the rows are still there for
    // the scan to reach after it has passed Clear.
    cleared = cleared || sink.count<alerts::ClearRecentTriggers>() > 0;
    shared = st().notice == "Share link copied to clipboard";
  }
  EXPECT_TRUE(cleared) << "the heading's Clear comes before the rows";
  ASSERT_TRUE(shared);
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), alerts::encode_alert_share_link(a));
}

// The jump button of an older fire row still goes to the alert's newest fire, routes the symbol
// to the charts and says so.
TEST_F(AlertsPanel, ReplayOfAnOlderFireRowAsksForTheAlertsNewestFireMoment) {
  const AlertRecord a = sample_price_alert("BTC 100", "BTCUSDT");
  store.alerts = {a};
  // The two fires belong to the same alert at different times, which lets the replay request show
  // which of them was used.
  store.recent_triggers = {{"BTCUSDT", "older", a.id, 1000}, {"BTCUSDT", "newer", a.id, 5000}};
  frame();
  // The lowest row is the older fire: found from the bottom by its share button at the right.
  float row_y = 0;
  // Scans upwards and stops at the first row whose share button answers. With the newest fire at
  // the top, that is the row of the fire at 1000.
  for (float y = 790; y > 100 && row_y == 0; y -= 3) {
    click(ImVec2(1280 - 32, y));
    if (st().notice == "Share link copied to clipboard") row_y = y;
  }
  ASSERT_GT(row_y, 0);
  std::vector<alerts::ReplayFireMoment> replays;
  // Walks left along the row just found, from its share button, until a click raises a replay.
  // take runs after each click, so the walk stops with a single request in hand.
  for (float x = 1280 - 32; x > 1280 - 140 && replays.empty(); x -= 3) {
    click(ImVec2(x, row_y));
    replays = sink.take<alerts::ReplayFireMoment>();
  }
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].alert_id, a.id);
  // The clicked row fired at 1000, but the request names 5000, the alert's newest fire.
  EXPECT_EQ(replays[0].fired_at_ms, 5000);
  const auto routed = sink.take<panels::PushLinkedSymbol>();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].symbol, "BTCUSDT");
  EXPECT_EQ(st().notice, "Replaying BTCUSDT at fire moment");
}

TEST_F(AlertsPanel, TheSoundSwitchDisableAndDuplicateRaiseTheirChanges) {
  const AlertRecord a = sample_price_alert("BTC 100", "BTCUSDT");
  store.alerts = {a};
  frame();
  std::vector<alerts::SetAlertSounds> sounds;
  // Tries places along the panel's top line until the sound switch answers. Stopping at the first
  // request matters, since a second click on the switch would turn the sounds on again.
  for (float x = 1200; x < 1276 && sounds.empty(); x += 4) {
    click(ImVec2(x, 18));
    sounds = sink.take<alerts::SetAlertSounds>();
  }
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_FALSE(sounds[0].enabled) << "the switch turns the sounds off";
  // "Disable" is the leftmost of the card's buttons: walk left along the card's first line.
  std::vector<alerts::PatchAlert> patches;
  for (float y = 100; y < 260 && patches.empty(); y += 4)
    for (float x = 1270; x > 1000 && patches.empty(); x -= 6) {
      // The sweep runs over the card's other buttons first. Their requests are not applied, so the
      // alert stays as it was and its card doesn't move. Edit opens its window, which is closed
      // after each click so that it can't cover the list.
      click(ImVec2(x, y));
      patches = sink.take<alerts::PatchAlert>();
      st().edit_alert_open = false;
    }
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].patch_json, R"({"active":false})");
  EXPECT_FALSE(patches[0].record.active);
  // Duplicate, likewise: a copy under a new id with the same name and condition.
  sink.take<alerts::CreateAlert>();  // copies made while walking to "Disable"
  std::vector<alerts::CreateAlert> copies;
  for (float y = 100; y < 260 && copies.empty(); y += 4)
    for (float x = 1270; x > 1000 && copies.empty(); x -= 6) {
      click(ImVec2(x, y));
      copies = sink.take<alerts::CreateAlert>();
      st().edit_alert_open = false;
    }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].record.id, a.id);
  EXPECT_EQ(copies[0].record.name, a.name);
  EXPECT_EQ(copies[0].record.condition, a.condition);
}

TEST_F(AlertsPanel, TheEditWindowClosesWithoutWritingWhenItsAlertIsGone) {
  st().edit_alert_open = true;
  // The id matches nothing in the store, as when the alert is deleted while its window is open.
  // One frame is enough for the panel to notice and close.
  st().edit_alert_id = Uuid::v4();
  frame();
  EXPECT_FALSE(st().edit_alert_open);
  EXPECT_EQ(sink.count<alerts::PatchAlert>(), 0u);
}

TEST(AlertEditForm, ExpiryPickerChecksDatesAndQuickButtonsCountFromNow) {
  AlertEditForm f;
  f.never_expires = false;
  // 29 February doesn't exist in 2025 but does in 2024, so changing the year alone makes the date
  // valid.
  f.year = 2025, f.month = 2, f.day = 29, f.hour = 10, f.minute = 0;
  EXPECT_FALSE(check_expiry(f).valid);
  f.year = 2024;
  EXPECT_TRUE(check_expiry(f).valid);
  EXPECT_EQ(days_in_month_or_28(2023, 2), 28);
  // A month outside 1 to 12 gives 28 rather than an error, so there is still a day count to work
  // with while the month is wrong.
  EXPECT_EQ(days_in_month_or_28(2023, 13), 28);
  // 2024-02-28 23:30:45 UTC plus one week: 6 March.
  set_expiry_from_now(f, 1709163045000, 604800);
  // February 2024 has 29 days, so the 28th plus 7 days is 35 - 29 = 6 March. The 45 seconds are
  // dropped.
  EXPECT_EQ(std::tie(f.year, f.month, f.day, f.hour, f.minute), std::make_tuple(2024, 3, 6, 23, 30));
  // With this set the date fields are no longer looked at: the form is valid and has no expiry,
  // whatever they hold.
  f.never_expires = true;
  EXPECT_TRUE(check_expiry(f).valid);
  EXPECT_FALSE(check_expiry(f).expires_at);
  // A chip switched off and on again stays routed, with no opt-out left.
  const Uuid c = Uuid::v4();
  // The alert starts routed to the channel, so the first toggle records an opt-out. The second
  // must remove it and leave the id in the list once, not twice.
  f.alert.channel_ids = {c};
  toggle_channel_chip(f, c);
  EXPECT_EQ(f.alert.channel_optouts, std::vector<Uuid>{c});
  toggle_channel_chip(f, c);
  EXPECT_EQ(f.alert.channel_ids, std::vector<Uuid>{c});
  EXPECT_TRUE(f.alert.channel_optouts.empty());
}

TEST(AlertAssetSearch, SuggestionsFollowTheClassFilterAndTheQuery) {
  // These counts depend on the built-in asset list, so adding or removing an asset means changing
  // the numbers here.
  EXPECT_EQ(asset_suggestions("", "USD").size(), 36u);
  EXPECT_EQ(asset_suggestions("ETF", "").size(), 12u);
  // No part of the symbol BTCUSDT spells BITCOIN, so the match has to come from another text of
  // the asset, such as its name.
  auto btc = asset_suggestions("", "BITCOIN");
  ASSERT_EQ(btc.size(), 2u);
  EXPECT_EQ(asset_symbol(*btc[0]), "BTCUSDT");
}

TEST(SharedAlertLinks, EveryKindReadsBackExceptThoseOnTheSendersPositions) {
  using K = AlertKind;
  for (const alerts::AlertCondition& c : alerts::testing::one_of_each_kind()) {
    AlertRecord sent = sample_price_alert("shared", "BTCUSDT");
    sent.condition = c;
    // Quotes and a letter outside ASCII check that the text is escaped and restored unchanged.
    sent.message = "line \"two\" é";
    sent.auto_reset = true;
    auto got = decode_alert_share_link(alerts::encode_alert_share_link(sent));
    const K k = c.kind();
    SCOPED_TRACE(std::string(alerts::kind_tag(k)));
    // These kinds point at a position or an order of the sender, which means nothing to the
    // receiver. A P&L threshold counts only when its scope is a single position; get_if can be
    // dereferenced there because the kind is tested first.
    const bool bound =
        k == K::StopProximity || k == K::PositionAge || k == K::OrderUnfilled ||
        (k == K::PnlThreshold && c.get_if<alerts::PnlThreshold>()->scope.kind == alerts::PnlScopeKind::Position);
    if (bound) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_NE(got->id, sent.id);
    EXPECT_EQ(got->name, sent.name);
    EXPECT_EQ(got->message, sent.message);
    EXPECT_TRUE(got->auto_reset);
    // These three conditions hold a user id, which the link leaves out: it comes back as the nil
    // id and not as the sender's, so the condition can't be compared whole.
    if (k == K::DailyLossLimit)
      EXPECT_EQ(got->condition.get_if<alerts::DailyLossLimit>()->user_id, Uuid{});
    else if (k == K::WinRateDrop)
      EXPECT_EQ(got->condition.get_if<alerts::WinRateDrop>()->user_id, Uuid{});
    else if (k == K::MarginLevel)
      EXPECT_EQ(got->condition.get_if<alerts::MarginLevel>()->user_id, Uuid{});
    else
      EXPECT_EQ(got->condition, c);
  }
}

// Driven by the record's field list: a link carries the shared members and nothing else; the rest
// start as in a new alert, with a fresh id.
TEST(SharedAlertLinks, SharedMembersTravelAndTheRestStartAfresh) {
  AlertRecord sent;
  sent.condition = alerts::FundingFlip{"BTCUSDT"};
  // Each listed member is changed first, so that a shared value can be told from a default.
  // Without this, a member lost on the way could still look equal.
  alerts::alert_record_fields(
      [&](std::string_view, auto member, unsigned) { alerts::testing::change_member(sent.*member); });
  auto got = decode_alert_share_link(alerts::encode_alert_share_link(sent));
  ASSERT_TRUE(got.has_value()) << got.error();
  const AlertRecord fresh;
  alerts::alert_record_fields([&](std::string_view name, auto member, unsigned uses) {
    // The id is neither the sent one nor a default but newly made, so it needs a check of its own.
    // For the other members the kAlertShared bit decides which side they must equal, so a member
    // added to the field list is covered without a change here.
    if (name == "id")
      EXPECT_NE(got->id, sent.id);
    else
      EXPECT_EQ((*got).*member, (uses & alerts::kAlertShared) ? sent.*member : fresh.*member) << name;
  });
}

TEST(SharedAlertLinks, ALinkFromAnEarlierVersionStillReads) {
  // The link is a fixed text and not made by the encoder. A change to the encoder and decoder
  // together would still pass the round-trip tests but would fail here.
  auto got = decode_alert_share_link(
      "korvane://alert/"
      "eyJhdXRvX3Jlc2V0IjpmYWxzZSwiY29uZGl0aW9uIjp7IlByaWNlQ3Jvc3MiOnsiZGlyZWN0aW9uIjoiQWJvdmUi"
      "LCJwcmljZSI6MTAwLjUsInN5bWJvbCI6IkJUQ1VTRFQifX0sIm1lc3NhZ2UiOiJtL3giLCJuYW1lIjoiU2F5IFwi"
      "aGlcIlxuw7wiLCJ2IjoxfQ");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->name, "Say \"hi\"\n\u00fc");
  EXPECT_EQ(got->message, "m/x");
  EXPECT_FALSE(got->auto_reset);
  EXPECT_EQ(got->condition,
            alerts::AlertCondition(alerts::PriceCross{"BTCUSDT", 100.5, alerts::CrossDirection::Above}));
  EXPECT_TRUE(got->active && got->notify_in_app && got->notify_sound && !got->notify_email);
}

TEST(SharedAlertLinks, DamagedOrHostileLinksAreRefused) {
  // link wraps any text as a share link, and doc puts a condition into an otherwise valid
  // document, so in the rows that use doc the condition is the reason for the refusal.
  auto link = [](std::string_view json) { return "korvane://alert/" + kit::base64url_encode(json); };
  auto doc = [](std::string_view condition) {
    return fmt::format(R"({{"auto_reset":false,"condition":{},"message":"","name":"x","v":1}})", condition);
  };
  std::string nested = R"({"PriceCross":{"direction":"Above","price":1,"symbol":"A"}})";
  // Twelve bar-close conditions are wrapped around a price condition, 13 levels in all. Each level
  // has the shape of a proper condition, so it is the depth that gets refused.
  for (int i = 0; i < 12; ++i)
    nested = fmt::format(R"({{"BarClose":{{"condition":{},"symbol":"A","tf":"H1"}}}})", nested);
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"other scheme", "https://example.com/alert"},
      {"not base64", "korvane://alert/@@@"},
      {"not json", link("nope")},
      {"version 2", link(R"({"auto_reset":false,"condition":{},"message":"","name":"x","v":2})")},
      {"cells beyond u32",
       link(doc(R"({"StackedImbalance":{"min_cells":4294967296,"ratio_pct":1,"symbol":"A","tf":"M5"}})"))},
      {"null price", link(doc(R"({"PriceCross":{"direction":"Above","price":null,"symbol":"A"}})"))},
      {"fractional count", link(doc(R"({"Sweep":{"min_levels":2.5,"side":"bid","symbol":"A"}})"))},
      {"unknown kind", link(doc(R"({"Teleport":{}})"))},
      {"infinite level",
       link(doc(R"({"IndicatorCross":{"ind_a":"rsi:14","ind_b":"level_below:inf","symbol":"A","tf":"H1"}})"))},

      {"too deep", link(doc(nested))},
  };
  for (const auto& [what, text] : bad) EXPECT_FALSE(decode_alert_share_link(text).has_value()) << what;
  // A level that is not finite makes an alert that never fires, in a composite's leg too.
  auto leg = [&](std::string_view level) {
    return link(doc(fmt::format(R"({{"Composite":{{"conditions":[{{"IndicatorCross":{{"ind_a":"rsi:14",)"
                                R"("ind_b":"level_either:{}","symbol":"A","tf":"H1"}}}}],"mode":"all_of"}}}})",
                                level)));
  };
  // The control case: the same leg with the level 30 must read, so the refusals below are due to
  // the level and not to the shape of the link.
  auto finite = decode_alert_share_link(leg("30"));
  EXPECT_TRUE(finite.has_value()) << finite.error();
  // 1e400 is written like a number but is beyond what a double can hold, so it has to be treated
  // like infinity, and "abc" is no number at all.
  for (const char* level : {"NaN", "inf", "-infinity", "1e400", "-1e400", "abc"}) {
    auto got = decode_alert_share_link(leg(level));
    ASSERT_FALSE(got.has_value()) << level;
    EXPECT_NE(got.error().find("not a finite level"), std::string::npos) << got.error();
  }
  // The level may stand in either text.
  auto in_a = decode_alert_share_link(
      link(doc(R"({"IndicatorCross":{"ind_a":"level_below:1e400","ind_b":"rsi:14","symbol":"A","tf":"H1"}})")));
  ASSERT_FALSE(in_a.has_value());
  EXPECT_NE(in_a.error().find("\"ind_a\" is not a finite level"), std::string::npos) << in_a.error();
}

TEST_F(AlertsPanel, AnImportedLinkBecomesTheUsersOwnAlertWithTheirDelivery) {
  const Uuid ch = Uuid::v4();
  store.delivery.default_email_alerts = true;
  store.delivery.channels = {{ch, "desk", 0, true}};
  AlertRecord sent = sample_price_alert("loss guard", "BTCUSDT");
  sent.condition = alerts::DailyLossLimit{kAlertUser, 750};
  // A random id that is not among the receiver's channels, so it would stand out if it came
  // through.
  sent.channel_ids = {Uuid::v4()};  // the sender's routing does not travel
  // A result that tests false means the link was accepted. The offer creates nothing yet; the
  // dialog drawn in the next frames asks first.
  ASSERT_FALSE(offer_shared_alert_link(st(), alerts::encode_alert_share_link(sent)));
  frame();
  frame();
  // "Add alert" is the first button of the dialog at the screen's centre; scan for it.
  std::vector<alerts::CreateAlert> created;
  // The scan covers the left part of the area around the centre (640, 400), column by column, and
  // stops at the first click that creates an alert.
  for (float x = 560; x < 720 && created.empty(); x += 6)
    for (float y = 380; y < 440 && created.empty(); y += 6) {
      click(ImVec2(x, y));
      created = sink.take<alerts::CreateAlert>();
    }
  ASSERT_EQ(created.size(), 1u);
  const AlertRecord& r = created.front().record;
  EXPECT_EQ(r.name, "loss guard");
  // The sender's user id is not carried over: the new alert has the nil id here, and the limit
  // isn't tied to the sender's account.
  EXPECT_EQ(r.condition.get_if<alerts::DailyLossLimit>()->user_id, Uuid{});
  EXPECT_TRUE(r.notify_email);
  EXPECT_EQ(r.channel_ids, std::vector<Uuid>{ch});
  // The offer is cleared once it is accepted, so the dialog doesn't come back in the next frame
  // and add the alert twice.
  EXPECT_FALSE(st().pending_shared_alert);
  EXPECT_EQ(st().notice, "Alert added to your list");
}

}  // namespace
}  // namespace korvane::windows
