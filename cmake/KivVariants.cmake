# The accessibility layer and everything above it build in one or two variants:
#   product - against the real macOS frameworks (macOS only)
#   macsim  - against the stand-in in macsim/ (the only variant elsewhere; the test variant on macOS)
# The variant that is this host's product has no suffix; on macOS the macsim variant's targets end in
# "_macsim". Tests always link the macsim variant, through KIV_TEST_SUFFIX.
if(APPLE)
  set(KIV_VARIANTS product)
  if(KIV_BUILD_TESTS)
    list(APPEND KIV_VARIANTS macsim)
  endif()
  set(KIV_TEST_SUFFIX "_macsim")
else()
  set(KIV_VARIANTS macsim)
  set(KIV_TEST_SUFFIX "")
endif()

function(kiv_variant_suffix variant out)
  if(APPLE AND variant STREQUAL "macsim")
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
