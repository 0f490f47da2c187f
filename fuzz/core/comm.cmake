# Zaf: a client's command stream into the server, and the client-side message decoders.
vq_add_fuzzer(fuzz_comm SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm.cpp DEPS vq_comm)
vq_add_fuzzer(fuzz_comm_dict SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_dict.cpp DEPS vq_comm)
if(TARGET fuzz_comm)
  target_include_directories(fuzz_comm PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h
endif()
