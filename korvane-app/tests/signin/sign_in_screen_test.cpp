/*
 * Checks the sign-in form first through plain functions (layout, submission, the message shown,
 * field sizes, banner text) and then as whole frames drawn without a display. The frame fixture
 * keeps the form and the sign-in state between frames, so a test can type in one frame and submit
 * in a later one. Its helpers return the action the screen gave, or nothing. Clicks land on fixed
 * points worked out from the layout, which must change together with it.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/signin/form_widgets.h"
#include "korvane-app/signin/sign_in_screen.h"
#include "testing/gui/headless_gui.h"

namespace korvane::signin {
namespace {

using auth::AuthForm;
using auth::AuthState;
namespace act = auth::auth_action;

// Without the header, the expected top is half the height left after the card and 40 more, but at
// least 24: (590 - 372 - 40) / 2 = 89, while a height of 400 would give -6 and gets 24. The header
// takes another 80: (600 - 372 - 120) / 2 = 54. The reset form's card is shorter, so it still has
// its header at 528 and loses it at 527.
TEST(SignInLayout, HeaderAndTopSpaceFollowTheHeight) {
  struct Case {
    float h;
    bool forgot;
    bool header;
    float top;
  } cases[] = {
      {600, false, true, 54}, {590, false, false, 89}, {400, false, false, 24},
      {528, true, true, 50},  {527, true, false, 89.5f}, {300, true, false, 24},
  };
  for (const auto& c : cases) {
    const AuthScreenLayout l = auth_screen_layout(c.h, c.forgot);
    EXPECT_EQ(l.show_header, c.header) << c.h;
    EXPECT_FLOAT_EQ(l.top, c.top) << c.h;
    EXPECT_FLOAT_EQ(l.card_height, c.forgot ? 308.0f : 372.0f);
  }
}

TEST(SignInSubmit, ValidationAndWhatIsSent) {
  AuthForm f;
  f.email = "  a@x.io \t";
  // Spaces may belong to a password, so it is neither trimmed nor taken for empty; only the email
  // loses its outer blanks.
  f.password = "  ";
  auto a = submit_auth_form(f, ui::Language::English);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<act::SignIn>(*a).email, "a@x.io");
  EXPECT_EQ(std::get<act::SignIn>(*a).password, "  ");  // as typed
  EXPECT_FALSE(f.message);

  f.email = "no-at-sign";
  EXPECT_FALSE(submit_auth_form(f, ui::Language::English));
  EXPECT_EQ(f.message, std::optional<std::string>("Enter a valid email address."));

  // A lone "@" gets past the email check, so the complaint that follows is about the password. The
  // email is checked first.
  f.email = "@";
  f.password.clear();
  EXPECT_FALSE(submit_auth_form(f, ui::Language::English));
  EXPECT_EQ(f.message, std::optional<std::string>("Enter your password."));

  f.password = "x";
  EXPECT_EQ(std::get<act::SignIn>(*submit_auth_form(f, ui::Language::English)).password, "x");

  // Asking for a reset link needs no password, and the address is trimmed as for signing in.
  f.forgot_mode = true;
  f.password.clear();
  f.email = " b@y.io ";
  a = submit_auth_form(f, ui::Language::English);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<act::SendResetLink>(*a).email, "b@y.io");
}

TEST(SignInSubmit, TheFormsOwnMessageComesFirst) {
  AuthForm f;
  AuthState failed = auth::auth_state::Failed{"Incorrect email or password."};
  EXPECT_EQ(auth_screen_message(f, failed), std::optional<std::string>("Incorrect email or password."));
  f.message = "Reset link sent \u2014 check your inbox.";
  EXPECT_EQ(auth_screen_message(f, failed), f.message);
  // With the form's own message gone, a state that is not a failure leaves nothing to show.
  f.message.reset();
  EXPECT_FALSE(auth_screen_message(f, AuthState{auth::auth_state::SignedOut{}}));
}

TEST(FormWidgets, FieldGeometryAndFill) {
  EXPECT_FLOAT_EQ(field_entry_width(300, false), 256);
  EXPECT_FLOAT_EQ(field_entry_width(300, true), 220);
  // Red drops by 8 to 2, while green and blue stop at 0 instead of wrapping round; alpha is kept.
  EXPECT_EQ(unfocused_field_fill(kit::Color{10, 6, 5, 255}), (kit::Color{2, 0, 0, 255}));
}

// The screen in a 1600 x 900 window: header shown, card from y 335.5 to 707.5.
class SignInScreenFrames : public ::testing::Test {
 protected:
  std::optional<auth::AuthAction> frame() {
    std::optional<auth::AuthAction> out;
    gui_.run_frame([&] { out = auth_screen(theme_, form_, state_, ui::Language::English); });
    return out;
  }
  // Enter held for one frame and let go in the next; the action of either frame.
  std::optional<auth::AuthAction> enter() {
    gui_.key(ImGuiKey_Enter, true);
    auto a = frame();
    gui_.key(ImGuiKey_Enter, false);
    auto b = frame();
    return a ? a : b;
  }
  std::optional<auth::AuthAction> click(ImVec2 at) {
    std::optional<auth::AuthAction> out;
    gui_.click(at, [&] {
      // A click can take more than one frame, so only a frame that gives an action writes `out`;
      // an empty one after it must not wipe the result.
      if (auto a = auth_screen(theme_, form_, state_, ui::Language::English)) out = a;
    });
    return out;
  }

  // The top space for a height of 900 is (900 - 372 - 120) / 2 = 204, and the header part above
  // the card adds 131.5.
  static constexpr float kCardTop = 204.0f + 131.5f;
  // Each point builds on the one before, so a changed row height moves all those below it. The y
  // values come to 463.5 for the email box, 539 for the password box, 602 for the button and 731.5
  // for the offline link.
  inline static const ImVec2 kEmailBox{800, kCardTop + 28 + 22 + 4 + 12.5f + 22 + 17.5f + 22};
  inline static const ImVec2 kPasswordBox{700, kEmailBox.y + 22 + 14 + 17.5f + 22};
  inline static const ImVec2 kButton{800, kPasswordBox.y + 22 + 14 + 4 + 23};
  inline static const ImVec2 kOffline{800, kCardTop + 372 + 18 + 6};

  testing::HeadlessGui gui_{ImVec2(1600, 900)};
  ui::ThemeColors theme_ = ui::default_theme();
  AuthForm form_;
  AuthState state_ = auth::auth_state::SignedOut{};
};

TEST_F(SignInScreenFrames, ContinueOfflineIsOneClick) {
  frame();
  auto a = click(kOffline);
  ASSERT_TRUE(a);
  EXPECT_TRUE(std::holds_alternative<act::ContinueOffline>(*a));
}

TEST_F(SignInScreenFrames, EnterSubmitsFromTheEmailFieldOnly) {
  frame();
  click(kEmailBox);
  frame();  // the entry takes the focus
  gui_.type_text("a@x.io");
  frame();
  // No action comes back, but the message checked below shows that Enter did reach the submission
  // and was turned down there.
  EXPECT_FALSE(enter());  // no password yet
  EXPECT_EQ(form_.email, "a@x.io");
  EXPECT_EQ(form_.message, std::optional<std::string>("Enter your password."));

  click(kPasswordBox);
  frame();
  gui_.type_text("pw");
  frame();
  // Both fields are filled by now, so a submission here would have given an action.
  EXPECT_FALSE(enter());  // Enter in the password field does not submit
  EXPECT_EQ(form_.password, "pw");

  auto a = click(kButton);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<act::SignIn>(*a).email, "a@x.io");
  EXPECT_EQ(std::get<act::SignIn>(*a).password, "pw");
  EXPECT_FALSE(form_.message);
}

// Transport errors and bare HTTP failures are replaced by a short reason, which keeps addresses
// and HTML out of the banner. A readable sentence from the server loses only its prefix, and a
// message that fits no pattern is shown unchanged.
TEST(SignInBanner, FailuresBecomeShortReasons) {
  const auto en = ui::Language::English;
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"network error: tls error for url (https://db.example/auth/v1/token?grant_type=password): SSL certificate "
       "problem: unable to get local issuer certificate",
       "Couldn't set up a secure connection to the sign-in server. Check the system's certificates."},
      {"network error: operation timed out for url (https://db.example/auth/v1/token): Operation timed out after "
       "15000 milliseconds",
       "The sign-in server did not answer in time. Try again."},
      {"network error: dns error for url (https://db.example/auth/v1/token): Could not resolve host: db.example",
       "Can't reach the sign-in server. Check your internet connection."},
      {"server returned an error: HTTP 502 \u2014 <html><body>Bad Gateway</body></html>",
       "The sign-in server reported an error. Try again later."},
      {"server returned an error: Email rate limit exceeded", "Email rate limit exceeded"},
      {"Incorrect email or password.", "Incorrect email or password."},
  };
  for (const auto& c : cases) EXPECT_EQ(auth_banner_text(c.message, en), c.shown) << c.message;
  // The reason is translated, so the same failure must read differently in German.
  EXPECT_NE(auth_banner_text(cases[0].message, ui::Language::German), cases[0].shown);
}

TEST(SignInScreenSizes, TheCardGrowsWithItsBannerAndLongTextsWrap) {
  // At 1280 x 800, where a banner used to push "Don't have an account?" onto the border.
  testing::HeadlessGui gui{ImVec2(1280, 800)};
  const ui::ThemeColors theme = ui::default_theme();
  AuthForm form;
  const std::string long_text = "Couldn't open browser. Visit https://signup.example/a/rather/long/path/to/the/"
                                "registration/page?with=parameters&that=go&on=and&on manually.";
  for (const std::string& message : {std::string("Incorrect email or password."), long_text}) {
    for (bool forgot : {false, true}) {
      form.forgot_mode = forgot;
      // `g` is measured with the banner and `plain` without it, in the same mode, so their
      // difference is what the banner adds.
      AuthScreenGeometry g, plain;
      AuthState state = auth::auth_state::Failed{message};
      gui.run_frame([&] { auth_screen(theme, form, state, ui::Language::English, &g); });
      state = auth::auth_state::SignedOut{};
      gui.run_frame([&] { auth_screen(theme, form, state, ui::Language::English, &plain); });
      EXPECT_LE(g.content_bottom + 28.0f, g.card_max.y) << message << forgot;  // the padding stays
      EXPECT_GE(g.offline_top, g.card_max.y + 18.0f) << message;
      EXPECT_LE(g.offline_top + 11.5f, 800.0f) << message;
      // The card must grow by the banner's height and a gap of 12, so the rows below are pushed
      // down and not squeezed; 0.01 allows for float rounding.
      EXPECT_GE(g.card_max.y - g.card_min.y, plain.card_max.y - plain.card_min.y + 12.0f + g.banner_height - 0.01f)
          << message << forgot;
    }
  }
  EXPECT_GT(form_message_banner_height(long_text, 356.0f), 40.0f);  // wrapped onto more lines
  EXPECT_FLOAT_EQ(form_message_banner_height("Incorrect email or password.", 356.0f), 40.0f);
}

TEST_F(SignInScreenFrames, NothingIsSubmittedWhilePending) {
  // The form is complete, so only the pending state can be what holds the button back.
  form_.email = "a@x.io";
  form_.password = "pw";
  state_ = auth::auth_state::Pending{};
  frame();
  EXPECT_FALSE(click(kButton));
  EXPECT_FALSE(click(kOffline));
}

}  // namespace
}  // namespace korvane::signin
