#pragma once
// Number <-> text conversions shared by the JSON reader, writer and vendor readers.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::kit {

// Correctly rounded decimal text (JSON number grammar or the vendor decimal grammar,
// no inf/nan words) to double. Beyond the range: +-inf, or +-0 below it;
// *out_of_range is set in both cases.
double parse_decimal_double(std::string_view text, bool* out_of_range = nullptr);

// Shortest round-trip text with a decimal point on whole values: 120.0, 0.1, 1e20,
// 1.5e-7, -0.0 (finite input only). Exponent form below 1e-5 and from 1e16 on.
void append_f64_shortest(std::string& out, double d);
// The same written at p, which has room for kShortestMax bytes; returns the end.
inline constexpr size_t kShortestMax = 32;
char* write_f64_shortest(char* p, double d);
// The same for a 32-bit float, with the float's own digits (0.1f gives 0.1, not the
// widened 0.10000000149011612).
void append_f32_shortest(std::string& out, float f);
// Shortest round-trip digits written without exponent: 0.0000001, 1.5, 250.
std::string format_f64_plain(double d);
std::string format_f32_plain(float f);

}  // namespace korvane::kit
