# The readers of tire data from outside: the RTTire binary characteristic file (read by a whole
# RTTire New, then evaluated) and the tire property file of the Magic Formula kinds.
vq_add_fuzzer(fuzz_tire_rtfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/tire_rtfile.cpp DEPS vq_tire)
vq_add_fuzzer(fuzz_tire_propfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/tire_propfile.cpp DEPS vq_tire)
