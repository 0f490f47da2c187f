# Speed of the OSI output: one sensor-data message (ground truth with 50 traffic objects and 20
# lanes) built and serialised per cycle.
vq_add_bench(bench_osi SOURCES ${CMAKE_CURRENT_LIST_DIR}/osi.cpp DEPS vq_cosim)
