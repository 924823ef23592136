# double-conversion (the JSON reader's and writer's float digits), always linked statically: the
# program must start on a machine that has no copy of the library (on macOS, any Mac without
# Homebrew). Two ways in, both giving the target double-conversion::double-conversion:
#   - the static library of a system package (Debian's libdouble-conversion-dev, Homebrew's
#     double-conversion), found as libdouble-conversion.a; the default;
#   - built here from double-conversion's released source archive, checked against its SHA-256:
#     KIV_DOUBLE_CONVERSION_SOURCE (a URL or a path) and KIV_DOUBLE_CONVERSION_SHA256. It is then
#     compiled with this build's own flags, so it follows the deployment target and every
#     architecture of a universal build, which a package's library need not.
set(KIV_DOUBLE_CONVERSION_SOURCE "" CACHE STRING
  "URL or path of double-conversion's source archive to build it from (needs KIV_DOUBLE_CONVERSION_SHA256)")
set(KIV_DOUBLE_CONVERSION_SHA256 "" CACHE STRING "SHA-256 of the archive in KIV_DOUBLE_CONVERSION_SOURCE")

if(TARGET double-conversion::double-conversion)
  return()
endif()

if(KIV_DOUBLE_CONVERSION_SOURCE)
  if(NOT KIV_DOUBLE_CONVERSION_SHA256 MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "KIV_DOUBLE_CONVERSION_SOURCE needs KIV_DOUBLE_CONVERSION_SHA256, the archive's SHA-256: unchecked source is not built")
  endif()
  include(FetchContent)
  FetchContent_Populate(kiv_double_conversion
    URL "${KIV_DOUBLE_CONVERSION_SOURCE}"
    URL_HASH "SHA256=${KIV_DOUBLE_CONVERSION_SHA256}"
    SOURCE_DIR "${PROJECT_BINARY_DIR}/_deps/double-conversion-src"
    SUBBUILD_DIR "${PROJECT_BINARY_DIR}/_deps/double-conversion-subbuild"
    BINARY_DIR "${PROJECT_BINARY_DIR}/_deps/double-conversion-build")
  set(dc_dir "${kiv_double_conversion_SOURCE_DIR}")
  file(GLOB dc_sources "${dc_dir}/double-conversion/*.cc")
  if(NOT dc_sources OR NOT EXISTS "${dc_dir}/double-conversion/double-conversion.h")
    message(FATAL_ERROR "${KIV_DOUBLE_CONVERSION_SOURCE} does not hold double-conversion's sources (double-conversion/*.cc)")
  endif()
  # Its own CMake file is not used: its install rules would put the library into our install.
  add_library(kiv_double_conversion STATIC ${dc_sources})
  target_include_directories(kiv_double_conversion SYSTEM PUBLIC "${dc_dir}")
  add_library(double-conversion::double-conversion ALIAS kiv_double_conversion)
  message(STATUS "double-conversion: built from ${KIV_DOUBLE_CONVERSION_SOURCE}")
  return()
endif()

find_path(KIV_DOUBLE_CONVERSION_INCLUDE_DIR double-conversion/double-conversion.h
  PATHS /opt/homebrew/include /usr/local/include)
find_library(KIV_DOUBLE_CONVERSION_LIBRARY NAMES libdouble-conversion.a
  PATHS /opt/homebrew/lib /usr/local/lib)
if(NOT KIV_DOUBLE_CONVERSION_INCLUDE_DIR OR NOT KIV_DOUBLE_CONVERSION_LIBRARY)
  message(FATAL_ERROR "double-conversion's static library (libdouble-conversion.a) and headers were not found. "
    "Install libdouble-conversion-dev (Debian) or double-conversion (Homebrew), set "
    "KIV_DOUBLE_CONVERSION_LIBRARY and KIV_DOUBLE_CONVERSION_INCLUDE_DIR, or build it from source "
    "with KIV_DOUBLE_CONVERSION_SOURCE and KIV_DOUBLE_CONVERSION_SHA256.")
endif()

# A universal build needs every architecture in the library; say so here rather than at link time.
find_program(KIV_LIPO lipo)
mark_as_advanced(KIV_LIPO)
if(APPLE AND KIV_LIPO)
  execute_process(COMMAND "${KIV_LIPO}" -archs "${KIV_DOUBLE_CONVERSION_LIBRARY}"
    OUTPUT_VARIABLE dc_archs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dc_lipo_failed)
  string(REPLACE " " ";" dc_archs "${dc_archs}")
  foreach(arch IN LISTS CMAKE_OSX_ARCHITECTURES)
    if(NOT dc_lipo_failed AND NOT arch IN_LIST dc_archs)
      message(FATAL_ERROR "${KIV_DOUBLE_CONVERSION_LIBRARY} holds ${dc_archs}, not ${arch}: build "
        "double-conversion from source with KIV_DOUBLE_CONVERSION_SOURCE and KIV_DOUBLE_CONVERSION_SHA256")
    endif()
  endforeach()
endif()

add_library(double-conversion::double-conversion STATIC IMPORTED)
set_target_properties(double-conversion::double-conversion PROPERTIES
  IMPORTED_LOCATION "${KIV_DOUBLE_CONVERSION_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${KIV_DOUBLE_CONVERSION_INCLUDE_DIR}")
message(STATUS "double-conversion: ${KIV_DOUBLE_CONVERSION_LIBRARY}")
