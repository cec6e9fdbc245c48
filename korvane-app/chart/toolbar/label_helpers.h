#pragma once
// Small label helpers of the chart window: the edge badge of a volume profile's levels, text
// width at 11 points, axis prices with decimals by magnitude and signed compact quantities.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart::toolbar {

// |x| with 0 to 4 decimals by magnitude (1000+, 100+, 10+, 1+, below), "NaN" for NaN.
std::string format_axis_price(float x);
// The symbol search's notices about the stock-data vendor's catalogs: the failures to show in red,
// and, in place of one red line per catalog that failed for want of a key, one quiet line that
// says what a key adds.
struct VendorCatalogNotices {
  std::vector<std::string> failures;
  std::optional<std::string> key_hint;
};
VendorCatalogNotices vendor_catalog_notices(std::vector<std::string> failure_lines, ui::Language lang);

// "+" and the compact quantity for x >= 0 (and -0), the compact quantity (with its sign) else.
std::string format_signed_compact(float x);

}  // namespace korvane::chart::toolbar
