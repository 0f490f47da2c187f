# The front end's "ifnval", "ifkval" and "ifkvalt" messages.
vq_add_fuzzer(fuzz_infoutils_msg SOURCES ${CMAKE_CURRENT_LIST_DIR}/infoutils_msg.cpp DEPS vq_foundation)
