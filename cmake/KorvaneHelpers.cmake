# Build helpers shared by every target.

set(KORVANE_STD_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <expected> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <unordered_map> <utility>
  <variant> <vector>)

function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -ffp-contract=off)
endfunction()

# One precompiled header per flavour instead of one per target: building the same headers
# again for each of some thirty targets cost about six CPU-minutes of a clean build. GCC
# accepts a PCH only where the macros it tests match, and the C library headers test
# _REENTRANT, so targets whose dependencies add -pthread get a flavour of their own. A wrong
# guess costs only speed: -Winvalid-pch reports it and the headers are read as text.
function(_korvane_sees_pthread target out)
  set(todo ${target})
  set(seen "")
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo t)
    if(t MATCHES "^\\$<" OR NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND todo ${real})
      continue()
    endif()
    foreach(prop INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(v ${t} ${prop})
      if(v AND v MATCHES "-pthread|_REENTRANT")
        set(found TRUE)
      endif()
    endforeach()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
    if(t STREQUAL target)
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# korvane_shared_pch(<target> std|tests): reuses the PCH of that flavour, creating its host once.
function(korvane_shared_pch target kind)
  _korvane_sees_pthread(${target} pthread)
  set(host korvane_pch_${kind})
  if(pthread)
    set(host ${host}_pthread)
  endif()
  if(NOT TARGET ${host})
    set(src ${PROJECT_BINARY_DIR}/pch/${host}.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "")
    endif()
    add_library(${host} OBJECT ${src})
    korvane_warnings(${host})
    if(pthread)
      target_compile_options(${host} PRIVATE -pthread)
    endif()
    if(kind STREQUAL "tests")
      target_compile_options(${host} PRIVATE -g0 -O0)
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(${host} PRIVATE ${KORVANE_STD_PCH} <gtest/gtest.h>)
    else()
      target_precompile_headers(${host} PRIVATE ${KORVANE_STD_PCH})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Unity builds: a library's sources are compiled in batches, so the heavy headers and the
# precompiled header are read once per batch instead of once per file (a clean build costs
# about half the CPU time). Give file-local helpers specific names so that two sources of a
# folder never define the same one; a source that cannot opts out with a line starting
# "// unity-build: off" among its first lines. -DKORVANE_UNITY_BUILD=OFF compiles file by file.
option(KORVANE_UNITY_BUILD "Compile library and test sources in batches" ON)
set(KORVANE_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

function(korvane_unity target)
  if(NOT KORVANE_UNITY_BUILD)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(n 0)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS ${src} marker REGEX "^// unity-build: off" LIMIT_INPUT 4096)
    if(marker)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  if(n GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVANE_UNITY_BATCH})
    # A batch includes its sources, so a test fixture of one source in an anonymous namespace
    # looks to GCC like a header's: a false alarm here.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# korvane_library(<name> DIR <dir> [RECURSE] [MATCH <regex>] [EXCLUDE <regex>] [DEPS ...] [PCH ...])
# Sources are the .cpp files of DIR (tests/ folders excluded), kept when they match MATCH and
# dropped when they match EXCLUDE. A library without sources yet becomes an interface target
# so that dependants still configure.
function(korvane_library name)
  cmake_parse_arguments(A "RECURSE" "DIR;MATCH;EXCLUDE" "DEPS;PCH" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.S)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.S)
  endif()
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(A_MATCH)
    list(FILTER srcs INCLUDE REGEX "${A_MATCH}")
  endif()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  korvane_warnings(${name})
  if(A_PCH)
    target_precompile_headers(${name} PRIVATE ${KORVANE_STD_PCH} ${A_PCH})
  else()
    korvane_shared_pch(${name} std)
  endif()
  korvane_unity(${name})
endfunction()

# korvane_tests(<name> DIR <dir> [DEPS ...]): one GoogleTest executable per test folder.
function(korvane_tests name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  korvane_warnings(${name})
  # Test programs are not debugged often enough to pay for debug information in every build.
  # -O0: most of a test source's compile time is GCC optimising the test bodies' assertions
  # (a batch of sixteen compiles in half the CPU time); the code under test keeps -O2 in its
  # libraries.
  target_compile_options(${name} PRIVATE -g0 -O0)
  korvane_shared_pch(${name} tests)
  korvane_unity(${name})
  # LP_NUM_THREADS=0: software GL draws on the calling thread. A test's frames are small, and
  # starting and feeding the rasteriser's threads (one per core, in every test process) costs
  # more CPU than drawing them on one thread.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT
      "KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}\\;KORVANE_BINARY_DIR=${PROJECT_BINARY_DIR}\\;LP_NUM_THREADS=0")
endfunction()

# korvane_tests_per_folder(<prefix> <tests-root> <lib-prefix> <fallback> [DEPS ...]):
# each sub-folder <area> of <tests-root> becomes <prefix>_<area>_tests linked with
# <lib-prefix>_<area> when such a library exists, else with <fallback>.
function(korvane_tests_per_folder prefix root libprefix fallback)
  file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${root}/*)
  foreach(dir ${areas})
    if(IS_DIRECTORY ${dir})
      get_filename_component(area ${dir} NAME)
      if(TARGET ${libprefix}_${area})
        set(lib ${libprefix}_${area})
      else()
        set(lib ${fallback})
      endif()
      korvane_tests(${prefix}_${area}_tests DIR ${dir} DEPS ${lib} ${ARGN})
    endif()
  endforeach()
endfunction()

# korvane_embed(<target> <symbol> <file>): links the bytes of <file> into <target> as
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned long long <symbol>_size;
# through .incbin, so large fonts cost no compile time.
function(korvane_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${out}.in
"    .section .rodata
    .global ${symbol}
    .global ${symbol}_size
    .balign 16
${symbol}:
    .incbin \"${file}\"
${symbol}_end:
    .byte 0
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
endfunction()
