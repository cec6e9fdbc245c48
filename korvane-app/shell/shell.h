#pragma once
// The GUI shell: native windows sharing one OpenGL 3.3 core context and one font atlas, each
// with a Dear ImGui context of its own; an event loop that sleeps until input arrives or a
// repaint falls due; and the application interface the loop drives. SDL and ImGui stay out of
// this header.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/shell/keys.h"

struct ImDrawData;

struct ImGuiContext;
struct ImFontAtlas;

namespace korvane::shell {

struct Size {
  float width = 0;
  float height = 0;
};

struct IconData {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowOptions {
  std::string title;
  Size inner_size{1280, 720};  // logical points
  std::optional<Size> min_inner_size;
  std::optional<IconData> icon;
};

// What the renderer needs to share the window's GL context (charts bake into textures).
struct GpuRenderState {
  void* gl_context = nullptr;  // SDL_GLContext
  const char* glsl_version = "#version 330";
};

// Handed to the creator: the GL context is current and the ImGui context is active.
struct CreationContext {
  ImGuiContext* gui = nullptr;
  ImFontAtlas* fonts = nullptr;  // shared by every native window's ImGui context
  GpuRenderState gpu;
};

// A rectangle in screen coordinates (logical points): a window's inner area.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const Rect&) const = default;
};

// Pixels read back from a drawn window: RGBA, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const;
};

// One further native window as a frame sees it.
struct NativeWindowView {
  ImGuiContext* gui = nullptr;   // its own GUI context; its frame has begun (see ContextScope)
  Rect rect;                     // where it is now
  bool close_requested = false;  // the user asked to close it since the previous frame
  bool focused = false;
  bool created = false;  // opened by this call
};

// How a native window is made: its smallest inner size (0: none), and whether it fills its
// monitor (opened maximised, without decorations).
struct NativeWindowOptions {
  int min_width = 0, min_height = 0;
  bool fill_monitor = false;
};

// Services of the frame that a shell (or a headless test host) provides.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual NativeWindowView native_window(std::string_view key, std::string_view title, Rect initial,
                                         const NativeWindowOptions& options) = 0;
  virtual Rect main_window_rect() const = 0;
  virtual void read_back(std::string_view key, std::function<void(const Image&)> done) = 0;
  // Whether the main window has the keyboard focus; none when the host cannot tell.
  virtual std::optional<bool> main_window_focused() const { return std::nullopt; }
};

class FrameContext {
 public:
  using Clock = std::chrono::steady_clock;
  FrameContext(ImGuiContext* gui, Clock::time_point now, FrameHost* host = nullptr)
      : gui_(gui), now_(now), host_(host) {}

  ImGuiContext* gui() const { return gui_; }
  Clock::time_point now() const { return now_; }
  // Asks for another frame within `after`; the earliest request wins.
  void request_repaint_after(std::chrono::milliseconds after);
  void request_repaint() { request_repaint_after(std::chrono::milliseconds(0)); }
  std::optional<Clock::time_point> repaint_deadline() const { return repaint_at_; }

  // The native window `key` for this frame. The first call opens it at `initial` (moved onto a
  // display when it lies off every one) with a GUI context of its own, set up through
  // Application::setup_context; it stays while every frame asks for it and is closed after a
  // frame that does not. Without a host, or when the window cannot be opened, `gui` is null:
  // draw nothing into it then.
  NativeWindowView native_window(std::string_view key, std::string_view title, Rect initial,
                                 const NativeWindowOptions& options = {});
  // The main window's inner area.
  Rect main_window_rect() const;
  // Hands the pixels of window `key` ("" = the main window) to `done` once this frame is
  // drawn, before it is shown. Nothing happens without a host.
  void read_back(std::string_view key, std::function<void(const Image&)> done);
  // Whether the main window has the focus; none without a host or when it cannot tell.
  std::optional<bool> main_window_focused() const { return host_ ? host_->main_window_focused() : std::nullopt; }
  // The key events of the main window for this frame.
  std::span<const KeyEvent> key_events() const { return frame_key_events(gui_); }

 private:
  ImGuiContext* gui_;
  Clock::time_point now_;
  FrameHost* host_;
  std::optional<Clock::time_point> repaint_at_;
};

// Makes a GUI context current for its lifetime and restores the previous one after.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* gui);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// Handed to the before-render hook: every window's GUI frame is rendered into draw data and the
// shared GL context is current; nothing is on screen yet.
struct RenderContext {
  GpuRenderState gpu;
  // Every window's draw data of this frame, the main window's first: GL work done here can
  // still name the textures that the frame's commands draw.
  std::vector<ImDrawData*> draw_data;
};

class Application {
 public:
  virtual ~Application() = default;
  // Once for every GUI context, the main window's included, before its first frame (language,
  // style, icons). The font atlas is shared: build fonts once, in the creator.
  virtual void setup_context(ImGuiContext* gui) {}
  // Once per frame, between ImGui::NewFrame and rendering, with the main window's context.
  virtual void update(FrameContext& frame) = 0;
  // Once per frame after every window's GUI frame is rendered and before any is drawn: the
  // place for GL work such as baking charts into textures.
  virtual void before_render(RenderContext& render) {}
  // Called every auto_save_interval() and before on_exit.
  virtual void save() {}
  // Once, when the main window closes, before the application is released.
  virtual void on_exit() {}
  virtual std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
  // Straight-alpha RGBA in 0..1.
  virtual std::array<float, 4> clear_color() const { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  // Keep ImGui's own window memory (positions, sizes) between runs.
  virtual bool persist_gui_memory() const { return true; }
};

using AppCreator = std::function<std::unique_ptr<Application>(CreationContext&)>;

// How buffer swaps wait for the display when several windows are drawn in one frame.
enum class SwapSync : std::uint8_t {
  EveryWindow,  // each window's swap waits for a vertical blank
  MainOnly,     // only the main window's swap (the last of the frame) waits
  None,         // no swap waits
};

// The shell as an object, for tests and tools that drive frames themselves; run() below is the
// program's way in.
class Shell {
 public:
  // Opens the main window with its GL and GUI contexts.
  static std::expected<std::unique_ptr<Shell>, std::string> open(std::string_view app_name,
                                                                 const WindowOptions& options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Makes the main window's contexts current and describes them to the creator.
  CreationContext creation_context();
  // Takes the application and sets the main window's GUI context up through it.
  void adopt(std::unique_ptr<Application> app);
  // Handles the events that are waiting (without waiting for more) and draws one frame of every
  // window. False once the main window was closed or the process was asked to quit.
  bool step();
  // The event loop: sleeps until input arrives or a repaint falls due, until the main window
  // closes; then saves and calls on_exit.
  void run();
  void set_swap_sync(SwapSync sync);
  // Writes the GUI memory as closing the windows would.
  void save_gui_memory();
  // The native windows open now, the main window included.
  std::size_t window_count() const;

 private:
  struct Impl;
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Creates the main window, runs `creator` once and then the event loop until the window is
// closed (or the process is asked to quit). Fails with a description when the window, GL
// context or GUI back-ends cannot be set up. `app_name` names the folder of the GUI memory.
// `ended`: called once the application has saved and been destroyed, while the windows and the
// GL context still stand (the GUI memory is written by then); a program that ends its process
// there leaves their teardown to the operating system.
std::expected<void, std::string> run(std::string_view app_name, WindowOptions options, AppCreator creator,
                                     std::function<void()> ended = {});

// Decodes a PNG (or any format the decoder knows) to RGBA; nothing when it fails.
std::optional<IconData> decode_icon(const std::uint8_t* bytes, std::size_t size);

}  // namespace korvane::shell
