#include "korvane-app/chart/toolbar/label_helpers.h"

#include <fmt/format.h>

#include <cmath>

#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/feed/twelvedata/vendor_error.h"

namespace korvane::chart::toolbar {

ImVec4 edge_badge_rect(float anchor_x, float direction, float profile_width, ImVec2 text_size, float y) {
  const float w = text_size.x + 8.0f, h = text_size.y + 3.0f;
  const float t = anchor_x + direction * (profile_width - 4.0f);
  const float left = direction < 0 ? t : t - w;
  return ImVec4(left, y - h * 0.5f, left + w, y + h * 0.5f);
}

void paint_edge_badge(ImDrawList* dl, float anchor_x, float direction, float profile_width, std::string_view tag,
                      float y, ui::Color colour) {
  const ImVec2 ts = ui::measure_text(tag, 10.5f);
  const ImVec4 r = edge_badge_rect(anchor_x, direction, profile_width, ts, y);
  dl->AddRectFilled(ImVec2(r.x, r.y + 1), ImVec2(r.z, r.w + 1), IM_COL32(0, 0, 0, 140), 2.5f);
  dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.z, r.w), IM_COL32(11, 15, 23, 235), 2.5f);
  dl->AddRect(ImVec2(r.x, r.y), ImVec2(r.z, r.w), ui::im(colour), 2.5f, 0, 1.0f);
  ui::paint_text(dl, ImVec2(r.x + 4.0f, r.y + 1.5f), tag, 10.5f, colour);
}

float measure_text_width(std::string_view text) {
  if (text.empty()) return 0.0f;
  return ui::measure_text(text, 11.0f).x;
}

std::string format_axis_price(float x) {
  if (std::isnan(x)) return "NaN";
  const double a = std::fabs(static_cast<double>(x));
  const int decimals = a >= 1000 ? 0 : a >= 100 ? 1 : a >= 10 ? 2 : a >= 1 ? 3 : 4;
  return fmt::format("{:.{}f}", a, decimals);
}

std::string format_signed_compact(float x) {
  if (x >= 0.0f) return "+" + format_compact_qty(std::fabs(x));
  return format_compact_qty(x);
}

VendorCatalogNotices vendor_catalog_notices(std::vector<std::string> failure_lines, ui::Language lang) {
  const std::string missing_key = twelvedata::TwelvedataError::missing_api_key().to_string();
  VendorCatalogNotices out;
  for (std::string& line : failure_lines) {
    if (line.find(missing_key) != std::string::npos)
      out.key_hint = std::string(ui::tr_text(
          "Stocks, ETFs, forex and commodities appear here with a stock-data key (TWELVEDATA_API_KEY).", lang));
    else
      out.failures.push_back(std::move(line));
  }
  return out;
}

}  // namespace korvane::chart::toolbar
