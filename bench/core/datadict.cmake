# Quantity dictionary and storage: one storage sample of 2,000 quantities, a name look-up, and the
# direct-access write points with nothing pending.
vq_add_bench(bench_datadict SOURCES ${CMAKE_CURRENT_LIST_DIR}/datadict.cpp DEPS vq_datadict)
