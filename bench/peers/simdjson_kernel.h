// Names in the benchmark's context the simdjson kernels the peers of this executable run: the
// on-demand parser's is fixed when the including source is compiled (the peers' sources are built
// for this processor), the document parser's is picked at run time.
#pragma once

#include <benchmark/benchmark.h>

#include <simdjson.h>

#define KORVANE_PEER_NAME_(x) #x
#define KORVANE_PEER_NAME(x) KORVANE_PEER_NAME_(x)

namespace simdjson_peer {

// builtin_implementation() would name the shared library's own build, not this source's.
inline bool name_kernels() {
  benchmark::AddCustomContext("simdjson_ondemand_kernel", KORVANE_PEER_NAME(SIMDJSON_BUILTIN_IMPLEMENTATION));
  benchmark::AddCustomContext("simdjson_dom_kernel", simdjson::get_active_implementation()->name());
  return true;
}

}  // namespace simdjson_peer
