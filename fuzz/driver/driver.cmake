# The maneuver list: the maneuver keys of a test run read and run for a few cycles, the
# "DMjmp"/"DMsmc" messages of Zaf clients on a running list, and replay files of measured inputs.
foreach(t maneuvers zafmsg replay params)
  vq_add_fuzzer(fuzz_driver_${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_${t}.cpp
                ${CMAKE_CURRENT_LIST_DIR}/driver_common.h DEPS vq_driver vq_app)
  if(TARGET fuzz_driver_${t})
    target_include_directories(fuzz_driver_${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/DrivManSetup.h
  endif()
endforeach()
