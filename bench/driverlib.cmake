# The driver library: the lateral controller's step with its course control, history look-up,
# spline and table evaluation, smoothing spline generation.
vq_add_bench(bench_driverlib SOURCES ${CMAKE_CURRENT_LIST_DIR}/driverlib.cpp DEPS vq_driverlib)
target_include_directories(bench_driverlib PRIVATE ${PROJECT_SOURCE_DIR}/tests/driverlib)   # LatFixture.h, LongFixture.h
