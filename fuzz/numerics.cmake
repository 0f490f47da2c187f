# The readers of outside map data: mapping key groups, binary 1D/2D map files and binary spline files.
vq_add_fuzzer(fuzz_numerics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/numerics.cpp DEPS vq_numerics)
# Coverage feedback needs the library itself instrumented, not only the target's own source.
if(VQ_FUZZ)
  target_compile_options(vq_numerics PRIVATE -fsanitize=fuzzer-no-link)
endif()
