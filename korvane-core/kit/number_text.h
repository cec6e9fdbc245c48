#pragma once
// Number <-> text conversions shared by the JSON reader, writer and vendor readers.

#include <string>
#include <string_view>

namespace korvane::kit {

// Correctly rounded decimal text (JSON number grammar or the vendor decimal grammar,
// no inf/nan words) to double. Beyond the range: +-inf, or +-0 below it;
// *out_of_range is set in both cases.
double parse_decimal_double(std::string_view text, bool* out_of_range = nullptr);

// Shortest round-trip text with a decimal point on whole values: 120.0, 0.1, 1e20,
// 1.5e-7, -0.0 (finite input only).
void append_f64_shortest(std::string& out, double d);
// Shortest round-trip digits written without exponent: 0.0000001, 1.5, 250.
std::string format_f64_plain(double d);

}  // namespace korvane::kit
