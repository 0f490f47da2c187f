# Steering parameters (kind key, ratio number or tables of both kinds, the detailed kind's mechanics,
# torsion-bar and boost maps, column joint) as a vehicle file gives them to the steering frame.
vq_add_fuzzer(fuzz_steering_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/steering_params.cpp DEPS vq_chassis vq_simcore)
