#include "korvane-app/app/event_pump.h"

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {

const char* cloud_event_name(const CloudEventPayload& payload) {
  static constexpr const char* kNames[] = {
      "SignInDone", "PasswordResetSent", "SessionRefreshed", "SessionExpired", "TaskFailed",
      "AlertChannelsSyncDone", "SettingsLoaded", "ActiveAccountLoaded", "AccountBalanceLoaded",
      "ClosedTradesLoaded", "OpenOrdersLoaded", "OpenPositionsLoaded", "ServerIdsLoaded", "OrderChanged",
      "OrderDeleted", "PositionChanged", "PositionDeleted", "ClosedTradeInserted", "AccountChanged",
      "OrderEventInserted", "AlertChanged", "AlertDeleted", "AlertFireInserted", "SettingsChanged",
      "ChartTemplateChanged", "ChartTemplateDeleted", "AlertsLoaded", "AlertFiresLoaded",
      "EconomicCalendarLoaded", "OrderEventsLoaded", "OpeningEquityLoaded", "RealtimeSubscribed",
      "RealtimeDisconnected", "ProfileLoaded", "AdminUsersLoaded", "AdminActivityLoaded", "AdminAuditLogLoaded",
      "AdminAccountCommissionsLoaded", "FlatCommissionsLoaded", "AdminActionDone", "AdminAccountsLoaded",
      "MetricsSnapshotsLoaded", "MetricsSnapshotSaveDone", "MetricsSnapshotDeleteDone", "ChartTemplatesLoaded",
      "SavedThemesLoaded", "MyScriptsLoaded", "PublicScriptsLoaded", "ScriptSaveDone", "VpsHealthLoaded",
      "WebhookSecretsLoaded", "AlertEventsLoaded", "AutoOrdersLoaded", "ScriptErrorsLoaded", "ScriptsImportDone",
      "ScriptsExportDone"};
  static_assert(std::size(kNames) == std::variant_size_v<CloudEventPayload>);
  return kNames[payload.index()];
}

void apply_cloud_event(App& app, CloudEventPayload&& payload) {
  // No kind has a handler in the program yet: the sessions, settings, account, realtime,
  // alert, administration, metrics and scripts modules each take theirs over here.
  kit::logger("korvane_app::app")->info("cloud event {} dropped: no handler", cloud_event_name(payload));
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
