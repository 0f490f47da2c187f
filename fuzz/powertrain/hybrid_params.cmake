# The electric and hybrid powertrain kinds, their motor gearboxes and control kinds as a vehicle
# file gives them, created, driven and deleted through the powertrain module.
vq_add_fuzzer(fuzz_hybrid_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/hybrid_params.cpp DEPS vq_powertrain)
