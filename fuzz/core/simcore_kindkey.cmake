# Kind keys, file identifications and kind look-ups as a parameter file gives them to the core.
vq_add_fuzzer(fuzz_simcore_kindkey SOURCES ${CMAKE_CURRENT_LIST_DIR}/simcore_kindkey.cpp DEPS vq_simcore)
