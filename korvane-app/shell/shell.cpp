#include "korvane-app/shell/shell.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include "korvane-app/platform/known_folders.h"

namespace korvane::shell {

void FrameContext::request_repaint_after(std::chrono::milliseconds after) {
  auto at = now_ + std::max(after, std::chrono::milliseconds(0));
  if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
}

namespace {

using Clock = std::chrono::steady_clock;

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

// One native window with its own ImGui context. The main window is the first; further ones
// (floating panels) share the GL context and the font atlas.
struct NativeWindow {
  SDL_Window* window = nullptr;
  Uint32 id = 0;
  ImGuiContext* gui = nullptr;
  bool platform_ready = false;
  bool renderer_ready = false;
  std::string ini_path;  // ImGui keeps a pointer to it
};

std::optional<Uint32> event_window_id(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return e.drop.windowID;
    default: return std::nullopt;
  }
}

class Shell {
 public:
  ~Shell() { teardown(); }

  std::expected<void, std::string> start(std::string_view app_name, const WindowOptions& options) {
    app_name_ = app_name;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return std::unexpected(sdl_error("cannot initialise the video subsystem"));
    sdl_ready_ = true;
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

    auto main = std::make_unique<NativeWindow>();
    int w = std::max(1, static_cast<int>(options.inner_size.width));
    int h = std::max(1, static_cast<int>(options.inner_size.height));
    main->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (main->window == nullptr) return std::unexpected(sdl_error("cannot create the window"));
    main->id = SDL_GetWindowID(main->window);
    if (options.min_inner_size)
      SDL_SetWindowMinimumSize(main->window, static_cast<int>(options.min_inner_size->width),
                               static_cast<int>(options.min_inner_size->height));
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() == std::size_t{options.icon->width} * options.icon->height * 4) {
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(options.icon->rgba.data()), static_cast<int>(options.icon->width),
          static_cast<int>(options.icon->height), 32, static_cast<int>(options.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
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
    SDL_GL_SetSwapInterval(1);
    if (epoxy_gl_version() < 33) {
      windows_.push_back(std::move(main));
      return std::unexpected("OpenGL 3.3 is not available (found " + std::to_string(epoxy_gl_version()) + ")");
    }

    IMGUI_CHECKVERSION();
    fonts_ = new ImFontAtlas();
    windows_.push_back(std::move(main));
    if (auto r = attach_gui(*windows_.front()); !r) return r;
    return {};
  }

  std::expected<void, std::string> attach_gui(NativeWindow& w) {
    w.gui = ImGui::CreateContext(fonts_);
    ImGui::SetCurrentContext(w.gui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // until the application says whether to keep it
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    w.platform_ready = ImGui_ImplSDL2_InitForOpenGL(w.window, gl_context_);
    if (!w.platform_ready) return std::unexpected("cannot set up the GUI's window back-end");
    w.renderer_ready = ImGui_ImplOpenGL3_Init("#version 330");
    if (!w.renderer_ready) return std::unexpected("cannot set up the GUI's OpenGL back-end");
    return {};
  }

  void adopt(std::unique_ptr<Application> app) {
    app_ = std::move(app);
    if (app_ && app_->persist_gui_memory()) {
      if (auto dir = platform::local_app_data_dir()) {
        std::error_code ec;
        std::filesystem::create_directories(*dir / app_name_, ec);
        NativeWindow& main = *windows_.front();
        main.ini_path = (*dir / app_name_ / "imgui.ini").string();
        ImGui::SetCurrentContext(main.gui);
        ImGui::GetIO().IniFilename = main.ini_path.c_str();
      }
    }
  }

  CreationContext creation_context() {
    NativeWindow& main = *windows_.front();
    ImGui::SetCurrentContext(main.gui);
    SDL_GL_MakeCurrent(main.window, gl_context_);
    return CreationContext{main.gui, fonts_, GpuRenderState{gl_context_, "#version 330"}};
  }

  void loop() {
    auto now = Clock::now();
    std::optional<Clock::time_point> repaint_at = now;  // first frame at once
    auto save_interval = app_ ? app_->auto_save_interval() : std::chrono::seconds(0);
    auto next_save = now + save_interval;
    int settle_frames = 0;
    bool quit = false;

    while (!quit) {
      now = Clock::now();
      auto deadline = repaint_at;
      if (save_interval.count() > 0 && (!deadline || next_save < *deadline)) deadline = next_save;
      SDL_Event ev;
      bool input = false;
      int wait_ms = -1;
      if (deadline)
        wait_ms = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count(), 0, 1000 * 60 * 60));
      bool got = wait_ms == 0 ? SDL_PollEvent(&ev) != 0
                 : wait_ms < 0 ? SDL_WaitEvent(&ev) != 0
                               : SDL_WaitEventTimeout(&ev, wait_ms) != 0;
      while (got) {
        input = true;
        quit |= handle(ev);
        got = SDL_PollEvent(&ev) != 0;
      }
      if (quit) break;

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
      repaint_at = draw(*windows_.front(), now);
      if (settle_frames > 0) repaint_at = now;
    }
    if (app_) {
      app_->save();
      app_->on_exit();
      app_.reset();
    }
  }

 private:
  // Routes one event to its window's ImGui context. True when the run should end.
  bool handle(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT) return true;
    NativeWindow* target = windows_.front().get();
    if (auto id = event_window_id(ev)) {
      auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id == *id; });
      if (it != windows_.end()) target = it->get();
    }
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE && target == windows_.front().get())
      return true;
    ImGui::SetCurrentContext(target->gui);
    ImGui_ImplSDL2_ProcessEvent(&ev);
    return false;
  }

  std::optional<Clock::time_point> draw(NativeWindow& w, Clock::time_point now) {
    SDL_GL_MakeCurrent(w.window, gl_context_);
    ImGui::SetCurrentContext(w.gui);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    FrameContext frame(w.gui, now);
    if (app_) app_->update(frame);
    ImGui::Render();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w.window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    auto c = app_ ? app_->clear_color() : std::array<float, 4>{0, 0, 0, 1};
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(w.window);
    return frame.repaint_deadline();
  }

  void teardown() {
    app_.reset();
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      NativeWindow& w = **it;
      if (w.gui != nullptr) {
        if (w.window && gl_context_) SDL_GL_MakeCurrent(w.window, gl_context_);
        ImGui::SetCurrentContext(w.gui);
        if (w.renderer_ready) ImGui_ImplOpenGL3_Shutdown();
        if (w.platform_ready) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(w.gui);
        w.gui = nullptr;
      }
    }
    delete fonts_;
    fonts_ = nullptr;
    if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
    gl_context_ = nullptr;
    for (auto& w : windows_)
      if (w->window != nullptr) SDL_DestroyWindow(w->window);
    windows_.clear();
    if (sdl_ready_) SDL_Quit();
    sdl_ready_ = false;
  }

  std::string app_name_;
  bool sdl_ready_ = false;
  SDL_GLContext gl_context_ = nullptr;
  ImFontAtlas* fonts_ = nullptr;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::unique_ptr<Application> app_;
};

}  // namespace

std::expected<void, std::string> run(std::string_view app_name, WindowOptions options, AppCreator creator) {
  Shell shell;
  if (auto started = shell.start(app_name, options); !started) return started;
  CreationContext ctx = shell.creation_context();
  shell.adopt(creator ? creator(ctx) : nullptr);
  shell.loop();
  return {};
}

}  // namespace korvane::shell
