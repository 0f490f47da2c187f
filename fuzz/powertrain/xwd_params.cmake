# The open multi-axle powertrain as a vehicle file gives it: its configuration reader and its three
# arrangements, created, driven and deleted through the powertrain module, with the user driveline
# kind of the tests.
vq_add_fuzzer(fuzz_xwd_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/xwd_params.cpp DEPS vq_powertrain)
if(TARGET fuzz_xwd_params)
  target_include_directories(fuzz_xwd_params PRIVATE ${PROJECT_SOURCE_DIR}/tests/powertrain)   # xwd_test_kinds.h
endif()
