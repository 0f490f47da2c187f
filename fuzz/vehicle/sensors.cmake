# Sensors: the navigation files the GNSS receiver reads, the result messages of the outside GPU
# sensor program as the free-space sensor takes them, and the radar's RCS and antenna gain maps.
vq_add_fuzzer(fuzz_sensors_rinex SOURCES ${CMAKE_CURRENT_LIST_DIR}/sensors_rinex.cpp DEPS vq_sensors)
vq_add_fuzzer(fuzz_sensors_fspace_plus SOURCES ${CMAKE_CURRENT_LIST_DIR}/sensors_fspace_plus.cpp DEPS vq_sensors)
vq_add_fuzzer(fuzz_sensors_radar_maps SOURCES ${CMAKE_CURRENT_LIST_DIR}/sensors_radar_maps.cpp DEPS vq_sensors)
