# Maneuvers and vehicle control: one model-step share of the maneuver list, the vehicle operator and
# the vehicle-control chain; reading a list of 100 maneuvers at test-run start.
vq_add_bench(bench_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver.cpp DEPS vq_driver vq_app)
target_include_directories(bench_driver PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/DrivManSetup.h
