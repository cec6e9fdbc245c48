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
find_package(Freetype REQUIRED)  # the GUI toolkit's font rasteriser

pkg_check_modules(IMGUI REQUIRED imgui)  # its include folders: korvane_imgui below
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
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

# The terminal links these libraries from their static archives (an executable with the
# property KORVANE_STATIC_PLATFORM set); tests and tools link the shared ones. Every shared
# library is mapped and relocated before main, and every symbol lookup after that (the GL
# driver's, by the hundred thousand) walks the program's whole scope of them: the start paid
# for each of these before its first frame.
# korvane_platform_library(<name> SHARED <targets or files...> STATIC <archives...>)
function(korvane_platform_library name)
  cmake_parse_arguments(A "" "" "SHARED;STATIC" ${ARGN})
  set(archives "")
  foreach(a ${A_STATIC})
    if(a MATCHES "[.]a$")
      find_library(KORVANE_ARCHIVE_${a} NAMES ${a} NO_CACHE REQUIRED)
      list(APPEND archives ${KORVANE_ARCHIVE_${a}})
    else()
      list(APPEND archives ${a})  # a target or a system library such as m or dl
    endif()
  endforeach()
  set(on "$<BOOL:$<TARGET_PROPERTY:KORVANE_STATIC_PLATFORM>>")
  add_library(korvane_platform_${name} INTERFACE)
  target_link_libraries(korvane_platform_${name} INTERFACE "$<${on}:${archives}>" "$<$<NOT:${on}>:${A_SHARED}>")
  # What compiling against the library needs holds for both forms.
  foreach(t ${A_SHARED})
    if(TARGET ${t})
      target_include_directories(korvane_platform_${name} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${t},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(korvane_platform_${name} INTERFACE
        $<TARGET_PROPERTY:${t},INTERFACE_COMPILE_DEFINITIONS>)
    endif()
  endforeach()
endfunction()

korvane_platform_library(zlib SHARED ZLIB::ZLIB STATIC libz.a)
korvane_platform_library(openssl SHARED OpenSSL::SSL OpenSSL::Crypto
  STATIC libssl.a libcrypto.a Threads::Threads ${CMAKE_DL_LIBS})
korvane_platform_library(icu SHARED ICU::uc ICU::i18n ICU::data
  STATIC libicui18n.a libicuuc.a libicudata.a ${CMAKE_DL_LIBS})
korvane_platform_library(fribidi SHARED PkgConfig::FRIBIDI STATIC libfribidi.a)
korvane_platform_library(freetype SHARED Freetype::Freetype
  STATIC libfreetype.a libpng16.a libz.a libbrotlidec.a libbrotlicommon.a m)
# The GUI toolkit's archive holds its SDL2 and OpenGL back-ends; stb comes with it.
find_library(KORVANE_IMGUI_ARCHIVE NAMES libimgui.a REQUIRED)
korvane_platform_library(imgui_stb SHARED stb STATIC libstb.a)
add_library(korvane_imgui INTERFACE)
target_include_directories(korvane_imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIRS})
target_link_libraries(korvane_imgui INTERFACE ${KORVANE_IMGUI_ARCHIVE} korvane_platform_imgui_stb korvane_platform_freetype m)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)

# Libraries the program opens when first needed (korvane-core/kit/shared_library.h) rather than
# links: their include folders only. Linked, each would be loaded and relocated before main with
# all of its dependencies.
foreach(opened CURL::libcurl PkgConfig::LIBSECRET PkgConfig::LIBNOTIFY)
  string(REGEX REPLACE ".*::" "" short "${opened}")
  string(TOLOWER "${short}" short)
  add_library(korvane_headers_${short} INTERFACE)
  target_include_directories(korvane_headers_${short} SYSTEM INTERFACE
    $<TARGET_PROPERTY:${opened},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
