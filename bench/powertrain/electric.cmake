# Speed of the electric components at the powertrain's 0.2 ms sub-step: a Mapping motor step, a
# battery step and a power supply step with twelve elements, with the allocations per step.
vq_add_bench(bench_electric SOURCES ${CMAKE_CURRENT_LIST_DIR}/electric.cpp DEPS vq_powertrain)
