#include "korvane-app/windows/panel_header.h"

#include <string>

#include "korvane-app/panels/panel_chrome.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

void panel_header_row(panels::PanelContext& ctx, std::string_view title, std::size_t count, std::string_view id_text) {
  if (ctx.chrome) {
    ctx.chrome->header_row(title, count, ctx.id, id_text);
    return;
  }
  std::string t = kit::to_upper(title);
  if (count > 0) t += " (" + std::to_string(count) + ")";
  ui::text_at_size(t, 9.5f, ctx.theme.text2);
}

void panel_header_controls(panels::PanelContext& ctx, std::string_view id_text) {
  if (ctx.chrome) ctx.chrome->controls(ctx.id, id_text);
}

float panel_header_controls_width(const panels::PanelContext& ctx) {
  return ctx.chrome ? ctx.chrome->controls_width() : 0.0f;
}

}  // namespace korvane::windows
