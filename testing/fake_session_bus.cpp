/*
 * Plays the server side of a D-Bus connection's opening on a Unix socket: the credentials byte,
 * the SASL lines, then binary messages, of which only the first, Hello, gets a reply. One thread
 * in Impl::run polls all sockets, appends what arrives to the connection's buffer and lets
 * consume() move it through the phases. The Answers value decides how far the SASL exchange goes.
 * Tests read the results through atomic counters and a mutex-guarded copy of received bytes, and
 * the destructor wakes and joins the thread before closing its descriptors.
 */
#include "testing/fake_session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace korvane::testing {
namespace {

// Little-endian: bytes 2c 01 00 00 give 300. The caller must have checked that four bytes are
// there.
std::uint32_t get_u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
void put_u32(std::string& m, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xff);
}
void pad_to(std::string& m, std::size_t align) {
  while (m.size() % align != 0) m += '\0';
}
// Rounds up to a multiple: 17 to 8 gives 24, while 16 stays 16.
std::size_t aligned(std::size_t at, std::size_t align) { return (at + align - 1) / align * align; }

std::string hex_decode(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
  return out;
}

// The header fields of one message, by code (1 path, 2 interface, 3 member, 6 destination),
// the string-valued ones only; none when the fields do not parse.
std::optional<std::map<int, std::string>> string_fields(const std::string& m, std::size_t end) {
  std::map<int, std::string> out;
  // The fields start after the fixed 16-byte header, and each one begins on an 8-byte boundary.
  std::size_t p = 16;
  while (p < end) {
    p = aligned(p, 8);
    if (p + 3 > end) return std::nullopt;
    const int code = static_cast<unsigned char>(m[p]);
    const std::size_t sig_len = static_cast<unsigned char>(m[p + 1]);
    // Only one-character signatures are understood: strings and object paths are kept, signatures
    // and integers skipped, and anything else fails the whole parse.
    if (sig_len != 1 || p + 4 > end) return std::nullopt;
    const char sig = m[p + 2];
    p += 4;
    if (sig == 's' || sig == 'o') {
      p = aligned(p, 4);
      if (p + 4 > end) return std::nullopt;
      const std::size_t len = get_u32(m, p);
      // The extra byte is the terminating NUL, which the length does not count.
      if (p + 4 + len + 1 > end) return std::nullopt;
      out[code] = m.substr(p + 4, len);
      p += 4 + len + 1;
    } else if (sig == 'g') {
      const std::size_t len = static_cast<unsigned char>(m[p]);
      p += 1 + len + 1;
    } else if (sig == 'u') {
      p = aligned(p, 4) + 4;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The bus's answer to a Hello of `serial`: the caller's unique name.
std::string hello_reply(std::uint32_t serial, std::uint32_t reply_serial, const std::string& name) {
  std::string m("l\2\1\1", 4);  // little-endian, a method return, no reply expected, version 1
  // The body is a length, the text and a NUL: for ":1.1" that is 4 + 4 + 1 = 9 bytes.
  const std::uint32_t body_len = static_cast<std::uint32_t>(4 + name.size() + 1);
  put_u32(m, body_len);
  put_u32(m, serial);
  put_u32(m, 0);  // the fields' length, filled in below
  const auto string_field = [&m](char code, const std::string& text) {
    pad_to(m, 8);
    m += code;
    m += std::string("\1s\0", 3);
    put_u32(m, static_cast<std::uint32_t>(text.size()));
    m += text;
    m += '\0';
  };
  pad_to(m, 8);
  // The explicit length keeps the NUL that ends the signature; a plain literal would stop before
  // it and shift what follows.
  m += std::string("\5\1u\0", 4);
  put_u32(m, reply_serial);
  string_field('\6', name);
  string_field('\7', "org.freedesktop.DBus");
  pad_to(m, 8);
  m += std::string("\10\1g\0\1s\0", 7);
  // Taken before the last padding, because the gap between the fields and the body does not count
  // towards the fields' length.
  const std::uint32_t fields_len = static_cast<std::uint32_t>(m.size() - 16);
  for (int i = 0; i < 4; ++i) m[12 + static_cast<std::size_t>(i)] = static_cast<char>((fields_len >> (8 * i)) & 0xff);
  pad_to(m, 8);
  put_u32(m, static_cast<std::uint32_t>(name.size()));
  m += name;
  m += '\0';
  return m;
}

}  // namespace

// The connections themselves live in run() and belong to the server thread alone; of the members
// here, the counters and first_received are also read from other threads.
struct FakeSessionBus::Impl {
  enum class Phase { credentials_byte, sasl, binary, closed };
  struct Conn {
    int fd = -1;
    Phase phase = Phase::credentials_byte;
    bool authenticated = false;
    bool awaiting_data = false;  // AUTH EXTERNAL without its identity: DATA asked for
    bool said_hello = false;
    std::string in;
  };

  std::filesystem::path path;
  Answers answers;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::thread server;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> calls_after_hello{0};
  mutable std::mutex mutex;
  std::string first_received;
  std::uint32_t next_serial = 1;
  int next_name = 1;

  // Loops because a stream socket may take only part of the bytes. MSG_NOSIGNAL turns a vanished
  // peer into an error instead of a SIGPIPE that would end the process. A failure only marks the
  // connection closed, and run() closes the descriptor.
  void send(Conn& c, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        c.phase = Phase::closed;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The EXTERNAL identity is the decimal user id in hex, so uid 1000 arrives as "31303030". An
  // empty identity is accepted too.
  bool identity_is_ours(std::string_view hex) const {
    return hex.empty() || hex_decode(hex) == std::to_string(::getuid());
  }

  void sasl_line(Conn& c, std::string_view line) {
    if (answers == Answers::nothing) return;
    const auto accept = [&] {
      c.authenticated = true;
      send(c, "OK 0123456789abcdef0123456789abcdef\r\n");
    };
    // Handles the two-step form, where the client sends AUTH EXTERNAL alone, gets DATA back and
    // then supplies its identity or a bare DATA line.
    if (c.awaiting_data && line.starts_with("DATA")) {
      c.awaiting_data = false;
      const std::string_view hex = line.size() > 5 ? line.substr(5) : std::string_view{};
      if (identity_is_ours(hex))
        accept();
      else
        send(c, "REJECTED EXTERNAL\r\n");
    } else if (line.starts_with("AUTH EXTERNAL ") && !c.authenticated) {
      // 14 is the length of "AUTH EXTERNAL " with its space.
      if (identity_is_ours(line.substr(14)))
        accept();
      else
        send(c, "REJECTED EXTERNAL\r\n");
    } else if (line == "AUTH EXTERNAL" && !c.authenticated) {
      c.awaiting_data = true;
      send(c, "DATA\r\n");
    } else if (line.starts_with("AUTH") || line == "CANCEL") {
      send(c, "REJECTED EXTERNAL\r\n");
    } else if (answers == Answers::authentication) {
      return;  // nothing past the authentication
    } else if (line == "NEGOTIATE_UNIX_FD" && c.authenticated) {
      send(c, "AGREE_UNIX_FD\r\n");
    } else if (line == "BEGIN" && c.authenticated) {
      // BEGIN has no reply; the bytes right after its line already belong to the first binary
      // message.
      c.phase = Phase::binary;
    } else {
      send(c, "ERROR\r\n");
    }
  }

  // One whole message at the front of `in`, or false when more bytes are needed.
  bool message(Conn& c) {
    if (c.in.size() < 16) return false;
    // Accepts only little-endian messages of protocol version 1, since get_u32 reads no other byte
    // order.
    if (c.in[0] != 'l' || c.in[3] != '\1') {
      c.phase = Phase::closed;
      return false;
    }
    const std::size_t fields_len = get_u32(c.in, 12);
    // The body starts at the next 8-byte boundary: 109 bytes of fields end at 125, so it begins at
    // 128.
    const std::size_t total = aligned(16 + fields_len, 8) + get_u32(c.in, 4);
    // Checked before waiting for the rest, so an oversized length closes the connection instead of
    // growing the buffer up to 4 GiB and beyond.
    if (total > (1u << 20)) {
      c.phase = Phase::closed;
      return false;
    }
    if (c.in.size() < total) return false;
    if (c.said_hello) {
      ++calls_after_hello;  // never answered
    } else {
      // A bus drops a client whose first message is not the Hello call.
      auto fields = string_fields(c.in, 16 + fields_len);
      // A field that is absent reads as an empty string here and fails its comparison.
      const bool hello = c.in[1] == '\1' && fields && (*fields)[1] == "/org/freedesktop/DBus" &&
                         (*fields)[2] == "org.freedesktop.DBus" && (*fields)[3] == "Hello" &&
                         (*fields)[6] == "org.freedesktop.DBus";
      if (!hello) {
        c.phase = Phase::closed;
        return false;
      }
      c.said_hello = true;
      // The caller's serial, at offset 8, is echoed so the client can match the reply. It must be
      // read before the message is erased from the buffer.
      send(c, hello_reply(next_serial++, get_u32(c.in, 8), ":1." + std::to_string(next_name++)));
    }
    c.in.erase(0, total);
    return true;
  }

  // Loops because one read can carry several steps, such as the credentials byte together with the
  // AUTH line. It returns when the phase needs more bytes or the connection is closed.
  void consume(Conn& c) {
    for (;;) {
      if (c.phase == Phase::credentials_byte) {
        if (c.in.empty()) return;
        if (c.in[0] != '\0') {
          c.phase = Phase::closed;
          return;
        }
        c.in.erase(0, 1);
        c.phase = Phase::sasl;
      } else if (c.phase == Phase::sasl) {
        const std::size_t end = c.in.find("\r\n");
        if (end == std::string::npos) return;
        const std::string line = c.in.substr(0, end);
        c.in.erase(0, end + 2);
        sasl_line(c, line);
      } else if (c.phase == Phase::binary) {
        if (!message(c)) return;
      } else {
        return;
      }
    }
  }

  void run() {
    std::vector<Conn> conns;
    for (;;) {
      // Rebuilt every round: entry 0 is the wake pipe, 1 the listener, and i + 2 belongs to
      // conns[i].
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
      for (const Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          conns.push_back(Conn{fd});
          ++connections;
        }
      }
      // Bounded by the polled entries, because a connection accepted just above has none until the
      // next round.
      for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
        if (fds[i + 2].revents == 0) continue;
        Conn& c = conns[i];
        char buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          c.phase = Phase::closed;
          continue;
        }
        if (i == 0) {
          std::lock_guard lock(mutex);
          first_received.append(buf, static_cast<std::size_t>(n));
        }
        c.in.append(buf, static_cast<std::size_t>(n));
        consume(c);
      }
      // Closed connections are removed only after the loop, so the pairing of indexes holds while
      // it runs.
      std::erase_if(conns, [](const Conn& c) {
        if (c.phase != Phase::closed) return false;
        ::close(c.fd);
        return true;
      });
    }
    for (const Conn& c : conns) ::close(c.fd);
  }
};

FakeSessionBus::FakeSessionBus(std::filesystem::path socket_path, Answers answers) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(socket_path);
  impl_->answers = answers;
  // bind fails when the path already exists, so a socket file left behind is removed first.
  std::filesystem::remove(impl_->path);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // Equal length is refused as well, to leave room for the terminating NUL.
  if (impl_->path.native().size() >= sizeof sa.sun_path) throw std::runtime_error("bus socket path too long");
  std::strncpy(sa.sun_path, impl_->path.c_str(), sizeof sa.sun_path - 1);
  impl_->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(impl_->listener, 16) != 0 || ::pipe2(impl_->wake, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen at " + impl_->path.string());
  // Started last, when the socket is already listening, so a client can connect as soon as the
  // constructor returns.
  impl_->server = std::thread([impl = impl_.get()] { impl->run(); });
}

FakeSessionBus::~FakeSessionBus() {
  (void)!::write(impl_->wake[1], "x", 1);
  // Joined before the descriptors are closed, as the thread polls them until it sees the wake
  // byte.
  impl_->server.join();
  ::close(impl_->listener);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
  std::error_code ec;
  // The error_code overload does not throw on a filesystem error, which matters in a destructor.
  std::filesystem::remove(impl_->path, ec);
}

std::string FakeSessionBus::address() const { return "unix:path=" + impl_->path.string(); }
const std::filesystem::path& FakeSessionBus::socket_path() const { return impl_->path; }
std::size_t FakeSessionBus::connections() const { return impl_->connections; }
std::size_t FakeSessionBus::calls_after_hello() const { return impl_->calls_after_hello; }
// Returns a copy made under the lock, since the server thread may be appending at the same time.
std::string FakeSessionBus::first_received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->first_received;
}

}  // namespace korvane::testing
