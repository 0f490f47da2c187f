# Speed of the identification scan of the outside TNO tire library's file: 50 MB with the
# identification at its end (the scan reads up to the first match), from the page cache.
vq_add_bench(bench_tno_ident SOURCES ${CMAKE_CURRENT_LIST_DIR}/tno_ident.cpp DEPS vq_platform_windows)
