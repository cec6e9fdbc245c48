#pragma once
// The "Admin · Users" window: a view and editor of the console state that never talks to
// the backend; what its controls ask for comes back as the frame's requests.
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/admin_console/admin_console_state.h"

namespace korvane::windows {

// Shows the window (its close button clears `open`) and returns what it asked for.
AdminConsoleRequests admin_console_window(AdminConsoleState& st, bool& open, const ui::ThemeColors& theme);
// The body alone, inside a window of the caller's.
void admin_console_body(AdminConsoleState& st, const ui::ThemeColors& theme, AdminConsoleRequests& out);

// The Target column of the audit table.
std::string admin_audit_target(const auth::AdminAuditEntry& e, const std::vector<auth::UserProfile>& users);

}  // namespace korvane::windows
