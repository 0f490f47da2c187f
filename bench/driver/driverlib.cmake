# The driver library: the lateral controller's step with its course control, history look-up,
# spline and table evaluation, smoothing spline generation; the whole driver's step on the test host
# (a road file through the road library), the set-up of a 10 km course and its speed profile, the
# racing line of a 5 km course, the grip utilisation's step and the lite drivers' steps.
vq_add_bench(bench_driverlib SOURCES ${CMAKE_CURRENT_LIST_DIR}/driverlib.cpp DEPS vq_driverlib vq_road)
target_include_directories(bench_driverlib PRIVATE ${PROJECT_SOURCE_DIR}/tests/driverlib)   # LatFixture.h, LongFixture.h, StepFixture.h
target_compile_definitions(bench_driverlib PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
