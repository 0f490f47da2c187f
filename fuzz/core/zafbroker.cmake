# Zaf: datagrams of allowed and other hosts to our broker stand-in.
vq_add_fuzzer(fuzz_zafbroker SOURCES ${CMAKE_CURRENT_LIST_DIR}/zafbroker.cpp DEPS vq_zafbroker)
