#pragma once
// The administration console's side of the application: the two background loads, the five
// administrative actions, the handlers of their events, and the window drawn each frame.
// The backend checks every request itself; the console only asks.
#include <optional>
#include <string>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/windows/admin_console/admin_console_state.h"

namespace korvane::app {

struct App;

// The account menu's "Admin · Users…": opens the window and loads the lists.
void open_admin_console(App& app);
void spawn_admin_console_load(App& app);
void spawn_admin_list_accounts(App& app);

void admin_set_role(App& app, const kit::Uuid& user, std::string role);
void admin_force_signout(App& app, const kit::Uuid& user);
void admin_set_suspended_action(App& app, const kit::Uuid& user, bool suspended, std::optional<std::string> reason);
void admin_set_broker_terms(App& app, const windows::BrokerTermsSave& save);
void admin_set_account_commission(App& app, const windows::AccountCommissionSave& save);

// Carries out one frame's requests in their fixed order.
void apply_admin_console_requests(App& app, const windows::AdminConsoleRequests& r);
// The window, while open; its requests carried out after it.
void show_admin_console(App& app);

void on_admin_users_loaded(App& app, cloud_event::AdminUsersLoaded& e);
void on_admin_activity_loaded(App& app, cloud_event::AdminActivityLoaded& e);
void on_admin_audit_loaded(App& app, cloud_event::AdminAuditLogLoaded& e);
void on_admin_commissions_loaded(App& app, cloud_event::AdminAccountCommissionsLoaded& e);
void on_admin_accounts_loaded(App& app, cloud_event::AdminAccountsLoaded& e);
void on_admin_action_done(App& app, cloud_event::AdminActionDone& e);

}  // namespace korvane::app
