# Traffic: the motion input file of traffic objects, and the contour and path tables of the test
# run's keys.
foreach(t iff keys)
  vq_add_fuzzer(fuzz_traffic_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/traffic_${t}.cpp DEPS vq_traffic)
endforeach()
