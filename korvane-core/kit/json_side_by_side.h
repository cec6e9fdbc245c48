#pragma once
// Reading a large pretty-printed document on several threads: the containers that begin a
// line are parsed ahead, each on its own, and the one ordinary pass over the document takes
// each where it meets it, if it is read by then (it never waits; what is not read it reads
// itself). A guess the indentation got wrong is simply read in that pass, so the value, every
// error and every position are those of the one-thread read.
#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "korvane-core/kit/json_reader.h"

namespace korvane::kit {

struct JsonSideBySide {
  // Runs job(0) .. job(count - 1), side by side where it can, and returns once all have run.
  std::function<void(size_t count, const std::function<void(size_t)>& job)> run;
  // Containers up to this size are read as one job; larger ones as their members. Texts
  // under twice this are read on the calling thread alone.
  size_t piece_bytes = size_t(256) << 10;
};

// parse_json_members_as_trees() with the work shared out by `side`; the same result.
std::expected<JsonValue, JsonError> parse_json_members_as_trees(std::string_view text, const JsonSideBySide& side);

}  // namespace korvane::kit
