#pragma once
// The cores this process may run on: its affinity, which a pinned start (taskset, a container's
// cpuset) narrows below what the machine has.

namespace korvane::kit {

// At least 1.
unsigned usable_cores();

}  // namespace korvane::kit
