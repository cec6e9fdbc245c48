#include "korvane-app/shell/gl_warm_up.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "korvane-core/kit/shared_library.h"

namespace korvane::shell {

namespace {

// Xlib's display connection, only ever passed back to it. Its header stays out: its macros
// (None, Bool, Status...) would leak into the sources built together with this one.
struct Display;

struct DisplayFunctions {
  Display* (*open_display)(const char* name) = nullptr;
  int (*close_display)(Display* display) = nullptr;
  int (*default_screen)(Display* display) = nullptr;
};

using QueryExtensions = const char* (*)(Display* display, int screen);

// The library the video subsystem will load for GL on X11: its override or the standard one.
const char* gl_library_name() {
  const char* named = std::getenv("SDL_OPENGL_LIBRARY");
  return named != nullptr && *named != '\0' ? named : "libGL.so.1";
}

// Whether the window will be made through X11 and GLX, which is what the thread loads.
bool window_uses_glx() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0' && std::string_view(driver) != "x11") return false;
  const char* egl = std::getenv("SDL_VIDEO_X11_FORCE_EGL");
  return egl == nullptr || std::string_view(egl) != "1";
}

}  // namespace

struct GlDriverWarmUp::State {
  std::mutex mutex;
  std::condition_variable changed;
  enum class Load { Pending, Loaded, Failed } load = Load::Pending;
  bool finish = false;
  std::thread thread;

  void run() {
    auto x11 = kit::open_library_functions<DisplayFunctions>({"libX11.so.6"}, [](kit::SharedLibrary& lib, auto& f) {
      lib.bind(f.open_display, "XOpenDisplay");
      lib.bind(f.close_display, "XCloseDisplay");
      lib.bind(f.default_screen, "XDefaultScreen");
    });
    auto gl = kit::SharedLibrary::open({gl_library_name()});
    QueryExtensions query = nullptr;
    if (gl) gl->bind(query, "glXQueryExtensionsString");
    Display* display = x11 && query != nullptr ? x11->open_display(nullptr) : nullptr;
    // The first GLX request on a connection loads the driver for its screen.
    bool loaded = display != nullptr && query(display, x11->default_screen(display)) != nullptr;
    std::unique_lock lock(mutex);
    load = loaded ? Load::Loaded : Load::Failed;
    changed.notify_all();
    if (display == nullptr) return;
    // Kept open until the window's context is made: closed earlier, the driver could be
    // unloaded with the last screen that used it.
    changed.wait(lock, [this] { return finish; });
    lock.unlock();
    x11->close_display(display);
  }
};

std::unique_ptr<GlDriverWarmUp> GlDriverWarmUp::start() {
  if (!window_uses_glx()) return nullptr;
  auto state = std::make_unique<State>();
  State* s = state.get();
  try {
    s->thread = std::thread([s] { s->run(); });
  } catch (const std::system_error&) {
    return nullptr;  // no thread to spare: the window's context loads the driver itself
  }
  return std::unique_ptr<GlDriverWarmUp>(new GlDriverWarmUp(std::move(state)));
}

GlDriverWarmUp::GlDriverWarmUp(std::unique_ptr<State> state) : state_(std::move(state)) {}

GlDriverWarmUp::~GlDriverWarmUp() {
  finish();
  if (state_->thread.joinable()) state_->thread.join();
}

void GlDriverWarmUp::finish() {
  std::lock_guard lock(state_->mutex);
  state_->finish = true;
  state_->changed.notify_all();
}

bool GlDriverWarmUp::wait_loaded() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->load != State::Load::Pending; });
  return state_->load == State::Load::Loaded;
}

}  // namespace korvane::shell
