#pragma once
// The hostile answers every HTTP client of the terminal must survive, with the error each
// ends in, and a low-speed window short enough for a test to wait out.
#include "korvane-core/net/http_client.h"
#include "testing/http_server.h"

#include <chrono>
#include <string_view>

namespace korvane::testing {

struct HostileAnswer {
  std::string_view name;
  Reply::Flood flood;
  std::string_view error;  // found in the error text the client gives back
};

inline constexpr HostileAnswer kHostileAnswers[] = {
    {"gzip bomb", Reply::Flood::gzip_bomb, "response larger than the 33554432 bytes allowed"},
    {"endless body", Reply::Flood::endless, "response larger than the 33554432 bytes allowed"},
    {"trickle", Reply::Flood::trickle, "Operation too slow"},
};

// Transfers started while it lives give up after a second of trickling instead of the default,
// for a trickled answer only: a flood keeps the default window, so that a loaded machine that
// stalls the transfer for a second cannot end it as too slow before it reaches the cap.
class ShortLowSpeedWindow {
 public:
  explicit ShortLowSpeedWindow(Reply::Flood flood) : old_(net::default_http_limits()) {
    if (flood != Reply::Flood::trickle) return;
    net::HttpLimits limits = old_;
    limits.low_speed_window = std::chrono::seconds(1);
    net::set_default_http_limits(limits);
  }
  ~ShortLowSpeedWindow() { net::set_default_http_limits(old_); }
  ShortLowSpeedWindow(const ShortLowSpeedWindow&) = delete;
  ShortLowSpeedWindow& operator=(const ShortLowSpeedWindow&) = delete;

 private:
  net::HttpLimits old_;
};

}  // namespace korvane::testing
