# The accessibility layer and everything above it build in one or two variants:
#   product - against the real macOS frameworks (macOS only)
#   macsim  - against the stand-in in macsim/ (the only variant elsewhere; on macOS the variant for
#             the tests and benchmarks)
# The variant that is this host's product has no suffix; on macOS the macsim variant's targets end in
# "_macsim". Tests and benchmarks always link the macsim variant, through KIV_TEST_SUFFIX.
if(APPLE)
  set(KIV_VARIANTS product)
  if(KIV_BUILD_TESTS OR KIV_BUILD_BENCHMARKS)
    list(APPEND KIV_VARIANTS macsim)
  endif()
  set(KIV_TEST_SUFFIX "_macsim")
else()
  set(KIV_VARIANTS macsim)
  set(KIV_TEST_SUFFIX "")
endif()

# On Linux, a third variant drives live applications through AT-SPI (atspi_bridge/): targets end in
# "-atspi". It needs libdbus, Xlib and the X screen-saver library, and libatspi's constants header
# alone (scripts/install-deps.sh): neither libatspi nor GLib is linked.
if(NOT APPLE)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(KIV_ATSPI_DEPS QUIET IMPORTED_TARGET dbus-1 x11 xscrnsaver)
    pkg_get_variable(KIV_ATSPI_INCLUDEDIR atspi-2 includedir)
  endif()
  find_path(KIV_ATSPI_CONSTANTS_DIR atspi/atspi-constants.h
    HINTS "${KIV_ATSPI_INCLUDEDIR}" PATH_SUFFIXES at-spi-2.0)
  if(KIV_ATSPI_DEPS_FOUND AND KIV_ATSPI_CONSTANTS_DIR)
    # The header of AT-SPI's constants, with nothing of its library.
    add_library(kiv_atspi_constants INTERFACE)
    target_include_directories(kiv_atspi_constants SYSTEM INTERFACE "${KIV_ATSPI_CONSTANTS_DIR}")
    list(APPEND KIV_VARIANTS atspi)
  else()
    message(WARNING "libatspi2.0-dev, libdbus-1-dev, libx11-dev or libxss-dev missing: the AT-SPI build (kiv-computer-use-atspi) is left out")
  endif()
endif()

function(kiv_variant_suffix variant out)
  if(variant STREQUAL "atspi")
    set(${out} "-atspi" PARENT_SCOPE)
  elseif(APPLE AND variant STREQUAL "macsim")
    set(${out} "_macsim" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Links what lies beneath the accessibility layer for the given variant.
function(kiv_link_ax_backend target variant)
  if(variant STREQUAL "macsim")
    target_link_libraries(${target} PUBLIC macsim)
    target_compile_definitions(${target} PUBLIC KIV_AX_USE_MACSIM=1)
  elseif(variant STREQUAL "atspi")
    target_link_libraries(${target} PUBLIC atspi_bridge)
    target_compile_definitions(${target} PUBLIC KIV_AX_USE_ATSPI=1)
  else()
    # Only system frameworks: the accessibility API, Core Foundation, and the Core Graphics event
    # source that human_input reads.
    target_link_libraries(${target} PUBLIC
      "-framework ApplicationServices" "-framework CoreFoundation" "-framework CoreGraphics")
  endif()
endfunction()

# A GoogleTest executable, registered with CTest test by test.
function(kiv_gtest name)
  add_executable(${name} ${ARGN})
  kiv_warnings(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60)
endfunction()
