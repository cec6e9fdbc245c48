#pragma once
// Crash reports to the error-tracking service over its HTTP envelope protocol. Events are
// queued and sent by a worker thread; closing the client waits a bounded time for the queue.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/startup/panic.h"

namespace korvane::app {

// scheme://public_key[:secret]@host[:port][/path]/project_id
struct Dsn {
  std::string scheme;
  std::string public_key;
  std::string secret_key;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // prefix before the project id, without the trailing slash
  std::string project_id;
  std::string text;  // as given

  // "<scheme>://<host>[:<port>]<path>/api/<project_id>/envelope/"
  std::string envelope_url() const;
};

std::expected<Dsn, std::string> parse_dsn(std::string_view text);

// "korvane-app@0.1.0", built once.
const std::string& crash_report_release();
// Empty or absent: "release".
std::string crash_report_environment(const std::optional<std::string>& value);
// Absent or not a number: 1.0; otherwise clamped to 0..1.
double crash_report_sample_rate(const std::optional<std::string>& value);

struct CrashReportSettings {
  Dsn dsn;
  std::string release;
  std::string environment;
  double sample_rate = 1.0;
  bool attach_stacktrace = true;
  std::chrono::milliseconds shutdown_timeout{2000};
};

// From KORVANE_SENTRY_DSN / _ENV / _SAMPLE. No value: crash reporting is off. A DSN that does
// not parse gives the error "invalid value for DSN".
std::expected<std::optional<CrashReportSettings>, std::string> crash_report_settings_from_env();

class CrashReportClient {
 public:
  static std::shared_ptr<CrashReportClient> start(CrashReportSettings settings);
  ~CrashReportClient();
  CrashReportClient(const CrashReportClient&) = delete;
  CrashReportClient& operator=(const CrashReportClient&) = delete;

  const CrashReportSettings& settings() const;
  // Queues a fatal event (subject to the sample rate). Returns whether it was queued.
  bool capture_panic(const PanicInfo& info);
  // Waits until nothing is queued or in flight, at most `timeout`. True when drained.
  bool flush(std::chrono::milliseconds timeout);
  // Flushes within `timeout`, then stops the worker; later events are dropped.
  void close(std::chrono::milliseconds timeout);

  struct State;

 private:
  explicit CrashReportClient(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Keeps the client alive for the run; releasing it closes the client within its flush limit.
class CrashReportGuard {
 public:
  explicit CrashReportGuard(std::shared_ptr<CrashReportClient> client) : client_(std::move(client)) {}
  CrashReportGuard(CrashReportGuard&&) = default;
  CrashReportGuard& operator=(CrashReportGuard&&) = default;
  ~CrashReportGuard();
  CrashReportClient& client() { return *client_; }

 private:
  std::shared_ptr<CrashReportClient> client_;
};

// Starts the client and installs its panic integration in front of the current panic hook:
// a panic is captured and flushed before the earlier hooks run.
CrashReportGuard init_crash_reporting(CrashReportSettings settings);

}  // namespace korvane::app
