# The built-in car's data set: the whole car created from a vehicle data set, stepped a few cycles
# and deleted.
vq_add_fuzzer(fuzz_car_dataset SOURCES ${CMAKE_CURRENT_LIST_DIR}/car_dataset.cpp DEPS vq_car)
