# Build helpers shared by every target.

set(KORVANE_STD_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <expected> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <unordered_map> <utility>
  <variant> <vector>)

function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -ffp-contract=off)
endfunction()

# korvane_library(<name> DIR <dir> [RECURSE] [DEPS ...] [PCH ...])
# Sources are the .cpp files of DIR (tests/ folders excluded). A library without sources
# yet becomes an interface target so that dependants still configure.
function(korvane_library name)
  cmake_parse_arguments(A "RECURSE" "DIR" "DEPS;PCH" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.S)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.S)
  endif()
  list(FILTER srcs EXCLUDE REGEX "/tests/")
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
  target_precompile_headers(${name} PRIVATE ${KORVANE_STD_PCH} ${A_PCH})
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
  target_precompile_headers(${name} PRIVATE ${KORVANE_STD_PCH} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}\\;KORVANE_BINARY_DIR=${PROJECT_BINARY_DIR}")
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
