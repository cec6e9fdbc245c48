// The two chart template dialogs: "Save as Template…" (overwrite an existing template or save
// under a new name) and "Manage Templates…" (rename, delete). Their bodies only leave requests in
// the chart's state; the chart's next frame carries them out (chart_templates.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <imgui.h>

#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/uuid.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::settings {

// What the dialogs show of a template.
struct TemplateRef {
  kit::Uuid id;
  std::string name;
};

// The bodies, at the current layout position of an open window.
void save_template_modal(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates,
                         std::uint32_t chart_id);
void manage_templates_modal(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates);

// The floating windows around the bodies, drawn while their open flags are set, over the chart
// whose window spans [host_min, host_max].
void save_template_window(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates,
                          std::uint32_t chart_id, ImVec2 host_min, ImVec2 host_max);
void manage_templates_window(ChartWindowState& w, const ui::ThemeColors& theme, std::span<const TemplateRef> templates,
                             std::uint32_t chart_id, ImVec2 host_min, ImVec2 host_max);
// Top-left of a template window about `size` big: centred on its chart, kept inside the chart where
// it fits and on the screen always (never over a neighbouring panel when the chart has room).
ImVec2 template_window_origin(ImVec2 host_min, ImVec2 host_max, ImVec2 size, ImVec2 screen);

}  // namespace korvane::chart::settings
