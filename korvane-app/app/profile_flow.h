#pragma once
// The signed-in user's profile: its load after sign-in and once a minute, the event that
// brings it to the GUI thread, the administrator flag taken from it, and the account menu's
// sign-out that keeps the local state.
#include <chrono>
#include <optional>
#include <string_view>

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/auth/auth_client.h"
#include "korvane-app/windows/account_page/account_page.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/net/task.h"

namespace korvane::auth {
struct AuthSession;
}

namespace korvane::app {

struct App;

inline constexpr std::chrono::seconds kProfileRefreshInterval{60};

// Starts one profile load (nothing without a backend client or an access token).
void spawn_hydrate_profile(App& app, const auth::AuthSession& session);
// Every frame: a load at most once a minute while a usable session is held; the
// administrator flag follows the current profile.
void refresh_profile_periodically(App& app, std::chrono::steady_clock::time_point now);
void on_profile_loaded(App& app, cloud_event::ProfileLoaded& e);

// The display-name field's first text: "display_name" of the session user's metadata when it
// is a string, else empty.
std::string metadata_display_name(const App& app);

// The "Profile" window while its flag is set, and what its page asked for.
void show_profile_window(App& app);
// The page's requests with the values it edited, carried out.
void apply_account_page_requests(App& app, const windows::AccountPageRequests& r, ui::Language lang,
                                 const state::TimezoneMode& tz, bool email_default);
// The page's tasks: one PATCH of the profile's display name; the three deletes of a paper
// account's rows, each failure logged and the outcome reported truthfully at the end.
net::Task<void> update_display_name(auth::AuthClient client, std::string access_token, std::string user_id,
                                    std::string name);
net::Task<bool> reset_paper_account(auth::AuthClient client, std::string access_token, kit::Uuid account_id);

// The account window's pending position-mode change, taken: a PATCH of the active cloud
// account's row, or dropped with one warning when no account is known (never sent later).
void push_pending_position_mode(App& app, const std::optional<kit::Uuid>& account_id);

inline constexpr std::string_view kConsentVersion = "v1-2026-05-06";
// One acceptance record ("platform_disclaimer" or "auto_order_session") written for the
// signed-in user; nothing without a backend, a session or a user id that is a UUID. Its
// outcome is not reported.
void spawn_record_consent(App& app, std::string_view kind);

// Everything kept for the signed-in user's profile and console is dropped (sign-out).
void clear_profile_state(App& app);

}  // namespace korvane::app
