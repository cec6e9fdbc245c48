#pragma once
// Headless ImGui frames for the dock tests: one context with a built default font, a
// full-screen host window without padding, and synthetic mouse input per frame.

#include <imgui.h>

#include <functional>

namespace korvane::docking::testing {

class ImGuiFrames {
 public:
  explicit ImGuiFrames(ImVec2 size = {1000, 800}) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = size;
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->AddFontDefault();
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~ImGuiFrames() { ImGui::DestroyContext(ctx_); }
  ImGuiFrames(const ImGuiFrames&) = delete;
  ImGuiFrames& operator=(const ImGuiFrames&) = delete;

  // One frame with the pointer at `mouse` and the left button as given; `body` runs inside
  // the host window.
  void frame(ImVec2 mouse, bool left_down, const std::function<void()>& body, bool right_down = false) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = mouse;
    io.MouseDown[0] = left_down;
    io.MouseDown[1] = right_down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
  }

  ImGuiContext* context() const { return ctx_; }

 private:
  ImGuiContext* ctx_ = nullptr;
};

}  // namespace korvane::docking::testing
