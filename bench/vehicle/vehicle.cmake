# Speed of one vehicle frame step (Vhcl_Calc) with an external vehicle model on four Dummy tires
# and Coeff6x1 aerodynamics, brake and powertrain switched off, with the allocations per step.
vq_add_bench(bench_vehicle SOURCES ${CMAKE_CURRENT_LIST_DIR}/vehicle.cpp DEPS vq_app)
