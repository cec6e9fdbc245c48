#pragma once
// Recursive-descent parser of the script language.

#include <cstdint>
#include <expected>
#include <string_view>

#include "korvane-script/src/parser/ast.h"

namespace korvane::script {

// Deepest nesting a script may have, both in parser recursion and in tree height; the
// evaluators rely on it to keep their own recursion shallow.
inline constexpr std::uint32_t kMaxNestingDepth = 200;

std::expected<Program, ParseError> parse_program(std::string_view source);

}  // namespace korvane::script
