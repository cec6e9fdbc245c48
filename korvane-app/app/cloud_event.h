#pragma once
// The background-event channel's message: every cloud, account and realtime task reports
// one CloudEvent. Each event carries the session tag it was started under so the pump can
// drop results that belong to a session that is no longer current.
//
// Payloads whose record type has no module in the program yet travel as their JSON record
// (`Record`); the module that owns the record decodes it in its handler.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-app/alerts/economic_calendar.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::app {

using Record = kit::JsonValue;
using RecordList = std::vector<kit::JsonValue>;

namespace cloud_event {

struct SignInDone {
  Record session;
};
struct PasswordResetSent {};
struct SessionRefreshed {
  Record session;
  bool outside_loop = false;  // a call refreshed it: the refresh loop restarts from it
};
struct SessionExpired {};
struct TaskFailed {
  std::string message;
};
struct AlertChannelsSyncDone {
  kit::Uuid alert_id;
  std::variant<std::uint32_t, std::string> outcome;  // routed channel count, or the error text
};
struct SettingsLoaded {
  Record snapshot;                   // the row; null when the user has none yet
  std::optional<std::string> error;  // the read failed: nothing is applied, it is retried
};
struct ActiveAccountLoaded {
  kit::Uuid account_id;
};
struct AccountBalanceLoaded {
  double balance = 0;
  double initial_balance = 0;
  double taker_rate = 0;
  double maker_rate = 0;
  double leverage = 0;
  bool hedged = false;
  std::optional<kit::Uuid> account_id;  // the account the load was started for
};
struct ClosedTradesLoaded {
  std::vector<trading::ClosedTrade> trades;
  // The account the load was started for; a failed load keeps what is held locally.
  std::optional<kit::Uuid> account_id;
  bool failed = false;
};
struct OpenOrdersLoaded {
  std::vector<trading::SimOrder> orders;
  // The account the load was started for; a failed load keeps what is held locally.
  std::optional<kit::Uuid> account_id;
  bool failed = false;
};
struct OpenPositionsLoaded {
  std::vector<trading::SimPosition> positions;
  // The account the load was started for; a failed load keeps what is held locally.
  std::optional<kit::Uuid> account_id;
  bool failed = false;
};
struct ServerIdsLoaded {
  std::optional<std::vector<kit::Uuid>> order_ids;
  std::optional<std::vector<kit::Uuid>> position_ids;
  std::optional<kit::Uuid> account_id;  // the account the reconcile was started for
};
struct OrderChanged {
  Record row;
};
struct OrderDeleted {
  kit::Uuid id;
};
struct PositionChanged {
  Record row;
};
struct PositionDeleted {
  kit::Uuid id;
};
struct ClosedTradeInserted {
  Record row;
};
struct AccountChanged {
  Record row;
};
struct OrderEventInserted {
  Record row;
};
struct AlertChanged {
  Record row;
};
struct AlertDeleted {
  kit::Uuid id;
};
struct AlertFireInserted {
  Record row;
};
struct SettingsChanged {
  Record row;
};
struct ChartTemplateChanged {
  Record row;
};
struct ChartTemplateDeleted {
  kit::Uuid id;
};
struct AlertsLoaded {
  std::vector<alerts::AlertRecord> alerts;
  std::vector<std::vector<kit::Uuid>> channel_ids;  // per alert, same order
  std::optional<std::string> error;                 // the load failed: the list stays as it was
};
struct AlertFiresLoaded {
  std::vector<alerts::FiredAlert> fires;
  std::optional<std::string> error;  // the load failed: the fire history stays as it was
};
struct EconomicCalendarLoaded {
  std::vector<alerts::economic_calendar::CalendarEvent> events;
  std::optional<std::string> error;  // the load failed: shown, never taken for "no events"
};
struct OrderEventsLoaded {
  std::vector<trading::OrderEvent> events;
  std::optional<std::string> error;
  std::optional<kit::Uuid> account_id;  // the account the load was started for
};
struct OpeningEquityLoaded {
  std::optional<double> equity;
  std::optional<kit::Uuid> account_id;  // the account the load was started for
};
struct RealtimeSubscribed {};
struct RealtimeDisconnected {
  std::string reason;  // why the channel was lost; empty when it was stopped
};
struct ProfileLoaded {
  Record profile;
};
struct AdminUsersLoaded {
  RecordList profiles;
  std::vector<std::string> refused;  // rows left out, each named with why
  std::optional<std::string> error;  // the list failed: the rows shown stay
};
struct AdminActivityLoaded {
  RecordList activity;
};
struct AdminAuditLogLoaded {
  RecordList entries;
};
struct AdminAccountCommissionsLoaded {
  RecordList rows;
};
struct FlatCommissionsLoaded {
  std::map<std::string, trading::FlatFee, std::less<>> by_asset_class;
  std::optional<kit::Uuid> account_id;  // the account the load was started for
};
struct AdminActionDone {};
struct AdminAccountsLoaded {
  RecordList accounts;
  std::vector<std::string> refused;
  std::optional<std::string> error;
};
struct MetricsSnapshotsLoaded {
  RecordList snapshots;
};
struct MetricsSnapshotSaveDone {
  Record snapshot;
};
struct MetricsSnapshotDeleteDone {
  kit::Uuid id;
};
struct ChartTemplatesLoaded {
  RecordList templates;              // {"id", "name", "payload"} per template, in the backend's name order
  std::optional<std::string> error;  // the load failed: the list stays
};
struct SavedThemesLoaded {
  RecordList themes;                 // {"id", "name", "payload"} per theme, newest first
  std::optional<std::string> error;  // the load failed: the local list and cache stay
};
struct MyScriptsLoaded {
  RecordList scripts;  // without their sources
  std::string kind;
  std::vector<std::string> refused;  // rows left out, each named with why
  std::optional<std::string> error;  // the list failed: the rows shown stay
};
struct PublicScriptsLoaded {
  RecordList scripts;  // without their sources
  std::string kind;
  std::vector<std::string> refused;
  std::optional<std::string> error;  // the list failed: the rows shown stay
};
struct ScriptSaveDone {
  std::string kind;
  kit::Uuid id;
  bool adopt = true;  // an editor with no id takes it (not for forks)
};
struct VpsHealthLoaded {
  RecordList rows;
};
struct WebhookSecretsLoaded {
  RecordList rows;
};
struct AlertEventsLoaded {
  RecordList rows;
};
struct AutoOrdersLoaded {
  RecordList rows;
};
struct ScriptErrorsLoaded {
  RecordList rows;
};
// One of the user's scripts read by id with its source, for what asked for it (the Scripts
// window's `SourceUse`); the error names the script and why it could not be read.
struct ScriptSourceLoaded {
  std::string kind;
  std::uint8_t use = 0;
  std::string id;
  std::optional<Record> script;
  std::string error;
};
struct ScriptsImportDone {
  std::uint64_t imported = 0;
  std::uint64_t total = 0;
};
struct ScriptsExportDone {
  std::string path;
  std::vector<std::string> refused;  // scripts left out of the bundle, each named with why
};
struct AccountDeleted {};
struct AccountDeletionFailed {
  std::string message;
};
// One alert operation reached the backend (no error) or did not (the failure text).
struct AlertOpDone {
  kit::Uuid alert_id;
  std::optional<std::string> error;
};
// "Export my data" ended: the file written, or why nothing was written.
struct UserDataExportDone {
  std::string path;
  std::optional<std::string> error;
};

}  // namespace cloud_event

// Declaration order is the kind order.
using CloudEventVariant = std::variant<
    cloud_event::SignInDone, cloud_event::PasswordResetSent, cloud_event::SessionRefreshed, cloud_event::SessionExpired,
    cloud_event::TaskFailed, cloud_event::AlertChannelsSyncDone, cloud_event::SettingsLoaded,
    cloud_event::ActiveAccountLoaded, cloud_event::AccountBalanceLoaded, cloud_event::ClosedTradesLoaded,
    cloud_event::OpenOrdersLoaded, cloud_event::OpenPositionsLoaded, cloud_event::ServerIdsLoaded,
    cloud_event::OrderChanged, cloud_event::OrderDeleted, cloud_event::PositionChanged, cloud_event::PositionDeleted,
    cloud_event::ClosedTradeInserted, cloud_event::AccountChanged, cloud_event::OrderEventInserted,
    cloud_event::AlertChanged, cloud_event::AlertDeleted, cloud_event::AlertFireInserted, cloud_event::SettingsChanged,
    cloud_event::ChartTemplateChanged, cloud_event::ChartTemplateDeleted, cloud_event::AlertsLoaded,
    cloud_event::AlertFiresLoaded, cloud_event::EconomicCalendarLoaded, cloud_event::OrderEventsLoaded,
    cloud_event::OpeningEquityLoaded, cloud_event::RealtimeSubscribed, cloud_event::RealtimeDisconnected,
    cloud_event::ProfileLoaded, cloud_event::AdminUsersLoaded, cloud_event::AdminActivityLoaded,
    cloud_event::AdminAuditLogLoaded, cloud_event::AdminAccountCommissionsLoaded, cloud_event::FlatCommissionsLoaded,
    cloud_event::AdminActionDone, cloud_event::AdminAccountsLoaded, cloud_event::MetricsSnapshotsLoaded,
    cloud_event::MetricsSnapshotSaveDone, cloud_event::MetricsSnapshotDeleteDone, cloud_event::ChartTemplatesLoaded,
    cloud_event::SavedThemesLoaded, cloud_event::MyScriptsLoaded, cloud_event::PublicScriptsLoaded,
    cloud_event::ScriptSaveDone, cloud_event::ScriptSourceLoaded, cloud_event::VpsHealthLoaded,
    cloud_event::WebhookSecretsLoaded, cloud_event::AlertEventsLoaded, cloud_event::AutoOrdersLoaded,
    cloud_event::ScriptErrorsLoaded, cloud_event::ScriptsImportDone, cloud_event::ScriptsExportDone,
    cloud_event::AccountDeleted, cloud_event::AccountDeletionFailed, cloud_event::AlertOpDone,
    cloud_event::UserDataExportDone>;

// A class over the variant (std::visit and std::get take it as one) so that its copy, move and
// destruction, each a switch over all kinds, are compiled once in event_pump.cpp instead of in
// every source that sends an event.
struct CloudEventPayload : CloudEventVariant {
  using CloudEventVariant::CloudEventVariant;
  CloudEventPayload() = default;
  CloudEventPayload(const CloudEventPayload&);
  CloudEventPayload(CloudEventPayload&&) noexcept;
  CloudEventPayload& operator=(const CloudEventPayload&);
  CloudEventPayload& operator=(CloudEventPayload&&) noexcept;
  ~CloudEventPayload();
};

// The session generation a task was started under; the account record bumps it whenever the
// signed-in user changes (sign-in, sign-out, expiry).
using SessionTag = std::uint64_t;

struct CloudEvent {
  SessionTag session = 0;
  CloudEventPayload payload;
};

// The variant's name, for log lines ("SignInDone").
const char* cloud_event_name(const CloudEventPayload& payload);

}  // namespace korvane::app
