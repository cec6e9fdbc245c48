#pragma once
// The GUI shell: a native window with an OpenGL 3.3 core context and a Dear ImGui context,
// an event loop that sleeps until input arrives or a repaint falls due, and the application
// interface the loop drives. SDL and ImGui stay out of this header.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  Size inner_size{1280, 720};            // logical points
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

class FrameContext {
 public:
  using Clock = std::chrono::steady_clock;
  FrameContext(ImGuiContext* gui, Clock::time_point now) : gui_(gui), now_(now) {}

  ImGuiContext* gui() const { return gui_; }
  Clock::time_point now() const { return now_; }
  // Asks for another frame within `after`; the earliest request wins.
  void request_repaint_after(std::chrono::milliseconds after);
  void request_repaint() { request_repaint_after(std::chrono::milliseconds(0)); }
  std::optional<Clock::time_point> repaint_deadline() const { return repaint_at_; }

 private:
  ImGuiContext* gui_;
  Clock::time_point now_;
  std::optional<Clock::time_point> repaint_at_;
};

class Application {
 public:
  virtual ~Application() = default;
  // Once per frame, between ImGui::NewFrame and rendering.
  virtual void update(FrameContext& frame) = 0;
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

// Creates the main window, runs `creator` once and then the event loop until the window is
// closed (or the process is asked to quit). Fails with a description when the window, GL
// context or GUI back-ends cannot be set up. `app_name` names the folder of the GUI memory.
std::expected<void, std::string> run(std::string_view app_name, WindowOptions options, AppCreator creator);

// Decodes a PNG (or any format the decoder knows) to RGBA; nothing when it fails.
std::optional<IconData> decode_icon(const std::uint8_t* bytes, std::size_t size);

}  // namespace korvane::shell
