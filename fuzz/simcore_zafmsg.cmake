# The core's Zaf messages: every application message a client can send, on every channel.
vq_add_fuzzer(fuzz_simcore_zafmsg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/simcore_zafmsg.cpp DEPS vq_simcore)
