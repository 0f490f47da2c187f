# The core's Zaf messages: every application message a client can send, on every channel.
vq_add_fuzzer(fuzz_simcore_zafmsg SOURCES ${CMAKE_CURRENT_LIST_DIR}/simcore_zafmsg.cpp DEPS vq_simcore)
if(TARGET fuzz_simcore_zafmsg)
  target_include_directories(fuzz_simcore_zafmsg PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h
endif()
