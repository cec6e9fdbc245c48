#pragma once
// The GL driver loaded on a thread of its own while the rest of the program's start (its
// logging, the state file's read, the video subsystem) runs. Starting the video subsystem is
// mostly waiting on the display server; loading the driver (the GL library, the vendor's driver
// and its compiler) is most of what making the window and its GL context costs, all of it CPU.
// The thread opens a display connection of its own and asks it for its GL extensions, which
// loads the driver the window's context will use; the context made next finds it loaded. It
// then makes a small context of its own and compiles one shader, which builds the shader
// compiler's process-wide tables before the GUI compiles its first shaders. Nothing is decided
// here: whatever fails is left for the window and context to report in their own words.
#include <memory>

namespace korvane::shell {

class GlDriverWarmUp {
 public:
  // Starts the thread where the video subsystem will use X11, a display is named and the
  // process has more than one core; else
  // nothing (a null pointer). Once a process is enough: the driver stays loaded.
  static std::unique_ptr<GlDriverWarmUp> start();
  // Starts the process's warm-up at once, so that the driver loads while the rest of the
  // program's start runs; the first shell takes it. Does nothing once one was started.
  static void start_early();
  // For a shell about to start the video subsystem: the warm-up started early, else one
  // started now; null when the process had one already (the driver stays loaded).
  static std::unique_ptr<GlDriverWarmUp> take_for_shell();
  ~GlDriverWarmUp();  // finishes, and waits for the thread

  GlDriverWarmUp(const GlDriverWarmUp&) = delete;
  GlDriverWarmUp& operator=(const GlDriverWarmUp&) = delete;

  // The window's own context has compiled its first shaders (or will not): the thread releases
  // its context, closes its display connection and ends. Does not wait.
  void finish();
  // Waits until the driver is loaded, or the load failed; true if it loaded.
  bool wait_loaded();

  struct State;

 private:
  explicit GlDriverWarmUp(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace korvane::shell
