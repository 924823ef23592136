# The wire layer's benchmarks: request decoding, writing a snapshot-sized result, the serve loop.
kiv_benchmark(wire_benchmarks wire_benchmarks.cpp)
target_link_libraries(wire_benchmarks PRIVATE kiv_mac_wire)
