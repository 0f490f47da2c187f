# Speed of the automatic transmission components: the converter and dual-mass-flywheel clutches and
# the gearbox kinds Automatic, Auto_Conv, Auto_AMT, DCT and CVT, with the allocations per step.
vq_add_bench(bench_automatic SOURCES ${CMAKE_CURRENT_LIST_DIR}/automatic.cpp DEPS vq_powertrain)
