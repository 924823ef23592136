# The cost of a snapshot of 512 elements: our own CPU with the stand-in answering at once, the wall
# time with every accessibility call taking 200 µs, and the peak memory of the program holding them.
# The desktops come from the end-to-end tests' builders, so these need KIV_BUILD_TESTS.
if(TARGET kiv_test_harness)
  kiv_benchmark(snapshot_benchmarks snapshot_benchmarks.cpp)
  target_link_libraries(snapshot_benchmarks PRIVATE kiv_mac_native${KIV_TEST_SUFFIX} kiv_test_harness macsim)

  # Not a Google Benchmark: it measures whole processes of the real program.
  add_executable(snapshot_memory snapshot_memory.cpp)
  kiv_warnings(snapshot_memory)
  target_link_libraries(snapshot_memory PRIVATE kiv_test_harness)
  target_compile_definitions(snapshot_memory PRIVATE
    KIV_PROGRAM_PATH="$<TARGET_FILE:kiv-computer-use${KIV_TEST_SUFFIX}>")
  add_dependencies(snapshot_memory kiv-computer-use${KIV_TEST_SUFFIX})
endif()
