# The scan of a shared library for an imported symbol (the Cruise coupling's check for "exit").
vq_add_fuzzer(fuzz_elfscan SOURCES ${CMAKE_CURRENT_LIST_DIR}/elfscan.cpp DEPS vq_powertrain)
