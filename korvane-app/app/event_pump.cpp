#include "korvane-app/app/event_pump.h"

#include <spdlog/logger.h>

#include <array>
#include <type_traits>

#include "korvane-app/app/app.h"
#include "korvane-app/app/scripts_cloud.h"
#include "korvane-app/app/sign_in.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

namespace {

template <class T, class V>
struct KindOf;
template <class T, class... Ts>
struct KindOf<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    ((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
template <class T>
constexpr std::size_t kind_of = KindOf<T, CloudEventPayload>::value;

template <class T, void (*Handle)(App&, T&)>
void call_handler(App& app, CloudEventPayload& payload) {
  Handle(app, *std::get_if<T>(&payload));
}

template <class T, void (*Handle)(App&, T&)>
constexpr CloudEventRow handled(std::string_view name) {
  return {kind_of<T>, name, &call_handler<T, Handle>};
}
// No subsystem takes this kind yet: logged and dropped.
template <class T>
constexpr CloudEventRow unhandled(std::string_view name) {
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
    unhandled<E::AlertChannelsSyncDone>("AlertChannelsSyncDone"),
    unhandled<E::SettingsLoaded>("SettingsLoaded"),
    unhandled<E::ActiveAccountLoaded>("ActiveAccountLoaded"),
    unhandled<E::AccountBalanceLoaded>("AccountBalanceLoaded"),
    unhandled<E::ClosedTradesLoaded>("ClosedTradesLoaded"),
    unhandled<E::OpenOrdersLoaded>("OpenOrdersLoaded"),
    unhandled<E::OpenPositionsLoaded>("OpenPositionsLoaded"),
    unhandled<E::ServerIdsLoaded>("ServerIdsLoaded"),
    unhandled<E::OrderChanged>("OrderChanged"),
    unhandled<E::OrderDeleted>("OrderDeleted"),
    unhandled<E::PositionChanged>("PositionChanged"),
    unhandled<E::PositionDeleted>("PositionDeleted"),
    unhandled<E::ClosedTradeInserted>("ClosedTradeInserted"),
    unhandled<E::AccountChanged>("AccountChanged"),
    unhandled<E::OrderEventInserted>("OrderEventInserted"),
    unhandled<E::AlertChanged>("AlertChanged"),
    unhandled<E::AlertDeleted>("AlertDeleted"),
    unhandled<E::AlertFireInserted>("AlertFireInserted"),
    unhandled<E::SettingsChanged>("SettingsChanged"),
    unhandled<E::ChartTemplateChanged>("ChartTemplateChanged"),
    unhandled<E::ChartTemplateDeleted>("ChartTemplateDeleted"),
    unhandled<E::AlertsLoaded>("AlertsLoaded"),
    unhandled<E::AlertFiresLoaded>("AlertFiresLoaded"),
    unhandled<E::EconomicCalendarLoaded>("EconomicCalendarLoaded"),
    unhandled<E::OrderEventsLoaded>("OrderEventsLoaded"),
    unhandled<E::OpeningEquityLoaded>("OpeningEquityLoaded"),
    unhandled<E::RealtimeSubscribed>("RealtimeSubscribed"),
    unhandled<E::RealtimeDisconnected>("RealtimeDisconnected"),
    unhandled<E::ProfileLoaded>("ProfileLoaded"),
    unhandled<E::AdminUsersLoaded>("AdminUsersLoaded"),
    unhandled<E::AdminActivityLoaded>("AdminActivityLoaded"),
    unhandled<E::AdminAuditLogLoaded>("AdminAuditLogLoaded"),
    unhandled<E::AdminAccountCommissionsLoaded>("AdminAccountCommissionsLoaded"),
    unhandled<E::FlatCommissionsLoaded>("FlatCommissionsLoaded"),
    unhandled<E::AdminActionDone>("AdminActionDone"),
    unhandled<E::AdminAccountsLoaded>("AdminAccountsLoaded"),
    unhandled<E::MetricsSnapshotsLoaded>("MetricsSnapshotsLoaded"),
    unhandled<E::MetricsSnapshotSaveDone>("MetricsSnapshotSaveDone"),
    unhandled<E::MetricsSnapshotDeleteDone>("MetricsSnapshotDeleteDone"),
    unhandled<E::ChartTemplatesLoaded>("ChartTemplatesLoaded"),
    unhandled<E::SavedThemesLoaded>("SavedThemesLoaded"),
    handled<E::MyScriptsLoaded, on_my_scripts_loaded>("MyScriptsLoaded"),
    handled<E::PublicScriptsLoaded, on_public_scripts_loaded>("PublicScriptsLoaded"),
    handled<E::ScriptSaveDone, on_script_save_done>("ScriptSaveDone"),
    unhandled<E::VpsHealthLoaded>("VpsHealthLoaded"),
    unhandled<E::WebhookSecretsLoaded>("WebhookSecretsLoaded"),
    handled<E::AlertEventsLoaded, on_alert_events_loaded>("AlertEventsLoaded"),
    handled<E::AutoOrdersLoaded, on_auto_orders_loaded>("AutoOrdersLoaded"),
    handled<E::ScriptErrorsLoaded, on_script_errors_loaded>("ScriptErrorsLoaded"),
    unhandled<E::ScriptsImportDone>("ScriptsImportDone"),
    unhandled<E::ScriptsExportDone>("ScriptsExportDone"),
    handled<E::AccountDeleted, on_account_deleted>("AccountDeleted"),
    handled<E::AccountDeletionFailed, on_account_deletion_failed>("AccountDeletionFailed"),
});

constexpr bool rows_follow_the_variant() {
  for (std::size_t i = 0; i < kCloudEventRows.size(); ++i)
    if (kCloudEventRows[i].kind != i) return false;
  return kCloudEventRows.size() == std::variant_size_v<CloudEventPayload>;
}
static_assert(rows_follow_the_variant(), "one row per cloud event kind, in the variant's order");

}  // namespace

std::span<const CloudEventRow> cloud_event_rows() { return kCloudEventRows; }

const char* cloud_event_name(const CloudEventPayload& payload) { return kCloudEventRows[payload.index()].name.data(); }

void apply_cloud_event(App& app, CloudEventPayload&& payload) {
  const CloudEventRow& row = kCloudEventRows[payload.index()];
  if (row.apply) {
    row.apply(app, payload);
    return;
  }
  kit::logger("korvane_app::app")->info("cloud event {} dropped: no handler", row.name);
  ++app.account.unhandled_events_dropped;
}

void cloud_event_pump(App& app) {
  drain_channel(app.channels.event_rx, [&](CloudEvent&& ev) {
    if (ev.session != app.account.session) {
      kit::logger("korvane_app::app")
          ->info("cloud event {} of an earlier session dropped", cloud_event_name(ev.payload));
      ++app.account.stale_events_dropped;
      return;
    }
    apply_cloud_event(app, std::move(ev.payload));
  });
}

}  // namespace korvane::app
