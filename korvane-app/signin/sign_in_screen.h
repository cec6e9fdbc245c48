#pragma once
// The sign-in screen: one centred card with two modes (sign in; request a reset link), a
// sign-up link and "Continue offline (read-only)". A window function over the theme, the
// form it edits, the sign-in state and the language; what the user asks for comes back as an
// AuthAction.
#include <optional>

#include "korvane-app/auth/auth_state.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::signin {

struct AuthScreenLayout {
  float card_height = 0;
  bool show_header = false;
  float top = 0;
};
// Placement for an area `available_height` high.
AuthScreenLayout auth_screen_layout(float available_height, bool forgot_mode);

// The submit rules: trims the e-mail, checks it and the password, sets the form's message
// on a validation error. None when nothing is to be sent.
std::optional<auth::AuthAction> submit_auth_form(auth::AuthForm& form, ui::Language lang);

// The message the banner shows: the form's own first, else the text of Failed.
std::optional<std::string> auth_screen_message(const auth::AuthForm& form, const auth::AuthState& state);

// Fills the main viewport with the screen; call between NewFrame and Render.
std::optional<auth::AuthAction> auth_screen(const ui::ThemeColors& theme, auth::AuthForm& form,
                                            const auth::AuthState& state, ui::Language lang);

}  // namespace korvane::signin
