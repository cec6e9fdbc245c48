// The start-up's question to the session bus: a bus that accepts and never answers is found
// out within the probe's bound, and the start then goes without it.
#include "korvane-app/platform/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "korvane-app/platform/alert_output.h"
#include "korvane-app/platform/credential_store.h"
#include "korvane-app/platform/input_method_bus.h"
#include "testing/fake_session_bus.h"
#include "testing/wait.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

using testing::FakeSessionBus;

fs::path bus_path() { return fs::temp_directory_path() / ("korvane-bus-" + std::to_string(::getpid())); }

BusProbeResult probe_waiting(const std::string& address) {
  auto probe = std::async(std::launch::async, [&] { return probe_session_bus(address); });
  // Far past the probe's own bound: only a probe that hangs reaches it.
  if (probe.wait_for(std::chrono::seconds(60)) != std::future_status::ready) std::abort();
  return probe.get();
}

TEST(SessionBusProbe, ABusThatNeverAnswersIsFoundOut) {
  struct Case {
    FakeSessionBus::Answers answers;
    BusProbe outcome;
    const char* detail;
  };
  for (const Case& c : {Case{FakeSessionBus::Answers::nothing, BusProbe::no_answer, "no answer to the authentication"},
                        Case{FakeSessionBus::Answers::authentication, BusProbe::no_answer, "no answer to the Hello"},
                        Case{FakeSessionBus::Answers::hello, BusProbe::answered, ""}}) {
    SCOPED_TRACE(c.detail);
    std::string received;
    std::size_t hello_at = 0;
    {
      FakeSessionBus bus(bus_path(), c.answers);
      const BusProbeResult r = probe_waiting(bus.address());
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.detail, c.detail);
      if (c.answers != FakeSessionBus::Answers::hello) continue;
      received = bus.first_received();
      const auto begin = received.find("BEGIN\r\n");
      hello_at = begin == std::string::npos ? received.size() : begin + 7;
    }
    // What a bus reads: the credentials byte, EXTERNAL with the uid in hex, then a Hello call.
    std::string uid_hex;
    for (char d : std::to_string(::getuid())) uid_hex += "3" + std::string(1, d);
    EXPECT_TRUE(received.starts_with(std::string(1, '\0') + "AUTH EXTERNAL " + uid_hex + "\r\n")) << received;
    ASSERT_GE(received.size(), hello_at + 16);
    EXPECT_EQ(received.substr(hello_at, 4), std::string("l\1\0\1", 4));
    EXPECT_NE(received.find("Hello", hello_at), std::string::npos);
    EXPECT_EQ((received.size() - hello_at) % 8, 0u);
  }
}

TEST(SessionBusProbe, AddressesWithoutABusOrThatTheProbeCannotSpeak) {
  EXPECT_EQ(probe_waiting("").outcome, BusProbe::no_bus);
  EXPECT_EQ(probe_waiting("unix:path=/nonexistent/korvane-bus").outcome, BusProbe::no_bus);
  EXPECT_EQ(probe_waiting("unix:dir=/tmp").outcome, BusProbe::unknown);
  EXPECT_EQ(probe_waiting("disabled:").outcome, BusProbe::unknown);
  // A form refused at once gives way to the next, as the library tries them.
  FakeSessionBus silent(bus_path(), FakeSessionBus::Answers::nothing);
  EXPECT_EQ(probe_waiting("unix:path=/nonexistent/korvane-bus;" + silent.address()).outcome, BusProbe::no_answer);
}

// The decision changes the process, so it runs in a child of its own.
TEST(SessionBusProbe, NoAnswerStartsWithoutTheBus) {
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/silent", 1);
        bool ok = !session_bus_off();
        apply_session_bus_probe({BusProbe::answered, {}});
        ok = ok && !session_bus_off();
        apply_session_bus_probe({BusProbe::no_answer, "no answer to the authentication"});
        ok = ok && session_bus_off() && std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")) == kNoSessionBusAddress;
        auto notice = show_desktop_notification("Korvane Terminal", "t", "b");
        ok = ok && !notice && notice.error().find("desktop notices are off") != std::string::npos;
        auto keyring = open_system_credential("korvane", "session");
        ok = ok && !keyring;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Without DBUS_SESSION_BUS_ADDRESS (unset or empty) the libraries go to the user's bus at
// $XDG_RUNTIME_DIR/bus, else launch one of their own: the start probes that address and leaves
// the variable naming the one all of them are to use, or one that fails at once. In a child:
// the decision changes the process.
TEST(SessionBusProbe, TheDefaultAddressIsProbedAndNamedForEveryLibrary) {
  struct Case {
    const char* name;
    std::optional<FakeSessionBus::Answers> bus;
    const char* variable;  // null: unset
    BusProbe outcome;
    bool names_the_bus;  // else the address that fails at once
    bool off;
  };
  const fs::path dir = fs::temp_directory_path() / ("korvane-runtime-" + std::to_string(::getpid()));
  for (const Case& c : {
           Case{"a silent bus, the variable unset", FakeSessionBus::Answers::nothing, nullptr, BusProbe::no_answer,
                false, true},
           Case{"a silent bus, the variable empty", FakeSessionBus::Answers::nothing, "", BusProbe::no_answer, false,
                true},
           Case{"a bus that stops after the authentication", FakeSessionBus::Answers::authentication, nullptr,
                BusProbe::no_answer, false, true},
           Case{"a bus that answers", FakeSessionBus::Answers::hello, nullptr, BusProbe::answered, true, false},
           Case{"no bus", std::nullopt, nullptr, BusProbe::no_bus, false, false},
       }) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir);
    std::optional<FakeSessionBus> bus;
    if (c.bus) bus.emplace(dir / "bus", *c.bus);
    EXPECT_EXIT(
        {
          ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
          if (c.variable)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", c.variable, 1);
          else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
          const BusProbeResult r = settle_session_bus();
          const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
          const std::string named = now ? now : "(unset)";
          const std::string want =
              c.names_the_bus ? "unix:path=" + (dir / "bus").string() : std::string(kNoSessionBusAddress);
          const bool ok = r.outcome == c.outcome && named == want && session_bus_off() == c.off;
          std::fprintf(stderr, "outcome %d (%s), variable %s\n", static_cast<int>(r.outcome), r.detail.c_str(),
                       named.c_str());
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    bus.reset();
    fs::remove_all(dir);
  }
}

// The input method's bus, found through the file its daemon writes for this display: one that
// never answers is found out within the bound and the video subsystem is pointed away from it;
// one that answers is left to it; a FIFO in the file's place holds nothing.
TEST(SessionBusProbe, TheInputMethodsBusIsProbedFromItsAddressFile) {
  struct Case {
    const char* name;
    std::optional<FakeSessionBus::Answers> bus;
    bool fifo;
    std::optional<BusProbe> outcome;
    const char* variable;  // what IBUS_ADDRESS holds after; null: unset
  };
  const fs::path dir = fs::temp_directory_path() / ("korvane-ime-" + std::to_string(::getpid()));
  for (const Case& c : {
           Case{"a silent daemon", FakeSessionBus::Answers::nothing, false, BusProbe::no_answer, "disabled:"},
           Case{"a daemon that answers", FakeSessionBus::Answers::hello, false, BusProbe::answered, nullptr},
           Case{"no daemon", std::nullopt, false, std::nullopt, nullptr},
           Case{"a FIFO for the address file", std::nullopt, true, std::nullopt, nullptr},
       }) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir);
    std::optional<FakeSessionBus> bus;
    if (c.bus) bus.emplace(dir / "ibus.sock", *c.bus);
    EXPECT_EXIT(
        {
          ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
          ::setenv("DISPLAY", ":47.0", 1);
          ::unsetenv("IBUS_ADDRESS");
          const auto file = input_method_address_file();
          if (!file) std::exit(0);  // a machine without a machine id: nothing to find
          if (file->filename().string().find("-unix-47") == std::string::npos) std::exit(2);
          fs::create_directories(file->parent_path());
          if (c.fifo)
            ::mkfifo(file->c_str(), 0600);
          else if (bus)
            std::ofstream(*file) << "# written by the daemon\nIBUS_ADDRESS=" << bus->address()
                                 << "\nIBUS_DAEMON_PID=1\n";
          const auto r = settle_input_method_bus();
          const char* now = std::getenv("IBUS_ADDRESS");
          const bool ok = (r ? std::optional<BusProbe>(r->outcome) : std::nullopt) == c.outcome &&
                          (c.variable ? now != nullptr && std::string(now) == c.variable : now == nullptr);
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    bus.reset();
    fs::remove_all(dir);
  }
  EXPECT_EQ(input_method_address_in("IBUS_ADDRESS=unix:path=/a\n"), "unix:path=/a");
  EXPECT_EQ(input_method_address_in("# c\nIBUS_DAEMON_PID=3\n"), std::nullopt);
}

// A keyring behind a bus that answers the authentication and the Hello and then nothing: a
// call fails within the keyring's bound, and from then on the bus counts as silent (the
// status strip's notice; no later call waits on it).
TEST(SessionBusProbe, AKeyringThatNeverAnswersFailsWithinItsBound) {
  FakeSessionBus bus(bus_path(), FakeSessionBus::Answers::hello);
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        bool ok = settle_session_bus().outcome == BusProbe::answered && !session_bus_off();
        auto store = open_system_credential("korvane-terminal", "session");
        ok = ok && store.has_value();
        if (ok) {
          auto got = (*store)->get();
          ok = !got && got.error().find("did not answer") != std::string::npos && session_bus_off();
          std::fprintf(stderr, "get: %s\n", got ? "answered" : got.error().c_str());
        }
        ok = ok && !open_system_credential("korvane-terminal", "session");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The keyring was asked past the Hello, and never answered.
  EXPECT_GT(bus.calls_after_hello(), 0u);
}

}  // namespace
}  // namespace korvane::platform
