# Zaf: packing a data message of 2,000 quantities and an idle poll.
vq_add_bench(bench_comm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/comm.cpp DEPS vq_comm)
target_include_directories(bench_comm PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h
