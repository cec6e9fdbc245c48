#pragma once
// Static checks of a parsed script: size and shape caps, unknown names, built-ins that are
// registered but not implemented, and scripts that produce nothing or too much. A pure
// function of the program, cheap enough to run every frame the editor's text parses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::script {
struct Program;
}

namespace korvane::scripts {

enum class Severity : std::uint8_t { Error, Warning };

struct Diagnostic {
  std::string message;
  std::string_view code;  // static text: "E_UNKNOWN_IDENT", ...
  Severity severity = Severity::Error;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct LintLimits {
  std::uint64_t max_source_bytes = 65536;
  std::uint32_t max_call_depth = 16;
  std::uint32_t max_lookback = 5000;
  std::uint32_t complexity_warn = 200;
  std::uint32_t let_warn = 64;
};

// Every finding at once, in the fixed order of the codes; names within a code in order of
// first appearance.
std::vector<Diagnostic> lint_program(const script::Program& program, std::uint64_t source_len,
                                     const LintLimits& limits = {});
// The 53 built-ins the first version of the language implements.
bool is_implemented_v1(std::string_view name);

}  // namespace korvane::scripts
