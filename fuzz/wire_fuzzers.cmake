# The wire layer's fuzz targets: the JSON reader (with a writer round trip), request decoding,
# and the serve loop over memory streams.
foreach(fuzzer json_reader_fuzzer request_decoder_fuzzer serve_fuzzer)
  kiv_fuzzer(${fuzzer} ${fuzzer}.cpp)
  target_link_libraries(${fuzzer} PRIVATE kiv_mac_wire)
endforeach()
