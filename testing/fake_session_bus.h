#pragma once
// A desktop session bus on a unix socket that answers only as far as it is told: not at all,
// the authentication only, or the authentication and the Hello (and then nothing, as a bus
// whose services have hung). It speaks what a bus speaks up to there, strictly: the
// credentials byte, EXTERNAL for this user's uid (other mechanisms rejected), unix fd passing
// agreed, and a Hello answered with the caller's unique name.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace korvane::testing {

class FakeSessionBus {
 public:
  enum class Answers { nothing, authentication, hello };

  // Listens at `socket_path` (made fresh; removed again at the end).
  FakeSessionBus(std::filesystem::path socket_path, Answers answers);
  ~FakeSessionBus();
  FakeSessionBus(const FakeSessionBus&) = delete;
  FakeSessionBus& operator=(const FakeSessionBus&) = delete;

  std::string address() const;  // "unix:path=..."
  const std::filesystem::path& socket_path() const;

  std::size_t connections() const;
  // Messages received after a connection's Hello (calls the bus never answers).
  std::size_t calls_after_hello() const;
  // What the first connection sent, as bytes.
  std::string first_received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
