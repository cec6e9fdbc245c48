/*
 * Routes background events to their handlers through a table indexed by the event variant's own
 * index. cloud_event_pump drains the channel, drops events whose session is not the current one
 * and moves the rest into apply_cloud_event, which picks the row and calls its handler. Templates
 * compute each row's index from the event type and wrap the typed handler in a common signature. A
 * compile-time check keeps the table and the variant in step, and the unchecked lookups here
 * depend on it.
 */
#include "korvane-app/app/event_pump.h"

#include <spdlog/logger.h>

#include <array>
#include <type_traits>

#include "korvane-app/app/admin_console.h"
#include "korvane-app/app/alert_queues.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/cloud_settings.h"
#include "korvane-app/app/cloud_templates.h"
#include "korvane-app/app/cloud_themes.h"
#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/app/market_overview.h"
#include "korvane-app/app/metrics_snapshots_flow.h"
#include "korvane-app/app/profile_flow.h"
#include "korvane-app/app/realtime_link.h"
#include "korvane-app/app/realtime_trading.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/settings_echo.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

// Left without a definition, so using it with anything other than a std::variant fails to compile.
template <class T, class V>
struct KindOf;
template <class T, class... Ts>
struct KindOf<T, std::variant<Ts...>> {
  // Counts the alternatives in front of T. Each mismatch adds one and yields true; the match
  // yields false, which stops the && fold. If T is the third alternative, two mismatches give 2,
  // the same number variant index() reports. A type that is not in the list gives the full count,
  // one past the last index, which rows_follow_the_variant rejects.
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    ((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
template <class T>
constexpr std::size_t kind_of = KindOf<T, CloudEventVariant>::value;

// Turns a handler for one event type into the signature the table stores. The handler is a
// template argument, so each pairing becomes an ordinary function and the row needs only a
// pointer, with no captured state.
template <class T, void (*Handle)(App&, T&)>
void call_handler(App& app, CloudEventPayload& payload) {
  // get_if returns null when the payload holds another type, and the result is dereferenced
  // unchecked. This relies on the caller choosing the row by payload.index(), as apply_cloud_event
  // does.
  Handle(app, *std::get_if<T>(&payload));
}

// Takes the event type once and uses it for both the index and the wrapper, so a row cannot pair
// one kind's index with a wrapper that unpacks another. The name is separate text and is not
// checked against the type.
template <class T, void (*Handle)(App&, T&)>
constexpr CloudEventRow handled(std::string_view name) {
  return {kind_of<T>, name, &call_handler<T, Handle>};
}
// No subsystem takes this kind yet: logged and dropped.
template <class T>
constexpr CloudEventRow unhandled(std::string_view name) {
  // The null pointer is what apply_cloud_event tests for; the row still has to exist to keep later
  // rows at their index.
  return {kind_of<T>, name, nullptr};
}

namespace E = cloud_event;

// One row per event kind, in the variant's order; the sessions, settings, account, realtime,
// alert, administration, metrics and scripts modules each put their handler in their row.
constexpr std::array kCloudEventRows = std::to_array<CloudEventRow>({
    handled<E::SignInDone, on_sign_in_done>("SignInDone"),
    handled<E::PasswordResetSent, on_password_reset_sent>("PasswordResetSent"),
    handled<E::SessionRefreshed, on_session_refreshed>("SessionRefreshed"),
    handled<E::SessionExpired, on_session_expired>("SessionExpired"),
    handled<E::TaskFailed, on_task_failed>("TaskFailed"),
    handled<E::AlertChannelsSyncDone, on_alert_routing_result>("AlertChannelsSyncDone"),
    handled<E::SettingsLoaded, on_settings_loaded>("SettingsLoaded"),
    handled<E::ActiveAccountLoaded, on_active_account_loaded>("ActiveAccountLoaded"),
    handled<E::AccountBalanceLoaded, on_account_balance_loaded>("AccountBalanceLoaded"),
    handled<E::ClosedTradesLoaded, on_closed_trades_loaded>("ClosedTradesLoaded"),
    handled<E::OpenOrdersLoaded, on_open_orders_loaded>("OpenOrdersLoaded"),
    handled<E::OpenPositionsLoaded, on_open_positions_loaded>("OpenPositionsLoaded"),
    handled<E::ServerIdsLoaded, on_server_ids_loaded>("ServerIdsLoaded"),
    handled<E::OrderChanged, on_order_changed>("OrderChanged"),
    handled<E::OrderDeleted, on_order_deleted>("OrderDeleted"),
    handled<E::PositionChanged, on_position_changed>("PositionChanged"),
    handled<E::PositionDeleted, on_position_deleted>("PositionDeleted"),
    handled<E::ClosedTradeInserted, on_closed_trade_inserted>("ClosedTradeInserted"),
    handled<E::AccountChanged, on_account_changed>("AccountChanged"),
    handled<E::OrderEventInserted, on_order_event_inserted>("OrderEventInserted"),
    handled<E::AlertChanged, on_alert_changed>("AlertChanged"),
    handled<E::AlertDeleted, on_alert_deleted>("AlertDeleted"),
    handled<E::AlertFireInserted, on_alert_fire_inserted>("AlertFireInserted"),
    handled<E::SettingsChanged, on_settings_changed>("SettingsChanged"),
    handled<E::ChartTemplateChanged, on_chart_template_changed>("ChartTemplateChanged"),
    handled<E::ChartTemplateDeleted, on_chart_template_deleted>("ChartTemplateDeleted"),
    handled<E::AlertsLoaded, on_alerts_loaded>("AlertsLoaded"),
    handled<E::AlertFiresLoaded, on_alert_fires_loaded>("AlertFiresLoaded"),
    handled<E::EconomicCalendarLoaded, on_economic_calendar_loaded>("EconomicCalendarLoaded"),
    handled<E::OrderEventsLoaded, on_order_events_loaded>("OrderEventsLoaded"),
    handled<E::OpeningEquityLoaded, on_opening_equity_loaded>("OpeningEquityLoaded"),
    handled<E::RealtimeSubscribed, on_realtime_subscribed>("RealtimeSubscribed"),
    handled<E::RealtimeDisconnected, on_realtime_disconnected>("RealtimeDisconnected"),
    handled<E::ProfileLoaded, on_profile_loaded>("ProfileLoaded"),
    handled<E::AdminUsersLoaded, on_admin_users_loaded>("AdminUsersLoaded"),
    handled<E::AdminActivityLoaded, on_admin_activity_loaded>("AdminActivityLoaded"),
    handled<E::AdminAuditLogLoaded, on_admin_audit_loaded>("AdminAuditLogLoaded"),
    handled<E::AdminAccountCommissionsLoaded, on_admin_commissions_loaded>("AdminAccountCommissionsLoaded"),
    handled<E::FlatCommissionsLoaded, on_flat_commissions_loaded>("FlatCommissionsLoaded"),
    handled<E::AdminActionDone, on_admin_action_done>("AdminActionDone"),
    handled<E::AdminAccountsLoaded, on_admin_accounts_loaded>("AdminAccountsLoaded"),
    handled<E::MetricsSnapshotsLoaded, on_metrics_snapshots_loaded>("MetricsSnapshotsLoaded"),
    handled<E::MetricsSnapshotSaveDone, on_metrics_snapshot_saved>("MetricsSnapshotSaveDone"),
    handled<E::MetricsSnapshotDeleteDone, on_metrics_snapshot_deleted>("MetricsSnapshotDeleteDone"),
    handled<E::ChartTemplatesLoaded, on_chart_templates_loaded>("ChartTemplatesLoaded"),
    handled<E::SavedThemesLoaded, on_saved_themes_loaded>("SavedThemesLoaded"),
    handled<E::MyScriptsLoaded, on_my_scripts_loaded>("MyScriptsLoaded"),
    handled<E::PublicScriptsLoaded, on_public_scripts_loaded>("PublicScriptsLoaded"),
    handled<E::ScriptSaveDone, on_script_save_done>("ScriptSaveDone"),
    handled<E::ScriptSourceLoaded, on_script_source_loaded>("ScriptSourceLoaded"),
    handled<E::VpsHealthLoaded, on_vps_health_loaded>("VpsHealthLoaded"),
    handled<E::WebhookSecretsLoaded, on_webhook_secrets_loaded>("WebhookSecretsLoaded"),
    handled<E::AlertEventsLoaded, on_alert_events_loaded>("AlertEventsLoaded"),
    handled<E::AutoOrdersLoaded, on_auto_orders_loaded>("AutoOrdersLoaded"),
    handled<E::ScriptErrorsLoaded, on_script_errors_loaded>("ScriptErrorsLoaded"),
    handled<E::ScriptsImportDone, on_scripts_import_done>("ScriptsImportDone"),
    handled<E::ScriptsExportDone, on_scripts_export_done>("ScriptsExportDone"),
    handled<E::AccountDeleted, on_account_deleted>("AccountDeleted"),
    handled<E::AccountDeletionFailed, on_account_deletion_failed>("AccountDeletionFailed"),
    handled<E::AlertOpDone, on_alert_op_done>("AlertOpDone"),
    handled<E::UserDataExportDone, on_user_data_export_done>("UserDataExportDone"),
});

// Each row's kind must equal its position. Swapping the first two rows, for example, puts kind 1
// at position 0 and returns false.
constexpr bool rows_follow_the_variant() {
  for (std::size_t i = 0; i < kCloudEventRows.size(); ++i)
    if (kCloudEventRows[i].kind != i) return false;
  // Catches rows missing at the end, which the loop alone would accept because the remaining ones
  // still match their positions.
  return kCloudEventRows.size() == std::variant_size_v<CloudEventVariant>;
}
// Adding, removing or reordering a variant alternative without the same change in the table stops
// the build here.
static_assert(rows_follow_the_variant(), "one row per cloud event kind, in the variant's order");

}  // namespace

// The special members are defaulted here rather than in the class, so the code that copies, moves
// and destroys every alternative is generated in this source file and not in each one that uses
// the payload.
CloudEventPayload::CloudEventPayload(const CloudEventPayload&) = default;
// Being noexcept lets containers such as std::vector move payloads when they grow, instead of
// copying them.
CloudEventPayload::CloudEventPayload(CloudEventPayload&&) noexcept = default;
CloudEventPayload& CloudEventPayload::operator=(const CloudEventPayload&) = default;
CloudEventPayload& CloudEventPayload::operator=(CloudEventPayload&&) noexcept = default;
CloudEventPayload::~CloudEventPayload() = default;

// The span points at a constant with static storage, so callers may keep it.
std::span<const CloudEventRow> cloud_event_rows() { return kCloudEventRows; }

// Returning data() as a C string works because the row names are whole string literals, which end
// in a null character; a name cut from a longer string would not. The payload must hold a value,
// as a valueless variant's index matches no row.
const char* cloud_event_name(const CloudEventPayload& payload) { return kCloudEventRows[payload.index()].name.data(); }

// The handler receives a mutable reference and may move data out of the event, so the caller must
// treat the payload as used up afterwards.
void apply_cloud_event(App& app, CloudEventPayload&& payload) {
  const CloudEventRow& row = kCloudEventRows[payload.index()];
  if (row.apply) {
    row.apply(app, payload);
    return;
  }
  // Reached only for a row with a null handler. These drops have their own counter, apart from the
  // one for stale sessions.
  kit::logger("korvane_app::app")->info("cloud event {} dropped: no handler", row.name);
  ++app.account.unhandled_events_dropped;
}

void cloud_event_pump(App& app) {
  drain_channel(app.channels.event_rx, [&](CloudEvent&& ev) {
    // Compared for each event, not once per drain: if a handler changes the session, events still
    // queued are judged against the new one. Any difference drops the event, so results requested
    // under one sign-in do not reach the next.
    if (ev.session != app.account.session) {
      kit::logger("korvane_app::app")
          ->info("cloud event {} of an earlier session dropped", cloud_event_name(ev.payload));
      ++app.account.stale_events_dropped;
      // Leaves only the lambda, so this event is skipped and draining goes on with the next.
      return;
    }
    apply_cloud_event(app, std::move(ev.payload));
  });
}

}  // namespace korvane::app
