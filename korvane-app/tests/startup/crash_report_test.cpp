#include "korvane-app/startup/crash_report.h"
#include "testing/wait.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include <unistd.h>

using namespace korvane::app;
using namespace std::chrono_literals;

namespace {

TEST(CrashReportSettings, SampleRateAndEnvironment) {
  const std::pair<std::optional<std::string>, double> samples[] = {
      {std::nullopt, 1.0}, {"abc", 1.0}, {"2.5", 1.0}, {"-0.3", 0.0}, {"0.25", 0.25},
      {"", 1.0},           {"nan", 1.0}, {"inf", 1.0}, {"+0.5", 0.5}, {"0.5x", 1.0},
  };
  for (const auto& [text, rate] : samples) EXPECT_EQ(crash_report_sample_rate(text), rate) << text.value_or("<unset>");
  EXPECT_EQ(crash_report_environment(std::nullopt), "release");
  EXPECT_EQ(crash_report_environment(""), "release");
  EXPECT_EQ(crash_report_environment("staging"), "staging");
  EXPECT_EQ(crash_report_release(), "korvane-app@0.1.0");
}

TEST(CrashReportSettings, DsnForms) {
  auto ok = parse_dsn("https://abc123@o1.ingest.example.com/42");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->public_key, "abc123");
  EXPECT_EQ(ok->envelope_url(), "https://o1.ingest.example.com/api/42/envelope/");
  auto with_port = parse_dsn("http://pub:sec@127.0.0.1:9000/prefix/7");
  ASSERT_TRUE(with_port);
  EXPECT_EQ(with_port->secret_key, "sec");
  EXPECT_EQ(with_port->envelope_url(), "http://127.0.0.1:9000/prefix/api/7/envelope/");
  for (const char* bad :
       {"", " ", "not a dsn", "ftp://k@h/1", "https://h/1", "https://@h/1", "https://k@h", "https://k@h/",
        "https://k@h:99999/1", "https://k@h:x/1", "https://k@/1", "https://k@h/abc"}) {
    auto r = parse_dsn(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "invalid value for DSN");
  }
}

TEST(CrashReportSettings, FromEnvironment) {
  ::setenv("KORVANE_SENTRY_DSN", "", 1);
  auto off = crash_report_settings_from_env();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->has_value());

  ::setenv("KORVANE_SENTRY_DSN", "nonsense", 1);
  auto bad = crash_report_settings_from_env();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid value for DSN");

  ::setenv("KORVANE_SENTRY_DSN", "https://k@host/1", 1);
  ::setenv("KORVANE_SENTRY_ENV", "", 1);
  ::setenv("KORVANE_SENTRY_SAMPLE", "\xff", 1);  // not text: counts as unset
  auto on = crash_report_settings_from_env();
  ASSERT_TRUE(on && on->has_value());
  EXPECT_EQ((*on)->environment, "release");
  EXPECT_EQ((*on)->sample_rate, 1.0);
  EXPECT_EQ((*on)->release, "korvane-app@0.1.0");
  for (const char* k : {"KORVANE_SENTRY_DSN", "KORVANE_SENTRY_ENV", "KORVANE_SENTRY_SAMPLE"}) ::unsetenv(k);
}

// A double of the service's envelope endpoint.
struct EnvelopeServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<httplib::Request> received;
  std::function<void()> on_receive;

  EnvelopeServer() {
    server.Post("/api/42/envelope/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      received.push_back(req);
      if (on_receive) on_receive();
      res.set_content("{}", "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    korvane::testing::wait_until([&] { return server.is_running(); });
  }
  ~EnvelopeServer() {
    server.stop();
    thread.join();
  }
  CrashReportSettings settings() {
    CrashReportSettings s;
    s.dsn = *parse_dsn("http://pubkey@127.0.0.1:" + std::to_string(port) + "/42");
    s.release = crash_report_release();
    s.environment = "test";
    return s;
  }
};

TEST(CrashReportClient, PostsPanicEnvelopeAndFlushesAtClose) {
  EnvelopeServer srv;
  auto client = CrashReportClient::start(srv.settings());
  ASSERT_TRUE(client->capture_panic(PanicInfo{{"src/x.cpp", 10, 4}, std::string("it broke")}));
  client->close(2000ms);
  EXPECT_FALSE(client->capture_panic(PanicInfo{{"a", 1, 1}, std::string("after close")}));

  std::lock_guard lock(srv.mutex);
  ASSERT_EQ(srv.received.size(), 1u);
  const auto& req = srv.received[0];
  EXPECT_EQ(req.get_header_value("Content-Type"), "application/x-sentry-envelope");
  EXPECT_NE(req.get_header_value("X-Sentry-Auth").find("sentry_key=pubkey"), std::string::npos);
  // Envelope: header line, item header line, event payload.
  std::istringstream body(req.body);
  std::string head, item, payload;
  std::getline(body, head);
  std::getline(body, item);
  std::getline(body, payload);
  auto h = nlohmann::json::parse(head);
  auto i = nlohmann::json::parse(item);
  auto e = nlohmann::json::parse(payload);
  EXPECT_EQ(h["event_id"], e["event_id"]);
  EXPECT_EQ(h["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(i["type"], "event");
  EXPECT_EQ(i["length"].get<std::size_t>(), payload.size());
  EXPECT_EQ(e["level"], "fatal");
  EXPECT_EQ(e["release"], "korvane-app@0.1.0");
  EXPECT_EQ(e["environment"], "test");
  const auto& ex = e["exception"]["values"][0];
  EXPECT_EQ(ex["value"], "it broke");
  EXPECT_FALSE(ex["stacktrace"]["frames"].empty());
}

TEST(CrashReportClient, ZeroSampleRateSendsNothing) {
  EnvelopeServer srv;
  auto settings = srv.settings();
  settings.sample_rate = 0.0;
  auto client = CrashReportClient::start(settings);
  EXPECT_FALSE(client->capture_panic(PanicInfo{{"a", 1, 1}, std::string("dropped")}));
  client->close(2000ms);
  std::lock_guard lock(srv.mutex);
  EXPECT_TRUE(srv.received.empty());
}

TEST(CrashReportClient, CloseGivesUpOnAStuckServer) {
  httplib::Server server;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  server.Post(R"(/api/42/envelope/)", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    res.set_content("{}", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  korvane::testing::wait_until([&] { return server.is_running(); });

  CrashReportSettings s;
  s.dsn = *parse_dsn("http://k@127.0.0.1:" + std::to_string(port) + "/42");
  auto client = CrashReportClient::start(s);
  client->capture_panic(PanicInfo{{"a", 1, 1}, std::string("slow")});
  // The server answers only when released, after close: close must give up by itself. The
  // limit here only catches a close that waits for the server.
  auto closing = std::async(std::launch::async, [&] { client->close(300ms); });
  const bool gave_up = closing.wait_for(60s) == std::future_status::ready;
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  closing.wait();
  EXPECT_TRUE(gave_up) << "close waited for a stuck server";
  server.stop();
  t.join();
}

TEST(CrashReportClient, PanicIsReportedBeforeTheEarlierHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_fatal_handlers();
        auto* srv = new EnvelopeServer();  // lives until the process ends
        srv->on_receive = [] {
          static const char note[] = "envelope received\n";
          (void)!::write(2, note, sizeof note - 1);
        };
        static auto guard = init_crash_reporting(srv->settings());
        panic("reported crash");
      },
      ::testing::ExitedWithCode(101), "envelope received.*panicked at .*reported crash");
}

}  // namespace
