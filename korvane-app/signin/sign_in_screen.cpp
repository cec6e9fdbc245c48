/*
 * Draws the sign-in card once per frame and turns clicks into an optional AuthAction for the
 * caller to carry out. A frame picks the message first, measures its banner, derives the layout
 * from that height, and then walks y downwards through header, card and offline link. The form is
 * the shared state: fields edit it in place, the submit step writes validation errors into it, and
 * the mode link flips it. As the message is read before the button is handled, a new validation
 * error shows from the next frame on.
 */
#include "korvane-app/signin/sign_in_screen.h"

#include <imgui.h>

#include <algorithm>

#include "korvane-app/signin/form_widgets.h"
#include "korvane-app/ui/icons.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::signin {
namespace {

constexpr float kCardWidth = 420.0f;
constexpr float kPadX = 32.0f;
constexpr float kPadY = 28.0f;

std::string_view t(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

// Text keys of the screen.
enum : std::uint16_t {
  kSignIn = 0, kSignUp = 1, kWelcomeBack = 2, kSignInSubtitle = 3, kResetTitle = 6, kResetSubtitle = 7,
  kEmail = 8, kEmailHint = 9, kPassword = 10, kPasswordHint = 11, kSendResetLink = 17, kForgotPassword = 18,
  kBackToSignIn = 19, kContinueOffline = 21, kInvalidEmail = 22, kEmptyPassword = 23, kWorking = 26,
  kNoAccount = 34, kServerUnreachable = 2000, kSecureConnectionFailed = 2001, kServerTimedOut = 2002,
  kServerError = 2003,
};

// Measures with the same font, size and spacing as it draws; any difference would shift the text
// off centre_x.
void centred_text(ImDrawList* dl, ui::FontFamily family, float size, float centre_x, float y, Color c,
                  std::string_view text, float spacing = 0.0f) {
  const ImVec2 ts = text_size(family, size, text, spacing);
  draw_text(dl, family, size, ImVec2(centre_x - ts.x * 0.5f, y), c, text, spacing);
}

// Returns the raw click even while pending, so the caller has to ignore it then; here only the
// colours and the missing glyph show the busy state.
bool primary_button(const ui::ThemeColors& theme, std::string_view label, bool pending, float width) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##primary", ImVec2(width, 46.0f));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 max(min.x + width, min.y + 46.0f);
  const Color fill = pending ? theme.bg3 : hovered ? theme.accent : theme.text0;
  const Color ink = pending ? theme.text2 : theme.bg0;
  dl->AddRectFilled(min, max, im(fill), 10.0f);
  const ImVec2 ls = text_size(ui::FontFamily::Proportional, 14.0f, label);
  // The 8 px gap and the 15 px glyph count as part of the centred block. With a width of 356 and a
  // label 60 wide, the label starts at (356 - 60 - 23) / 2 = 136.5 and the glyph ends at 219.5,
  // which leaves 136.5 on the right too.
  const float glyph_w = pending ? 0.0f : 8.0f + 15.0f;
  const float x = (min.x + max.x - ls.x - glyph_w) * 0.5f;
  const float cy = (min.y + max.y) * 0.5f;
  draw_text(dl, ui::FontFamily::Proportional, 14.0f, ImVec2(x, cy - ls.y * 0.5f), ink, label);
  if (!pending)
    draw_glyph(dl, ImVec2(x + ls.x + 8.0f, cy - 7.5f), ImVec2(x + ls.x + 23.0f, cy + 7.5f), 0xE06C, 15.0f, ink);
  return clicked;
}

}  // namespace

// In sign-in mode without a message, h = 800 gives a 372 px card, shows the header because 800 >=
// 592, and sets top to (800 - 372 - 120) / 2 = 154. At h = 500 the header is dropped and top is
// (500 - 372 - 40) / 2 = 44.
AuthScreenLayout auth_screen_layout(float h, bool forgot_mode, float message_height) {
  AuthScreenLayout l;
  l.card_height = (forgot_mode ? 308.0f : 372.0f) + std::max(message_height, 0.0f);
  l.show_header = h >= 220.0f + l.card_height;
  const float r = l.show_header ? 120.0f : 40.0f;
  // In a short window the centred offset turns small or negative, so at least 24 px stay above: h
  // = 400 gives -6, raised to 24.
  l.top = std::max((h - l.card_height - r) * 0.5f, 24.0f);
  return l;
}

// Clears the previous error first, so a retry that passes leaves no stale text behind.
std::optional<auth::AuthAction> submit_auth_form(auth::AuthForm& form, ui::Language lang) {
  form.message.reset();
  std::string email(kit::trim(form.email));
  // Tests a trimmed copy while the field keeps what was typed. Only the presence of an '@' counts:
  // " a@b " goes out as "a@b", and "ab" stops here.
  if (email.find('@') == std::string::npos) {
    form.message = std::string(t(kInvalidEmail, lang));
    return std::nullopt;
  }
  // A reset needs no password, so this has to come before the password check.
  if (form.forgot_mode) return auth::auth_action::SendResetLink{std::move(email)};
  if (form.password.empty()) {
    form.message = std::string(t(kEmptyPassword, lang));
    return std::nullopt;
  }
  // The password goes out exactly as typed, spaces included, and is copied so that the form keeps
  // it.
  return auth::auth_action::SignIn{std::move(email), form.password};
}

std::optional<std::string> auth_screen_message(const auth::AuthForm& form, const auth::AuthState& state) {
  if (form.message) return form.message;
  if (auto* f = std::get_if<auth::auth_state::Failed>(&state)) return f->message;
  return std::nullopt;
}

std::string auth_banner_text(std::string_view message, ui::Language lang) {
  constexpr std::string_view kNetwork = "network error: ", kServer = "server returned an error: ";
  if (message.starts_with(kNetwork)) {
    // The HTTP client's texts: "<kind> for url (...): <detail>".
    const std::string_view detail = message.substr(kNetwork.size());
    // Only the start of the detail is matched. "network error: operation timed out ..." gives the
    // time-out text, and whatever is neither that nor a TLS error counts as an unreachable server.
    const std::uint16_t key = detail.starts_with("tls error")             ? kSecureConnectionFailed
                              : detail.starts_with("operation timed out") ? kServerTimedOut
                                                                          : kServerUnreachable;
    return std::string(t(key, lang));
  }
  if (message.starts_with(kServer)) {
    // The backend's own message when it is a short sentence; a raw reply ("HTTP 502 - ...")
    // or a long text means nothing to a user.
    const std::string_view own = message.substr(kServer.size());
    // The limit counts bytes, not characters: 80 still pass, 81 get the general text. An empty
    // remainder gets it too, as the banner would otherwise be blank.
    if (own.empty() || own.starts_with("HTTP ") || own.size() > 80) return std::string(t(kServerError, lang));
    return std::string(own);
  }
  return std::string(ui::tr_text(message, lang));
}

std::optional<auth::AuthAction> auth_screen(const ui::ThemeColors& theme, auth::AuthForm& form,
                                            const auth::AuthState& state, ui::Language lang,
                                            AuthScreenGeometry* geometry) {
  std::optional<auth::AuthAction> action;
  begin_full_window("##sign_in_screen", theme.bg0, ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float inner_w = kCardWidth - 2.0f * kPadX;
  const std::optional<std::string> message = auth_screen_message(form, state);
  const std::string banner = message ? auth_banner_text(*message, lang) : std::string();
  // The layout needs this height before anything is drawn. It has to come from the same text and
  // width that form_message_banner gets below, or the space kept would not fit the banner.
  const float banner_h = message ? form_message_banner_height(banner, inner_w) : 0.0f;
  const AuthScreenLayout layout = auth_screen_layout(avail.y, form.forgot_mode, message ? 12.0f + banner_h : 0.0f);
  const float cx = origin.x + avail.x * 0.5f;
  float y = origin.y + layout.top;

  if (layout.show_header) {
    ImGui::SetCursorScreenPos(ImVec2(cx - 28.0f, y));
    ui::paint_logo_mark(56.0f, theme.bg1, theme.border1, theme.text0, theme.accent);
    y += 56.0f + 14.0f;
    centred_text(dl, ui::FontFamily::Proportional, 20.0f, cx, y, theme.text0, "KORVANE", 2.0f);
    y += 20.0f + 4.0f;
    centred_text(dl, ui::FontFamily::Proportional, 9.5f, cx, y, theme.text2, "TERMINAL", 6.0f);
    y += 9.5f + 28.0f;
  }

  // The card, drawn under its content once the content's height is known: it grows with the
  // content and never lets the last line touch its border.
  ImDrawListSplitter layers;
  // Channel 1 takes the content and channel 0 the card. Merge puts channel 0 first, so the card
  // ends up behind the text although it is filled in later.
  layers.Split(dl, 2);
  layers.SetCurrentChannel(dl, 1);
  const ImVec2 card_min(cx - kCardWidth * 0.5f, y);
  const float x0 = card_min.x + kPadX;
  y = card_min.y + kPadY;
  draw_text(dl, ui::FontFamily::Proportional, 22.0f, ImVec2(x0, y), theme.text0,
            t(form.forgot_mode ? kResetTitle : kWelcomeBack, lang));
  y += 22.0f + 4.0f;
  draw_text(dl, ui::FontFamily::Proportional, 12.5f, ImVec2(x0, y), theme.text2,
            t(form.forgot_mode ? kResetSubtitle : kSignInSubtitle, lang));
  y += 12.5f + 22.0f;

  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  const FieldResponse email = form_text_field(
      theme, FormFieldSpec{"login_email", t(kEmail, lang), 0xE214, &form.email, t(kEmailHint, lang), nullptr, inner_w, false});
  // The field leaves the ImGui cursor below itself; reading it back lets the card follow the
  // field's real height.
  y = ImGui::GetCursorScreenPos().y + 14.0f;
  if (!form.forgot_mode) {
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    form_text_field(theme, FormFieldSpec{"login_password", t(kPassword, lang), 0xE2FA, &form.password,
                                         t(kPasswordHint, lang), &form.show_password, inner_w, true});
    y = ImGui::GetCursorScreenPos().y + 14.0f;
  }
  y += 4.0f;
  const bool pending = auth::is_pending(state);
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  const std::string_view label = pending ? t(kWorking, lang) : t(form.forgot_mode ? kSendResetLink : kSignIn, lang);
  const bool clicked = primary_button(theme, label, pending, inner_w);
  y += 46.0f;
  // Enter in the e-mail field counts as a click on the button. Both are ignored while a request is
  // pending, so no second one starts from here.
  if ((clicked || email.enter_pressed) && !pending) action = submit_auth_form(form, lang);

  // Uses the message from the start of the frame even if the submit above has just changed the
  // form's, so that the banner drawn matches the measured banner_h.
  if (message) {
    y += 12.0f;
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    form_message_banner(theme, false, banner, inner_w);
    y += banner_h;
  }
  y += 14.0f;
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  if (text_link_button(theme.accent, t(form.forgot_mode ? kBackToSignIn : kForgotPassword, lang))) {
    // For this one frame the fields above belong to the old mode, while the sign-up row below
    // already follows the new one. The message is dropped because it belonged to the mode being
    // left.
    form.forgot_mode = !form.forgot_mode;
    form.message.reset();
  }
  y += 11.5f + 8.0f;
  if (!form.forgot_mode) {
    const std::string_view lead = t(kNoAccount, lang), link = t(kSignUp, lang);
    const float lead_w = text_size(ui::FontFamily::Proportional, 11.5f, lead).x;
    // Places the row as if it were 220 px wide in every language: with inner_w at 356 it starts 68
    // px in.
    const float lead_space = std::max(inner_w - 220.0f, 0.0f) * 0.5f;
    draw_text(dl, ui::FontFamily::Proportional, 11.5f, ImVec2(x0 + lead_space, y), theme.text2, lead);
    ImGui::SetCursorScreenPos(ImVec2(x0 + lead_space + lead_w + 6.0f, y));
    if (text_link_button(theme.accent, link)) action = auth::auth_action::OpenSignUp{};
    y += 11.5f;
  }
  const float content_bottom = y;
  // The layout height is a minimum. Longer content pushes the bottom edge down, so kPadY stays
  // free under the last line.
  const ImVec2 card_max(cx + kCardWidth * 0.5f, std::max(card_min.y + layout.card_height, content_bottom + kPadY));
  layers.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(card_min, card_max, im(theme.bg1), 10.0f);
  dl->AddRect(card_min, card_max, im(theme.border1), 10.0f, 0, 1.0f);
  layers.Merge(dl);

  // Below the card: the one-click way into the terminal without an account.
  const std::string_view offline = t(kContinueOffline, lang);
  const float offline_w = text_size(ui::FontFamily::Proportional, 11.5f, offline).x;
  const float offline_top = card_max.y + 18.0f;
  ImGui::SetCursorScreenPos(ImVec2(cx - offline_w * 0.5f, offline_top));
  // The link is called before pending is tested, so it stays visible during a request and only its
  // click is ignored. Coming last, it replaces an action set earlier in the frame.
  if (text_link_button(theme.text1, offline) && !pending) action = auth::auth_action::ContinueOffline{};
  if (geometry) *geometry = AuthScreenGeometry{card_min, card_max, content_bottom, offline_top, banner_h};

  end_full_window();
  return action;
}

}  // namespace korvane::signin
