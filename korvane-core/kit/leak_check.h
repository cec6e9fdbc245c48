#pragma once

namespace korvane::kit {

// In sanitizer builds: keeps every shared library loaded so far resident for the rest of the
// process. SDL and the GL driver unload their libraries when they shut down; the leak check at
// exit then sees their allocations as coming from "unknown module" and cannot match them against
// the suppressions of system libraries. Does nothing in other builds.
void keep_loaded_libraries_for_leak_check();

}  // namespace korvane::kit
