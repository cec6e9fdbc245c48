/*
 * Counts the cores in the calling thread's affinity mask, falling back to the hardware count, then
 * to 1.
 */
#include "korvane-core/kit/cores.h"

#include <sched.h>

#include <thread>

namespace korvane::kit {

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace korvane::kit
