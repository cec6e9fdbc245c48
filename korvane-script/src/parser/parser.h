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

// Source cap of a parse when the caller passes none (the sandbox's default), and the most
// any caller's cap may raise it to: tokens and tree grow with the source, and whole-series
// runs carry no practical cap of their own.
inline constexpr std::uint64_t kDefaultMaxSourceBytes = 65'536;
inline constexpr std::uint64_t kMaxSourceBytesCeiling = 1'048'576;
// Most tree nodes one parse builds, so its memory stays bounded whatever the source holds.
inline constexpr std::uint32_t kMaxSyntaxNodes = 200'000;

// A source longer than max_source_bytes (at most the ceiling) is refused before it is read.
std::expected<Program, ParseError> parse_program(std::string_view source,
                                                 std::uint64_t max_source_bytes = kDefaultMaxSourceBytes);

}  // namespace korvane::script
