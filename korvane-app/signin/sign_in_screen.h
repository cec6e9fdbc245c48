#pragma once
// The sign-in screen: one centred card with two modes (sign in; request a reset link), a
// sign-up link and "Continue offline (read-only)". A window function over the theme, the
// form it edits, the sign-in state and the language; what the user asks for comes back as an
// AuthAction.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/auth/auth_state.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::signin {

struct AuthScreenLayout {
  float card_height = 0;
  bool show_header = false;
  float top = 0;
};
// Placement for an area `available_height` high; the card grows by `message_height` when a
// message banner (and its spacing) needs more room than the card keeps for it.
AuthScreenLayout auth_screen_layout(float available_height, bool forgot_mode, float message_height = 0);

// The banner's text for a message: a transport or server failure becomes a short reason a
// user can act on (the full text is in the log); any other message is shown as it is,
// translated where the catalogue has it.
std::string auth_banner_text(std::string_view message, ui::Language lang);

// Where the last frame put the card and what is around it (screen coordinates).
struct AuthScreenGeometry {
  ImVec2 card_min, card_max;
  float content_bottom = 0;  // below the last line inside the card
  float offline_top = 0;     // "Continue offline" under the card
  float banner_height = 0;   // 0: no banner
};

// The submit rules: trims the e-mail, checks it and the password, sets the form's message
// on a validation error. None when nothing is to be sent.
std::optional<auth::AuthAction> submit_auth_form(auth::AuthForm& form, ui::Language lang);

// The message the banner shows: the form's own first, else the text of Failed.
std::optional<std::string> auth_screen_message(const auth::AuthForm& form, const auth::AuthState& state);

// Fills the main viewport with the screen; call between NewFrame and Render.
std::optional<auth::AuthAction> auth_screen(const ui::ThemeColors& theme, auth::AuthForm& form,
                                            const auth::AuthState& state, ui::Language lang,
                                            AuthScreenGeometry* geometry = nullptr);

}  // namespace korvane::signin
