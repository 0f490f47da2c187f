# Speed of the identification scan of the outside TNO tire library's file: 50 MB with the
# identification at its end (the scan reads up to the first match), from the page cache.
vq_add_bench(bench_tno_ident SOURCES ${CMAKE_CURRENT_LIST_DIR}/tno_ident.cpp DEPS vq_platform_windows)
# One cycle of a TNO tire around a stand-in entry: the kind's own cost per cycle and its allocations.
vq_add_bench(bench_tno_calc SOURCES ${CMAKE_CURRENT_LIST_DIR}/tno_calc.cpp DEPS vq_platform_windows)
