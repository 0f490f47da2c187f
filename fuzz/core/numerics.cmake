# The readers of outside map data: mapping key groups, binary 1D/2D map files and binary spline files.
vq_add_fuzzer(fuzz_numerics SOURCES ${CMAKE_CURRENT_LIST_DIR}/numerics.cpp DEPS vq_numerics)
