# Zaf: packing a data message of 2,000 quantities, an idle poll, and a data period of several
# subscribed clients (the Zaf test client plays them; built here when the tests are not).
if(NOT TARGET vq_zaf_testclient)
  find_package(ZLIB REQUIRED)
  add_library(vq_zaf_testclient STATIC ${PROJECT_SOURCE_DIR}/tests/comm/ZafTestClient.cpp)
  target_include_directories(vq_zaf_testclient PUBLIC ${PROJECT_SOURCE_DIR}/tests/comm)
  target_link_libraries(vq_zaf_testclient PUBLIC ZLIB::ZLIB PRIVATE vq_warnings)
endif()
vq_add_bench(bench_comm SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm.cpp DEPS vq_comm vq_zaf_testclient)
target_include_directories(bench_comm PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h
