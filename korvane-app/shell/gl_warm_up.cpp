#include "korvane-app/shell/gl_warm_up.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "korvane-core/kit/cores.h"
#include "korvane-core/kit/free_memory.h"
#include "korvane-core/kit/shared_library.h"

namespace korvane::shell {

namespace {

// Xlib's display connection, only ever passed back to it. Its header stays out: its macros
// (None, Bool, Status...) would leak into the sources built together with this one.
struct Display;

// Turns one error code's wire form into the event handed to the error handler; false drops the
// error. The event and the wire form are not read here.
using WireToError = int (*)(Display* display, void* event, void* wire);

struct DisplayFunctions {
  Display* (*open_display)(const char* name) = nullptr;
  int (*close_display)(Display* display) = nullptr;
  int (*default_screen)(Display* display) = nullptr;
  int (*free_memory)(void* data) = nullptr;
  WireToError (*set_wire_to_error)(Display* display, int error_code, WireToError proc) = nullptr;
};

// Every X error on the warm-up's own connection is dropped there: the calls that caused one fail
// on their own, and Xlib's process-wide handler (whose default ends the process, and which SDL
// swaps in and out while it makes the window) is never reached from this thread.
void drop_connection_errors(const DisplayFunctions& x11, Display* display) {
  for (int code = 1; code < 256; ++code) x11.set_wire_to_error(display, code, [](Display*, void*, void*) { return 0; });
}

using QueryExtensions = const char* (*)(Display* display, int screen);

// GLX and GL by hand, for the same reason as Xlib: the few entry points and values used here.
using FbConfig = void*;
using GlxContext = void*;
using GlxDrawable = unsigned long;
using GlxProc = void (*)();

struct GlxFunctions {
  FbConfig* (*choose_fb_config)(Display*, int screen, const int* attributes, int* count) = nullptr;
  GlxDrawable (*create_pbuffer)(Display*, FbConfig, const int* attributes) = nullptr;
  void (*destroy_pbuffer)(Display*, GlxDrawable) = nullptr;
  int (*make_context_current)(Display*, GlxDrawable draw, GlxDrawable read, GlxContext) = nullptr;
  void (*destroy_context)(Display*, GlxContext) = nullptr;
  GlxProc (*get_proc_address)(const unsigned char* name) = nullptr;
};

constexpr int kGlxDrawableType = 0x8010, kGlxPbufferBit = 0x4, kGlxRenderType = 0x8011, kGlxRgbaBit = 0x1;
constexpr int kGlxPbufferWidth = 0x8041, kGlxPbufferHeight = 0x8040;
constexpr int kGlxContextMajor = 0x2091, kGlxContextMinor = 0x2092, kGlxContextFlags = 0x2094;
constexpr int kGlxContextProfile = 0x9126, kGlxCoreProfileBit = 0x1, kGlxForwardCompatibleBit = 0x2;
constexpr unsigned kGlVertexShader = 0x8B31;

// A small context of the thread's own: its first shader compile builds the shader compiler's
// process-wide tables (the GLSL built-in functions), which would otherwise fall to the GUI's
// first shaders on the window's context, after the window is made. Made on a one-pixel pbuffer
// and released only when the thread ends, so the tables stay referenced until the window's
// context has compiled its own shaders.
struct CompilerWarmUp {
  GlxFunctions glx;
  Display* display = nullptr;
  GlxContext context = nullptr;
  GlxDrawable pbuffer = 0;

  void run(kit::SharedLibrary& gl, Display* dpy, int screen, int (*free_memory)(void*)) {
    gl.bind(glx.choose_fb_config, "glXChooseFBConfig");
    gl.bind(glx.create_pbuffer, "glXCreatePbuffer");
    gl.bind(glx.destroy_pbuffer, "glXDestroyPbuffer");
    gl.bind(glx.make_context_current, "glXMakeContextCurrent");
    gl.bind(glx.destroy_context, "glXDestroyContext");
    gl.bind(glx.get_proc_address, "glXGetProcAddressARB");
    if (!gl.bound()) return;
    using CreateContext = GlxContext (*)(Display*, FbConfig, GlxContext share, int direct, const int* attributes);
    using CreateShader = unsigned (*)(unsigned type);
    using ShaderSource = void (*)(unsigned shader, int count, const char* const* text, const int* length);
    using CompileShader = void (*)(unsigned shader);
    using DeleteShader = void (*)(unsigned shader);
    auto proc = [this](const char* name) { return glx.get_proc_address(reinterpret_cast<const unsigned char*>(name)); };
    auto create_context = reinterpret_cast<CreateContext>(proc("glXCreateContextAttribsARB"));
    if (create_context == nullptr) return;
    const int config_attributes[] = {kGlxDrawableType, kGlxPbufferBit, kGlxRenderType, kGlxRgbaBit, 0};
    int count = 0;
    FbConfig* configs = glx.choose_fb_config(dpy, screen, config_attributes, &count);
    if (configs == nullptr) return;
    FbConfig config = count > 0 ? configs[0] : nullptr;
    free_memory(configs);
    if (config == nullptr) return;
    // The same kind of context as the window's: 3.3 core, forward compatible.
    const int context_attributes[] = {
        kGlxContextMajor,   3, kGlxContextMinor, 3, kGlxContextFlags, kGlxForwardCompatibleBit, kGlxContextProfile,
        kGlxCoreProfileBit, 0};
    context = create_context(dpy, config, nullptr, 1, context_attributes);
    if (context == nullptr) return;
    display = dpy;
    const int pbuffer_attributes[] = {kGlxPbufferWidth, 1, kGlxPbufferHeight, 1, 0};
    pbuffer = glx.create_pbuffer(dpy, config, pbuffer_attributes);
    if (pbuffer == 0 || glx.make_context_current(dpy, pbuffer, pbuffer, context) == 0) return;
    auto create_shader = reinterpret_cast<CreateShader>(proc("glCreateShader"));
    auto shader_source = reinterpret_cast<ShaderSource>(proc("glShaderSource"));
    auto compile_shader = reinterpret_cast<CompileShader>(proc("glCompileShader"));
    auto delete_shader = reinterpret_cast<DeleteShader>(proc("glDeleteShader"));
    if (create_shader == nullptr || shader_source == nullptr || compile_shader == nullptr || delete_shader == nullptr)
      return;
    const char* text =
        "#version 330 core\nlayout (location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0, 1); }\n";
    unsigned shader = create_shader(kGlVertexShader);
    shader_source(shader, 1, &text, nullptr);
    compile_shader(shader);
    delete_shader(shader);
  }

  void release() {
    if (display == nullptr) return;
    glx.make_context_current(display, 0, 0, nullptr);
    if (pbuffer != 0) glx.destroy_pbuffer(display, pbuffer);
    glx.destroy_context(display, context);
  }
};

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
    // The driver's libraries allocate some thousands of pages on this thread as they load.
    kit::ThreadHeapReserve heap(std::size_t(12) << 20);
    auto x11 = kit::open_library_functions<DisplayFunctions>({"libX11.so.6"}, [](kit::SharedLibrary& lib, auto& f) {
      lib.bind(f.open_display, "XOpenDisplay");
      lib.bind(f.close_display, "XCloseDisplay");
      lib.bind(f.default_screen, "XDefaultScreen");
      lib.bind(f.free_memory, "XFree");
      lib.bind(f.set_wire_to_error, "XESetWireToError");
    });
    auto gl = kit::SharedLibrary::open({gl_library_name()});
    QueryExtensions query = nullptr;
    if (gl) gl->bind(query, "glXQueryExtensionsString");
    Display* display = x11 && query != nullptr ? x11->open_display(nullptr) : nullptr;
    if (display != nullptr) drop_connection_errors(*x11, display);
    // The first GLX request on a connection loads the driver for its screen.
    const int screen = display != nullptr ? x11->default_screen(display) : 0;
    bool loaded = display != nullptr && query(display, screen) != nullptr;
    {
      std::lock_guard lock(mutex);
      load = loaded ? Load::Loaded : Load::Failed;
      changed.notify_all();
    }
    if (display == nullptr) return;
    CompilerWarmUp compiler;
    // A display may refuse the context it asks for (an older GL, no pbuffers) with an X error.
    if (loaded) compiler.run(*gl, display, screen, x11->free_memory);
    // Kept open until the window's context has compiled its first shaders: closed earlier, the
    // driver could be unloaded with the last screen that used it, and the compiler's tables
    // with the last context.
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return finish; });
    lock.unlock();
    compiler.release();
    x11->close_display(display);
  }
};

std::unique_ptr<GlDriverWarmUp> GlDriverWarmUp::start() {
  // On one core the thread runs only while the GUI thread waits on the display, taking that
  // thread's turn once it is back, and its own connection, context and pbuffer are work the
  // window's context never needed: the window loads the driver itself there.
  if (!window_uses_glx() || kit::usable_cores() < 2) return nullptr;
  auto state = std::make_unique<State>();
  State* s = state.get();
  try {
    s->thread = std::thread([s] { s->run(); });
  } catch (const std::system_error&) {
    return nullptr;  // no thread to spare: the window's context loads the driver itself
  }
  return std::unique_ptr<GlDriverWarmUp>(new GlDriverWarmUp(std::move(state)));
}

namespace {

// The process's one warm-up between its early start and the first shell.
struct EarlyWarmUp {
  std::mutex mutex;
  bool started = false;
  std::unique_ptr<GlDriverWarmUp> waiting;
};

EarlyWarmUp& early_warm_up() {
  static EarlyWarmUp early;
  return early;
}

}  // namespace

void GlDriverWarmUp::start_early() {
  EarlyWarmUp& e = early_warm_up();
  std::lock_guard lock(e.mutex);
  if (e.started) return;
  e.started = true;
  e.waiting = start();
}

std::unique_ptr<GlDriverWarmUp> GlDriverWarmUp::take_for_shell() {
  EarlyWarmUp& e = early_warm_up();
  std::lock_guard lock(e.mutex);
  if (e.waiting) return std::move(e.waiting);
  if (e.started) return nullptr;
  e.started = true;
  return start();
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
