# With libFuzzer the road sources are compiled into the target, so that the fuzzer sees the
# coverage of the reader; the replay build links the library.
if(VQ_FUZZ)
  file(GLOB vq_fuzz_road_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/road/*.cpp)
  vq_add_fuzzer(fuzz_road_pointlist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road_pointlist.cpp ${vq_fuzz_road_sources})
  target_include_directories(fuzz_road_pointlist PRIVATE ${CMAKE_SOURCE_DIR}/road)
else()
  vq_add_fuzzer(fuzz_road_pointlist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road_pointlist.cpp DEPS vq_road)
endif()
