# The suspension keys of a vehicle data set: the car's suspension created from the input (model lists,
# kind data, force-element characteristics, buffer contacts, bogie) and run for a few cycles.
vq_add_fuzzer(fuzz_chassis_susp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/chassis_susp.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_susp)
  target_include_directories(fuzz_chassis_susp PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)   # susp_cycle.h
endif()
