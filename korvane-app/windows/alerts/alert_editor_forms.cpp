// The order-flow, cross-feed, position, market-state, time and pattern forms of the alert editor.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/alerts/cron_schedule.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/alerts/alert_editor_widgets.h"
#include "korvane-app/windows/panel_header.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows::alert_editor_ui {

namespace forms_detail {

// The create row of a form whose condition the editor builds: enabled with a condition that
// is ready, then the form's hint while it is not.
void forms_create(EditorFrame& e, bool allowed = true) {
  ImGui::Dummy(ImVec2(0, 10.0f));
  // The condition is built again from the form on each draw, so the create button follows what was
  // typed this frame. Forms call this last, after their inputs have written to the form.
  const FormBuild b = build_form_condition(e.form, 0, e.now_ms);
  // All three must hold: the caller's own veto, a condition that could be built, and the build
  // calling itself ready. `allowed` can only hold creation back, never force it.
  create_alert_row(e, allowed && b.condition.has_value() && b.ready);
}

// Without a trading service this returns an empty static account, so callers can loop over
// positions and orders with no null check and fall into their "nothing to watch" branch. Being
// static, it outlives the returned reference.
const trading::SimAccount& forms_account(const EditorFrame& e) {
  static const trading::SimAccount kNoAccount{};
  return e.ctx.services.trading ? e.ctx.services.trading->account : kNoAccount;
}

// A buy of 0.5 at 64000 in ABC reads "ABC Buy 0.5000 @ 64000.00". The same text serves as the
// combo's closed label and as its row, so the two match.
std::string position_text(const trading::SimPosition& p) {
  return fmt::format("{} {} {:.4f} @ {:.2f}", p.symbol, p.side == trading::Side::Buy ? "Buy" : "Sell", p.quantity,
                     p.entry_price);
}

// Carries no price, so two orders with the same symbol, side and quantity read alike; the picker
// tells them apart by id.
std::string order_text(const trading::SimOrder& o) {
  return fmt::format("{} {} {:.4f}", o.symbol, o.side == trading::Side::Buy ? "Buy" : "Sell", o.quantity);
}

// Stores the id of the chosen position rather than a pointer or index, so the choice holds when
// the list is reordered between frames.
void position_picker(EditorFrame& e) {
  NewAlertForm& f = e.form;
  caption(e, "Position");
  const trading::SimAccount& account = forms_account(e);
  // Returns before the combo and leaves `selected_position_id` as it was; `position_form` holds
  // the create button back in this case.
  if (account.positions.empty()) {
    ui::text_at_size(tr(e, "No open positions to watch"), 10.5f, e.ctx.theme.text3);
    return;
  }
  // The dash stays when nothing has been picked or when the picked id matches no position in the
  // account.
  std::string shown = "—";
  for (const trading::SimPosition& p : account.positions)
    if (f.selected_position_id && p.id == *f.selected_position_id) shown = position_text(p);
  ImGui::SetNextItemWidth(280.0f);
  // `BeginCombo` returns true only while the list is open, and `EndCombo` may be called only then,
  // which is why it sits inside the block.
  if (ImGui::BeginCombo("##alert_position", shown.c_str())) {
    for (const trading::SimPosition& p : account.positions) {
      // ImGui derives a row's identity from its label, and two positions can print the same text.
      // Pushing the position id keeps their clicks apart.
      ImGui::PushID(p.id.to_string().c_str());
      if (ImGui::Selectable(position_text(p).c_str(), f.selected_position_id && *f.selected_position_id == p.id))
        f.selected_position_id = p.id;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void order_picker(EditorFrame& e) {
  NewAlertForm& f = e.form;
  caption(e, "Order");
  const trading::SimAccount& account = forms_account(e);
  // Holds pointers into `account.orders`, gathered afresh on each draw and dropped on return. Only
  // the order's id is kept in the form.
  std::vector<const trading::SimOrder*> working;
  for (const trading::SimOrder& o : account.orders)
    if (o.working()) working.push_back(&o);
  if (working.empty()) {
    ui::text_at_size(tr(e, "No working orders to watch"), 10.5f, e.ctx.theme.text3);
    return;
  }
  // Searches the working orders only, so a picked order that has stopped working shows as the
  // dash.
  std::string shown = "—";
  for (const trading::SimOrder* o : working)
    if (f.selected_order_id && o->id == *f.selected_order_id) shown = order_text(*o);
  ImGui::SetNextItemWidth(280.0f);
  if (ImGui::BeginCombo("##alert_order", shown.c_str())) {
    for (const trading::SimOrder* o : working) {
      ImGui::PushID(o->id.to_string().c_str());
      if (ImGui::Selectable(order_text(*o).c_str(), f.selected_order_id && *f.selected_order_id == o->id))
        f.selected_order_id = o->id;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

// Writes 0 for bid and 1 for ask into the field it is given.
void side_toggle(const EditorFrame& e, std::uint8_t& target) {
  ui::two_option_toggle(e.ctx.theme, target, 0, tr(e, "Bid"), 1, tr(e, "Ask"));
}

}  // namespace forms_detail

void orderflow_form(EditorFrame& e) {
  using namespace forms_detail;
  namespace R = field_rules;
  NewAlertForm& f = e.form;
  // The pills come first because a click changes `orderflow_kind` at once; the lookup and the
  // switch below then draw the inputs of the new kind in the same frame.
  kind_pills(e, "of_kind", kOrderflowKinds, f.orderflow_kind, 120.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  // The lookup result is tested for null before use, so a kind value without a table row simply
  // gets no timeframe pills.
  const AlertKindRow<OrderflowKind>* row = alert_kind_row(kOrderflowKinds, f.orderflow_kind);
  if (row && row->timeframe) {
    caption(e, "Timeframe");
    // The form keeps the timeframe as text while the pills work on a number. 255 matches no pill,
    // so a text outside the five codes lights none of them.
    std::uint8_t chosen = 255;
    // The position in this array is the pill's value, so both lists must keep the same order:
    // "15m" is found at 2, and a click on pill 3 writes back "1h".
    static constexpr std::string_view kCodes[] = {"1m", "5m", "15m", "1h", "4h"};
    for (std::uint8_t i = 0; i < 5; ++i)
      if (f.orderflow_timeframe_text == kCodes[i]) chosen = i;
    const std::uint8_t before = chosen;
    // The last argument turns translation off, since the codes are shown as they are stored.
    pill_row(e, "of_tf", {{0, "1m"}, {1, "5m"}, {2, "15m"}, {3, "1h"}, {4, "4h"}}, chosen, 44.0f, 22.0f, 10.5f, false);
    // Writing only on a change leaves a timeframe text outside the list untouched when the form is
    // merely drawn.
    if (chosen != before && chosen < 5) f.orderflow_timeframe_text = std::string(kCodes[chosen]);
    ImGui::Dummy(ImVec2(0, 6.0f));
  }
  // Each kind edits its own form fields, so switching kinds and back keeps what was typed. `field`
  // shows why a value is refused but returns nothing; whether the alert can be created is settled
  // by the build in `forms_create`.
  switch (static_cast<OrderflowKind>(f.orderflow_kind)) {
    case OrderflowKind::DeltaCross:
      field(e, "Threshold", f.delta_threshold_text, 90.0f, &R::kFinite);
      above_below(e, f.delta_direction);
      break;
    case OrderflowKind::CvdDivergence:
      field(e, "Lookback bars", f.cvd_lookback_text, 70.0f, &R::kCvdLookback);
      ui::two_option_toggle(e.ctx.theme, f.cvd_direction, 0, tr(e, "Bullish"), 1, tr(e, "Bearish"));
      break;
    case OrderflowKind::Absorption:
      field(e, "Volume threshold", f.absorption_volume_text, 80.0f, &R::kPositive);
      field(e, "Max move (ticks)", f.absorption_max_move_text, 60.0f, &R::kU32);
      field(e, "Window (ms)", f.absorption_window_text, 80.0f, &R::kU64);
      break;
    case OrderflowKind::StackedImbalance:
      field(e, "Min cells", f.imbalance_cells_text, 60.0f, &R::kU32AtLeast2);
      field(e, "Ratio %", f.imbalance_ratio_text, 70.0f, &R::kPositiveF32);
      break;
    case OrderflowKind::IcebergRefresh:
      field(e, "Level price", f.iceberg_price_text, 100.0f, &R::kPositive);
      field(e, "Refill count", f.iceberg_refills_text, 60.0f, &R::kU32AtLeast1);
      field(e, "Window (ms)", f.iceberg_window_text, 80.0f, &R::kU64);
      break;
    case OrderflowKind::LiquidityWall:
      field(e, "Size multiplier", f.wall_multiplier_text, 70.0f, &R::kWallMultiplier);
      side_toggle(e, f.wall_side);
      ui::two_option_toggle(e.ctx.theme, f.wall_event, 0, tr(e, "Appears"), 1, tr(e, "Vanishes"));
      break;
    case OrderflowKind::Spoofing:
      field(e, "Min size", f.spoof_min_size_text, 80.0f, &R::kPositive);
      field(e, "Max lifetime (ms)", f.spoof_lifetime_text, 80.0f, &R::kU64);
      break;
    case OrderflowKind::Sweep:
      field(e, "Min levels", f.sweep_levels_text, 60.0f, &R::kU32AtLeast1);
      side_toggle(e, f.sweep_side);
      break;
    case OrderflowKind::PocMigration:
      field(e, "Min shift (ticks)", f.poc_shift_text, 80.0f, &R::kU32AtLeast1);
      break;
    default:
      break;
  }
  forms_create(e);
}

void cross_feed_form(EditorFrame& e) {
  using namespace forms_detail;
  namespace R = field_rules;
  NewAlertForm& f = e.form;
  kind_pills(e, "cf_kind", kCrossFeedKinds, f.cross_feed_kind, 120.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  switch (static_cast<CrossFeedKind>(f.cross_feed_kind)) {
    // The three pair kinds share `pair_first_text` and `pair_second_text`, so symbols typed for a
    // spread are still there as leader and follower, or as trigger and watch symbol. These inputs
    // pass no rule and so show no reason beside them.
    case CrossFeedKind::Spread:
      field(e, "Leg A", f.pair_first_text, 100.0f);
      ImGui::SameLine();
      field(e, "Leg B", f.pair_second_text, 100.0f);
      field(e, "Threshold %", f.spread_threshold_text, 80.0f, &R::kFinite);
      above_below(e, f.spread_direction);
      break;
    case CrossFeedKind::LeadLag:
      field(e, "Leader", f.pair_first_text, 100.0f);
      ImGui::SameLine();
      field(e, "Follower", f.pair_second_text, 100.0f);
      field(e, "Leader move %", f.leader_move_text, 80.0f, &R::kPositive);
      field(e, "Follower window (ms)", f.follower_window_text, 80.0f, &R::kFollowerWindow);
      break;
    case CrossFeedKind::CrossAsset:
      field(e, "Trigger symbol", f.pair_first_text, 100.0f);
      ImGui::SameLine();
      field(e, "Watch symbol", f.pair_second_text, 100.0f);
      field(e, "Trigger price", f.trigger_price_text, 100.0f, &R::kFinite);
      above_below(e, f.trigger_direction);
      break;
    case CrossFeedKind::StablecoinDepeg:
      field(e, "Peg", f.peg_text, 80.0f, &R::kPositive);
      field(e, "Deviation %", f.deviation_text, 80.0f, &R::kPositive);
      break;
    case CrossFeedKind::FundingRate:
      field(e, "Threshold (bps)", f.funding_threshold_text, 80.0f, &R::kFinite);
      above_below(e, f.funding_direction);
      break;
    default:
      break;
  }
  forms_create(e);
}

void position_form(EditorFrame& e) {
  using namespace forms_detail;
  namespace R = field_rules;
  NewAlertForm& f = e.form;
  kind_pills(e, "pos_kind", kPositionKinds, f.position_kind, 140.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  const AlertKindRow<PositionKind>* row = alert_kind_row(kPositionKinds, f.position_kind);
  // The kind table decides which kinds need a position, so a kind gains the picker through its row
  // there and not through the switch below.
  const bool watches_position = row && row->watches_position;
  if (watches_position) position_picker(e);
  switch (static_cast<PositionKind>(f.position_kind)) {
    case PositionKind::StopProximity:
      field(e, "Distance (ticks)", f.stop_distance_text, 80.0f, &R::kU32AtLeast1);
      break;
    // These three share one threshold and one direction, so the values carry over when switching
    // between them. The position picker, where the table asks for it, is already drawn above.
    case PositionKind::PositionPnl:
    case PositionKind::DailyPnl:
    case PositionKind::TotalPnl:
      field(e, "Threshold (USD)", f.pnl_threshold_text, 100.0f, &R::kFinite);
      above_below(e, f.pnl_direction);
      break;
    case PositionKind::PositionAge:
      field(e, "Max age (s)", f.position_age_text, 100.0f, &R::kSeconds30Days);
      break;
    case PositionKind::DailyLossLimit:
      field(e, "Loss limit (USD)", f.loss_limit_text, 100.0f, &R::kPositive);
      break;
    case PositionKind::WinRateDrop:
      field(e, "Lookback trades", f.winrate_trades_text, 80.0f, &R::kWinrateTrades);
      field(e, "Threshold (%)", f.winrate_threshold_text, 80.0f, &R::kWinrateThreshold);
      break;
    case PositionKind::OrderUnfilled:
      // The order picker is tied to this one kind, not to a table flag; the check before
      // `forms_create` names the same kind and must stay in step.
      order_picker(e);
      field(e, "Max wait (s)", f.order_wait_text, 100.0f, &R::kSeconds30Days);
      break;
    case PositionKind::MarginLevel:
      field(e, "Threshold (%)", f.margin_threshold_text, 80.0f, &R::kMarginThreshold);
      above_below(e, f.margin_direction);
      break;
    default:
      break;
  }
  // With nothing open to watch, an id picked earlier builds nothing.
  const trading::SimAccount& account = forms_account(e);
  // Uses the same `working()` test as `order_picker`, so creation is barred exactly when the
  // picker shows its empty text.
  const bool any_working = std::ranges::any_of(account.orders, [](const trading::SimOrder& o) { return o.working(); });
  // With no open positions, a kind that watches one gives `!(true && true)`, which is false, and
  // the button is greyed. A kind that watches none gives `!(false && true)` and stays allowed,
  // subject to the order check and the build.
  forms_create(e, !(watches_position && account.positions.empty()) &&
                      !(row && row->kind == PositionKind::OrderUnfilled && !any_working));
}

void market_state_form(EditorFrame& e) {
  using namespace forms_detail;
  namespace R = field_rules;
  NewAlertForm& f = e.form;
  kind_pills(e, "ms_kind", kMarketStateKinds, f.market_state_kind, 150.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  switch (static_cast<MarketStateKind>(f.market_state_kind)) {
    case MarketStateKind::VolatilityRegime:
      field(e, "Timeframe", f.vol_timeframe_text, 60.0f);
      ImGui::SameLine();
      field(e, "ATR period", f.atr_period_text, 60.0f, &R::kAtrPeriod);
      field(e, "Multiplier (×)", f.atr_multiplier_text, 70.0f, &R::kPositiveF32);
      above_below(e, f.vol_direction);
      break;
    case MarketStateKind::LiquidityDryUp:
      field(e, "Baseline depth (floor)", f.baseline_depth_text, 100.0f, &R::kNonNegative);
      field(e, "Drop (%)", f.drop_pct_text, 70.0f, &R::kDropPct);
      break;
    case MarketStateKind::SessionBoundary: {
      // `f.session` is an index into this array, so the order is part of the stored value: 2 means
      // "London open". Adding a session also means changing the bound of 5 and the loop count of 6
      // below.
      static constexpr std::string_view kSessions[] = {"NY open",      "NY close",  "London open",
                                                       "London close", "Asia open", "Asia close"};
      caption(e, "Session");
      ImGui::SetNextItemWidth(170.0f);
      // The range test guards the array access; a value above 5 gives an empty label instead of
      // reading past the end.
      const std::string shown = f.session <= 5 ? std::string(tr(e, kSessions[f.session])) : std::string();
      if (ImGui::BeginCombo("##alert_session", shown.c_str())) {
        for (std::uint8_t i = 0; i < 6; ++i)
          if (ImGui::Selectable(std::string(tr(e, kSessions[i])).c_str(), f.session == i)) f.session = i;
        ImGui::EndCombo();
      }
      field(e, "Offset (min)", f.session_offset_text, 70.0f, &R::kSessionOffset);
      break;
    }
    case MarketStateKind::OpenInterestSpike:
      field(e, "Lookback (min)", f.oi_lookback_text, 70.0f, &R::kOiLookback);
      field(e, "Spike (%)", f.oi_spike_text, 70.0f, &R::kOiSpike);
      break;
    // This kind has nothing to enter, so its name stands where the inputs would be.
    case MarketStateKind::FundingFlip:
      ui::text_at_size(tr(e, "Funding flip"), 10.5f, e.ctx.theme.text3);
      break;
    default:
      break;
  }
  forms_create(e);
}

void time_form(EditorFrame& e) {
  using namespace forms_detail;
  NewAlertForm& f = e.form;
  const ui::ThemeColors& c = e.ctx.theme;
  kind_pills(e, "time_kind", kTimeKinds, f.time_kind, 150.0f);
  const auto kind = static_cast<TimeKind>(f.time_kind);
  ImGui::Dummy(ImVec2(0, 8.0f));
  if (kind == TimeKind::Schedule) {
    caption(e, "Preset");
    // `caption` leaves the cursor on its own line, so this moves the preset buttons below it.
    ImGui::NewLine();
    // The right edge is worked out in screen coordinates because it is compared with
    // `GetCursorScreenPos` in the loop.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (const alerts::CronPreset& p : alerts::cron_presets()) {
      if (p.index > 0) {
        ImGui::SameLine(0, 4.0f);
        // Starts a new row when a 200 wide button would cross the edge. With the edge at 650 and
        // the first button at 10, the next ones start at 214 and 418; the fourth would run from
        // 622 to 822 and wraps.
        if (ImGui::GetCursorScreenPos().x + 200.0f > right) ImGui::NewLine();
      }
      // Both the index and the text must match, so editing the expression by hand puts out the
      // preset's highlight although `cron_preset` keeps its number.
      const bool on = f.cron_preset == p.index && f.cron_text == p.cron;
      // The index after `##` is hidden from the label but keeps the ids distinct should two
      // presets translate to the same words.
      if (ui::solid_button(fmt::format("{}##preset{}", tr(e, alerts::alert_text(p.label)), p.index), ImVec2(200, 22),
                           on ? c.bg0 : c.bg2, on ? c.accent : c.border1, on ? c.text0 : c.text2, 10.0f,
                           ui::FontFamily::Proportional)) {
        f.cron_preset = static_cast<std::uint8_t>(p.index);
        f.cron_text = std::string(p.cron);
      }
    }
    ImGui::Dummy(ImVec2(0, 8.0f));
    caption(e, "Cron (UTC)");
    ui::text_input("alert_cron", f.cron_text, {"min hour dom mon dow", 260.0f, 12.0f});
    ImGui::Dummy(ImVec2(0, 6.0f));
    // The trimmed view is used for the check and the preview only; the form's text keeps its
    // spaces. An empty expression shows neither a next time nor an error.
    const std::string_view cron = kit::trim(f.cron_text);
    if (!cron.empty()) {
      if (alerts::cron_expression_valid(cron)) {
        // A valid expression can still yield no next time, which is shown as a dash.
        const auto next = alerts::cron_next_fire(cron, e.now_ms);
        ui::text_at_size(fmt::format("{}: {}", tr(e, "Next fire"), next ? format_minute_utc(*next) : "—"), 10.5f,
                         c.text2);
      } else {
        hint(e, "Invalid cron expression", true);
      }
    }
  } else if (kind == TimeKind::EconomicCalendar) {
    const alerts::AlertStore* store = e.ctx.services.alerts;
    // With no alert store both flags are false, and the list area further down falls back to its
    // loading hint.
    const bool loaded = store && store->calendar.loaded, loading = store && store->calendar.loading;
    // The form is drawn frame after frame, so the calendar is asked for only when it is neither
    // loaded, loading nor already requested. Without these tests a request would be pushed on each
    // frame.
    if (store && !loaded && !loading && !store->calendar.refresh_requested)
      e.ctx.requests.push(alerts::RefreshCalendar{});
    caption(e, "Importance");
    pill_row(e, "importance", {{1, "Low"}, {2, "Medium"}, {3, "High"}}, f.calendar_min_importance, 80.0f, 22.0f, 10.0f);
    // The refresh button is greyed while a load runs, so a click cannot ask for another.
    // `EndDisabled` must follow on all paths.
    ImGui::BeginDisabled(loading);
    const std::string label(tr(e, loading ? "Loading upcoming events…" : "Refresh"));
    const ImVec2 t = ui::measure_text(label, 10.5f);
    // Uses the same width as the button, text plus 14, so its right side meets the edge in either
    // language or label: 46 of text gives 60.
    same_line_at_right(t.x + 14.0f);
    if (ui::solid_button(label + "##cal_refresh", ImVec2(t.x + 14.0f, 22.0f), c.bg2, c.border1, c.text1, 10.5f,
                         ui::FontFamily::Proportional))
      e.ctx.requests.push(alerts::RefreshCalendar{});
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0, 6.0f));
    if (store && !store->calendar.events.empty()) {
      // Unlike a combo, a child window needs `EndChild` whatever `BeginChild` returned, hence its
      // place outside this block.
      if (ImGui::BeginChild("alert_calendar_events", ImVec2(0, 160.0f), false)) {
        for (const alerts::CalendarEventRow& ev : store->calendar.events) {
          // Hides events below the chosen importance and those already past. With a minimum of 2,
          // an event of importance 1 is skipped; one due exactly now is still listed.
          if (ev.importance < f.calendar_min_importance || ev.scheduled_at < e.now_ms) continue;
          // Three and two stars need an exact match; any other importance shows one.
          const std::string_view stars = ev.importance == 3 ? "★★★" : ev.importance == 2 ? "★★" : "★";
          const std::string text =
              ev.country.empty()
                  ? fmt::format("{} · {} · {}", format_minute_utc(ev.scheduled_at), stars, ev.name)
                  : fmt::format("{} · {} · {} · {}", format_minute_utc(ev.scheduled_at), stars, ev.country, ev.name);
          // Events can share time, country and name, so the event id gives the row its identity.
          ImGui::PushID(ev.id.to_string().c_str());
          if (ImGui::Selectable(text.c_str(), f.selected_event_id && *f.selected_event_id == ev.id, 0, ImVec2(0, 22)))
            f.selected_event_id = ev.id;
          ImGui::PopID();
        }
      }
      ImGui::EndChild();
    } else {
      // "No upcoming events" needs a finished load; a missing store or a load still running shows
      // the loading text.
      hint(e, loaded && !loading ? "No upcoming events" : "Loading upcoming events…");
    }
    ImGui::Dummy(ImVec2(0, 6.0f));
    field(e, "Offset (min)", f.calendar_offset_text, 80.0f, &field_rules::kCalendarOffset);
  } else if (kind == TimeKind::BarClose) {
    field(e, "Timeframe", f.bar_timeframe_text, 60.0f);
    ImGui::SameLine();
    field(e, "Price target", f.bar_price_text, 100.0f, &field_rules::kPrice);
    above_below(e, f.bar_direction);
  }
  forms_create(e);
}

void pattern_form(EditorFrame& e) {
  using namespace forms_detail;
  namespace R = field_rules;
  NewAlertForm& f = e.form;
  kind_pills(e, "pat_kind", kPatternKinds, f.pattern_kind, 150.0f);
  ImGui::Dummy(ImVec2(0, 8.0f));
  field(e, "Timeframe", f.pattern_timeframe_text, 60.0f);
  ImGui::Dummy(ImVec2(0, 6.0f));
  // Shared by the three direction rows, which store 0, 1 or 2. The list's backing array lives as
  // long as `bias` does, so it can be passed to each `pill_row` call in this function.
  const std::initializer_list<std::pair<std::uint8_t, std::string_view>> bias{
      {0, "Bullish"}, {1, "Bearish"}, {2, "Either"}};
  switch (static_cast<PatternKind>(f.pattern_kind)) {
    case PatternKind::StructureBreak:
      caption(e, "Break type");
      pill_row(e, "break_type", {{0, "BOS"}, {1, "CHoCH"}, {2, "Either"}}, f.break_type, 100.0f);
      caption(e, "Direction");
      pill_row(e, "break_dir", bias, f.break_direction, 100.0f);
      break;
    case PatternKind::OrderBlockTouch:
      caption(e, "Direction");
      pill_row(e, "block_dir", bias, f.block_direction, 100.0f);
      field(e, "Lookback (bars)", f.block_lookback_text, 70.0f, &R::kBlockLookback);
      break;
    case PatternKind::FvgFill:
      caption(e, "Direction");
      pill_row(e, "fvg_dir", bias, f.fvg_direction, 100.0f);
      // Fair value gaps keep their own lookback text but are held to the same rule as the order
      // block lookback, so a change to that rule affects both.
      field(e, "Lookback (bars)", f.fvg_lookback_text, 70.0f, &R::kBlockLookback);
      break;
    case PatternKind::LiquiditySweep:
      caption(e, "Side");
      // Same 0, 1, 2 layout as `bias`, with labels that name swings instead of directions.
      pill_row(e, "swing_side", {{0, "Swing highs"}, {1, "Swing lows"}, {2, "Either"}}, f.swing_side, 100.0f);
      field(e, "Lookback (swings)", f.swing_lookback_text, 70.0f, &R::kSwingLookback);
      break;
    default:
      break;
  }
  forms_create(e);
}

}  // namespace korvane::windows::alert_editor_ui
