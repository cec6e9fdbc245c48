// The terminal with its system keyring behind a session bus that answers the authentication
// and the Hello and then nothing: neither the first frame nor a sign-in or sign-out frame
// waits on the keyring. Each case runs in a child: a keyring that does not answer switches the
// bus off for the rest of the process.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "korvane-app/app/sign_in.h"
#include "korvane-app/auth/sign_in_flow.h"
#include "korvane-app/platform/session_bus.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "testing/fake_session_bus.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeSessionBus;

// Far past any frame, and short of the bus library's own 25 s call timeout, which a keyring
// call made on the GUI thread waits out.
constexpr auto kFrameHangBound = 15s;

constexpr const char* kStored =
    R"({"access_token":"","refresh_token":"r","token_type":"bearer","expires_in":3600,"expires_at":1700003600,)"
    R"("user":{"id":"u1","email":"a@x.io","user_metadata":null}})";

class SilentKeyring : public AppFixture {
 protected:
  std::filesystem::path session_file() const { return config_dir() / "korvane" / "session.json"; }

  // The child's verdict, given without its teardown (threads of the App may be under way): a
  // failed check says why on standard error.
  static void finish(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    finish(1);
  }

  // Runs `step` (the GUI thread's work of one frame) and fails when it does not return within
  // the frame's hang bound.
  static void within_frame_bound(const std::function<void()>& step, const char* what) {
    auto done = std::async(std::launch::async, step);
    check(done.wait_for(kFrameHangBound) == std::future_status::ready, what);
  }

  // The bus the keyring is reached on, settled as the start settles it.
  std::unique_ptr<FakeSessionBus> silent_keyring_bus() {
    auto bus = std::make_unique<FakeSessionBus>(root_ / "bus", FakeSessionBus::Answers::hello);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    ::unsetenv("KORVANE_NO_KEYRING");
    check(platform::settle_session_bus().outcome == platform::BusProbe::answered, "the bus answers its Hello");
    return bus;
  }

  AppDeps keyring_deps(std::optional<auth::AuthClient> client) {
    AppDeps d = offline_deps();
    d.load_session = {};
    d.backend_client = [client] { return client; };
    d.session_storage = auth::SessionStorage{nullptr, session_file()};
    return d;
  }
};

// The stored session is read from the keyring off the GUI thread: the first frame comes at
// once with the sign-in pending, and once the keyring's bound has passed the session file is
// loaded as with no keyring, the status strip saying the bus is off.
TEST_F(SilentKeyring, TheFirstFrameDoesNotWaitAndTheFileTakesOver) {
  std::ofstream(session_file()) << kStored;
  std::filesystem::permissions(session_file(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EXIT(
      {
        auto bus = silent_keyring_bus();
        within_frame_bound(
            [&] {
              app_ = std::make_unique<App>(keyring_deps(std::nullopt));
              start_gui();
              run_frame();
            },
            "the first frame");
        check(auth::is_pending(app_->account.sign_in.state), "the sign-in waits for the keyring");
        check(korvane::testing::wait_until([&] {
                run_frame();
                return !auth::is_pending(app_->account.sign_in.state);
              }),
              "the keyring's bound ends the wait");
        const auth::AuthSession* s = auth::current_session(app_->account.sign_in.state);
        check(s && s->user.id == "u1", "the session file's session is loaded");
        check(platform::session_bus_off(), "the bus counts as off");
        check(bus->calls_after_hello() > 0, "the keyring was asked");
        finish(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A sign-in stores the session and a sign-out clears it: the keyring's part runs off the GUI
// thread, so neither frame waits on it; the sign-out leaves no session file, and notes that
// the keyring's entry, never confirmed gone, is not to be loaded.
TEST_F(SilentKeyring, SignInAndSignOutFramesDoNotWait) {
  EXPECT_EXIT(
      {
        auto bus = silent_keyring_bus();
        auth::test::BackendDouble backend;
        backend.fake.add_user("a@x.io", "pw");
        AppDeps d = keyring_deps(backend.client());
        d.load_session = [] { return std::optional<auth::AuthSession>(); };
        app_ = std::make_unique<App>(std::move(d));
        start_gui();
        run_frame();
        apply_auth_action(*app_, auth::auth_action::SignIn{"a@x.io", "pw"});
        check(korvane::testing::wait_until([&] {
                bool signed_in = false;
                within_frame_bound(
                    [&] {
                      run_frame();
                      signed_in = auth::is_signed_in(app_->account.sign_in.state);
                    },
                    "a frame of the sign-in");
                return signed_in;
              }),
              "signed in");
        within_frame_bound([&] { sign_out_and_reset(*app_); }, "the sign-out");
        check(!std::filesystem::exists(session_file()), "no session file after the sign-out");
        check(std::filesystem::exists(config_dir() / "korvane" / "session.cleared"),
              "the keyring's entry is marked cleared");
        within_frame_bound([&] { run_frame(); }, "the frame after the sign-out");
        app_.reset();
        finish(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane::app::testing
