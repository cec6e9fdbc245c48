#pragma once
// A headless GUI context: fonts built, no window, frames run straight through.

#include <imgui.h>

#include "korvane-app/ui/fonts.h"

namespace korvane::ui::testing {

class HeadlessGui {
 public:
  HeadlessGui() {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    init_fonts(ctx_);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }
  ~HeadlessGui() { ImGui::DestroyContext(ctx_); }
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  ImGuiContext* ctx() const { return ctx_; }

  // Runs one frame with `body` inside a window; returns that window's draw list data.
  template <class F>
  void frame(F&& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("test");
    body(ImGui::GetWindowDrawList());
    ImGui::End();
    ImGui::Render();
  }

 private:
  ImGuiContext* ctx_ = nullptr;
};

}  // namespace korvane::ui::testing
