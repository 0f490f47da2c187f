# Traffic: the motion input file of traffic objects, the contour and path tables of the test run's
# keys, and the objects of a test run moved on a road.
foreach(t iff keys objects)
  vq_add_fuzzer(fuzz_traffic_${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/traffic_${t}.cpp DEPS vq_traffic)
endforeach()
