# The identification scan of the outside TNO tire library's file (the Windows program's loader).
vq_add_fuzzer(fuzz_tno_ident SOURCES ${CMAKE_CURRENT_LIST_DIR}/tno_ident.cpp DEPS vq_platform_windows)
