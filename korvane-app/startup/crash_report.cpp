/*
 * Reports panics to a Sentry service from a background thread. init_crash_reporting starts the
 * client and puts a hook in front of the previous panic hook. On a panic the hook builds an
 * envelope on the panicking thread, queues it and waits a limited time while the worker sends it.
 * Client and worker share one State: its mutex guards the queue and the flags, and one condition
 * variable serves both new work and waiting flushes. Closing first waits up to a limit for the
 * queue to drain, then refuses new events, drops the rest and ends the thread.
 */
#include "korvane-app/startup/crash_report.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <nlohmann/json.hpp>

#include "korvane-app/platform/thread_name.h"
#include "korvane-app/startup/env_text.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/net/curl_library.h"

namespace korvane::app {
namespace {

constexpr std::string_view kPackageName = "korvane-app";
constexpr std::string_view kPackageVersion = "0.1.0";

// The service wants the 32 hex digits without hyphens.
std::string new_event_id() {
  std::string id = kit::Uuid::v4().to_string();
  std::erase(id, '-');
  return id;
}

nlohmann::json frames_json(const std::vector<BacktraceFrame>& innermost_first) {
  // The service lists frames oldest call first.
  nlohmann::json frames = nlohmann::json::array();
  for (auto it = innermost_first.rbegin(); it != innermost_first.rend(); ++it) {
    nlohmann::json f;
    f["instruction_addr"] = fmt::format("{:#x}", it->address);
    // Unknown names, files and line numbers are left out rather than sent as empty or zero; the
    // address is present in every frame.
    if (!it->function.empty()) f["function"] = it->function;
    if (!it->file.empty()) f["filename"] = it->file;
    if (it->line != 0) f["lineno"] = it->line;
    frames.push_back(std::move(f));
  }
  return frames;
}

// An empty string fails as well, so a missing project id or port number needs no check of its own.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

std::string Dsn::envelope_url() const {
  // The keys are not part of the URL; send puts them in a header. Path "/base" and project "42"
  // end in "/base/api/42/envelope/", and an empty path gives "/api/42/envelope/".
  std::string url = scheme + "://" + host;
  if (port) url += ":" + std::to_string(*port);
  return url + path + "/api/" + project_id + "/envelope/";
}

// Cuts the text from left to right: scheme, keys up to the '@', host and port up to the '/', then
// the path, whose last segment is the project. After the '@', "host:9000/base/42/" gives port
// 9000, path "/base" and project "42". Every failure has the same text, which does not repeat the
// keys.
std::expected<Dsn, std::string> parse_dsn(std::string_view text) {
  auto fail = [] { return std::unexpected(std::string("invalid value for DSN")); };
  Dsn d;
  d.text = std::string(text);
  auto sep = text.find("://");
  if (sep == std::string_view::npos) return fail();
  d.scheme = std::string(text.substr(0, sep));
  if (d.scheme != "http" && d.scheme != "https") return fail();
  std::string_view rest = text.substr(sep + 3);
  auto at = rest.find('@');
  if (at == std::string_view::npos) return fail();
  std::string_view auth = rest.substr(0, at);
  rest = rest.substr(at + 1);
  auto colon = auth.find(':');
  // Without a colon the count is npos, so the whole part before the '@' is the public key and the
  // secret stays empty.
  d.public_key = std::string(auth.substr(0, colon));
  if (colon != std::string_view::npos) d.secret_key = std::string(auth.substr(colon + 1));
  if (d.public_key.empty()) return fail();

  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return fail();
  std::string_view hostport = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);  // starts with '/'
  // A bracketed IPv6 address contains colons itself, so the port is looked for only after the ']'.
  // The host keeps its brackets, as envelope_url needs them.
  if (hostport.starts_with('[')) {
    auto close = hostport.find(']');
    if (close == std::string_view::npos) return fail();
    d.host = std::string(hostport.substr(0, close + 1));
    hostport = hostport.substr(close + 1);
  } else {
    auto pc = hostport.find(':');
    d.host = std::string(hostport.substr(0, pc));
    // Keeps the colon, so both branches leave either nothing or a remainder that has to begin with
    // ':'.
    hostport = pc == std::string_view::npos ? std::string_view{} : hostport.substr(pc);
  }
  if (d.host.empty() || d.host == "[]") return fail();
  if (!hostport.empty()) {
    if (hostport.front() != ':') return fail();
    std::string_view p = hostport.substr(1);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    // Rejects an empty port after the colon, trailing characters, 0, and numbers above 65535, so
    // the cast below cannot cut anything off.
    if (!all_digits(p) || ec != std::errc{} || ptr != p.data() + p.size() || value == 0 || value > 65535) return fail();
    d.port = static_cast<std::uint16_t>(value);
  }
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The path starts with '/', so a slash is always found. "/42" gives an empty path and project
  // "42"; a lone "/" gives an empty project, which fails below.
  auto last = path.rfind('/');
  d.project_id = std::string(path.substr(last + 1));
  d.path = std::string(path.substr(0, last));
  if (!all_digits(d.project_id)) return fail();
  if (d.path.find_first_of("?#") != std::string::npos) return fail();
  return d;
}

const std::string& crash_report_release() {
  static const std::string release = fmt::format("{}@{}", kPackageName, kPackageVersion);
  return release;
}

std::string crash_report_environment(const std::optional<std::string>& value) {
  if (!value || value->empty()) return "release";
  return *value;
}

// Text that is not entirely a number counts as 1.0, so a typing error means every event is sent.
// "0.25" stays, "-1" becomes 0 and "7" becomes 1.
double crash_report_sample_rate(const std::optional<std::string>& value) {
  if (!value) return 1.0;
  std::string_view s = *value;
  // std::from_chars does not accept a leading plus sign.
  if (s.starts_with('+')) s.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // NaN has to be caught here because std::clamp would hand it through.
  if (s.empty() || ec != std::errc{} || ptr != s.data() + s.size() || std::isnan(v)) return 1.0;
  return std::clamp(v, 0.0, 1.0);
}

// Has three results: an empty optional when no DSN is set, which means reporting is off; an error
// for a malformed DSN; otherwise the settings. A bad sample rate or an empty environment falls
// back to a default instead of failing.
std::expected<std::optional<CrashReportSettings>, std::string> crash_report_settings_from_env() {
  auto dsn_text = env_text("KORVANE_SENTRY_DSN");
  if (!dsn_text || dsn_text->empty()) return std::optional<CrashReportSettings>{};
  auto dsn = parse_dsn(*dsn_text);
  if (!dsn) return std::unexpected(dsn.error());
  CrashReportSettings s;
  s.dsn = std::move(*dsn);
  s.release = crash_report_release();
  s.environment = crash_report_environment(env_text("KORVANE_SENTRY_ENV"));
  s.sample_rate = crash_report_sample_rate(env_text("KORVANE_SENTRY_SAMPLE"));
  return std::optional<CrashReportSettings>(std::move(s));
}

// ---------------------------------------------------------------------------------------------
// Client

struct CrashReportClient::State {
  // Filled before the worker starts and left alone afterwards, so both threads read it without the
  // lock.
  CrashReportSettings settings;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;  // envelopes
  // Set under the same lock that takes an envelope off the queue, so a flush cannot see an empty
  // queue and miss the one being sent.
  bool in_flight = false;
  bool closing = false;
  // Atomic because the transfer loop reads it without holding the mutex.
  std::atomic<bool> abort{false};
  // Set by the worker, under `mutex`, once it has loaded libcurl.
  const net::CurlLibrary* curl = nullptr;
  // Stays null when libcurl did not load or gave no handle; envelopes are then taken off the queue
  // and dropped.
  CURLM* multi = nullptr;
  std::thread worker;
  std::mt19937_64 rng{std::random_device{}()};

  // The client and the worker's lambda both hold State, so the handle is freed only after both
  // have let go.
  ~State() {
    if (multi) curl->multi_cleanup(multi);
  }
  void run();
  void send(const std::string& envelope);
};

// Runs on the worker without the mutex, so events can be queued meanwhile. The outcome of the
// transfer is not examined, and an envelope is tried once.
void CrashReportClient::State::send(const std::string& envelope) {
  CURL* easy = curl->easy_init();
  if (easy == nullptr) return;
  std::string url = settings.dsn.envelope_url();
  std::string auth = fmt::format("X-Sentry-Auth: Sentry sentry_version=7, sentry_client={}/{}, sentry_key={}",
                                 kPackageName, kPackageVersion, settings.dsn.public_key);
  if (!settings.dsn.secret_key.empty()) auth += ", sentry_secret=" + settings.dsn.secret_key;
  curl_slist* headers = nullptr;
  headers = curl->slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl->slist_append(headers, auth.c_str());
  curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // libcurl does not copy this buffer, so the envelope has to live until the handle is removed; it
  // is a local of run, which waits for this call.
  curl->easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
  curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  // Keeps libcurl from using signals for its timeouts, which would affect the whole multi-threaded
  // process.
  curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, 30000L);
  // Discards the reply, which libcurl would otherwise write to stdout. Returning fewer bytes than
  // received would make the transfer fail.
  curl->easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
  curl->multi_add_handle(multi, easy);
  int running = 1;
  while (running > 0 && !abort.load()) {
    if (curl->multi_perform(multi, &running) != CURLM_OK) break;
    // Waits at most 100 ms at a time, so abort is noticed soon even without the wake-up that close
    // sends.
    if (running > 0) curl->multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // The handle has to leave the multi handle before its cleanup, and the header list may be freed
  // only once the transfer no longer uses it.
  curl->multi_remove_handle(multi, easy);
  curl->easy_cleanup(easy);
  curl->slist_free_all(headers);
}

void CrashReportClient::State::run() {
  platform::set_current_thread_name("crash-report");
  // Loaded now rather than at the first panic, when loading a library is no longer safe.
  auto lib = net::curl_library();
  {
    // close reads curl and multi from another thread, so they are published under the lock.
    std::lock_guard lock(mutex);
    if (lib) {
      curl = *lib;
      multi = curl->multi_init();
    }
  }
  if (!lib) kit::logger("korvane_app")->error("crash reports are off: {}", lib.error());
  for (;;) {
    std::string envelope;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !queue.empty() || closing; });
      // An empty queue at this point means closing, since the wait lets nothing else through.
      if (queue.empty() || abort.load()) {
        in_flight = false;
        changed.notify_all();
        return;
      }
      envelope = std::move(queue.front());
      queue.pop_front();
      in_flight = true;
    }
    // Without libcurl an event is dropped, as one the service never answered.
    if (multi) send(envelope);
    {
      std::lock_guard lock(mutex);
      in_flight = false;
    }
    // notify_all, because the worker and several flush or close calls may wait on the same
    // condition.
    changed.notify_all();
  }
}

CrashReportClient::CrashReportClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<CrashReportClient> CrashReportClient::start(CrashReportSettings settings) {
  auto state = std::make_shared<State>();
  state->settings = std::move(settings);
  // The lambda holds its own reference to State, so the data outlives the client if the thread has
  // to be detached.
  state->worker = std::thread([state] { state->run(); });
  return std::shared_ptr<CrashReportClient>(new CrashReportClient(std::move(state)));
}

// A limit of zero drops whatever is unsent; call close with a longer one first to give events time
// to go out.
CrashReportClient::~CrashReportClient() { close(std::chrono::milliseconds(0)); }

const CrashReportSettings& CrashReportClient::settings() const { return state_->settings; }

// Returns true once the event is queued, not when it has been sent; false means the client is
// closing or sampling left the event out. The JSON is built between two short locks.
bool CrashReportClient::capture_panic(const PanicInfo& info) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.closing) return false;
    // The draw lies in [0, 1): at a rate of 0.25 a draw of 0.1 is sent and 0.6 is not, and a rate
    // of 0 sends nothing. The lock is needed because panicking threads share rng.
    if (s.settings.sample_rate < 1.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(s.rng) >= s.settings.sample_rate)
      return false;
  }
  std::string id = new_event_id();
  nlohmann::json exception = {
      {"type", "panic"}, {"value", panic_message_text(info)}, {"mechanism", {{"type", "panic"}, {"handled", false}}}};
  if (s.settings.attach_stacktrace) exception["stacktrace"] = {{"frames", frames_json(capture_backtrace_frames())}};
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  nlohmann::json event = {
      {"event_id", id},
      {"timestamp", now},
      {"platform", "native"},
      {"level", "fatal"},
      {"release", s.settings.release},
      {"environment", s.settings.environment},
      {"sdk", {{"name", std::string(kPackageName) + ".crash-report"}, {"version", std::string(kPackageVersion)}}},
      {"exception", {{"values", nlohmann::json::array({exception})}}},
      {"extra", {{"location", panic_location_text(info.location)}, {"thread", platform::current_thread_name()}}},
  };
  // Invalid UTF-8 in a panic message is replaced; by default dump would throw here. The length in
  // the item header is the byte count of this text without the newline after it.
  std::string payload = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::json envelope_header = {{"event_id", id}, {"dsn", s.settings.dsn.text}};
  nlohmann::json item_header = {{"type", "event"}, {"length", payload.size()}};
  std::string envelope = envelope_header.dump() + "\n" + item_header.dump() + "\n" + payload + "\n";
  {
    std::lock_guard lock(s.mutex);
    // The client may have begun closing while the event was being built without the lock.
    if (s.closing) return false;
    s.queue.push_back(std::move(envelope));
  }
  s.changed.notify_all();
  return true;
}

// True means nothing is queued or being sent any more, which includes envelopes that failed or
// were dropped; false means the time ran out.
bool CrashReportClient::flush(std::chrono::milliseconds timeout) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] { return s.queue.empty() && !s.in_flight; });
}

void CrashReportClient::close(std::chrono::milliseconds timeout) {
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    // A repeated call ends here once the first has joined or detached the worker.
    if (s.closing && !s.worker.joinable()) return;
    s.changed.wait_for(lock, timeout, [&] { return s.queue.empty() && !s.in_flight; });
    s.closing = true;
    // Whatever is still queued or sending after the limit is dropped.
    s.abort = true;
    s.queue.clear();
  }
  s.changed.notify_all();
  {
    std::lock_guard lock(s.mutex);
    // Ends a running multi_poll at once, so the join below does not have to sit out the poll
    // interval.
    if (s.multi) s.curl->multi_wakeup(s.multi);
  }
  if (s.worker.joinable()) {
    // The last client reference can go away on the worker itself, for example in the hook for a
    // panic there. Joining would then mean waiting for itself, so the thread is detached.
    if (s.worker.get_id() == std::this_thread::get_id())
      s.worker.detach();
    else
      s.worker.join();
  }
}

CrashReportGuard::~CrashReportGuard() {
  if (client_) client_->close(client_->settings().shutdown_timeout);
}

CrashReportGuard init_crash_reporting(CrashReportSettings settings) {
  auto client = CrashReportClient::start(std::move(settings));
  PanicHook previous = take_panic_hook();
  // The hook holds only a weak reference, so it does not keep the client alive after the guard;
  // from then on it just passes panics to the previous hook.
  std::weak_ptr<CrashReportClient> weak = client;
  set_panic_hook([weak, previous = std::move(previous)](const PanicInfo& info) {
    if (auto c = weak.lock()) {
      // Blocks the panicking thread for up to the shutdown limit, as the process may end right
      // after the hook and take the queue with it.
      if (c->capture_panic(info)) c->flush(c->settings().shutdown_timeout);
    }
    if (previous) previous(info);
  });
  return CrashReportGuard(std::move(client));
}

}  // namespace korvane::app
