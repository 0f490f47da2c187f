# The brake parameters as a vehicle parameter file gives them: kind selection, the hydraulic brake's
# sub-models and the readers of PresDistrib and HydESP data (tables, maps, valve dynamics).
vq_add_fuzzer(fuzz_brake_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/brake_params.cpp DEPS vq_chassis)
