// The start-up's question to the session bus: a bus that accepts and never answers is found
// out within the probe's bound, and the start then goes without it.
#include "korvane-app/platform/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "korvane-app/platform/alert_output.h"
#include "korvane-app/platform/credential_store.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// A unix socket that accepts one connection and then answers as told: not at all, only the
// authentication, or the authentication and the Hello.
class FakeBus {
 public:
  enum class Answers { nothing, authentication, hello };
  explicit FakeBus(Answers answers) : path_(fs::temp_directory_path() / ("korvane-bus-" + std::to_string(::getpid()))) {
    fs::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    server_ = std::thread([this, answers] {
      conn_ = ::accept(listener_, nullptr, nullptr);
      if (conn_ < 0 || answers == Answers::nothing) return;
      read_until("\r\n");
      const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
      (void)!::write(conn_, ok.data(), ok.size());
      if (answers == Answers::authentication) return;
      read_until("BEGIN\r\n");
      // The Hello's fixed header and its fields, as long as the header says.
      while (got_.size() < hello_at() + 16) read_some();
      const std::uint32_t fields = static_cast<unsigned char>(got_[hello_at() + 12]);
      while (got_.size() < hello_at() + 16 + fields) read_some();
      const std::string reply(32, '\0');
      (void)!::write(conn_, reply.data(), reply.size());
    });
  }
  ~FakeBus() {
    ::shutdown(listener_, SHUT_RDWR);
    server_.join();
    if (conn_ >= 0) ::close(conn_);
    ::close(listener_);
    fs::remove(path_);
  }
  std::string address() const { return "unix:path=" + path_.string(); }
  const std::string& received() const { return got_; }  // after the probe returned
  std::size_t hello_at() const {
    const auto begin = got_.find("BEGIN\r\n");
    return begin == std::string::npos ? got_.size() : begin + 7;
  }

 private:
  void read_some() {
    char buf[256];
    const ssize_t n = ::read(conn_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("closed");
    got_.append(buf, static_cast<std::size_t>(n));
  }
  void read_until(std::string_view end) {
    while (got_.find(end) == std::string::npos) read_some();
  }

  fs::path path_;
  int listener_ = -1;
  int conn_ = -1;
  std::thread server_;
  std::string got_;
};

BusProbeResult probe_waiting(const std::string& address) {
  auto probe = std::async(std::launch::async, [&] { return probe_session_bus(address); });
  // Far past the probe's own bound: only a probe that hangs reaches it.
  if (probe.wait_for(std::chrono::seconds(60)) != std::future_status::ready) std::abort();
  return probe.get();
}

TEST(SessionBusProbe, ABusThatNeverAnswersIsFoundOut) {
  struct Case {
    FakeBus::Answers answers;
    BusProbe outcome;
    const char* detail;
  };
  for (const Case& c : {Case{FakeBus::Answers::nothing, BusProbe::no_answer, "no answer to the authentication"},
                        Case{FakeBus::Answers::authentication, BusProbe::no_answer, "no answer to the Hello"},
                        Case{FakeBus::Answers::hello, BusProbe::answered, ""}}) {
    SCOPED_TRACE(c.detail);
    std::string received;
    std::size_t hello_at = 0;
    {
      FakeBus bus(c.answers);
      const BusProbeResult r = probe_waiting(bus.address());
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.detail, c.detail);
      if (c.answers != FakeBus::Answers::hello) continue;
      received = bus.received();
      hello_at = bus.hello_at();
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
  FakeBus silent(FakeBus::Answers::nothing);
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

}  // namespace
}  // namespace korvane::platform
