# Electric component parameters (batteries, power supply converters and their efficiency maps,
# battery control units, the Mapping motor's torque tables and efficiency maps, the starter) as a
# vehicle file gives them.
vq_add_fuzzer(fuzz_electric_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/electric_params.cpp DEPS vq_powertrain)
