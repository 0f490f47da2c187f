# ADAS platform datagrams: any bytes as a message to the client and as one to the server.
vq_add_fuzzer(fuzz_adasrp_msg SOURCES ${CMAKE_CURRENT_LIST_DIR}/adasrp_msg.cpp DEPS vq_cosim)
