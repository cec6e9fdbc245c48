/*
 * Turns chart numbers into short label text and sorts vendor catalog failures into red lines and
 * one quiet hint.
 */
#include "korvane-app/chart/toolbar/label_helpers.h"

#include <fmt/format.h>

#include <cmath>

#include "korvane-app/chart/overlays/sub_panes.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/feed/twelvedata/vendor_error.h"

namespace korvane::chart::toolbar {

std::string format_axis_price(float x) {
  if (std::isnan(x)) return "NaN";
  const double a = std::fabs(static_cast<double>(x));
  // The decimals are chosen before rounding: 12.3456 gives "12.35" and 0.05 gives "0.0500".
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
    // The match is on the missing-key error's own text, so a line must contain that text
    // unchanged; several such lines still set one hint.
    if (line.find(missing_key) != std::string::npos)
      out.key_hint = std::string(ui::tr_text(
          "Stocks, ETFs, forex and commodities appear here with a stock-data key (TWELVEDATA_API_KEY).", lang));
    else
      out.failures.push_back(std::move(line));
  }
  return out;
}

}  // namespace korvane::chart::toolbar
