#pragma once
// The line every window shows for its background job: while it runs, its progress and a Cancel
// button; after it failed, the reason.
#include <string_view>

#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/job.h"

namespace korvane::ui {

// Draws nothing for an idle job that has not failed. True when Cancel was pressed. A job that
// counts shows its counts through `counts_format` (done, then total).
bool job_status_line(std::string_view id, const kit::JobStatus& status, const ThemeColors& colors,
                     std::string_view counts_format = "{} / {}");

}  // namespace korvane::ui
