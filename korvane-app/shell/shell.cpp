#include "korvane-app/shell/shell.h"
#include "korvane-app/shell/flat_backdrop.h"
#include "korvane-app/shell/gl_warm_up.h"
#include "korvane-app/shell/gui_memory.h"
#include "korvane-app/shell/quit.h"
#include "korvane-app/shell/wake.h"
#include "korvane-core/kit/leak_check.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/shared_library.h"

namespace korvane::shell {

void FrameContext::request_repaint_after(std::chrono::milliseconds after) {
  auto at = now_ + std::max(after, std::chrono::milliseconds(0));
  if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
}

NativeWindowView FrameContext::native_window(std::string_view key, std::string_view title, Rect initial,
                                             const NativeWindowOptions& options) {
  if (host_ == nullptr) return NativeWindowView{nullptr, initial, false, false, false};
  return host_->native_window(key, title, initial, options);
}

Rect FrameContext::main_window_rect() const { return host_ ? host_->main_window_rect() : Rect{}; }

void FrameContext::read_back(std::string_view key, std::function<void(const Image&)> done) {
  if (host_ != nullptr) host_->read_back(key, std::move(done));
}

ContextScope::ContextScope(ImGuiContext* gui) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(gui); }
ContextScope::~ContextScope() { ImGui::SetCurrentContext(previous_); }

std::array<std::uint8_t, 4> Image::pixel(std::uint32_t x, std::uint32_t y) const {
  if (x >= width || y >= height) return {0, 0, 0, 0};
  const std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

namespace {

using Clock = std::chrono::steady_clock;

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

// One native window with its own ImGui context. The main window (key "") is the first; the
// others share the GL context and the font atlas.
struct Window {
  std::string key;
  SDL_Window* window = nullptr;
  Uint32 id = 0;
  ImGuiContext* gui = nullptr;
  bool platform_ready = false;
  bool renderer_ready = false;
  std::filesystem::path ini_path;  // where the GUI's memory is kept; empty: nowhere
  bool memory_saved = false;       // since its last frame began
  std::vector<KeyEvent> pending_keys;
  bool close_pending = false;  // a close request not yet reported to a frame
  bool wanted = false;         // asked for by the frame being built
  bool in_frame = false;       // its GUI frame has begun
  std::vector<std::function<void(const Image&)>> read_backs;
  // Where the window's own mouse events last put the pointer (window coordinates, beyond its
  // edges during a captured drag), and whether the buttons now held were pressed in it.
  std::optional<ImVec2> event_pointer;
  bool pressed_here = false;
};

std::optional<Uint32> event_window_id(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return e.drop.windowID;
    default:
      return std::nullopt;
  }
}

KeyEvent key_event(const SDL_KeyboardEvent& k) {
  KeyEvent e;
  e.key = key_from_sdl(k.keysym.sym);
  e.pressed = k.type == SDL_KEYDOWN;
  e.repeat = k.repeat != 0;
  e.mods.ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  e.mods.shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  e.mods.alt = (k.keysym.mod & KMOD_ALT) != 0;
  e.mods.super = (k.keysym.mod & KMOD_GUI) != 0;
  return e;
}

SDL_Rect usable_bounds(int display) {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) SDL_GetDisplayBounds(display, &r);
  return r;
}

// Keeps a window where it can be seen: a rectangle whose middle lies on no display is moved to
// the middle of `fallback_display`, and the size is cut to the usable area of its display. A
// window larger than the screen would otherwise start with its top-left corner off screen.
SDL_Rect place_on_display(Rect want, int fallback_display) {
  int x = static_cast<int>(want.x), y = static_cast<int>(want.y);
  int w = std::max(1, static_cast<int>(want.width)), h = std::max(1, static_cast<int>(want.height));
  SDL_Point middle{x + w / 2, y + h / 2};
  int display = -1;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n && display < 0; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_PointInRect(&middle, &b)) display = i;
  }
  bool moved = display < 0;
  if (moved) display = std::max(0, fallback_display);
  SDL_Rect area = usable_bounds(display);
  if (area.w <= 0 || area.h <= 0) return SDL_Rect{x, y, w, h};
  w = std::min(w, area.w);
  h = std::min(h, area.h);
  if (moved) {
    x = area.x + (area.w - w) / 2;
    y = area.y + (area.h - h) / 2;
  }
  x = std::clamp(x, area.x, area.x + area.w - w);
  y = std::clamp(y, area.y, area.y + area.h - h);
  return SDL_Rect{x, y, w, h};
}

// What a built atlas holds, folded into one number: its fonts' sizes and glyph counts, its
// sources and its packing.
std::uint64_t atlas_signature(const ImFontAtlas& atlas) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<std::uint64_t>(atlas.TexWidth));
  mix(static_cast<std::uint64_t>(atlas.TexHeight));
  mix(static_cast<std::uint64_t>(atlas.ConfigData.Size));
  mix(static_cast<std::uint64_t>(atlas.CustomRects.Size));
  mix(std::bit_cast<std::uint32_t>(atlas.TexUvWhitePixel.x));
  mix(std::bit_cast<std::uint32_t>(atlas.TexUvWhitePixel.y));
  for (const ImFont* f : atlas.Fonts) {
    mix(std::bit_cast<std::uint32_t>(f->FontSize));
    mix(static_cast<std::uint64_t>(f->Glyphs.Size));
    mix(std::bit_cast<std::uint32_t>(f->Ascent));
  }
  for (const ImFontConfig& c : atlas.ConfigData) mix(static_cast<std::uint64_t>(c.FontDataSize));
  return h;
}

}  // namespace

struct Shell::Impl final : FrameHost {
  ~Impl() override { teardown(); }

  std::expected<void, std::string> start(std::string_view app_name, const WindowOptions& options) {
    app_name_ = app_name;
    // The program's start has the driver loading already (GlDriverWarmUp::start_early). A shell
    // that starts it here does so after events and timers: their start looks up functions
    // through the dynamic loader, which the driver's load holds. The video subsystem's start
    // after them is mostly waiting on the display server, and the driver loads meanwhile.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
      return std::unexpected(sdl_error("cannot initialise the video subsystem"));
    sdl_ready_ = true;
    // Later shells of the process find the driver loaded.
    gl_warm_up_ = GlDriverWarmUp::take_for_shell();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return std::unexpected(sdl_error("cannot initialise the video subsystem"));
    kit::log_startup_phase("video subsystem ready");
    // SDL falls back to drivers that draw nowhere when no display answers; a terminal nobody
    // can see is a failed start unless someone asked for that driver by name.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked))
      return std::unexpected("no display is available (video driver \"" + driver + "\")");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

    auto main = std::make_unique<Window>();
    // Centred on the first display, and no larger than it.
    SDL_Rect area = usable_bounds(0);
    Rect want{0, 0, options.inner_size.width, options.inner_size.height};
    want.x = static_cast<float>(area.x) + (static_cast<float>(area.w) - want.width) / 2;
    want.y = static_cast<float>(area.y) + (static_cast<float>(area.h) - want.height) / 2;
    SDL_Rect r = place_on_display(want, 0);
    main->window = SDL_CreateWindow(options.title.c_str(), r.x, r.y, r.w, r.h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (main->window == nullptr) return std::unexpected(sdl_error("cannot create the window"));
    main->id = SDL_GetWindowID(main->window);
    if (options.min_inner_size)
      SDL_SetWindowMinimumSize(main->window, std::min(r.w, static_cast<int>(options.min_inner_size->width)),
                               std::min(r.h, static_cast<int>(options.min_inner_size->height)));
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() == std::size_t{options.icon->width} * options.icon->height * 4) {
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(options.icon->rgba.data()), static_cast<int>(options.icon->width),
          static_cast<int>(options.icon->height), 32, static_cast<int>(options.icon->width * 4),
          SDL_PIXELFORMAT_RGBA32);
      if (surface != nullptr) {
        SDL_SetWindowIcon(main->window, surface);
        SDL_FreeSurface(surface);
      }
    }

    gl_context_ = SDL_GL_CreateContext(main->window);
    if (gl_context_ == nullptr) {
      windows_.push_back(std::move(main));
      return std::unexpected(sdl_error("cannot create an OpenGL 3.3 core context"));
    }
    SDL_GL_MakeCurrent(main->window, gl_context_);
    if (epoxy_gl_version() < 33) {
      windows_.push_back(std::move(main));
      return std::unexpected("OpenGL 3.3 is not available (found " + std::to_string(epoxy_gl_version()) + ")");
    }

    // The first clear faults in the whole back buffer; queued now, the renderer's threads do
    // that while the App is built, and the first frame finds the buffer ready. Never shown:
    // the first frame clears it again before its swap.
    {
      int dw = 0, dh = 0;
      SDL_GL_GetDrawableSize(main->window, &dw, &dh);
      glViewport(0, 0, dw, dh);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glFlush();
    }
    kit::log_startup_phase("window and GL context made");
    IMGUI_CHECKVERSION();
    fonts_ = new ImFontAtlas();
    windows_.push_back(std::move(main));
    auto attached = attach_gui(*windows_.front());
    // The GUI's shaders are compiled: the warm-up's context and connection can go.
    if (gl_warm_up_) gl_warm_up_->finish();
    return attached;
  }

  std::expected<void, std::string> attach_gui(Window& w) {
    w.gui = ImGui::CreateContext(fonts_);
    ContextScope scope(w.gui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the shell reads and writes the file through the kit
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    w.platform_ready = ImGui_ImplSDL2_InitForOpenGL(w.window, gl_context_);
    if (!w.platform_ready) return std::unexpected("cannot set up the GUI's window back-end");
    w.renderer_ready = ImGui_ImplOpenGL3_Init("#version 330");
    if (!w.renderer_ready) return std::unexpected("cannot set up the GUI's OpenGL back-end");
    // The back-end would upload its own copy of the shared atlas into the atlas's one texture
    // id, and delete it (setting the id to 0) when its window closes. It gets a one-pixel
    // stand-in to upload, which is dropped at once; the shell's texture serves every context.
    unsigned char* pixels =
        fonts_->TexPixelsRGBA32 ? reinterpret_cast<unsigned char*>(fonts_->TexPixelsRGBA32) : nullptr;
    int width = fonts_->TexWidth, height = fonts_->TexHeight;
    unsigned int stand_in = 0xFFFFFFFFu;
    fonts_->TexPixelsRGBA32 = &stand_in;
    fonts_->TexWidth = fonts_->TexHeight = 1;
    bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    fonts_->TexPixelsRGBA32 = reinterpret_cast<unsigned int*>(pixels);
    fonts_->TexWidth = width;
    fonts_->TexHeight = height;
    if (!made) return std::unexpected("cannot set up the GUI's OpenGL back-end");
    return {};
  }

  void adopt(std::unique_ptr<Application> app) {
    app_ = std::move(app);
    Window& main = *windows_.front();
    if (app_ && app_->persist_gui_memory()) {
      if (auto dir = platform::local_app_data_dir()) {
        std::error_code ec;
        std::filesystem::create_directories(*dir / app_name_, ec);
        main.ini_path = *dir / app_name_ / "imgui.ini";
      }
    }
    if (app_) {
      ContextScope scope(main.gui);
      app_->setup_context(main.gui);
      // After the application's setup, where the toolkit would load it at the first frame.
      if (!main.ini_path.empty()) load_gui_memory(main.ini_path);
    }
  }

  CreationContext creation_context() {
    Window& main = *windows_.front();
    ImGui::SetCurrentContext(main.gui);
    SDL_GL_MakeCurrent(main.window, gl_context_);
    return CreationContext{main.gui, fonts_, GpuRenderState{gl_context_, "#version 330"}};
  }

  // Handles every waiting event; waits up to `wait_ms` for the first (-1: no limit). Returns
  // whether any event came; sets quit_ when the run should end.
  bool pump(int wait_ms) {
    SDL_Event ev;
    bool got = wait_ms == 0  ? SDL_PollEvent(&ev) != 0
               : wait_ms < 0 ? SDL_WaitEvent(&ev) != 0
                             : SDL_WaitEventTimeout(&ev, wait_ms) != 0;
    bool any = false;
    while (got) {
      any = true;
      handle(ev);
      got = SDL_PollEvent(&ev) != 0;
    }
    return any;
  }

  bool step() {
    pump(0);
    if (quit_) return false;
    frame(Clock::now());
    return !quit_;
  }

  void run() {
    auto now = Clock::now();
    std::optional<Clock::time_point> repaint_at = now;  // first frame at once
    auto save_interval = app_ ? app_->auto_save_interval() : std::chrono::seconds(0);
    auto next_save = now + save_interval;
    int settle_frames = 0;

    while (!quit_) {
      now = Clock::now();
      auto deadline = repaint_at;
      if (save_interval.count() > 0 && (!deadline || next_save < *deadline)) deadline = next_save;
      int wait_ms = -1;
      if (deadline)
        wait_ms = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count(), 0, 1000 * 60 * 60));
      // Any event (input, a window shown, exposed or resized) earns fresh frames.
      bool input = pump(wait_ms);
      if (quit_) break;

      now = Clock::now();
      if (save_interval.count() > 0 && now >= next_save) {
        if (app_) app_->save();
        next_save = now + save_interval;
      }
      // ImGui settles hover and click state one frame after the input that changed it.
      if (input) settle_frames = 2;
      bool due = (repaint_at && now >= *repaint_at) || settle_frames > 0;
      if (!due) continue;
      if (settle_frames > 0) --settle_frames;
      repaint_at = frame(now);
      if (settle_frames > 0) repaint_at = now;
    }
    if (app_) {
      app_->save();
      app_->on_exit();
      app_.reset();
    }
  }

  // FrameHost

  NativeWindowView native_window(std::string_view key, std::string_view title, Rect initial,
                                 const NativeWindowOptions& options) override {
    Window* w = find(key);
    bool created = false;
    if (w == nullptr || key.empty()) {
      if (key.empty()) return NativeWindowView{nullptr, main_window_rect(), false, false, false};
      w = open_window(key, title, initial, options);
      if (w == nullptr) return NativeWindowView{nullptr, initial, false, false, false};
      created = true;
    } else if (title != SDL_GetWindowTitle(w->window)) {
      SDL_SetWindowTitle(w->window, std::string(title).c_str());
    }
    w->wanted = true;
    if (!w->in_frame) begin_frame(*w);
    NativeWindowView view{w->gui, rect_of(*w), w->close_pending, focused(*w), created};
    w->close_pending = false;
    return view;
  }

  Rect main_window_rect() const override { return rect_of(*windows_.front()); }
  std::optional<bool> main_window_focused() const override { return focused(*windows_.front()); }

  void read_back(std::string_view key, std::function<void(const Image&)> done) override {
    if (Window* w = find(key)) w->read_backs.push_back(std::move(done));
  }

  // The memory of the windows that keep one, as the toolkit would write it at its end.
  void save_gui_memory() {
    for (auto& w : windows_) save_gui_memory(*w);
  }

  static void save_gui_memory(Window& w) {
    if (w.gui == nullptr || w.ini_path.empty() || !w.gui->SettingsLoaded) return;
    ContextScope scope(w.gui);
    shell::save_gui_memory(w.ini_path);
    w.memory_saved = true;
  }

  void set_swap_sync(SwapSync sync) { swap_sync_ = sync; }
  std::size_t window_count() const { return windows_.size(); }

 private:
  Window* find(std::string_view key) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->key == key; });
    return it == windows_.end() ? nullptr : it->get();
  }

  Window* find_sdl(SDL_Window* window) {
    if (window == nullptr) return nullptr;
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->window == window; });
    return it == windows_.end() ? nullptr : it->get();
  }

  static Rect rect_of(const Window& w) {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    return Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
  }

  static bool focused(const Window& w) { return (SDL_GetWindowFlags(w.window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

  Window* open_window(std::string_view key, std::string_view title, Rect initial, const NativeWindowOptions& options) {
    int main_display = SDL_GetWindowDisplayIndex(windows_.front()->window);
    SDL_Rect r = place_on_display(initial, main_display);
    auto w = std::make_unique<Window>();
    w->key = key;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fill_monitor) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED;
    w->window = SDL_CreateWindow(std::string(title).c_str(), r.x, r.y, r.w, r.h, flags);
    if (w->window == nullptr) return nullptr;
    if (options.min_width > 0 || options.min_height > 0)
      SDL_SetWindowMinimumSize(w->window, std::max(options.min_width, 1), std::max(options.min_height, 1));
    w->id = SDL_GetWindowID(w->window);
    ImGuiContext* caller = ImGui::GetCurrentContext();
    auto attached = attach_gui(*w);
    if (attached && app_) {
      ContextScope scope(w->gui);
      app_->setup_context(w->gui);
    }
    ImGui::SetCurrentContext(caller);
    SDL_GL_MakeCurrent(windows_.front()->window, gl_context_);
    windows_.push_back(std::move(w));
    if (!attached) {
      close_window(*windows_.back());
      windows_.pop_back();
      return nullptr;
    }
    return windows_.back().get();
  }

  void close_window(Window& w) {
    if (w.gui != nullptr) {
      ImGuiContext* caller = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(w.gui);
      if (w.in_frame) ImGui::EndFrame();
      if (!w.memory_saved) save_gui_memory(w);
      if (w.renderer_ready) ImGui_ImplOpenGL3_Shutdown();
      if (w.platform_ready) ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext(w.gui);
      ImGui::SetCurrentContext(caller == w.gui ? nullptr : caller);
      w.gui = nullptr;
    }
    if (w.window != nullptr) SDL_DestroyWindow(w.window);
    w.window = nullptr;
  }

  // Routes one event to its window's ImGui context.
  void handle(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT) {
      quit_ = true;
      return;
    }
    if (ev.type == SDL_USEREVENT) {
      wake_taken();  // counts as an event: the loop draws fresh frames
      return;
    }
    Window* target = windows_.front().get();
    if (auto id = event_window_id(ev)) {
      auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id == *id; });
      if (it == windows_.end()) return;  // a window already closed
      target = it->get();
    }
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) {
      if (target == windows_.front().get())
        quit_ = true;
      else
        target->close_pending = true;
      return;
    }
    if ((ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)) {
      KeyEvent k = key_event(ev.key);
      if (k.key != Key::None) target->pending_keys.push_back(k);
    }
    track_pointer(*target, ev);
    ContextScope scope(target->gui);
    ImGui_ImplSDL2_ProcessEvent(&ev);
  }

  // The shell's one font texture, uploaded again whenever the atlas is rebuilt, set as the
  // atlas's texture before each frame of each context.
  void bind_font_texture() {
    if (fonts_->TexPixelsAlpha8 == nullptr && fonts_->TexPixelsRGBA32 == nullptr) fonts_->Build();
    // An atlas of coverage only goes up as one byte a texel, sampled as white with that alpha:
    // a quarter of the bytes, and no conversion to RGBA on the first frame.
    const bool alpha = fonts_->TexPixelsAlpha8 != nullptr && !fonts_->TexPixelsUseColors;
    // The RGBA form is made anew (null before) whenever the atlas was rebuilt.
    bool rebuilt = !alpha && fonts_->TexPixelsRGBA32 == nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (alpha) {
      pixels = fonts_->TexPixelsAlpha8;
      width = fonts_->TexWidth;
      height = fonts_->TexHeight;
    } else {
      fonts_->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // The alpha form is not made anew on a rebuild: what the built atlas holds tells one from
    // another (a rebuild from the same input draws the same pixels).
    const std::uint64_t built_fonts = atlas_signature(*fonts_);
    if (font_texture_ == 0 || rebuilt || pixels != uploaded_pixels_ || width != uploaded_width_ ||
        height != uploaded_height_ || alpha != uploaded_alpha_ || built_fonts != uploaded_fonts_) {
      GLint last = 0, last_alignment = 4;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);
      if (font_texture_ == 0) glGenTextures(1, &font_texture_);
      glBindTexture(GL_TEXTURE_2D, font_texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      if (alpha) {
        const GLint white_with_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
      } else {
        const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, identity);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      }
      glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
      uploaded_pixels_ = pixels;
      uploaded_width_ = width;
      uploaded_height_ = height;
      uploaded_alpha_ = alpha;
      uploaded_fonts_ = built_fonts;
    }
    fonts_->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_)));
  }

  static void track_pointer(Window& w, const SDL_Event& ev) {
    if (ev.type == SDL_MOUSEMOTION) {
      w.event_pointer = ImVec2(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
    } else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
      w.event_pointer = ImVec2(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
      if (ev.type == SDL_MOUSEBUTTONDOWN) w.pressed_here = true;
    }
  }

  // The pointer as the window's own motion events place it. The back-end reads the desktop-wide
  // position, which a display that reports no raw motion (a virtual one) moves only on clicks, so
  // hover tables and crosshairs stayed where the last click was, and a press and drag went
  // nowhere. A window the pointer has left sees no pointer at all, unless a button held since a
  // press in it keeps the drag going; a drag follows the motion events its window gets.
  static void settle_pointer(Window& w, SDL_Window* under_mouse) {
    ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsAnyMouseDown()) {
      if (w.pressed_here && w.event_pointer) io.MousePos = *w.event_pointer;
      return;
    }
    w.pressed_here = false;
    if (under_mouse != w.window) {
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
      return;
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }

  void begin_frame(Window& w) {
    ContextScope scope(w.gui);
    // The mouse cursor is one for the whole desktop: only the window under the mouse (the main
    // one when none is) sets it, or each context would put back its own in turn.
    SDL_Window* under_mouse = SDL_GetMouseFocus();
    bool owns_cursor = under_mouse == w.window || (&w == windows_.front().get() && find_sdl(under_mouse) == nullptr);
    ImGuiIO& io = ImGui::GetIO();
    if (owns_cursor)
      io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    else
      io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    settle_pointer(w, under_mouse);
    set_frame_key_events(w.gui, std::move(w.pending_keys));
    w.pending_keys.clear();
    bind_font_texture();
    ImGui::NewFrame();
    w.in_frame = true;
    w.memory_saved = false;
    if (!w.ini_path.empty()) save_gui_memory_when_wanted(w.ini_path);
  }

  std::optional<Clock::time_point> frame(Clock::time_point now) {
    SDL_GL_MakeCurrent(windows_.front()->window, gl_context_);
    for (auto& w : windows_) w->wanted = false;
    Window& main = *windows_.front();
    main.wanted = true;
    begin_frame(main);
    FrameContext frame(main.gui, now, this);
    ImGui::SetCurrentContext(main.gui);
    // From the first frame the application holds what a quit must save: a quit signal from
    // here on reaches the loop, even one that comes before this frame is swapped.
    if (!first_frame_shown_) quit_signals_reach_the_loop();
    if (app_) app_->update(frame);

    // Windows the frame no longer shows close now; the others finish their GUI frames.
    for (auto it = windows_.begin() + 1; it != windows_.end();) {
      if ((*it)->wanted) {
        ++it;
        continue;
      }
      close_window(**it);
      it = windows_.erase(it);
    }
    SDL_GL_MakeCurrent(main.window, gl_context_);
    // Each context's back-end captures the mouse while its own buttons are down and lets it
    // go otherwise; a drag in one window must keep it whatever the others say.
    bool any_button_down = false;
    std::vector<ImDrawData*> rendered;
    for (auto& w : windows_) {
      ContextScope scope(w->gui);
      any_button_down |= ImGui::IsAnyMouseDown();
      ImGui::Render();
      rendered.push_back(ImGui::GetDrawData());
      w->in_frame = false;
    }
    SDL_CaptureMouse(any_button_down ? SDL_TRUE : SDL_FALSE);
    if (app_) {
      RenderContext render{GpuRenderState{gl_context_, "#version 330"}, std::move(rendered)};
      app_->before_render(render);
    }
    // The main window last, so that a swap that waits for the display waits once at the end.
    for (std::size_t i = windows_.size(); i-- > 0;) draw(*windows_[i], i == 0);
    ImGui::SetCurrentContext(main.gui);
    if (!first_frame_shown_) {
      first_frame_shown_ = true;
      kit::log_startup_phase("first frame shown");
      kit::allow_library_opens();
    }
    return frame.repaint_deadline();
  }

  void draw(Window& w, bool is_main) {
    SDL_GL_MakeCurrent(w.window, gl_context_);
    int interval = swap_sync_ == SwapSync::EveryWindow || (swap_sync_ == SwapSync::MainOnly && is_main) ? 1 : 0;
    SDL_GL_SetSwapInterval(interval);
    ContextScope scope(w.gui);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w.window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    auto c = app_ ? app_->clear_color() : std::array<float, 4>{0, 0, 0, 1};
    if (auto flat = take_flat_backdrop(*ImGui::GetDrawData(), fonts_->TexID, fonts_->TexUvWhitePixel)) c = *flat;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!w.read_backs.empty()) {
      Image image = read_pixels(dw, dh);
      auto callbacks = std::move(w.read_backs);
      w.read_backs.clear();
      for (auto& done : callbacks) done(image);
    }
    SDL_GL_SwapWindow(w.window);
  }

  static Image read_pixels(int width, int height) {
    Image image;
    image.width = static_cast<std::uint32_t>(std::max(width, 0));
    image.height = static_cast<std::uint32_t>(std::max(height, 0));
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    if (image.rgba.empty()) return image;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL counts rows from the bottom.
    std::size_t row = std::size_t{image.width} * 4;
    for (std::uint32_t y = 0; y < image.height / 2; ++y)
      std::swap_ranges(image.rgba.begin() + y * row, image.rgba.begin() + (y + 1) * row,
                       image.rgba.begin() + (image.height - 1 - y) * row);
    return image;
  }

  void teardown() {
    gl_warm_up_.reset();
    app_.reset();
    // GL objects go while the main window, on which the context is current, still exists.
    if (gl_context_ != nullptr && !windows_.empty()) {
      SDL_GL_MakeCurrent(windows_.front()->window, gl_context_);
      if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
    }
    font_texture_ = 0;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) close_window(**it);
    windows_.clear();
    delete fonts_;
    fonts_ = nullptr;
    if (gl_context_ != nullptr) {
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(gl_context_);
    }
    gl_context_ = nullptr;
    kit::keep_loaded_libraries_for_leak_check();
    if (sdl_ready_) SDL_Quit();
    sdl_ready_ = false;
  }

  std::string app_name_;
  std::unique_ptr<GlDriverWarmUp> gl_warm_up_;
  bool sdl_ready_ = false;
  bool quit_ = false;
  bool first_frame_shown_ = false;
  // One synced swap per frame, the main window's, drawn last. Under Xvfb (no vertical blank)
  // bench_shell_swap measures three windows at 85, 84 and 88 frames/s for every window, main
  // only and none: syncing costs nothing there. On a real display every synced swap can wait
  // for its own blank, which with three windows would cut the rate to a third; syncing the
  // last swap alone keeps the display's rate and the main window free of tearing.
  SwapSync swap_sync_ = SwapSync::MainOnly;
  SDL_GLContext gl_context_ = nullptr;
  ImFontAtlas* fonts_ = nullptr;
  GLuint font_texture_ = 0;
  const unsigned char* uploaded_pixels_ = nullptr;
  int uploaded_width_ = 0;
  int uploaded_height_ = 0;
  bool uploaded_alpha_ = false;
  std::uint64_t uploaded_fonts_ = 0;
  std::vector<std::unique_ptr<Window>> windows_;
  std::unique_ptr<Application> app_;
};

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::~Shell() = default;

std::expected<std::unique_ptr<Shell>, std::string> Shell::open(std::string_view app_name,
                                                               const WindowOptions& options) {
  auto impl = std::make_unique<Impl>();
  if (auto started = impl->start(app_name, options); !started) return std::unexpected(started.error());
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

CreationContext Shell::creation_context() { return impl_->creation_context(); }
void Shell::adopt(std::unique_ptr<Application> app) { impl_->adopt(std::move(app)); }
bool Shell::step() { return impl_->step(); }
void Shell::run() { impl_->run(); }
void Shell::set_swap_sync(SwapSync sync) { impl_->set_swap_sync(sync); }
void Shell::save_gui_memory() { impl_->save_gui_memory(); }
std::size_t Shell::window_count() const { return impl_->window_count(); }

std::expected<void, std::string> run(std::string_view app_name, WindowOptions options, AppCreator creator,
                                     std::function<void()> ended) {
  auto shell = Shell::open(app_name, options);
  if (!shell) return std::unexpected(shell.error());
  CreationContext ctx = (*shell)->creation_context();
  (*shell)->adopt(creator ? creator(ctx) : nullptr);
  (*shell)->run();
  if (ended) {
    (*shell)->save_gui_memory();
    ended();
  }
  return {};
}

}  // namespace korvane::shell
