# Maneuvers on a route: the course controller "SteerControl", the road-marker step when no marker is
# due, the replay of measured inputs per channel and cycle, and the reading of a replay file.
vq_add_bench(bench_maneuvers SOURCES ${CMAKE_CURRENT_LIST_DIR}/maneuvers.cpp DEPS vq_driver vq_app)
target_include_directories(bench_maneuvers PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/DrivManSetup.h
