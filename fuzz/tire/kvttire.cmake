# The readers of the KVTTire library: tire files (grid coefficients, or measurements fitted when
# read) through the whole creation of a tire and its evaluation, and measurement files through the
# point sets, the support points and the fits.
vq_add_fuzzer(fuzz_kvttire_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/kvttire_file.cpp DEPS vq_kvttire)
vq_add_fuzzer(fuzz_kvttire_meas SOURCES ${CMAKE_CURRENT_LIST_DIR}/kvttire_meas.cpp DEPS vq_kvttire)
