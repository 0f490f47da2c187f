# Quantity audits: "qaudit" messages from clients turned into audits, observed and reported.
vq_add_fuzzer(fuzz_qaudit SOURCES ${CMAKE_CURRENT_LIST_DIR}/qaudit.cpp DEPS vq_datadict)
