# The driver library's frame: road acquisition of a 10 km route through the road callbacks of a
# host on a real road, the course through a lane of pylon gates, and the transfer of a parameter
# record into a driver.
vq_add_bench(bench_driverroad SOURCES ${CMAKE_CURRENT_LIST_DIR}/driverroad.cpp DEPS vq_driverlib vq_road)
target_include_directories(bench_driverroad PRIVATE ${PROJECT_SOURCE_DIR}/tests/driverlib)   # DrvHost.h
target_compile_definitions(bench_driverroad PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
