# Transmission control unit parameters (shift, lock-up, clutch-control and envelope tables) as a
# vehicle file gives them, with the clutch and gearbox the unit works on.
vq_add_fuzzer(fuzz_transmcu_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/transmcu_params.cpp DEPS vq_powertrain)
