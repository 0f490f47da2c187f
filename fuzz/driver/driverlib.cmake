# The driver library's outside input: the parameter record a host hands over (any values, counts
# beyond the tables), and the host's answers to the road callbacks (route geometry, widths, lap
# answer, speed limits, pylons, failures) on the way through acquisition, junctions, reset and the
# lap repetition of lists.
foreach(t param road)
  vq_add_fuzzer(fuzz_driverlib_${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/driverlib_${t}.cpp
                ${CMAKE_CURRENT_LIST_DIR}/driverlib_common.h DEPS vq_driverlib)
endforeach()
