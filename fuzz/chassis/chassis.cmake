# The suspension keys of a vehicle data set: the car's suspension created from the input (model lists,
# kind data, force-element characteristics, buffer contacts, bogie) and run for a few cycles.
vq_add_fuzzer(fuzz_chassis_susp SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_susp.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_susp)
  target_include_directories(fuzz_chassis_susp PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)   # susp_cycle.h
endif()

# The legacy KnC mapping file of an axle, read for a front and a rear axle and run.
vq_add_fuzzer(fuzz_chassis_knc_mapping SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_knc_mapping.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_knc_mapping)
  target_include_directories(fuzz_chassis_knc_mapping PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)   # susp_cycle.h
endif()
# The keys of the map-based kinds (MapNL and the compliance kinds) in a KnC parameter file.
vq_add_fuzzer(fuzz_chassis_knc_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_knc_keys.cpp DEPS vq_chassis)
# The McPherson multibody axle's parameter file: the axle made from it and run for a few cycles;
# the same for the McPhersonExtend axle.
vq_add_fuzzer(fuzz_chassis_mcpherson SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_mcpherson.cpp DEPS vq_chassis)
vq_add_fuzzer(fuzz_chassis_mcphersonext SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_mcpherson.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_mcphersonext)
  target_compile_definitions(fuzz_chassis_mcphersonext PRIVATE VQ_FUZZ_KIND="McPhersonExtend")
endif()
# The FourLink multibody axle's parameter file: the axle made from it and run for a few cycles; the
# same for the FourLinkExtend axle.
vq_add_fuzzer(fuzz_chassis_fourlink SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_fourlink.cpp DEPS vq_chassis)
vq_add_fuzzer(fuzz_chassis_fourlinkext SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_fourlink.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_fourlinkext)
  target_compile_definitions(fuzz_chassis_fourlinkext PRIVATE VQ_FUZZ_KIND="FourLinkExtend")
endif()
# The TwistBeam multibody axle's parameter file: the axle made from it and run for a few cycles;
# the same for the TwistBeamExtend axle.
vq_add_fuzzer(fuzz_chassis_twistbeam SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_twistbeam.cpp DEPS vq_chassis)
vq_add_fuzzer(fuzz_chassis_twistbeamext SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_twistbeam.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_twistbeamext)
  target_compile_definitions(fuzz_chassis_twistbeamext PRIVATE VQ_FUZZ_KIND="TwistBeamExtend")
endif()
# The DoubleWishbone multibody axle's parameter file: the axle made from it and run for a few cycles;
# the same for the DoubleWishboneExtend axle.
vq_add_fuzzer(fuzz_chassis_doublewishbone SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_doublewishbone.cpp DEPS vq_chassis)
vq_add_fuzzer(fuzz_chassis_doublewishboneext SOURCES ${CMAKE_CURRENT_LIST_DIR}/chassis_doublewishbone.cpp DEPS vq_chassis)
if(TARGET fuzz_chassis_doublewishboneext)
  target_compile_definitions(fuzz_chassis_doublewishboneext PRIVATE VQ_FUZZ_KIND="DoubleWishboneExtend")
endif()
