// Frame statistics, the "Frame profile" overlay and the status bar.
#include <imgui.h>

#include <fmt/format.h>

#include "korvane-app/app/status_strip.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::app {

namespace {

// Serves as the bar's height and as its offset up from the bottom of the work area, so the bar
// ends at that edge. The central area reserves the same 20 px through a constant of its own;
// change both together.
constexpr float kStatusBarHeight = 20.0f;

constexpr ui::TextKey kFrameProfileTitle{78};

void frame_profile_overlay(const FrameProfile& p, std::string_view title) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (1, 0) pins the window's top-right corner, so the overlay grows leftwards as it
  // auto-resizes: in a viewport 1920 px wide at x 0 its right edge stays at 1912.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 8.0f, vp->Pos.y + 36.0f), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav;
  // ImGui takes the ID from "###frame_profile" alone, so the window stays the same one when the
  // title changes with the language.
  if (ImGui::Begin(fmt::format("{}###frame_profile", title).c_str(), nullptr, flags)) {
    // A string_view need not end in a zero byte, hence the explicit end pointer.
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    const std::vector<std::string> rows = frame_profile_rows(p);
    {
      // Monospace, so the columns of the rows line up.
      const ui::FontScope mono(ImGui::GetFontSize(), ui::FontFamily::Monospace);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // Sets the last two rows apart: with 10 rows the gap comes before index 8. Adding 2 to i,
        // rather than subtracting it from the size, keeps the unsigned arithmetic from wrapping on
        // a single row.
        if (i + 2 == rows.size()) ImGui::Dummy(ImVec2(0, 6));
        ImGui::TextUnformatted(rows[i].c_str());
      }
    }
    const ui::FontScope note(9.0f, ui::FontFamily::Monospace);
    for (const char* line : {"RTT-baked layers (grid/candles/volume/ohlc/line)",
                             "are not shown \u2014 they don't run on the CPU per", "frame on cache hit."})
      ImGui::TextDisabled("%s", line);
  }
  ImGui::End();
}

void status_bar(App& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x, vp->WorkPos.y + vp->WorkSize.y - kStatusBarHeight));
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, kStatusBarHeight));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 2.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::to_imu32(app.ui.theme.bg1));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar;
  if (ImGui::Begin("##status_bar", nullptr, flags)) status_strip(app);
  // ImGui wants End after every Begin, even one that returned false; the one colour and three
  // style variables are popped on both paths too.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace

// The figures are gathered even without a GUI context, so a headless frame still updates the rate
// and the profile; only the drawing is skipped.
void step_frame_statistics(App& app, FrameContext& frame) {
  update_frame_rate(app.ui.fps_smoothed, app.ui.fps_frame_instant, frame.now());
  // Charts are drawn after this step: these are the counts of the frame before.
  for (auto& [id, w] : app.charts.windows) {
    frame_profile_take_drawing_counts(app.ui.frame_profile, w.drawing_ui);
    frame_profile_take_chart_times(app.ui.frame_profile, w.view);
  }
  const auto baked = app.charts.gpu.take_bake_counts();
  frame_profile_add_bake_counts(app.ui.frame_profile, baked.reused, baked.rebuilt);
  // Smoothing comes after the chart counts, times and bake counts have been handed over, so it
  // works on the complete set.
  frame_profile_smooth(app.ui.frame_profile);
  if (frame.gui() == nullptr) return;
  if (app.ui.frame_profile.visible)
    frame_profile_overlay(app.ui.frame_profile, ui::tr(kFrameProfileTitle, app.ui.language));
  status_bar(app);
}

}  // namespace korvane::app
