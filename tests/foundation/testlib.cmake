# A tiny shared library that the foundation tests load at run time by its path.
add_library(vq_testlib MODULE ${CMAKE_CURRENT_LIST_DIR}/testlib/vq_testlib.c)
add_dependencies(test_foundation vq_testlib)
target_compile_definitions(test_foundation PRIVATE VQ_TESTLIB_PATH="$<TARGET_FILE:vq_testlib>")
