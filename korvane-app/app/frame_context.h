#pragma once
// What one run of the frame update gets besides the App: the GUI context, the frame's
// monotonic instant, the kind the gates decided, and the repaint request it ends with.
#include <chrono>
#include <cstdint>
#include <optional>

struct ImGuiContext;

namespace korvane::shell {
class FrameContext;
}

namespace korvane::app {

// A frame's kind; the step table says in which kinds each step runs.
enum FrameKind : std::uint8_t {
  kSignInFrame = 1 << 0,   // no session: only the sign-in screen
  kLoadingFrame = 1 << 1,  // signed in, cloud bootstrap incomplete: only the checklist
  kFullFrame = 1 << 2,
};
inline constexpr std::uint8_t kEveryFrame = kSignInFrame | kLoadingFrame | kFullFrame;

class FrameContext {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // `shell` is null when the update runs headless.
  FrameContext(ImGuiContext* gui, Instant now, shell::FrameContext* shell = nullptr)
      : gui_(gui), now_(now), shell_(shell) {}

  ImGuiContext* gui() const { return gui_; }
  Instant now() const { return now_; }
  shell::FrameContext* shell() const { return shell_; }

  // Decided by the gates; starts as a full frame.
  std::uint8_t kind() const { return kind_; }
  void set_kind(FrameKind k) { kind_ = k; }

  // The earliest request wins; forwarded to the shell when there is one.
  void request_repaint_after(std::chrono::milliseconds after);
  std::optional<std::chrono::milliseconds> repaint_after() const { return repaint_after_; }

 private:
  ImGuiContext* gui_;
  Instant now_;
  shell::FrameContext* shell_;
  std::uint8_t kind_ = kFullFrame;
  std::optional<std::chrono::milliseconds> repaint_after_;
};

}  // namespace korvane::app
