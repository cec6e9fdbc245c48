#pragma once
// How many detached tasks of one name are still running on a runtime: lets a caller wait on
// "that work has ended" rather than on time.
#include "korvane-core/net/runtime.h"

#include <cstddef>
#include <string_view>

namespace korvane::net {

// Tasks spawned under `name` (by spawn or spawn_cancellable) that have not ended yet.
std::size_t running_tasks(Runtime& runtime, std::string_view name);

}  // namespace korvane::net
