# Every outside library, found once; targets use the imported names below.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 EXACT REQUIRED COMPONENTS system)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(TBB REQUIRED)
find_package(simdjson REQUIRED)
find_package(SDL2 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)

# Howard Hinnant date/tz: the Debian package ships headers and a tz library using the OS database.
find_path(HHDATE_INCLUDE_DIR date/tz.h REQUIRED)
find_library(HHDATE_TZ_LIB NAMES date-tz REQUIRED)
add_library(korvane_hhdate INTERFACE)
target_include_directories(korvane_hhdate INTERFACE ${HHDATE_INCLUDE_DIR})
target_link_libraries(korvane_hhdate INTERFACE ${HHDATE_TZ_LIB})
target_compile_definitions(korvane_hhdate INTERFACE USE_OS_TZDB=1)

# stb is header-only; the implementation lives in one of our .cpp files.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(korvane_stb INTERFACE)
target_include_directories(korvane_stb INTERFACE ${STB_INCLUDE_DIR})

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)

# Libraries the program opens when first needed (korvane-core/kit/shared_library.h) rather than
# links: their include folders only. Linked, each would be loaded and relocated before main with
# all of its dependencies.
foreach(opened CURL::libcurl PkgConfig::CAIRO PkgConfig::LIBSECRET PkgConfig::LIBNOTIFY)
  string(REGEX REPLACE ".*::" "" short "${opened}")
  string(TOLOWER "${short}" short)
  add_library(korvane_headers_${short} INTERFACE)
  target_include_directories(korvane_headers_${short} SYSTEM INTERFACE
    $<TARGET_PROPERTY:${opened},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
