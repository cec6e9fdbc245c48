#include "korvane-app/ui/widgets/job_status.h"

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/widgets/paint.h"

namespace korvane::ui {

bool job_status_line(std::string_view id, const kit::JobStatus& status, const ThemeColors& colors,
                     std::string_view counts_format) {
  bool cancel = false;
  ImGui::PushID(id.data(), id.data() + id.size());
  if (status.running) {
    std::string overlay;
    if (status.counts)
      overlay = fmt::format(fmt::runtime(counts_format), status.counts->first, status.counts->second);
    else if (status.progress)
      overlay = fmt::format("{}%", static_cast<int>(*status.progress * 100.0f));
    else
      overlay = "Loading\xE2\x80\xA6";
    // Without a reported fraction the bar runs back and forth, so the window still shows life.
    const float fraction = status.progress
                               ? *status.progress
                               : static_cast<float>(ImGui::GetTime() * 0.5 - static_cast<int>(ImGui::GetTime() * 0.5));
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, im(colors.accent));
    ImGui::ProgressBar(fraction, ImVec2(160.0f, 0.0f), overlay.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 6);
    cancel = ImGui::SmallButton("Cancel##job_cancel");
  }
  if (status.failure) {
    ImGui::PushTextWrapPos(0.0f);
    text_at_size(*status.failure, 12.0f, colors.bear);
    ImGui::PopTextWrapPos();
  }
  ImGui::PopID();
  return cancel;
}

}  // namespace korvane::ui
