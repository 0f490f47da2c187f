# Drivetrain component parameters (engine maps and tables, clutch, gear tables, the generic
# driveline's elements and couplings) as a vehicle file gives them to the component slots.
vq_add_fuzzer(fuzz_drivetrain_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/drivetrain_params.cpp DEPS vq_powertrain)
