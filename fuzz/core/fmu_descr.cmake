# FMU model descriptions: any bytes read as "modelDescription.xml".
vq_add_fuzzer(fuzz_fmu_descr SOURCES ${CMAKE_CURRENT_LIST_DIR}/fmu_descr.cpp DEPS vq_cosimhost)
