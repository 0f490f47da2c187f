# The driver interface on a 5 km route: one cycle of the host exchange with the library's step, and
# the creation of a driver with its parameters, road acquisition and initialisation.
vq_add_bench(bench_driverhost SOURCES ${CMAKE_CURRENT_LIST_DIR}/driverhost.cpp DEPS vq_driver vq_app)
target_include_directories(bench_driverhost PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/DrivManSetup.h
