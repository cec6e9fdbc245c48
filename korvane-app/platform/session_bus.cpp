/*
 * Decides once at start whether the D-Bus session bus can be used, and records the decision in two
 * places: the DBUS_SESSION_BUS_ADDRESS variable, which the bus libraries read, and a process-wide
 * flag for a silent bus. The probe splits the address into its forms, connects without blocking,
 * authenticates and sends a hand-built Hello, with one deadline passed down through the socket
 * helpers. The result is then applied to the variable and the flag. Settling must come before
 * other threads read the environment, while logging takes the kept result later. During the run a
 * service that stops answering can still set the flag.
 */
#include "korvane-app/platform/session_bus.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <spdlog/logger.h>

#include "korvane-core/kit/log.h"

#ifndef _WIN32
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace korvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Goes from false to true and is never cleared: a bus that fell silent stays off for the rest of
// the run.
std::atomic<bool> g_bus_off{false};

// "%2f" and the like in an address value.
std::string unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Needs two characters after the '%'; a cut-off escape at the end is copied as it stands. For
    // "%2f" the value 0x2f gives '/', and the extra step of 2 plus the loop's own skips all three
    // characters.
    if (v[i] == '%' && i + 2 < v.size()) {
      out += static_cast<char>(std::strtol(std::string(v.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Pairs are split before unescaping, so a "%2c" inside a value does not end it. The first pair
// with the key wins.
std::optional<std::string> value_of(std::string_view keys, std::string_view key) {
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    if (const std::size_t eq = pair.find('='); eq != std::string_view::npos && pair.substr(0, eq) == key)
      return unescape(pair.substr(eq + 1));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

#ifndef _WIN32
// Owns a connected socket so that each return from the conversation closes it. Copying is deleted
// because two owners would close the same descriptor twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Clamped at 0 because poll takes a negative timeout as "wait without end"; past the deadline it
// only checks and returns.
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline: false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out again on each round, so a run of signals cannot stretch the wait
    // past the deadline.
    const int n = ::poll(&p, 1, left_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Connects without blocking; -1 with errno when refused, or ETIMEDOUT past the deadline.
int connect_by(int family, const sockaddr* addr, socklen_t len, Clock::time_point deadline) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr, len) == 0) return fd;
  if (errno != EINPROGRESS && errno != EAGAIN) {
    // close may overwrite errno, and probe_form reads it to tell a timeout from a refusal.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  // Stays ETIMEDOUT when the wait runs out. Otherwise SO_ERROR replaces it with the outcome of the
  // pending connect, where 0 means connected.
  int err = ETIMEDOUT;
  if (wait_for(fd, POLLOUT, deadline)) {
    socklen_t l = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l) != 0) err = errno;
  }
  if (err == 0) return fd;
  ::close(fd);
  errno = err;
  return -1;
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has hung up into an EPIPE error instead of a SIGPIPE, which
    // would by default end the process. A short send is normal: the rest goes out on the next
    // round.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

// Reads until `done` says the bytes are enough; false on the deadline, the end or an error.
template <class Done>
bool read_until(int fd, std::string& got, Done done, Clock::time_point deadline) {
  char buf[512];
  while (!done(got)) {
    // Stops a peer that keeps sending without ever satisfying `done`. The size is checked before
    // each read of up to 512 bytes, so `got` can reach 4608 bytes at most.
    if (got.size() > 4096 || !wait_for(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Low byte first whatever the host's own order: 1 becomes 01 00 00 00, matching the 'l' that opens
// the message.
void put_u32(std::string& m, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xff);
}
void pad_to(std::string& m, std::size_t align) {
  while (m.size() % align != 0) m += '\0';
}
// One header field: its code, the one-letter signature, the string.
void put_field(std::string& m, char code, char sig, std::string_view text) {
  // Each header field starts on an 8-byte boundary. The code and the three signature bytes then
  // fill exactly four bytes, so the length that follows is aligned without more padding.
  pad_to(m, 8);
  m += code;
  m += '\1';
  m += sig;
  m += '\0';
  // The length leaves out the closing zero byte, which is still sent.
  put_u32(m, static_cast<std::uint32_t>(text.size()));
  m += text;
  m += '\0';
}

// org.freedesktop.DBus.Hello, the call every client makes first, little-endian.
std::string hello_message() {
  std::string fields;
  // Aligned as if the 16-byte fixed header came first.
  std::string m("l\1\0\1", 4);  // little-endian, a method call, no flags, version 1
  put_u32(m, 0);                // no body
  put_u32(m, 1);                // serial
  // m holds 12 bytes here, so 16 placeholder bytes stand in for the fixed header and pad_to counts
  // from the message's true start.
  fields.assign(m.size() + 4, '\0');
  put_field(fields, '\1', 'o', "/org/freedesktop/DBus");
  put_field(fields, '\6', 's', "org.freedesktop.DBus");
  put_field(fields, '\2', 's', "org.freedesktop.DBus");
  put_field(fields, '\3', 's', "Hello");
  // The field array's length without the placeholder: the fields end at byte 126, so 126 - 12 - 4
  // = 110. The last padding, up to 128, is not part of that length.
  put_u32(m, static_cast<std::uint32_t>(fields.size() - m.size() - 4));
  m += fields.substr(m.size());
  pad_to(m, 8);
  return m;
}

// The authentication and the Hello on a connected socket.
BusProbeResult converse(int fd, Clock::time_point deadline) {
  // EXTERNAL takes the user id as the hex of its decimal digits' characters: 1000 is sent as
  // 31303030.
  std::string uid_hex;
  for (char c : std::to_string(::getuid())) {
    static constexpr char kHex[] = "0123456789abcdef";
    uid_hex += kHex[(c >> 4) & 0xf];
    uid_hex += kHex[c & 0xf];
  }
  // The protocol opens with a single zero byte. It is built apart because a string literal
  // starting with '\0' would convert to an empty string.
  const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + uid_hex + "\r\n";
  if (!send_all(fd, auth, deadline)) return {BusProbe::no_answer, "the authentication could not be sent"};
  std::string got;
  const auto line_done = [](const std::string& s) { return s.find("\r\n") != std::string::npos; };
  if (!read_until(fd, got, line_done, deadline)) return {BusProbe::no_answer, "no answer to the authentication"};
  // A refusal still counts as answered: the question is whether the bus replies, not whether it
  // accepts this user.
  if (!got.starts_with("OK ")) return {BusProbe::answered, "the bus refused the authentication"};
  if (!send_all(fd, "BEGIN\r\n" + hello_message(), deadline))
    return {BusProbe::no_answer, "the Hello could not be sent"};
  std::string reply;
  // Any message back (its 16-byte fixed header) is an answer.
  if (!read_until(
          fd, reply, [](const std::string& s) { return s.size() >= 16; }, deadline))
    return {BusProbe::no_answer, "no answer to the Hello"};
  return {BusProbe::answered, {}};
}

// None means a form the probe cannot speak, which the caller reports as unknown; a form that is
// understood but cannot be reached gives no_bus.
std::optional<BusProbeResult> probe_form(std::string_view form, Clock::time_point deadline) {
  const std::size_t colon = form.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view transport = form.substr(0, colon);
  const std::string_view keys = form.substr(colon + 1);
  int fd = -1;
  if (transport == "unix") {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::string path;
    bool abstract = false;
    if (auto p = value_of(keys, "path"))
      path = *p;
    else if (auto a = value_of(keys, "abstract")) {
      path = *a;
      abstract = true;
    } else {
      return std::nullopt;  // "dir", "tmpdir", "runtime": the library's own lookup
    }
    // The extra byte is the closing zero of a path or the leading zero of an abstract name.
    if (path.size() + 1 > sizeof sa.sun_path) return BusProbeResult{BusProbe::no_bus, "socket path too long"};
    std::memcpy(sa.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // An abstract name has no terminator, so the length must cover exactly the leading zero and
    // the name; trailing zeros would make it another name.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    fd = connect_by(AF_UNIX, reinterpret_cast<const sockaddr*>(&sa), len, deadline);
  } else if (transport == "tcp") {
    const auto host = value_of(keys, "host").value_or("localhost");
    const auto port = value_of(keys, "port");
    if (!port) return std::nullopt;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port->c_str(), &hints, &found) != 0 || found == nullptr)
      return BusProbeResult{BusProbe::no_bus, "cannot resolve " + host};
    fd = connect_by(found->ai_family, found->ai_addr, found->ai_addrlen, deadline);
    ::freeaddrinfo(found);
  } else {
    return std::nullopt;
  }
  if (fd < 0) {
    if (errno == ETIMEDOUT) return BusProbeResult{BusProbe::no_answer, "the connection was not accepted in time"};
    return BusProbeResult{BusProbe::no_bus, std::string("cannot connect: ") + std::strerror(errno)};
  }
  Fd held(fd);
  return converse(fd, deadline);
}
#endif

}  // namespace

BusProbeResult probe_session_bus(std::string_view address, std::chrono::milliseconds bound) {
#ifdef _WIN32
  (void)address;
  (void)bound;
  return {BusProbe::unknown, "no session bus on this system"};
#else
  if (address.empty()) return {BusProbe::no_bus, "DBUS_SESSION_BUS_ADDRESS is not set"};
  // One deadline for all forms together, so a longer address does not get more time.
  const auto deadline = Clock::now() + bound;
  // The forms in order, as the library tries them: one refused at once gives way to the next.
  BusProbeResult last{BusProbe::no_bus, "no form of the address"};
  while (!address.empty()) {
    const std::size_t semi = address.find(';');
    auto r = probe_form(address.substr(0, semi), deadline);
    if (!r) return {BusProbe::unknown, "the library looks this form up itself"};
    // Only a form that cannot be reached leads on to the next. A silent one ends the probe, since
    // a library trying the forms in order would hang there.
    if (r->outcome != BusProbe::no_bus) return *r;
    last = std::move(*r);
    if (semi == std::string_view::npos) break;
    address.remove_prefix(semi + 1);
  }
  return last;
#endif
}

std::optional<std::string> default_session_bus_address() {
#ifdef _WIN32
  return std::nullopt;
#else
  // As the bus library looks it up: the link itself (not followed), owned by this user, a socket.
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr) return std::nullopt;
  const std::string path = std::string(runtime_dir) + "/bus";
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid() || !S_ISSOCK(st.st_mode)) return std::nullopt;
  std::string address = "unix:path=";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // The bytes left plain are those a D-Bus address may carry unescaped; a space becomes "%20",
    // and an escaped ',' or ';' cannot split the address. The unsigned copy keeps bytes above 0x7f
    // valid for isalnum and the table index.
    if (std::isalnum(u) || std::strchr("-_/.\\*", c) != nullptr) {
      address += c;
    } else {
      address += '%';
      address += kHex[u >> 4];
      address += kHex[u & 0xf];
    }
  }
  return address;
#endif
}

void apply_session_bus_probe(const BusProbeResult& result, std::string_view address, bool address_was_set) {
#ifndef _WIN32
  // A default address the libraries would have found anyway is named, so that all of them take
  // the one probed; without an answer none of them may go on to a fallback of its own.
  if (result.outcome == BusProbe::answered && !address_was_set)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(address).c_str(), 1);
  else if (result.outcome == BusProbe::no_answer || (result.outcome == BusProbe::no_bus && !address_was_set))
    ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(kNoSessionBusAddress).c_str(), 1);
#else
  (void)address;
  (void)address_was_set;
#endif
  // Only silence sets the flag. With no bus at all it stays false, and session_bus_reachable
  // relies on the variable instead.
  if (result.outcome == BusProbe::no_answer) g_bus_off = true;
}

BusProbeResult settle_session_bus() {
  const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (set != nullptr && *set != '\0') {
    // Copied because applying the result may call setenv, after which the pointer from getenv may
    // no longer be valid.
    const std::string address = set;
    BusProbeResult result = probe_session_bus(address);
    apply_session_bus_probe(result, address, true);
    return result;
  }
  const std::optional<std::string> fallback = default_session_bus_address();
  BusProbeResult result =
      fallback
          ? probe_session_bus(*fallback)
          : BusProbeResult{BusProbe::no_bus, "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is no bus"};
  // An answered probe that carries no detail stays without one; otherwise the address tried is
  // added for the log.
  if (fallback && !result.detail.empty()) result.detail += " at " + *fallback;
  apply_session_bus_probe(result, fallback.value_or(""), false);
  return result;
}

bool session_bus_off() { return g_bus_off; }

void mark_session_bus_silent(std::string_view why) {
  // exchange returns the old value, so when several threads report at once only the first one
  // logs.
  if (g_bus_off.exchange(true)) return;
  kit::logger("korvane_app::session_bus")
      ->error("session bus: {}; going on without it (desktop notices and the keyring are off)", why);
}

bool session_bus_reachable() {
  if (g_bus_off) return false;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0' && std::string_view(address) != kNoSessionBusAddress;
}

void log_session_bus(const BusProbeResult& result) {
  if (result.outcome != BusProbe::no_answer) return;
  kit::logger("korvane_app::session_bus")
      ->error("session bus: {} within {} ms; started without it (desktop notices and the keyring are off)",
              result.detail, kSessionBusProbeBound.count());
}

}  // namespace korvane::platform
